// Typing into a focused edit control on a real X server: XTest key presses (xdotool) reach SDL2's
// X11 driver, the window-message adapter, the event loop and the edit; what it cuts another
// program reads back from the clipboard.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Tests/FrameInputFixture.h"
#include "Testing/Process.h"
#include "Testing/SdlInput.h"
#include "Testing/Xclip.h"
#include "Testing/Xvfb.h"

#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace {

class CtlEditXvfbTest : public FrameInputTesting::FrameInputTest {
protected:
    // In a child process: the X11 video driver stays out of the other tests.
    void TypeIntoEdit(HFrame edit) {
        // An ASSERT here only leaves this method. The caller turns the recorded failure into the
        // child's exit code.
        SDL_Window* system = nullptr;
        uint32_t id = 0;
        HOsWnd window = nullptr;
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("edit", 0, 0, &system, &id, &window), "");
        SDL_ShowWindow(system);
        SDL_RaiseWindow(system);
        SDL_SetWindowInputFocus(system);
        // Runs the window's show and focus events through the adapter before any key is sent.
        Pump();
        const Testing::ProcessResult typed = Testing::RunProcess(
            {Testing::FindProgram("xdotool"), "type", "--delay", "20", "Hello wide world"}, {}, 20000);
        ASSERT_TRUE(typed.exited && typed.exitCode == 0) << typed.exitCode << " " << typed.err;
        // The caret jumps back to before "world", five BackSpaces delete "wide ", and Home with
        // shift+End selects the remaining "Hello world" for the cut. Nothing is pumped while
        // xdotool runs, so the keys wait until the loop below.
        const Testing::ProcessResult keys = Testing::RunProcess(
            {Testing::FindProgram("xdotool"), "key", "--delay", "20", "ctrl+Left", "BackSpace", "BackSpace",
             "BackSpace", "BackSpace", "BackSpace", "Home", "shift+End", "ctrl+x"},
            {}, 20000);
        ASSERT_TRUE(keys.exited && keys.exitCode == 0) << keys.exitCode << " " << keys.err;
        char16_t text[64] = {};
        Testing::WaitUntil(
            [&] {
                Pump();
                CtlEditGetText(edit, text, 64);
                return text[0] == 0;
            },
            10000);
        EXPECT_EQ(std::u16string(u""), text) << "cut";
        const char* args[] = {"xclip", "-selection", "clipboard", "-o", nullptr};
        // An empty edit alone would not show that the typing arrived; the clipboard text does. An
        // X selection is served by its owner, so this read comes before the window is destroyed.
        EXPECT_EQ("Hello world", Testing::RunXclip(args, "", false, nullptr));
        OsMsgUnbindWindow(window);
        SDL_DestroyWindow(system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Drains the waiting messages first, then advances the loop's clock by 20 and runs the loop
    // once, so input is dispatched before the frames get their turn.
    void Pump() {
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        m_loop.clock.Advance(20);
        m_loop.Run();
    }
};

TEST_F(CtlEditXvfbTest, TypedKeysEditTheFocusedEditAndCutReachesAnotherProgram) {
    // Declared before the two environment scopes, so it is destroyed after them and the variables
    // are restored while the server still exists. The forked child inherits both variables.
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    const HFrame edit = FrameCreate(m_root, 0, 0, CtlEditProc, nullptr, nullptr);
    FrameSetFocus(edit);
    const pid_t pid = fork();
    if (pid == 0) {
        TypeIntoEdit(edit);
        // _exit skips destructors and the fixture's TearDown in the child, which would otherwise
        // act on the parent's X server. Check results stay in the child's memory, so the exit code
        // carries them over.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal fails here, since WEXITSTATUS has a meaning only after a normal
    // exit.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
}

}  // namespace
