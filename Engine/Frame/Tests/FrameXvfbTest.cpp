// A real X server as the source: XTest key presses (xdotool) on a virtual display reach SDL2's
// X11 driver, the window-message adapter and the event loop, and land on the frames.
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Testing/Process.h"
#include "Testing/SdlInput.h"
#include "Testing/Xvfb.h"

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using FrameInputTesting::Received;
constexpr uint32_t XVFB_KEY_A = 65;
constexpr uint32_t XVFB_KEY_F5 = FRAME_KEY_F1 + 4;

class FrameXvfbTest : public FrameInputTesting::FrameInputTest {
protected:
    // In a child process: the X11 video driver stays out of the other tests.
    void TypeIntoFrames(HFrame edit, HFrame toolbar) {
        SDL_Window* system = nullptr;
        uint32_t id = 0;
        HOsWnd window = nullptr;
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("frames", 0, 0, &system, &id, &window), "");
        SDL_ShowWindow(system);
        SDL_RaiseWindow(system);
        SDL_SetWindowInputFocus(system);
        Pump();
        const Testing::ProcessResult typed = Testing::RunProcess(
            {Testing::FindProgram("xdotool"), "key", "--delay", "20", "shift+a", "F5"}, {}, 10000);
        ASSERT_TRUE(typed.exited && typed.exitCode == 0) << typed.exitCode << " " << typed.err;
        std::vector<Received> log;
        Testing::WaitUntil(
            [&] {
                Pump();
                for (const Received& r : Take())
                    log.push_back(r);
                return log.size() >= 7;
            },
            5000);
        std::vector<Received> expected = {
            {edit, FRAME_MSG_KEY_DOWN, FRAME_KEY_SHIFT_KEY, 0, EVT_MOD_SHIFT},
            {edit, FRAME_MSG_KEY_DOWN, XVFB_KEY_A, 0, EVT_MOD_SHIFT},
            {edit, FRAME_MSG_CHAR, u'A'},
            // xdotool lets go of Shift first.
            {edit, FRAME_MSG_KEY_UP, FRAME_KEY_SHIFT_KEY, 1, 0},
            {edit, FRAME_MSG_KEY_UP, XVFB_KEY_A, 1, 0},
            {toolbar, FRAME_MSG_KEY_DOWN, XVFB_KEY_F5, 0, 0},
            {toolbar, FRAME_MSG_KEY_UP, XVFB_KEY_F5, 1, 0},
        };
        EXPECT_EQ(expected, log);
        OsMsgUnbindWindow(window);
        SDL_DestroyWindow(system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // In a child process: the right button pressed on a frame, the pointer moved by 15, -7 pixels
    // while it is held, then released; the frame asks for the lock on its press when lock is set.
    void DragOnFrame(HFrame frame, bool lock) {
        SDL_Window* system = nullptr;
        uint32_t id = 0;
        HOsWnd window = nullptr;
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("drag", 0, 0, &system, &id, &window), "");
        // As a window the program makes: its size comes first, so that positions and motion are
        // fractions of it.
        OsMsgPost(window, WM_SIZE, SIZE_RESTORED, OsMsgMakeLong(320, 240));
        SDL_ShowWindow(system);
        SDL_RaiseWindow(system);
        // The lock needs the window in front with the keyboard.
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                SDL_SetWindowInputFocus(system);
                Pump();
                return OsMsgGetFocus() == window;
            },
            30000));
        uint32_t answer = ~0u;
        bool hiddenWhileHeld = false;
        spy.On(frame, FRAME_MSG_MOUSE_DOWN, [&](const FrameMsgHdr&, void*, void*, uint32_t* result) {
            answer = lock ? FrameIsInputDown(2) : 0;
            hiddenWhileHeld = SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
            *result = answer;
            return true;
        });
        const auto xdotool = [](std::vector<std::string> args) {
            args.insert(args.begin(), Testing::FindProgram("xdotool"));
            const Testing::ProcessResult done = Testing::RunProcess(args, {}, 10000);
            return done.exited && done.exitCode == 0;
        };
        // The pointer over the frame, seen by the window (a move made before the window showed is
        // made again).
        bool hovered = false;
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                if (!xdotool({"mousemove", "161", "120", "mousemove", "160", "120"}))
                    return false;
                Testing::WaitUntil(
                    [&] {
                        Pump();
                        for (const Received& r : Take())
                            hovered = hovered || (r.frame == frame && r.msg == FRAME_MSG_MOUSE_MOVE);
                        int32_t x = 0, y = 0;
                        return hovered && OsMsgGetCursorPos(&x, &y) && x == 160 && y == 120;
                    },
                    1000);
                return hovered;
            },
            30000));
        Pump();
        Take();
        ASSERT_TRUE(xdotool({"mousedown", "3"}));
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                Pump();
                return answer != ~0u;
            },
            30000));
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", "15", "-7"}));
        // 15 of 320 pixels and 7 of 240 upward, in the 1000 x 500 units of the screen.
        const Vec2 want = {46.875f, 14.583f};
        Vec2 delta = {}, pressed = {}, moved = {};
        uint32_t moves = 0;
        Testing::WaitUntil(
            [&] {
                Pump();
                for (const Received& r : Take()) {
                    if (r.frame != frame)
                        continue;
                    if (r.msg == FRAME_MSG_MOUSE_DOWN)
                        pressed = moved = {r.x, r.y};
                    if (r.msg == FRAME_MSG_MOUSE_DELTA)
                        delta = {delta.x + r.x, delta.y + r.y};
                    if (r.msg == FRAME_MSG_MOUSE_MOVE && pressed.x) {
                        moved = {r.x, r.y};
                        ++moves;
                    }
                }
                const Vec2 got = lock ? delta : Vec2{moved.x - pressed.x, moved.y - pressed.y};
                return got.x > want.x - 0.5f && got.y > want.y - 0.5f;
            },
            30000);
        if (lock) {
            EXPECT_EQ(1u, answer) << "the lock is taken";
            EXPECT_TRUE(hiddenWhileHeld) << "the pointer hides while locked";
            EXPECT_NEAR(want.x, delta.x, 0.01f);
            EXPECT_NEAR(want.y, delta.y, 0.01f);
            EXPECT_EQ(0u, moves) << "a locked pointer does not move";
        } else {
            EXPECT_FALSE(hiddenWhileHeld);
            EXPECT_EQ(0.0f, delta.x) << "no relative motion without the lock";
            EXPECT_NEAR(want.x, moved.x - pressed.x, 0.01f) << "a free pointer moves with the motion";
            EXPECT_NEAR(want.y, moved.y - pressed.y, 0.01f);
        }
        ASSERT_TRUE(xdotool({"mouseup", "3"}));
        bool released = false;
        Testing::WaitUntil(
            [&] {
                Pump();
                for (const Received& r : Take())
                    released = released || (r.msg == FRAME_MSG_MOUSE_UP && r.frame == frame && r.w0 == 2);
                return released;
            },
            30000);
        EXPECT_TRUE(released);
        int32_t x = 0, y = 0;
        Testing::WaitUntil(
            [&] {
                Pump();
                return OsMsgGetCursorPos(&x, &y) && x == (lock ? 160 : 175) && y == (lock ? 120 : 113);
            },
            30000);
        EXPECT_EQ(lock ? 160 : 175, x) << "a locked pointer comes back where it was pressed";
        EXPECT_EQ(lock ? 120 : 113, y);
        EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
        OsMsgUnbindWindow(window);
        SDL_DestroyWindow(system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void InChild(const std::function<void()>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
    }
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }
};

TEST_F(FrameXvfbTest, ShiftAAndF5TypedOnTheDisplayReachTheFocusAndTheToolbar) {
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    const HFrame edit = Place(m_root, {0, 0, 10, 10});
    const HFrame toolbar = Place(m_root, {0, 0, 10, 10});
    FrameSetFocus(edit);
    FrameRegisterKey(toolbar, XVFB_KEY_F5, 0);
    Take();
    InChild([&] { TypeIntoFrames(edit, toolbar); });
}

// A press that asks for the lock gets the pointer's motion as relative motion while the button is
// held, with the pointer hidden and still; the release brings it back where it was pressed. A press
// that does not ask sees the pointer move.
TEST_F(FrameXvfbTest, APressThatLocksTheMouseGetsRelativeMotionAndThePointerComesBack) {
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    // The system drops a click that comes within moments of the window taking the focus.
    Testing::EnvScope clickThrough("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    const HFrame turner = Place(m_root, {0, 0, 1000, 500}, FRAME_MOUSE_RIGHT | FRAME_MOUSE_HOVER);
    for (const bool lock : {true, false}) {
        SCOPED_TRACE(lock ? "locked" : "free");
        InChild([&] { DragOnFrame(turner, lock); });
    }
}

}  // namespace
