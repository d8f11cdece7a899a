// The game's buttons: background art and insets by look and state, check images, the metrics
// each class answers, the toggle's images and the check box in a tip panel.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiArt.h"

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

// Puts buttons into a state with real messages, lets a tick draw them, then reads back the models
// on a layer, the insets or the measured size. The order matters in every drawing test: state
// first, then Tick, then Layer, because the layers hold what was last built. A model's art is
// recognised by its texel, compared with Cell of the expected art number.
class UiCtlBtnTest : public UiTesting::UiTest {
protected:
    // The frame is 120 wide and 40 high, which the rectangles expected further down rely on. Frame
    // styles go in at creation, but the class flags are set only after Control returns, so
    // creation itself runs without them. They are addressed to UiCtlBtnProc whatever proc is
    // passed, so a non-zero buttonStyle with another proc still targets that class.
    HFrame Button(uint32_t frameStyles, uint32_t buttonStyle = 0, FrameProc proc = UiCtlBtnProc) {
        const HFrame button = Control(proc, frameStyles, {100, 100, 220, 140});
        if (buttonStyle)
            FrameSetClassFlags(button, UiCtlBtnProc, buttonStyle, 0);
        return button;
    }
    // Sends the press with no release after it, so the button is still held down when the next
    // tick draws it.
    void Push(HFrame button) {
        FrameMouseMsg press = {};
        press.primary = 1;
        press.buttonState = 1;
        Send(button, FRAME_MSG_MOUSE_DOWN, &press);
    }
    // Sets the focus state on the frame and then sends the message, so a handler that reads the
    // state and one that reacts to the message agree that the pointer is there.
    void Hover(HFrame frame) {
        Frame* f = Frame::FromId(frame);
        f->state.Change(f, FRAME_STATE_MOUSE_FOCUS, 0, 0);
        SendValue(frame, FRAME_MSG_MOUSE_FOCUS, 1);
    }
};

// The case tables fill this by position, and all three fields are bool, so reordering them would
// still compile while silently changing what every row means.
struct State {
    bool checked, pushed, disabled;
};

TEST_F(UiCtlBtnTest, BackgroundArtAndInsetsFollowTheLookAndTheState) {
    constexpr uint32_t BG = UI_CTL_BTN_FRAME_BACKGROUND;
    constexpr uint32_t CHECK = CTL_BTN_STYLE_CHECKBOX;
    struct Case {
        uint32_t frameStyles, buttonStyle;
        State state;
        uint32_t art;  // 0: no background
        FrameInsets insets;
    };
    // Insets run left, bottom, right, top. Going from {10, 11, 10, 9} to {11, 10, 9, 10} keeps the
    // content at 100 x 20 in the 120 x 40 frame but moves it one right and one down, so the label
    // sinks with the pressed art. The check look moves only down, bottom 5 to 4 and top 6 to 7,
    // and keeps that shift when disabled. The other looks change the art but not the insets.
    const Case cases[] = {
        {BG, 0, {false, false, false}, 134705, {10, 11, 10, 9}},
        {BG, 0, {true, false, false}, 134704, {11, 10, 9, 10}},
        {BG, 0, {false, true, false}, 134704, {11, 10, 9, 10}},
        {BG, 0, {false, false, true}, 134703, {10, 11, 10, 9}},
        {BG | 0x804000, 0, {false, false, false}, 134702, {10, 11, 10, 9}},
        {BG | 0x804000, 0, {true, false, false}, 195338, {11, 10, 9, 10}},
        {BG | 0x8000, 0, {false, false, false}, 382135, {10, 11, 10, 9}},
        {BG | 0x8000, 0, {true, false, false}, 382137, {11, 10, 9, 10}},
        {BG | CHECK, 1, {false, false, false}, 134709, {6, 5, 8, 6}},
        {BG | CHECK, 1, {true, false, false}, 134708, {6, 4, 8, 7}},
        {BG | CHECK, 1, {true, false, true}, 134707, {6, 4, 8, 7}},
        {0, 0, {true, true, false}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The hex setting stays in force for the whole message, so the art number is printed in
        // hex too: 134705 appears as 20e31.
        SCOPED_TRACE(testing::Message() << std::hex << c.frameStyles << " " << c.art);
        const HFrame button = Button(c.frameStyles, c.buttonStyle);
        if (c.state.checked)
            CtlBtnSetChecked(button, true);
        if (c.state.pushed)
            Push(button);
        // Disabling comes last, so the check and the press reach a button that is still enabled.
        if (c.state.disabled)
            FrameEnable(button, false);
        Tick();
        const std::vector<Drawn> background = Layer(button, 0);
        if (c.art) {
            ASSERT_EQ(1u, background.size());
            EXPECT_EQ(Cell(c.art), background[0].texel);
        } else {
            EXPECT_TRUE(background.empty());
        }
        EXPECT_EQ(c.insets, Insets(button));
        FrameDestroy(button);
    }
}

// A framed button lower than its border and a line keeps its label's line whole and centred: the
// border gives way (the art still covers the button), while a tall one keeps its border.
TEST_F(UiCtlBtnTest, AShortFramedButtonKeepsItsLabelLineWhole) {
    const float line = FrameGetFontHeight(m_parent);
    for (const float height : {22.0f, line, 40.0f}) {
        SCOPED_TRACE(height);
        const HFrame button =
            Control(UiCtlBtnProc, UI_CTL_BTN_FRAME_BACKGROUND, {100, 100, 220, 100 + height});
        Tick();
        const FrameInsets insets = Insets(button);
        // With a line of 16, the button 22 high must leave 16 for the label, so its two insets may
        // total at most 6. At exactly one line high nothing is left for a border.
        EXPECT_GE(height - insets.bottom - insets.top, std::min(height, line));
        // The full border takes 11 + 9 = 20, so it is kept only from line + 20 upwards. Below that
        // the insets must be equal, which is what centres the label.
        EXPECT_FLOAT_EQ(insets.bottom, height >= line + 20 ? 11.0f : insets.top);
        FrameDestroy(button);
    }
}

TEST_F(UiCtlBtnTest, TheHoverArtLiesOverTheBackground) {
    const HFrame button = Button(UI_CTL_BTN_FRAME_BACKGROUND);
    Hover(button);
    Tick();
    const std::vector<Drawn> background = Layer(button, 0);
    // Both models share layer 0, so only their order in the list tells them apart: the background
    // first, the hover art after it.
    ASSERT_EQ(2u, background.size());
    EXPECT_EQ(Cell(134705), background[0].texel);
    EXPECT_EQ(Cell(134700), background[1].texel);
    EXPECT_EQ(background[0].rect, background[1].rect);
    FrameDestroy(button);
}

// A disabled check box shows image 4 or 5 whether or not it is pushed.
TEST_F(UiCtlBtnTest, CheckImagesFollowCheckedPushedAndEnabled) {
    struct Case {
        State state;
        uint32_t image;
    };
    // For an enabled box the image is 2 for checked plus 1 for pushed, so checked and pushed gives
    // 3. The disabled pair runs the other way round: 4 is checked and 5 is clear.
    const Case cases[] = {
        {{false, false, false}, 0}, {{false, true, false}, 1}, {{true, false, false}, 2},
        {{true, true, false}, 3},   {{true, false, true}, 4},  {{false, false, true}, 5},
        {{true, true, true}, 4},    {{false, true, true}, 5},
    };
    for (const Case& c : cases) {
        const HFrame box = Button(CTL_BTN_STYLE_CHECKBOX, UI_CTL_BTN_STYLE_CHECK);
        if (c.state.checked)
            CtlBtnSetChecked(box, true);
        if (c.state.pushed)
            Push(box);
        if (c.state.disabled)
            FrameEnable(box, false);
        Tick();
        const std::vector<Drawn> check = Layer(box, 4);
        ASSERT_EQ(1u, check.size()) << c.image;
        EXPECT_EQ(Cell(134699, c.image), check[0].texel) << c.image;
        EXPECT_EQ(18, check[0].rect.x1 - check[0].rect.x0) << "the metrics' check size";
        FrameDestroy(box);
    }
}

TEST_F(UiCtlBtnTest, EachClassAnswersTheMetricsQueryItsWay) {
    const HFrame plain = Button(0);
    const HFrame flat = Button(0, 0, UiCtlBtnFlatProc);
    UiCtlBtnImageSpec a = {nullptr, 0, 1};
    UiCtlBtnToggleParam param = {&a, nullptr};
    const HFrame toggle = Control(UiCtlBtnToggleProc, UI_CTL_BTN_FRAME_ONE_IMAGE, {0, 0, 40, 20}, &param);
    // The box is one and a half font heights high and twice as wide: a font height of 12 gives 18
    // high and 36 wide. The font is read from the toggle itself, since that is the frame being
    // measured.
    const float b = 1.5f * FrameGetFontHeight(toggle);
    struct Case {
        HFrame frame;
        CtlBtnMetrics expected;
    };
    const Case cases[] = {
        {plain, {18, 18, 4, 0, {0, 0, 0, 0}, 0}},
        {flat, {32, 32, 8, 0, {0, 0, 0, 0}, 0}},
        {toggle, {b, 2 * b, 0, 7, {1, 2, 3, 4}, 1}},  // the other fields as they came
    };
    for (const Case& c : cases) {
        // Every field starts with a value that shows whether the class wrote it. The plain and
        // flat buttons overwrite them all, while the toggle must leave fitMode at 7 and the
        // margins at 1 to 4.
        CtlBtnMetrics m = {9, 9, 9, 7, {1, 2, 3, 4}, 9};
        FrameSendMsg(c.frame, 96, nullptr, &m);
        EXPECT_EQ(c.expected.boxHeight, m.boxHeight);
        EXPECT_EQ(c.expected.boxWidth, m.boxWidth);
        EXPECT_EQ(c.expected.gap, m.gap);
        EXPECT_EQ(c.expected.fitMode, m.fitMode);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected.margins[i], m.margins[i]);
        EXPECT_EQ(c.expected.noMinWidth, m.noMinWidth);
    }
    // The measured size includes the insets, so they are taken off before comparing with the box.
    const FrameInsets insets = Insets(toggle);
    const Vec2 measured = FrameMeasure(toggle, {1000, 1000});
    EXPECT_EQ(2 * b, measured.x - insets.left - insets.right);
    EXPECT_EQ(b, measured.y - insets.bottom - insets.top);
    for (HFrame f : {plain, flat, toggle})
        FrameDestroy(f);
}

// With one image list the toggle shows its one image only with style 0x1000000; a missing second
// list is not read at create.
TEST_F(UiCtlBtnTest, AToggleWithOneListShowsOneImageOnlyInTheOneImageStyle) {
    const HFrameImageList list =
        FrameImageListCreateFromArt(17, 7, 18, {21, 21}, {128, 32}, UiCtlArt::CPath(134699), 6);
    // The two numbers are image indices in the list: 2 is shown while the toggle is clear and 3
    // while it is checked.
    UiCtlBtnImageSpec a = {list, 2, 3};
    UiCtlBtnToggleParam one = {&a, nullptr};
    const HFrame single = Control(UiCtlBtnToggleProc, UI_CTL_BTN_FRAME_ONE_IMAGE, {0, 0, 40, 20}, &one);
    // Same parameter but without the one-image style, so the missing second list leaves this
    // toggle with nothing to draw, even though its first list is valid.
    const HFrame pair = Control(UiCtlBtnToggleProc, 0, {0, 100, 40, 120}, &one);
    FrameImageListClose(list);  // the toggles keep their own references
    Tick();
    const std::vector<Drawn> shown = Layer(single, 5);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(Cell(134699, 2), shown[0].texel);
    EXPECT_TRUE(Layer(pair, 5).empty());
    CtlBtnSetChecked(single, true);
    Tick();
    ASSERT_EQ(1u, Layer(single, 5).size());
    EXPECT_EQ(Cell(134699, 3), Layer(single, 5)[0].texel);
    FrameDestroy(single);
    FrameDestroy(pair);
}

TEST_F(UiCtlBtnTest, MinimumWidthStylesRaiseTheMeasuredWidth) {
    for (const auto& [style, width] : {std::pair{UI_CTL_BTN_STYLE_MIN_WIDTH_100, 100.0f},
                                       std::pair{UI_CTL_BTN_STYLE_MIN_WIDTH_120, 120.0f}}) {
        const HFrame button = Button(0, style);
        // This is a lower bound only: a button that measures wider than its style's minimum passes
        // as well.
        EXPECT_LE(width, FrameMeasure(button, {1000, 1000}).x);
        FrameDestroy(button);
    }
}

TEST_F(UiCtlBtnTest, ACheckPanelInsetsBy2LessThanItsTipAndPassesButtonMessagesOn) {
    const HFrame panel = Control(UiCtlCheckPanelProc, 0, {0, 0, 200, 40});
    EXPECT_EQ((FrameInsets{5, 7, 5, 7}), Insets(panel));
    const HFrame box = FrameGetChild(panel, 0);
    ASSERT_NE(0u, box);
    // The new value travels in the pointer argument itself and is not an address to read from. It
    // is sent to the panel but checked on the box, which shows that the panel handed it down.
    FrameSendMsg(panel, 87, reinterpret_cast<void*>(uintptr_t(1)), nullptr);  // set checked
    EXPECT_TRUE(CtlBtnIsChecked(box));
    uint32_t checked = 0;
    // The answer comes back through the last argument. Starting checked at 0 means a query that
    // nobody answers fails the test.
    FrameSendMsg(panel, 88, nullptr, &checked);
    EXPECT_EQ(1u, checked);
    FrameEnable(panel, false);
    EXPECT_FALSE(FrameIsEnabled(box));
    FrameDestroy(panel);
}

// The framed button is the game button with its background whatever its creator asked: the art
// and the insets that keep the label inside the frame.
TEST_F(UiCtlBtnTest, AFramedButtonWearsItsFrameWhateverItsCreatorsStyles) {
    const char16_t* label = TextEncode(8, TEXT_PARAM_LITERAL1, u"Trade", TEXT_PARAM_END);
    // Created with frame styles 0, so the background style found on it below must have been added
    // by its class. It shares its label with the plain button, which leaves the left and right
    // insets, 10 + 10, as the whole difference in width.
    const HFrame framed = Control(UiCtlFramedBtnProc, 0, {100, 100, 220, 140}, const_cast<char16_t*>(label));
    const HFrame plain = Control(UiCtlBtnProc, 0, {100, 200, 220, 240}, const_cast<char16_t*>(label));
    Tick();
    EXPECT_TRUE(FrameTestStyles(framed, UI_CTL_BTN_FRAME_BACKGROUND));
    const std::vector<Drawn> background = Layer(framed, 0);
    ASSERT_EQ(1u, background.size());
    EXPECT_EQ(Cell(134705), background[0].texel);
    EXPECT_EQ((FrameInsets{10, 11, 10, 9}), Insets(framed));
    EXPECT_TRUE(Layer(plain, 0).empty()) << "a plain game button without the style stays bare";
    // The frame takes room: the framed button measures wider than the bare one by its insets.
    EXPECT_FLOAT_EQ(FrameMeasure(plain, {500, 40}).x + 20, FrameMeasure(framed, {500, 40}).x);
    FrameDestroy(framed);
    FrameDestroy(plain);
}

// The drop-button look replaces the button's own background with one of three: resting, active
// (under the pointer, pushed or checked) and disabled, which wins over every other state.
TEST_F(UiCtlBtnTest, TheDropButtonLookShowsRestingActiveOrDisabledArt) {
    struct Case {
        State state;
        bool hovered;
        uint32_t art;
    };
    const Case cases[] = {
        {{false, false, false}, false, 134713}, {{false, false, false}, true, 134715},
        {{true, false, false}, false, 134715},  {{false, true, false}, false, 134715},
        {{false, false, true}, false, 300838},  {{true, false, true}, true, 300838},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.art << (c.hovered ? " hovered" : ""));
        const HFrame button = Button(UI_CTL_BTN_FRAME_BACKGROUND);
        // The look is laid over a button that already has the background style, so a second model
        // on layer 0 would mean that the button's own art was still being drawn.
        FrameSubclass(button, UiArtDropButtonProc, 0);
        if (c.state.checked)
            CtlBtnSetChecked(button, true);
        if (c.state.pushed)
            Push(button);
        if (c.state.disabled)
            FrameEnable(button, false);
        // The hover arrives after the disabling, so the last row shows that a button already
        // disabled does not light up under the pointer.
        if (c.hovered)
            Hover(button);
        Tick();
        const std::vector<Drawn> background = Layer(button, 0);
        ASSERT_EQ(1u, background.size()) << "no plain background or hover art under the look";
        EXPECT_EQ(Cell(c.art), background[0].texel);
        // The art fills the whole 120 x 40 frame and is not held inside the insets.
        EXPECT_EQ((GrRect{0, 0, 120, 40}), background[0].rect);
        FrameDestroy(button);
    }
}

}  // namespace
