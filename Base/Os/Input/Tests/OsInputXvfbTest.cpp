// Real keys and mouse movement on a virtual X display, injected through the XTest extension
// (xdotool), with a switch to a French layout in between.
#include "Base/Os/Input/OsInput.h"

#include "Base/Os/Mem.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The suite shares one X server, and each test gets its own SDL window on it. Tools run as child
// processes and inject input into the server; Pump and PumpUntil then dispatch the messages made
// from it, and ReadAll takes the resulting records. Input is seen only while a test pumps, so
// pumping has to follow each tool.
class XvfbInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_display = new Testing::XvfbDisplay; }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override {
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs and
        // has to cope with what was not made.
        ASSERT_TRUE(s_display->Running()) << "no X display: " << s_display->Error();
        ASSERT_TRUE(Run({"xdotool", "version"})) << "xdotool missing";
        ASSERT_TRUE(Run({"setxkbmap", "-version"})) << "setxkbmap missing";
        // The layout belongs to the shared server, so one left by an earlier test would carry over
        // without this.
        ASSERT_TRUE(Run({"setxkbmap", "us"}));
        // SDL reads both variables while its video part starts, so they have to be set before
        // SDL_InitSubSystem. As members they also outlast the shutdown in TearDown.
        m_displayEnv = std::make_unique<Testing::EnvScope>("DISPLAY", s_display->Name().c_str());
        m_driverEnv = std::make_unique<Testing::EnvScope>("SDL_VIDEODRIVER", "x11");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        m_system = SDL_CreateWindow("input", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
        ASSERT_NE(nullptr, m_system) << SDL_GetError();
        m_window = reinterpret_cast<HOsWnd>(m_system);
        OsMsgBindWindow(m_window, SDL_GetWindowID(m_system), Testing::InputDeviceProc, nullptr);
        OsInputResetState();
        // The window is asked for at 0,0 with 320 by 240 pixels, so this point lies within it.
        ASSERT_TRUE(Run({"xdotool", "mousemove", "100", "100"}));
        // The focus is asked for again on each pass, since X refuses it to a window that is not
        // viewable yet.
        ASSERT_TRUE(PumpUntil([this] {
            SDL_SetWindowInputFocus(m_system);
            return OsMsgGetFocus() == m_window;
        })) << "the window never got the keyboard";
        Pump();
    }
    void TearDown() override {
        if (!m_system)
            return;
        // Messages still waiting are dispatched while the window is bound. The mouse is released
        // as well, because an assertion that fails during a capture leaves the test early.
        Pump();
        OsInputReleaseMouse();
        OsInputResetState();
        OsMsgUnbindWindow(m_window);
        SDL_DestroyWindow(m_system);
        // Shut before the display goes: losing the X server would end the process.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Runs a tool against the display; false when it fails or runs past 5 s.
    static bool Run(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (!pid) {
            // The first calls in SetUp come before m_displayEnv exists, so the child sets the
            // display itself.
            setenv("DISPLAY", s_display->Name().c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            // setxkbmap is also given the display as an option: "setxkbmap us" becomes "setxkbmap
            // -display", the display's name, then "us".
            if (args[0] == "setxkbmap")
                args.insert(args.begin() + 1, {"-display", s_display->Name()});
            // The pointers refer to the strings in args, so args must not change from here on.
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when execvp failed. _exit keeps the child from running on into the
            // tests or the parent's exit handlers, and the nonzero code makes Run return false.
            _exit(127);
        }
        for (int waited = 0; waited < 5000; waited += 5) {
            int status;
            // With WNOHANG the call returns 0 while the tool is still running. A tool ended by a
            // signal counts as failed, like one with a nonzero exit code.
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) && !WEXITSTATUS(status);
            usleep(5000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }

    // Dispatches messages until done holds, at most ms.
    static bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
        // The limit counts passes of 10 ms each, 300 by default. A wait that ends early still uses
        // up its pass, so the real time can be shorter. The queue is emptied before done is asked,
        // so done sees the effect of every message dispatched so far.
        for (int waited = 0; waited < ms; waited += 10) {
            OsMsg msg;
            while (OsMsgPeek(&msg, true))
                OsMsgDispatch(msg);
            if (done())
                return true;
            OsMsgWait(10);
        }
        return false;
    }
    // Whatever the server still sends after a step.
    static void Pump() {
        // The condition never holds, so all ten passes are used.
        PumpUntil([] { return false; }, 100);
    }
    static std::vector<OsInputEvent> ReadAll() { return Testing::ReadInputRecords(); }
    // Types keys and collects the records up to the last key-up.
    std::vector<OsInputEvent> Type(const char* keys, uint32_t keyUps) {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(Run({"xdotool", "key", "--clearmodifiers", keys}));
        std::vector<OsInputEvent> events;
        uint32_t ups = 0;
        // Reading removes the records, so each batch is kept at once. Alt+F4 needs a keyUps of 2,
        // one for each key; with fewer the loop runs to its limit and the check below fails.
        PumpUntil([&] {
            for (const OsInputEvent& event : ReadAll()) {
                events.push_back(event);
                ups += event.kind == OS_INPUT_KEY_UP;
            }
            return ups >= keyUps;
        });
        EXPECT_EQ(keyUps, ups) << keys;
        return events;
    }
    // Flattens the key and character records to pairs of kind and value. Typing a gives six
    // numbers. Other kinds are left out, so mouse records remaining from SetUp do not disturb a
    // comparison.
    static std::vector<uint32_t> Summary(const std::vector<OsInputEvent>& events) {
        std::vector<uint32_t> summary;
        for (const OsInputEvent& event : events) {
            if (event.kind == OS_INPUT_KEY_DOWN || event.kind == OS_INPUT_KEY_UP ||
                event.kind == OS_INPUT_CHAR) {
                summary.push_back(event.kind);
                summary.push_back(event.value);
            }
        }
        return summary;
    }

    static Testing::XvfbDisplay* s_display;
    std::unique_ptr<Testing::EnvScope> m_displayEnv;
    std::unique_ptr<Testing::EnvScope> m_driverEnv;
    SDL_Window* m_system = nullptr;
    HOsWnd m_window = nullptr;
};
Testing::XvfbDisplay* XvfbInput::s_display;

TEST_F(XvfbInput, KeyIdsStayPhysicalAcrossALayoutSwitch) {
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, 'A', OS_INPUT_CHAR, 'a', OS_INPUT_KEY_UP, 'A'}),
              Summary(Type("a", 1)));
    EXPECT_EQ(u'A', OsInputGetKeyChar('A'));
    EXPECT_EQ(u'Q', OsInputGetKeyChar('Q'));

    ASSERT_TRUE(Run({"setxkbmap", "fr"}));
    // The layout reaches the program through the server's mapping notice.
    PumpUntil([] { return OsInputGetKeyChar('Q') == u'A'; });
    // On the French layout the letter a sits on the key in the US Q position.
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, 'Q', OS_INPUT_CHAR, 'a', OS_INPUT_KEY_UP, 'Q'}),
              Summary(Type("a", 1)));
    // The French layout swaps A with Q and W with Z. The key ids keep naming the US positions, and
    // only the characters move.
    EXPECT_EQ(u'A', OsInputGetKeyChar('Q'));
    EXPECT_EQ(u'Q', OsInputGetKeyChar('A'));
    EXPECT_EQ(u'Z', OsInputGetKeyChar('W'));
    ASSERT_TRUE(Run({"setxkbmap", "us"}));
}

TEST_F(XvfbInput, EnterAndAltF4) {
    // The carriage return reaches the queue as a character but reads as the key alone.
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, OS_KEY_ENTER, OS_INPUT_KEY_UP, OS_KEY_ENTER}),
              Summary(Type("Return", 1)));
    // The tool lets go of the modifier first.
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, OS_KEY_ALT, OS_INPUT_KEY_UP, OS_KEY_ALT,
                                     OS_INPUT_KEY_UP, 35}),
              Summary(Type("alt+F4", 2)));
    // F4 alone gives both records with id 35, which shows that Alt is what suppressed the key-down
    // above.
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, 35, OS_INPUT_KEY_UP, 35}), Summary(Type("F4", 1)));
    // The character follows the shifted layout while the id stays that of the 1 key.
    EXPECT_EQ((std::vector<uint32_t>{OS_INPUT_KEY_DOWN, OS_KEY_SHIFT, OS_INPUT_KEY_DOWN, OS_KEY_0 + 1,
                                     OS_INPUT_CHAR, '!', OS_INPUT_KEY_UP, OS_KEY_SHIFT, OS_INPUT_KEY_UP,
                                     OS_KEY_0 + 1}),
              Summary(Type("shift+1", 2)));
}

TEST_F(XvfbInput, CapturedMouseMovesRelativelyAndComesBack) {
    int32_t startX, startY;
    ASSERT_TRUE(OsMsgGetCursorPos(&startX, &startY));
    ASSERT_TRUE(OsInputCaptureMouse());
    EXPECT_TRUE(OsInputCaptureMouse());  // already captured
    // Absolute moves from before the capture are thrown away here; one left over would fail the
    // check against OS_INPUT_MOUSE_MOVE below.
    Pump();
    ReadAll();
    // The double dash ends the options, so that -7 is read as a number.
    ASSERT_TRUE(Run({"xdotool", "mousemove_relative", "--", "15", "-7"}));
    int32_t dx = 0, dy = 0;
    uint32_t moves = 0;
    // The movement may arrive in several records, so the parts are added up until they reach 15
    // and -7.
    PumpUntil([&] {
        for (const OsInputEvent& event : ReadAll()) {
            EXPECT_NE(OS_INPUT_MOUSE_MOVE, event.kind);
            if (event.kind == OS_INPUT_MOUSE_RAW) {
                dx += event.x;
                dy += event.y;
                ++moves;
            }
        }
        return dx == 15 && dy == -7;
    });
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(15, dx);
    EXPECT_EQ(-7, dy);
    OsInputReleaseMouse();
    EXPECT_FALSE(OsInputIsMouseCaptured());
    int32_t x = 0, y = 0;
    // The pointer's return passes through the server, so the position is polled until it matches
    // the one taken before the capture.
    PumpUntil([&] { return OsMsgGetCursorPos(&x, &y) && x == startX && y == startY; });
    EXPECT_EQ(startX, x);
    EXPECT_EQ(startY, y);
}

}  // namespace
