/*
 * Checks the triangle sort against std::sort driven by the same comparators, on seeded random
 * index lists of several shapes. Each shape supplies vertex distances and triangles, and the
 * sort's result must equal the reference index for index. A separate test pins the order itself
 * with small hand-worked lists, including NaN keys, ties and inputs that must stay as they are.
 */
#include "Engine/Gr/Dx9/DxBufferSort.h"

#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Three 16-bit indices without padding, so whole index lists can be copied in and out with memcpy.
struct Tri {
    uint16_t i[3];
};

using CompareProc = int32_t (*)(const uint16_t*, const uint16_t*, const float*);

// The plain form: std::sort over whole triangles with a shared comparator.
std::vector<uint16_t> SortedByStd(const std::vector<uint16_t>& indices, const std::vector<float>& d,
                                  CompareProc compare) {
    std::vector<Tri> tris(indices.size() / 3);
    std::memcpy(tris.data(), indices.data(), tris.size() * sizeof(Tri));
    // compare returns 1 when its second triangle belongs in front, hence the swapped arguments.
    // std::sort is not stable, so an exact match relies on the comparators breaking key ties by
    // the index triple.
    std::sort(tris.begin(), tris.end(),
              [&](const Tri& x, const Tri& y) { return compare(y.i, x.i, d.data()) == 1; });
    // Starting from a copy keeps one or two trailing indices that form no whole triangle.
    std::vector<uint16_t> out(indices);
    std::memcpy(out.data(), tris.data(), tris.size() * sizeof(Tri));
    return out;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

struct Shape {
    const char* name;
    uint32_t triangles;
    uint32_t vertices;
    uint32_t distinctDistances;  // 0: any float
    bool specials;               // NaN, infinities and signed zeros among the distances
    int32_t order;               // 0 random triangles, 1 ascending, -1 descending, 2 one triangle repeated
};

class DxBufferSort : public ::testing::TestWithParam<Shape> {};

TEST_P(DxBufferSort, EqualsStdSortWithEachComparator) {
    const Shape s = GetParam();
    // A fixed seed per triangle count makes the rng sequence the same on each run.
    std::mt19937 rng(1234 + s.triangles);
    std::vector<float> d(s.vertices);
    for (float& x : d)
        x = s.distinctDistances ? float(rng() % s.distinctDistances)
                                : std::uniform_real_distribution<float>(-500, 500)(rng);
    if (s.specials) {
        // 0.0f and -0.0f compare equal though their bits differ, and NaN comes with either sign,
        // so a key order based on raw bits alone would show up here.
        const float special[] = {NaN, -NaN, Inf, -Inf, 0.0f, -0.0f};
        for (uint32_t k = 0; k < s.vertices / 4; ++k)
            d[rng() % s.vertices] = special[rng() % 6];
    }
    std::vector<uint16_t> indices(3 * s.triangles);
    // Order 2 repeats triangle 0, 1, 2. Otherwise corners are drawn independently, so a triangle
    // may use one vertex twice.
    for (uint32_t t = 0; t < s.triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            indices[3 * t + k] = uint16_t(s.order == 2 ? k : rng() % s.vertices);
    // The combined flags pin precedence: MIN and SUM each win over MAX when both are set.
    const struct {
        uint32_t flags;
        CompareProc compare;
    } kinds[] = {{DX_SORT_MIN, DxBufferCompareMin},
                 {DX_SORT_SUM, DxBufferCompareSum},
                 {DX_SORT_MAX, DxBufferCompareMax},
                 {DX_SORT_MIN | DX_SORT_MAX, DxBufferCompareMin},
                 {DX_SORT_SUM | DX_SORT_MAX, DxBufferCompareSum}};
    for (const auto& k : kinds) {
        std::vector<uint16_t> input = indices;
        // SortedByStd puts the largest key first, which is already the final order for -1. For 1,
        // whole triangles are swapped end for end, leaving the indices inside each one in place.
        if (s.order == 1 || s.order == -1) {
            input = SortedByStd(indices, d, k.compare);
            if (s.order == 1)
                for (size_t t = 0, n = input.size() / 3; t < n / 2; ++t)
                    std::swap_ranges(&input[3 * t], &input[3 * t + 3], &input[3 * (n - 1 - t)]);
        }
        // The sort works in place and takes the number of indices, not of triangles.
        std::vector<uint16_t> ours = input;
        DxBufferSortTriangles(ours.data(), uint32_t(ours.size()), d.data(), k.flags);
        EXPECT_EQ(SortedByStd(input, d, k.compare), ours) << s.name << " flags " << std::hex << k.flags;
    }
}

// "fewKeys" draws distances from 0, 1 and 2 to force many ties, and "fullRange" uses all 65536
// values a 16-bit index can hold. The names become test name suffixes, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DxBufferSort,
    ::testing::Values(Shape{"two", 2, 6, 0, false, 0}, Shape{"small", 13, 20, 0, false, 0},
                      Shape{"random", 5000, 3000, 0, false, 0}, Shape{"fewKeys", 5000, 3000, 3, false, 0},
                      Shape{"specials", 3000, 400, 0, true, 0},
                      Shape{"ascendingInput", 4000, 3000, 0, false, 1},
                      Shape{"alreadySorted", 4000, 3000, 0, false, -1},
                      Shape{"allSame", 4000, 3, 0, false, 2}, Shape{"fullRange", 20000, 65536, 7, true, 0}),
    [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

TEST(DxBufferSortOrder, LargerKeysFirstNaNLastTiesByTripleAndFewIndicesUntouched) {
    // Keys as floats: 1 + 1e-8 rounds to 1, so the two sums tie and the triples decide.
    const float d[] = {1.0f, 1e-8f, 0.0f, 5.0f, NaN, -2.0f};
    std::vector<uint16_t> idx = {2, 0, 1, 4, 3, 3, 0, 2, 2, 3, 3, 5, 5, 5, 5};
    // The sums are 1, NaN, 1, 8 and -6 in input order. 8 goes first, the tie at 1 puts 0, 2, 2
    // ahead of 2, 0, 1, then come -6 and NaN.
    DxBufferSortTriangles(idx.data(), 15, d, DX_SORT_SUM);
    EXPECT_EQ((std::vector<uint16_t>{3, 3, 5, 0, 2, 2, 2, 0, 1, 5, 5, 5, 4, 3, 3}), idx);

    const uint16_t nanTri[] = {4, 3, 3};
    // A result of 1 means the second triangle goes first, and equal triangles give 0. The NaN of
    // vertex 4 decides nanTri's key despite its two 5s.
    const uint16_t lowTri[] = {5, 5, 5};
    EXPECT_EQ(1, DxBufferCompareMax(nanTri, lowTri, d));  // -2 outranks NaN
    EXPECT_EQ(0, DxBufferCompareMax(lowTri, nanTri, d));
    EXPECT_EQ(0, DxBufferCompareMax(nanTri, nanTri, d));
    EXPECT_EQ(0, DxBufferCompareMin(lowTri, lowTri, d));

    std::vector<uint16_t> five = {0, 1, 2, 3, 4};
    // Five indices hold only one whole triangle, so there is nothing to reorder.
    DxBufferSortTriangles(five.data(), 5, d, DX_SORT_MAX);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4}), five);
    std::vector<uint16_t> unflagged = {0, 1, 2, 3, 3, 3};
    // Minimum, sum and maximum would each put 3, 3, 3 first, so the unchanged list shows that this
    // flag value alone sorts nothing.
    DxBufferSortTriangles(unflagged.data(), 6, d, 0x10000);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 3, 3}), unflagged);
    // A trailing index that makes no triangle stays where it is.
    std::vector<uint16_t> seven = {0, 1, 2, 3, 3, 3, 1};
    // The minimum keys are 0 and 5, so the two triangles trade places.
    DxBufferSortTriangles(seven.data(), 7, d, DX_SORT_MIN);
    EXPECT_EQ((std::vector<uint16_t>{3, 3, 3, 0, 1, 2, 1}), seven);
}

}  // namespace
