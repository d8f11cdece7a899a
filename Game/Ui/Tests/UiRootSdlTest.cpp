// The root frame's keys pressed on the keyboard: SDL2 key events on a real window reach it through
// the window-message adapter, the event loop and the default key bindings (Print Screen takes a
// picture, Right Ctrl shows English while held, Ctrl+Shift+H hides and shows the interface,
// Shift+F10 turns the debug display on and off).
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/Gr.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiRoot.h"
#include "Game/Ui/UiScreen.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

namespace uirootsdltest {
namespace {

// The root lives in the event context, so the test makes and ends it there: a frame of its own
// hears F5 (make the interface's context and the root), F6 (end both), F7 (the player's language
// becomes the second) and F8 (the picture is taken, as after a drawn frame).
HFrame s_rootFrame;

uint32_t DriverProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != FRAME_MSG_KEY_DOWN)
        return FrameDefProc(hdr, data, out);
    switch (static_cast<const FrameKeyMsg*>(data)->key) {
        case FRAME_KEY_F1 + 4:
            UiContextCreate();
            s_rootFrame = FrameCreate(FrameGetParent(hdr.frameId), 0, 0, UiRootProc, nullptr, u"Root");
            break;
        case FRAME_KEY_F1 + 5:
            FrameDestroy(s_rootFrame);
            FrameRunQueuedDeletes();
            UiContextDestroy();
            s_rootFrame = 0;
            break;
        case FRAME_KEY_F1 + 6:
            EXPECT_TRUE(UiLanguageSet(2, UI_LANGUAGE_USE_TEXT, nullptr));
            break;
        case FRAME_KEY_F1 + 7:
            UiScreenCapture();
            break;
        default:
            break;
    }
    return 0;
}

class UiRootSdlTest : public UiTesting::UiSdlTest {
protected:
    UiRootSdlTest() : UiSdlTest("root keys") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        if (HasFatalFailure())
            return;
        m_data = std::make_unique<Testing::EnvScope>("XDG_DATA_HOME", m_dir.Path().c_str());
        m_config = std::make_unique<Testing::EnvScope>("XDG_CONFIG_HOME", m_dir.File("config").c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        m_recorder.modes = {{800, 600, 24, 60}};
        GrDeviceSetInterfaceChoice(m_recorder.InterfaceId());
        ASSERT_TRUE(UiCreateDevice(&m_device, false, nullptr));
        FrameSetKeyRemapTable(FRAME_KEYS, ConstKeyGetDefaultBindings());
        m_driver = FrameCreate(m_root, 0, 9, DriverProc, nullptr, nullptr);
        for (uint32_t i = 4; i < 8; ++i)
            FrameRegisterKey(m_driver, FRAME_KEY_F1 + i, 0);
        Press(SDL_SCANCODE_F5, {});
    }
    void TearDown() override {
        if (s_rootFrame)
            Press(SDL_SCANCODE_F6, {});
        const uint32_t none[FRAME_KEYS] = {};
        FrameSetKeyRemapTable(FRAME_KEYS, none);
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        GrDeviceSetInterfaceChoice(0);
        InstallDestroy();
        m_config.reset();
        m_data.reset();
        UiSdlTest::TearDown();
    }
    void Key(bool down, SDL_Scancode code, uint16_t mod = 0) {
        ASSERT_TRUE(Testing::PushSdlKey(m_id, down, code, SDLK_UNKNOWN, mod));
        Pump();
    }
    // A key pressed and let go with the modifier keys held around it.
    void Press(SDL_Scancode code, std::initializer_list<SDL_Scancode> modifiers) {
        for (SDL_Scancode m : modifiers)
            Key(true, m);
        Key(true, code);
        Key(false, code);
        for (SDL_Scancode m : modifiers)
            Key(false, m);
    }

    Testing::TempDir m_dir;
    std::unique_ptr<Testing::EnvScope> m_data;
    std::unique_ptr<Testing::EnvScope> m_config;
    Testing::GrRecorder m_recorder{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    HFrame m_driver = 0;
};

TEST_F(UiRootSdlTest, TheRootsKeysFromTheKeyboard) {
    ASSERT_TRUE(s_rootFrame);

    // Shift+F10: the debug display; F10 alone does nothing.
    Press(SDL_SCANCODE_F10, {});
    EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));
    Press(SDL_SCANCODE_F10, {SDL_SCANCODE_LSHIFT});
    EXPECT_NE(0u, GrDeviceGetDebugMode(nullptr));
    EXPECT_TRUE(UiRootNetGraphShown());
    Press(SDL_SCANCODE_F10, {SDL_SCANCODE_LSHIFT});
    EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));

    // Ctrl+Shift+H: the interface goes and comes back; Ctrl+H alone does nothing.
    ASSERT_TRUE(FrameIsRenderOverride());
    Press(SDL_SCANCODE_H, {SDL_SCANCODE_LCTRL});
    EXPECT_TRUE(FrameIsRenderOverride());
    Press(SDL_SCANCODE_H, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
    EXPECT_FALSE(FrameIsRenderOverride());
    Press(SDL_SCANCODE_H, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
    EXPECT_TRUE(FrameIsRenderOverride());

    // Right Ctrl held: English until it is let go.
    Press(SDL_SCANCODE_F7, {});
    Key(true, SDL_SCANCODE_RCTRL);
    EXPECT_EQ(0, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    Key(false, SDL_SCANCODE_RCTRL);
    EXPECT_EQ(2, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));

    // Print Screen: a picture waits for the next drawn frame, however often pressed.
    EXPECT_FALSE(UiScreenIsWaiting());
    Press(SDL_SCANCODE_PRINTSCREEN, {});
    Press(SDL_SCANCODE_PRINTSCREEN, {});
    EXPECT_TRUE(UiScreenIsWaiting());
    Press(SDL_SCANCODE_F8, {});
    EXPECT_FALSE(UiScreenIsWaiting());
}

}  // namespace
}  // namespace uirootsdltest
