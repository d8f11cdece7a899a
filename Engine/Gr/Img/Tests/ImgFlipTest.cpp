// Image flips: exact mirroring of block formats without re-encoding, the passes each level size
// takes, and fixed results for pixels, palettes and blocks.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/Tests/ImgTestLevels.h"
#include "Testing/Testing.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Flags {
    uint32_t h, v;
};
constexpr Flags FLAG_PAIRS[] = {{1, 0}, {0, 1}, {1, 1}};

std::vector<uint32_t> Decode(const uint8_t* level, uint32_t format, Coord2u dims) {
    return ImgTesting::DecodeLevel(level, format, dims);
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& argb, uint32_t format, Coord2u dims) {
    std::vector<uint8_t> level(size_t(ImgFmtCalcLevelSize(format, dims, 0)));
    ImgTesting::EncodeLevel(level.data(), format, dims, argb);
    return level;
}

std::vector<uint32_t> Mirror(const std::vector<uint32_t>& argb, Coord2u dims, Flags f) {
    std::vector<uint32_t> out(argb.size());
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            out[y * dims.x + x] = argb[(f.v ? dims.y - 1 - y : y) * dims.x + (f.h ? dims.x - 1 - x : x)];
    return out;
}

std::vector<uint8_t> Flip(std::vector<uint8_t> level, uint32_t format, Coord2u dims, Flags f) {
    uint8_t* bits[1] = {level.data()};
    ImgFlip(bits, format, dims, 1, f.h, f.v);
    return level;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

constexpr uint32_t BLOCK_FORMATS[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                                      GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL};

}  // namespace

// Levels that move whole blocks or stay inside one block are mirrored exactly: decoding the
// flipped level gives the mirrored decoded level, bit for bit, from random block bytes.
TEST(ImgFlip, BlockLevelsMirrorExactlyWithoutReencoding) {
    const Coord2u sizes[] = {{16, 8}, {12, 4}, {4, 4}, {8, 2}, {2, 2}, {1, 3}, {3, 2}, {1, 1}};
    uint32_t seed = 1;
    for (uint32_t format : BLOCK_FORMATS) {
        for (Coord2u dims : sizes) {
            for (Flags f : FLAG_PAIRS) {
                const bool whole = !(dims.x % 4) && (!f.v || !(dims.y % 4));
                const bool small = dims.x < 4 && dims.y < 4;
                if (!whole && !small)
                    continue;
                const std::vector<uint8_t> level =
                    RandomBytes(size_t(ImgFmtCalcLevelSize(format, dims, 0)), seed++);
                const std::vector<uint8_t> flipped = Flip(level, format, dims, f);
                EXPECT_EQ(Decode(flipped.data(), format, dims),
                          Mirror(Decode(level.data(), format, dims), dims, f))
                    << "format " << format << " " << dims.x << "x" << dims.y << " h" << f.h << " v" << f.v;
                // Flipping twice restores every byte.
                EXPECT_EQ(Flip(flipped, format, dims, f), level) << format;
            }
        }
    }
}

TEST(ImgFlip, BlockGoldens) {
    // 4 x 4 DXT1: vertical reverses the index bytes, horizontal the fields of each byte.
    const std::vector<uint8_t> dxt1 = {0x34, 0x12, 0x78, 0x56, 0x1B, 0x00, 0xE4, 0xFF};
    EXPECT_EQ(Flip(dxt1, GR_FORMAT_DXT1, {4, 4}, {0, 1}),
              (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xFF, 0xE4, 0x00, 0x1B}));
    EXPECT_EQ(Flip(dxt1, GR_FORMAT_DXT1, {4, 4}, {1, 0}),
              (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xE4, 0x00, 0x1B, 0xFF}));

    // 12-wide DXT5, horizontal: blocks 0 and 2 exchange, the middle one stays, all are mirrored.
    std::vector<uint8_t> dxt5 = RandomBytes(48, 99);
    const std::vector<uint8_t> flipped = Flip(dxt5, GR_FORMAT_DXT5, {12, 4}, {1, 0});
    for (uint32_t b = 0; b < 3; ++b) {
        std::vector<uint8_t> alone(dxt5.begin() + 16 * (2 - b), dxt5.begin() + 16 * (3 - b));
        alone = Flip(alone, GR_FORMAT_DXT5, {4, 4}, {1, 0});
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), flipped.begin() + 16 * b)) << b;
        // Endpoints never change.
        EXPECT_EQ(flipped[16 * b], dxt5[16 * (2 - b)]);
        EXPECT_EQ(flipped[16 * b + 8], dxt5[16 * (2 - b) + 8]);
    }

    // 2 x 2 DXT1 both ways: (0,0) <-> (1,1) and (0,1) <-> (1,0); the other 12 indices and the
    // endpoints stay. Row 0 indices 0, 1; row 1 indices 2, 3; the rest 3.
    const std::vector<uint8_t> small = {0x00, 0x80, 0x00, 0x00, 0xF4, 0xFE, 0xFF, 0xFF};
    EXPECT_EQ(Flip(small, GR_FORMAT_DXT1, {2, 2}, {1, 1}),
              (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x00, 0xFB, 0xF1, 0xFF, 0xFF}));
}

// Levels that fit neither block pass go through ARGB 8888: the result is the mirrored picture
// encoded again.
TEST(ImgFlip, LevelsOfPartialBlocksAreFlippedThroughArgb) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        Flags f;
    };
    const Case cases[] = {
        {GR_FORMAT_DXT3, {8, 2}, {0, 1}}, {GR_FORMAT_DXT5, {4, 2}, {0, 1}}, {GR_FORMAT_DXT5, {2, 8}, {0, 1}},
        {GR_FORMAT_DXT1, {2, 8}, {1, 1}}, {GR_FORMAT_DXTN, {8, 8}, {1, 0}}, {GR_FORMAT_DXTN, {4, 4}, {1, 1}},
    };
    uint32_t seed = 500;
    for (const Case& c : cases) {
        const std::vector<uint8_t> level =
            RandomBytes(size_t(ImgFmtCalcLevelSize(c.format, c.dims, 0)), seed++);
        const std::vector<uint8_t> expected =
            Encode(Mirror(Decode(level.data(), c.format, c.dims), c.dims, c.f), c.format, c.dims);
        EXPECT_EQ(Flip(level, c.format, c.dims, c.f), expected)
            << c.format << " " << c.dims.x << "x" << c.dims.y;
    }
}

// A chain takes the whole-block pass while it can, then the small-level pass: the 8 x 8 and 4 x 4
// levels of a DXT5 chain flipped both ways and its 2 x 2 and 1 x 1 levels all keep their
// endpoints, which the pass through ARGB 8888 would not.
TEST(ImgFlip, ChainsTakeThePassesInTurn) {
    const Coord2u dims = {8, 8};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t level = 0; level < 4; ++level) {
        const size_t bytes = size_t(ImgFmtCalcLevelSize(GR_FORMAT_DXT5, dims, level));
        const std::vector<uint8_t> random = RandomBytes(bytes, 70 + level);
        std::memcpy(bits[level], random.data(), bytes);
        before.push_back(random);
    }
    ImgFlip(bits, GR_FORMAT_DXT5, dims, 4, 1, 1);
    for (uint32_t level = 0; level < 4; ++level) {
        const Coord2u d = {dims.x >> level, dims.y >> level};
        std::vector<uint8_t> after(bits[level], bits[level] + before[level].size());
        EXPECT_EQ(after, Flip(before[level], GR_FORMAT_DXT5, d, {1, 1})) << level;
    }
    MemFree(bits);
}

TEST(ImgFlip, PixelGoldens) {
    // 5 x 1 ARGB 8888 both ways: reversed.
    std::vector<uint8_t> row;
    for (uint32_t i = 0; i < 5; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            row.push_back(uint8_t(16 * i + k));
    std::vector<uint8_t> reversed;
    for (uint32_t i = 5; i-- > 0;)
        reversed.insert(reversed.end(), row.begin() + 4 * i, row.begin() + 4 * i + 4);
    EXPECT_EQ(Flip(row, GR_FORMAT_ARGB_8888, {5, 1}, {1, 1}), reversed);
    EXPECT_EQ(Flip(row, GR_FORMAT_ARGB_8888, {5, 1}, {1, 0}), reversed);
    EXPECT_EQ(Flip(row, GR_FORMAT_ARGB_8888, {5, 1}, {0, 1}), row);

    // 3 x 3 RGB 888 vertical: rows 0 and 2 exchange, row 1 stays.
    std::vector<uint8_t> rgb(27);
    for (uint32_t i = 0; i < 27; ++i)
        rgb[i] = uint8_t(i);
    std::vector<uint8_t> rows = rgb;
    std::copy(rgb.begin() + 18, rgb.end(), rows.begin());
    std::copy(rgb.begin(), rgb.begin() + 9, rows.begin() + 18);
    EXPECT_EQ(Flip(rgb, GR_FORMAT_RGB_888, {3, 3}, {0, 1}), rows);

    // VU 88 moves two-byte pixels (class 16), 3 x 2 half turn.
    const std::vector<uint8_t> vu = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Flip(vu, GR_FORMAT_VU_88, {3, 2}, {1, 1}),
              (std::vector<uint8_t>{11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));
}

TEST(ImgFlip, PalettedImagesFlipIndicesAndKeepThePalette) {
    uint32_t* palette = nullptr;
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_P_8, {2, 2}, 1, &palette);
    ASSERT_NE(palette, nullptr);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x10101;
    const uint8_t indices[4] = {1, 2, 3, 4};
    std::memcpy(bits[0], indices, 4);
    ImgFlip(bits, GR_FORMAT_P_8, {2, 2}, 1, 1, 0);
    EXPECT_EQ(bits[0][0], 2);
    EXPECT_EQ(bits[0][1], 1);
    EXPECT_EQ(bits[0][2], 4);
    EXPECT_EQ(bits[0][3], 3);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(palette[i], 0xFF000000 | i * 0x10101);
    MemFree(bits);
}

// Without a flag nothing is read: not the format, not the levels (null, and the format past the
// table, would fault or assert); and levels given are left as they were.
TEST(ImgFlip, NoFlagTouchesNothing) {
    ImgFlip(nullptr, GR_FORMATS, {3, 5}, 4, 0, 0);
    std::vector<uint8_t> levels[3] = {std::vector<uint8_t>(15), std::vector<uint8_t>(2),
                                      std::vector<uint8_t>(1)};
    uint8_t value = 1;
    for (auto& level : levels)
        for (uint8_t& b : level)
            b = value++;
    std::vector<uint8_t> kept[3] = {levels[0], levels[1], levels[2]};
    uint8_t* bits[3] = {levels[0].data(), levels[1].data(), levels[2].data()};
    ImgFlip(bits, GR_FORMAT_L_8, {3, 5}, 3, 0, 0);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(kept[i], levels[i]) << "level " << i;
    // The same levels do change with a flag: the check above can see a change.
    ImgFlip(bits, GR_FORMAT_L_8, {3, 5}, 3, 1, 0);
    EXPECT_NE(kept[0], levels[0]);
}
