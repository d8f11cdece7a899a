// Window messages shaped like Windows window messages: a message is {window, message, wParam,
// lParam} with that platform's message numbers, every window belongs to the thread that bound it,
// and every thread has its own queue. One adapter turns the system's window events into these
// messages; the game's window procedure, the input queue and the dialog windows only see messages.
#pragma once

#include <cstdint>

struct OsWnd;
using HOsWnd = OsWnd*;

struct OsMsg {
    HOsWnd window;  // null for messages of the thread itself (WM_QUIT)
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    // The system's extra information of the input message; mouse messages made from touch or a
    // pen carry OS_MSG_TOUCH_SIGNATURE in its upper 24 bits.
    uint32_t extraInfo = 0;
};
constexpr uint32_t OS_MSG_TOUCH_SIGNATURE = 0xFF515700;
constexpr uint32_t OS_MSG_SIGNATURE_MASK = 0xFFFFFF00;
constexpr uint32_t OS_MSG_FROM_TOUCH = 0x80;

// The window procedure; param is what the window was bound with.
using OsWndProc = uint32_t (*)(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam,
                               void* param);

// Message numbers.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_INPUT = 0x00FF;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_TOUCH = 0x0240;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_DPICHANGED = 0x02E0;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t WM_APP = 0x8000;

// Parameter values.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t MK_LBUTTON = 0x01;
constexpr uint32_t MK_RBUTTON = 0x02;
constexpr uint32_t MK_SHIFT = 0x04;
constexpr uint32_t MK_CONTROL = 0x08;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr uint32_t MK_XBUTTON1 = 0x20;
constexpr uint32_t MK_XBUTTON2 = 0x40;
constexpr uint32_t XBUTTON1 = 1;
constexpr uint32_t XBUTTON2 = 2;
constexpr uint32_t WHEEL_DELTA = 120;
constexpr uint32_t TOUCHEVENTF_MOVE = 0x01;
constexpr uint32_t TOUCHEVENTF_DOWN = 0x02;
constexpr uint32_t TOUCHEVENTF_UP = 0x04;
constexpr uint32_t MOUSE_MOVE_ABSOLUTE = 0x01;

// Key data of key and character messages (lParam): repeat count in bits 0-15, scan code in bits
// 16-23, extended key in bit 24, Alt held in bit 29, key already down in bit 30, key going up in
// bit 31.
constexpr uint32_t KEY_DATA_EXTENDED = 1u << 24;
constexpr uint32_t KEY_DATA_ALT = 1u << 29;
constexpr uint32_t KEY_DATA_PREVIOUS = 1u << 30;
constexpr uint32_t KEY_DATA_UP = 1u << 31;

// Virtual keys that the platform layer names.
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_CLEAR = 0x0C;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_PROCESSKEY = 0xE5;

inline uint32_t OsMsgMakeLong(int32_t low, int32_t high) {
    return (uint32_t(low) & 0xFFFF) | (uint32_t(high) << 16);
}
inline int32_t OsMsgLowSigned(uint32_t value) {
    return int16_t(value & 0xFFFF);
}
inline int32_t OsMsgHighSigned(uint32_t value) {
    return int16_t(value >> 16);
}

// Windows. A window is bound on the thread that owns it: its messages go to that thread's queue
// and are handed to proc there. systemId names the system window whose events become the window's
// messages; 0 binds a window without one (a message-only window, whose client area starts at the
// screen's origin). Binding again replaces the procedure, parameter and system window.
void OsMsgBindWindow(HOsWnd window, uint32_t systemId, OsWndProc proc, void* param);
// Forgets the window; messages still queued for it are dropped when they are dispatched.
void OsMsgUnbindWindow(HOsWnd window);
bool OsMsgIsWindow(HOsWnd window);
HOsWnd OsMsgFindWindow(uint32_t systemId);  // null when no window is bound to it
uint32_t OsMsgGetSystemId(HOsWnd window);   // 0 when none or not a window
// Sends WM_DESTROY to the window's procedure (where its owner destroys the system window) and
// forgets the window. False when it is not a window.
bool OsMsgDestroyWindow(HOsWnd window);

// Queues. Posting may come from any thread; the other calls serve the calling thread's queue.
bool OsMsgPost(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam);  // false: no window
void OsMsgPostQuit(uint32_t exitCode);
// On a thread that owns a system window, takes in the system's waiting events first. False when
// no message waits.
bool OsMsgPeek(OsMsg* msg, bool remove);
// Waits at most ms for a message (OS_WAIT_INFINITE: no limit); true when one waits.
bool OsMsgWait(uint32_t ms);
// Waits for a message and removes it; false for WM_QUIT, which ends the game's message loop.
bool OsMsgGet(OsMsg* msg);
// Hands the message to its window's procedure; 0 for messages without a live window.
uint32_t OsMsgDispatch(const OsMsg& msg);
// The message whose procedure runs on this thread now (innermost one); false outside any.
bool OsMsgGetCurrent(OsMsg* msg);
// The extra information of that message; 0 outside any.
uint32_t OsMsgGetMessageExtraInfo();
// Calls the window's procedure at once; 0 when it is not a window.
uint32_t OsMsgSend(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t extraInfo = 0);
// The messages waiting in the calling thread's queue.
uint32_t OsMsgQueued();

// Data that WM_INPUT and WM_TOUCH carry by handle (lParam), as Windows raw and touch
// input do. A handle reads back only while it is among the last few hundred posted.
struct OsRawMouse {
    uint32_t flags;  // MOUSE_MOVE_ABSOLUTE, else relative movement
    int32_t x;       // movement in pixels, or an absolute position on the 0-65535 scale
    int32_t y;
};
struct OsTouchInput {
    int32_t x;  // hundredths of a screen pixel
    int32_t y;
    uint32_t id;     // contact id, stable from down to up
    uint32_t flags;  // TOUCHEVENTF_*
};
constexpr uint32_t OS_TOUCH_MAX_CONTACTS = 10;
bool OsMsgPostRawMouse(HOsWnd window, const OsRawMouse& raw);
bool OsMsgGetRawMouse(uint32_t handle, OsRawMouse* raw);
// Posts WM_TOUCH with the contact count in wParam; count is at most OS_TOUCH_MAX_CONTACTS.
bool OsMsgPostTouch(HOsWnd window, const OsTouchInput* inputs, uint32_t count);
bool OsMsgGetTouch(uint32_t handle, uint32_t count, OsTouchInput* inputs);
void OsMsgCloseTouch(uint32_t handle);
// Posts WM_DPICHANGED: the new DPI in both halves of wParam (x low, y high) and in lParam a
// handle of the client rectangle the system suggests at that DPI (screen coordinates: left, top,
// right, bottom). OsMsgGetDpiRect reads it while it is among the last posted blocks.
bool OsMsgPostDpiChanged(HOsWnd window, uint32_t dpi, const int32_t rect[4]);
bool OsMsgGetDpiRect(uint32_t handle, int32_t rect[4]);

// The system side, served by the adapter over the system's windows. Without a running video
// system these answer as a machine without a screen would.
// Turns every waiting system event into messages (OsMsgPeek and OsMsgWait call it on the threads
// that own system windows).
void OsMsgPumpSystem();
bool OsMsgScreenToClient(HOsWnd window, int32_t* x, int32_t* y);
bool OsMsgClientToScreen(HOsWnd window, int32_t* x, int32_t* y);
bool OsMsgGetClientSize(HOsWnd window, int32_t* width, int32_t* height);
void OsMsgGetScreenSize(uint32_t* width, uint32_t* height);
bool OsMsgGetCursorPos(int32_t* x, int32_t* y);  // screen position
void OsMsgSetCursorPos(int32_t x, int32_t y);
void OsMsgShowCursor(bool show);
// Keeps the cursor inside the window's client area (null window: frees it).
bool OsMsgClipCursor(HOsWnd window);
// Hidden cursor whose movement keeps arriving as WM_INPUT past the screen's edges.
bool OsMsgSetRelativeMouse(bool on);
HOsWnd OsMsgGetFocus();       // the window with keyboard focus, or null
HOsWnd OsMsgGetForeground();  // the active window, or null
void OsMsgSetCapture(HOsWnd window);
void OsMsgReleaseCapture();
HOsWnd OsMsgGetCapture();
// Arms WM_MOUSELEAVE for the window: one is posted when the mouse next leaves it.
void OsMsgTrackMouseLeave(HOsWnd window);
// Key state by virtual key as the adapter last saw it, from any thread.
bool OsMsgIsKeyDown(uint32_t vKey);
bool OsMsgIsCapsLockOn();
// The character that the current keyboard layout puts on the key with this scan code (set 1,
// extended keys with 0x100 added), unshifted, letters in upper case; 0 for none.
char16_t OsMsgGetScanChar(uint32_t scanCode);

// The system's input method (text-editing events). Compositions arrive as WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION and WM_IME_ENDCOMPOSITION; each WM_IME_COMPOSITION carries in wParam a handle
// of the texts it announces, read back while its procedure runs. Key-downs that reach the window
// while a composition is shown arrive as VK_PROCESSKEY.
constexpr uint32_t OS_IME_TEXT_MAX = 255;
// The composition (result false) or result text of the WM_IME_COMPOSITION being handled on this
// thread, else of the last one; length in UTF-16 units, cursor in units too. False: none.
bool OsMsgGetImeText(bool result, char16_t* text, uint32_t chars, uint32_t* length, uint32_t* cursor);
// Compositions for the window on or off; while off, the input method's text arrives as WM_CHAR and
// a composition under way is dropped.
void OsMsgEnableIme(HOsWnd window, bool enable);
// Ends the composition under way without a result.
void OsMsgCancelIme(HOsWnd window);
// The real key behind the last VK_PROCESSKEY.
uint32_t OsMsgGetImeVirtualKey();
// Where the system draws its candidate window: the caret's rectangle in client coordinates.
void OsMsgSetImeRect(HOsWnd window, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Windows the program makes itself (the graphics device window). Styles of OsMsgSetWindowStyle.
constexpr uint32_t OS_WND_FRAMED = 0;
constexpr uint32_t OS_WND_BORDERLESS = 1;       // covers the display's work area
constexpr uint32_t OS_WND_BORDERLESS_FULL = 2;  // covers the whole display
constexpr uint32_t OS_WND_FULLSCREEN = 3;
// Starts the system's video (idempotent) with a reference of its own, which the dialog windows'
// own start and stop leave alone; false without a display. OsMsgStopVideo lets that reference go,
// and must run before a display the process was using goes away.
bool OsMsgStartVideo();
void OsMsgStopVideo();
// A new hidden window bound to proc, its client area at x, y of width x height; WM_CREATE reaches
// proc before this returns; the video is started when it is not. Without a display the window is
// bound without a system
// window (nothing shows; it still gets its messages). Null when the system window cannot be made.
HOsWnd OsMsgCreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                         OsWndProc proc, void* param);
// Sends WM_DESTROY, unbinds the window and frees what OsMsgCreateWindow made.
void OsMsgFreeWindow(HOsWnd window);
void OsMsgSetWindowStyle(HOsWnd window, uint32_t style);
// Places the client area (screen coordinates).
void OsMsgMoveWindow(HOsWnd window, int32_t x, int32_t y, int32_t width, int32_t height);
void OsMsgShowWindow(HOsWnd window, bool show);
bool OsMsgIsMinimized(HOsWnd window);
void OsMsgRestoreWindow(HOsWnd window);
void OsMsgSetWindowTitle(HOsWnd window, const char* utf8);
// The usable area of the window's display: left, top, right, bottom. False without one.
bool OsMsgGetWorkArea(HOsWnd window, int32_t* rect);
// The whole of the window's display: left, top, right, bottom. False without one.
bool OsMsgGetDisplayArea(HOsWnd window, int32_t* rect);
// How far the window's frame reaches past its client area: left, top, right, bottom (all 0 for a
// window the system draws no frame round). False without a system window.
bool OsMsgGetFrameInsets(HOsWnd window, int32_t* insets);
// The display's DPI, the smaller of x and y; 96 when unknown.
uint32_t OsMsgGetWindowDpi(HOsWnd window);
// A 32 x 32 colour cursor of ARGB pixels (alpha 0 or 255) with its hot spot; null pixels put the
// default cursor back. False when the system cannot make it.
bool OsMsgSetWindowCursor(HOsWnd window, const uint32_t* argb, int32_t hotX, int32_t hotY);
// The window's text (its title) into chars UTF-16 units, terminated; the units written, 0 for
// none or no system window.
uint32_t OsGetWindowText(HOsWnd window, char16_t* dst, uint32_t chars);
bool OsSetWindowText(HOsWnd window, const char16_t* text);
// The active window, when it has no frame and stays on top of others (full screen, or a
// borderless window kept above), stops staying on top and is hidden, neither moved nor sized: a
// dialog of another process can then be seen. Calls the window system: never from a signal
// handler.
void OsHideTopmostPopup();
// The system's sticky-keys settings: on, and whether the keyboard shortcut that switches them
// (and the other accessibility features) on is active. False when the window system has none.
constexpr uint32_t OS_STICKY_KEYS_ON = 0x1;
constexpr uint32_t OS_STICKY_KEYS_HOTKEY = 0x4;
bool OsMsgGetStickyKeys(uint32_t* flags);
bool OsMsgSetStickyKeys(uint32_t flags);
// The window system's own handles of a window on X11: the connection and the window id. False
// for a window without a system window or on another window system.
bool OsMsgGetNativeWindow(HOsWnd window, void** connection, uint64_t* nativeWindow);
// The X11 connection of the running video, null when the video is off or not on X11. It stays
// valid until OsMsgStopVideo.
void* OsMsgGetNativeDisplay();
// Marks the system window as the window of the instance lock this process holds (nothing when it
// holds none, or off X11), so that a second copy finds it.
void OsMsgX11MarkInstance(uint32_t systemId);
// Whether a window manager frames the display's windows (a title and a close box of its own): on
// X11 one runs when the root names its check window; other window systems frame them themselves.
bool OsMsgX11WindowManagerRuns(uint32_t systemId);
// The window system's errors (X11) are the program's own to answer: a request the display refuses
// is logged with its request and code, and the program goes on. A connection to the display that
// breaks is logged once and can never be used again: the procedure, run on the thread that met the
// break while every other thread that meets it waits, saves what must not be lost (it may not touch
// the display) and answers the exit code with which the process then ends at once. Without a
// procedure the process ends with 1 and a line on the standard error. Taken on for the display of
// each system window as it is made.
using OsMsgDisplayLostProc = int (*)();
void OsMsgSetDisplayLostProc(OsMsgDisplayLostProc proc);
bool OsMsgIsDisplayLost();
void OsMsgWatchDisplayErrors(uint32_t systemId);
// A second copy's search for the first: the display's window marked with this installation's lock
// of the instance (its windows are marked as they are made) is raised and activated. Opens a
// connection of its own; false without a display or such a window.
bool OsMsgRaiseInstanceWindow(const char16_t* instanceName);
