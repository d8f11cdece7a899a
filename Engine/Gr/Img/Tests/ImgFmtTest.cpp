/*
 * Pins the fixed facts of the pixel formats and the functions that answer from them. The first two
 * tests compare class flags, bit counts, names, block sizes and channel masks with literal rows,
 * so a format whose number or properties change must be changed here too. The later tests work on
 * top of those facts: finding a format by its masks, and converting single packed pixels between
 * formats. The last one checks that out-of-range or unsuitable formats stop at an assertion.
 */
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/Testing.h"

#include <string>

namespace {

// Wrapping the returned pointer in a string makes the comparison look at the characters and not at
// the address.
std::u16string Name(uint32_t format) {
    return ImgFmtGetName(format);
}

}  // namespace

TEST(ImgFmt, TableHoldsEveryFormatsClassBitsSizeAndName) {
    struct Row {
        uint32_t format;
        uint32_t flags;
        uint32_t bits;
        uint32_t alphaBits;
        const char16_t* name;
    };
    // Rows stand in the order of the format numbers, because the loop below uses the row index as
    // the format. The bits are per pixel, also for blocks: 4 bits times 16 pixels make the 8 bytes
    // of a DXT1 block.
    const Row rows[] = {
        {GR_FORMAT_ARGB_8888, 0x0B2, 32, 8, u"ARGB 8888"},
        {GR_FORMAT_XRGB_8888, 0x012, 32, 8, u"XRGB 8888"},
        {GR_FORMAT_ARGB_4444, 0x0B2, 16, 4, u"ARGB 4444"},
        {GR_FORMAT_ARGB_1555, 0x072, 16, 1, u"ARGB 1555"},
        {GR_FORMAT_RGB_888, 0x012, 24, 0, u"RGB 888"},
        {GR_FORMAT_RGB_565, 0x012, 16, 0, u"RGB 565"},
        {GR_FORMAT_RGB_555, 0x012, 16, 0, u"RGB 555"},
        {GR_FORMAT_R_32F, 0x100, 32, 0, u"R 32F"},
        {GR_FORMAT_AL_88, 0x1A4, 16, 8, u"AL 88"},
        {GR_FORMAT_AL_44, 0x1A4, 8, 4, u"AL 44"},
        {GR_FORMAT_AL_8, 0x1A4, 8, 8, u"AL 8"},
        {GR_FORMAT_L_8, 0x104, 8, 0, u"L 8"},
        {GR_FORMAT_A_8, 0x0A2, 8, 8, u"A 8"},
        {GR_FORMAT_P_8, 0x078, 8, 1, u"P 8"},
        {GR_FORMAT_VU_88, 0x400, 16, 0, u"VU 88"},
        {GR_FORMAT_DXT1, 0x071, 4, 1, u"DXT1"},
        {GR_FORMAT_DXT2, 0x0B1, 8, 4, u"DXT2"},
        {GR_FORMAT_DXT3, 0x0B1, 8, 4, u"DXT3"},
        {GR_FORMAT_DXT4, 0x0B1, 8, 4, u"DXT4"},
        {GR_FORMAT_DXT5, 0x0B1, 8, 4, u"DXT5"},
        {GR_FORMAT_DXTA, 0x0A1, 4, 4, u"DXTA"},
        {GR_FORMAT_DXTL, 0x011, 8, 0, u"DXTL"},
        {GR_FORMAT_DXTN, 0x201, 8, 0, u"DXTN"},
        {GR_FORMAT_INTZ, 0x100, 32, 0, u"INTZ"},
        {GR_FORMAT_ABGR_8888, 0x8B2, 32, 8, u"ABGR 8888"},
        {GR_FORMAT_BGR_888, 0x812, 24, 0, u"BGR 888"},
        {GR_FORMAT_UV_88, 0x400, 16, 0, u"UV 88"},
    };
    // Both checks of the table's shape are fatal: the loop indexes rows up to GR_FORMATS, and a
    // row out of order would make the later comparisons meaningless.
    ASSERT_EQ(GR_FORMATS, arrsize(rows));
    for (uint32_t i = 0; i < GR_FORMATS; ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(i, row.format);
        EXPECT_EQ(row.flags, ImgFmtClassify(i)) << i;
        EXPECT_EQ(row.bits, ImgFmtGetBits(i)) << i;
        EXPECT_EQ(row.alphaBits, ImgFmtGetAlphaBits(i)) << i;
        EXPECT_EQ(std::u16string(row.name), Name(i)) << i;
        // Blocks are 4 x 4 exactly for the DXT family (15 to 22).
        Coord2u block{};
        // The function fills the caller's struct and also returns its address, which lets a call
        // stand inside an expression.
        EXPECT_EQ(&block, ImgFmtGetBlockDims(&block, i));
        const uint32_t side = (i >= GR_FORMAT_DXT1 && i <= GR_FORMAT_DXTN) ? 4 : 1;
        EXPECT_EQ(side, block.x) << i;
        EXPECT_EQ(side, block.y) << i;
    }
}

TEST(ImgFmt, MasksFollowChannelSizesWithFixedAnswersForAl8AndVu88) {
    struct Row {
        uint32_t format;
        ImgFmtChannelMasks masks;
    };
    // Masks are stacked from the low bits up as blue, green, red, alpha. RGB 565 gives 5 bits
    // (0x1F), then 6 bits (0x7E0), then 5 bits (0xF800). AL 8 uses the same byte for red and
    // alpha. XRGB 8888 has a zero alpha mask although the table above reports 8 alpha bits for it.
    const Row rows[] = {
        {GR_FORMAT_ARGB_8888, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        {GR_FORMAT_ABGR_8888, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        {GR_FORMAT_XRGB_8888, {0xFF, 0xFF00, 0xFF0000, 0}},
        {GR_FORMAT_RGB_888, {0xFF, 0xFF00, 0xFF0000, 0}},
        {GR_FORMAT_BGR_888, {0xFF, 0xFF00, 0xFF0000, 0}},
        {GR_FORMAT_ARGB_4444, {0xF, 0xF0, 0xF00, 0xF000}},
        {GR_FORMAT_ARGB_1555, {0x1F, 0x3E0, 0x7C00, 0x8000}},
        {GR_FORMAT_RGB_565, {0x1F, 0x7E0, 0xF800, 0}},
        {GR_FORMAT_RGB_555, {0x1F, 0x3E0, 0x7C00, 0}},
        {GR_FORMAT_AL_88, {0, 0, 0xFF, 0xFF00}},
        {GR_FORMAT_AL_44, {0, 0, 0xF, 0xF0}},
        {GR_FORMAT_AL_8, {0, 0, 0xFF, 0xFF}},
        {GR_FORMAT_L_8, {0, 0, 0xFF, 0}},
        {GR_FORMAT_A_8, {0, 0, 0, 0xFF}},
        {GR_FORMAT_VU_88, {0, 0xFF00, 0xFF, 0}},
        {GR_FORMAT_UV_88, {0xFF, 0xFF00, 0, 0}},
        {GR_FORMAT_INTZ, {0xFFFFFF, 0xFF000000, 0, 0}},
        {GR_FORMAT_R_32F, {0, 0, 0, 0}},
        {GR_FORMAT_P_8, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        // Starting from ones proves that channels a format lacks are written as zero and not just
        // left alone.
        ImgFmtChannelMasks m{1, 1, 1, 1};
        EXPECT_EQ(&m, ImgFmtGetMasks(&m, row.format));
        EXPECT_EQ(row.masks.blue, m.blue) << row.format;
        EXPECT_EQ(row.masks.green, m.green) << row.format;
        EXPECT_EQ(row.masks.red, m.red) << row.format;
        EXPECT_EQ(row.masks.alpha, m.alpha) << row.format;
    }
    // Block formats have no per-pixel channels, so all four masks come back zero. The loop relies
    // on DXT1 to DXTN being numbered without a gap.
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        ImgFmtChannelMasks m{1, 1, 1, 1};
        ImgFmtGetMasks(&m, format);
        EXPECT_EQ(0u, m.blue | m.green | m.red | m.alpha) << format;
    }
}

// GR_FORMATS, one past the last format, is the answer for no match, so a result has to be compared
// with it before it is used as a format.
TEST(ImgFmt, FindByMasksReturnsTheFirstPackedMatchOrNoFormat) {
    EXPECT_EQ(GR_FORMAT_RGB_565, ImgFmtFindByMasks({0x1F, 0x7E0, 0xF800, 0}, false));
    EXPECT_EQ(GR_FORMAT_AL_88, ImgFmtFindByMasks({0, 0, 0xFF, 0xFF00}, true));
    EXPECT_EQ(GR_FORMAT_L_8, ImgFmtFindByMasks({0, 0, 0xFF, 0}, true));
    // Red in the low byte is not a format of the table.
    EXPECT_EQ(GR_FORMATS, ImgFmtFindByMasks({0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false));
    // The mirrored formats share masks with lower numbers, which win.
    EXPECT_EQ(GR_FORMAT_ARGB_8888, ImgFmtFindByMasks({0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false));
    // XRGB 8888, RGB 888 and BGR 888 all have these masks. Number 1 wins over 4 and 25, so the two
    // 24-bit formats are not reachable through their masks.
    EXPECT_EQ(GR_FORMAT_XRGB_8888, ImgFmtFindByMasks({0xFF, 0xFF00, 0xFF0000, 0}, false));
    // Luminance decides which family is searched.
    EXPECT_EQ(GR_FORMATS, ImgFmtFindByMasks({0x1F, 0x7E0, 0xF800, 0}, true));
    // A 8 counts as a colour format here: the same masks find nothing once luminance is asked for.
    EXPECT_EQ(GR_FORMAT_A_8, ImgFmtFindByMasks({0, 0, 0, 0xFF}, false));
    EXPECT_EQ(GR_FORMATS, ImgFmtFindByMasks({0, 0, 0, 0xFF}, true));
}

TEST(ImgFmt, ConvertPixelWidensNarrowsAndBridgesLuminance) {
    struct Case {
        uint32_t dest;
        uint32_t source;
        uint32_t pixel;
        uint32_t expected;
    };
    // The narrowing results agree with rounding to the nearest step, not with cutting off low
    // bits: alpha 0xF0 to 4 bits is 240 * 15 / 255 = 14.1, so 0xE and not 0xF. Luminance is the
    // mean of the three colours, so pure red gives 255 / 3 = 85. In the other direction luminance
    // is copied to all three. Widening 5-bit blue 16 gives 128 + 4 = 0x84.
    const Case cases[] = {
        {GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0xFFFFFFFF, 0xFFFF},
        {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x7F00FF00, 0x03E0},
        {GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, 0x00FF0000, 85},
        {GR_FORMAT_A_8, GR_FORMAT_ARGB_8888, 0x80123456, 0x80},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, 0x80FF8040, 0x8F84},
        {GR_FORMAT_AL_88, GR_FORMAT_ARGB_8888, 0x8000FF00, 0x8055},
        {GR_FORMAT_AL_44, GR_FORMAT_ARGB_8888, 0xF0808080, 0xE8},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0xF800, 0xFFFF0000},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_L_8, 0x40, 0xFF404040},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_8888, 0x12345678, 0x12345678},
        {GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, 0x80123456, 0x00123456},
        {GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888, 0x80123456, 0x00123456},
        // Formats without alpha give alpha 255.
        {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0x07E0, 0xFF00FF00},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0x00102030, 0xFF102030},
        {GR_FORMAT_A_8, GR_FORMAT_L_8, 0x40, 0xFF},
        // 4-bit and 5-bit channels widen by replicating their top bits.
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_4444, 0x8F84, 0x88FF8844},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, 0x8010, 0xFF000084},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ImgFmtConvertPixel(c.dest, c.source, c.pixel))
            << c.source << " -> " << c.dest << " of " << std::hex << c.pixel;
}

// The expected texts are the asserted conditions as written in the library, so rewording a
// condition there means changing it here.
TEST(ImgFmt, CallerErrorsAssertWithTheirTexts) {
    EXPECT_ASSERT(ImgFmtGetName(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERT(ImgFmtClassify(100), "format < GR_FORMATS");
    EXPECT_ASSERT(ImgFmtConvertPixel(GR_FORMATS, 0, 0), "destFormat < GR_FORMATS");
    EXPECT_ASSERT(ImgFmtConvertPixel(0, GR_FORMATS, 0), "sourceFormat < GR_FORMATS");
    // Both formats are in range but have no packed pixel: one is made of blocks, the other holds a
    // float. The destination and the source are checked separately, each with its own text.
    EXPECT_ASSERT(ImgFmtConvertPixel(GR_FORMAT_DXT1, 0, 0),
                  "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    EXPECT_ASSERT(ImgFmtConvertPixel(0, GR_FORMAT_R_32F, 0),
                  "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
}
