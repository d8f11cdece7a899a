#include "Base/Os/Exe/OsWindow.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace {

class CProbeWindow : public OsWindow {
public:
    void OnIdle() override { ++idles; }
    void OnInput(const OsInputEvent& event) override { last = event; }
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        painted = size;
        const uint32_t font = fontIndex;
        OsWindowDrawText(this, font, 0x000000, {10, 10, 200, 40}, 0, "Hello", nullptr);
        inked = 0;
        for (uint32_t i = 0; i < size.width * size.height * 3; ++i)
            inked += pixels[i] != 0xF0;
        measured = OsWindowMeasureText(this, font, "Hello");
    }
    uint32_t idles = 0;
    OsInputEvent last = {};
    OsWindowSize painted = {};
    uint32_t fontIndex = 0;
    uint32_t inked = 0;
    int32_t measured = 0;
};

}  // namespace

TEST(OsWindow, CutFallsOneCharacterBeyondTheFitThenBackToABlank) {
    // A first word of five characters in a box of four: the cut lies on the blank.
    EXPECT_EQ(5u, OsWindowCutLine("Hello world", 11, 4, false));
    EXPECT_EQ(3u, OsWindowCutLine("ab cdef", 7, 5, false));
    EXPECT_EQ(6u, OsWindowCutLine("ab cdef", 7, 5, true));  // Japanese: no looking for a blank
    EXPECT_EQ(4u, OsWindowCutLine("abcdefg", 7, 3, false));
    EXPECT_EQ(7u, OsWindowCutLine("abcdefg", 7, 7, false));
}

namespace {
void WindowChecks() {
    EXPECT_EQ(0u, OsWindowPump(false));  // no window
    CProbeWindow window;
    ASSERT_TRUE(OsWindowCreate(&window, u"Probe", 401, 300, true));
    EXPECT_EQ(OsWindowGetHandle(&window), OsWindowGetLast());
    const uint32_t dpi = OsWindowGetDpi(&window);
    const OsWindowSize client = OsWindowGetClientSize(&window);
    EXPECT_EQ(401 * dpi / 96, client.width);
    EXPECT_EQ(300 * dpi / 96, client.height);
    window.fontIndex = OsWindowAddFont(&window, -12, false, false);
    EXPECT_EQ(12, OsWindowGetFontHeight(&window, window.fontIndex));

    OsWindowRedraw(&window);
    EXPECT_EQ((client.width + 3) & ~3u, window.painted.width);  // 401 at 96 DPI gives 404
    EXPECT_EQ(0u, window.painted.width % 4);
    EXPECT_LT(0u, window.inked);
    EXPECT_LT(20, window.measured);
    // Outside a paint, text calls do nothing.
    EXPECT_EQ(0, OsWindowMeasureText(&window, window.fontIndex, "Hello"));

    // Mouse positions reach the owner in 96-DPI units.
    SDL_Event click = {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(OsWindowGetHandle(&window)));
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = int(150 * dpi / 96);
    click.button.y = int(30 * dpi / 96);
    SDL_PushEvent(&click);
    for (int i = 0; i < 50 && window.last.kind != OS_INPUT_BUTTON_DOWN; ++i)
        OsWindowPump(false);
    EXPECT_EQ(OS_INPUT_BUTTON_DOWN, window.last.kind);
    EXPECT_EQ(150, window.last.x);
    EXPECT_EQ(30, window.last.y);
    EXPECT_EQ(2u, window.last.value);

    // With nothing waiting, a pump without wait runs the idle calls and returns at once.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const uint32_t idles = window.idles;
    EXPECT_EQ(1u, OsWindowPump(false));
    EXPECT_LT(idles, window.idles);

    OsWindowDestroy(&window);
    EXPECT_EQ(nullptr, OsWindowGetLast());
    EXPECT_EQ(0u, OsWindowPump(false));
}
}  // namespace

// The window runs in a child process: the system libraries under SDL keep memory for the
// process's life, which the leak check of this one would count.
TEST(OsWindow, WindowUnderXvfbScalesPaintsAndTranslatesInput) {
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    const pid_t pid = fork();
    if (pid == 0) {
        WindowChecks();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
}
