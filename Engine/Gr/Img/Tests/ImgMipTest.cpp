// Mip generation: the texel rules in fixed boxes, the filter chosen per step, the DXT quadrant
// walk, ImageMagick's box filter as the peer for ARGB 8888, and DXT mips against the mips of
// their decoded pictures.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/Tests/ImgTestLevels.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

using ImgTesting::Le16s;
using ImgTesting::Le32s;

namespace {

using ImgTesting::DecodeLevel;
using ImgTesting::EncodeLevel;
using ImgTesting::Image;

// 2 x 2 (or 2 x 1) texels of one format made into one.
std::vector<uint8_t> ShrinkBox(uint32_t format, Coord2u dims, const std::vector<uint8_t>& texels) {
    Image image(format, dims, 2);
    std::memcpy(image.bits[0], texels.data(), texels.size());
    ImgMipGenerate(image.bits, format, dims, nullptr, 1, 2);
    const size_t bytes = ImgFmtGetBits(format) / 8;
    return std::vector<uint8_t>(image.bits[1], image.bits[1] + bytes);
}

}  // namespace

TEST(ImgMip, TexelRulesOfEachFilterFamily) {
    struct Case {
        const char* what;
        uint32_t format;
        Coord2u dims;
        std::vector<uint8_t> texels;
        std::vector<uint8_t> expected;
    };
    // Colour weighted by alpha, truncated: 255 x (200 + 200 + 100) / 765 = 166; alpha 765 / 4 = 191.
    // Equal alphas: rounded plain averages, (10 + 11 + 11 + 11 + 2) / 4 = 11.
    const Case cases[] = {
        {"argb alphas 255 255 255 0",
         GR_FORMAT_ARGB_8888,
         {2, 2},
         Le32s({0xFF0000C8, 0xFF0000C8, 0xFF000064, 0x00FFFFFF}),
         Le32s({0xBF0000A6})},
        {"argb equal alphas 128",
         GR_FORMAT_ARGB_8888,
         {2, 2},
         Le32s({0x800A0A0A, 0x800B0B0B, 0x800B0B0B, 0x800B0B0B}),
         Le32s({0x800B0B0B})},
        {"argb pair, alphas 255 and 1",
         GR_FORMAT_ARGB_8888,
         {2, 1},
         Le32s({0xFF000000, 0x01FFFFFF}),
         Le32s({0x80000000})},
        {"4444 alpha nibbles 15 15 15 0",
         GR_FORMAT_ARGB_4444,
         {2, 2},
         Le16s({0xF00F, 0xF00F, 0xF005, 0x0FFF}),
         Le16s({0xB00B})},
        {"1555 one opaque of four",
         GR_FORMAT_ARGB_1555,
         {2, 2},
         Le16s({0x8015, 0x7FFF, 0x7FFF, 0x7FFF}),
         Le16s({0x0015})},
        {"1555 two opaque of four",
         GR_FORMAT_ARGB_1555,
         {2, 2},
         Le16s({0x8010, 0x8003, 0x7FFF, 0x7FFF}),
         Le16s({0x8009})},
        {"1555 pair takes its opaque texel",
         GR_FORMAT_ARGB_1555,
         {2, 1},
         Le16s({0x001F, 0x83E0}),
         Le16s({0x83E0})},
        {"1555 all transparent keeps alpha 0",
         GR_FORMAT_ARGB_1555,
         {2, 2},
         Le16s({0x0001, 0x0002, 0x0002, 0x0002}),
         Le16s({0x0002})},
        {"565 rounds (S + 2) / 4 per field",
         GR_FORMAT_RGB_565,
         {2, 2},
         Le16s({0x0001, 0x0001, 0x0000, 0x0000}),
         Le16s({0x0001})},
        {"565 just below a half rounds down",
         GR_FORMAT_RGB_565,
         {2, 2},
         Le16s({0x0001, 0x0000, 0x0000, 0x0000}),
         Le16s({0x0000})},
        {"565 pair rounds (S + 1) / 2", GR_FORMAT_RGB_565, {2, 1}, Le16s({0xF800, 0x0000}), Le16s({0x8000})},
        {"555 top bit comes out 0",
         GR_FORMAT_RGB_555,
         {2, 2},
         Le16s({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}),
         Le16s({0x7FFF})},
        {"al 88 weights luminance",
         GR_FORMAT_AL_88,
         {2, 2},
         Le16s({0xFF64, 0xFF64, 0xFF64, 0x00FF}),
         Le16s({0xBF64})},
        {"al 44 weights luminance", GR_FORMAT_AL_44, {2, 2}, {0xF2, 0xF2, 0xF2, 0x0F}, {0xB2}},
        {"l 8 plain", GR_FORMAT_L_8, {2, 2}, {1, 2, 2, 2}, {2}},
        {"rgb 888 plain", GR_FORMAT_RGB_888, {2, 2}, {0, 10, 255, 1, 10, 0, 1, 10, 0, 1, 10, 0}, {1, 10, 64}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShrinkBox(c.format, c.dims, c.texels), c.expected) << c.what;
}

// 256 x 64 to the full chain: six steps halve both ways (to 4 x 1), two halve the width only.
// Level 0 varies along x only, so a step that averaged along y would still agree, but one that
// halved the wrong way would not.
TEST(ImgMip, WideImageHalvesBothWaysThenWidthOnly) {
    const Coord2u dims = {256, 64};
    Image image(GR_FORMAT_L_8, dims);
    const uint32_t levels = ImgCalcLevelCount(dims);
    ASSERT_EQ(levels, 9u);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            image.bits[0][y * dims.x + x] = uint8_t(x * 7 + (x >> 3));
    ImgMipGenerate(image.bits, GR_FORMAT_L_8, dims, nullptr, 1, levels);

    std::vector<uint32_t> row(dims.x);
    for (uint32_t x = 0; x < dims.x; ++x)
        row[x] = uint8_t(x * 7 + (x >> 3));
    Coord2u d = dims;
    for (uint32_t level = 1; level < levels; ++level) {
        const bool both = d.y > 1;
        d = {d.x / 2, d.y > 1 ? d.y / 2 : 1};
        std::vector<uint32_t> next(d.x);
        for (uint32_t x = 0; x < d.x; ++x)
            next[x] =
                both ? (2 * row[2 * x] + 2 * row[2 * x + 1] + 2) / 4 : (row[2 * x] + row[2 * x + 1] + 1) / 2;
        row = next;
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                ASSERT_EQ(image.bits[level][y * d.x + x], row[x]) << "level " << level << " x " << x;
    }
    EXPECT_EQ(d.x, 1u);
}

TEST(ImgMip, ProvidedEqualToRequestedWritesNothing) {
    Image image(GR_FORMAT_ARGB_8888, {4, 4}, 2);
    std::memset(image.bits[1], 0x5A, 16);
    ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {4, 4}, nullptr, 2, 2);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(image.bits[1][i], 0x5A);
}

// Rows further apart than the packed size: the filter follows the pitches and leaves the gaps.
TEST(ImgMip, PitchesLeaveTheGapsBetweenRows) {
    std::vector<uint8_t> upper(4 * 8, 0xEE), lower(2 * 8, 0xEE);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            upper[y * 8 + x] = uint8_t(4 * (y * 4 + x));
    uint8_t* levels[2] = {upper.data(), lower.data()};
    const uint32_t pitches[2] = {8, 8};
    ImgMipGenerate(levels, GR_FORMAT_L_8, {4, 4}, pitches, 1, 2);
    EXPECT_EQ(lower[0], 10);
    EXPECT_EQ(lower[1], 18);
    EXPECT_EQ(lower[8], 42);
    EXPECT_EQ(lower[9], 50);
    EXPECT_EQ(lower[2], 0xEE);
    EXPECT_EQ(lower[15], 0xEE);
}

TEST(ImgMip, CallerErrorsAssert) {
    Image image(GR_FORMAT_ARGB_8888, {8, 8});
    const uint32_t noFilters[] = {GR_FORMAT_R_32F, GR_FORMAT_VU_88, GR_FORMAT_DXTN, GR_FORMAT_INTZ,
                                  GR_FORMAT_UV_88};
    for (uint32_t format : noFilters)
        EXPECT_ASSERT(ImgMipGenerate(image.bits, format, {8, 8}, nullptr, 1, 2), "shrink");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_P_8, {8, 8}, nullptr, 1, 2),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {8, 8}, nullptr, 0, 2), "levelsProvided");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {8, 8}, nullptr, 3, 2),
                  "levelsProvided <= levelsRequested");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {6, 8}, nullptr, 1, 3),
                  "(prevDims.x == 1) || !(prevDims.x & 1)");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {8, 3}, nullptr, 1, 2),
                  "(prevDims.y == 1) || !(prevDims.y & 1)");
    EXPECT_ASSERT(ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, {1, 1}, nullptr, 1, 2),
                  "prevDims.y > nextDims.y");
}

/****************************************************************************
 *  DXT filters
 ****************************************************************************/

// A 2 x 2 level has one block; every quadrant of it comes from the one 4 x 4 source block.
TEST(ImgMipDxt, TwoByTwoLevelFillsEveryQuadrantFromItsOneSourceBlock) {
    Image image(GR_FORMAT_DXT1, {4, 4}, 3);
    // Red on the left, blue on the right: both are endpoints, so the block holds them exactly.
    std::vector<uint32_t> argb(16);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            argb[y * 4 + x] = x < 2 ? 0xFFFF0000 : 0xFF0000FF;
    EncodeLevel(image.bits[0], GR_FORMAT_DXT1, {4, 4}, argb);
    const std::vector<uint32_t> top = DecodeLevel(image.bits[0], GR_FORMAT_DXT1, {4, 4});
    ImgMipGenerate(image.bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 2);

    // The block of level 1 holds the 2 x 2 result in each of its quadrants.
    std::vector<uint32_t> block(16);
    ImgDxtDecodeBlock(block.data(), image.bits[1], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(block[y * 4 + x], block[(y % 2) * 4 + x % 2]) << x << "," << y;
        }
    }
    EXPECT_EQ(top[0], 0xFFFF0000u);
    EXPECT_EQ(block[0], 0xFFFF0000u);
    EXPECT_EQ(block[1], 0xFF0000FFu);
}

// 8 x 16 -> 4 x 8 -> 2 x 4: the last step reads both rows of blocks of the 4 x 8 level.
TEST(ImgMipDxt, NarrowLevelReadsBothBlockRows) {
    const Coord2u dims = {8, 16};
    Image image(GR_FORMAT_DXT5, dims, 3);
    std::vector<uint32_t> argb(8 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            argb[y * 8 + x] = y < 8 ? 0xFFFF0000 : 0x800000FF;
    EncodeLevel(image.bits[0], GR_FORMAT_DXT5, dims, argb);
    ImgMipGenerate(image.bits, GR_FORMAT_DXT5, dims, nullptr, 1, 3);
    const std::vector<uint32_t> level2 = DecodeLevel(image.bits[2], GR_FORMAT_DXT5, {2, 4});
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(level2[y * 2 + x], y < 2 ? 0xFFFF0000 : 0x800000FF) << x << "," << y;
}

// Premultiplied formats are averaged in straight colour and stored premultiplied again: a solid
// DXT4 level keeps its colour instead of being darkened by its alpha once more.
TEST(ImgMipDxt, PremultipliedFormatsAverageStraightColour) {
    for (uint32_t format : {GR_FORMAT_DXT2, GR_FORMAT_DXT4}) {
        Image image(format, {8, 8}, 2);
        EncodeLevel(image.bits[0], format, {8, 8}, std::vector<uint32_t>(64, 0x88804020));
        const std::vector<uint32_t> before = DecodeLevel(image.bits[0], format, {8, 8});
        ImgMipGenerate(image.bits, format, {8, 8}, nullptr, 1, 2);
        const std::vector<uint32_t> after = DecodeLevel(image.bits[1], format, {4, 4});
        for (uint32_t p : after) {
            for (uint32_t shift : {0u, 8u, 16u, 24u}) {
                const int d = int(p >> shift & 0xFF) - int(before[0] >> shift & 0xFF);
                EXPECT_LE(std::abs(d), 4) << std::hex << p << " vs " << before[0];
            }
        }
    }
}

// DXTA averages its alpha; DXTL averages all four stored channels without weighting colour by
// alpha. Columns alternate between black with alpha 0x20 and white with alpha 0xE0, so every box
// mixes both: a weighted colour would come out near 0xDF instead of 0x80.
TEST(ImgMipDxt, AlphaAndLuminanceBlocksAverageWithoutWeighting) {
    struct Case {
        uint32_t format;
        uint32_t colorMode;
        uint32_t blockBytes;
    };
    for (const Case& c :
         {Case{GR_FORMAT_DXTA, IMG_DXT_COLOR_NONE, 8}, Case{GR_FORMAT_DXTL, IMG_DXT_COLOR_PLAIN, 16}}) {
        Image image(c.format, {8, 8}, 2);
        for (uint32_t b = 0; b < 4; ++b) {
            uint32_t pixels[16], words[4], count;
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = i % 2 ? 0xE0FFFFFF : 0x20000000;
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, c.colorMode);
            ImgDxtStoreWords(image.bits[0] + b * c.blockBytes, words, count);
        }
        ImgMipGenerate(image.bits, c.format, {8, 8}, nullptr, 1, 2);
        uint32_t texels[16] = {};
        if (c.format == GR_FORMAT_DXTA)
            ImgDxtDecodeAlphaInterp(texels, image.bits[1]);
        else
            ImgDxtDecodeBlock(texels, image.bits[1], IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        for (uint32_t p : texels) {
            EXPECT_NEAR(double(p >> 24), 128.0, 1.0) << c.format;
            if (c.format == GR_FORMAT_DXTL) {
                EXPECT_NEAR(double(p & 0xFF), 128.0, 6.0) << std::hex << p;
            }
        }
    }
}

/****************************************************************************
 *  Peers
 ****************************************************************************/

namespace {

constexpr double COLOR_PSNR_FLOOR = 20.0;
constexpr double ALPHA_PSNR_FLOOR = 20.0;

// ImageMagick's box filter at 50 %.
bool PeerHalve(const Testing::TestImage& image, std::vector<uint32_t>* out) {
    Testing::TempDir dir;
    std::string raw;
    for (uint32_t p : image.argb) {
        const char rgba[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
        raw.append(rgba, 4);
    }
    dir.Write("in.rgba", raw);
    const std::string command = "convert -size " + std::to_string(image.width) + "x" +
                                std::to_string(image.height) + " -depth 8 rgba:" + dir.File("in.rgba") +
                                " -filter Box -resize 50% -depth 8 rgba:" + dir.File("out.rgba");
    if (std::system(command.c_str()) != 0)
        return false;
    const std::string bytes = dir.Read("out.rgba");
    if (bytes.size() != image.argb.size())
        return false;
    out->clear();
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i;
        out->push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    return true;
}

}  // namespace

TEST(ImgMipPeer, Argb8888MatchesImageMagickBoxFilterWithinOne) {
    const Coord2u dims = {64, 64};
    for (const auto& spec : Testing::StandardTestImageSpecs()) {
        Testing::TestImage picture;
        ASSERT_TRUE(Testing::MakeTestImage(spec, dims.x, dims.y, &picture)) << spec.name;
        std::vector<uint32_t> peer;
        ASSERT_TRUE(PeerHalve(picture, &peer)) << spec.name;

        Image image(GR_FORMAT_ARGB_8888, dims, 2);
        std::memcpy(image.bits[0], picture.argb.data(), picture.argb.size() * 4);
        ImgMipGenerate(image.bits, GR_FORMAT_ARGB_8888, dims, nullptr, 1, 2);
        int worst = 0;
        for (uint32_t i = 0; i < 32 * 32; ++i) {
            const uint32_t ours = ImgReadLe32(image.bits[1] + 4 * i), theirs = peer[i];
            // A texel with no alpha has no colour to compare.
            for (uint32_t shift = (ours >> 24) ? 0 : 24; shift <= 24; shift += 8)
                worst = std::max(worst, std::abs(int(ours >> shift & 0xFF) - int(theirs >> shift & 0xFF)));
        }
        EXPECT_LE(worst, 1) << spec.name;
    }
}

// Each DXT5 step, decoded, stays close to the ARGB 8888 step made from the decoded level above:
// the only loss is the encoding of the new level (small levels of a plasma lose most).
TEST(ImgMipPeer, Dxt5StepsStayCloseToTheStepOfTheirDecodedLevel) {
    const Coord2u dims = {64, 64};
    for (const auto& spec : Testing::StandardTestImageSpecs()) {
        Testing::TestImage picture;
        ASSERT_TRUE(Testing::MakeTestImage(spec, dims.x, dims.y, &picture)) << spec.name;
        Image dxt(GR_FORMAT_DXT5, dims);
        EncodeLevel(dxt.bits[0], GR_FORMAT_DXT5, dims, picture.argb);
        const uint32_t levels = ImgCalcLevelCount(dims);
        ImgMipGenerate(dxt.bits, GR_FORMAT_DXT5, dims, nullptr, 1, levels);

        for (uint32_t level = 1; level < 4; ++level) {
            const Coord2u upper = {dims.x >> (level - 1), dims.y >> (level - 1)};
            const Coord2u d = {upper.x / 2, upper.y / 2};
            std::vector<uint32_t> decodedUpper = DecodeLevel(dxt.bits[level - 1], GR_FORMAT_DXT5, upper);
            std::vector<uint32_t> step(size_t(d.x) * d.y);
            uint8_t* steps[2] = {reinterpret_cast<uint8_t*>(decodedUpper.data()),
                                 reinterpret_cast<uint8_t*>(step.data())};
            ImgMipGenerate(steps, GR_FORMAT_ARGB_8888, upper, nullptr, 1, 2);

            Testing::TestImage a, b;
            a.argb = DecodeLevel(dxt.bits[level], GR_FORMAT_DXT5, d);
            b.argb = step;
            const Testing::ImageError error = Testing::CompareImages(a, b, true);
            EXPECT_GT(error.ColorPsnr(), COLOR_PSNR_FLOOR) << spec.name << " level " << level;
            EXPECT_GT(error.AlphaPsnr(), ALPHA_PSNR_FLOOR) << spec.name << " level " << level;
            // The filter encodes exactly the texels the ARGB 8888 step makes.
            std::vector<uint8_t> encoded(size_t(d.x) * d.y);
            EncodeLevel(encoded.data(), GR_FORMAT_DXT5, d, step);
            EXPECT_EQ(std::memcmp(encoded.data(), dxt.bits[level], encoded.size()), 0)
                << spec.name << " " << level;
        }
    }
}
