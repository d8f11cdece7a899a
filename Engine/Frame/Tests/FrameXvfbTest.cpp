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
    const pid_t pid = fork();
    if (pid == 0) {
        TypeIntoFrames(edit, toolbar);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
}

}  // namespace
