// The game in this process as a player runs it: started by its own create handler in a window on a
// virtual X display, drawing through OpenGL ES on Mesa, its archive holding what the local server's
// file side hands out, and the local server's login and game sessions (the default session script)
// with its portal on 127.0.0.1. The player's keys and clicks go through SDL's event queue to the
// window. LogIn types the account and the password and logs in; the character list, its dialogs and
// Play are then the test's; EnterTheOutpost waits for the load screen and the game view. The
// milestones that start in the outpost derive from this fixture.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Url.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Download/Download.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiRoot.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/FilePeer.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/SdlInput.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"
#include "Testing/XvfbVideo.h"
#include "tools/VhLocalServer.h"
#include "tools/VhServerData.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MainTesting {

// Waits poll this long: the machine may be loaded.
inline constexpr uint32_t ENTER_WAIT_MS = 120000;
// The program's switch that loads the OpenGL ES libraries, which its initialisation sets.
inline constexpr uint32_t GLES_LIBRARIES_FLAG = 11;

class CLogInChooseCharacterEnter : public ::testing::Test {
protected:
    CLogInChooseCharacterEnter() : m_video(m_display, true) {}

    void SetUp() override {
        ASSERT_TRUE(m_display.Running()) << m_display.Error();
        ASSERT_TRUE(m_video.Started()) << m_video.Error();
        // A test before may have asked the event module to end without a loop that reset it: the
        // game's context would end as soon as it is made.
        ASSERT_EQ(0u, EvtContextCount());
        EvtResetForTests();
        m_data = std::make_unique<Testing::EnvScope>("XDG_DATA_HOME", m_dir.File("data").c_str());
        m_config = std::make_unique<Testing::EnvScope>("XDG_CONFIG_HOME", m_dir.File("config").c_str());
        // No name may reach the system's resolver.
        AddrLookupSetResolver([](const char*, uint32_t*, uint32_t, uint32_t* count) {
            *count = 0;
            return uint32_t(1);
        });
        ParamReset();
        MainResetForTests();
        MainSetLocalPrefsPath(Testing::Wide(m_dir.File("Prefs.ini")).c_str());

        // The archive holds what the local server's file side serves, as the start-up download
        // leaves it; nothing is left to download.
        ASSERT_TRUE(m_archive.Ok());
        Testing::FilePeerStore store(VH_SERVER_DEPEND_FILE_ID);
        VhServerAddFiles(&store);
        m_archive.HoldCommits(true);
        for (const Testing::FilePeerFile& file : store.Files())
            m_archive.Put(file.fileId, file.bytes);
        m_archive.HoldCommits(false);
        DownloadEnable(false);

        // The local server's login and game sessions on one port, and its portal.
        std::string error;
        ASSERT_TRUE(m_server.Start(
            ServerScript(), &error, [this](Testing::MsgPeerScript& script) { AddServerParts(&script); },
            true))
            << error;
        const uint16_t port = m_server.Port();

        // What the program's initialisation gives the game before it starts, as the run command's
        // switches ask: the login server with its port, the portal, no sound, no update window.
        UrlSetLanguage(0);
        ParamParseCommandLine(u"-nosound -nopatchui");
        ParamSetFlag(GLES_LIBRARIES_FLAG, 1);
        ParamSetString(PARAM_STRING_PORTAL, u"127.0.0.1");
        ParamSetValue(PARAM_VALUE_PORTAL_PORT, m_server.PortalPort());
        const std::string server = "127.0.0.1:" + std::to_string(port);
        GcConnSetLoginServer(Testing::Wide(server).c_str());
        InstallInit(INSTALL_STRINGS_ENGLISH, {0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        // The initialisation also makes the player's data folder, which the chat dumps' folder
        // is made below.
        char16_t userData[MAX_PATH];
        ASSERT_TRUE(InstallGetUserDataPath(userData, MAX_PATH));
        const uint32_t made = PathCreateDirectory(userData, PATH_CREATE_PARENTS);
        ASSERT_TRUE(made == PATH_CREATE_OK || made == PATH_CREATE_DIR_EXISTS) << made;
    }

    void TearDown() override {
        if (m_context) {
            // Ends the game as the player does; the context goes with its last frame.
            m_context = nullptr;
            EvtQuit();
            Frame();
        }
        // The servers' threads run in property contexts of their own, which count as contexts: they
        // stop first, then every context has ended.
        m_server.Stop();
        EXPECT_TRUE(Frames([] { return EvtContextCount() == 0; })) << EvtContextCount() << " contexts run on";
        PropContextSet(nullptr);
        DownloadEnable(true);
        InstallDestroy();
        PrefDestroy();
        PrefSetHost(nullptr);
        MainSetLocalPrefsPath(nullptr);
        GcConnSetLoginServer(u"");
        ParamReset();
        MainResetForTests();
        AddrLookupSetResolver(nullptr);
    }

    // The session script the local server runs, and host parts of a test's own beside it (before
    // the script is attached).
    virtual std::string ServerScript() const { return VhServerDefaultScript(); }
    virtual void AddServerParts(Testing::MsgPeerScript* script) { (void)script; }

    // Starts the game as the program does; its window shows the login screen once frames run.
    void Start() {
        const uint32_t before = EvtContextCount();
        m_context = EvtContextCreateInteractive(MainOnCreate, 0, nullptr, nullptr);
        m_loop.Run();
        // A start that fails ends the game's context at once (the game starts once per process).
        if (EvtContextCount() <= before)
            m_context = nullptr;
        ASSERT_TRUE(m_context && MainIsGameStarted()) << "the game did not start\n" << ClientLog();
        PropContextSet(m_context->m_property);
        ASSERT_TRUE(Frames([this] { return FindWindow(); })) << "the game's window";
    }

    // One frame: the window's messages, then the event loop a frame period on; the test's calls go
    // on in the game's context.
    void Frame() {
        Testing::XvfbVideo::Pump();
        m_loop.clock.Advance(17);
        m_loop.Run();
        if (m_context && EvtContextCount())
            PropContextSet(m_context->m_property);
    }
    // Frames until cond holds (checked in the game's context), within the wait's bound.
    bool Frames(const std::function<bool()>& cond, uint32_t limitMs = ENTER_WAIT_MS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (cond())
                return true;
            OsMsgWait(2);
        }
        return false;
    }

    // ---- Input as the player gives it ----

    // The game's window, as SDL knows it.
    bool FindWindow() {
        for (uint32_t id = 1; id < 64 && !m_windowId; ++id)
            if (SDL_Window* window = SDL_GetWindowFromID(id))
                if (std::string(SDL_GetWindowTitle(window)).find("Varnholt") != std::string::npos)
                    m_windowId = id;
        return m_windowId != 0;
    }
    void Press(SDL_Scancode key) {
        ASSERT_TRUE(Testing::PushSdlKey(m_windowId, true, key));
        Frame();
        ASSERT_TRUE(Testing::PushSdlKey(m_windowId, false, key));
        Frame();
    }
    // Text typed as a keyboard types it: each character's text between its key's press and release.
    void Type(const char* text) {
        ASSERT_TRUE(Testing::PushSdlTyped(m_windowId, text, [this] { Frame(); }));
    }
    // A click of the left button at window pixels (the display has 96 DPI: frame units).
    void Click(int x, int y) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, x, y));
        Frame();
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_windowId, true, x, y));
        Frame();
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_windowId, false, x, y));
        Frame();
    }
    // A frame's centre in window pixels: frames count y upwards from the bottom of the screen.
    static Vec2 Centre(HFrame frame) {
        const Rect rect = FrameGetFrameRect(frame);
        return Vec2{(rect.x0 + rect.x1) / 2, FrameGetScreenRect().y - (rect.y0 + rect.y1) / 2};
    }
    // A click in the middle of a shown frame, wherever the screen's forms placed it.
    void ClickFrame(HFrame frame) {
        ASSERT_TRUE(frame && FrameIsShown(frame)) << "the frame to click shows";
        const Vec2 at = Centre(frame);
        ASSERT_NO_FATAL_FAILURE(Click(int(at.x), int(at.y)));
    }

    // ---- The way in ----

    // The login screen shows; the account and the password typed, the login button clicked: the
    // portal's requests and the login session's 56 reach the server, and the character list opens.
    void LogIn() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_PREGAME_LOGIN && LoginPasswordField(); }))
            << "the login screen shows: state " << UiGetState() << ", scene " << Scene() << ", login "
            << FrameGetChild(Scene(), UI_PREGAME_CHILD_LOGIN) << "\n"
            << ClientLog();
        // The account field has the focus; the password field takes it when clicked.
        Type("player@example.com");
        const HFrame dialog = LoginPasswordField();
        const HFrame page = ActCtlLoginPageGetControl(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_PAGE));
        ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(page, ACT_CTL_LOGIN_CHILD_PASSWORD)));
        Type("secret");
        ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_LOGIN)));
        ASSERT_TRUE(Frames([this] { return Logged("login: received 56"); }))
            << "the login reaches the server";
        ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && SelectScreen(); }))
            << "the character list opens";
    }

    // Play's notification reached the state driver: the load screen (state 7), the game link, the
    // game session's arrival in the outpost, and the game view (state 8); a cut scene that plays on
    // arrival has ended.
    void EnterTheOutpost() {
        ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_LOADING || UiGetState() == UI_STATE_GAME; }))
            << "the load screen shows";
        ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_GAME; })) << "the game view shows";
        ASSERT_TRUE(Frames([] { return !CinematicCliIsPlaying(); })) << "the cut scene ends";
    }

    // ---- What the player sees ----

    // The interface's root among the top frame's children (others share its child code).
    static HFrame Root() {
        const HFrame any = FrameGetChild(0, 0);
        const HFrame top = any ? FrameGetParent(any) : 0;
        if (!top)
            return 0;
        for (HFrame child = FrameGetRelative(top, 1, 0); child; child = FrameGetRelative(top, 5, child))
            if (FrameHasClass(child, UiRootProc))
                return child;
        return 0;
    }
    static HFrame Scene() {
        return FrameGetChild(FrameGetChild(Root(), UI_ROOT_CHILD_GAME), UI_GAME_CHILD_PREGAME);
    }
    static HFrame SelectScreen() { return FrameGetChild(Scene(), UI_PREGAME_CHILD_LIST); }
    // The login dialog, which takes an automatic login's password.
    static HFrame LoginPasswordField() {
        const HFrame login = FrameGetChild(Scene(), UI_PREGAME_CHILD_LOGIN);
        return login ? FrameGetChild(login, UI_PREGAME_LOGIN_CHILD_PASSWORD) : 0;
    }
    // The window's pixels as the device drew them, top row first (0xAARRGGBB).
    std::vector<uint32_t> Capture(uint32_t* width, uint32_t* height) {
        *width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
        *height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
        std::vector<uint32_t> pixels(size_t(*width) * *height);
        GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, {*width, *height}, pixels.data());
        return pixels;
    }

    // The game's log lines, for a failure's message.
    std::string ClientLog() {
        std::string text;
        for (const auto& line : m_clientLog.Lines())
            text += line.text + "\n";
        return text;
    }
    // True once the server's script logged that line.
    bool Logged(const std::string& line) { return m_server.Logged(line); }
    size_t CountLogged(const std::string& line) { return m_server.CountLogged(line); }

    Testing::XvfbDisplay m_display{96};
    Testing::XvfbVideo m_video;
    Testing::TempDir m_dir;
    std::unique_ptr<Testing::EnvScope> m_data;
    std::unique_ptr<Testing::EnvScope> m_config;
    Testing::LogCapture m_clientLog;
    EvtTesting::CEvtTestLoop m_loop;
    Testing::TempArchive m_archive;
    VhLocalServer m_server;
    CEvtContext* m_context = nullptr;
    uint32_t m_windowId = 0;
};

}  // namespace MainTesting
