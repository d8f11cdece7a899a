// The dialog window over SDL2: a software window surface, the owner's 24-bit pixels copied onto
// it at every paint, text through SDL2_ttf with the DejaVu fonts. Its events arrive as window
// messages from the one adapter, like the device window's.
#include "Base/Os/Exe/OsWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsText.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/Locale.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Equals the initial m_record of an OsWindow and lies past the end of s_records, so RecordOf
// answers null for a window not yet created or already destroyed.
constexpr uint32_t NO_RECORD = 0xFFFFFFFF;
constexpr uint32_t FONT_CHUNK = 16;
// Upper limit on messages handled in one round of OsWindowPump, so that a queue that keeps
// refilling still lets the caller's loop run.
constexpr uint32_t PUMP_BATCH = 64;
constexpr uint8_t BUTTON_FACE = 0xF0;  // the dialog background, (240, 240, 240)
constexpr const char* FONT_REGULAR = OS_TEXT_FONT_REGULAR;
constexpr const char* FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct OsWindowFont {
    // Null when SDL was not running or the face failed to open; the entry still takes its index,
    // and drawing or measuring with it does nothing.
    TTF_Font* font;
    int32_t height;  // 96-DPI units; negative: character height
    bool bold;
    bool underline;
};

// State behind one OsWindow, found through its m_record index. It outlives the system window:
// closing clears window but keeps fonts, pixels and owner until OsWindowDestroy releases them.
struct OsWindowRec {
    SDL_Surface* dib;  // null until the first paint
    uint32_t dibWidth;
    uint32_t dibHeight;
    // Owned here; dib merely wraps this memory, so the surface has to be freed before the pixels.
    uint8_t* dibPixels;
    TArray<OsWindowFont>* fonts;
    // True while the owner's OnPaint runs. It blocks a nested Paint and is what allows text to be
    // drawn and measured.
    bool painting;
    OsWindow* owner;
    // The requested size in 96-DPI units; the size in pixels is asked from SDL whenever it is
    // needed.
    uint32_t width;
    uint32_t height;
    // Measured once at creation and kept, so fonts, text boxes and mouse positions of one window
    // share the same scale. It is 96 when no display was started.
    uint32_t dpi;
    bool closable;
    SDL_Window* window;
    SDL_TimerID timer;
};

// Slots are reused, not removed, so an index held by an OsWindow or a message binding stays valid
// while other windows come and go.
TArray<OsWindowRec> s_records;
// Indices of the unused slots in s_records. When it holds as many entries as s_records, no window
// is left and SDL can be stopped.
TArray<uint32_t> s_free;
SDL_Window* s_last;
bool s_sdlStarted;
bool s_delivered;  // the last dispatch handed an input record to its owner
bool s_hidden;     // the program runs without windows (its switch)
// Of the type the C and C++ standards let a signal handler write, since OsWindowRequestEnd may run
// inside one.
volatile sig_atomic_t s_endRequested;

// SDL falls back to drivers nobody sees (an off-screen EGL surface, a dummy) when no display
// answers; a window there would wait for an answer no player can give.
bool HiddenDriverFallback() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A driver asked for by name counts as wanted even if it is the dummy one, so just SDL's own
    // choice is judged below.
    if (asked && asked[0])
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || !strcmp(driver, "offscreen") || !strcmp(driver, "dummy");
}

OsWindowRec* RecordOf(OsWindow* window) {
    if (!window || window->m_record >= s_records.Count())
        return nullptr;
    return &s_records[window->m_record];
}

// Starts SDL's video and timer parts and SDL_ttf together, or leaves neither running: if TTF_Init
// fails, the SDL parts are shut down again. Repeated calls are answered by s_sdlStarted.
bool StartSdl() {
    if (s_sdlStarted)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER)) {
        LogMsg(LOG_ERROR, "SDL_Init failed: %s", SDL_GetError());
        return false;
    }
    if (TTF_Init()) {
        LogMsg(LOG_ERROR, "TTF_Init failed: %s", TTF_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        return false;
    }
    s_sdlStarted = true;
    return true;
}

void StopSdl() {
    if (!s_sdlStarted)
        return;
    // Fonts must be closed by now; OsWindowDestroy closes each window's fonts before it can reach
    // this call.
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    // Nothing else of the program uses SDL: let it free everything it holds.
    if (!SDL_WasInit(0))
        SDL_Quit();
    s_sdlStarted = false;
}

uint32_t ScreenDpi() {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) || hdpi <= 0 || vdpi <= 0)
        return 96;
    // The smaller axis decides, rounded to the nearest whole number: 96.4 by 95.6 gives 95.6 +
    // 0.5, cut to 96.
    const float dpi = hdpi < vdpi ? hdpi : vdpi;
    return uint32_t(dpi + 0.5f);
}

TTF_Font* OpenFont(int32_t height, uint32_t dpi, bool bold, bool underline) {
    // The sign is dropped and the height scaled from 96-DPI units, rounding down: -12 at 144 DPI
    // opens at 18, and 11 at 120 DPI at 13. A result of 0 is raised to 1 below.
    const int32_t pixels = (height < 0 ? -height : height) * int32_t(dpi) / 96;
    TTF_Font* font = TTF_OpenFont(bold ? FONT_BOLD : FONT_REGULAR, pixels > 0 ? pixels : 1);
    if (!font) {
        LogMsg(LOG_ERROR, "TTF_OpenFont failed: %s", TTF_GetError());
        return nullptr;
    }
    if (underline)
        TTF_SetFontStyle(font, TTF_STYLE_UNDERLINE);
    return font;
}

// Draws the whole window at once: fits the 24-bit buffer to the client size, fills it with the
// background, lets the owner paint into it, then copies it to the window. A call made from within
// OnPaint returns immediately.
void Paint(OsWindowRec& rec) {
    if (rec.painting || !rec.window)
        return;
    int clientW = 0, clientH = 0;
    SDL_GetWindowSize(rec.window, &clientW, &clientH);
    // Rounded up to a multiple of 4, so 301 becomes 304 and a row takes 912 bytes. Rows are then
    // themselves a multiple of 4 bytes long and need no padding.
    const uint32_t width = (uint32_t(clientW) + 3) & ~3u;
    const uint32_t height = (uint32_t(clientH) + 3) & ~3u;
    if (!rec.dib || width != rec.dibWidth || height != rec.dibHeight) {
        // The surface points into dibPixels, so it goes first. Both are made anew when the rounded
        // size changes; a change from 301 to 303 pixels keeps the buffer.
        if (rec.dib)
            SDL_FreeSurface(rec.dib);
        MemFree(rec.dibPixels);
        rec.dib = nullptr;
        // The extra byte keeps the request above zero when the client area is empty.
        rec.dibPixels =
            static_cast<uint8_t*>(MemAlloc(size_t(width) * height * 3 + 1, 0, __FILE__, __LINE__));
        rec.dibWidth = width;
        rec.dibHeight = height;
        rec.dib = SDL_CreateRGBSurfaceWithFormatFrom(rec.dibPixels, int(width), int(height), 24,
                                                     int(width * 3), SDL_PIXELFORMAT_BGR24);
    }
    // The window's pixels go to the display as they are. Left to itself SDL would copy them through
    // a GL renderer of its own; on the thread where the game's graphics device holds its context that
    // second context is refused by the display, an X error at every paint.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Fetched at every paint because SDL invalidates a window's surface when the window is
    // resized.
    SDL_Surface* screen = SDL_GetWindowSurface(rec.window);
    if (!screen)
        return;
    if (rec.dib) {
        // The owner starts from a plain background each time and must redraw everything; nothing
        // of the previous paint remains.
        memset(rec.dibPixels, BUTTON_FACE, size_t(width) * height * 3);
        rec.painting = true;
        if (rec.owner)
            rec.owner->OnPaint(rec.dibPixels, {width, height});
        rec.painting = false;
        // Uses the true client size, which leaves out the columns and rows added by the rounding.
        SDL_Rect client = {0, 0, clientW, clientH};
        SDL_BlitSurface(rec.dib, &client, screen, &client);
    }
    SDL_UpdateWindowSurface(rec.window);
}

// Pixels to 96-DPI units.
int32_t Unscale(const OsWindowRec& rec, int32_t pixels) {
    // The product is taken in 64 bits so that it cannot overflow. 150 pixels at 144 DPI become 100
    // units.
    return int32_t(int64_t(pixels) * 96 / int64_t(rec.dpi));
}

HOsWnd HandleOf(const OsWindowRec& rec) {
    return reinterpret_cast<HOsWnd>(rec.window);
}

// The dialog windows' procedure: their messages come through the one window-message adapter and
// become the input queue's own records, translated as the device window's are.
uint32_t DialogProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void* param) {
    const uint32_t index = uint32_t(uintptr_t(param));
    // The binding carries a record index, and slots are reused. Comparing the handle as well drops
    // a message meant for a window that has since gone, even when another window now has its slot.
    if (index >= s_records.Count() || !s_records[index].window || HandleOf(s_records[index]) != window)
        return 0;
    OsWindowRec& rec = s_records[index];
    switch (message) {
        case WM_CLOSE:
            // A closable window loses its system window here while the record stays, so the owner
            // still has to call OsWindowDestroy. For other windows the owner decides what closing
            // means.
            if (rec.closable) {
                if (s_last == rec.window)
                    s_last = nullptr;
                OsMsgUnbindWindow(window);
                SDL_DestroyWindow(rec.window);
                rec.window = nullptr;
            } else if (rec.owner) {
                rec.owner->OnCloseRequest();
            }
            return 0;
        case WM_PAINT:
            Paint(rec);
            return 0;
        case WM_DESTROY:
            return 0;
        default:
            break;
    }
    // Private messages skip the input translation and leave s_delivered alone, so they do not use
    // up the pump's one input record.
    if (message >= WM_APP) {
        if (rec.owner)
            rec.owner->OnAppMessage(message, wParam, lParam);
        return 0;
    }
    OsInputEvent event;
    if (!rec.owner || !OsInputTranslate({window, message, wParam, lParam, nullptr}, &event))
        return 0;
    // The dialogs take keys, characters, the mouse, device changes and their timer; window state
    // (focus, activation, moves) stays with the window layer.
    switch (event.kind) {
        case OS_INPUT_BUTTON_DOWN:
        case OS_INPUT_BUTTON_UP:
        case OS_INPUT_MOUSE_MOVE:
        case OS_INPUT_WHEEL:
            // The owner lays out in 96-DPI units, so mouse positions are brought back from pixels
            // before it sees them.
            event.x = Unscale(rec, event.x);
            event.y = Unscale(rec, event.y);
            break;
        case OS_INPUT_KEY_DOWN:
        case OS_INPUT_KEY_UP:
        case OS_INPUT_CHAR:
        case OS_INPUT_DEVICE_CHANGE:
        case OS_INPUT_TIMER:
            break;
        default:
            return 0;
    }
    // Tells OsWindowPump to stop before the next input message.
    s_delivered = true;
    rec.owner->OnInput(event);
    return 0;
}

// The messages that may become an owner's input record.
bool IsInputMessage(uint32_t message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL) || message == WM_TIMER ||
           message == WM_DEVICECHANGE;
}

// On the timer's own thread: the tick reaches the window as a message of its thread.
uint32_t TimerProc(uint32_t interval, void* param) {
    // Posting the handle keeps this thread away from s_records, which belongs to the window's
    // thread.
    OsMsgPost(static_cast<HOsWnd>(param), WM_TIMER, 0, 0);
    // SDL runs the timer again after the returned interval; 0 would cancel it.
    return interval;
}

// A display named in the environment may refuse a connection for a moment (an X server still
// busy with the connections of a program that has just ended, or slow under load): it is asked
// again for a while before the program goes on without a window, and a display that never
// answers is an error.
constexpr uint32_t DISPLAY_ATTEMPTS = 20;
constexpr uint32_t DISPLAY_RETRY_MS = 100;

// Starts SDL and accepts it if it found a visible driver. Otherwise SDL is stopped completely,
// since the driver is chosen at start, and tried again: 20 attempts with 19 pauses of 100 ms,
// about 1.9 seconds plus the attempts themselves. A failure of StartSdl itself is not retried, and
// a request to end cuts the wait short.
bool StartSdlOnDisplay() {
    for (uint32_t attempt = 1;; ++attempt) {
        if (!StartSdl())
            return false;
        if (!HiddenDriverFallback())
            return true;
        LogMsg(LOG_DEBUG, "OsWindow: no display answered (SDL chose '%s')", SDL_GetCurrentVideoDriver());
        StopSdl();
        if (attempt == DISPLAY_ATTEMPTS || s_endRequested) {
            LogMsg(LOG_ERROR, "OsWindow: the display '%s' did not answer in %u attempts",
                   OsWindowDisplayName(), DISPLAY_ATTEMPTS);
            return false;
        }
        ExeSleep(DISPLAY_RETRY_MS);
    }
}

bool AnyWindow() {
    for (const OsWindowRec& rec : s_records) {
        if (rec.window)
            return true;
    }
    return false;
}

}  // namespace

bool OsWindowCreate(OsWindow* window, const char16_t* title, uint32_t width, uint32_t height, bool closable) {
    ASSERT(window);
    // Without a display SDL is not started at all. The record is still made below, so the owner
    // can add fonts and must call OsWindowDestroy in either case.
    const bool started = OsWindowHasDisplay() && StartSdlOnDisplay();
    const uint32_t dpi = started ? ScreenDpi() : 96;

    uint32_t index;
    if (s_free.Count()) {
        index = s_free.Pop();
    } else {
        index = s_records.Count();
        s_records.New(1);
    }
    OsWindowRec& rec = s_records[index];
    // A reused or new slot starts out zeroed, which the later null checks on dib, window and timer
    // rely on.
    memset(&rec, 0, sizeof(rec));
    rec.fonts = NEW(TArray<OsWindowFont>, FONT_CHUNK);
    rec.owner = window;
    rec.width = width;
    rec.height = height;
    rec.dpi = dpi;
    rec.closable = closable;
    window->m_record = index;
    if (!started)
        return false;

    char narrowTitle[512];
    StrWideToUtf8(narrowTitle, title ? title : u"", sizeof(narrowTitle));
    // 96-DPI units to pixels, rounding down: 400 units at 144 DPI make 600 pixels.
    const int pixelW = int(width * dpi / 96);
    const int pixelH = int(height * dpi / 96);
    rec.window = SDL_CreateWindow(narrowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixelW, pixelH,
                                  SDL_WINDOW_SHOWN);
    if (!rec.window) {
        LogMsg(LOG_ERROR, "SDL_CreateWindow failed: %s", SDL_GetError());
        return false;
    }
    s_last = rec.window;
    OsMsgWatchDisplayErrors(SDL_GetWindowID(rec.window));
    OsMsgX11MarkInstance(SDL_GetWindowID(rec.window));
    // The index, not the record's address, is handed to DialogProc, because an address could
    // change when s_records grows.
    OsMsgBindWindow(HandleOf(rec), SDL_GetWindowID(rec.window), DialogProc,
                    reinterpret_cast<void*>(uintptr_t(index)));
    return true;
}

bool OsWindowIsFramedBySystem(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    // With no window there is nothing to frame, and true keeps the owner from drawing a frame of
    // its own.
    if (!rec || !rec->window)
        return true;
    return OsMsgX11WindowManagerRuns(SDL_GetWindowID(rec->window));
}

uint32_t OsWindowGetKeyboardWindow() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus ? SDL_GetWindowID(focus) : 0;
}

void OsWindowGiveKeyboard(uint32_t systemWindow) {
    if (!systemWindow || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (SDL_Window* window = SDL_GetWindowFromID(systemWindow)) {
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
}

void OsWindowTakeKeyboard(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    if (rec && rec->window)
        OsWindowGiveKeyboard(SDL_GetWindowID(rec->window));
}

// Releases everything a record holds and returns its slot. The timer stops first, because its id
// is in the record and its ticks name the window; destroying the last record also drops both
// arrays and stops SDL.
void OsWindowDestroy(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec)
        return;
    if (rec->painting)
        AssertFailed("!data->memDc", __FILE__, __LINE__);
    OsWindowStopTimer(window);
    if (rec->dib)
        SDL_FreeSurface(rec->dib);
    MemFree(rec->dibPixels);
    for (uint32_t i = rec->fonts->Count(); i--;) {
        if ((*rec->fonts)[i].font)
            TTF_CloseFont((*rec->fonts)[i].font);
    }
    DEL(rec->fonts);
    if (rec->window) {
        if (s_last == rec->window)
            s_last = nullptr;
        OsMsgUnbindWindow(HandleOf(*rec));
        SDL_DestroyWindow(rec->window);
    }
    memset(rec, 0, sizeof(*rec));
    // The index is put on the free list before m_record is reset, since m_record is the one place
    // it is read from.
    s_free.Add(window->m_record);
    window->m_record = NO_RECORD;
    if (s_free.Count() == s_records.Count()) {
        s_records.Destroy();
        s_free.Destroy();
        StopSdl();
    }
}

// The record with its fonts and pixels survives, so OsWindowDestroy is still needed. A second call
// finds no window and answers false.
bool OsWindowClose(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec || !rec->window)
        return false;
    if (s_last == rec->window)
        s_last = nullptr;
    OsMsgUnbindWindow(HandleOf(*rec));
    SDL_DestroyWindow(rec->window);
    rec->window = nullptr;
    return true;
}

uint32_t OsWindowPump(bool wait) {
    if (s_endRequested || !AnyWindow())
        return 0;
    // The adapter turns every waiting system event into messages at once. A pump hands at most one
    // input record to an owner (window-state messages around it are handled along the way), and
    // runs the idle calls once no message is left.
    OsMsg msg;
    for (bool waited = false;;) {
        uint32_t handled = 0;
        s_delivered = false;
        while (handled < PUMP_BATCH && OsMsgPeek(&msg, false)) {
            // The next message is looked at before it is removed, so a second input message stays
            // queued. With a key press and its character waiting, one pump delivers the press and
            // returns 1, and the next delivers the character.
            if (s_delivered && IsInputMessage(msg.message))
                break;
            OsMsgPeek(&msg, true);
            if (msg.message == WM_QUIT) {
                // The thread's end is its own loop's to see; the dialog stops pumping.
                OsMsgPostQuit(msg.wParam);
                return 0;
            }
            OsMsgDispatch(msg);
            ++handled;
        }
        // When the loop above stopped early with messages left, the idle calls are skipped for
        // this round.
        if (!OsMsgPeek(&msg, false)) {
            for (uint32_t i = 0; i < s_records.Count(); ++i) {
                OsWindowRec& rec = s_records[i];
                if (rec.owner && rec.window)
                    rec.owner->OnIdle();
            }
        }
        // Waits at most once per call, and just when nothing was handled. If the wait reports
        // something, the loop goes round again to handle it, and waited then ends the call
        // whatever that round finds.
        if (handled || !wait || waited || !OsMsgWait(100))
            return 1;
        waited = true;
    }
}

bool OsWindowHasDisplay() {
    if (s_hidden || s_endRequested)
        return false;
    // A driver asked for by name (a test's dummy or X11 driver) is taken as it is.
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as not set.
        if (value && value[0])
            return true;
    }
    return false;
}

bool OsWindowDisplayAnswers() {
    // If SDL is already running for a dialog, its display has answered, and the probe must not
    // stop it.
    if (!OsWindowHasDisplay() || s_sdlStarted)
        return true;
    if (!StartSdlOnDisplay())
        return false;
    StopSdl();
    return true;
}

const char* OsWindowDisplayName() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && value[0])
            return value;
    }
    return "";
}

void OsWindowSetHidden(bool hidden) {
    s_hidden = hidden;
}

void OsWindowRequestEnd() {
    s_endRequested = 1;
}

bool OsWindowIsEndRequested() {
    return s_endRequested != 0;
}

void OsWindowResetEndForTests() {
    s_endRequested = 0;
}

void OsWindowReportWithoutWindow(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

void OsWindowStartTimer(OsWindow* window, uint32_t ms) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec || !rec->window)
        return;
    // A window has one timer, so starting it again replaces the running one.
    OsWindowStopTimer(window);
    rec->timer = SDL_AddTimer(ms, TimerProc, HandleOf(*rec));
}

void OsWindowStopTimer(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    // 0 means no timer, and is also what SDL_AddTimer returns on failure, so a timer that failed
    // to start needs no special care.
    if (rec && rec->timer) {
        SDL_RemoveTimer(rec->timer);
        rec->timer = 0;
    }
}

// Paints before returning instead of queuing a message. Called from OnPaint it does nothing.
void OsWindowRedraw(OsWindow* window) {
    if (OsWindowRec* rec = RecordOf(window))
        Paint(*rec);
}

void OsWindowResize(OsWindow* window, uint32_t width, uint32_t height) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec || !rec->window)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(rec->window, &x, &y);
    SDL_GetWindowSize(rec->window, &w, &h);
    const int newW = int(width * rec->dpi / 96);
    const int newH = int(height * rec->dpi / 96);
    rec->width = width;
    rec->height = height;
    SDL_SetWindowSize(rec->window, newW, newH);
    // Half of the growth is taken off the position: going from 400 to 500 pixels wide moves the
    // window 50 to the left, so its centre stays.
    SDL_SetWindowPosition(rec->window, x - (newW - w) / 2, y - (newH - h) / 2);
    Paint(*rec);
}

uint32_t OsWindowAddFont(OsWindow* window, int32_t height, bool bold, bool underline) {
    OsWindowRec* rec = RecordOf(window);
    ASSERT(rec);
    // The entry is added even when no font could be opened. The indices the owner keeps stay in
    // step, and the height can still be asked for.
    OsWindowFont font = {s_sdlStarted ? OpenFont(height, rec->dpi, bold, underline) : nullptr, height, bold,
                         underline};
    return rec->fonts->Add(font);
}

// In "hello world foo" with 8 bytes fitting, the cut first goes to 9, then back to 6, just after
// the blank. With 4 fitting it stops at 5, on the blank itself. A word without blanks is cut at
// the first position. At least one character is taken even when fitBytes is 0, so repeated cutting
// moves forward.
uint32_t OsWindowCutLine(const char* line, uint32_t lineBytes, uint32_t fitBytes, bool breakAnywhere) {
    if (fitBytes >= lineBytes)
        return lineBytes;
    auto nextChar = [&](uint32_t at) {
        ++at;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut does not fall inside
        // one.
        while (at < lineBytes && (uint8_t(line[at]) & 0xC0) == 0x80)
            ++at;
        return at;
    };
    uint32_t cut = nextChar(fitBytes);
    if (breakAnywhere || line[cut] == ' ')
        return cut;
    const uint32_t first = nextChar(0);
    for (uint32_t at = cut; at > first; --at) {
        if (line[at - 1] == ' ')
            return at;
    }
    return cut;
}

namespace {

// The locales whose lines break between any two characters.
bool BreakAnywhere() {
    const uint32_t codePage = OsGetCodePageClass();
    const uint32_t language = OsGetUserLanguage();
    // The code page class and the language must match as a pair; one of them alone is not enough.
    return (codePage == 5 && language == 8) || (codePage == 2 && language == 1) ||
           (codePage == 3 && language == 6) || (codePage == 4 && language == 7);
}

// The common gate for drawing and measuring: the window must be inside OnPaint, the index in range
// and the font open. recOut is written on success only.
OsWindowFont* PaintFont(OsWindow* window, uint32_t font, OsWindowRec** recOut) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec || !rec->painting || font >= rec->fonts->Count() || !(*rec->fonts)[font].font)
        return nullptr;
    *recOut = rec;
    return &(*rec->fonts)[font];
}

}  // namespace

void OsWindowDrawText(OsWindow* window, uint32_t font, uint32_t colour, const OsRect& rect, uint32_t flags,
                      const char* text, const char** next) {
    // Set before the checks, so a call that cannot draw hands back text unchanged instead of
    // leaving next unset.
    if (next)
        *next = text;
    OsWindowRec* rec = nullptr;
    OsWindowFont* f = PaintFont(window, font, &rec);
    if (!f || !text)
        return;
    // Signed on purpose: multiplied by the unsigned dpi, a negative coordinate would turn into a
    // huge positive one.
    const int32_t scale = int32_t(rec->dpi);
    const SDL_Rect box = {rect.left * scale / 96, rect.top * scale / 96,
                          (rect.right - rect.left) * scale / 96, (rect.bottom - rect.top) * scale / 96};
    const char* end = StrChrA(text, '\n', 0xFFFFFFFF);
    const uint32_t lineBytes = end ? uint32_t(end - text) : StrLenA(text);
    char line[1024];
    // At most 1023 bytes of a line are drawn by one call; next then points at the rest of it.
    uint32_t cut = lineBytes < sizeof(line) ? lineBytes : uint32_t(sizeof(line) - 1);
    memcpy(line, text, cut);
    line[cut] = 0;
    if (flags & OS_TEXT_CUT_TO_WIDTH) {
        int extent = 0, count = 0;
        TTF_MeasureUTF8(f->font, line, box.w, &extent, &count);
        // count is in characters; the cut works on bytes.
        uint32_t fit = 0;
        // Turns the character count into bytes. For "aéb" with a count of 2, fit goes to 1, then
        // to 2 and past the second byte of é to 3.
        for (int c = 0; c < count && fit < cut; ++c) {
            ++fit;
            while (fit < cut && (uint8_t(line[fit]) & 0xC0) == 0x80)
                ++fit;
        }
        cut = OsWindowCutLine(line, cut, fit, BreakAnywhere());
        line[cut] = 0;
    }
    if (line[0]) {
        const SDL_Color color = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255};
        if (SDL_Surface* rendered = TTF_RenderUTF8_Blended(f->font, line, color)) {
            SDL_Rect at = {box.x, box.y, rendered->w, rendered->h};
            // Right alignment wins over centring, and bottom over vertical centring. Text as tall
            // as the box or taller stays at the top unless bottom is asked for.
            if (flags & OS_TEXT_RIGHT)
                at.x = box.x + box.w - rendered->w;
            else if (flags & OS_TEXT_CENTER)
                at.x = box.x + (box.w - rendered->w) / 2;
            const int fontHeight = TTF_FontHeight(f->font);
            if (flags & OS_TEXT_BOTTOM)
                at.y = box.y + box.h - fontHeight;
            else if ((flags & OS_TEXT_VCENTER) && fontHeight < box.h)
                at.y = box.y + (box.h - fontHeight) / 2;
            // Vertically centred text may run over its box; other text is cut at the box. The clip
            // is lifted afterwards because the surface keeps it for later blits.
            SDL_SetClipRect(rec->dib, (flags & OS_TEXT_VCENTER) ? nullptr : &box);
            SDL_BlitSurface(rendered, nullptr, rec->dib, &at);
            SDL_SetClipRect(rec->dib, nullptr);
            SDL_FreeSurface(rendered);
        }
    }
    if (next) {
        // Blanks at the break are swallowed, then one newline at most, so empty lines survive:
        // "a\n\nb" gives "a", an empty line and "b" over three calls.
        const char* p = text + cut;
        while (*p == ' ')
            ++p;
        if (*p == '\n')
            ++p;
        *next = p;
    }
}

// Answers 0 outside OnPaint or without an open font. The width comes back in 96-DPI units, rounded
// down: 151 pixels at 144 DPI give 100.
int32_t OsWindowMeasureText(OsWindow* window, uint32_t font, const char* text) {
    OsWindowRec* rec = nullptr;
    OsWindowFont* f = PaintFont(window, font, &rec);
    int w = 0, h = 0;
    if (!f || !text || TTF_SizeUTF8(f->font, text, &w, &h))
        return 0;
    return int32_t(w * 96 / int32_t(rec->dpi));
}

int32_t OsWindowGetFontHeight(OsWindow* window, uint32_t font) {
    OsWindowRec* rec = RecordOf(window);
    if (!rec || font >= rec->fonts->Count())
        return 0;
    // Reads the height that was asked for, so it works outside painting and for a font that failed
    // to open.
    const int32_t height = (*rec->fonts)[font].height;
    return height < 0 ? -height : height;
}

uint32_t OsWindowGetFontSizeClass(OsWindow* window, uint32_t font) {
    if (!OsGetCodePageClass() || !OsGetUserLanguage())
        return 0;
    const int32_t height = OsWindowGetFontHeight(window, font);
    // Heights up to 11 give 1, 12 to 17 give 2, and 18 or more give 3. An unknown font has height
    // 0 and falls into class 1.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

HOsWnd OsWindowGetHandle(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    return rec ? reinterpret_cast<HOsWnd>(rec->window) : nullptr;
}

HOsWnd OsWindowGetLast() {
    return reinterpret_cast<HOsWnd>(s_last);
}

namespace {
// Compares handles without following them, so one whose window has gone is answered with null.
SDL_Window* LiveWindow(HOsWnd wnd) {
    for (const OsWindowRec& rec : s_records) {
        if (rec.window && reinterpret_cast<HOsWnd>(rec.window) == wnd)
            return rec.window;
    }
    return nullptr;
}
}  // namespace

bool OsWindowMinimize(HOsWnd wnd) {
    SDL_Window* window = LiveWindow(wnd);
    if (!window)
        return false;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        SDL_MinimizeWindow(window);
    return true;
}

void OsWindowRestore(HOsWnd wnd) {
    if (SDL_Window* window = LiveWindow(wnd))
        SDL_RestoreWindow(window);
}

void OsWindowCenter(HOsWnd wnd) {
    SDL_Window* window = LiveWindow(wnd);
    if (!window)
        return;
    uint32_t screenW = 0, screenH = 0;
    OsGetScreenSize(&screenW, &screenH);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Both sizes are in pixels: an 800 by 600 window on a 1920 by 1080 screen goes to 560, 240.
    int x = (int(screenW) - w) / 2;
    int y = (int(screenH) - h) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + w > int(screenW))
        x = int(screenW) - w;
    if (y + h > int(screenH))
        y = int(screenH) - h;
    SDL_SetWindowPosition(window, x, y);
}

OsWindowSize OsWindowGetClientSize(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    int w = 0, h = 0;
    if (rec && rec->window)
        SDL_GetWindowSize(rec->window, &w, &h);
    return {uint32_t(w), uint32_t(h)};
}

uint32_t OsWindowGetDpi(OsWindow* window) {
    OsWindowRec* rec = RecordOf(window);
    return rec ? rec->dpi : 96;
}

void OsGetScreenSize(uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    // Video is started just for this question when no dialog has SDL running, and given back after
    // it. SDL counts the starts of each subsystem, so the matching quit leaves any other user's
    // start in place. On failure both sizes stay 0.
    const bool own = !s_sdlStarted;
    if (own && SDL_InitSubSystem(SDL_INIT_VIDEO))
        return;
    SDL_DisplayMode mode;
    if (!SDL_GetCurrentDisplayMode(0, &mode)) {
        *width = uint32_t(mode.w);
        *height = uint32_t(mode.h);
    }
    if (own)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// 144 DPI gives 1.5. When video cannot be started the answer is 1, meaning no scaling.
float OsGetDpiScale() {
    const bool own = !s_sdlStarted;
    if (own && SDL_InitSubSystem(SDL_INIT_VIDEO))
        return 1.0f;
    const uint32_t dpi = ScreenDpi();
    if (own)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return float(dpi) / 96.0f;
}
