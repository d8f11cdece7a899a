/*
 * Drives CtlBtnProc with made-up mouse, key and message input and checks what it draws, measures
 * and notifies. Button() makes a frame with an optional label, Click() and Press() feed it input,
 * and Tick() lets it rebuild before Layer() is read. Notes() returns the notification codes heard
 * and empties them, so a check sees just what came since the one before. Skins are imitated by a
 * spy procedure laid over the button, which answers a message or passes it on.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <functional>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;

class CtlBtnTest : public CtlTest {
protected:
    // The default rectangle is 100 x 30. The insets of 4 on each side leave a 92 x 22 client, and
    // the expected rectangles below are worked out from that, so changing the default breaks them.
    HFrame Button(uint32_t styles, const char16_t* label = nullptr, Rect rect = {10, 10, 110, 40},
                  HFrame parent = 0) {
        const HFrame frame = Control(CtlBtnProc, styles, rect, nullptr, parent);
        if (label)
            CtlBtnSetText(frame, label);
        return frame;
    }
    // No frame is named here: finding the button that reacts to the key is part of what is tested.
    void Press(uint32_t key, uint32_t modifiers = 0) {
        FrameKeyDown(key, false, modifiers);
        FrameKeyUp(key, modifiers);
    }
    // A skin under the spy whose box is 12 x 10 with a gap of 3 after it.
    void SkinWithSmallBox(HFrame box) {
        FrameSubclass(box, Testing::CFrameSpy::Proc(2), 0);
        // A handler that returns true ends the message at the spy, so these sizes stand in place
        // of the button's own. The label then starts at 12 + 3 = 15.
        spy.On(box, 96, [](const FrameMsgHdr&, void*, void* out, uint32_t* result) {
            auto* m = static_cast<CtlBtnMetrics*>(out);
            m->boxHeight = 10;
            m->boxWidth = 12;
            m->gap = 3;
            *result = 0;
            return true;
        });
    }
    std::vector<HFrame> m_clicked;
    void Click(HFrame frame) {
        Mouse(frame, FRAME_MSG_MOUSE_DOWN, 5, 5);
        Mouse(frame, FRAME_MSG_MOUSE_UP, 5, 5);
    }
};

TEST_F(CtlBtnTest, TheDefaultLookFollowsTheButtonsState) {
    // Quad and label colours follow different parts of the state: pushed or checked sets the quad,
    // hovering also whitens the label, and disabling greys the label alone. Checked and hovered
    // together thus give the pushed quad, 0xff8080ff, under the hovered label, 0xffffffff.
    struct {
        const char* state;
        uint32_t styles;
        std::function<void(CtlBtnTest*, HFrame)> set;
        GrColor quad;
        GrColor label;
    } const cases[] = {
        {"plain", 0, [](CtlBtnTest*, HFrame) {}, 0xff404040, 0xffdcdcdc},
        {"hovered", 0, [](CtlBtnTest* t, HFrame f) { t->Hover(f, true); }, 0xff808080, 0xffffffff},
        {"pushed", 0, [](CtlBtnTest* t, HFrame f) { t->Mouse(f, FRAME_MSG_MOUSE_DOWN, 5, 5); }, 0xff8080ff,
         0xffdcdcdc},
        {"checked and hovered", 0,
         [](CtlBtnTest* t, HFrame f) {
             CtlBtnSetChecked(f, true);
             t->Hover(f, true);
         },
         0xff8080ff, 0xffffffff},
        {"disabled", 0, [](CtlBtnTest*, HFrame f) { FrameEnable(f, false); }, 0xff404040, 0xff808080},
    };
    for (const auto& c : cases) {
        const HFrame button = Button(c.styles, u"OK");
        c.set(this, button);
        Tick();
        const std::vector<Drawn> quad = Layer(button, 0);
        // An assertion rather than an expectation, because quad[0] below must exist.
        ASSERT_EQ(1u, quad.size()) << c.state;
        EXPECT_EQ(c.quad, quad[0].color) << c.state;
        // In frame coordinates the client is 4, 4 to 96, 26, and one unit less on each side gives
        // 5, 5 to 95, 25.
        EXPECT_EQ((GrRect{5, 5, 95, 25}), quad[0].rect) << c.state << ": the client rectangle inset by 1";
        const std::vector<Drawn> label = Layer(button, FRAME_LAYER_TEXT);
        ASSERT_EQ(1u, label.size()) << c.state;
        EXPECT_EQ(u"OK", label[0].text);
        EXPECT_EQ(c.label, label[0].color) << c.state;
        // The cases share one parent and one rectangle, so each button goes before the next is
        // made and leaves no state behind it.
        FrameDestroy(button);
    }
    const HFrame button = Button(0);
    FrameInsets insets = {};
    Send(button, FRAME_MSG_GET_CLIENT_RECT, &insets);
    EXPECT_EQ((std::vector<float>{4, 4, 4, 4}),
              (std::vector<float>{insets.left, insets.bottom, insets.right, insets.top}));
}

TEST_F(CtlBtnTest, ClicksNotifyOnReleaseOverTheButtonOnly) {
    const HFrame button = Button(0, u"Go");
    // Code 7 is the click; a plain button sends nothing else for a press and release.
    Click(button);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());

    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_TRUE(CtlBtnIsPushed(button));
    // The last argument is 0 for a point off the button, here x = 500 on a frame 100 wide, and 1
    // for the move back onto it.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 500, 5, 0, 0);
    EXPECT_FALSE(CtlBtnIsPushed(button)) << "dragged out: shown released";
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 5, 5, 0, 1);
    EXPECT_TRUE(CtlBtnIsPushed(button)) << "and pressed again";
    SendValue(button, 86, 0);
    EXPECT_TRUE(Notes().empty()) << "message 86 while held does nothing";
    // The press from above is still held, so this drag and release finish it outside and the click
    // is lost.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 500, 5, 0, 0);
    Mouse(button, FRAME_MSG_MOUSE_UP, 500, 5, 0, 0);
    EXPECT_TRUE(Notes().empty()) << "released outside";

    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 2);
    Mouse(button, FRAME_MSG_MOUSE_UP, 5, 5, 2);
    EXPECT_TRUE(Notes().empty()) << "right button";

    // With this style the click comes with the press, and the release must not add a second one.
    const HFrame onPress = Button(CTL_BTN_STYLE_CLICK_ON_PRESS);
    Mouse(onPress, FRAME_MSG_MOUSE_DOWN, 5, 5);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());
    Mouse(onPress, FRAME_MSG_MOUSE_UP, 5, 5);
    EXPECT_TRUE(Notes().empty());

    // The three ways to click are tried in turn: the mouse, message 86 and CtlBtnClick, whose
    // result of 0 reports that nothing was clicked.
    FrameEnable(button, false);
    Click(button);
    SendValue(button, 86, 0);
    EXPECT_EQ(0u, CtlBtnClick(button));
    EXPECT_TRUE(Notes().empty()) << "disabled";
}

TEST_F(CtlBtnTest, CheckBoxesToggleAndRadioGroupsAreBoundedByGroupStartsAndOtherFrames) {
    const HFrame box = Button(CTL_BTN_STYLE_CHECKBOX);
    // The first click checks the box (8) and the second unchecks it (9); in both, the change is
    // notified before the click (7).
    Click(box);
    Click(box);
    EXPECT_EQ((std::vector<uint32_t>{8, 7, 9, 7}), Notes());
    CtlBtnSetChecked(box, true);
    EXPECT_TRUE(CtlBtnIsChecked(box));
    EXPECT_TRUE(Notes().empty()) << "87 does not notify";

    // r0 | r1 r2 (group) r3 | spy | r4
    const HFrame group = Make(m_parent, 1);
    const uint32_t R = CTL_BTN_STYLE_RADIO;
    const HFrame r0 = Button(R, nullptr, {0, 0, 10, 10}, group);
    const HFrame r1 = Button(R | CTL_BTN_STYLE_GROUP, nullptr, {0, 0, 10, 10}, group);
    const HFrame r2 = Button(R, nullptr, {0, 0, 10, 10}, group);
    const HFrame r3 = Button(R, nullptr, {0, 0, 10, 10}, group);
    // A frame that is no radio button, placed between r3 and r4, ends the group even though r4 has
    // no group style of its own.
    Make(group, 1);
    const HFrame r4 = Button(R, nullptr, {0, 0, 10, 10}, group);
    // Setting the check by message leaves the neighbours alone, so all five are checked at once.
    // That is why the click on r2 finds it already checked and sends no 8, yet still clears r1 and
    // r3.
    for (HFrame r : {r0, r1, r2, r3, r4})
        CtlBtnSetChecked(r, true);
    // Drops what the set-up logged, so that the next Notes() holds the click alone.
    spy.TakeLog();
    Click(r2);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "a checked radio only clicks";
    auto checks = [&] {
        std::vector<bool> v;
        for (HFrame r : {r0, r1, r2, r3, r4})
            v.push_back(CtlBtnIsChecked(r));
        return v;
    };
    EXPECT_EQ((std::vector<bool>{true, false, true, false, true}), checks());
    // r1 was cleared by the click on r2, so this one sends 8 as well as 7. Walking forward it
    // clears r2; r0 lies before the group start and r4 beyond the other frame, so both stay
    // checked.
    Click(r1);
    EXPECT_EQ((std::vector<uint32_t>{8, 7}), Notes());
    EXPECT_EQ((std::vector<bool>{true, true, false, false, true}), checks())
        << "the group start walks nothing before itself";
}

TEST_F(CtlBtnTest, StyleKeysAndHotKeysClickTheButton) {
    const HFrame cancel = Button(CTL_BTN_STYLE_CANCEL);
    const HFrame ok = Button(CTL_BTN_STYLE_DEFAULT);
    const HFrame save = Button(0, u"_save");
    const HFrame report = Button(0, u"Re_port");
    Button(0, u"a_!");
    Button(0, u"none");
    // Notes() gives codes without their sender, so the child id is recorded at the parent.
    // Returning false lets the notification go on as usual.
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        m_clicked.push_back(static_cast<FrameNotifyData*>(data)->childId);
        return false;
    });
    struct {
        uint32_t key;
        uint32_t modifiers;
        HFrame clicked;
    } const cases[] = {
        {CTL_KEY_ESCAPE, 0, cancel},
        {CTL_KEY_ENTER, 0, ok},
        {CTL_KEY_NUMPAD_ENTER, 0, ok},
        {CTL_KEY_SPACE, 0, ok},
        {'S', 0, save},
        {'S', 1, save},
        {'P', 0, report},
        {'A', 0, 0},
        {'N', 0, 0},
    };
    for (const auto& c : cases) {
        m_clicked.clear();
        Press(c.key, c.modifiers);
        // Comparing whole vectors also catches a key that clicks twice, on the way down and again
        // on the way up. The key 'A' finds nothing because in "a_!" the underscore marks the '!',
        // and "none" marks no character.
        EXPECT_EQ(c.clicked ? std::vector<HFrame>{c.clicked} : std::vector<HFrame>{}, m_clicked)
            << "key " << c.key << " modifiers " << c.modifiers;
    }
    CtlBtnSetText(save, u"_Quit");
    m_clicked.clear();
    // Both presses go into one list: a single entry proves that the old key is dead and the new
    // one works.
    Press('S');
    Press('Q');
    EXPECT_EQ((std::vector<HFrame>{save}), m_clicked) << "a new label moves the hot key";
}

TEST_F(CtlBtnTest, MeasuresAFontSquareWidenedByTheWidthStyles) {
    const float font = FrameGetFontHeight(m_parent);
    // The two width bits don't add up: alone they give 3 and 4.5 font heights, and together 6. The
    // 8 added to both sizes is the inset of 4 on either side.
    struct {
        uint32_t styles;
        float factor;
    } const cases[] = {{0, 1}, {0x200000, 3}, {0x400000, 4.5f}, {0x600000, 6}};
    for (const auto& c : cases) {
        const HFrame button = Button(c.styles);
        EXPECT_EQ((Vec2{font * c.factor + 8, font + 8}), Measure(button)) << c.styles << ", with the insets";
    }
    const HFrame labelled = Button(0, u"Long label text");
    const Vec2 size = Measure(labelled);
    EXPECT_EQ(font + 8, size.y);
    // The label has 15 characters, each half a font height wide, so its 7.5 font heights exceed
    // the minimum of one.
    EXPECT_EQ(15 * font / 2 + 8, size.x) << "the text is wider than the minimum";
}

// A check box narrower than its box and the gap after it (a window squeezed small) leaves its label
// no room: the label's place is empty, never a reversed rectangle.
TEST_F(CtlBtnTest, ACheckBoxNarrowerThanItsBoxDrawsWithAnEmptyLabelPlace) {
    // The frame is 14 wide, so its client is 6, while the label would start at 15. Its left edge
    // has to be held back to the right edge, or x0 would pass x1.
    const HFrame box = Button(CTL_BTN_STYLE_CHECKBOX, u"Sound", {10, 10, 24, 40});
    SkinWithSmallBox(box);
    std::vector<GrRect> labels;
    spy.On(box, 95, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        labels.push_back(static_cast<FrameTextMsg*>(data)->rect);
        return false;
    });
    Tick();
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ(labels[0].x1, labels[0].x0);
    EXPECT_LT(labels[0].x1, 15.0f) << "the box and its gap take more than the whole width";
}

TEST_F(CtlBtnTest, ASkinDrawsTheCheckBoxAndLabelThroughTheHooks) {
    const HFrame box = Button(CTL_BTN_STYLE_CHECKBOX, u"Sound");
    SkinWithSmallBox(box);
    std::vector<std::pair<uint32_t, GrRect>> adds;
    std::vector<GrRect> labels;
    // Kind 0 is passed down and the button draws it; kind 1, the check box, is kept by the spy,
    // which is why layer 4 stays empty further on.
    spy.On(box, FRAME_MSG_ADD, [&](const FrameMsgHdr&, void* data, void*, uint32_t* result) {
        const auto* add = static_cast<FrameAddMsg*>(data);
        adds.push_back({add->kind, add->rect});
        *result = 0;
        return add->kind == 1;  // the skin draws the box itself
    });
    spy.On(box, 95, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        labels.push_back(static_cast<FrameTextMsg*>(data)->rect);
        return false;
    });
    Tick();
    ASSERT_EQ(2u, adds.size());
    EXPECT_EQ(0u, adds[0].first);
    EXPECT_EQ(1u, adds[1].first);
    // Laid out in the 92 x 22 client of the 100 x 30 frame, whose layers stand at the client's corner.
    EXPECT_EQ((GrRect{0, 6, 12, 16}), adds[1].second) << "the box centred across the client";
    EXPECT_TRUE(Layer(box, 4).empty()) << "the skin answered";
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ((GrRect{15, 0, 92, 22}), labels[0]) << "after the box and the gap";
    ASSERT_EQ(1u, Layer(box, FRAME_LAYER_TEXT).size()) << "the label still drawn below the skin";
    const float font = FrameGetFontHeight(box);
    // The five letters of the label take 2.5 font heights; the 15 for box and gap and the 8 for
    // the insets come on top.
    EXPECT_EQ((Vec2{std::max(5 * font / 2, font) + 15 + 8, font + 8}), Measure(box));

    // Message 93 takes a pointer to the flash period and a null pointer stops the flash. The label
    // is hidden at once, shown after 0.5, and hidden again after another 0.5; stopping in that
    // hidden phase must bring it back.
    float period = 0.5f;
    Send(box, 93, &period);
    Tick();
    EXPECT_TRUE(Layer(box, FRAME_LAYER_TEXT).empty()) << "starting the flash enters its set phase";
    Tick(0.5f);
    Tick();
    EXPECT_EQ(1u, Layer(box, FRAME_LAYER_TEXT).size()) << "after one period";
    Tick(0.5f);
    Tick();
    EXPECT_TRUE(Layer(box, FRAME_LAYER_TEXT).empty());
    Send(box, 93, nullptr);
    Tick();
    EXPECT_EQ(1u, Layer(box, FRAME_LAYER_TEXT).size()) << "stopping leaves the label shown";
}

}  // namespace
