// The hide-interface button driven by real input: keys, mouse buttons and motion pushed through
// SDL2, and a button of an SDL2 virtual game controller, reach it through the window-message
// adapter, the platform's gamepad reader and the event loop.
// Its one-second delay and the countdown run on the frame timers and updates the test steps.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/UiInput.h"
#include "Testing/CodedTree.h"

#include <string>

namespace {

// Input events are watched from inside the event context, so the test acts there too: a frame
// that holds F1 to F4 arms, destroys, disarms and replaces the hide-interface button.
HFrame s_hide;
HFrame s_first;

// The label the button was given last, as a tree of its coded text.
constexpr uint32_t BTN_MSG_SET_CODED = 92;
std::string s_label;
uint32_t LabelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == BTN_MSG_SET_CODED && data)
        s_label = Testing::CodedTree(static_cast<CodedString>(data));
    return FrameDefProc(hdr, data, out);
}

uint32_t DriverProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_KEY_DOWN)
        return FrameDefProc(hdr, data, out);
    switch (static_cast<const FrameKeyMsg*>(data)->key - FRAME_KEY_F1) {
        case 0:
            CtlBtnSetChecked(s_hide, true);
            break;
        case 1:
            FrameDestroy(s_hide);
            break;
        case 2:
            CtlBtnSetChecked(s_hide, false);
            break;
        case 3:
            s_first = s_hide;
            s_hide = FrameCreate(FrameGetParent(hdr.frameId), 0, 8, UiCtlHideUiProc, nullptr, nullptr);
            break;
        default:
            break;
    }
    return 0;
}

class UiCtlHideUiTest : public UiTesting::UiSdlTest {
protected:
    UiCtlHideUiTest() : UiSdlTest("hide") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        if (HasFatalFailure())
            return;
        m_driver = FrameCreate(m_root, 0, 9, DriverProc, nullptr, nullptr);
        for (uint32_t i = 0; i < 4; ++i)
            FrameRegisterKey(m_driver, FRAME_KEY_F1 + i, 0);
        s_hide = FrameCreate(m_root, 0, 7, UiCtlHideUiProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (FrameIsValid(s_hide))
            Press(SDL_SCANCODE_F2, SDLK_F2);
        UiSdlTest::TearDown();
        s_hide = s_first = 0;
    }
    void Press(SDL_Scancode code, SDL_Keycode sym) {
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, code, sym));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, code, sym));
        Pump();
    }
    // Steps one frame as the loop runs it: the per-frame update, then the frame timers.
    void Seconds(float seconds) {
        FrameUpdateMsg msg = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &msg, nullptr);
        FrameTimersRun(seconds);
    }
    void Motion(int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_id;
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Pump();
    }
    bool Hidden() { return !FrameIsRenderOverride() && !FrameIsCursorShown(); }
    bool Shown() { return FrameIsRenderOverride() && FrameIsCursorShown(); }
    // One second's wait, then the count of ten: shown until its last second ends.
    void ToHidden() {
        Seconds(1);
        for (int i = 0; i < 9; ++i) {
            Seconds(1);
            ASSERT_TRUE(Shown()) << i;
        }
        Seconds(1);
        ASSERT_TRUE(Hidden());
    }

    HFrame m_driver = 0;
};

TEST_F(UiCtlHideUiTest, KeysMouseButtonsAndMotionBringTheInterfaceBackAtOnce) {
    ASSERT_TRUE(Shown());
    ASSERT_EQ(s_hide, UiCtlHideUiGetFrame());
    Press(SDL_SCANCODE_F1, SDLK_F1);
    ASSERT_TRUE(CtlBtnIsChecked(s_hide));
    ToHidden();
    Press(SDL_SCANCODE_A, SDLK_a);
    EXPECT_TRUE(Shown());

    ToHidden();
    SDL_Event press = {};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = m_id;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.x = 30;
    press.button.y = 40;
    ASSERT_EQ(1, SDL_PushEvent(&press));
    press.type = SDL_MOUSEBUTTONUP;
    press.button.state = SDL_RELEASED;
    ASSERT_EQ(1, SDL_PushEvent(&press));
    Pump();
    EXPECT_TRUE(Shown()) << "button";

    ToHidden();
    Motion(200, 100);
    EXPECT_TRUE(Shown()) << "motion";

    // Input restarts the wait: a second after it the count begins again from ten.
    Seconds(0.5f);
    Seconds(0.5f);
    for (int i = 0; i < 9; ++i)
        Seconds(1);
    EXPECT_TRUE(Shown());
    Seconds(1);
    EXPECT_TRUE(Hidden());
    Press(SDL_SCANCODE_F2, SDLK_F2);  // destroyed while hidden: shown again
    EXPECT_FALSE(FrameIsValid(s_hide));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(0u, UiCtlHideUiGetFrame());
}

// The count reads as the label, a space and the minutes and seconds left (text 1130 with two
// two-digit numbers), from ten down; input puts the plain label back.
TEST_F(UiCtlHideUiTest, TheCountShowsTheLabelASpaceAndTheTimeLeft) {
    FrameSubclass(s_hide, LabelProc, 0);
    s_label.clear();
    Press(SDL_SCANCODE_F1, SDLK_F1);
    ASSERT_TRUE(CtlBtnIsChecked(s_hide));
    Seconds(1);
    EXPECT_EQ("50513 + 8(' ') + 1130('00', '10')", s_label);
    Seconds(1);
    EXPECT_EQ("50513 + 8(' ') + 1130('00', '09')", s_label);
    Press(SDL_SCANCODE_A, SDLK_a);
    EXPECT_EQ("50513", s_label);
}

TEST_F(UiCtlHideUiTest, ASecondButtonReplacesTheFirstAndUncheckingStopsTheWatch) {
    Press(SDL_SCANCODE_F4, SDLK_F4);
    EXPECT_FALSE(FrameIsValid(s_first));
    EXPECT_EQ(s_hide, UiCtlHideUiGetFrame());
    Press(SDL_SCANCODE_F1, SDLK_F1);
    Press(SDL_SCANCODE_F3, SDLK_F3);
    for (int i = 0; i < 12; ++i)
        Seconds(1);
    EXPECT_TRUE(Shown());
    Press(SDL_SCANCODE_F1, SDLK_F1);
    ToHidden();
}

// The pad reaches the button through the platform's gamepad reader and the event loop.
TEST_F(UiCtlHideUiTest, APadButtonBringsTheInterfaceBack) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // The test's window never takes the keyboard focus on a display without a window manager, and
    // SDL drops pad presses for programs without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    EvtSetGamepadSource(nullptr);
    {
        Testing::VirtualPad pad;
        ASSERT_TRUE(pad.Ok()) << SDL_GetError();
        FrameGamepadEnable();
        UiInputInstallDefaultMaps();
        Press(SDL_SCANCODE_F1, SDLK_F1);
        ToHidden();
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        Pump();
        // Back at once; the cursor stays off while the pad drives the frames, and returns with the
        // mouse once the pad has been quiet for a second: the button's own hide was undone.
        EXPECT_TRUE(FrameIsRenderOverride());
        EXPECT_TRUE(FrameIsGamepadMode());
        pad.Button(SDL_CONTROLLER_BUTTON_A, false);
        Pump();
        m_loop.clock.Advance(1000);
        Motion(150, 120);
        EXPECT_TRUE(Shown());
        ToHidden();
    }
    Pump();
    EvtSetGamepadSource(EvtTesting::NoPads);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    SDL_ResetHint(SDL_HINT_JOYSTICK_HIDAPI);
}

}  // namespace
