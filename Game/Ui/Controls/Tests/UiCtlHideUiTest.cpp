// The hide-interface button driven by real input: keys, mouse buttons and motion pushed through
// SDL2, and a button of an SDL2 virtual game controller, reach it through the window-message
// adapter, the platform's gamepad reader and the event loop.
// Its one-second delay and the countdown run on the frame timers and updates the test steps.
#include "Base/Os/Input/OsInput.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/UiInput.h"
#include "Testing/SdlInput.h"

namespace {

class PrefsForHide : public PrefTesting::PrefFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }

private:
    void TestBody() override {}
};

// Input events are watched from inside the event context, so the test acts there too: a frame
// that holds F1 to F4 arms, destroys, disarms and replaces the hide-interface button.
HFrame s_hide;
HFrame s_first;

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

class UiCtlHideUiTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_prefs.Start();
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("hide", 0, 0, &m_system, &m_id, &m_window), "");
        // Pointer positions are fractions of the client size; until the window reports one, every
        // position is the same point and motion is no motion.
        SDL_Event size = {};
        size.type = SDL_WINDOWEVENT;
        size.window.windowID = m_id;
        size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        size.window.data1 = 320;
        size.window.data2 = 240;
        ASSERT_EQ(1, SDL_PushEvent(&size));
        Pump();
        m_driver = FrameCreate(m_root, 0, 9, DriverProc, nullptr, nullptr);
        for (uint32_t i = 0; i < 4; ++i)
            FrameRegisterKey(m_driver, FRAME_KEY_F1 + i, 0);
        s_hide = FrameCreate(m_root, 0, 7, UiCtlHideUiProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (FrameIsValid(s_hide))
            Press(SDL_SCANCODE_F2, SDLK_F2);
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FrameInputTest::TearDown();
        m_prefs.Stop();
        s_hide = s_first = 0;
    }
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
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

    PrefsForHide m_prefs;
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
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
