// The live input method: a real input-method daemon (ibus with its Hangul engine) on a virtual X
// display composes Korean in an SDL2 window; keys come in through XTest. What reaches the input
// queue must be the composition records, each syllable committed once, never as characters.
#include "Base/Os/Ime/Ime.h"

#include "Base/Os/Mem.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>

#include <csignal>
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

struct Composition {
    uint32_t selStart, selEnd, caret, composing;
    std::u16string text;
};
Composition ReadComposition(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    uint32_t header[8];
    memcpy(header, p, sizeof(header));
    std::u16string text(header[6] / 2, u'\0');
    memcpy(text.data(), p + 32, header[6]);
    if (!text.empty())
        text.pop_back();
    return {header[0], header[1], header[2], header[3], text};
}

TEST(ImeLive, HangulComposesThroughTheSystemInputMethod) {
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

    std::vector<Composition> compositions;
    std::vector<OsInputEvent> others;
    auto pump = [&] {
        // One message at a time: a composition record's block is made from the state when the
        // record is read.
        OsMsg msg;
        while (OsMsgPeek(&msg, true)) {
            OsMsgDispatch(msg);
            for (OsInputEvent& e : Testing::ReadInputRecords()) {
                if (e.kind == OS_INPUT_IME_COMPOSITION && e.payload)
                    compositions.push_back(ReadComposition(e.payload));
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
    for (const Composition& c : compositions)
        seen += Testing::Utf8(c.text.c_str()) + (c.composing ? "* " : " ");
    ASSERT_TRUE(done) << "compositions seen: " << seen;
    const Composition& last = compositions.back();
    EXPECT_EQ(last.composing, 1u);
    EXPECT_EQ(last.selStart, 2u);
    EXPECT_EQ(last.selEnd, 3u);
    // Each syllable committed once: the committed text only ever grows by one syllable.
    std::vector<std::u16string> committed;
    for (const Composition& c : compositions) {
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

}  // namespace
