// Colour adjustment: composed matrices, fixed results per pixel layout, DXT endpoint rules, and
// saturation of weights beyond the fixed-point range.
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/Tests/ImgTestLevels.h"
#include "Testing/Testing.h"

#include <cstring>
#include <functional>
#include <vector>

using ImgTesting::Le16s;
using ImgTesting::Le32s;

namespace {

ImgAdjMatrix Identity() {
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    return m;
}
// Starts from the identity, so the result holds this one step alone.
ImgAdjMatrix BrightnessContrast(float b, float c) {
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(b, c, &m);
    return m;
}
// Blue from red and red from blue.
ImgAdjMatrix RedBlue() {
    // Rows are the results blue, green, red; columns are the weights of blue, green and red, then
    // an offset in units of 0 to 255. Row 0 has its 1 in column 2, so blue takes the old red.
    return {{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}};
}

// The level is passed by value because ImgAdjust works in place; the caller's vector stays as it
// was for comparison.
std::vector<uint8_t> Adjust(std::vector<uint8_t> level, uint32_t format, Coord2u dims,
                            const ImgAdjMatrix& m) {
    uint8_t* bits[1] = {level.data()};
    ImgAdjust(bits, format, dims, 1, &m);
    return level;
}

}  // namespace

TEST(ImgAdj, PixelLayoutGoldens) {
    // Keeps red and drops blue and green. On luminance formats this leaves red's share of the
    // grey, about 0.22: 255 becomes 56, and in AL 44 the nibble 15 becomes 3.
    ImgAdjMatrix redOnly = {};
    redOnly.m[2][2] = 1;
    ImgAdjMatrix hsvGrey = Identity();
    ImgAdjHueSaturationValue(0, 0, 1, &hsvGrey);
    // Contrast 0 pulls every colour to the middle, so white and 0x1234 must end as the same 565
    // key.
    const uint32_t grey128 = ImgPx::Key565(0x808080);
    struct Case {
        const char* what;
        uint32_t format;
        ImgAdjMatrix matrix;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // The input alpha differs from what the colours turn into, so that mixing the two would show:
    // 1555's 0xFC00 is alpha plus full red and must become alpha plus full blue, 0x801F; 4444's
    // 0x5F01 exchanges F and 1 and keeps the 5.
    const Case cases[] = {
        {"brightness 0.5 adds 128, clamps", GR_FORMAT_ARGB_8888, BrightnessContrast(0.5f, 1),
         Le32s({0x80102030, 0x80A0B0C0}), Le32s({0x8090A0B0, 0x80FFFFFF})},
        {"brightness 0.25 adds 64", GR_FORMAT_XRGB_8888, BrightnessContrast(0.25f, 1), Le32s({0x12102030}),
         Le32s({0x12506070})},
        {"contrast 0 gives 128", GR_FORMAT_RGB_565, BrightnessContrast(0, 0), Le16s({0xFFFF, 0x1234}),
         Le16s({grey128, grey128})},
        {"identity clears bit 15 of RGB 555", GR_FORMAT_RGB_555, Identity(), Le16s({0xFC00}),
         Le16s({0x7C00})},
        {"1555 keeps its alpha bit", GR_FORMAT_ARGB_1555, RedBlue(), Le16s({0xFC00}), Le16s({0x801F})},
        {"4444 keeps its alpha nibble", GR_FORMAT_ARGB_4444, RedBlue(), Le16s({0x5F01}), Le16s({0x510F})},
        {"RGB 888 exchanges bytes", GR_FORMAT_RGB_888, RedBlue(), {1, 2, 3}, {3, 2, 1}},
        {"L 8 with the red weight only", GR_FORMAT_L_8, redOnly, {64, 128, 255}, {14, 28, 56}},
        {"AL 8 with the red weight only", GR_FORMAT_AL_8, redOnly, {255}, {56}},
        {"AL 88 keeps its alpha byte", GR_FORMAT_AL_88, redOnly, Le16s({0x77FF}), Le16s({0x7738})},
        {"AL 44 keeps its alpha nibble", GR_FORMAT_AL_44, redOnly, {0x9F}, {0x93}},
        {"hue/saturation/value (0, 0, 1) makes grey", GR_FORMAT_ARGB_8888, hsvGrey, Le32s({0xFFFF0000}),
         Le32s({0xFF545454})},
    };
    // Each case is one row of pixels whose width follows from the byte count: 8 bytes at 32 bits
    // make a width of 2.
    for (const Case& c : cases)
        EXPECT_EQ(
            Adjust(c.in, c.format, {uint32_t(c.in.size() / (ImgFmtGetBits(c.format) / 8)), 1}, c.matrix),
            c.out)
            << c.what;
}

// A step applies after what the matrix already does: scale 2 then +64 maps 10 to 84.
TEST(ImgAdj, StepsComposeInOrder) {
    // The reverse order would give (10 + 64) * 2 = 148, or 0x94, instead of 0x54.
    ImgAdjMatrix m = Identity();
    ImgAdjScale(2, 2, 2, &m);
    ImgAdjBrightnessContrast(0.25f, 1, &m);
    EXPECT_EQ(Adjust(Le32s({0x000A0A0A}), GR_FORMAT_ARGB_8888, {1, 1}, m), Le32s({0x00545454}));
    // One brightness per row: blue, green, red.
    ImgAdjMatrix rgb = Identity();
    // Opposite signs at the two ends expose exchanged rows: blue goes from 0x80 up to 0xC0, green
    // stays, and red falls to 0x40.
    ImgAdjBrightnessContrastRgb(0.25f, 0, -0.25f, 1, &rgb);
    EXPECT_EQ(Adjust(Le32s({0x00808080}), GR_FORMAT_ARGB_8888, {1, 1}, rgb), Le32s({0x004080C0}));
}

// Contrast 200 keeps every entry in range but its sums pass 32 bits: they come out exact, each
// channel 0 or 255 by its side of 128, and 128 itself stays. Beyond the 16.16 range the entries
// saturate instead of wrapping: contrast 1e12 weighs by almost 32768 and offsets by -32768.
TEST(ImgAdj, LargeWeightsNeitherWrapNorOverflow) {
    struct Case {
        float contrast;
        std::vector<uint8_t> out;
    };
    // Once the entries saturate, the turning point is no longer 128 but about 1: 0x10 * 32768 -
    // 32768 is far above 255, so every nonzero channel here gives 255 and 0 gives 0. Negative
    // contrast mirrors this, and only 0 becomes 255. The alphas 0x11 and 0x22 pass through.
    const Case cases[] = {
        {200, Le32s({0x11FF8000, 0x22FF0000})},
        {1e12f, Le32s({0x11FFFF00, 0x22FFFFFF})},
        {-1e12f, Le32s({0x110000FF, 0x22000000})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Adjust(Le32s({0x11FF8000, 0x22C03010}), GR_FORMAT_ARGB_8888, {2, 1},
                         BrightnessContrast(0, c.contrast)),
                  c.out)
            << c.contrast;
    }
}

// A DXT1 block has four colours when c0 > c1, otherwise three, with index 3 transparent. Adjusting
// the endpoints can upset that order, so the cases check that the mode survives and the indices
// follow.
TEST(ImgAdj, Dxt1EndpointRules) {
    struct Case {
        const char* what;
        ImgAdjMatrix matrix;
        uint32_t c0, c1, indices;
        uint32_t wantC0, wantC1, wantIndices;
    };
    // Zero weights and an offset of 128 turn every colour into 0x8410.
    ImgAdjMatrix toGrey = {};
    for (uint32_t i = 0; i < 3; ++i)
        toGrey.m[i][3] = 128;
    // Equal endpoints select the three-colour mode, so a former four-colour block needs indices 0
    // to stay opaque. When exchanged endpoints are put back in order, four-colour indices swap 0
    // with 1 and 2 with 3, turning 0x1B into 0x4E; three-colour ones swap only 0 with 1, giving
    // 0x4B, since 2 is the midpoint and 3 is transparent.
    const Case cases[] = {
        {"four-colour block turned into one colour", toGrey, 0xF800, 0x001F, 0x1B1B1B1B, 0x8410, 0x8410, 0},
        {"four-colour exchange keeps the mode", RedBlue(), 0xF800, 0x001F, 0x1B1B1B1B, 0xF800, 0x001F,
         0x4E4E4E4E},
        {"three-colour exchange keeps index 3", RedBlue(), 0x001F, 0xF800, 0x1B1B1B1B, 0x001F, 0xF800,
         0x4B4B4B4B},
        {"three-colour block with equal endpoints stays", toGrey, 0x001F, 0xF800, 0xFFFFFFFF, 0x8410, 0x8410,
         0xFFFFFFFF},
        {"identity", Identity(), 0xF800, 0x001F, 0x12345678, 0xF800, 0x001F, 0x12345678},
    };
    for (const Case& c : cases) {
        // Block layout: two 16-bit endpoints, then sixteen 2-bit indices.
        std::vector<uint8_t> block(8);
        ImgWriteLe16(&block[0], c.c0);
        ImgWriteLe16(&block[2], c.c1);
        ImgWriteLe32(&block[4], c.indices);
        block = Adjust(block, GR_FORMAT_DXT1, {4, 4}, c.matrix);
        EXPECT_EQ(ImgReadLe16(&block[0]), c.wantC0) << c.what;
        EXPECT_EQ(ImgReadLe16(&block[2]), c.wantC1) << c.what;
        EXPECT_EQ(ImgReadLe32(&block[4]), c.wantIndices) << c.what;
    }
}

// DXT2 to DXT5 decode four colours whatever the order: the larger endpoint goes first, equal
// ones clear the indices; the alpha half never changes.
TEST(ImgAdj, AlphaBlockFormatsOrderTheirEndpointsAndKeepTheirAlpha) {
    for (uint32_t format : {GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5}) {
        // Two blocks of 16 bytes, each with 8 bytes of alpha before its colour half. The alpha
        // bytes all differ within a block, so a moved or altered one is noticed.
        std::vector<uint8_t> blocks(32);
        for (uint32_t i = 0; i < 8; ++i)
            blocks[i] = blocks[16 + i] = uint8_t(0x35 * i + 7);
        // The first block has its smaller endpoint in front, the second has equal ones. Even the
        // identity matrix has to reorder the one and clear the indices of the other.
        ImgWriteLe16(&blocks[8], 0x001F);
        ImgWriteLe16(&blocks[10], 0xF800);
        ImgWriteLe32(&blocks[12], 0x1B1B1B1B);
        ImgWriteLe16(&blocks[24], 0x1234);
        ImgWriteLe16(&blocks[26], 0x1234);
        ImgWriteLe32(&blocks[28], 0xFFFFFFFF);
        const std::vector<uint8_t> out = Adjust(blocks, format, {8, 4}, Identity());
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, blocks.begin())) << format;
        EXPECT_TRUE(std::equal(out.begin() + 16, out.begin() + 24, blocks.begin() + 16)) << format;
        EXPECT_EQ(ImgReadLe16(&out[8]), 0xF800u);
        EXPECT_EQ(ImgReadLe16(&out[10]), 0x001Fu);
        // Flipping the low bit of every 2-bit index swaps 0 with 1 and 2 with 3, which makes up
        // for the exchanged endpoints.
        EXPECT_EQ(ImgReadLe32(&out[12]), 0x1B1B1B1Bu ^ 0x55555555u);
        EXPECT_EQ(ImgReadLe32(&out[28]), 0u);
    }
}

// DXTL blocks are decoded, adjusted and encoded again: a red-blue exchange shows in the decoded
// colours, within the codec's loss.
TEST(ImgAdj, DxtlBlocksAreReencoded) {
    // A block of one colour, red 192, green 64, blue 0, so that the exchange has to give red 0 and
    // blue 192. The three values lie much further apart than the tolerance of 8.
    uint32_t pixels[16], words[4], count;
    for (uint32_t& p : pixels)
        p = 0xFFC04000;
    ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    std::vector<uint8_t> block(16);
    ImgDxtStoreWords(block.data(), words, count);
    block = Adjust(block, GR_FORMAT_DXTL, {4, 4}, RedBlue());
    ImgDxtDecodeBlock(pixels, block.data(), IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
    for (uint32_t p : pixels) {
        EXPECT_NEAR(double(ImgPx::R(p)), 0.0, 8.0);
        EXPECT_NEAR(double(ImgPx::G(p)), 64.0, 8.0);
        EXPECT_NEAR(double(ImgPx::B(p)), 192.0, 8.0);
    }
}

// Every level is adjusted with its own size.
TEST(ImgAdj, EveryLevelIsAdjusted) {
    // At 3 bytes per pixel the 2 x 2 level fills 12 bytes and the 1 x 1 level only 3. Its fourth
    // byte is a guard: it must still be 0x10 at the end, while adjusted bytes become 0x10 + 0x40 =
    // 0x50.
    std::vector<uint8_t> level0(12, 0x10), level1(4, 0x10);
    uint8_t* bits[2] = {level0.data(), level1.data()};
    const ImgAdjMatrix m = BrightnessContrast(0.25f, 1);
    ImgAdjust(bits, GR_FORMAT_RGB_888, {2, 2}, 2, &m);
    EXPECT_EQ(std::vector<uint8_t>(level0.begin(), level0.begin() + 12), std::vector<uint8_t>(12, 0x50));
    EXPECT_EQ(std::vector<uint8_t>(level1.begin(), level1.begin() + 3), std::vector<uint8_t>(3, 0x50));
    EXPECT_EQ(level1[3], 0x10);
}

// Each call breaks one requirement of ImgAdjust and names the condition expected to fail.
TEST(ImgAdj, CallerErrorsAssert) {
    uint8_t level[64] = {};
    uint8_t* bits[1] = {level};
    const ImgAdjMatrix m = Identity();
    EXPECT_ASSERT(ImgAdjust(bits, GR_FORMAT_ABGR_8888, {1, 1}, 1, &m), "adj");
    EXPECT_ASSERT(ImgAdjust(bits, GR_FORMAT_R_32F, {1, 1}, 1, &m), "adj");
    // Alpha-only formats have neither colour nor luminance for the matrix to work on.
    for (uint32_t format : {GR_FORMAT_A_8, GR_FORMAT_DXTA}) {
        EXPECT_ASSERT(ImgAdjust(bits, format, {4, 4}, 1, &m),
                      "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    }
    EXPECT_ASSERT(ImgAdjust(bits, GR_FORMAT_P_8, {1, 1}, 1, &m),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERT(ImgAdjust(bits, GR_FORMAT_ARGB_8888, {1, 1}, 0, &m), "levels");
    EXPECT_ASSERT(ImgAdjust(bits, GR_FORMAT_ARGB_8888, {1, 1}, 1, nullptr), "matrix");
}
