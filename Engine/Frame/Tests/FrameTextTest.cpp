/*
 * Checks how text is cut into lines, placed in a rectangle and drawn as models, and how coded
 * texts reach frames once decoded. The layout tests install a renderer that gives characters a
 * fixed width and records what it is asked to draw, so lines, rectangles and pens can be worked
 * out by hand. A derived fixture swaps that renderer for the real font path and repeats many of
 * the same breaks with a font file it writes itself. The decode tests bring up a text fixture
 * beneath the frame fixture, tick until results arrive, and then look at messages, titles and
 * hotkey texts.
 */
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// A fixed-advance font: every character is ten units wide, so the tables below are exact.
constexpr float ADVANCE = 10.0f;

Rect R(const GrRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// One request to draw a line. The text is copied because the renderer receives just a pointer and
// a length.
struct ModelCall {
    std::u16string text;
    float x;
    float y;
    float height;
    GrColor color;
    uint32_t flags;
};
// Points at the running test's m_modelCalls. The renderer's lambdas capture nothing, so they can
// reach the test's state only through variables at this level; SetUp must set this before a layout
// draws.
std::vector<ModelCall>* s_modelCalls;
uint32_t s_measures;

// Two callbacks, one that measures and one that draws. Measuring answers how many characters fit
// in maxWidth and how wide they are together; drawing records the call and hands back a made-up
// handle.
const FrameTextRenderer FIXED_RENDERER = {
    [](uint32_t font, const char16_t* text, uint32_t length, float maxWidth, float, uint32_t,
       uint32_t* outChars, float* outWidth) {
        EXPECT_NE(0u, font);
        ++s_measures;
        uint32_t n = 0;
        // Stops at the length, at a terminator or at the width, whichever comes first. With
        // maxWidth 80 the eighth character still fits (8 * 10 <= 80) and the ninth does not; with
        // maxWidth 0 the count is 0.
        while (n < length && text[n] && float(n + 1) * ADVANCE <= maxWidth)
            ++n;
        if (outChars)
            *outChars = n;
        if (outWidth)
            *outWidth = float(n) * ADVANCE;
    },
    [](uint32_t, const char16_t* text, uint32_t length, float height, const float pos[3], const GrRect*,
       const GrColor* color, uint32_t flags) {
        s_modelCalls->push_back({std::u16string(text, length), pos[0], pos[1], height, *color, flags});
        // The handle is the number of calls so far, so the first is 1 and never null. It refers to
        // no object and must not be closed, unlike the models of the font test below.
        return reinterpret_cast<HGrModel>(uintptr_t(s_modelCalls->size()));
    },
};

class FrameTextTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        // The base fixture comes up first, then the renderer and style 0, which layouts without a
        // style of their own use. TearDown undoes this before the base goes down.
        FrameLayoutTest::SetUp();
        s_modelCalls = &m_modelCalls;
        s_measures = 0;
        FrameSetTextRenderer(&FIXED_RENDERER);
        const uint32_t white = 0xFFFFFFFFu;
        FrameTextStyleDefine(0, 0, 0, &white, u"plain");
    }
    void TearDown() override {
        FrameSetTextRenderer(nullptr);
        FrameTextDecodesReset();
        FrameLayoutTest::TearDown();
    }

    // The shown texts of the lines of a layout, and the characters it consumed.
    std::vector<std::u16string> Lines(const std::u16string& text, GrRect rect, uint32_t options = 0,
                                      uint32_t* consumed = nullptr, float* pen = nullptr) {
        TArray<TextLine> lines;
        uint32_t chars = 0;
        // The flags say which of the pointers after them are to be filled. The pen is flagged only
        // when the caller passes one, because a pen changes where the first line starts.
        TextParams params = {TEXT_PARAM_LINES | TEXT_PARAM_CHARS | (pen ? TEXT_PARAM_PEN : 0u), nullptr,
                             &chars, &lines, pen};
        FrameTextLayout(0, text.c_str(), -1, rect, options, 0, 0, 0, &params, nullptr);
        if (consumed)
            *consumed = chars;
        std::vector<std::u16string> out;
        // A line holds a pointer and a count, so the shown characters are copied out before the
        // layout's records go away.
        for (const TextLine& line : lines)
            out.emplace_back(line.start, line.shown);
        return out;
    }

    std::vector<ModelCall> m_modelCalls;
};

struct BreakCase {
    const char* name;
    const char16_t* text;
    float width;
    uint32_t options;
    std::vector<std::u16string> lines;
};

TEST_F(FrameTextTest, LinesBreakAtSpacesLineFeedsAndTheKinsokuTables) {
    // At width 30 three characters fit. In "あいう。えお" the fourth is U+3002, which may not begin a
    // line, so the break moves back before "う" and the lines are "あい", "う。え", "お". In "あい「うえ" the
    // third is U+300C, which may not end a line, so it moves down. In the last case two units fit
    // at width 20, but the second is half of a surrogate pair, so "a" stands alone.
    const BreakCase cases[] = {
        {"space consumed, trailing space dropped", u"hello world", 80, 0, {u"hello", u"world"}},
        {"the line ends exactly at a space", u"hello world", 50, 0, {u"hello", u"world"}},
        {"line feed ends the line and is consumed", u"ab\ncd", 200, 0, {u"ab", u"cd"}},
        {"empty line between two feeds", u"ab\n\ncd", 200, 0, {u"ab", u"", u"cd"}},
        {"no break opportunity: cut mid-word", u"abcdefgh", 30, 0, {u"abc", u"def", u"gh"}},
        {"width 0 takes one break opportunity per line", u"ab cd", 0, 0, {u"ab", u"cd"}},
        {"single line: cut where it stops fitting",
         u"hello world",
         80,
         FRAME_TEXT_SINGLE_LINE,
         {u"hello wo"}},
        {"U+3002 never begins a line", u"あいう。えお", 30, 0, {u"あい", u"う。え", u"お"}},
        {"U+30FC never begins a line", u"あいーう", 20, 0, {u"あ", u"いー", u"う"}},
        {"U+300C never ends a line", u"あい「うえ", 30, 0, {u"あい", u"「うえ"}},
        {"between CJK characters a break is allowed", u"漢字漢字", 20, 0, {u"漢字", u"漢字"}},
        {"opening bracket stays with its word", u"ab (cd", 40, 0, {u"ab", u"(cd"}},
        {"surrogate pair kept whole when cut", u"a\U0001F600b", 20, 0, {u"a", u"\U0001F600", u"b"}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A height of 10000 leaves room for far more lines than these texts need, so the width
        // alone decides the breaks.
        EXPECT_EQ(c.lines, Lines(c.text, {0, 0, c.width, 10000}, c.options));
    }
}

// The same breaks through the graphics core's measuring, with a font file written by the glyph
// encoder: 40-texel cells whose glyphs are 8-texel blocks advance 8 + spacing 2 = 10, as a space
// (40 / 4) does, so the widths above hold at height 40.
class FrameTextGrFontTest : public FrameTextTest {
protected:
    void SetUp() override {
        FrameTextTest::SetUp();
        // The base SetUp has just installed the fixed renderer, so it has to be taken out again
        // here, after that call, for the font's own widths to count.
        FrameSetTextRenderer(nullptr);
        FrameSetFontProvider(FrameGrFontProvider());
        std::vector<uint8_t> records;
        // 'i' alone is 3 texels wide (advance 5), which only real glyphs give.
        const std::vector<uint8_t> block(8 * 30, 15);
        // Appends one record per code from 0x21 to 0x7E, in code order, matching the range handed
        // to FrameFontLoad. The block is sized for the 8-texel glyphs; 'i' uses fewer columns of
        // it.
        for (uint32_t code = 0x21; code < 0x7F; ++code)
            ASSERT_TRUE(FntEncodeGlyph(block.data(), code == 'i' ? 3 : 8, 30, 5, &records));
        const std::string path = m_dir.File("fixed.fnt");
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before the font is loaded from it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
        // Widens the path one byte at a time, which is correct for ASCII paths. The string must
        // stay alive while names points into it.
        const std::u16string name(path.begin(), path.end());
        const char16_t* names[1] = {name.c_str()};
        const FrameCharRange ranges[1] = {{0x21, 0x7F}};
        FrameFontLoad(0, 0, 0, 0, 16, 40, 1, names, ranges, 0);
    }
    void TearDown() override {
        // Fonts loaded through the provider are dropped before the provider is taken away, and
        // both go before the base fixture.
        FrameFontsReset();
        FrameSetFontProvider(nullptr);
        FrameTextTest::TearDown();
    }
    Testing::TempDir m_dir;
};

TEST_F(FrameTextGrFontTest, AnEncodedFixedAdvanceFontBreaksLikeTheTable) {
    float width = 0;
    uint32_t font = 0;
    FrameFontGet(0, &font, &width, nullptr, nullptr);
    // Makes sure style 0 really resolves to a font of the graphics core, so the widths below come
    // from the encoded glyphs. The font obtained above is closed again afterwards.
    ASSERT_NE(nullptr, FrameGrFontGet(font));
    FrameFontClose(font);
    // The last case needs the glyphs' real widths: four 'i' of 3 + 2 = 5 fill the 20 units, and so
    // do "a" and "b" at 10 each.
    const BreakCase cases[] = {
        {"space consumed, trailing space dropped", u"hello world", 80, 0, {u"hello", u"world"}},
        {"the line ends exactly at a space", u"hello world", 50, 0, {u"hello", u"world"}},
        {"line feed ends the line and is consumed", u"ab\ncd", 200, 0, {u"ab", u"cd"}},
        {"no break opportunity: cut mid-word", u"abcdefgh", 30, 0, {u"abc", u"def", u"gh"}},
        {"width 0 takes one break opportunity per line", u"ab cd", 0, 0, {u"ab", u"cd"}},
        {"opening bracket stays with its word", u"ab (cd", 40, 0, {u"ab", u"(cd"}},
        {"narrow glyphs fit twice as many", u"iiiiab", 20, 0, {u"iiii", u"ab"}},
    };
    Testing::LogCapture log;
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, Lines(c.text, {0, 0, c.width, 10000}, c.options));
    }
    EXPECT_FALSE(log.Contains("Failed to load font range"));

    // Drawing makes one model of the core per line.
    TArray<HGrModel> models;
    // No output is flagged, so this layout is asked for models alone.
    TextParams params = {0, nullptr, nullptr, nullptr, nullptr};
    FrameTextLayout(0, u"hello world", -1, {0, 0, 80, 10000}, 0, 0, 0, 0, &params, &models);
    ASSERT_EQ(2u, models.Count());
    for (HGrModel model : models) {
        EXPECT_NE(nullptr, model);
        // These are real handles, and the caller of the layout has to close them.
        HandleClose(reinterpret_cast<HandleRec*>(model));
    }
}

// The line limit is (height + 2) / (14 + 2), rounded to nearest: 14 is the line height and 2 the
// gap, which the last line does not need. It is held between 1 and 1000, and the single-line
// option forces 1.
TEST_F(FrameTextTest, TheRectangleLimitsTheLineCount) {
    struct {
        float height;
        uint32_t options;
        uint32_t lines;
    } const cases[] = {
        {25, 0, 2},  // (25 + 2) / (14 + 2) = 1.69 rounds to 2
        {23, 0, 2},  // 1.56
        {21, 0, 1},  // 1.44
        {0, 0, 1},   // too low for one line still gives one
        {1000, FRAME_TEXT_SINGLE_LINE, 1},
        {5000000, 0, 1000},
    };
    // 1500 short lines are more than the upper limit of 1000, so the rectangle and not the text
    // ends the layout. A line here consumes two characters, the letter and its line feed.
    std::u16string text;
    for (int i = 0; i < 1500; ++i)
        text += u"a\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        uint32_t consumed = 0;
        EXPECT_EQ(c.lines, Lines(text, {0, 0, 100, c.height}, c.options, &consumed).size());
        // Single line: the ten characters that fit, line feeds shown as they are.
        EXPECT_EQ(c.options & FRAME_TEXT_SINGLE_LINE ? 10u : 2 * c.lines, consumed);
    }
}

// Of the four flags 0x01, 0x08, 0x40 and 0x10 one survives, in that order of precedence. Other
// bits pass through untouched: 0x41 | 0x200 loses 0x40 and becomes 0x201.
TEST_F(FrameTextTest, ExclusiveTextFlagsKeepOneWinner) {
    struct {
        uint32_t in;
        uint32_t out;
    } const cases[] = {
        {0x01 | 0x08 | 0x40, 0x01}, {0x08 | 0x40, 0x08},   {0x10 | 0x40, 0x40},      {0x10, 0x10},
        {0x10 | 0x08, 0x08},        {0x41 | 0x200, 0x201}, {0x2 | 0x4 | 0x20, 0x26},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, FrameTextResolveFlags(c.in)) << std::hex << c.in;

    // The style's flags join the caller's before the rule applies.
    const uint32_t white = 0xFFFFFFFFu;
    FrameTextStyleDefine(1, 0, 0x08, &white, u"top");
    TArray<HGrModel> models;
    // Style 1 adds 0x08 to the caller's 0x40 | 0x10. Since 0x08 outranks both, it is the one flag
    // that reaches the renderer.
    FrameTextLayout(0, u"x", -1, {0, 0, 100, 100}, 0, 1, 0x40 | 0x10, 0, nullptr, &models);
    ASSERT_EQ(1u, m_modelCalls.size());
    EXPECT_EQ(0x08u, m_modelCalls[0].flags);
}

// Two lines of four characters make a block 40 wide and 14 + 2 + 14 = 30 high in a 200 by 100
// rectangle. By default it lies against x0 and y1, from y 70 to 100; centred it starts at x (200 -
// 40) / 2 = 80 or y (100 - 30) / 2 = 35. The first line has the larger y, and later lines step
// towards y0.
TEST_F(FrameTextTest, LinesArePlacedByTheAlignmentOptions) {
    struct {
        const char* name;
        uint32_t options;
        GrRect first;
        GrRect bounds;
    } const cases[] = {
        {"lower left by default", 0, {0, 86, 40, 100}, {0, 70, 40, 100}},
        {"x1 edge", FRAME_TEXT_RIGHT, {160, 86, 200, 100}, {160, 70, 200, 100}},
        {"x1 edge wins over centring",
         FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER_X,
         {160, 86, 200, 100},
         {160, 70, 200, 100}},
        {"centred", FRAME_TEXT_CENTER_X, {80, 86, 120, 100}, {80, 70, 120, 100}},
        {"against y0", FRAME_TEXT_TOP, {0, 16, 40, 30}, {0, 0, 40, 30}},
        {"centred vertically", FRAME_TEXT_CENTER_Y, {0, 51, 40, 65}, {0, 35, 40, 65}},
        {"y0 wins over centring", FRAME_TEXT_TOP | FRAME_TEXT_CENTER_Y, {0, 16, 40, 30}, {0, 0, 40, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<TextLine> lines;
        GrRect bounds = {};
        TextParams params = {TEXT_PARAM_LINES | TEXT_PARAM_BOUNDS, &bounds, nullptr, &lines, nullptr};
        FrameTextLayout(0, u"abcd\nefgh", -1, {0, 0, 200, 100}, c.options, 0, 0, 0, &params, nullptr);
        ASSERT_EQ(2u, lines.Count());
        EXPECT_EQ(R(c.first), R(lines[0].rect));
        EXPECT_EQ(lines[0].rect.y0 - 16, lines[1].rect.y0) << "pitch h + 2";
        EXPECT_EQ(R(c.bounds), R(bounds));
        // Four letters and the line feed that ended the line.
        EXPECT_EQ(5u, lines[0].consumed);
    }
}

TEST_F(FrameTextTest, ModelsGetTheLineTextPositionAndTheStyleColour) {
    const uint32_t green = 0xFF00FF00u;
    FrameTextStyleDefine(2, 0, 0, &green, u"green");
    const HFrame frame = Make(m_root);
    FrameSetTextStyle(frame, 2);
    TArray<HGrModel> models;
    // FRAME_TEXT_STYLE_DEFAULT makes the layout use the style set on the frame, here 2. The
    // rectangle is 40 wide, so "one two" breaks at its space, and the models are placed at x0 and
    // y0 of their lines.
    FrameTextLayout(frame, u"one two", -1, {10, 0, 50, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr,
                    &models);
    ASSERT_EQ(2u, models.Count());
    ASSERT_EQ(2u, m_modelCalls.size());
    EXPECT_EQ(u"one", m_modelCalls[0].text);
    EXPECT_EQ(u"two", m_modelCalls[1].text);
    EXPECT_EQ(10.0f, m_modelCalls[0].x);
    EXPECT_EQ(86.0f, m_modelCalls[0].y);
    EXPECT_EQ(70.0f, m_modelCalls[1].y);
    EXPECT_EQ(14.0f, m_modelCalls[0].height);
    EXPECT_EQ(green, m_modelCalls[0].color) << "alpha 0 takes the style's colour";

    m_modelCalls.clear();
    models.Clear();
    // The alpha here is 0x80, not 0, so the caller's colour replaces the style's green.
    FrameTextLayout(frame, u"x", -1, {0, 0, 50, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0x80102030u, nullptr,
                    &models);
    EXPECT_EQ(0x80102030u, m_modelCalls.at(0).color);
}

// With no line to take in, the bounds come back with their corners swapped: the smaller corner
// holds x1, y1 of the rectangle and the larger one x0, y0. Callers must expect this for an empty
// text.
TEST_F(FrameTextTest, NoLineLeavesTheBoundsInvertedAndNothingConsumed) {
    GrRect bounds = {};
    // Starts at a wrong value, so the check for 0 shows that the count is written even when there
    // are no lines.
    uint32_t chars = 7;
    TextParams params = {TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS, &bounds, &chars, nullptr, nullptr};
    FrameTextLayout(0, u"", -1, {1, 2, 30, 40}, 0, 0, 0, 0, &params, nullptr);
    EXPECT_EQ((Rect{30, 40, 1, 2}), R(bounds));
    EXPECT_EQ(0u, chars);
    // A length stops the layout before the terminator, and nothing past it is read.
    const char16_t text[] = {u'a', u'b', u'c'};
    TArray<TextLine> lines;
    params = {TEXT_PARAM_CHARS | TEXT_PARAM_LINES, nullptr, &chars, &lines, nullptr};
    FrameTextLayout(0, text, 2, {0, 0, 100, 100}, 0, 0, 0, 0, &params, nullptr);
    ASSERT_EQ(1u, lines.Count());
    EXPECT_EQ(2u, lines[0].shown);
    EXPECT_EQ(2u, chars);
}

// pen[0] is the indent of the first line from x0 on the way in, and the end of the last line on
// the way out; pen[1] moves by one pitch per further line. The word is not cut at the indent: the
// first line stays empty and the word starts at full width on the next.
TEST_F(FrameTextTest, APenContinuesARunAndAnIndentedWordThatDoesNotFitMovesDown) {
    // 50 wide: five characters; the indent of 20 leaves three, too few for "abcdefg".
    float pen[2] = {20, 0};
    EXPECT_EQ((std::vector<std::u16string>{u"", u"abcde", u"fg"}),
              Lines(u"abcdefg", {0, 0, 50, 100}, 0, nullptr, pen));
    EXPECT_EQ(20.0f, pen[0]) << "the last line ends at x0 + 20";
    EXPECT_EQ(-32.0f, pen[1]) << "two further lines at pitch h + 2";

    // A word that fits after the indent stays on the first line.
    float pen2[2] = {20, 0};
    TArray<TextLine> lines;
    GrRect bounds = {};
    TextParams params = {TEXT_PARAM_LINES | TEXT_PARAM_PEN | TEXT_PARAM_BOUNDS, &bounds, nullptr, &lines,
                         pen2};
    FrameTextLayout(0, u"ab", -1, {0, 0, 50, 100}, 0, 0, 0, 0, &params, nullptr);
    ASSERT_EQ(1u, lines.Count());
    EXPECT_EQ(20.0f, lines[0].rect.x0);
    EXPECT_EQ(0.0f, bounds.x0) << "the bounds start at the run's own x";
    // The indent of 20 plus two characters of 10.
    EXPECT_EQ(40.0f, pen2[0]);
}

TEST_F(FrameTextTest, ManyLinesInATallRectangle) {
    // The line limit is 1000 here; the records never need more than the characters allow.
    std::u16string text(3000, u'a');
    uint32_t consumed = 0;
    // Width 10 holds one character per line, so the limit of 1000 lines is reached with 2000
    // characters still unread.
    const std::vector<std::u16string> lines = Lines(text, {0, 0, 10, 5000000}, 0, &consumed);
    EXPECT_EQ(1000u, lines.size());
    EXPECT_EQ(1000u, consumed);
    EXPECT_EQ(3u, Lines(u"a b c", {0, 0, 0, 5000000}).size());
}

TEST_F(FrameTextTest, ProgrammingErrorsAssert) {
    TArray<HGrModel> models;
    EXPECT_ASSERT(FrameTextLayout(0, nullptr, -1, {0, 0, 1, 1}, 0, 0, 0, 0, nullptr, &models), "text");
    EXPECT_ASSERT(FrameTextLayout(0, u"a", -1, {0, 0, 1, 1}, 0, 0, 0, 0, nullptr, nullptr),
                  "params || models");
    // The rectangle is inverted in y but not in x, which is an error. Being inverted in both
    // directions is accepted, as the last case shows.
    EXPECT_ASSERT(FrameTextLayout(0, u"a", -1, {0, 5, 10, 1}, 0, 0, 0, 0, nullptr, &models),
                  "MathRectIsValid(rect)");
    // A wholly inverted rectangle is empty: one line per break opportunity at width 0.
    FrameTextLayout(0, u"a", -1, {10, 10, 0, 0}, 0, 0, 0, 0, nullptr, &models);
    EXPECT_EQ(1u, models.Count());
}

struct CjkCase {
    char16_t ch;
    bool cjk;
};

TEST_F(FrameTextTest, CjkRangesAndBreakRules) {
    // The values come in pairs on either side of a range's edge, so moving a bound by one makes a
    // check fail. The ranges are 0x3000 to 0x9FAF, 0xAC00 to 0xD7A3, 0xF900 to 0xFAFF and 0xFF00
    // to 0xFFDC, both ends included.
    const CjkCase cases[] = {{0x2FFF, false}, {0x3000, true}, {0x9FAF, true}, {0x9FB0, false},
                             {0xABFF, false}, {0xAC00, true}, {0xD7A3, true}, {0xD7A4, false},
                             {0xF8FF, false}, {0xF900, true}, {0xFAFF, true}, {0xFB00, false},
                             {0xFEFF, false}, {0xFF00, true}, {0xFFDC, true}, {0xFFDD, false}};
    for (const CjkCase& c : cases)
        EXPECT_EQ(c.cjk, FrameTextIsCjk(c.ch)) << std::hex << uint32_t(c.ch);
    const char16_t* t = u" a b";
    // The first argument is the place asked about, the second the start of its line.
    EXPECT_TRUE(FrameTextCanBreak(t, t)) << "a line may start at a space";
    EXPECT_FALSE(FrameTextCanBreak(t + 1, t + 1)) << "but not at a letter";
    EXPECT_TRUE(FrameTextCanBreak(t + 2, t)) << "at a space";
    EXPECT_FALSE(FrameTextCanBreak(t + 3, t)) << "not after it: the space is the break";
}

// ---- Decoding ----

class FrameTextDecodeTest : public FrameTextTest {
protected:
    // The text side comes up before the frames and goes down after them, so frames that still wait
    // for a decode can be torn down while it exists.
    void SetUp() override {
        m_text.SetUpForFrame();
        FrameTextTest::SetUp();
    }
    void TearDown() override {
        FrameTextTest::TearDown();
        m_text.TearDownForFrame();
    }
    // Makes the text tests' fixture usable as a plain member. TestBody needs a body for the struct
    // to be instantiated, and the wrappers and using declarations make the fixture's set-up and
    // helpers callable from here.
    struct TextSide : TextTesting::TextTest {
        void SetUpForFrame() { SetUp(); }
        void TearDownForFrame() { TearDown(); }
        void TestBody() override {}
        using TextTest::SetFiles;
        using TextTest::SetStrings;
    } m_text;
};

TEST_F(FrameTextDecodeTest, ANewerDecodeOfAFrameAndKeyReplacesTheOlderAndDestroyedFramesGetNothing) {
    m_text.SetStrings({u"zero", u"first", u"second"}, 16, false);
    std::map<uint32_t, std::string> files;
    // Taking the files away holds every result back until they are put into the archive below. The
    // requests, the replacement and the destruction thus all happen while the decodes are pending.
    files.swap(TextTesting::s_downloadable);  // results come from later ticks
    const HFrame frame = Make(m_root, 1);
    const HFrame other = Make(m_root, 1);
    std::vector<std::u16string> got;
    spy.On(frame, FRAME_MSG_TEXT_DECODED, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* msg = static_cast<const FrameTextDecoded*>(data);
        // Puts the key before the text as a digit, so key 5 with "second" reads "5second" and one
        // string shows which request was answered.
        got.push_back(std::u16string(1, char16_t(u'0' + msg->key)) + msg->text);
        return false;
    });
    // Leaves a decode pending on a frame that is then destroyed; the final count shows that no
    // message was sent to it.
    FrameTextDecode(other, TextEncodeId(1), 5);
    FrameDestroy(other);
    FrameTextDecode(frame, TextEncodeId(1), 5);
    FrameTextDecode(frame, TextEncodeId(2), 5);
    FrameTextDecode(frame, TextEncodeId(1), 6);
    for (const auto& [fileId, bytes] : files)
        TextTesting::s_archive->Put(fileId, bytes);
    TextTesting::TickUntil([&] { return got.size() >= 2; });
    // One more tick gives a replaced decode the chance to arrive late, which would add a third
    // entry. The entries are then sorted because the order of completion is not part of the check.
    TextTick(16);
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::u16string>{u"5second", u"6first"}), got);
    EXPECT_EQ(0u, Count(other, FRAME_MSG_TEXT_DECODED));
}

TEST_F(FrameTextDecodeTest, ACodedTextThatDoesNotValidateNeverReachesTheDecoder) {
    m_text.SetStrings({u"zero", u"first"});
    const HFrame frame = Make(m_root, 1);
    std::vector<std::u16string> got;
    spy.On(frame, FRAME_MSG_TEXT_DECODED, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        got.push_back(static_cast<const FrameTextDecoded*>(data)->text);
        return false;
    });
    Testing::LogCapture log;
    const char16_t broken[] = {0x0101, 0x0005, 0};  // a value word, then no closing word
    // The check below runs without a tick in between, so the empty text must be delivered from
    // within this call.
    FrameTextDecode(frame, broken, 1);
    EXPECT_TRUE(log.Contains("Frame: ignored invalid coded text (frame"));
    EXPECT_EQ((std::vector<std::u16string>{u""}), got) << "the frame hears of an empty text";
    // A valid text on the same frame still decodes after the rejected one.
    FrameTextDecode(frame, TextEncodeId(1), 2);
    TextTesting::TickUntil([&] { return got.size() >= 2; });
    EXPECT_EQ((std::vector<std::u16string>{u"", u"first"}), got);
    // The empty string is the empty text: heard at once, and no fault to log.
    Testing::LogCapture quiet;
    FrameTextDecode(frame, u"", 3);
    EXPECT_EQ((std::vector<std::u16string>{u"", u"first", u""}), got);
    EXPECT_FALSE(quiet.Contains("Frame: ignored invalid coded text")) << "an empty text is no fault";
}

}  // namespace

// ---- Non-client texts ----

TEST_F(FrameTextDecodeTest, TitlesAndHotkeyTextsReadDecodedOnceTheirDecodesFinish) {
    m_text.SetStrings({u"zero", u"Bags", u"B"}, 16, false);  // results come from later ticks
    const HFrame frame = Make(m_root, 1);
    const HFrame gone = Make(m_root, 1);
    const HFrame hotkeyOnly = Make(m_root, 1);
    FrameSetTitle(frame, TextEncodeId(1));
    FrameSetHotkeyText(frame, TextEncodeId(2));
    FrameSetTitle(gone, TextEncodeId(1));
    FrameSetHotkeyText(hotkeyOnly, TextEncodeId(2));
    FrameDestroy(gone);  // its decode is cancelled, not delivered to freed memory
    // Until its decode finishes a text reads as an empty string and not as null, so it can be
    // dereferenced here. The loop waits for the text requested last, and the checks after it
    // expect the earlier ones to be finished too.
    TextTesting::TickUntil([&] { return *FrameGetHotkeyText(hotkeyOnly) != 0; });
    EXPECT_EQ(std::u16string(u"Bags"), FrameGetTitle(frame));
    EXPECT_EQ(std::u16string(u"B"), FrameGetHotkeyText(frame));
    EXPECT_EQ(std::u16string(), FrameGetTitle(hotkeyOnly)) << "a frame with only a hotkey text has no title";
    EXPECT_EQ(std::u16string(), FrameGetHotkeyText(m_root)) << "nor does a frame without texts";

    // Titles may come from servers: one that does not validate reads empty and is logged.
    Testing::LogCapture log;
    const char16_t broken[] = {0x0101, 0x0005, 0};
    // The title was "Bags", so reading empty afterwards shows that a rejected text clears the old
    // one.
    FrameSetTitle(frame, broken);
    EXPECT_TRUE(log.Contains("Frame: ignored invalid coded non-client text"));
    EXPECT_EQ(std::u16string(), FrameGetTitle(frame));
    EXPECT_ASSERT(FrameSetTitle(frame, nullptr), "encodedTitle");
    EXPECT_ASSERT(FrameSetHotkeyText(frame, nullptr), "encodedHotkey");
}

TEST_F(FrameTextDecodeTest, ALanguageChangeDecodesTitlesAgainEvenWhenTheFontsStay) {
    m_text.SetStrings({u"zero", u"Bags", u"B"});
    // The French hotkey text "S" differs from the English "B", so a hotkey decoded again would
    // show up in the check below.
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH,
                    {Testing::StringRecordPackedAuto(u"zéro"), Testing::StringRecordPackedAuto(u"Sacs"),
                     Testing::StringRecordPackedAuto(u"S")},
                    16, true);
    const HFrame frame = Make(m_root, 1);
    FrameSetTitle(frame, TextEncodeId(1));
    FrameSetHotkeyText(frame, TextEncodeId(2));
    TextTesting::TickUntil([&] { return *FrameGetHotkeyText(frame) != 0; });
    ASSERT_EQ(std::u16string(u"Bags"), FrameGetTitle(frame));
    FrameRegisterMsg(frame, FRAME_MSG_LANGUAGE);
    // Drops the messages logged so far, so that the count at the end covers the language change
    // alone.
    spy.TakeLog();

    // The text side switches first, because the frames ask for their titles again during the next
    // call and must then find the French strings.
    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    FrameSetLanguage(TEXT_LANGUAGE_FRENCH, 1);
    TextTesting::TickUntil([&] { return std::u16string(u"Sacs") == FrameGetTitle(frame); });
    EXPECT_EQ(std::u16string(u"Sacs"), FrameGetTitle(frame));
    EXPECT_EQ(std::u16string(u"B"), FrameGetHotkeyText(frame)) << "only titles are decoded again";
    EXPECT_EQ(1u, Count(frame, FRAME_MSG_LANGUAGE));
    // The text language is not tied to a frame, so it is put back to English for whatever runs
    // next.
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
}

TEST_F(FrameTextDecodeTest, AnInterfaceSizeChangeDecodesTitlesAgain) {
    m_text.SetStrings({u"zero", u"Bags"});
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH,
                    {Testing::StringRecordPackedAuto(u"zéro"), Testing::StringRecordPackedAuto(u"Sacs")}, 16,
                    true);
    const HFrame frame = Make(m_root, 1);
    FrameSetTitle(frame, TextEncodeId(1));
    TextTesting::TickUntil([&] { return *FrameGetTitle(frame) != 0; });
    ASSERT_EQ(std::u16string(u"Bags"), FrameGetTitle(frame));

    // The strings change beneath the frames; only the new size makes the title read them again.
    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    EXPECT_EQ(std::u16string(u"Bags"), FrameGetTitle(frame));
    FrameSetUiSize(2);
    TextTesting::TickUntil([&] { return std::u16string(u"Sacs") == FrameGetTitle(frame); });
    EXPECT_EQ(std::u16string(u"Sacs"), FrameGetTitle(frame));
    // Puts size and language back, since both are set globally and not on the frame.
    FrameSetUiSize(0);
    TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
}
