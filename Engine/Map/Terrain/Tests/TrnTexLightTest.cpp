#include "Engine/Map/Terrain/TrnTexLight.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrImage.h"

#include <squish.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The chunk's 272 x 272 shadow image with sample (x, y) of cell (cx, cy) set or not.
struct ShadowImage {
    std::vector<uint8_t> bits = std::vector<uint8_t>(9248, 0);
    void Set(uint32_t cx, uint32_t cy, uint32_t x, uint32_t y) {
        const uint32_t sx = (cx + 1) * 8 + x, sy = (cy + 1) * 8 + y;
        bits[sy * 34 + sx / 8] |= uint8_t(0x80 >> (sx % 8));
    }
    const uint8_t* Cell(uint32_t cx, uint32_t cy) const { return &bits[(cy + 1) * 8 * 34 + cx + 1]; }
};

std::vector<uint8_t> Kernel(uint32_t level, uint32_t i00, uint32_t i10, uint32_t i01, uint32_t i11,
                            const ShadowImage& shadow) {
    const uint32_t n = 8 >> level;
    std::vector<uint8_t> out(n * n);
    TrnLightCellCompute({i00, i10, i01, i11, level, shadow.Cell(3, 3), out.data(), n});
    return out;
}

}  // namespace

TEST(TrnTexLight, InterpolationFollowsTheCellDiagonal) {
    const ShadowImage none;
    // n = 2: I00, (I00 + I10 + 1) >> 1, (I00 + I01 + 1) >> 1, (I01 + I10 + 1) >> 1.
    EXPECT_EQ(Kernel(2, 10, 21, 40, 200, none), (std::vector<uint8_t>{10, 16, 25, 31}));
    EXPECT_EQ(Kernel(3, 10, 21, 40, 200, none), (std::vector<uint8_t>{10}));
    // n = 8: the upper-left triangle reaches the diagonal, the lower-right one is seen from I11.
    const std::vector<uint8_t> t = Kernel(0, 0, 80, 160, 240, none);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], (0 * 8 + 4 + 80 * 1) >> 3);
    EXPECT_EQ(t[8 * 7 + 7], (240 * 8 + 4 - 80 * 1 - 160 * 1) >> 3);
    // Equal corners give a flat cell at every level.
    for (uint32_t level = 0; level < 4; ++level)
        for (uint8_t v : Kernel(level, 77, 77, 77, 77, none))
            EXPECT_EQ(v, 77);
}

TEST(TrnTexLight, ShadowSamplesDarkenThroughTheLevelFilters) {
    struct Case {
        uint32_t level;
        std::vector<std::pair<uint32_t, uint32_t>> samples;  // shadowed samples of cell (3, 3)
        uint32_t texel;                                      // texel index checked
        uint32_t count, full;                                // its weighted count of full
    } cases[] = {
        // n = 8: [1 2 1] x [1 2 1] over 3 x 3 samples.
        {0, {{2, 2}}, 2 * 8 + 2, 4, 16},
        {0, {{2, 2}}, 2 * 8 + 3, 2, 16},
        {0, {{2, 2}}, 3 * 8 + 3, 1, 16},
        {0, {{2, 2}}, 4 * 8 + 4, 0, 16},
        // n = 4: the same filter over 2 x 2 groups' counts.
        {1, {{2, 2}, {3, 3}}, 1 * 4 + 1, 8, 64},
        {1, {{2, 2}, {3, 3}}, 1 * 4 + 2, 4, 64},
        // n = 2: the quarter's count; n = 1: the cell's.
        {2, {{0, 0}, {1, 1}, {3, 3}, {4, 4}}, 0, 3, 16},
        {3, {{0, 0}, {7, 7}, {5, 2}}, 0, 3, 64},
    };
    for (const Case& c : cases) {
        ShadowImage shadow;
        for (auto [x, y] : c.samples)
            shadow.Set(3, 3, x, y);
        const std::vector<uint8_t> t = Kernel(c.level, 200, 200, 200, 200, shadow);
        EXPECT_EQ(t[c.texel], (c.full - c.count) * 200 / c.full) << c.level << " " << c.texel;
    }
    // Samples of the neighbouring cell count at the edge.
    ShadowImage left;
    left.Set(2, 3, 7, 0);
    EXPECT_EQ(Kernel(0, 160, 160, 160, 160, left)[0], (16 - 2) * 160 / 16);
}

TEST(TrnTexLight, TileMaskCellsAreFullShadowAndTheEncodeMatchesLibsquish) {
    std::vector<uint8_t> corners(33 * 33);
    for (uint32_t i = 0; i < corners.size(); ++i)
        corners[i] = uint8_t((i * 37) % 256);
    std::vector<uint8_t> mask(128, 0);
    mask[0] = 0x80;  // cell (0, 0)
    const ShadowImage shadow;
    for (uint32_t level = 0; level < 4; ++level) {
        std::vector<uint8_t> scratch(TRN_LIGHT_SCRATCH_BYTES, 0xCD);
        const uint32_t size = 256 >> level, n = 8 >> level;
        if (level == 0) {
            TrnLightCompute(scratch.data(), 0, 0, 16, corners.data(), mask.data(), shadow.bits.data());
            TrnLightCompute(scratch.data(), 0, 16, 16, corners.data(), mask.data(), shadow.bits.data());
        } else {
            TrnLightCompute(scratch.data(), level, 0, 32, corners.data(), mask.data(), shadow.bits.data());
        }
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
                EXPECT_EQ(scratch[y * size + x], 0);
        EXPECT_EQ(scratch[n * size + n], corners[34]);  // cell (1, 1) starts at its I00
        const std::vector<uint8_t> texels(scratch.begin(), scratch.begin() + size * size);

        const uint32_t shadowColor = 0x29252925;
        uint8_t** image = TrnLightEncode(scratch.data(), level, shadowColor);
        // libsquish reads the top level's alpha as the darkness within the block's step.
        std::vector<uint8_t> rgba(size * size * 4);
        squish::DecompressImage(rgba.data(), int(size), int(size), image[0], squish::kDxt5);
        for (uint32_t by = 0; by < size / 4; ++by)
            for (uint32_t bx = 0; bx < size / 4; ++bx) {
                uint32_t lo = 255, hi = 0;
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        const uint32_t v = texels[(by * 4 + y) * size + bx * 4 + x];
                        lo = std::min(lo, v), hi = std::max(hi, v);
                    }
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        const uint32_t at = (by * 4 + y) * size + bx * 4 + x;
                        EXPECT_LE(std::abs(int(rgba[at * 4 + 3]) - (255 - int(texels[at]))),
                                  int((hi - lo) / 14 + 1));
                    }
            }
        uint32_t color;
        std::memcpy(&color, image[0] + 8, 4);
        EXPECT_EQ(color, shadowColor);
        GrImageFree(image);
    }
}

TEST(TrnTexLight, EqualBlocksEncodeOneEnd) {
    uint8_t texels[16], block[8];
    std::memset(texels, 90, sizeof(texels));
    TrnLightEncodeAlpha(texels, block);
    EXPECT_EQ(block[0], 255 - 90);
    EXPECT_EQ(block[1], 255 - 90);
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0);
    // Ends and a middle value: lo -> index 0, hi -> 1, the exact half rounds down to position 3
    // (index 4).
    std::memset(texels, 0, sizeof(texels));
    texels[1] = 70;
    texels[2] = 35;
    TrnLightEncodeAlpha(texels, block);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 255 - 70);
    const uint64_t bits = uint64_t(block[2]) | uint64_t(block[3]) << 8;
    EXPECT_EQ(bits & 7, 0u);
    EXPECT_EQ((bits >> 3) & 7, 1u);
    EXPECT_EQ((bits >> 6) & 7, 4u);
}

// The row-sum filters give every texel the sample-by-sample form gives: shadow images empty, full,
// striped and random at several densities, every level, cells at the image's corners and middle
// (whose filters reach into the border), corner intensities at their ends and random.
TEST(TrnTexLight, CellTexelsEqualThePlainFilters) {
    CRandom random(7);
    const uint32_t cellsX[] = {0, 31, 15}, cellsY[] = {0, 31, 16};
    for (uint32_t image = 0; image < 40; ++image) {
        ShadowImage shadow;
        for (uint8_t& b : shadow.bits) {
            switch (image) {
                case 0:
                    b = 0;
                    break;
                case 1:
                    b = 0xFF;
                    break;
                case 2:
                    b = 0xAA;
                    break;
                case 3:
                    b = size_t(&b - shadow.bits.data()) / 34 % 2 ? 0xFF : 0;
                    break;
                default: {
                    // Densities from one sample in 64 to nearly all.
                    uint8_t v = 0;
                    for (uint32_t bit = 0; bit < 8; ++bit)
                        if (random.Range(0, 63) < (image * 7) % 64)
                            v |= uint8_t(1u << bit);
                    b = v;
                }
            }
        }
        for (uint32_t level = 0; level < TRN_LIGHT_LEVELS; ++level)
            for (uint32_t cy : cellsY)
                for (uint32_t cx : cellsX) {
                    uint32_t corners[4];
                    for (uint32_t& v : corners)
                        v = image % 3 == 0 ? (random.Unsigned() & 1) * 255 : random.Range(0, 255);
                    const uint32_t n = 8 >> level;
                    std::vector<uint8_t> fast(n * n + 3, 0x5A), plain(n * n + 3, 0x5A);
                    TrnLightCellCompute({corners[0], corners[1], corners[2], corners[3], level,
                                         shadow.Cell(cx, cy), fast.data(), n});
                    TrnTexLightDetail::PlainLightCellCompute({corners[0], corners[1], corners[2], corners[3],
                                                              level, shadow.Cell(cx, cy), plain.data(), n});
                    ASSERT_EQ(fast, plain)
                        << "image " << image << " level " << level << " cell " << cx << "," << cy;
                }
    }
}

// Every range a block can have, with its ends at both extremes and random texels between: the
// alpha half is the one the per-block division gives.
TEST(TrnTexLight, AlphaIndicesFollowTheRangeAtEveryWidth) {
    static const uint8_t INDEX[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    CRandom random(11);
    for (uint32_t range = 0; range < 256; ++range)
        for (uint32_t lo : {0u, 255 - range, (255 - range) / 2}) {
            uint8_t texels[16], block[8];
            for (uint8_t& t : texels)
                t = uint8_t(lo + random.Range(0, range));
            texels[random.Range(0, 15)] = uint8_t(lo);
            texels[random.Range(0, 15)] = uint8_t(lo + range);
            uint32_t min = 255, max = 0;
            for (uint8_t t : texels) {
                min = t < min ? t : min;
                max = t > max ? t : max;
            }
            const uint32_t step = max > min ? 458752u / (max - min) : 0;
            uint64_t bits = 0;
            for (uint32_t k = 0; k < 16; ++k)
                bits |= uint64_t(INDEX[(step * (texels[k] - min) + 32768) >> 16]) << (3 * k);
            TrnLightEncodeAlpha(texels, block);
            ASSERT_EQ(block[0], 255 - min) << range;
            ASSERT_EQ(block[1], 255 - max) << range;
            for (uint32_t b = 0; b < 6; ++b)
                ASSERT_EQ(block[2 + b], uint8_t(bits >> (8 * b))) << range << " byte " << b;
        }
}
