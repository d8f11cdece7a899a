// The dialog window: a small window the program shows while no graphics device exists (the
// download's splash and progress, the program's alert box, the crash report dialog). Its owner
// paints into a 24-bit top-down pixel surface (blue, green, red; width and height rounded up to
// multiples of 4) and receives translated input. Sizes are in 96-DPI units, scaled by the
// screen's DPI. All calls come from the thread that created the window.
#pragma once

#include "Base/Os/Exe/OsInputEvent.h"

#include <cstdint>

struct OsWindowSize {
    uint32_t width;
    uint32_t height;
};
struct OsRect {
    int32_t left, top, right, bottom;
};

// The owner: derived classes paint and handle input; the base does nothing.
class OsWindow {
public:
    virtual ~OsWindow() = default;
    virtual void OnIdle() {}
    virtual void OnInput(const OsInputEvent& event) { (void)event; }
    virtual void OnPaint(uint8_t* pixels, const OsWindowSize& size) {
        (void)pixels;
        (void)size;
    }
    // A private message (WM_APP and above) posted to the window, handled on its thread.
    virtual void OnAppMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
        (void)message;
        (void)wParam;
        (void)lParam;
    }
    // The player asked to close a window that was made without closing by itself.
    virtual void OnCloseRequest() {}

    uint32_t m_record = 0xFFFFFFFF;
};

// A window of the system, as OsWindowGetLast hands it out.
struct OsWnd;
using HOsWnd = OsWnd*;

// False when the window could not be made (no display): the record stays, without a window. A
// closable window goes when the player closes it; another hears OnCloseRequest.
bool OsWindowCreate(OsWindow* window, const char16_t* title, uint32_t width, uint32_t height, bool closable);
void OsWindowDestroy(OsWindow* window);
// Destroys the system window only; false when there is none.
bool OsWindowClose(OsWindow* window);
// 0 when no record has a window, once an end was asked for (OsWindowRequestEnd), or when the
// thread's quit message came (it stays queued). Otherwise
// handles the thread's waiting messages up to the first that gives an owner an input record,
// runs the idle calls when no message is left, and returns 1; with wait and nothing waiting it
// first waits up to 100 ms.
uint32_t OsWindowPump(bool wait);
// Whether a window can be shown to the player: false without a display (no X11 or Wayland
// display named, no SDL driver asked for), after OsWindowSetHidden and once an end was asked for.
// OsWindowCreate also refuses SDL's invisible fallback drivers when a named display does not answer.
bool OsWindowHasDisplay();
// Asks the display OsWindowHasDisplay names whether it answers, as OsWindowCreate would (a while,
// logging an error when it never does), and lets it go again. True when it answered, and when no
// display is named (the program then draws off screen, which is no failure).
bool OsWindowDisplayAnswers();
// The display the environment names (an X11 display, else a Wayland one), "" when none.
const char* OsWindowDisplayName();
// The program's switch for running without any window.
void OsWindowSetHidden(bool hidden);
// The player asked the program to end (Ctrl+C, a termination signal): from then on no window opens
// and OsWindowPump answers 0, so every dialog loop ends as if its window had gone. Safe to call in
// a signal handler.
void OsWindowRequestEnd();
bool OsWindowIsEndRequested();
void OsWindowResetEndForTests();
// Where no window can show a message: "caption: text" on the standard error.
void OsWindowReportWithoutWindow(const char* caption, const char* text);

void OsWindowStartTimer(OsWindow* window, uint32_t ms);
void OsWindowStopTimer(OsWindow* window);
void OsWindowRedraw(OsWindow* window);
// A new client size in 96-DPI units, keeping the window's centre.
void OsWindowResize(OsWindow* window, uint32_t width, uint32_t height);

// Text flags.
constexpr uint32_t OS_TEXT_CENTER = 1;
constexpr uint32_t OS_TEXT_RIGHT = 2;
constexpr uint32_t OS_TEXT_VCENTER = 4;
constexpr uint32_t OS_TEXT_BOTTOM = 8;
constexpr uint32_t OS_TEXT_CUT_TO_WIDTH = 0x10;

// height: negative for the character height, as fonts are asked for. Returns the font index.
uint32_t OsWindowAddFont(OsWindow* window, int32_t height, bool bold, bool underline);
// Only while painting (OnPaint): draws one line of UTF-8 text; next receives where the following
// line starts. colour is 0x00BBGGRR.
void OsWindowDrawText(OsWindow* window, uint32_t font, uint32_t colour, const OsRect& rect, uint32_t flags,
                      const char* text, const char** next);
int32_t OsWindowMeasureText(OsWindow* window, uint32_t font, const char* text);
int32_t OsWindowGetFontHeight(OsWindow* window, uint32_t font);
uint32_t OsWindowGetFontSizeClass(OsWindow* window, uint32_t font);

HOsWnd OsWindowGetHandle(OsWindow* window);
HOsWnd OsWindowGetLast();
bool OsWindowMinimize(HOsWnd wnd);
void OsWindowRestore(HOsWnd wnd);
void OsWindowCenter(HOsWnd wnd);
// Whether the window system frames the window with a title and a close box of its own; where it
// does not (no window manager runs), the owner draws them in the window.
bool OsWindowIsFramedBySystem(OsWindow* window);
// The system window that has the keyboard now (0: none), and handing the keyboard to a window (the
// one a dialog was shown over, once the dialog has gone); 0 gives it to nothing.
uint32_t OsWindowGetKeyboardWindow();
void OsWindowGiveKeyboard(uint32_t systemWindow);
// Gives the dialog window the keyboard, as a window just shown takes it.
void OsWindowTakeKeyboard(OsWindow* window);
// The window's client size in pixels, and its DPI.
OsWindowSize OsWindowGetClientSize(OsWindow* window);
uint32_t OsWindowGetDpi(OsWindow* window);

void OsGetScreenSize(uint32_t* width, uint32_t* height);
float OsGetDpiScale();

// Where the cut of a line falls when only fitBytes of its lineBytes fit the width: one
// character beyond, then back to just after the last blank past the first character, unless the
// locale breaks words anywhere (Japanese, Korean and Chinese).
uint32_t OsWindowCutLine(const char* line, uint32_t lineBytes, uint32_t fitBytes, bool breakAnywhere);
