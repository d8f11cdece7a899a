/*
 * Checks the drop list: its items and selection, the keys and mouse that open it and choose from
 * it, and where the open list is placed. Item texts are coded strings that are decoded some ticks
 * later, so Drop() waits until every item has its text before a test goes on. Heard() returns the
 * notifications with their values and empties them; code 7 carries the newly chosen index, 9 tells
 * of opening and 8 of closing.
 */
#include "Engine/Controls/Tests/CtlDecodeFixture.h"

#include <limits>

namespace {

using CtlTesting::CtlDecodeTest;

// A name's position here is its string id, which Coded() looks up.
const std::vector<std::u16string> NAMES = {u"zero", u"Low", u"Medium", u"High", u"Ultra", u"Mild", u"Off"};

class CtlDropListTest : public CtlDecodeTest {
protected:
    CtlDropListTest() : CtlDecodeTest(NAMES) {}
    // The buffer starts zeroed, so an item that has no text yet reads as empty; Drop() relies on
    // this to know when to stop waiting.
    std::u16string TextOf(HFrame drop, uint32_t index) {
        char16_t buffer[32] = {};
        CtlDropListText text = {index, 32, buffer};
        Send(drop, 93, &text);
        return buffer;
    }
    std::vector<std::u16string> Items(HFrame drop) {
        std::vector<std::u16string> items;
        for (uint32_t i = 0; i < CtlDropListGetCount(drop); ++i)
            items.push_back(TextOf(drop, i));
        return items;
    }
    HFrame Drop(std::vector<const char16_t*> names, uint32_t styles = 0) {
        const HFrame drop = Control(CtlDropListProc, styles, {100, 400, 300, 420});
        // Item i carries the data 10 + i, so that tests can tell an item from its position.
        for (uint32_t i = 0; i < names.size(); ++i)
            CtlDropListAddItem(drop, Coded(names[i]), 10 + i);
        TextTesting::TickUntil([&] {
            Tick();
            for (uint32_t i = 0; i < CtlDropListGetCount(drop); ++i) {
                if (TextOf(drop, i).empty())
                    return false;
            }
            return true;
        });
        return drop;
    }
    // Keeps the codes and drops the values, and empties the log just as Heard() does.
    std::vector<uint32_t> Events() {
        std::vector<uint32_t> codes;
        for (const auto& [code, value] : Heard())
            codes.push_back(code);
        return codes;
    }
};

TEST_F(CtlDropListTest, MinusOneAddressesTheLastItem) {
    const HFrame drop = Drop({u"Low", u"Medium", u"High"});
    EXPECT_EQ(0u, CtlDropListGetSelection(drop)) << "the first item is selected once there is one";
    // With three items the null index picks item 2 as the selection, and likewise as the target
    // for the data 77; item 1 keeps its 11.
    CtlMsgSend97(drop, CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(2u, CtlDropListGetSelection(drop));
    CtlMsgSendPair99(drop, CTL_DROPLIST_INDEX_NULL, 77);
    EXPECT_EQ(77u, CtlDropListGetItemData(drop, 2));
    EXPECT_EQ(11u, CtlDropListGetItemData(drop, 1));
    EXPECT_TRUE(Heard().empty()) << "selecting by message notifies nothing";
    // Message 88 empties the list. The same index then means no selection, both as the answer and
    // when it is sent again.
    Send(drop, 88);
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, CtlDropListGetSelection(drop));
    CtlMsgSend97(drop, CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, CtlDropListGetSelection(drop)) << "an empty list keeps none";
}

TEST_F(CtlDropListTest, KeysOpenMoveAndClose) {
    const HFrame drop = Drop({u"Low", u"Medium", u"High"});
    // Called for its side effect: whatever filling the list notified must not count below.
    Heard();
    Key(drop, CTL_KEY_UP);
    EXPECT_FALSE(CtlDropListIsOpen(drop)) << "up on a closed list is not used";
    Key(drop, CTL_KEY_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(3u, CtlListGetRowCount(FrameGetChild(drop, CTL_LIST)));
    EXPECT_EQ(0u, CtlListGetSelection(FrameGetChild(drop, CTL_LIST)));
    EXPECT_EQ((std::vector<uint32_t>{9}), Events());
    // The first Down opened the list without moving. Now Down goes to 1 and Right to 2, and the
    // last Down has nowhere to go and notifies nothing, hence two entries for three keys.
    Key(drop, CTL_KEY_DOWN);
    Key(drop, CTL_KEY_RIGHT);
    Key(drop, CTL_KEY_DOWN);
    EXPECT_EQ(2u, CtlDropListGetSelection(drop)) << "stays at the last";
    EXPECT_EQ(2u, CtlListGetSelection(FrameGetChild(drop, CTL_LIST)));
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{7, 1}, {7, 2}}), Heard());
    Key(drop, CTL_KEY_UP);
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    // Drops the notification for the move up to 1, leaving the log to the Escape key.
    Heard();
    Key(drop, CTL_KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ((std::vector<uint32_t>{8}), Events());
}

TEST_F(CtlDropListTest, TypeAheadSearchesOnlyAnOpenTabStopList) {
    for (uint32_t styles : {0u, uint32_t(CTL_STYLE_TAB_STOP)}) {
        const HFrame drop = Drop({u"Low", u"Medium", u"Mild", u"Off"}, styles);
        Key(drop, 'M');
        EXPECT_EQ(0u, CtlDropListGetSelection(drop)) << "closed: no search";
        Send(drop, 95);
        Key(drop, 'M');
        // The letters add up to a search text, so "mi" passes over Medium at 1 and finds Mild at
        // 2. Without the tab stop style the selection stays at 0.
        Key(drop, 'I');
        const bool search = styles & CTL_STYLE_TAB_STOP;
        EXPECT_EQ(search ? 2u : 0u, CtlDropListGetSelection(drop)) << "\"mi\" finds Mild";
        if (search) {
            // The pause has to be longer than a second: otherwise the text would go on as "mio",
            // which begins no item.
            Tick(1.1f);
            Key(drop, 'O');
            EXPECT_EQ(3u, CtlDropListGetSelection(drop)) << "the buffer was cleared after a second";
        }
        FrameDestroy(drop);
    }
}

TEST_F(CtlDropListTest, ASortFunctionOrdersTheDecodedItems) {
    const HFrame drop = Drop({u"Medium", u"Low", u"Ultra", u"High", u"Off", u"Mild"});
    // The function returns 1 when its first text belongs after the second. The unary plus turns
    // the lambda into a plain function pointer, which the message can carry as void*.
    Send(drop, 98, reinterpret_cast<void*>(+[](const char16_t* a, uint32_t, const char16_t* b, uint32_t) {
             return uint32_t(std::u16string_view(a) > std::u16string_view(b));
         }));
    EXPECT_EQ((std::vector<std::u16string>{u"High", u"Low", u"Medium", u"Mild", u"Off", u"Ultra"}),
              Items(drop));
    // High was the fourth item added, so its data is 10 + 3 = 13 although it now stands first.
    EXPECT_EQ(13u, CtlDropListGetItemData(drop, 0)) << "data travels with its item";
}

TEST_F(CtlDropListTest, ClicksOpenAndCloseAndLosingFocusCloses) {
    const HFrame drop = Drop({u"Low", u"High"});
    Heard();
    Mouse(drop, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    Mouse(drop, FRAME_MSG_MOUSE_UP, 5, 5);
    EXPECT_TRUE(CtlDropListIsOpen(drop)) << "a release away from any row keeps it open";
    SendValue(drop, FRAME_MSG_FOCUS, 0);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ((std::vector<uint32_t>{9, 8}), Events());
    // An activated row is chosen and closes the list.
    Mouse(drop, FRAME_MSG_MOUSE_DOWN, 5, 5);
    // Discards the notification for opening again, so the check below sees the choice and the
    // closing only.
    Heard();
    // Row 1 is activated by a message straight to the list child. The choice has to be notified
    // before the closing.
    CtlListActivate activate = {1, {0, 0}};
    Send(FrameGetChild(drop, CTL_LIST), 97, &activate);
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{7, 1}, {8, 0}}), Heard());
}

TEST_F(CtlDropListTest, AHeldButtonMovedOverTheOpenListPointsAtRowsAndItsReleaseChooses) {
    const HFrame drop = Drop({u"Low", u"Medium", u"High"});
    Mouse(drop, FRAME_MSG_MOUSE_DOWN, 5, 5);
    Tick();
    const HFrame list = FrameGetChild(drop, CTL_LIST);
    ASSERT_TRUE(list);
    const float line = FrameGetFontHeight(list);
    // Turns the list's top edge into the field's coordinates, where y grows upwards. With the list
    // directly under the field this is 0, and the point 2.5 lines lower lies in the middle of the
    // third row, index 2.
    const float top = FrameGetFrameRect(list).y1 - FrameGetFrameRect(drop).y0;
    Heard();
    // The field keeps the mouse: the points are in its coordinates, the rows below it.
    Mouse(drop, FRAME_MSG_MOUSE_MOVE, 5, top - 2.5f * line, 0, 0, 1);
    EXPECT_EQ(2u, CtlListGetSelection(list));
    // Only the open list's own selection follows the pointer; the drop list takes the row over
    // when the button is released.
    Mouse(drop, FRAME_MSG_MOUSE_MOVE, 5, top - 1.5f * line, 0, 0, 1);
    EXPECT_EQ(1u, CtlListGetSelection(list));
    EXPECT_TRUE(Heard().empty()) << "pointing chooses nothing yet";
    Mouse(drop, FRAME_MSG_MOUSE_UP, 5, top - 1.5f * line, 0, 0, 0);
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{7, 1}, {8, 0}}), Heard());
}

// The chosen item's text is laid out in the client rectangle at the client's size: in a box too
// narrow for it, it stops short of the button area instead of running under it.
TEST_F(CtlDropListTest, TheChosenTextKeepsToTheClientLeftOfTheButton) {
    // The frame is 50 wide and the button area takes 16, so the text must end by 34. Drop() can't
    // be used because its field is 200 wide.
    const HFrame drop = Control(CtlDropListProc, 0, {100, 400, 150, 420});
    CtlDropListAddItem(drop, Coded(u"Medium"), 10);
    bool drawn = false;
    // Waits for a text to be really drawn, since the loop over the layer below skips empty ones
    // and would otherwise check nothing.
    TextTesting::TickUntil([&] {
        Tick();
        for (const CtlTesting::Drawn& d : Layer(drop, FRAME_LAYER_TEXT))
            drawn |= !d.text.empty();
        return drawn;
    });
    ASSERT_TRUE(drawn);
    for (const CtlTesting::Drawn& d : Layer(drop, FRAME_LAYER_TEXT)) {
        if (d.text.empty())
            continue;
        EXPECT_GE(d.rect.x0, 0) << "from the client's left";
        EXPECT_LE(d.rect.x1, 50 - 16) << "the frame's width less the button area";
    }
}

TEST_F(CtlDropListTest, TheButtonAreaAndTheDefaultLook) {
    const HFrame drop = Drop({u"Low"});
    FrameInsets insets = {};
    Send(drop, FRAME_MSG_GET_CLIENT_RECT, &insets);
    EXPECT_EQ(16, insets.right);
    EXPECT_EQ(0, insets.left + insets.top + insets.bottom);
    for (bool open : {false, true}) {
        if (open)
            Send(drop, 95);
        Tick();
        std::vector<GrColor> colors;
        // Quads are gathered from the lowest layer up and those with text left out, so the order
        // of colours is fixed: the field first, then 0xff202020. Opening changes the first alone.
        for (uint32_t layer = 0; layer < 10; ++layer) {
            for (const CtlTesting::Drawn& d : Layer(drop, layer)) {
                if (d.text.empty())
                    colors.push_back(d.color);
            }
        }
        EXPECT_EQ((std::vector<GrColor>{open ? 0xff8080ffu : 0xff404040u, 0xff202020u}), colors);
    }
}

}  // namespace

namespace {

TEST_F(CtlDropListTest, TheListOpensUpwardsAtTheScreensBottom) {
    // With y growing upwards, a field at 400 has room for the list below it, while one at 5 has
    // just 5 units and the list must go above.
    for (float y : {400.0f, 5.0f}) {
        const HFrame drop = Drop({u"Low", u"High"});
        FrameSetRect(drop, {100, y}, {200, 20});
        Send(drop, 95);
        Tick();
        const Rect field = FrameGetFrameRect(drop);
        const Rect list = FrameGetFrameRect(FrameGetChild(drop, CTL_LIST));
        if (y > 100)
            EXPECT_FLOAT_EQ(field.y0, list.y1) << "directly under the field";
        else
            EXPECT_FLOAT_EQ(field.y1, list.y0) << "directly above the field";
        EXPECT_GT(list.y1 - list.y0, 0);
        FrameDestroy(drop);
    }
}

TEST_F(CtlDropListTest, AListWidthSizesTheOpenListAndNothingValidGivesTheFieldsBack) {
    struct Case {
        float width;
        float expected;  // the open list's width; the field is 200 wide
    };
    // One width is narrower than the field and one wider, and both are taken as given. NaN needs
    // its own case because it compares false with everything, so a plain test for width <= 0 would
    // let it through.
    for (const Case& c : {Case{150, 150}, Case{320, 320}, Case{0, 200}, Case{-5, 200},
                          Case{std::numeric_limits<float>::quiet_NaN(), 200}}) {
        SCOPED_TRACE(c.width);
        const HFrame drop = Drop({u"Low", u"High"});
        FrameSetRect(drop, {100, 400}, {200, 20});
        // The width is set while the list is closed, and takes effect when message 95 opens it.
        CtlDropListSetListWidth(drop, c.width);
        Send(drop, 95);
        Tick();
        const Rect list = FrameGetFrameRect(FrameGetChild(drop, CTL_LIST));
        EXPECT_FLOAT_EQ(c.expected, list.x1 - list.x0);
        FrameDestroy(drop);
    }
}

}  // namespace
