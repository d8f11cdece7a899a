/*
 * Drives message boxes made by DlgMsgProc the way a user would and checks what their parent and
 * their child frames show. Each test builds a box from style bits and then clicks a child, sends a
 * key or message, or reads rectangles. The notifications come back through Heard() as pairs of
 * result and value. In the cases here a button or check box reports its child code plus 6, so
 * button 5 gives 11. A test that expects the box to stay open must destroy it before making
 * another, while a box that closed itself is left alone.
 */
#include "Engine/Controls/Tests/CtlDecodeFixture.h"
#include "Engine/Dialog/Dlg.h"

namespace {

using CtlTesting::CtlTest;

class DlgMsgTest : public CtlTest {
protected:
    HFrame Box(uint32_t styles, const char16_t* text = u"message") {
        // The cast only fits Control's parameter type; the literal behind it must not be written
        // to.
        return Control(DlgMsgProc, styles, {100, 100, 500, 300}, const_cast<char16_t*>(text));
    }
    // Probes codes 0 to 6 in ascending order, so expected lists must be sorted, and a child with a
    // higher code would go unnoticed.
    std::vector<uint32_t> Children(HFrame box) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code <= 6; ++code) {
            if (FrameGetChild(box, code))
                codes.push_back(code);
        }
        return codes;
    }
    // No frame is named, so the box has to receive the key by itself.
    void Press(uint32_t key) {
        FrameKeyDown(key, false, 0);
        FrameKeyUp(key, 0);
    }
};

// In the expected bits 0x4000 marks the button Enter presses and 0x2000 the one Escape presses.
// With buttons 5 and 2 they are split (0x444300 and 0x442300), a middle button has neither
// (0x440300), and a lone button carries both (0x446300). Button 4 asked for alone yields button 2
// instead, just as no button style does.
TEST_F(DlgMsgTest, StylesChooseTheButtonsAndTheirRoles) {
    struct {
        uint32_t styles;
        std::vector<uint32_t> children;
        std::vector<std::pair<uint32_t, uint32_t>> buttonStyles;
    } const cases[] = {
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2, {1, 2, 5}, {{5, 0x444300}, {2, 0x442300}}},
        {DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6, {1, 4, 6}, {{6, 0x444300}, {4, 0x442300}}},
        {DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_2,
         {1, 2, 4, 6},
         {{6, 0x444300}, {4, 0x440300}, {2, 0x442300}}},
        {DLG_MSG_STYLE_BTN_5, {1, 5}, {{5, 0x446300}}},
        {DLG_MSG_STYLE_BTN_4, {1, 2}, {{2, 0x446300}}},
        {0, {1, 2}, {{2, 0x446300}}},
        {DLG_MSG_STYLE_BTN_CHECK | 0x20000, {0, 1, 2, 3}, {{3, 0x10300}}},
    };
    for (const auto& c : cases) {
        const HFrame box = Box(c.styles);
        EXPECT_EQ(c.children, Children(box)) << std::hex << c.styles;
        // Compared with the whole mask because a plain nonzero test would pass with just one of
        // the two bits set.
        EXPECT_TRUE(FrameTestStyles(box, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP) ==
                    (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP));
        for (const auto& [code, style] : c.buttonStyles)
            EXPECT_EQ(style, FrameTestStyles(FrameGetChild(box, code), 0xffffffff) & 0xffff00)
                << std::hex << c.styles << " button " << code;
        EXPECT_EQ(0x20300u, FrameTestStyles(FrameGetChild(box, 1), 0xffff00));
        FrameDestroy(box);
    }
}

TEST_F(DlgMsgTest, EachButtonReportsItsResultAndTheBoxClosesUnlessKeptOpen) {
    struct {
        uint32_t styles;
        uint32_t button;
        uint32_t result;
    } const cases[] = {
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2, 2, 8},
        {DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2, 5, 11},
        {DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6, 4, 10},
        {DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6, 6, 12},
    };
    for (bool keep : {false, true}) {
        for (const auto& c : cases) {
            const HFrame box = Box(c.styles | (keep ? uint32_t(DLG_MSG_STYLE_KEEP_OPEN) : 0u));
            // Drops whatever was reported while the box was built, so the comparison below sees
            // the click alone.
            Heard();
            CtlBtnClick(FrameGetChild(box, c.button));
            EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{c.result, 0}}), Heard())
                << "button " << c.button;
            EXPECT_EQ(keep, FrameIsValid(box)) << "button " << c.button;
            // Without the keep-open style the click has already destroyed the box.
            if (keep)
                FrameDestroy(box);
        }
    }
}

TEST_F(DlgMsgTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
    for (uint32_t key : {CTL_KEY_ENTER, CTL_KEY_ESCAPE}) {
        const HFrame box = Box(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2);
        Heard();
        Press(key);
        // Enter gives 5 + 6 = 11 and Escape gives 2 + 6 = 8.
        const intptr_t expected = key == CTL_KEY_ENTER ? 11 : 8;
        EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{uint32_t(expected), 0}}), Heard());
        EXPECT_FALSE(FrameIsValid(box));
    }
}

TEST_F(DlgMsgTest, TheCheckBoxReportsWithoutClosing) {
    const HFrame box = Box(DLG_MSG_STYLE_BTN_CHECK);
    Heard();
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_CHECK));
    EXPECT_TRUE(DlgMsgIsChecked(box));
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_CHECK));
    EXPECT_FALSE(DlgMsgIsChecked(box));
    // The value is the state after the click: 1 when it became checked, 0 when it was cleared.
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{9, 1}, {9, 0}}), Heard());
    EXPECT_TRUE(FrameIsValid(box));
    DlgMsgSetChecked(box, true);
    EXPECT_TRUE(DlgMsgIsChecked(box));
}

TEST_F(DlgMsgTest, TextsGoToTheirChildrenAndMissingButtonsIgnoreThem) {
    const HFrame box = Box(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2);
    FrameSendMsg(box, 88, const_cast<char16_t*>(u"again"), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(u"four"), nullptr);  // no button 4: nothing
    FrameSendMsg(box, 89, const_cast<char16_t*>(u"cancel"), nullptr);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_MESSAGE)), &coded);
    EXPECT_EQ(std::u16string(u"again"), std::u16string(coded.Ptr()));
    // The text for the absent button 4 must not create that button.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5}), Children(box));
}

TEST_F(DlgMsgTest, MeasuresAtLeastTheMinimumAndLaysOutTheRows) {
    // A one-letter text keeps the content small, so the lower bounds are tested both for the
    // barest box and for a wide one with icon and check box.
    for (uint32_t styles : {0u, DLG_MSG_STYLE_WIDE | 0x40000u | DLG_MSG_STYLE_BTN_CHECK}) {
        const HFrame box = Box(styles, u"a");
        const Vec2 size = Measure(box, {1000, 1000});
        EXPECT_GE(size.x, 330);
        EXPECT_GE(size.y, 130);
        FrameDestroy(box);
    }
    // Layout: buttons at the bottom right, at least 120 wide; the icon 56 x 56 at the top left.
    const HFrame box = Box(DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2 | 0x40000, u"message");
    Tick();
    // Y grows upwards, so y1 is a top edge. With the frame's left edge at 0, the icon spans 0 to
    // 56 and the message starts at 66.
    const Rect frame = FrameGetFrameRect(box);
    const Rect b5 = FrameGetFrameRect(FrameGetChild(box, 5));
    const Rect b2 = FrameGetFrameRect(FrameGetChild(box, 2));
    const Rect icon = FrameGetFrameRect(FrameGetChild(box, 0));
    const Rect message = FrameGetFrameRect(FrameGetChild(box, 1));
    EXPECT_GE(b2.x1 - b2.x0, 120);
    EXPECT_FLOAT_EQ(b2.x1, frame.x1) << "button 2 takes the right edge";
    EXPECT_FLOAT_EQ(b5.x1, b2.x0) << "button 5 to its left";
    EXPECT_FLOAT_EQ(b2.y0, b5.y0);
    EXPECT_FLOAT_EQ(56, icon.x1 - icon.x0);
    EXPECT_FLOAT_EQ(56, icon.y1 - icon.y0);
    EXPECT_FLOAT_EQ(frame.x0, icon.x0);
    EXPECT_FLOAT_EQ(frame.y1 - 10, message.y1) << "10 above the message";
    EXPECT_FLOAT_EQ(frame.y1, icon.y1);
    EXPECT_FLOAT_EQ(icon.x1 + 10, message.x0) << "10 between the icon and the message";
}

class DlgMsgMarkupTest : public CtlTesting::CtlDecodeTest {
protected:
    // The test below passes this same literal to Coded, so change both together.
    DlgMsgMarkupTest() : CtlDecodeTest({u"Read <a=3>the terms</a> first."}) {}
};

TEST_F(DlgMsgMarkupTest, AnActivatedAnchorOfTheMessageIsResultSevenAndClosesTheBox) {
    for (bool keep : {false, true}) {
        const HFrame box =
            Control(DlgMsgProc, DLG_MSG_STYLE_BTN_5 | (keep ? uint32_t(DLG_MSG_STYLE_KEEP_OPEN) : 0u),
                    {100, 100, 500, 300}, Coded(u"Read <a=3>the terms</a> first."));
        const HFrame page = CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_MESSAGE));
        // The anchor's frame may not exist right after creation, so the test ticks until the page
        // has it.
        TextTesting::TickUntil([&] {
            Tick();
            return FrameGetChild(page, CTL_TEXTML_CHILD_ANCHOR) != 0;
        });
        const HFrame anchor = FrameGetChild(page, CTL_TEXTML_CHILD_ANCHOR);
        // Stops the test here if the anchor never appeared, since the steps below need a real
        // frame.
        ASSERT_TRUE(anchor);
        char16_t shown[32];
        CtlTextBtnGetText(anchor, shown, 32);
        EXPECT_EQ(std::u16string(u"the terms"), shown);
        Heard();
        // Press and release land on the same point inside the anchor, which makes them one click.
        Mouse(anchor, FRAME_MSG_MOUSE_DOWN, 2, 2);
        Mouse(anchor, FRAME_MSG_MOUSE_UP, 2, 2);
        // The 3 is the number written in the markup's <a=3>, and it is reported whether or not the
        // box stays open.
        EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{DLG_MSG_NOTIFY_ANCHOR, 3}}), Heard());
        EXPECT_EQ(keep, FrameIsValid(box));
        if (keep)
            FrameDestroy(box);
    }
}

}  // namespace
