/*
 * Checks mark-up text in three stages: the parser alone, the layout of its runs and images, and
 * the whole control with decoding, child frames and notifications. The first two call Markup()
 * with callbacks that record what it reports; the control tests wait for a coded text to decode
 * and then read the drawn layer and the children. Rectangles are {x0, y0, x1, y1} with y growing
 * upwards, so the first line in a 200 high area spans 186 to 200. The expected numbers rest on the
 * fixture's font: 7 units a character, 14 high, 16 from line to line.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlTextMlInt.h"
#include "Engine/Controls/Tests/CtlDecodeFixture.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using CtlTesting::CtlDecodeTest;
using CtlTesting::CtlTest;
using CtlTesting::Drawn;
using namespace CtlTextMl;

// Makes text that snprintf and the failure messages can print: ASCII passes through and any other
// UTF-16 unit becomes one '?', so the result is not a real UTF-8 encoding.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// The style a text starts from before its tags change it. Text colour and flags stay 0, which is
// why untagged runs print as f=0 c=00000000, and the default text style prints as s=-1. Anchors
// get their own two colours and the underline flag 0x100.
TextMlStyle BaseStyle() {
    TextMlStyle style = {};
    style.anchorColor = 0xFF64BEEB;
    style.anchorTextFlags = 0x100;
    style.anchorHoverColor = 0xFF78D2FF;
    style.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    return style;
}

// Every run with its style, as "text[f=flags c=colour]" and, in an anchor,
// "text[a=id c=colour h=hover t=text]"; runs take no room, so the walk never ends early.
std::string Runs(const char16_t* text) {
    const TextMlStyle base = BaseStyle();
    std::string out;
    // On entry count holds the run's length. Leaving it untouched tells Markup() that the whole
    // run was placed; the layout fixture's callback writes back how many characters it placed
    // instead.
    auto record = [](const TextMlStyle& style, const GrRect&, float*, GrRect*, uint32_t* count,
                     const char16_t* run, void* param) {
        char line[256];
        if (style.inAnchor)
            snprintf(line, sizeof line, "[a=%d c=%08X h=%08X t=%s]", int32_t(style.anchorId),
                     style.anchorColor, style.anchorHoverColor, Utf8(style.anchorText).c_str());
        else
            snprintf(line, sizeof line, "[f=%X c=%08X s=%d i=%u]", style.textFlags, style.textColor,
                     style.textStyle, style.indent);
        *static_cast<std::string*>(param) += Utf8(std::u16string(run, *count)) + line;
    };
    MarkupArgs args = {&base, 16, {0, -100000, 1000, 0}, nullptr, text, nullptr, 0, nullptr, record, &out};
    Markup(args);
    return out;
}

class CtlTextMlLangTest : public CtlTest {};

// Each case pairs a text with the runs it must yield. A tag ends the run before it even if the
// style stays the same, as <Brx> does between x and y. A closing tag takes away just its own
// effect, whatever was opened after it: in <b><u>a</b>b</u>c the flags go 0x101, 0x100, 0. A tag
// that is cut off by the end of the text, as in a<b, is dropped.
TEST_F(CtlTextMlLangTest, OpenTagsMakeTheStyleOfEachRun) {
    const uint32_t white = 0xFFFFFFFF;
    FrameTextStyleDefine(0, 0, 0, &white, nullptr);
    // Style 1 gets a name so that <font=$body> can find it; the lookup ignores case and the run
    // prints s=1.
    FrameTextStyleDefine(1, 0, 0, &white, u"Body");
    // After <quote> the characters are taken literally, to the end or for the number given:
    // <quote=3><b>xy yields the run <b> and then xy, and 500 stops at the end of the text.
    struct Case {
        const char16_t* text;
        const char* runs;
    } const cases[] = {
        {u"one <b>two</b> three",
         "one [f=0 c=00000000 s=-1 i=0]two[f=1 c=00000000 s=-1 i=0] three[f=0 c=00000000 s=-1 i=0]"},
        {u"<c=@ItemRare>x", "x[f=0 c=FFFFD24F s=-1 i=0]"},
        {u"<c=@itemrare>x", "x[f=0 c=FFFFD24F s=-1 i=0]"},
        {u"<c=#ff0000>x</c>y", "x[f=0 c=FFFF0000 s=-1 i=0]y[f=0 c=00000000 s=-1 i=0]"},
        {u"<c>x", "x[f=0 c=FFFFFFFF s=-1 i=0]"},
        {u"<c=0x1F>x", "x[f=0 c=0000001F s=-1 i=0]"},
        {u"<a=4 color=#102030>x", "x[a=4 c=FF102030 h=FF2E3E4E t=]"},
        {u"<a=4 color=#F0F0F0>x", "x[a=4 c=FFF0F0F0 h=FFFFFFFF t=]"},
        {u"<a color=#102030 hoverColor=#010203>x", "x[a=-1 c=FF102030 h=FF010203 t=]"},
        {u"<a=1\tcolor=#010203\ntext=hi there>x", "x[a=1 c=FF010203 h=FF1F2021 t=hi there]"},
        {u"<a=2 text=\"q>t\">x", "x[a=2 c=FF64BEEB h=FF78D2FF t=q>t]"},
        {u"<b><u>a</b>b</u>c",
         "a[f=101 c=00000000 s=-1 i=0]b[f=100 c=00000000 s=-1 i=0]c[f=0 c=00000000 s=-1 i=0]"},
        {u"<s>a</S>b", "a[f=80 c=00000000 s=-1 i=0]b[f=0 c=00000000 s=-1 i=0]"},
        {u"</b>x", "x[f=0 c=00000000 s=-1 i=0]"},
        {u"<quote>a<b>c", "a<b>c[f=0 c=00000000 s=-1 i=0]"},
        {u"<quote=3><b>xy", "<b>[f=0 c=00000000 s=-1 i=0]xy[f=0 c=00000000 s=-1 i=0]"},
        {u"<quote=500>ab", "ab[f=0 c=00000000 s=-1 i=0]"},
        {u"<font=$body>x</font>y", "x[f=0 c=00000000 s=1 i=0]y[f=0 c=00000000 s=-1 i=0]"},
        {u"<indent>a<li>b</li></indent>c",
         "a[f=0 c=00000000 s=-1 i=1]b[f=0 c=00000000 s=-1 i=2]c[f=0 c=00000000 s=-1 i=0]"},
        {u"<BR>x<Brx>y<P>z",
         "x[f=0 c=00000000 s=-1 i=0]y[f=0 c=00000000 s=-1 i=0]z[f=0 c=00000000 s=-1 i=0]"},
        {u"<bold>x", "x[f=1 c=00000000 s=-1 i=0]"},
        {u"<x y=1>z", "z[f=0 c=00000000 s=-1 i=0]"},
        {u"<c=#12G456>x", "x[f=0 c=FFFFFFFF s=-1 i=0]"},
        {u"a<b", "a[f=0 c=00000000 s=-1 i=0]"},
        {u"a<", "a[f=0 c=00000000 s=-1 i=0]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.runs, Runs(c.text)) << Utf8(c.text);
}

// The quoted context starts at the place the message is about and ends with the tag's '>'. For
// <bold> the b is taken as the tag and old is read as parameters. One tag can log twice: in
// <c=1,000> the number stops at the comma with a warning, and then ",000>" fails as a parameter
// name.
TEST_F(CtlTextMlLangTest, MalformedTagsAreLoggedOnceEachAndSkipped) {
    struct Case {
        const char16_t* text;
        std::vector<std::string> logs;
    } const cases[] = {
        {u"<x>y", {"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<x>"}},
        {u"<bold>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"old>"}},
        {u"<a color=#12G456>x",
         {"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should "
          "be a set "
          "of six hex digits. Both upper and lower case letters are accepted. Example of a correct number: "
          "\"#32F00d\". Context: \"#12G456>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"color=#12G456>"}},
        {u"<c=1,000>x",
         {"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text "
          "for an "
          "unsigned integer. If this is because of a numerical substitution being made during text decoding, "
          "please "
          "use \"[nosep]\" to remove these digit serperators. Context: \"1,000>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \",000>"}},
        {u"<c=1 =2>x",
         {"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
          "\"=1 "
          "=2>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"2>"}},
        {u"<c=abc>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"=abc>"}},
        {u"<c=@NoSuchColour>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
          "\"=@NoSuchColour>"}},
        {u"<a text=\"open>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"text=\"open>"}},
        {u"<a color=red>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"color=red>"}},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the lines of one tag out of the next comparison.
        Testing::LogCapture log;
        Runs(c.text);
        std::vector<std::string> lines;
        for (const Testing::LogLine& line : log.Lines()) {
            // Lines worded WARNING are logged with the severity LOG_ERROR as well.
            EXPECT_EQ(LOG_ERROR, line.severity);
            lines.push_back(line.text);
        }
        // The whole list is compared, so an additional line fails the case just as a missing one
        // does.
        EXPECT_EQ(c.logs, lines) << Utf8(c.text);
    }
}

TEST_F(CtlTextMlLangTest, ValuesCoordinatesAndTextsParseOrFailWithTheirDiagnostic) {
    // A # number needs six hex digits and gets the alpha FF, a 0x number is taken as it stands,
    // and @ looks up a colour by name. A failed parse leaves 0xFFFFFFFF in value. 12.5 still
    // succeeds: it yields 12 and a warning about the separator.
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t value;
        const char* log;  // the start of the first line logged, or null
    } const values[] = {
        {u"#32F00d", true, 0xFF32F00D, nullptr},
        {u"@Warning", true, 0xFFED0002, nullptr},
        {u"@ItemUniquePvp", true, 0xFFED1C24, nullptr},
        {u"0xDEADBEEF", true, 0xDEADBEEF, nullptr},
        {u"1337", true, 1337, nullptr},
        {u"12.5", true, 12, "CtlTextMl::ConvertParamUnsigned() WARNING"},
        {u"#12345", false, 0xFFFFFFFF, "CtlTextMl::ConvertParamUnsigned() ERROR"},
        {u"0x", false, 0xFFFFFFFF, nullptr},
        {u"-1", false, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : values) {
        Testing::LogCapture log;
        // Starting from 0 shows that the 0xFFFFFFFF of a failed parse was written by the call.
        uint32_t value = 0;
        const char16_t* end = nullptr;
        EXPECT_EQ(c.ok, ConvertParamUnsigned(c.text, &value, true, &end)) << Utf8(c.text);
        EXPECT_EQ(c.value, value) << Utf8(c.text);
        if (c.log)
            EXPECT_EQ(0u, log.Lines().at(0).text.find(c.log)) << Utf8(c.text);
        else
            EXPECT_TRUE(log.Lines().empty()) << Utf8(c.text);
    }
    std::u16string longName = u"@";
    longName.append(81, u'a');
    uint32_t value = 0;
    const char16_t* end = nullptr;
    EXPECT_FALSE(ConvertParamUnsigned(longName.c_str(), &value, true, &end))
        << "names of 80 characters at most";

    // Blanks and tabs may stand around the numbers, and the tag's '>' may end the pair in place of
    // the parenthesis, as in (1,2>. Fewer or more than two numbers, or a separator other than the
    // comma, make the parse fail.
    struct Coordinate {
        const char16_t* text;
        bool ok;
        float x, y;
        const char* log;
    } const coordinates[] = {
        {u"(200, 100)", true, 200, 100, nullptr},
        {u"( 3 ,\t4 )x", true, 3, 4, nullptr},
        {u"(1,2>", true, 1, 2, nullptr},
        {u"200, 100", false, 0, 0,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis."},
        {u"(200)", false, 200, 0,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only 1 "
         "dimension(s) could "
         "be parsed out."},
        {u"()", false, 0, 0,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only 0 "
         "dimension(s)"},
        {u"(1,2,3)", false, 1, 2,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but the coordinate's "
         "end was "
         "not found after 2 dimensions were parsed out."},
        {u"(1;2)", false, 1, 0,
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could not "
         "be "
         "found."},
    };
    for (const Coordinate& c : coordinates) {
        Testing::LogCapture log;
        // The -1 in both places shows that a successful parse wrote both numbers.
        float out[2] = {-1, -1};
        EXPECT_EQ(c.ok, ConvertParamCoordinateFloat(c.text, out, &end)) << Utf8(c.text);
        if (c.ok) {
            EXPECT_EQ(c.x, out[0]) << Utf8(c.text);
            EXPECT_EQ(c.y, out[1]) << Utf8(c.text);
        }
        if (c.log)
            EXPECT_EQ(0u, log.Lines().at(0).text.find(c.log)) << Utf8(c.text) << log.Lines().at(0).text;
        else
            EXPECT_TRUE(log.Lines().empty()) << Utf8(c.text);
    }

    // Text parameters of up to 127 characters fit their field with the terminator.
    std::u16string tag = u" text=";
    // 200 characters go in and 127 are kept. The parser must still read past the rest, so the
    // pointer it returns stands on '>'.
    tag.append(200, u'x');
    tag += u">";
    TagParams params;
    const char16_t* stop = ConvertParamSeries(tag.c_str(), &params);
    EXPECT_EQ(u'>', *stop);
    EXPECT_TRUE(params.Has(PARAM_TEXT));
    EXPECT_EQ(127u, StrLen(params.text));
    // The same params are filled again: text= with nothing after it counts as given and replaces
    // the 127 characters with an empty text.
    const char16_t* immediate = ConvertParamSeries(u"text=>", &params);
    EXPECT_EQ(u'>', *immediate);
    EXPECT_TRUE(params.Has(PARAM_TEXT));
    EXPECT_EQ(0u, StrLen(params.text));
    // The hover colour adds 0x1E to red, green and blue, stops at 0xFF and keeps the alpha: 0x10 +
    // 0x1E = 0x2E, while 0xF0 + 0x1E = 0x10E is cut to 0xFF.
    EXPECT_EQ(0xFF2E3E4Eu, HoverColor(0xFF102030));
    EXPECT_EQ(0x80FFFFFFu, HoverColor(0x80F0F0F0));
}

// ---- Layout ----

struct Placed {
    // The characters of a laid line, or "img " and the image's colour in hex.
    std::string what;
    GrRect rect;
};

// Runs laid out with the frame system's measuring (7 units a character at the fixture's height 14).
class CtlTextMlLayoutTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // This frame serves for measuring: the run callback and the line height take their font
        // from it.
        m_frame = Control(CtlTextProc, 0, {0, 0, 100, 100});
        const uint32_t white = 0xFFFFFFFF;
        FrameTextStyleDefine(0, 0, 0, &white, nullptr);
        // One colour for each image index, so that a recorded name tells which index was used: img
        // FFFF0000 is index 0 and img FF00FF00 is index 1.
        m_images[0] = FrameColorMaterial(0xFFFF0000);
        m_images[1] = FrameColorMaterial(0xFF00FF00);
    }
    void TearDown() override {
        // The fixture holds these two handles itself and closes them before the base class takes
        // its part down.
        for (HGrMaterial m : m_images)
            HandleClose(reinterpret_cast<HandleRec*>(m));
        CtlTest::TearDown();
    }
    // Lays text out in rect and returns the lines and images in the order in which Markup()
    // reported them. Each call starts with an empty m_placed, which also keeps the result for a
    // test that looks at it later. If bounds is given, it receives the extent of what was laid
    // out.
    std::vector<Placed> Lay(const char16_t* text, GrRect rect, GrRect* bounds = nullptr) {
        m_placed.clear();
        const TextMlStyle base = BaseStyle();
        // Measures one run with the frame system, from the pen and inside the area that Markup()
        // hands in. The pen goes through by pointer, so the next run can go on where this one
        // ended, and count returns the characters that found room, so Markup() knows where the run
        // stopped.
        auto run = [](const TextMlStyle& style, const GrRect& area, float* pen, GrRect* out, uint32_t* count,
                      const char16_t* text, void* param) {
            auto* self = static_cast<CtlTextMlLayoutTest*>(param);
            TArray<TextLine> lines;
            uint32_t chars = 0;
            TextParams params = {TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS | TEXT_PARAM_PEN | TEXT_PARAM_LINES,
                                 out, &chars, &lines, pen};
            FrameGetTextExtent(self->m_frame, text, int32_t(*count), area, 0, style.textStyle,
                               style.textFlags, &params);
            *count = chars;
            // A run can cover several lines, and each becomes an entry of its own; lines that show
            // no characters are left out.
            for (const TextLine& line : lines)
                if (line.shown)
                    self->m_placed.push_back({Utf8(std::u16string(line.start, line.shown)), line.rect});
        };
        // The position is the image's lower left corner, so adding the size gives the upper right
        // one.
        auto image = [](const TextMlStyle&, HGrMaterial material, const Vec2& position, const Vec2& size,
                        const Vec2&, const Vec2&, const Vec2&, void* param) {
            auto* self = static_cast<CtlTextMlLayoutTest*>(param);
            char name[32];
            snprintf(name, sizeof name, "img %08X", Testing::MaterialColor(material));
            self->m_placed.push_back(
                {name, {position.x, position.y, position.x + size.x, position.y + size.y}});
        };
        MarkupArgs args = {&base, FrameGetFontHeight(m_frame), rect, bounds, text, m_images, 2, image, run,
                           this};
        Markup(args);
        return m_placed;
    }

    HFrame m_frame = 0;
    HGrMaterial m_images[2] = {};
    std::vector<Placed> m_placed;
};

void ExpectPlaced(const std::vector<Placed>& expected, const std::vector<Placed>& actual) {
    // An ASSERT inside a helper returns from the helper alone: it keeps the loop from indexing
    // past the shorter list, while the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].what, actual[i].what) << i;
        EXPECT_EQ(expected[i].rect, actual[i].rect) << i << " " << expected[i].what;
    }
}

TEST_F(CtlTextMlLayoutTest, RunsChainAtThePenAndBreaksMoveDownByTheirHeights) {
    // The rectangles below are worked out from a line height of 14; with another font the test
    // stops here instead of failing on each of them.
    ASSERT_EQ(14.0f, FrameGetFontHeight(m_frame));
    // ab is 2 x 7 = 14 wide, so cd starts at x 14, although the tag between them changed the
    // style.
    ExpectPlaced({{"ab", {0, 186, 14, 200}}, {"cd", {14, 186, 28, 200}}}, Lay(u"ab<b>cd", {0, 0, 400, 200}));
    // "<br" 14, "<brx" 21, "<p" 28 units down from the line's top; a line feed one pitch (16).
    ExpectPlaced(
        {{"a", {0, 186, 7, 200}}, {"b", {0, 172, 7, 186}}, {"c", {0, 151, 7, 165}}, {"d", {0, 123, 7, 137}}},
        Lay(u"a<br>b<brx>c<p>d", {0, 0, 400, 200}));
    // The tops go 200, 184, 168. The second line feed stands at the start of a run, after <b>, and
    // must move the line down just the same.
    ExpectPlaced({{"a", {0, 186, 7, 200}}, {"b", {0, 170, 7, 184}}, {"c", {0, 154, 7, 168}}},
                 Lay(u"a\nb<b>\nc", {0, 0, 400, 200}));
    // Each indent level moves the left edge by three line heights.
    ExpectPlaced({{"a", {0, 186, 7, 200}},
                  {"b", {42, 172, 49, 186}},
                  {"c", {84, 158, 91, 172}},
                  {"d", {0, 144, 7, 158}}},
                 Lay(u"a<br><indent>b<br><indent>c<br></indent></indent>d", {0, 0, 400, 200}));
}

TEST_F(CtlTextMlLayoutTest, TextWrapsAndStopsAfterTheLineThatOnlyPartlyFits) {
    GrRect bounds = {};
    // Five characters a line at width 40; lines of pitch 16 from the top 50 down to the one across y = 0.
    const std::vector<Placed> placed = Lay(u"aaaa bbbb cccc dddd eeee", {0, 0, 40, 50}, &bounds);
    // The line tops are 50, 34, 18 and 2. The fourth line reaches from 2 down to -12, across the
    // lower edge, and is still placed; eeee would start at -14 and is dropped. The bounds take in
    // the part that hangs over.
    ASSERT_EQ(4u, placed.size());
    EXPECT_EQ("aaaa", placed[0].what);
    EXPECT_EQ("dddd", placed[3].what);
    EXPECT_EQ((GrRect{0, -12, 28, 50}), bounds);
}

// Between the images 84 - 24 = 60 units hold eight characters, so aaa bbb (49) fits and the next
// word does not. The second line's top, 184, is still beside the left image, which ends at 170.
// The third starts at 168, below both, and has 100 units: eee fff ggg takes 77, and with hhh it
// would need 105. In the centred case the image starts at x (100 - 20) / 2 = 40 and at y 184, one
// line pitch below the top of x, and y follows at the image's lower edge, 168.
TEST_F(CtlTextMlLayoutTest, FloatingImagesNarrowTheLinesBesideThemUntilTheTextPassesThem) {
    // A left image 24 x 30 and a right one 16 x 16: the text runs between them, then under them at full
    // width once its lines pass their lower edges.
    ExpectPlaced({{"img FFFF0000", {0, 170, 24, 200}},
                  {"img FF00FF00", {84, 184, 100, 200}},
                  {"aaa bbb", {24, 186, 73, 200}},
                  {"ccc ddd", {24, 170, 73, 184}},
                  {"eee fff ggg", {0, 154, 77, 168}},
                  {"hhh", {0, 138, 21, 152}}},
                 Lay(u"<img=0 size=(24,30)><img=1 size=(16,16) halign=right>aaa bbb ccc ddd eee fff ggg hhh",
                     {0, 0, 100, 200}));
    // A centred image moves the text below it; text already on the line ends the line first.
    ExpectPlaced({{"x", {0, 186, 7, 200}}, {"img FFFF0000", {40, 168, 60, 184}}, {"y", {0, 154, 7, 168}}},
                 Lay(u"x<img=0 size=(20,16) halign=center>y", {0, 0, 100, 200}));
    // Without text flow the text goes on at the pen once the image is passed.
    ExpectPlaced(
        {{"img FFFF0000", {0, 184, 16, 200}}, {"aa bb", {16, 186, 51, 200}}, {"cc", {51, 186, 65, 200}}},
        Lay(u"<img=0 size=(16,16) textFlow=0>aa bb<b>cc", {0, 0, 100, 200}));
}

TEST_F(CtlTextMlLayoutTest, ImageTagsWithoutTheirNeedsAreLoggedAndDropped) {
    // The fixture hands over two images, so index 2 is the first one out of range.
    struct Case {
        const char16_t* text;
        const char* log;
    } const cases[] = {
        {u"<img=2 size=(8,8)>",
         "CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 2, but only 2 image "
         "filenames have "
         "been specified (max image index = 1). Context: \"<img=2 size=(8,8)>"},
        {u"<img size=(8,8)>",
         "CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
         "specified. "
         "Examples: \"img=3\" or \"img fileId=1337\". Context: \"<img size=(8,8)>"},
        {u"<img=0>",
         "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
         "\"size=(32,32)\" Context: \"<img=0>"},
        {u"<img=0 size=(8,0)>",
         "CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
         "Context: "
         "\"<img=0 size=(8,0)>"},
        {u"<img fileId=99 size=(8,8)>",
         "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID 99 does not exist in "
         "this "
         "client's archive. Context: \"<img fileId=99 size=(8,8)>"},
        {u"<img=0 halign=middle size=(8,8)>",
         "CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"halign=middle "
         "size=(8,8)>"},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        const std::vector<Placed> placed = Lay(c.text, {0, 0, 100, 100});
        ASSERT_FALSE(log.Lines().empty()) << Utf8(c.text);
        // Just the first line logged is compared; a case may log more after it.
        EXPECT_EQ(c.log, log.Lines()[0].text) << Utf8(c.text);
        // An unknown alignment is reported while the parameters are read, not when the image is
        // placed, so that case is checked for its message alone.
        if (std::string(c.log).find("alignment") == std::string::npos) {
            EXPECT_TRUE(placed.empty()) << Utf8(c.text);
        }
    }
    Testing::LogCapture log;
    // Parameters that contradict each other are warned about, the view size first, but unlike the
    // errors above they don't drop the image: index 1 is placed and file 5 is not looked for in
    // its stead.
    Lay(u"<img=1 fileId=5 viewSize=(4,4) size=(8,8)>", {0, 0, 100, 100});
    ASSERT_EQ(2u, log.Lines().size());
    EXPECT_EQ(0u, log.Lines()[0].text.find(
                      "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a "
                      "view size without"));
    EXPECT_EQ(
        0u, log.Lines()[1].text.find("CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify "
                                     "both an image index and a file ID."));
    EXPECT_EQ(1u, m_placed.size()) << "the value's image is used";
}

}  // namespace

// ---- The control ----

namespace {

class CtlTextMlCtlTest : public CtlDecodeTest {
protected:
    // The labels the tests pass to Coded() are listed here, so a new text in a test needs its
    // entry in this list too.
    CtlTextMlCtlTest()
        : CtlDecodeTest({u"Hello <b>world</b>", u"Go <a=5 text=tp>north east west</a> now",
                         u"<a=1>one</a> and <a=2>two</a>", u"<a=9><img=0 size=(16,16)></a>x", u"<li>item",
                         u"plain", u"<indent>Hello <b>world</b>"}) {}
    void TearDown() override {
        // The bullet is set without naming a frame, so it applies beyond one control; clearing it
        // keeps it out of the lists of the next test.
        CtlTextMlSetBullet(nullptr, {}, {}, {}, {});
        CtlDecodeTest::TearDown();
    }
    // Makes a control with a coded label and returns it once its text is on the screen. Decoding
    // may need several ticks, so it ticks until a notification has come. Notes() hands over each
    // code once, which is why the codes are kept in m_notes for the test to look at. The last
    // Tick() lets the decoded text be laid out and drawn.
    HFrame Ml(const char16_t* label, uint32_t styles = 0, Rect rect = {0, 0, 300, 100}) {
        const HFrame ml = Control(CtlTextMlProc, styles, rect, Coded(label));
        TextTesting::TickUntil([&] {
            for (uint32_t code : Notes())
                m_notes.push_back(code);
            return !m_notes.empty();
        });
        Tick();
        return ml;
    }
    // The frame's direct children with the given child code, in the order of the frame system's
    // list. The code tells anchor buttons, images in anchors and other images apart.
    std::vector<HFrame> Children(HFrame frame, uint32_t code) {
        std::vector<HFrame> out;
        for (HFrame c = FrameGetRelative(frame, 1, 0); c; c = FrameGetRelative(frame, 5, c)) {
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        }
        return out;
    }
    // A 4 x 4 image file of one colour.
    std::u16string ImageFile(const char* name) {
        // The pixels follow a header of 54 bytes. At 32 bits a pixel, the rows of a BMP file need
        // no padding.
        Testing::CByteBuilder b = Testing::BmpHeader(4, 4, 32, 0, 54);
        for (int i = 0; i < 16; ++i)
            b.Le32(0xFF00FF00);
        Testing::WriteFileBytes(m_dir.File(name), Testing::BmpFinish(b));
        // Each byte of the path becomes one UTF-16 unit, which is right for ASCII paths.
        const std::string path = m_dir.File(name);
        return std::u16string(path.begin(), path.end());
    }

    std::vector<uint32_t> m_notes;
    Testing::TempDir m_dir;
};

TEST_F(CtlTextMlCtlTest, DecodedMarkupIsDrawnRunByRunAtThePen) {
    // (A text decoded before may come back at once from the text cache: this one has none.)
    const HFrame early = Control(CtlTextMlProc, 0, {0, 0, 300, 100});
    EXPECT_EQ((Vec2{0, 0}), Measure(early)) << "nothing decoded yet";
    Tick();
    EXPECT_TRUE(Layer(early, FRAME_LAYER_TEXT).empty());

    const HFrame ml = Ml(u"Hello <b>world</b>");
    EXPECT_EQ(10u, m_notes.at(0)) << "every decode is told";
    const std::vector<Drawn> runs = Layer(ml, FRAME_LAYER_TEXT);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(u"world", runs[1].text);
    EXPECT_EQ(0x1u, runs[1].flags & 0x1);
    EXPECT_EQ(0u, runs[0].flags & 0x1);
    // The first run, with its blank, is 6 x 7 = 42 wide; world adds 35, which gives the measured
    // 77.
    EXPECT_EQ(42.0f, runs[1].rect.x0) << "the second run goes on where the first ended";
    EXPECT_EQ(runs[0].rect.y0, runs[1].rect.y0);
    EXPECT_EQ((Vec2{77, 14}), Measure(ml));
    // Indented, the text measures its own size, not the room from the left edge.
    const HFrame indented = Ml(u"<indent>Hello <b>world</b>");
    // One indent level is 3 x 14 = 42; the measured width stays 77 and does not become 119.
    EXPECT_EQ(42.0f, Layer(indented, FRAME_LAYER_TEXT).at(0).rect.x0);
    EXPECT_EQ((Vec2{77, 14}), Measure(indented));

    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ml, &text);
    // The decoded text comes back with its tags, not as the words that are drawn.
    EXPECT_EQ(std::u16string(u"Hello <b>world</b>"), text.Ptr());
    CtlTextMlGetCodedText(ml, &text);
    EXPECT_EQ(std::u16string(Coded(u"Hello <b>world</b>")), text.Ptr());

    // An equal value lays nothing out; a new one lays the text out again.
    EXPECT_FALSE(FrameLayoutIsQueued(ml));
    // The check before this makes sure that no layout was waiting, so the one queued now comes
    // from message 94.
    CtlMsgSend94(ml, 0xFF112233);
    EXPECT_TRUE(FrameLayoutIsQueued(ml));
    Tick();
    EXPECT_EQ(0xFF112233u, Layer(ml, FRAME_LAYER_TEXT).at(0).color);
    CtlMsgSend94(ml, 0xFF112233);
    // Message 93 carries the value already in force, so like the repeated 94 it must queue
    // nothing.
    CtlMsgSend93(ml, 0xFF78D2FF);
    EXPECT_FALSE(FrameLayoutIsQueued(ml));
    CtlMsgSend96(ml, 0x100);
    Tick();
    EXPECT_EQ(0x100u, Layer(ml, FRAME_LAYER_TEXT).at(0).flags & 0x100) << "ORed into every run";
}

// A tip's border above the text: the text layer stands at the client area's corner, so the lines
// are laid in the client area's size, none above the border's inner edge or past its right.
uint32_t TipBorderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Gives the control a border of 7 at the sides and 9 above and below, which is why the test
    // takes 14 off the width and 18 off the height. Other messages are passed on, so the control
    // goes on laying out and drawing its text.
    if (hdr.msgId == FRAME_MSG_GET_CLIENT_RECT) {
        *static_cast<FrameInsets*>(data) = {7, 9, 7, 9};
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(CtlTextMlCtlTest, ABorderedTextIsLaidInsideItsClientArea) {
    // The first size is tight: 100 - 14 = 86 has room for the 77 wide text, and 33 - 18 = 15 for
    // one line of 14. The second leaves plenty of room, so a text placed by the outer frame
    // instead of the client area would show.
    for (const Rect rect : {Rect{0, 0, 100, 33}, Rect{0, 0, 300, 100}}) {
        const HFrame ml = Ml(u"Hello <b>world</b>", 0, rect);
        // The border comes after Ml() has laid out and drawn the text, so layout and content have
        // to be asked for anew before the tick.
        FrameSubclass(ml, TipBorderProc, 0);
        FrameInvalidate(ml);
        FrameRelayout(ml);
        FrameInvalidateContent(ml);
        Tick();
        const float clientWidth = rect.x1 - rect.x0 - 14, clientHeight = rect.y1 - rect.y0 - 18;
        const std::vector<Drawn> runs = Layer(ml, FRAME_LAYER_TEXT);
        ASSERT_EQ(2u, runs.size());
        for (const Drawn& run : runs) {
            EXPECT_GE(run.rect.x0, 0.0f);
            EXPECT_LE(run.rect.x1, clientWidth);
            EXPECT_GE(run.rect.y0, 0.0f);
            EXPECT_LE(run.rect.y1, clientHeight) << "the first line starts at the client's top";
            // With y growing upwards, the line's upper edge must lie less than one unit below the
            // client area's top.
            EXPECT_GT(run.rect.y1, clientHeight - 1) << "and not lower";
        }
        FrameDestroy(ml);
    }
}

TEST_F(CtlTextMlCtlTest, AnAnchorGetsOneButtonALineAndItsClicksReachTheParent) {
    // The anchor starts at 21, after Go and its blank. north east takes 70 and ends at 91; west
    // would pass the width of 100, so the anchor wraps and gets a second button on the next line.
    const HFrame ml = Ml(u"Go <a=5 text=tp>north east west</a> now", 0, {0, 0, 100, 100});
    const std::vector<HFrame> buttons = Children(ml, CTL_TEXTML_CHILD_ANCHOR);
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ((Rect{21, 86, 91, 100}), FrameGetFrameRect(buttons[0]));
    EXPECT_EQ(0xFF64BEEBu, CtlMsgGet87(buttons[0])) << "the anchor colour";
    char16_t buffer[64];
    // The blank at which the line wrapped belongs to neither button, so the joined text reads
    // eastwest.
    CtlMsgGetArg87Pair(ml, 5, 64, buffer);
    EXPECT_EQ(std::u16string(u"north eastwest"), buffer) << "the parts of both lines";
    // A size of 8 leaves room for seven characters and the terminator.
    CtlMsgGetArg87Pair(ml, 5, 8, buffer);
    EXPECT_EQ(std::u16string(u"north e"), buffer);
    CtlMsgGetArg88Pair(ml, 5, 64, buffer);
    EXPECT_EQ(std::u16string(u"tp"), buffer);
    // The text has no anchor 6, and the answer is an empty string.
    CtlMsgGetArg88Pair(ml, 6, 64, buffer);
    EXPECT_EQ(std::u16string(u""), buffer);
    const std::vector<Drawn> runs = Layer(ml, FRAME_LAYER_TEXT);
    ASSERT_EQ(2u, runs.size()) << "the anchor is drawn by its buttons";
    EXPECT_EQ(u" now", runs[1].text);
    // The run goes on after west on the second line, at 4 x 7 = 28.
    EXPECT_EQ(28.0f, runs[1].rect.x0);

    // Drops what was heard up to here, so the check below sees just the click.
    Heard();
    Mouse(buttons[1], FRAME_MSG_MOUSE_DOWN, 2, 2);
    Mouse(buttons[1], FRAME_MSG_MOUSE_UP, 2, 2);
    // The button of the second line reports the anchor's id, 5, just as the tag gave it.
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{8, 5}}), Heard());
}

TEST_F(CtlTextMlCtlTest, AnchorsAsDataAreToldAfterEachDecodeAndNeitherDrawnNorMadeButtons) {
    std::vector<std::pair<uint32_t, std::u16string>> anchors;
    // The spy has to be in place before Ml(), because the list is sent when the text is decoded.
    // The ids and texts are copied out inside the callback, so the test doesn't depend on how long
    // the list lives.
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_TEXTML_NOTIFY_ANCHORS) {
            const auto* list = static_cast<const CtlTextMlAnchors*>(notify->data);
            for (uint32_t i = 0; i < list->count; ++i)
                anchors.push_back({list->texts[i].anchorId, list->texts[i].text});
        }
        return false;
    });
    const HFrame ml = Ml(u"<a=1>one</a> and <a=2>two</a>", CTL_TEXTML_STYLE_ANCHOR_DATA);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::u16string>>{{1, u"one"}, {2, u"two"}}), anchors);
    EXPECT_TRUE(Children(ml, CTL_TEXTML_CHILD_ANCHOR).empty());
    const std::vector<Drawn> runs = Layer(ml, FRAME_LAYER_TEXT);
    // With both anchors left out, the words between them are the one run that remains.
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(u" and ", runs[0].text);
}

TEST_F(CtlTextMlCtlTest, TheParentMayEditEachDecodedText) {
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_TEXTML_NOTIFY_EDIT_DECODED) {
            // out leads to the text that the control goes on to use, so a change made here is what
            // gets stored and laid out. The count of 10 is the nine characters of <b>edited and
            // the terminator.
            auto* text = static_cast<TArray<char16_t>*>(notify->out);
            const char16_t edited[] = u"<b>edited";
            text->Assign(edited, 10);
        }
        return false;
    });
    const HFrame ml = Control(CtlTextMlProc, 0, {0, 0, 300, 100});
    // Message 95 goes before the text, so that it is in force when the decode comes.
    CtlMsgSend95(ml, 1);
    CtlTextMlSetCodedText(ml, Coded(u"plain"));
    TextTesting::TickUntil([&] { return !Notes().empty(); });
    Tick();
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ml, &text);
    EXPECT_EQ(std::u16string(u"<b>edited"), text.Ptr());
    // The parent's version is parsed as mark-up too: its tag sets a style and isn't drawn.
    EXPECT_EQ(u"edited", Layer(ml, FRAME_LAYER_TEXT).at(0).text);
    // Message 86 decodes again, and the parent hears of it again.
    SendValue(ml, 86, 0);
    std::vector<uint32_t> notes;
    // The two codes may come in different ticks and Notes() gives each out once, so they are
    // gathered until both are there: 9, the offer to edit, and then 10, the finished decode.
    TextTesting::TickUntil([&] {
        for (uint32_t code : Notes())
            notes.push_back(code);
        return notes.size() >= 2;
    });
    EXPECT_EQ((std::vector<uint32_t>{9, 10}), notes);
    EXPECT_ASSERT(CtlTextMlSetCodedText(ml, nullptr), "codedText");
    EXPECT_ASSERT(CtlTextMlGetDecodedText(ml, nullptr), "decodedText");
}

TEST_F(CtlTextMlCtlTest, ALanguageChangeDecodesAgainWithTheLanguageFlagAsKey) {
    std::vector<std::string> french;
    // The French files hold the same records in the same order, with simple in place of plain, so
    // one coded text yields another word after the change.
    for (const std::u16string& label : m_labels)
        french.push_back(Testing::StringRecordPackedAuto(label == u"plain" ? u"simple" : label.c_str()));
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH, french, 16, true);
    const HFrame ml = Control(CtlTextMlProc, 0, {0, 0, 300, 100});
    CtlMsgSend95(ml, 1);
    CtlTextMlSetCodedText(ml, Coded(u"plain"));
    TextTesting::TickUntil([&] { return !Notes().empty(); });
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(ml, &text);
    EXPECT_EQ(std::u16string(u"plain"), text.Ptr());
    // Use flag 2 is the language message's flag 1, and notification 10 carries it.
    const struct {
        uint32_t language, useFlags;
        intptr_t key;
        const char16_t* decoded;
    } steps[] = {{TEXT_LANGUAGE_FRENCH, 2, 1, u"simple"}, {TEXT_LANGUAGE_ENGLISH, 0, 0, u"plain"}};
    // The second step goes back to English with no flag, so the key must return to 0 and the first
    // text must come back.
    for (const auto& step : steps) {
        const auto heard = ChangeLanguage(step.language, step.useFlags, CTL_TEXTML_NOTIFY_DECODED);
        ASSERT_FALSE(heard.empty());
        // The last notification heard is the one compared, as others may come before it.
        EXPECT_EQ((std::pair<uint32_t, intptr_t>{CTL_TEXTML_NOTIFY_DECODED, step.key}), heard.back());
        CtlTextMlGetDecodedText(ml, &text);
        EXPECT_EQ(std::u16string(step.decoded), text.Ptr());
    }
}

TEST_F(CtlTextMlCtlTest, ImagesAndBulletsBecomeImageChildrenAndAnImageInAnAnchorReportsIt) {
    const std::u16string file = ImageFile("art.bmp");
    const char16_t* names[] = {file.c_str()};
    const HFrame ml = Control(CtlTextMlProc, 0, {0, 0, 300, 100});
    // The tag's img=0 is an index into names, which has one entry.
    CtlTextMlSetCodedTextImages(ml, Coded(u"<a=9><img=0 size=(16,16)></a>x"), 1, names);
    TextTesting::TickUntil([&] { return !Notes().empty(); });
    Tick();
    // An image inside an anchor has a child code of its own, which sets it apart from plain images
    // such as bullets.
    const std::vector<HFrame> images = Children(ml, CTL_TEXTML_CHILD_ANCHOR_IMAGE);
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ((Rect{0, 84, 16, 100}), FrameGetFrameRect(images[0]));
    Heard();
    // The press alone reports the anchor's id, 9; unlike the anchor's text button, the image needs
    // no release.
    Mouse(images[0], FRAME_MSG_MOUSE_DOWN, 2, 2);
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{8, 9}}), Heard());
    EXPECT_EQ(u"x", Layer(ml, FRAME_LAYER_TEXT).at(0).text);
    EXPECT_EQ(16.0f, Layer(ml, FRAME_LAYER_TEXT).at(0).rect.x0) << "beside the image";

    CtlTextMlSetBullet(file.c_str(), {16, 16}, {0, 0}, {16, 16}, {0, 3});
    const HFrame list = Ml(u"<li>item");
    // The bullet's left edge is 2.5 x 14 - 16 = 19. <li> breaks the line first, so the item's line
    // has its top at 100 - 14 = 86; the bullet would span 70 to 86, and the offset of 3 lifts it
    // to 73 to 89.
    const std::vector<HFrame> bullets = Children(list, CTL_TEXTML_CHILD_IMAGE);
    ASSERT_EQ(1u, bullets.size());
    // At the left edge + 2.5 line heights - its width, from the new line's top down its height, + (0, 3).
    EXPECT_EQ((Rect{19, 73, 35, 89}), FrameGetFrameRect(bullets[0]));
    // The item's text is one level in, at 3 x 14 = 42, which leaves 7 units between it and the
    // bullet's right edge at 35.
    EXPECT_EQ(42.0f, Layer(list, FRAME_LAYER_TEXT).at(0).rect.x0);
}

}  // namespace
