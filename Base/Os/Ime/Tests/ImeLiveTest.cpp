// The live input method: a real input-method daemon (ibus with its Hangul engine) on a virtual X
// display composes Korean in an SDL2 window; keys come in through XTest. What reaches the input
// queue must be the composition records, each syllable committed once, never as characters.
#include "Base/Os/Ime/Ime.h"

#include "Base/Os/Mem.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Process.h"
#include "Testing/SdlInput.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A session bus and an input-method daemon of the test's own, stopped with the object.
class ImeDaemons {
public:
    ImeDaemons() = default;
    ~ImeDaemons() {
        if (m_ibus)
            Testing::RunProcess({"/usr/bin/ibus", "exit"}, {}, 5000);
        if (m_dbusPid > 0)
            kill(m_dbusPid, SIGTERM);
    }
    // Empty on success, else what failed.
    std::string Start() {
        Testing::ProcessResult dbus = Testing::RunProcess(
            {"/usr/bin/dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, {}, 10000);
        if (!dbus.exited || dbus.exitCode)
            return "dbus-daemon: " + dbus.err;
        const size_t nl = dbus.out.find('\n');
        m_dbusAddress = Trim(dbus.out.substr(0, nl));
        m_dbusPid = std::atoi(dbus.out.c_str() + nl + 1);
        m_env.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_dbusAddress.c_str());
        Testing::ProcessResult ibus = Testing::RunProcess(
            {"/usr/bin/ibus-daemon", "--daemonize", "--panel=disable", "--emoji-extension=disable"}, {},
            10000);
        if (!ibus.exited || ibus.exitCode)
            return "ibus-daemon: " + ibus.err;
        m_ibus = true;
        // Clients find the daemon through its address file below XDG_CONFIG_HOME, per display.
        // The daemon answers once it is up; the engine then starts in Hangul mode (settings file).
        const bool engine = Testing::WaitUntil(
            [] {
                Testing::RunProcess({"/usr/bin/ibus", "engine", "hangul"}, {}, 5000);
                return Trim(Testing::RunProcess({"/usr/bin/ibus", "engine"}, {}, 5000).out) == "hangul";
            },
            10000);
        return engine ? "" : "the Hangul engine did not become active";
    }

private:
    std::string m_dbusAddress;
    int m_dbusPid = -1;
    bool m_ibus = false;
    std::deque<Testing::EnvScope> m_env;
};

struct LiveComposition {
    uint32_t selStart, selEnd, caret, composing;
    std::u16string text;
};
LiveComposition ReadLiveComposition(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    uint32_t header[8];
    memcpy(header, p, sizeof(header));
    std::u16string text(header[6] / 2, u'\0');
    memcpy(text.data(), p + 32, header[6]);
    if (!text.empty())
        text.pop_back();
    return {header[0], header[1], header[2], header[3], text};
}

void TypeHangul() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* system = SDL_CreateWindow("ime-live", 0, 0, 320, 200, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(system) << SDL_GetError();
    HOsWnd const window = reinterpret_cast<HOsWnd>(uintptr_t(0x3000));
    OsMsgBindWindow(window, SDL_GetWindowID(system), Testing::InputDeviceProc, nullptr);
    Testing::DrainInputQueue();

    ImeInitialize();
    ImeAttachWindow(window);
    ImeEnable(window);
    SDL_StartTextInput();
    ImeSetTextRect(10, 10, 12, 30);

    std::vector<LiveComposition> compositions;
    std::vector<OsInputEvent> others;
    auto pump = [&] {
        // One message at a time: a composition record's block is made from the state when the
        // record is read.
        OsMsg msg;
        while (OsMsgPeek(&msg, true)) {
            OsMsgDispatch(msg);
            for (OsInputEvent& e : Testing::ReadInputRecords()) {
                if (e.kind == OS_INPUT_IME_COMPOSITION && e.payload)
                    compositions.push_back(ReadLiveComposition(e.payload));
                else
                    others.push_back(e);
                MemFree(e.payload);
            }
        }
    };
    // Keyboard focus on the window before any key.
    Testing::WaitUntil(
        [&] {
            pump();
            return SDL_GetKeyboardFocus() == system;
        },
        2000);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            Testing::RunProcess({"/usr/bin/xdotool", "search", "--name", "ime-live", "windowfocus", "--sync"},
                                {}, 3000);
            pump();
            return SDL_GetKeyboardFocus() == system;
        },
        5000));
    pump();
    others.clear();

    Testing::ProcessResult keys = Testing::RunProcess(
        {"/usr/bin/xdotool", "key", "--delay", "60", "d", "k", "s", "s", "u", "d", "d", "k"}, {}, 10000);
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    const bool done = Testing::WaitUntil(
        [&] {
            pump();
            return !compositions.empty() && compositions.back().text == u"\uc548\ub155\uc544";
        },
        5000);

    ImeDestroy(window);
    SDL_StopTextInput();
    OsMsgUnbindWindow(window);
    SDL_DestroyWindow(system);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    std::string seen;
    for (const LiveComposition& c : compositions)
        seen += Testing::Utf8(c.text.c_str()) + (c.composing ? "* " : " ");
    std::string chars;
    for (const OsInputEvent& e : others)
        chars += std::to_string(e.kind) + ":" + std::to_string(e.value) + " ";
    ASSERT_TRUE(done) << "compositions seen: " << seen << "; other records: " << chars;
    const LiveComposition& last = compositions.back();
    EXPECT_EQ(last.composing, 1u);
    EXPECT_EQ(last.selStart, 2u);
    EXPECT_EQ(last.selEnd, 3u);
    // Each syllable committed once: the committed text only ever grows by one syllable.
    std::vector<std::u16string> committed;
    for (const LiveComposition& c : compositions) {
        const std::u16string fixed = c.text.substr(0, c.selStart);
        if (committed.empty() ? !fixed.empty() : fixed != committed.back())
            committed.push_back(fixed);
    }
    EXPECT_EQ(committed, (std::vector<std::u16string>{u"\uc548", u"\uc548\ub155"}));
    // The keys belonged to the input method: no characters, no key-downs.
    for (const OsInputEvent& e : others) {
        EXPECT_NE(e.kind, OS_INPUT_CHAR) << e.value;
        EXPECT_NE(e.kind, OS_INPUT_KEY_DOWN) << e.value;
    }
}

// The session bus and input-method daemon must exist before the process first starts SDL2's video
// (it connects to the bus once), so the typing half runs in a fresh copy of this program.
constexpr char IME_LIVE_CHILD[] = "HV_IME_LIVE_CHILD";

TEST(ImeLive, HangulComposesThroughTheSystemInputMethod) {
    if (getenv(IME_LIVE_CHILD)) {
        TypeHangul();
        return;
    }
    Testing::TempDir dir;
    Testing::XvfbDisplay display;
    ASSERT_TRUE(display.Running()) << display.Error();
    {
        std::ofstream settings;
        Testing::RunProcess({"/bin/mkdir", "-p", dir.File("config/glib-2.0/settings")});
        settings.open(dir.File("config/glib-2.0/settings/keyfile"));
        settings << "[org/freedesktop/ibus/engine/hangul]\ninitial-input-mode='hangul'\n";
    }
    Testing::EnvScope displayEnv("DISPLAY", display.Name().c_str());
    Testing::EnvScope configEnv("XDG_CONFIG_HOME", dir.File("config").c_str());
    Testing::EnvScope cacheEnv("XDG_CACHE_HOME", dir.File("cache").c_str());
    Testing::EnvScope settingsEnv("GSETTINGS_BACKEND", "keyfile");
    Testing::EnvScope moduleEnv("SDL_IM_MODULE", "ibus");
    ImeDaemons daemons;
    const std::string failed = daemons.Start();
    ASSERT_EQ(failed, "");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const Testing::ProcessResult child =
        Testing::RunProcess({self, "--gtest_filter=ImeLive.HangulComposesThroughTheSystemInputMethod"},
                            {std::string(IME_LIVE_CHILD) + "=1"}, 60000);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// The adapter on SDL2's dummy video driver with pushed text-editing events: what it makes of
// them for a window whose input method is on, and off.
class ImeSdlAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("ime", 0, 0, &m_system, &m_id, &m_window), "");
        Testing::DrainInputQueue();
        ImeInitialize();
        ImeAttachWindow(m_window);
        ImeEnable(m_window);
        Read();
    }
    void TearDown() override {
        ImeDestroy(m_window);
        Read();
        OsMsgUnbindWindow(m_window);
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // One message at a time through the device procedure; the messages, and the compositions and
    // other records the queue makes of them.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> messages;
        OsMsg msg;
        while (OsMsgPeek(&msg, true)) {
            messages.push_back(msg.message);
            if (msg.message == WM_KEYDOWN)
                m_keyWParams.push_back(msg.wParam);
            OsMsgDispatch(msg);
            for (OsInputEvent& e : Testing::ReadInputRecords()) {
                if (e.kind == OS_INPUT_IME_COMPOSITION && e.payload)
                    m_compositions.push_back(ReadLiveComposition(e.payload));
                else if (e.kind == OS_INPUT_CHAR)
                    m_chars.push_back(char16_t(e.value));
                MemFree(e.payload);
            }
        }
        return messages;
    }
    void Editing(const char* utf8, int32_t cursor) {
        SDL_Event e = {};
        if (strlen(utf8) < SDL_TEXTEDITINGEVENT_TEXT_SIZE) {
            e.type = SDL_TEXTEDITING;
            e.edit.windowID = m_id;
            strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
            e.edit.start = cursor;
        } else {
            e.type = SDL_TEXTEDITING_EXT;
            e.editExt.windowID = m_id;
            e.editExt.text = SDL_strdup(utf8);
            e.editExt.start = cursor;
        }
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }
    void Text(const char* utf8) { ASSERT_TRUE(Testing::PushSdlText(m_id, utf8)); }
    void KeyDown(SDL_Scancode scancode) { ASSERT_TRUE(Testing::PushSdlKey(m_id, true, scancode)); }

    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
    SDL_Window* m_system = nullptr;
    HOsWnd m_window = nullptr;
    uint32_t m_id = 0;
    std::vector<LiveComposition> m_compositions;
    std::u16string m_chars;
    std::vector<uint32_t> m_keyWParams;
};

TEST_F(ImeSdlAdapter, EditingBecomesCompositionsAndCommitsTheirResult) {
    // The cursor counts code points; the record counts UTF-16 units (the emoji takes two).
    Editing(
        "a\xf0\x9f\x98\x80"
        "b",
        2);
    EXPECT_EQ(Read(), (std::vector<uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION}));
    ASSERT_EQ(m_compositions.size(), 1u);
    EXPECT_EQ(m_compositions[0].text, u"a\U0001F600b");
    EXPECT_EQ(m_compositions[0].caret, 3u);
    EXPECT_EQ(m_compositions[0].composing, 1u);
    // A key while composing belongs to the input method.
    KeyDown(SDL_SCANCODE_F7);
    Read();
    EXPECT_EQ(m_keyWParams, std::vector<uint32_t>{VK_PROCESSKEY});
    EXPECT_EQ(OsMsgGetImeVirtualKey(), 0x76u);
    // Cleared, then committed: the commit is the composition's result, never characters.
    Editing("", 0);
    Text("xy");
    EXPECT_EQ(Read(), (std::vector<uint32_t>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(m_compositions.back().text, u"xy");
    EXPECT_EQ(m_compositions.back().selStart, 2u);
    EXPECT_TRUE(m_chars.empty());
    // Long compositions arrive whole.
    const std::string longText(40, 'q');
    Editing(longText.c_str(), 40);
    Read();
    EXPECT_EQ(m_compositions.back().text, u"xy" + std::u16string(40, u'q'));
    // Cleared without a commit: an empty composition, then its end.
    Editing("", 0);
    EXPECT_EQ(Read(), (std::vector<uint32_t>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(m_compositions.back().text, u"xy");
    // Text outside a composition stays characters.
    Text("z");
    Read();
    EXPECT_EQ(m_chars, u"z");
}

TEST_F(ImeSdlAdapter, DisabledWindowGetsCharactersAndLosesItsComposition) {
    Editing("ab", 2);
    Read();
    ImeDisable(m_window);
    EXPECT_EQ(Read(), (std::vector<uint32_t>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(m_compositions.back().composing, 0u);
    Editing("cd", 2);
    Text("c");
    EXPECT_EQ(Read(), std::vector<uint32_t>{WM_CHAR});
    EXPECT_EQ(m_chars, u"c");
    // Cancelling a composition ends it without a result. (The first one was dropped while the
    // window had no context: the layer's copy keeps it until the edit control sets its text.)
    ImeEnable(m_window);
    Editing("ef", 2);
    Read();
    EXPECT_EQ(m_compositions.back().text, u"abef");
    ImeCancelComposition(m_window);
    EXPECT_EQ(Read(), (std::vector<uint32_t>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(m_compositions.back().text, u"ab");
    EXPECT_EQ(m_compositions.back().composing, 0u);
}

}  // namespace
