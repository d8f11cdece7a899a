/*
 * Drives a text button through the fixture and checks what it draws, what it answers and when it
 * notifies. Link() makes the control and ticks once, so a test starts from a control that has been
 * laid out and drawn. Notes() hands over the codes gathered since its last call, so each check
 * covers just the input before it and the order of the checks matters.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <string>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;

class CtlTextBtnTest : public CtlTest {
protected:
    HFrame Link(uint32_t styles, const char16_t* text = u"Terms") {
        const HFrame link = Control(CtlTextBtnProc, styles, {0, 0, 200, 20});
        if (text)
            CtlTextBtnSetText(link, text, 100);
        Tick();
        return link;
    }
};

TEST_F(CtlTextBtnTest, DrawsAnUnderlinedLinkThatLightsUnderThePointer) {
    const HFrame link = Link(0);
    std::vector<Drawn> lines = Layer(link, FRAME_LAYER_TEXT);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(u"Terms", lines[0].text);
    EXPECT_EQ(0xff64beebu, lines[0].color);
    EXPECT_EQ(0x100u, lines[0].flags & 0x100) << "underlined";
    Hover(link, true);
    EXPECT_EQ((std::vector<uint32_t>{8}), Notes());
    Tick();
    EXPECT_EQ(0xff78d2ffu, Layer(link, FRAME_LAYER_TEXT).at(0).color);
    // Message 87 still answers the idle colour while the pointer is over the link; message 88
    // answers the hover colour.
    EXPECT_EQ(0xff64beebu, CtlMsgGet87(link));
    uint32_t hover = 0;
    Send(link, 88, nullptr, &hover);
    EXPECT_EQ(0xff78d2ffu, hover);

    char16_t buffer[4];
    // The terminator takes one of the four places and leaves three characters; message 90 counts
    // the control's own text, 5.
    CtlTextBtnGetText(link, buffer, 4);
    EXPECT_EQ(std::u16string(u"Ter"), buffer) << "truncated to the buffer";
    EXPECT_EQ(5u, CtlMsgGet90(link));
    CtlTextBtnSetText(link, u"Privacy policy", 7);
    EXPECT_EQ(7u, CtlMsgGet90(link)) << "at most the largest length";

    const HFrame empty = Link(0, nullptr);
    EXPECT_TRUE(Layer(empty, FRAME_LAYER_TEXT).empty());
    EXPECT_EQ((Vec2{0, 0}), Measure(empty)) << "nothing to draw measures nothing";
    EXPECT_EQ(0u, CtlMsgGet90(empty));
}

TEST_F(CtlTextBtnTest, ClicksComeOnReleaseOverTheFrameOrOnceOnThePress) {
    const HFrame link = Link(0);
    Key(link, CTL_KEY_ENTER);
    EXPECT_TRUE(Notes().empty());
    Key(link, CTL_KEY_ENTER, 0, FRAME_MSG_KEY_UP);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());

    Mouse(link, FRAME_MSG_MOUSE_DOWN, 5, 5);
    // Message 86 sends nothing while the button is held; with nothing pressed, as further down, it
    // sends 7 at once.
    SendValue(link, 86, 0);
    Mouse(link, FRAME_MSG_MOUSE_MOVE, 500, 5, 0, 0, 1);
    Mouse(link, FRAME_MSG_MOUSE_UP, 500, 5, 0, 0, 0);
    EXPECT_TRUE(Notes().empty()) << "released outside, and 86 while pressed";
    Mouse(link, FRAME_MSG_MOUSE_DOWN, 5, 5);
    Mouse(link, FRAME_MSG_MOUSE_MOVE, 500, 5, 0, 0, 1);
    Mouse(link, FRAME_MSG_MOUSE_MOVE, 5, 5, 0, 1, 1);
    Mouse(link, FRAME_MSG_MOUSE_UP, 5, 5, 0, 1, 0);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "dragged back in";
    SendValue(link, 86, 0);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());

    const HFrame onPress = Link(CTL_TEXTBTN_STYLE_CLICK_ON_PRESS);
    Key(onPress, CTL_KEY_ENTER);
    Key(onPress, CTL_KEY_ENTER);  // held: the key repeats
    Key(onPress, CTL_KEY_ENTER, 0, FRAME_MSG_KEY_UP);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "once, on the down";
    // The one 7 belongs to the press, and the release must add none.
    Mouse(onPress, FRAME_MSG_MOUSE_DOWN, 5, 5);
    Mouse(onPress, FRAME_MSG_MOUSE_UP, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());
    Key(onPress, CTL_KEY_ESCAPE);
    EXPECT_TRUE(Notes().empty());
}

}  // namespace
