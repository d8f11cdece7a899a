/*
 * Checks how a font index becomes a height, a handle and an interface factor, with a logging
 * provider in place of the graphics core. LoadTable fills slots by language, size level and index;
 * the tests then change language, interface size or text size and read back what the lookup
 * settles on. The provider counts handles opened and closed, so the teardown can tell whether the
 * cache gave back what it took. Text styles sit on top of this, naming a font index with flags and
 * a colour, and a frame's font height follows from its style.
 */
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <cmath>
#include <string>

namespace {

// A provider that records what the font part asks of the graphics core.
struct FontLog {
    // Numbers the handles given out, by both creating functions alike. It is raised before use, so
    // the first handle is 1 and 0 stays free to mean no font.
    uint32_t made = 0;
    // Handles not yet closed: creating and duplicating raise it, closing lowers it.
    uint32_t open = 0;
    std::vector<std::u16string> files;
};
// The provider's functions capture nothing, so they reach the running test's log through this
// pointer. SetUp has to set it before the provider is installed.
FontLog* s_fontLog;
const FrameFontProvider LOGGING_PROVIDER = {
    []() {
        ++s_fontLog->open;
        return ++s_fontLog->made;
    },
    [](int32_t, int32_t) {
        ++s_fontLog->open;
        return ++s_fontLog->made;
    },
    [](uint32_t, uint32_t first, uint32_t last, const char16_t* name) {
        // Logs one string per file: the name, '@', then the first and last character of the range.
        // The casts cut both to 16 bits, so 0x10021 is logged as 0x21.
        s_fontLog->files.push_back(name + std::u16string(u"@") + char16_t(first) + char16_t(last));
    },
    [](uint32_t) { return 17.5f; },
    [](uint32_t font) {
        ++s_fontLog->open;
        // A duplicate is the same number with the open count raised, so each holder must close it
        // once.
        return font;
    },
    [](uint32_t) { --s_fontLog->open; },
};

class FrameFontTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        s_fontLog = &m_fonts;
        FrameSetFontProvider(&LOGGING_PROVIDER);
    }
    void TearDown() override {
        // The cache is emptied while the logging provider is still installed; otherwise the closes
        // would not be counted. m_held is the number of fonts a test itself has taken and not yet
        // closed.
        FrameFontResetCache();
        EXPECT_EQ(m_held, m_fonts.open) << "every cached font is closed";
        FrameSetFontProvider(nullptr);
        FrameLayoutTest::TearDown();
    }
    // Language 0: font 0 of 14, 16 and 20 pixels at levels 0 to 2; font 1 only at level 0, font 2
    // at level 1 with a glyph file. Language 1: font 0 of 15 at level 0.
    void LoadTable() {
        FrameFontLoad(0, 0, 0, 0x1, 0, 14, 0, nullptr, nullptr, -1);
        FrameFontLoad(0, 0, 1, 0x40, 0, 18, 0, nullptr, nullptr, 0);
        FrameFontLoad(0, 1, 0, 0, 0, 16, 0, nullptr, nullptr, 0);
        const char16_t* names[2] = {u"Glyphs.dat", nullptr};
        const FrameCharRange ranges[2] = {{0x10021, 0x7F}, {0xA1, 0xFF}};
        // Only the first of the two files has a name, so the second, with its range, is expected
        // to be skipped.
        FrameFontLoad(0, 1, 2, 0, 3, 16, 2, names, ranges, 0);
        FrameFontLoad(0, 2, 0, 0, 0, 20, 0, nullptr, nullptr, 0);
        FrameFontLoad(1, 0, 0, 0, 0, 15, 0, nullptr, nullptr, 0);
    }
    // The handle output is left null, so the caller receives no font it would have to close; what
    // is opened here belongs to the cache.
    float Height(uint32_t font) {
        float height = 0;
        FrameFontGet(font, nullptr, &height, nullptr, nullptr);
        return height;
    }

    FontLog m_fonts;
    uint32_t m_held = 0;
};

TEST_F(FrameFontTest, WithoutATableEveryFontIsTheDefaultFont) {
    EXPECT_EQ(14.0f, Height(0));
    EXPECT_EQ(14.0f, Height(3));
    EXPECT_EQ(1.0f, FrameFontGetScale());
    EXPECT_EQ(1.0f, FrameGetDefaultFontHeight());
    EXPECT_EQ(14.0f, FrameGetFontHeight(m_root));
}

TEST_F(FrameFontTest, SizeLevelsFallBackAndGrowPastTheLastLevel) {
    LoadTable();
    struct Row {
        int32_t language, uiSize, textSize;
        uint32_t font;
        float height;
    };
    // The level is the interface size plus the text size. Each level past the last adds 15 percent
    // of the last height, and heights are cut to whole pixels: language 1 at level 1 gives 15 x
    // 1.15 = 17.25, so 17, and the provider's line height of 17.5 also becomes 17.
    const Row rows[] = {
        {0, 0, 0, 0, 14},  {0, 0, 0, 1, 18}, {0, 0, 0, 5, 18},  // past the last index: the last
        {0, 1, 0, 1, 16},                                       // an empty slot: the font below
        {0, 1, 0, 2, 17},                                       // glyph files: the core's line height
        {0, 0, 2, 0, 20},  {0, 1, 3, 0, 26},                    // level 4 of 3: 20 x 1.3
        {1, 0, 0, 0, 15},  {1, 1, 0, 0, 17}, {9, 0, 0, 1, 18},  // language 1 has one level; 9 is 0's
        {0, -1, 0, 0, 14},                                      // a negative level is level 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.language << " " << row.uiSize << " " << row.textSize << " " << row.font);
        FrameFontSetLanguage(row.language);
        FrameFontSetUiSize(row.uiSize);
        FrameFontSetTextScale(row.textSize);
        EXPECT_EQ(row.height, Height(row.font));
    }
    EXPECT_EQ((std::vector<std::u16string>{u"Glyphs.dat@\x21\x7F"}), m_fonts.files)
        << "empty names are skipped, ranges keep their low 16 bits";
}

TEST_F(FrameFontTest, OutputsScaleWithThePixelUnit) {
    LoadTable();
    FrameComputeUiScale(800, 600, 1.0f);
    const float u = FrameGetUiScale();
    uint32_t font = 0, flags = 0;
    float height = 0, baseline = 0;
    // Asking for the handle hands the caller a reference of its own beside the cached one, which
    // is why the test counts it in m_held and closes it.
    FrameFontGet(0, &font, &height, &flags, &baseline);
    ++m_held;
    EXPECT_NE(0u, font);
    EXPECT_FLOAT_EQ(14 * u, height);
    EXPECT_EQ(0x1u, flags);
    EXPECT_FLOAT_EQ(-u, baseline) << "-1 pixel, snapped to a whole pixel";
    LOGGING_PROVIDER.close(font);
    --m_held;
}

TEST_F(FrameFontTest, TheInterfaceFactorComesFromTheFirstFontsHeights) {
    LoadTable();
    FrameFontSetUiSize(-1);
    // Heights treat a negative size as level 0, but the factor does shrink below it.
    EXPECT_FLOAT_EQ(0.9f, FrameFontGetScale());
    FrameFontSetUiSize(0);
    EXPECT_EQ(1.0f, FrameFontGetScale());
    FrameFontSetUiSize(1);
    EXPECT_FLOAT_EQ(16.0f / 14, FrameFontGetScale());
    FrameFontSetTextScale(2);
    EXPECT_FLOAT_EQ(16.0f / 14, FrameGetDefaultFontHeight()) << "the text size is not counted";
    FrameFontSetUiSize(3);
    EXPECT_FLOAT_EQ(std::trunc(20 * 1.15f) / 14, FrameFontGetScale());
    FrameFontSetLanguage(1);
    FrameFontSetUiSize(0);
    // Language 1's own level 0 is 15 pixels, yet the factor is not 1: the divisor stays at
    // language 0's 14.
    EXPECT_FLOAT_EQ(15.0f / 14, FrameFontGetScale());
    FrameFontSetUiSize(-10);
    EXPECT_ASSERT(FrameFontGetScale(), "scale > -10");
}

TEST_F(FrameFontTest, TheScaleLevelIsTheClosestHeightRatio) {
    LoadTable();
    struct Row {
        float uiScale;
        float factor;
    };
    // The levels stand at 14/14, 16/14 and 20/14, about 1, 1.14 and 1.43. A scale of 1.1 is 0.04
    // from the second and 0.1 from the first, so level 1 wins; 3.0 stays at the last level and
    // does not grow past it.
    for (const Row& row :
         {Row{1.0f, 1.0f}, Row{1.1f, 16.0f / 14}, Row{1.4f, 20.0f / 14}, Row{3.0f, 20.0f / 14}}) {
        SCOPED_TRACE(row.uiScale);
        FrameFontPickScaleLevel(row.uiScale);
        EXPECT_FLOAT_EQ(row.factor, FrameFontGetScale());
    }
    // The interface scale takes the factor: 1.4 gives level 2, a pixel unit of 14 / 20.
    FrameComputeUiScale(1920, 1080, 1.4f);
    EXPECT_FLOAT_EQ(14.0f / 20, FrameGetUiScale());
    EXPECT_FLOAT_EQ(1920 * 14.0f / 20, FrameGetScreenRect().x);
}

TEST_F(FrameFontTest, SettingChangesReleaseTheCachedFonts) {
    LoadTable();
    Height(0);
    Height(1);
    EXPECT_EQ(2u, m_fonts.open);
    FrameFontSetTextScale(0);
    EXPECT_EQ(2u, m_fonts.open) << "the same text size keeps them";
    FrameFontSetUiSize(0);
    EXPECT_EQ(0u, m_fonts.open);
    Height(3);
    // Index 3 is past the last one, so it resolves to index 1, yet it gets a cache entry of its
    // own: one font made and one duplicate, two handles to close.
    EXPECT_EQ(2u, m_fonts.open) << "index 3 holds a duplicate of index 1";
    FrameSetLanguage(1, 1);
    EXPECT_EQ(2u, m_fonts.open);
    FrameSetLanguage(1, 0);
    EXPECT_EQ(0u, m_fonts.open);
}

TEST_F(FrameFontTest, TheGamesStylesAreFoundByIndexAndName) {
    struct Style {
        uint32_t font, flags, r, g, b;
        const char16_t* name;
    };
    const Style styles[] = {
        {0, 0, 240, 240, 240, u"Body"},       {1, 0, 255, 255, 255, u"Emphasis"},
        {0, 0, 180, 180, 180, u"Deemphasis"}, {0, 0x42, 255, 234, 184, nullptr},
        {0, 0x42, 160, 160, 160, nullptr},    {0, 0x42, 255, 245, 223, nullptr},
        {2, 0x40, 255, 241, 215, nullptr},    {3, 0x40, 255, 245, 223, u"Header1"},
        {4, 0x40, 255, 234, 184, u"Header2"}, {6, 0x10, 235, 215, 160, u"BannerSub"},
        {7, 0x10, 255, 235, 180, nullptr},    {5, 0x40, 240, 240, 240, nullptr},
        {0, 0, 15, 15, 15, nullptr},          {3, 0, 0, 10, 32, nullptr},
        {4, 0, 0, 21, 71, nullptr},
    };
    // Read before any style is defined: the result is opaque white with font 0, not null.
    const FrameTextStyle* empty = FrameTextStyleGet(7);
    EXPECT_EQ(0xFFFFFFFFu, empty->color);
    EXPECT_EQ(0u, empty->font);
    for (uint32_t i = 0; i < 15; ++i) {
        const Style& s = styles[i];
        // Colours are packed with alpha on top, then red, green and blue, so 0, 21, 71 becomes
        // 0xFF001547. The alpha must not be zero, or the definition asserts.
        const uint32_t color = 0xFF000000u | s.r << 16 | s.g << 8 | s.b;
        FrameTextStyleDefine(i, s.font, s.flags, &color, s.name);
    }
    EXPECT_EQ(0xFFF0F0F0u, FrameTextStyleGet(0)->color);
    EXPECT_EQ(0xFF001547u, FrameTextStyleGet(14)->color);
    EXPECT_EQ(FrameTextStyleGet(14), FrameTextStyleGet(40)) << "past the end: the last";
    EXPECT_EQ(0, FrameTextMlFontTag(u"body"));
    EXPECT_EQ(8, FrameTextMlFontTag(u"HEADER2"));
    // Case is ignored but the whole name must match; the beginning of Header1 is not enough.
    EXPECT_EQ(-1, FrameTextMlFontTag(u"Header"));
    const uint32_t clear = 0x00FFFFFF;
    EXPECT_ASSERT(FrameTextStyleDefine(20, 0, 0, &clear, nullptr), "color.a != 0");
    EXPECT_ASSERT(FrameTextMlFontTag(nullptr), "textMlFontTag");
    EXPECT_ASSERT(FrameTextStyleGetFontHeight(FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");

    LoadTable();
    const HFrame frame = Make(m_root);
    spy.Filter({FRAME_MSG_TEXT_STYLE});
    FrameSetTextStyle(frame, 1);
    EXPECT_EQ(1u, spy.TakeLog().size());
    EXPECT_EQ(18.0f, FrameGetFontHeight(frame));
    EXPECT_EQ(1, Frame::FromId(Make(frame))->textStyle) << "children take their parent's style";
}

TEST_F(FrameFontTest, LoadingASlotTwiceAndMissingArgumentsAssert) {
    LoadTable();
    const char16_t* names[1] = {u"a"};
    const FrameCharRange ranges[1] = {{1, 2}};
    // Index 4 is still free after LoadTable, so this load succeeds. It brings a glyph file because
    // the assert against a second load looks at the slot's file count.
    FrameFontLoad(0, 0, 4, 0, 0, 12, 1, names, ranges, 0);
    EXPECT_ASSERT(FrameFontLoad(0, 0, 4, 0, 0, 12, 1, names, ranges, 0), "data->fileCount == 0");
    // Each of these calls has a single bad argument and aims at index 5, which is never filled, so
    // the double-load assert cannot fire in its place.
    EXPECT_ASSERT(FrameFontLoad(0, 0, 5, 0, 0, 0, 0, nullptr, nullptr, 0), "extents.y");
    EXPECT_ASSERT(FrameFontLoad(0, 0, 5, 0, 0, 12, 1, nullptr, ranges, 0), "!fileCount || filenames");
    EXPECT_ASSERT(FrameFontLoad(0, 0, 5, 0, 0, 12, 1, names, nullptr, 0), "!fileCount || charRange");
}

}  // namespace
