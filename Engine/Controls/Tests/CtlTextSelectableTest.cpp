/*
 * Drives the selectable text control through a fixture that creates it, sends it numbered messages
 * and mouse events, and reads back drawn layers, measured sizes and the codes its parent is
 * notified with. Drawing is checked after a Tick, because layers are rebuilt there and not when a
 * message arrives. Reading the notifications also empties them, so each expectation covers what
 * happened since the previous read and the order of steps matters. Plain text is sent after
 * creation; the decoding case instead passes coded text as creation data and waits for it to be
 * decoded.
 */
#include "Engine/Controls/Tests/CtlDecodeFixture.h"
#include "Testing/StringFileWriter.h"

#include <string>
#include <vector>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;

class CtlTextSelectableTest : public CtlTest {
protected:
    // With a null text no message is sent, so the control stays as created; the measurements of
    // empty items rely on that.
    HFrame Item(uint32_t styles, const char16_t* text, Rect rect = {0, 0, 200, 20}) {
        const HFrame item = Control(CtlTextSelectableProc, styles, rect);
        if (text)
            SendValue(item, 95, uintptr_t(text));
        return item;
    }
    // Invalidates the content before the Tick, so the colours come from a fresh build of layer 0
    // in the present state. An empty result means that no background is drawn.
    std::vector<GrColor> Background(HFrame item) {
        FrameInvalidateContent(item);
        Tick();
        std::vector<GrColor> colours;
        for (const Drawn& d : Layer(item, 0))
            colours.push_back(d.color);
        return colours;
    }
};

TEST_F(CtlTextSelectableTest, NumbersAndTextShareTheLine) {
    const HFrame item = Item(0, u"choice");
    CtlTextSelectableSetNumber(item, -5, 16);
    Tick();
    std::vector<Drawn> lines = Layer(item, FRAME_LAYER_TEXT);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(u"-5", lines[0].text);
    EXPECT_EQ(u"choice", lines[1].text);
    // The number column is 16 wide, so the text begins at x = 16.
    EXPECT_FLOAT_EQ(16, lines[1].rect.x0);
    // Only -1 stands for no number here; -5 above is drawn like other values.
    CtlTextSelectableSetNumber(item, -1, 16);
    Tick();
    lines = Layer(item, FRAME_LAYER_TEXT);
    ASSERT_EQ(1u, lines.size()) << "-1 shows no number column";
    const FrameInsets insets = FrameGetClientRect(item);
    EXPECT_EQ((std::vector<float>{1, 0, 1, 2}),
              (std::vector<float>{insets.left, insets.bottom, insets.right, insets.top}));
    TArray<char16_t> text;
    CtlTextSelectableGetText(item, &text);
    EXPECT_EQ(std::u16string(u"choice"), text.Ptr());
    const float font = FrameGetFontHeight(item);
    CtlTextSelectableSetNumber(item, 3, 16);
    // Width is the 16 of the number column, six letters of "choice" at half a font height each,
    // and the left and right margins of 1. Height is one line plus the top margin of 2, the bottom
    // one being 0.
    EXPECT_EQ((Vec2{16 + 6 * font / 2 + 2, font + 2}), Measure(item)) << "margins added";
    const HFrame empty = Item(CTL_TEXTSEL_STYLE_ONE_LINE, nullptr);
    EXPECT_EQ((Vec2{2, font + 2}), Measure(empty)) << "one line high while empty";
    // Without the one-line style an empty item has no line height, so the margins alone remain.
    EXPECT_EQ((Vec2{2, 2}), Measure(Item(0, nullptr)));
}

TEST_F(CtlTextSelectableTest, TheBackgroundFollowsSelectionAndHover) {
    const HFrame item = Item(0, u"x");
    EXPECT_EQ(std::vector<GrColor>{}, Background(item));
    Hover(item, true);
    EXPECT_EQ(std::vector<GrColor>{0xff404040}, Background(item));
    // Message 87 selects the item and 86 deselects it. Each asserts that the state really changes,
    // as the repeated sends below show.
    SendValue(item, 87, 0);
    EXPECT_EQ(std::vector<GrColor>{0xff969696}, Background(item));
    Hover(item, false);
    EXPECT_EQ(std::vector<GrColor>{0xff808080}, Background(item));
    EXPECT_ASSERT(SendValue(item, 87, 0), "!m_selected");
    SendValue(item, 86, 0);
    EXPECT_ASSERT(SendValue(item, 86, 0), "m_selected");
    // Message 93 with 0 makes the item unselectable. The item was deselected first, so the next 87
    // trips on m_selectable and not on !m_selected.
    SendValue(item, 93, 0);
    EXPECT_ASSERT(SendValue(item, 87, 0), "m_selectable");
    EXPECT_EQ(std::vector<GrColor>{}, Background(item)) << "an unselectable item paints nothing";
}

TEST_F(CtlTextSelectableTest, ClicksAskForSelectionAndActivate) {
    const HFrame item = Item(0, u"x");
    Mouse(item, FRAME_MSG_MOUSE_DOWN, 5, 5);
    // Code 8 asks the parent to select the item and 9 activates it. The control doesn't select
    // itself; the test does so with message 87 before the next press.
    EXPECT_EQ((std::vector<uint32_t>{8, 9}), Notes());
    SendValue(item, 87, 0);
    Mouse(item, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{9}), Notes()) << "selected: activation only";
    Mouse(item, FRAME_MSG_MOUSE_DOWN, 5, 5, 2);
    EXPECT_EQ((std::vector<uint32_t>{}), Notes());
    FrameEnable(item, false);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "disabled while selected: the list drops it";

    const HFrame release =
        Item(CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE | CTL_TEXTSEL_STYLE_HOVER_SELECTS, u"y");
    Tick();
    Mouse(release, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{8}), Notes());
    // x = 500 lies outside the 200-wide item, so this release must not activate it.
    Mouse(release, FRAME_MSG_MOUSE_UP, 500, 5);
    EXPECT_EQ((std::vector<uint32_t>{}), Notes()) << "released outside";
    // No new press comes first: a release inside is enough to activate, even after the one
    // outside.
    Mouse(release, FRAME_MSG_MOUSE_UP, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{9}), Notes());
    // Nothing has answered code 8 with message 87, so the item is still unselected when the
    // pointer moves over it and it asks again.
    Mouse(release, FRAME_MSG_MOUSE_MOVE, 6, 5);
    EXPECT_EQ((std::vector<uint32_t>{8}), Notes());
    SendValue(release, 93, 0);
    Mouse(release, FRAME_MSG_MOUSE_MOVE, 6, 5);
    Mouse(release, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{}), Notes()) << "unselectable: no asking";
}

TEST_F(CtlTextSelectableTest, NumericComparisonOrdersNumbersByValue) {
    struct Row {
        const char16_t* a;
        const char16_t* b;
        int32_t want;
    };
    // Letters outrank numbers: a10b sorts before a9c because b is less than c, although 10 is
    // greater than 9. Numbers decide when the letters agree, and the first differing one wins, so
    // 3a1 follows 2a9. Leading zeros don't count, upper case sorts before lower case, and a digit
    // run too long for 64 bits must still compare as greater than 1.
    const Row rows[] = {
        {u"item 9", u"item 10", -1},
        {u"item 10", u"item 9", 1},
        {u"a10b", u"a9c", -1},
        {u"a9c", u"a10b", 1},
        {u"abc", u"abc", 0},
        {u"ab", u"abc", -1},
        {u"x2", u"x2", 0},
        {u"x02", u"x2", 0},
        {u"B", u"a", -1},
        {u"1a2", u"1a10", -1},
        {u"3a1", u"2a9", 1},
        {u"", u"", 0},
        {u"99999999999999999999999", u"1", 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.want, CtlTextCompareNumeric(r.a, r.b))
            << Testing::Utf8(r.a) << " vs " << Testing::Utf8(r.b);
    EXPECT_ASSERT(CtlTextCompareNumeric(nullptr, u""), "str1");
    EXPECT_ASSERT(CtlTextCompareNumeric(u"", nullptr), "str2");
    const HFrame nine = Item(0, u"item 9");
    const HFrame ten = Item(0, u"item 10");
    // Items compare by their own texts in the same numeric order; plain character order would put
    // "item 10" before "item 9".
    EXPECT_EQ(1, CtlTextSelectableCompare(ten, nine));
}

class CtlTextSelectableDecodeTest : public CtlTesting::CtlDecodeTest {
protected:
    CtlTextSelectableDecodeTest() : CtlDecodeTest({u"zero", u"Bags"}) {}
    std::u16string Text(HFrame item) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        // The string is copied out before the local array is destroyed.
        return text.Ptr();
    }
};

TEST_F(CtlTextSelectableDecodeTest, ALanguageChangeDecodesAgainWithTheLanguageFlagAsKey) {
    using Pairs = std::vector<std::pair<uint32_t, intptr_t>>;
    // The French strings stand in the same order as the English ones, so one coded reference
    // yields Bags or Sacs by language.
    m_text.SetFiles(TEXT_LANGUAGE_FRENCH,
                    {Testing::StringRecordPackedAuto(u"zéro"), Testing::StringRecordPackedAuto(u"Sacs")}, 16,
                    true);
    const HFrame item = Control(CtlTextSelectableProc, 0, {0, 0, 200, 20}, Coded(u"Bags"));
    // Decoding finishes some time after creation. This waits for the notification that tells of
    // it, since the text can't be relied on earlier.
    TextTesting::TickUntil([&] { return !Heard().empty(); });
    EXPECT_EQ(u"Bags", Text(item));
    // Use flag 2 is the language message's flag 1, and notification 10 carries it.
    EXPECT_EQ((Pairs{{10, 1}}), ChangeLanguage(TEXT_LANGUAGE_FRENCH, 2, 10));
    EXPECT_EQ(u"Sacs", Text(item));
    // Going back to English with flag 0 must carry 0 in the notification, and it also leaves the
    // language as later tests expect it.
    EXPECT_EQ((Pairs{{10, 0}}), ChangeLanguage(TEXT_LANGUAGE_ENGLISH, 0, 10));
    EXPECT_EQ(u"Bags", Text(item));
}

}  // namespace
