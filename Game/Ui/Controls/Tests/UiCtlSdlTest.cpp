// A dialog closed by real input: an Escape key pushed through SDL2, the window-message adapter and
// the event loop; the pad's close button pressed on an SDL2 virtual game controller.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/UiInput.h"
#include "Testing/SdlInput.h"

namespace {

class PrefsForSdl : public PrefTesting::PrefFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }

private:
    void TestBody() override {}
};

class UiCtlSdlTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_prefs.Start();
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("dialogs", 0, 0, &m_system, &m_id, &m_window), "");
    }
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FrameInputTest::TearDown();
        m_prefs.Stop();
    }
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }
    HFrame Dialog() {
        const HFrame dialog = Place(m_root, {100, 100, 400, 300});
        FrameSubclass(dialog, UiCtlDlgProc, UI_CTL_DLG_STYLE_CLOSE);
        return dialog;
    }

    PrefsForSdl m_prefs;
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
};

TEST_F(UiCtlSdlTest, EscapeFromSdlClosesADialogUnlessPreference69KeepsItOpen) {
    const HFrame kept = [&] {
        PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, true);
        return Dialog();
    }();
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    Pump();
    EXPECT_TRUE(FrameIsValid(kept));
    FrameDestroy(kept);

    PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, false);
    const HFrame dialog = Dialog();
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    Pump();
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Pad button 2 carries the close action under the default maps; it reaches the dialog through the
// platform's gamepad reader, the event loop and the frame system's gamepad part.
TEST_F(UiCtlSdlTest, ThePadsCloseButtonFromSdlClosesADialog) {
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
        const HFrame dialog = Dialog();
        Pump();
        ASSERT_TRUE(FrameIsValid(dialog));
        pad.Button(SDL_CONTROLLER_BUTTON_B, true);
        Pump();
        pad.Button(SDL_CONTROLLER_BUTTON_B, false);
        Pump();
        EXPECT_FALSE(FrameIsValid(dialog));
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
    }
    Pump();
    EvtSetGamepadSource(EvtTesting::NoPads);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

}  // namespace
