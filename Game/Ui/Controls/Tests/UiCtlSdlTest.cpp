// A dialog closed by real input: an Escape key pushed through SDL2, the window-message adapter and
// the event loop; the pad's close button pressed on an SDL2 virtual game controller. A drop menu's
// list closed by SDL2 mouse clicks. The clipboard pasted into an edit box by Ctrl+V.
#include "Base/Os/Clipboard.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/UiInput.h"

namespace {

class UiCtlSdlTest : public UiTesting::UiSdlTest {
protected:
    UiCtlSdlTest() : UiSdlTest("dialogs") {}
    HFrame Dialog() {
        const HFrame dialog = Place(m_root, {100, 100, 400, 300});
        FrameSubclass(dialog, UiCtlDlgProc, UI_CTL_DLG_STYLE_CLOSE);
        return dialog;
    }

    // A click at a pixel of the 320 x 240 window (1000 x 500 units, y up).
    void Click(int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_id;
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = m_id;
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Pump();
    }
    void NextFrame() {
        FrameRenderMsg msg = {0.016f, 0.016f, 0};
        FrameBroadcastInternal(FRAME_MSG_RENDER, &msg, nullptr);
    }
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

// Ctrl+V pressed through SDL pastes the clipboard into the game's edit box without the marks
// (characters 1 to 9, the game's own markup, which would turn the text into something else once
// sent); a plain text goes in whole, and an edit that takes no pastes is left as it was.
TEST_F(UiCtlSdlTest, APasteFromTheClipboardLeavesTheMarksOut) {
    const struct {
        const char16_t* clipboard;
        uint32_t styles;
        const char16_t* text;
    } cases[] = {
        {u"a\x01"
         u"b\x09"
         u"c\x05",
         0, u"abc"},
        {u"plain, text", 0, u"plain, text"},
        {u"x\x02y", CTL_EDIT_STYLE_NO_PASTE, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styles);
        const HFrame edit = FrameCreate(m_root, c.styles | 0x1000, 6, UiCtlEditProc, nullptr, nullptr);
        FrameSetFocus(edit);
        OsClipboardSetText(c.clipboard);
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
        Pump();
        char16_t text[64] = {};
        CtlEditGetText(edit, text, 64);
        EXPECT_EQ(std::u16string(c.text), std::u16string(text));
        FrameDestroy(edit);
    }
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

// A click outside the open list closes it, and so does a click on the menu's button; either way a
// click on the button in the same frame does not open the list again. The next frame it does.
TEST_F(UiCtlSdlTest, SdlClicksCloseADropMenusListWithoutReopeningItThatFrame) {
    UiCtlDropMenuCreateParam param = {UiCtlDropMenuBtnProc, nullptr};
    const HFrame menu = FrameCreate(m_root, 0, 4, UiCtlDropMenuProc, &param, nullptr);
    HFrame button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    // The test's layout: the button takes the left button and hover over its rectangle. Pixels
    // (80, 60) and (200, 200) are units (250, 372.9) and (625, 81.2).
    FrameInputTesting::s_rects[Frame::FromId(button)] = {200, 350, 300, 400};
    FrameInputTesting::s_order.push_back(button);
    FrameSetMouseFlags(button, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    const auto list = [&] { return FrameGetChild(menu, UI_CTL_DROP_MENU_LIST); };

    Click(80, 60, SDL_BUTTON_MIDDLE);
    EXPECT_FALSE(list()) << "middle button";
    Click(80, 60);
    ASSERT_TRUE(list());
    Click(200, 200);
    EXPECT_FALSE(list()) << "outside";
    Click(80, 60);
    EXPECT_FALSE(list()) << "same frame";
    NextFrame();
    Click(80, 60);
    ASSERT_TRUE(list());
    Click(80, 60);
    EXPECT_FALSE(list()) << "on the button";
    NextFrame();
    Click(80, 60);
    EXPECT_TRUE(list());
    FrameDestroy(menu);
}

// A left click on a group header's name opens or closes the group; another button leaves it.
TEST_F(UiCtlSdlTest, ALeftClickOnAGroupHeadersNameTogglesTheGroup) {
    const HFrame header =
        FrameCreate(m_root, 0, 5, UiCtlGroupHeaderProc, const_cast<char16_t*>(TextEncodeId(100)), nullptr);
    const HFrame name = FrameGetChild(header, UI_CTL_GROUP_HEADER_NAME);
    ASSERT_TRUE(name);
    FrameInputTesting::s_rects[Frame::FromId(name)] = {200, 350, 300, 400};
    FrameInputTesting::s_order.push_back(name);
    FrameSetMouseFlags(name, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    const auto open = [&] {
        uint32_t value = 0;
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &value);
        return value;
    };
    ASSERT_EQ(0u, open());
    Click(80, 60, SDL_BUTTON_RIGHT);
    EXPECT_EQ(0u, open());
    Click(80, 60);
    EXPECT_EQ(1u, open());
    Click(80, 60);
    EXPECT_EQ(0u, open());
    FrameDestroy(header);
}

}  // namespace
