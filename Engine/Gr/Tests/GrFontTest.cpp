// Fonts: the built-in font against FreeType, derived levels and spacing, layout and measuring,
// file ranges that load, fail and idle out.
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrFontInt.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "tools/FontGlyphs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct FontCloser {
    void operator()(HGrFont__* font) const { GrFontClose(font); }
};
using FontPtr = std::unique_ptr<HGrFont__, FontCloser>;

FontPtr Default() {
    return FontPtr(GrFontCreateDefault());
}

// Records for codes from first: each a w x h block of one level index at a given top.
struct BlockGlyph {
    uint32_t top, w, h;
    uint8_t q;
};
std::vector<uint8_t> Records(const std::vector<BlockGlyph>& glyphs) {
    std::vector<uint8_t> out;
    for (const BlockGlyph& g : glyphs) {
        std::vector<uint8_t> levels(g.w * g.h, g.q);
        EXPECT_TRUE(FntEncodeGlyph(levels.data(), g.w, g.h, g.top, &out));
    }
    return out;
}

FontPtr MemoryFont(uint32_t flag, uint32_t height, uint32_t first, const std::vector<uint8_t>& records) {
    const uint32_t desc[2] = {16, height};
    FontPtr font(GrFontCreate(flag, desc));
    EXPECT_TRUE(GrFontAddMemory(font.get(), first, records.data(), static_cast<uint32_t>(records.size())));
    return font;
}

TEST(GrFont, DefaultFontDecodesFreeTypesQuantisedCoverageBitForBit) {
    FontGlyphs::Renderer renderer;
    ASSERT_TRUE(renderer.Open(FontGlyphs::DefaultFontPath(), FontGlyphs::DEFAULT_PIXEL_SIZE,
                              FontGlyphs::DEFAULT_CELL_HEIGHT));
    FontPtr font = Default();
    uint32_t desc[2];
    GrFontGetDesc(desc, font.get());
    EXPECT_EQ(desc[0], 18u);
    EXPECT_EQ(desc[1], 21u);
    // Every code '!'..'~' rasterises alone to FreeType's coverage, quantised, at its own row.
    for (char16_t code = u'!'; code <= u'~'; ++code) {
        FontGlyphs::Glyph glyph;
        ASSERT_TRUE(renderer.Render(code, &glyph));
        std::vector<uint8_t> coverage;
        uint32_t w = 0, h = 0;
        IGrFontRasterize(font.get(), &code, 1, 0, &coverage, &w, &h);
        ASSERT_EQ(h, 21u);
        ASSERT_GE(w, glyph.width) << char(code);
        for (uint32_t y = 0; y < glyph.height; ++y)
            for (uint32_t x = 0; x < glyph.width; ++x)
                ASSERT_EQ(coverage[(glyph.top + y) * w + x],
                          FNT_LEVELS[FntQuantize(glyph.coverage[y * glyph.width + x])])
                    << char(code) << " " << x << "," << y;
    }
    // '!' pinned: a 3 x 12 glyph whose first row is row 4 of the cell, drawn at column 0.
    uint32_t left[4], width[4], bands;
    ASSERT_TRUE(IGrFontGetProfile(font.get(), u'!', left, width, &bands));
    EXPECT_EQ(bands, 0u);
    EXPECT_EQ(width[0], 3u);
    FontGlyphs::Glyph bang;
    ASSERT_TRUE(renderer.Render(u'!', &bang));
    EXPECT_EQ(bang.top, 4u);
    EXPECT_EQ(bang.height, 12u);
    // 94 glyphs, then none.
    EXPECT_FALSE(IGrFontGetProfile(font.get(), 0x7F, left, width, &bands));
    EXPECT_FALSE(IGrFontGetProfile(font.get(), u' ', left, width, &bands));
}

TEST(GrFont, LevelsSpacingAndThresholdFollowTheCreationFlag) {
    FontPtr plain = Default();
    uint32_t spacing, space, threshold;
    uint8_t levels[4];
    IGrFontGetLayoutMetrics(plain.get(), &spacing, &space, &threshold, levels);
    EXPECT_EQ(spacing, (21u + 23) / 24);
    EXPECT_EQ(space, (21u + 3) / 4);
    EXPECT_EQ(threshold, (0u + 255) / 2);
    EXPECT_EQ(std::vector<uint8_t>(levels, levels + 4), (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF}));

    // Derived levels: 100 pixels of level index 3 (0x8D) and 300 of 15 (0xFF) and some 0 in a
    // 48-texel font: k0 = mode above the median of 1..254 = 0x8D; a1 = 90th percentile of
    // 1..0x8C (none: 1); k1 = 95th percentile of 0x8E..255 = 0xFF.
    FontPtr derived = MemoryFont(1, 48, 0x41, Records({{0, 10, 10, 3}, {0, 10, 30, 15}, {0, 4, 4, 0}}));
    IGrFontGetLayoutMetrics(derived.get(), &spacing, &space, &threshold, levels);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 1);
    EXPECT_EQ(levels[2], 0x8D);
    EXPECT_EQ(levels[3], 0xFF);
    EXPECT_EQ(threshold, 0u);
    EXPECT_EQ(spacing, (48u + 23) / 24);
    EXPECT_EQ(space, (48u + 3) / 4);
}

TEST(GrFont, LetterProfilesCoverQuartersAboveTheThreshold) {
    // An 'A' of 4 x 8 in an 8-row cell: rows 0-1 columns 1-2 lit, rows 2-7 all lit but the
    // grey level of column 0 rows 6-7 is below the threshold 127.
    std::vector<uint8_t> q(4 * 8, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            q[y * 4 + x] = (y < 2) ? (x == 1 || x == 2 ? 15 : 0) : (y >= 6 && x == 0 ? 1 : 15);
    std::vector<uint8_t> records;
    ASSERT_TRUE(FntEncodeGlyph(q.data(), 4, 8, 0, &records));
    FontPtr font = MemoryFont(0, 8, 'A', records);
    uint32_t left[4], width[4], bands;
    ASSERT_TRUE(IGrFontGetProfile(font.get(), 'A', left, width, &bands));
    EXPECT_EQ(bands, 1u);
    EXPECT_EQ(std::vector<uint32_t>(left, left + 4), (std::vector<uint32_t>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>(width, width + 4), (std::vector<uint32_t>{2, 4, 4, 3}));
}

TEST(GrFont, LayoutAndMeasuring) {
    FontPtr font = Default();
    uint32_t chars = 0;
    float width = 0;
    // Spaces: n × space width (6 in a 21-texel font), scaled by height / font height.
    GrFontMeasure(font.get(), u"    ", 4, 1000, 42, 0, &chars, &width);
    EXPECT_EQ(chars, 4u);
    EXPECT_FLOAT_EQ(width, 4 * 6 * 2.0f);
    // maxWidth 0 stops before the first glyph; NUL ends the text before its length.
    GrFontMeasure(font.get(), u"A", 1, 0, 21, 0, &chars, nullptr);
    EXPECT_EQ(chars, 0u);
    GrFontMeasure(font.get(), u"AB\0CD", 5, 1000, 21, 0, &chars, nullptr);
    EXPECT_EQ(chars, 2u);

    // Underscore marks: "A_B" consumes three characters, draws A and B with B underlined.
    std::vector<uint8_t> marked, plain, two;
    uint32_t w1, h1, w2, h2, w3, h3;
    IGrFontRasterize(font.get(), u"A_B", 3, GR_FONT_UNDERSCORE_MARK, &marked, &w1, &h1);
    IGrFontRasterize(font.get(), u"AB", 2, 0, &plain, &w2, &h2);
    GrFontMeasure(font.get(), u"A_B", 3, 1000, 21, GR_FONT_UNDERSCORE_MARK, &chars, nullptr);
    EXPECT_EQ(chars, 3u);
    ASSERT_EQ(w1, w2);
    uint32_t lit = 0;
    for (uint32_t y = 0; y + 1 < h1; ++y)
        for (uint32_t x = 0; x < w1; ++x)
            EXPECT_EQ(marked[y * w1 + x], plain[y * w1 + x]);
    for (uint32_t x = 0; x < w1; ++x)
        lit += marked[(h1 - 1) * w1 + x] == 0xFF;
    EXPECT_GT(lit, 0u);
    EXPECT_LT(lit, w1);  // A is not underlined
    // "A__B" draws one underscore: the same as "A_B" without the mark.
    IGrFontRasterize(font.get(), u"A__B", 4, GR_FONT_UNDERSCORE_MARK, &two, &w3, &h3);
    IGrFontRasterize(font.get(), u"A_B", 3, 0, &plain, &w2, &h2);
    // (the second underscore is itself the marked character, so only the last row may differ).
    ASSERT_EQ(w3, w2);
    EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.end() - w3),
              std::vector<uint8_t>(plain.begin(), plain.end() - w2));

    // Whole-text underline and strike-through lines.
    IGrFontRasterize(font.get(), u"  ", 2, GR_FONT_UNDERLINE | GR_FONT_STRIKE, &marked, &w1, &h1);
    for (uint32_t x = 0; x < w1; ++x) {
        EXPECT_EQ(marked[(h1 - 1) * w1 + x], 0xFF);
        EXPECT_EQ(marked[(h1 / 2) * w1 + x], 0xFF);
        EXPECT_EQ(marked[0 * w1 + x], 0);
    }
}

TEST(GrFont, PlacementOfNonLettersAndSpacing) {
    // Two non-letters of widths 3 and 5 in a 24-texel font: spacing 1, space 6; a non-letter
    // after a non-letter sits at max(x, edge0), each advancing by 0 without bold and 1 with it.
    FontPtr font = MemoryFont(0, 24, '0', Records({{0, 3, 4, 15}, {0, 5, 4, 15}}));
    float width = 0;
    GrFontMeasure(font.get(), u"01", 2, 1000, 24, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 3 + 5);
    GrFontMeasure(font.get(), u"01", 2, 1000, 24, GR_FONT_BOLD, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 4 + 6);
    GrFontMeasure(font.get(), u"0 1", 3, 1000, 24, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 3 + 6 + 5);
}

class GrFontFile : public ::testing::Test {
protected:
    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(m_dir.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::string path = m_dir.File(name);
        return std::u16string(path.begin(), path.end());
    }
    Testing::TempDir m_dir;
};

TEST_F(GrFontFile, MissingAndCorruptRangesFailOnceAndDrawAsSpaces) {
    std::vector<uint8_t> good = Records({{0, 3, 4, 15}, {0, 5, 4, 15}});
    std::vector<uint8_t> corrupt(good.begin(), good.end() - 1);
    std::vector<uint8_t> tooMany = Records({{0, 3, 4, 15}, {0, 5, 4, 15}, {0, 5, 4, 15}});
    const std::u16string paths[] = {Write("missing/none.fnt", {}), Write("corrupt.fnt", corrupt),
                                    Write("long.fnt", tooMany)};
    for (const std::u16string& path : paths) {
        const uint32_t desc[2] = {8, 24};
        FontPtr font(GrFontCreate(0, desc));
        GrFontAddFile(font.get(), '0', '2', path.c_str());
        EXPECT_EQ(IGrFontRangeState(font.get(), 0), 2u);
        Testing::LogCapture log;
        float width = 0;
        GrFontMeasure(font.get(), u"01", 2, 1000, 24, 0, nullptr, &width);
        EXPECT_FLOAT_EQ(width, 2 * 6);  // two spaces
        GrFontMeasure(font.get(), u"01", 2, 1000, 24, 0, nullptr, &width);
        EXPECT_EQ(IGrFontRangeState(font.get(), 0), 1u);
        uint32_t failures = 0;
        for (const auto& line : log.Lines())
            failures += line.text.find("Failed to load font range 0x30 - 0x32") != std::string::npos;
        EXPECT_EQ(failures, 1u);
    }
}

TEST_F(GrFontFile, RangesLoadOnUseAndUnloadWhenIdle) {
    std::u16string path = Write("digits.fnt", Records({{0, 3, 4, 15}, {0, 5, 4, 15}}));
    const uint32_t desc[2] = {8, 24};
    FontPtr font(GrFontCreate(0, desc));
    GrFontAddFile(font.get(), '0', '2', path.c_str());
    IGrFontSetFrameTime(1000);
    float width = 0;
    GrFontMeasure(font.get(), u"01", 2, 1000, 24, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 8);
    EXPECT_EQ(IGrFontRangeState(font.get(), 0), 0u);
    IGrFontSetFrameTime(1000 + GR_FONT_IDLE_MS);
    GrFontUnloadIdle();
    EXPECT_EQ(IGrFontRangeState(font.get(), 0), 0u);  // exactly the idle time is not more than it
    IGrFontSetFrameTime(1001 + GR_FONT_IDLE_MS);
    GrFontUnloadIdle();
    EXPECT_EQ(IGrFontRangeState(font.get(), 0), 4u);
    GrFontMeasure(font.get(), u"01", 2, 1000, 24, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 8);
    EXPECT_EQ(IGrFontRangeState(font.get(), 0), 0u);
}

}  // namespace
