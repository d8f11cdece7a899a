// Triangle depth sort. Each triangle's key is worked out once into a record that orders as one
// pair of integers, so the quicksort compares without reloading distances; the order is the
// comparators' own, a strict total order up to identical triples, so the result is theirs.
#include "Engine/Gr/Dx9/DxBufferSort.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace DxBufferSortDetail {

enum class KeyKind { Min, Sum, Max };

float Key(const uint16_t* t, const float* d, KeyKind kind) {
    const float a = d[t[0]];
    const float b = d[t[1]];
    const float c = d[t[2]];
    if (std::isnan(a) || std::isnan(b) || std::isnan(c))
        return std::numeric_limits<float>::quiet_NaN();
    switch (kind) {
        case KeyKind::Min:
            return std::min(std::min(a, b), c);
        case KeyKind::Max:
            return std::max(std::max(a, b), c);
        case KeyKind::Sum:
            break;
    }
    return float(double(a) + double(b) + double(c));
}

// A triangle with a NaN distance has a NaN key, which ranks below every number (rank 0).
uint32_t Rank(float key) {
    if (std::isnan(key))
        return 0;
    key += 0.0f;  // -0 ranks with +0
    uint32_t bits;
    std::memcpy(&bits, &key, 4);
    const uint32_t ordered = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return ordered;  // never 0: only a NaN's bits would map there
}

uint64_t Triple(const uint16_t* t) {
    return (uint64_t(t[0]) << 32) | (uint64_t(t[1]) << 16) | t[2];
}

int32_t Compare(const uint16_t* a, const uint16_t* b, const float* d, KeyKind kind) {
    const uint32_t ra = Rank(Key(a, d, kind));
    const uint32_t rb = Rank(Key(b, d, kind));
    if (ra != rb)
        return rb > ra ? 1 : 0;
    return Triple(b) < Triple(a) ? 1 : 0;
}

// Ascending (inverted rank, triple) is the drawing order.
struct TriRec {
    uint64_t triple;
    uint32_t inverted;
};

inline bool Before(const TriRec& x, const TriRec& y) {
    return x.inverted != y.inverted ? x.inverted < y.inverted : x.triple < y.triple;
}

constexpr uint32_t STACK_RANGES = 32;
constexpr uint32_t SMALL_RANGE = 12;

void InsertionSort(TriRec* r, uint32_t lo, uint32_t hi) {
    for (uint32_t i = lo + 1; i <= hi; ++i) {
        const TriRec v = r[i];
        uint32_t j = i;
        while (j > lo && Before(v, r[j - 1])) {
            r[j] = r[j - 1];
            --j;
        }
        r[j] = v;
    }
}

// Quicksort with the middle element as pivot, swapped to the front; the smaller side goes on at
// once and the larger waits on the stack, so the stack never holds more than log2(count) ranges.
void QuickSort(TriRec* r, uint32_t count) {
    struct Range {
        uint32_t lo;
        uint32_t hi;
    };
    Range stack[STACK_RANGES];
    uint32_t depth = 0;
    uint32_t lo = 0;
    uint32_t hi = count - 1;
    for (;;) {
        if (hi - lo < SMALL_RANGE) {
            InsertionSort(r, lo, hi);
            if (!depth)
                return;
            --depth;
            lo = stack[depth].lo;
            hi = stack[depth].hi;
            continue;
        }
        std::swap(r[lo], r[lo + (hi - lo) / 2]);
        const TriRec pivot = r[lo];
        uint32_t i = lo;
        uint32_t j = hi + 1;
        for (;;) {
            do
                ++i;
            while (i <= hi && Before(r[i], pivot));
            do
                --j;
            while (Before(pivot, r[j]));
            if (i >= j)
                break;
            std::swap(r[i], r[j]);
        }
        std::swap(r[lo], r[j]);
        // Left [lo, j - 1], right [j + 1, hi]; either may be empty.
        const uint32_t leftCount = j - lo;
        const uint32_t rightCount = hi - j;
        Range smaller{lo, j ? j - 1 : 0};
        Range larger{j + 1, hi};
        bool smallerEmpty = leftCount == 0;
        bool largerEmpty = rightCount == 0;
        if (leftCount > rightCount) {
            std::swap(smaller, larger);
            std::swap(smallerEmpty, largerEmpty);
        }
        if (!largerEmpty) {
            ASSERT(depth < STACK_RANGES);
            stack[depth++] = larger;
        }
        if (!smallerEmpty) {
            lo = smaller.lo;
            hi = smaller.hi;
            continue;
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

}  // namespace DxBufferSortDetail

int32_t DxBufferCompareSum(const uint16_t* a, const uint16_t* b, const float* distances) {
    return DxBufferSortDetail::Compare(a, b, distances, DxBufferSortDetail::KeyKind::Sum);
}

int32_t DxBufferCompareMin(const uint16_t* a, const uint16_t* b, const float* distances) {
    return DxBufferSortDetail::Compare(a, b, distances, DxBufferSortDetail::KeyKind::Min);
}

int32_t DxBufferCompareMax(const uint16_t* a, const uint16_t* b, const float* distances) {
    return DxBufferSortDetail::Compare(a, b, distances, DxBufferSortDetail::KeyKind::Max);
}

void DxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* distances,
                           uint32_t sortFlags) {
    using namespace DxBufferSortDetail;
    if (indexCount < 6 || !(sortFlags & DX_SORT_MASK))
        return;
    const KeyKind kind = (sortFlags & DX_SORT_MIN)   ? KeyKind::Min
                         : (sortFlags & DX_SORT_SUM) ? KeyKind::Sum
                                                     : KeyKind::Max;
    const uint32_t count = indexCount / 3;
    auto* records = static_cast<TriRec*>(MemAlloc(count * sizeof(TriRec), 0, __FILE__, __LINE__));
    for (uint32_t t = 0; t < count; ++t) {
        const uint16_t* tri = indices + 3 * t;
        records[t] = TriRec{Triple(tri), ~Rank(Key(tri, distances, kind))};
    }
    QuickSort(records, count);
    for (uint32_t t = 0; t < count; ++t) {
        const uint64_t triple = records[t].triple;
        indices[3 * t] = uint16_t(triple >> 32);
        indices[3 * t + 1] = uint16_t(triple >> 16);
        indices[3 * t + 2] = uint16_t(triple);
    }
    MemFree(records);
}
