// The adapter from the system's window events (SDL2) to window messages: physical keys become
// set-1 scan codes in the key data, text input becomes one WM_CHAR per UTF-16 unit, relative mouse
// movement travels as WM_INPUT and touch contacts as WM_TOUCH, both by handle. For windows whose
// input method is on, text-editing events become WM_IME_* messages and the text committed while
// composing becomes the composition's result.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsMsgInt.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Composition-string flags of WM_IME_COMPOSITION.
constexpr uint32_t GCS_COMPSTR_ = 0x0008;
constexpr uint32_t GCS_CURSORPOS_ = 0x0080;
constexpr uint32_t GCS_RESULTSTR_ = 0x0800;

// Scan codes as Windows keyboard messages carry them (set 1; extended keys with 0x100 added) and
// the virtual key of a US keyboard, by physical key.
struct ScanKey {
    // Lookups go both ways: FindScanKey searches by this physical key, OsMsgGetScanChar by the
    // scan code.
    SDL_Scancode sdl;
    // The low byte goes into bits 16 to 23 of the key data and the 0x100 bit turns into
    // KEY_DATA_EXTENDED; 0 stands for no code.
    uint16_t scan;
    // Only a fallback: KeyVirtual prefers the letter or digit of the user's layout, and the
    // keypad's number keys when Num Lock is on.
    uint8_t vKey;
};
// Sits just above the 8-bit code, so keypad Enter (0x11C) and the main Enter (0x1C) stay different
// values in the table.
constexpr uint16_t EXT = 0x100;
// The first row with a scan code wins in OsMsgGetScanChar. 0x2B stands twice, so the backslash row
// has to stay ahead of the NONUSHASH one.
constexpr ScanKey SCAN_KEYS[] = {
    {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'},
    {SDL_SCANCODE_H, 0x23, 'H'},
    {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},
    {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_N, 0x31, 'N'},
    {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},
    {SDL_SCANCODE_Q, 0x10, 'Q'},
    {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_S, 0x1F, 'S'},
    {SDL_SCANCODE_T, 0x14, 'T'},
    {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_V, 0x2F, 'V'},
    {SDL_SCANCODE_W, 0x11, 'W'},
    {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_Y, 0x15, 'Y'},
    {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},
    {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},
    {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},
    {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09},
    {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70},
    {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73},
    {SDL_SCANCODE_F5, 0x3F, 0x74},
    {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76},
    {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79},
    {SDL_SCANCODE_F11, 0x57, 0x7A},
    {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_PRINTSCREEN, EXT | 0x37, 0x2C},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    // Pause has no scan code of its own (it shares Num Lock's); it reads as a key outside the table.
    {SDL_SCANCODE_PAUSE, 0x00, 0x13},
    {SDL_SCANCODE_INSERT, EXT | 0x52, 0x2D},
    {SDL_SCANCODE_HOME, EXT | 0x47, 0x24},
    {SDL_SCANCODE_PAGEUP, EXT | 0x49, 0x21},
    {SDL_SCANCODE_DELETE, EXT | 0x53, 0x2E},
    {SDL_SCANCODE_END, EXT | 0x4F, 0x23},
    {SDL_SCANCODE_PAGEDOWN, EXT | 0x51, 0x22},
    {SDL_SCANCODE_RIGHT, EXT | 0x4D, 0x27},
    {SDL_SCANCODE_LEFT, EXT | 0x4B, 0x25},
    {SDL_SCANCODE_DOWN, EXT | 0x50, 0x28},
    {SDL_SCANCODE_UP, EXT | 0x48, 0x26},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, EXT | 0x35, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_ENTER, EXT | 0x1C, 0x0D},
    // The keypad's digits: the virtual key without Num Lock here, the digit's with it.
    {SDL_SCANCODE_KP_1, 0x4F, 0x23},
    {SDL_SCANCODE_KP_2, 0x50, 0x28},
    {SDL_SCANCODE_KP_3, 0x51, 0x22},
    {SDL_SCANCODE_KP_4, 0x4B, 0x25},
    {SDL_SCANCODE_KP_5, 0x4C, 0x0C},
    {SDL_SCANCODE_KP_6, 0x4D, 0x27},
    {SDL_SCANCODE_KP_7, 0x47, 0x24},
    {SDL_SCANCODE_KP_8, 0x48, 0x26},
    {SDL_SCANCODE_KP_9, 0x49, 0x21},
    {SDL_SCANCODE_KP_0, 0x52, 0x2D},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x2E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_APPLICATION, EXT | 0x5D, 0x5D},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},
    {SDL_SCANCODE_LANG1, 0x72, 0x15},
    {SDL_SCANCODE_LANG2, 0x71, 0x19},
    {SDL_SCANCODE_LCTRL, 0x1D, 0x11},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0x10},
    {SDL_SCANCODE_LALT, 0x38, 0x12},
    {SDL_SCANCODE_LGUI, EXT | 0x5B, 0x5B},
    {SDL_SCANCODE_RCTRL, EXT | 0x1D, 0x11},
    {SDL_SCANCODE_RSHIFT, 0x36, 0x10},
    {SDL_SCANCODE_RALT, EXT | 0x38, 0x12},
    {SDL_SCANCODE_RGUI, EXT | 0x5C, 0x5C},
};

// Null for a key without a row; OnKey then sends scan code 0 and KeyVirtual can still name the key
// if the layout makes it a letter or digit.
const ScanKey* FindScanKey(SDL_Scancode sdl) {
    for (const ScanKey& key : SCAN_KEYS) {
        if (key.sdl == sdl)
            return &key;
    }
    return nullptr;
}

// Held keys by virtual key, counted so that the left and right keys of a pair add up; read from
// any thread (the thread watch asks for its key chord).
std::atomic<uint8_t> s_keyCount[256];
// Taken from the modifiers of each key event, so it is as fresh as the last key pressed or
// released.
std::atomic<bool> s_capsLock;

// The texts that one WM_IME_COMPOSITION announces.
struct ImeSnapshot {
    // Goes out as the message's wParam. 0 marks a slot never filled, and ImeSnap never hands 0
    // out.
    uint32_t handle;
    // True for committed text, false for text still being composed; OsMsgGetImeText gives out only
    // the kind it is asked for.
    bool result;
    // UTF-16 units without the terminator, at most OS_IME_TEXT_MAX.
    uint32_t length;
    // Also in UTF-16 units, never beyond length.
    uint32_t cursor;
    char16_t text[OS_IME_TEXT_MAX + 1];
};
// A snapshot can be read until 64 newer ones have been made. The size must divide 2^32, or the
// slots would jump when the handle counter wraps.
constexpr uint32_t IME_RING = 64;
constexpr uint32_t IME_WINDOWS = 16;

// Shared by the event handlers and the public calls. OsMsgPumpSystem holds the lock while it
// converts, so the handlers below it use the fields without locking; a new caller of them from
// elsewhere has to take the lock first.
struct AdapterState {
    CCritSect lock;
    uint32_t lastKeyData = 0;  // key data of the last key-down, for the characters it brings
    // Cleared by OsMsgReleaseCapture and when this window loses the focus; null means no capture.
    HOsWnd capture = nullptr;
    uint32_t clipWindow = 0;  // system window id
    // Input method: the system windows whose compositions are on, the one composing now and an
    // end of composition that waits to see whether a commit follows (some input methods clear
    // the shown text before committing it).
    uint32_t imeWindows[IME_WINDOWS] = {};
    // System window id, 0 while nothing is composed. Only one composition exists at a time.
    uint32_t composingWindow = 0;
    bool endPending = false;
    // The real key behind the last VK_PROCESSKEY message, which itself no longer says which key it
    // was.
    uint32_t processKey = 0;
    ImeSnapshot imeRing[IME_RING] = {};
    uint32_t imeLastHandle = 0;
    bool hintSet = false;
};
// Built on first use, which the language makes happen once even when threads race for it.
AdapterState& State() {
    static AdapterState s_state;
    return s_state;
}

// The mask keeps the index inside the table. Relaxed loads are enough, since no other data is
// published through the counts.
bool KeyHeld(uint32_t vKey) {
    return s_keyCount[vKey & 0xFF].load(std::memory_order_relaxed) != 0;
}

// With both Shift keys down the count is 2, and releasing one leaves 1, so Shift still reads as
// held. Repeats do not count, and a release without a counted press is ignored, as the byte would
// wrap from 0 to 255.
void CountKey(uint32_t vKey, bool down, bool repeat) {
    std::atomic<uint8_t>& count = s_keyCount[vKey & 0xFF];
    if (down && !repeat)
        count.fetch_add(1, std::memory_order_relaxed);
    else if (!down && count.load(std::memory_order_relaxed))
        count.fetch_sub(1, std::memory_order_relaxed);
}

// The buttons come from SDL's mask, but Shift and Control from the adapter's own key counts, so
// they match the key events converted so far.
uint32_t MouseKeys(uint32_t buttons) {
    uint32_t keys = 0;
    if (buttons & SDL_BUTTON_LMASK)
        keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        keys |= MK_MBUTTON;
    if (buttons & SDL_BUTTON_X1MASK)
        keys |= MK_XBUTTON1;
    if (buttons & SDL_BUTTON_X2MASK)
        keys |= MK_XBUTTON2;
    if (KeyHeld(VK_SHIFT))
        keys |= MK_SHIFT;
    if (KeyHeld(VK_CONTROL))
        keys |= MK_CONTROL;
    return keys;
}

// Alt without Ctrl (Ctrl with Alt is the Alt Gr of many layouts) makes the system variants.
bool SystemKeys() {
    return KeyHeld(VK_MENU) && !KeyHeld(VK_CONTROL);
}

// The layout's letter or digit comes first, then the keypad with Num Lock, then the table. On a
// French layout the key at the US Q position types a, so it yields 'A' although its row says 'Q'.
// 0 means the key has no virtual key.
uint32_t KeyVirtual(const SDL_Keysym& sym, const ScanKey* key) {
    // Letters and digits follow the user's layout, as Windows virtual keys do.
    if (sym.sym >= SDLK_a && sym.sym <= SDLK_z)
        return uint32_t('A' + (sym.sym - SDLK_a));
    // Keypad keys are kept out even if the layout gives them plain digits, because their virtual
    // key depends on Num Lock below.
    if (sym.sym >= SDLK_0 && sym.sym <= SDLK_9 &&
        !(sym.scancode >= SDL_SCANCODE_KP_1 && sym.scancode <= SDL_SCANCODE_KP_0))
        return uint32_t(sym.sym);
    if (!key)
        return 0;
    // Keypad digits have virtual keys of their own, from 0x60 for 0 to 0x69 for 9: keypad 3 gives
    // 0x61 + 2 = 0x63. SDL numbers keypad 0 after keypad 9, so it needs its own case.
    if (sym.mod & KMOD_NUM) {
        if (sym.scancode >= SDL_SCANCODE_KP_1 && sym.scancode <= SDL_SCANCODE_KP_9)
            return 0x61 + uint32_t(sym.scancode - SDL_SCANCODE_KP_1);
        if (sym.scancode == SDL_SCANCODE_KP_0)
            return 0x60;
        if (sym.scancode == SDL_SCANCODE_KP_PERIOD)
            return 0x6E;
    }
    return key->vKey;
}

// One key event becomes the key message, then, for a press, the control character the key makes
// and for Alt+Enter the system command. Printable characters come separately through OnText.
void OnKey(const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const ScanKey* key = FindScanKey(e.keysym.scancode);
    const uint32_t vKey = KeyVirtual(e.keysym, key);
    // Counted before anything below asks for held keys, so a press already sees itself as held and
    // a release no longer does.
    CountKey(vKey, down, e.repeat);
    s_capsLock.store((e.keysym.mod & KMOD_CAPS) != 0, std::memory_order_relaxed);

    // The release of Alt is named because its count may already be 0, when SystemKeys says no. F10
    // is a system key without Alt, as in Windows.
    const bool system = SystemKeys() || vKey == VK_MENU || vKey == VK_F10;
    const uint32_t scan = key ? key->scan : 0;
    // The repeat count is fixed at 1 and the scan code follows in bits 16 to 23: a first press of
    // A gives 0x001E0001.
    uint32_t data = 1 | ((scan & 0xFF) << 16);
    if (scan & EXT)
        data |= KEY_DATA_EXTENDED;
    // The second test covers the release of Alt itself, which CountKey has already taken off the
    // count.
    if (KeyHeld(VK_MENU) || (!down && vKey == VK_MENU))
        data |= KEY_DATA_ALT;
    // The key was down before this message in two cases: it repeats, or it is being released.
    if (!down || e.repeat)
        data |= KEY_DATA_PREVIOUS;
    if (!down)
        data |= KEY_DATA_UP;
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Keys that reach the window while a composition is shown belong to the input method.
    if (down && State().composingWindow == e.windowID && vKey) {
        // Kept for OsMsgGetImeVirtualKey. The return below skips the control characters, so an
        // Enter that confirms a composition does not also arrive as character 13.
        State().processKey = vKey;
        OsMsgRoute(e.windowID, message, VK_PROCESSKEY, data);
        State().lastKeyData = data;
        return;
    }
    OsMsgRoute(e.windowID, message, vKey, data);
    if (!down)
        return;
    // The text a press produces arrives as a later event without key data; OnText takes it from
    // here.
    State().lastKeyData = data;

    // Text input leaves the control characters out; Windows key translation (WM_CHAR) makes them,
    // and the game's text fields expect them.
    uint32_t control = 0;
    // Ctrl changes the character as it does in Windows: Ctrl+Enter gives 10 and Ctrl+Backspace
    // 127.
    const bool ctrl = KeyHeld(VK_CONTROL);
    switch (vKey) {
        case VK_RETURN:
            control = ctrl ? 10 : 13;
            break;
        case VK_BACK:
            control = ctrl ? 127 : 8;
            break;
        case VK_TAB:
            // 0 means no character, so Ctrl+Tab sends its key message only.
            control = ctrl ? 0 : 9;
            break;
        case VK_ESCAPE:
            control = 27;
            break;
        default:
            break;
    }
    if (control)
        OsMsgRoute(e.windowID, SystemKeys() ? WM_SYSCHAR : WM_CHAR, control, data);
    // Alt+Enter is the system menu's key command, as the default procedure of a window with a
    // system menu makes it from the key's WM_SYSCHAR.
    if (vKey == VK_RETURN && KeyHeld(VK_MENU) && !e.repeat)
        OsMsgRoute(e.windowID, WM_SYSCOMMAND, SC_KEYMENU, 13);
}

// Free slots hold 0, and the first test keeps a window id of 0 from matching one of them.
bool ImeOn(uint32_t windowId) {
    for (uint32_t id : State().imeWindows) {
        if (id && id == windowId)
            return true;
    }
    return false;
}

// Copies the text into the ring and returns the handle that the message carries. The message is
// posted and read later, when the event's text and the caller's buffer are gone, so the copy has
// to outlive both.
uint32_t ImeSnap(bool result, const char16_t* text, uint32_t length, uint32_t cursor) {
    AdapterState& state = State();
    uint32_t handle = ++state.imeLastHandle;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped because 0 means no snapshot.
    if (!handle)
        handle = ++state.imeLastHandle;
    // Handle 70 goes to slot 6 and replaces handle 6. The stored handle lets a reader notice that
    // its snapshot has been replaced.
    ImeSnapshot& snap = state.imeRing[handle % IME_RING];
    snap.handle = handle;
    snap.result = result;
    snap.length = length < OS_IME_TEXT_MAX ? length : OS_IME_TEXT_MAX;
    // Clamped against the shortened length, so a cut text cannot have its cursor past the end.
    snap.cursor = cursor < snap.length ? cursor : snap.length;
    memcpy(snap.text, text, snap.length * sizeof(char16_t));
    snap.text[snap.length] = 0;
    return handle;
}

// Takes the id by value: callers pass composingWindow itself, which is zeroed before the message
// is routed.
void ImeEnd(uint32_t windowId) {
    AdapterState& state = State();
    state.composingWindow = 0;
    state.endPending = false;
    OsMsgRoute(windowId, WM_IME_ENDCOMPOSITION, 0, 0);
}

// A composition dropped without a result: the empty text, then the end.
void ImeDrop(uint32_t windowId) {
    // The message goes out before the end, so a window that draws the composition learns that its
    // text is now empty.
    OsMsgRoute(windowId, WM_IME_COMPOSITION, ImeSnap(false, u"", 0, 0), GCS_COMPSTR_ | GCS_CURSORPOS_);
    ImeEnd(windowId);
}

// A composition cleared with no commit after it ends.
void ImeFlushEnd() {
    // Runs before ordinary characters are sent and again when the event queue is drained. A commit
    // therefore counts as the composition's result only if it comes in the same pump as the
    // clearing.
    AdapterState& state = State();
    if (state.endPending)
        ImeDrop(state.composingWindow);
}

// UTF-8 to UTF-16 units, and the units before the first cursor code points.
uint32_t ImeWide(const char* utf8, int32_t cursor, char16_t* wide, uint32_t chars, uint32_t* cursorUnits) {
    // The callers pass the whole size of their buffer, which has one unit more than
    // OS_IME_TEXT_MAX.
    const uint32_t units = OsStrAnsiToWide(wide, utf8, chars);
    uint32_t points = 0, at = 0;
    // A surrogate pair is one code point but two units: for an emoji followed by a, a cursor of 1
    // becomes unit 2. A cursor of 0 or less gives 0, one past the text stops at its end.
    while (at < units && int32_t(points) < cursor) {
        // A high surrogate in the last unit counts as one, or the position would step past the
        // text.
        at += (wide[at] >= 0xD800 && wide[at] < 0xDC00 && at + 1 < units) ? 2 : 1;
        ++points;
    }
    *cursorUnits = at;
    return units;
}

// Turns SDL's editing events, which carry just the current text, into start, update and end. The
// start is sent with the first text that is not empty, each further text is an update, and the end
// comes from here only by way of endPending.
void OnEditing(uint32_t windowId, const char* utf8, int32_t cursor) {
    AdapterState& state = State();
    if (!ImeOn(windowId))
        return;
    char16_t wide[OS_IME_TEXT_MAX + 1];
    uint32_t cursorUnits;
    const uint32_t units = ImeWide(utf8, cursor, wide, arrsize(wide), &cursorUnits);
    // Empty text does not end the composition at once. If a commit follows, OnText makes it the
    // result; otherwise ImeFlushEnd drops the composition.
    if (!units) {
        if (state.composingWindow == windowId)
            state.endPending = true;
        return;
    }
    // Composing has moved to another window, so the first one gets its empty text and its end
    // before the new start is sent.
    if (state.composingWindow && state.composingWindow != windowId)
        ImeDrop(state.composingWindow);
    // New text after a clearing continues the same composition, with no second
    // WM_IME_STARTCOMPOSITION.
    state.endPending = false;
    if (!state.composingWindow) {
        state.composingWindow = windowId;
        OsMsgRoute(windowId, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    OsMsgRoute(windowId, WM_IME_COMPOSITION, ImeSnap(false, wide, units, cursorUnits),
               GCS_COMPSTR_ | GCS_CURSORPOS_);
}

void OnText(const SDL_TextInputEvent& e) {
    // UTF-8 never needs more UTF-16 units than it has bytes, so a buffer with the event's byte
    // size holds any text it brings.
    char16_t wide[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const uint32_t units = OsStrAnsiToWide(wide, e.text, arrsize(wide));
    AdapterState& state = State();
    // Only a commit to the window that is composing is a result. The window gets the result text
    // with the cursor at its end, then the end of the composition.
    if (state.composingWindow == e.windowID) {
        // Committed while composing: the composition's result, never also characters.
        state.endPending = false;
        OsMsgRoute(e.windowID, WM_IME_COMPOSITION, ImeSnap(true, wide, units, units), GCS_RESULTSTR_);
        ImeEnd(e.windowID);
        return;
    }
    // Any clearing still waiting is settled first, so its end arrives ahead of these characters.
    ImeFlushEnd();
    const uint32_t message = SystemKeys() ? WM_SYSCHAR : WM_CHAR;
    const uint32_t data = State().lastKeyData & ~KEY_DATA_UP;
    // A code point above U+FFFF goes out as two messages, the high surrogate first.
    for (uint32_t i = 0; i < units; ++i)
        OsMsgRoute(e.windowID, message, wide[i], data);
}

void OnButton(const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // SDL counts quick clicks upward, so every even press is a double click: presses 1 to 4 arrive
    // as down, double, down, double.
    const bool dbl = down && e.clicks && !(e.clicks % 2);
    uint32_t message;
    uint32_t extra = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT:
            message = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = down ? (dbl ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP;
            // Both extra buttons share their messages; which one it was stands in the high word of
            // wParam, above the key flags.
            extra = (e.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2) << 16;
            break;
        default:
            // Buttons beyond these five have no window message and are dropped.
            return;
    }
    // Buttons the system made from touch carry the signature that tells them from a mouse's.
    OsMsgRoute(e.windowID, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)) | extra,
               OsMsgMakeLong(e.x, e.y),
               e.which == SDL_TOUCH_MOUSEID ? OS_MSG_TOUCH_SIGNATURE | OS_MSG_FROM_TOUCH : 0);
}

void OnMotion(const SDL_MouseMotionEvent& e) {
    // Raw movement is for real mice: the pointer moves SDL makes out of touch are left out, and so
    // are events that move by nothing.
    if ((e.xrel || e.yrel) && e.which != SDL_TOUCH_MOUSEID) {
        if (HOsWnd window = OsMsgFindWindow(e.windowID))
            OsMsgPostRawMouse(window, {0, e.xrel, e.yrel});
    }
    // In relative mode the pointer position means nothing, so the window gets WM_INPUT alone.
    if (!SDL_GetRelativeMouseMode())
        OsMsgRoute(e.windowID, WM_MOUSEMOVE, MouseKeys(e.state), OsMsgMakeLong(e.x, e.y),
                   e.which == SDL_TOUCH_MOUSEID ? OS_MSG_TOUCH_SIGNATURE | OS_MSG_FROM_TOUCH : 0);
}

void OnWheel(const SDL_MouseWheelEvent& e) {
    // SDL reports reversed values for a flipped wheel; the factor turns them back.
    const float flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    int32_t x = e.mouseX, y = e.mouseY;
    // Wheel messages carry screen coordinates, unlike the other mouse messages, which carry client
    // ones. For a window that is not bound the conversion fails and the event is dropped.
    if (!OsMsgClientToScreen(OsMsgFindWindow(e.windowID), &x, &y))
        return;
    const uint32_t keys = MouseKeys(SDL_GetMouseState(nullptr, nullptr));
    // Fractions of a notch survive: 0.5 gives 60, and one notch back gives -120, which stands as
    // 0xFF88 in the high word. A movement that rounds to 0 sends nothing.
    if (const int32_t delta = int32_t(std::lround(e.preciseY * flip * float(WHEEL_DELTA))))
        OsMsgRoute(e.windowID, WM_MOUSEWHEEL, keys | (uint32_t(delta) << 16), OsMsgMakeLong(x, y));
    if (const int32_t delta = int32_t(std::lround(e.preciseX * flip * float(WHEEL_DELTA))))
        OsMsgRoute(e.windowID, WM_MOUSEHWHEEL, keys | (uint32_t(delta) << 16), OsMsgMakeLong(x, y));
}

// Posts one contact per event. It needs a bound window with a system window, as SDL gives the
// position as a fraction of the window's size.
void OnFinger(const SDL_TouchFingerEvent& e) {
    HOsWnd window = OsMsgFindWindow(e.windowID);
    int32_t width, height;
    if (!window || !OsMsgGetClientSize(window, &width, &height))
        return;
    int32_t x = int32_t(std::lround(e.x * float(width))), y = int32_t(std::lround(e.y * float(height)));
    if (!OsMsgClientToScreen(window, &x, &y))
        return;
    OsTouchInput input;
    // Touch positions are hundredths of a screen pixel. A touch at 0.5 in a window 800 wide whose
    // left edge is at 100 gives 400 + 100 = 500, stored as 50000.
    input.x = x * 100;
    input.y = y * 100;
    // Both ids stay the same from down through move to up, so the mixed value does too and ties
    // the messages of one contact together.
    input.id = uint32_t(e.fingerId) ^ uint32_t(e.touchId);
    input.flags = e.type == SDL_FINGERDOWN ? TOUCHEVENTF_DOWN
                  : e.type == SDL_FINGERUP ? TOUCHEVENTF_UP
                                           : TOUCHEVENTF_MOVE;
    OsMsgPostTouch(window, &input, 1);
}

// Horizontal in the low word, vertical in the high one. When the display gives no usable figure it
// falls back to 96, which is unscaled in Windows terms.
uint32_t DpiOfDisplay(int32_t display) {
    float hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, nullptr, &hdpi, &vdpi) || hdpi <= 0 || vdpi <= 0)
        return OsMsgMakeLong(96, 96);
    return OsMsgMakeLong(int32_t(std::lround(hdpi)), int32_t(std::lround(vdpi)));
}

bool ClientOrigin(HOsWnd window, int32_t* x, int32_t* y);

// Events of windows that are not bound end here, before any case runs.
void OnWindow(const SDL_WindowEvent& e) {
    HOsWnd window = OsMsgFindWindow(e.windowID);
    if (!window)
        return;
    switch (e.event) {
        case SDL_WINDOWEVENT_MOVED:
            OsMsgRoute(e.windowID, WM_MOVE, 0, OsMsgMakeLong(e.data1, e.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            SDL_Window* system = SDL_GetWindowFromID(e.windowID);
            // The event brings only the new size, so whether the window is maximized is asked of
            // the window itself.
            const bool maximized = system && (SDL_GetWindowFlags(system) & SDL_WINDOW_MAXIMIZED);
            OsMsgRoute(e.windowID, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                       OsMsgMakeLong(e.data1, e.data2));
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            OsMsgRoute(e.windowID, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // Asking also disarms, so each arming brings at most one WM_MOUSELEAVE.
            if (OsMsgTakeLeaveTracking(e.windowID))
                OsMsgRoute(e.windowID, WM_MOUSELEAVE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // From the outside in: the application, then the window, then the keyboard focus.
            OsMsgRoute(e.windowID, WM_ACTIVATEAPP, 1, 0);
            OsMsgRoute(e.windowID, WM_ACTIVATE, WA_ACTIVE, 0);
            OsMsgRoute(e.windowID, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // Losing the focus loses the mouse capture as well.
            bool captured;
            {
                // OsMsgPumpSystem already holds this lock on the same thread, so the code depends
                // on a lock that its owner may enter again.
                CCritSectScope scope(State().lock);
                // A capture held by another window is left alone; only the window that lost the
                // focus gives its own up.
                captured = State().capture == window;
                if (captured)
                    State().capture = nullptr;
            }
            if (captured) {
                SDL_CaptureMouse(SDL_FALSE);
                OsMsgRoute(e.windowID, WM_CAPTURECHANGED, 0, 0);
            }
            OsMsgRoute(e.windowID, WM_ACTIVATE, WA_INACTIVE, 0);
            OsMsgRoute(e.windowID, WM_ACTIVATEAPP, 0, 0);
            OsMsgRoute(e.windowID, WM_KILLFOCUS, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            OsMsgRoute(e.windowID, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            OsMsgRoute(e.windowID, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            // The window keeps its size on the new display: that is the suggested rectangle.
            if (HOsWnd window = OsMsgFindWindow(e.windowID)) {
                // Left, top, right, bottom. The size is read into the last two and then moved by
                // the origin: 800 by 600 at 100, 50 becomes 100, 50, 900, 650.
                int32_t rect[4] = {0, 0, 0, 0};
                ClientOrigin(window, &rect[0], &rect[1]);
                OsMsgGetClientSize(window, &rect[2], &rect[3]);
                rect[2] += rect[0];
                rect[3] += rect[1];
                OsMsgPostDpiChanged(window, DpiOfDisplay(e.data1), rect);
            }
            break;
        default:
            break;
    }
}

// OsMsgTopWindows returns how many windows exist, which may be more than it filled in, so the loop
// is also bound by the array. At most 16 windows get the message.
void Broadcast(uint32_t message, uint32_t wParam, uint32_t lParam) {
    HOsWnd windows[16];
    const uint32_t count = OsMsgTopWindows(windows, arrsize(windows));
    for (uint32_t i = 0; i < count && i < arrsize(windows); ++i)
        OsMsgPost(windows[i], message, wParam, lParam);
}

// Runs under the adapter's lock, one event at a time in queue order, which the handlers' shared
// state (held keys, composition, last key data) depends on.
void Convert(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            OnKey(e.key);
            break;
        case SDL_TEXTINPUT:
            OnText(e.text);
            break;
        case SDL_TEXTEDITING:
            OnEditing(e.edit.windowID, e.edit.text, e.edit.start);
            break;
        case SDL_TEXTEDITING_EXT:
            // A missing text is treated as an empty one, so it counts as a cleared composition.
            OnEditing(e.editExt.windowID, e.editExt.text ? e.editExt.text : "", e.editExt.start);
            // The extended event hands its string to the receiver. It may be freed now because
            // OnEditing has copied what it needs into a snapshot.
            SDL_free(e.editExt.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            OnButton(e.button);
            break;
        case SDL_MOUSEMOTION:
            OnMotion(e.motion);
            break;
        case SDL_MOUSEWHEEL:
            OnWheel(e.wheel);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            OnFinger(e.tfinger);
            break;
        case SDL_WINDOWEVENT:
            OnWindow(e.window);
            break;
        // Any display event makes all windows look again; the message carries the current size of
        // the first display, with 32 as the bits per pixel.
        case SDL_DISPLAYEVENT: {
            uint32_t width, height;
            OsMsgGetScreenSize(&width, &height);
            Broadcast(WM_DISPLAYCHANGE, 32, OsMsgMakeLong(int32_t(width), int32_t(height)));
            break;
        }
        case SDL_JOYDEVICEADDED:
            Broadcast(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
            break;
        case SDL_JOYDEVICEREMOVED:
            Broadcast(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
            break;
        default:
            break;
    }
}

bool VideoUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Null when the window has no system window, when the video is down or when SDL no longer knows
// the id. Most public calls below rely on this one check to do nothing or report failure.
SDL_Window* SystemWindow(HOsWnd window) {
    const uint32_t id = OsMsgGetSystemId(window);
    return id && VideoUp() ? SDL_GetWindowFromID(id) : nullptr;
}

// The client area's screen position; a bound window without a system window starts at 0, 0.
bool ClientOrigin(HOsWnd window, int32_t* x, int32_t* y) {
    if (!OsMsgIsWindow(window))
        return false;
    *x = *y = 0;
    // With an origin of 0, 0 client and screen coordinates are the same, so conversions still
    // succeed for such a window.
    if (!OsMsgGetSystemId(window))
        return true;
    SDL_Window* system = SystemWindow(window);
    // The window had a system window that can no longer be found, which is a failure, unlike
    // having none.
    if (!system)
        return false;
    int left, top;
    SDL_GetWindowPosition(system, &left, &top);
    *x = left;
    *y = top;
    return true;
}

}  // namespace

void OsMsgPumpSystem() {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    // Held for the whole drain, so other threads see the composition and capture state only
    // between pumps.
    CCritSectScope scope(State().lock);
    if (!State().hintSet) {
        // Without it, compositions longer than an event's fixed text stop at 32 bytes.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        State().hintSet = true;
    }
    // Only the gathering of system events needs the video. What is already queued, such as
    // joystick events, is converted without it.
    if (VideoUp())
        SDL_PumpEvents();
    SDL_Event e;
    // SDL_PeepEvents takes from the queue without gathering more, so the loop ends once the events
    // collected above are used up.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        Convert(e);
    // The queue is empty and no commit came, so a cleared composition that still waits is really
    // over.
    ImeFlushEnd();
}

// Gives the composing or the committed text, as result asks. False means there is no snapshot of
// that kind.
bool OsMsgGetImeText(bool result, char16_t* text, uint32_t chars, uint32_t* length, uint32_t* cursor) {
    ASSERT(text && chars && length && cursor);
    AdapterState& state = State();
    CCritSectScope scope(state.lock);
    const ImeSnapshot* snap = nullptr;
    OsMsg msg;
    // While a WM_IME_COMPOSITION is handled, its own snapshot is used, not the newest: several may
    // have been posted before the window gets to the first.
    if (OsMsgGetCurrent(&msg) && msg.message == WM_IME_COMPOSITION && msg.wParam) {
        const ImeSnapshot& at = state.imeRing[msg.wParam % IME_RING];
        // A different handle means 64 or more newer snapshots have passed and the slot was reused;
        // the call then fails instead of giving the wrong text.
        if (at.handle == msg.wParam)
            snap = &at;
    } else {
        // Outside such a message the newest snapshot of the wanted kind is taken, walking back
        // from the last handle: after handle 70 the slots 6, 5 and so on to 0, then 63.
        for (uint32_t back = 0; back < IME_RING && !snap; ++back) {
            const ImeSnapshot& at = state.imeRing[(state.imeLastHandle - back) % IME_RING];
            if (at.handle && at.result == result)
                snap = &at;
        }
    }
    // The message's own snapshot can be of the other kind, for example when the result is asked
    // for during a plain update.
    if (!snap || snap->result != result)
        return false;
    // Leaves room for the terminator: with chars 4 and a text of 10 units, 3 are copied and length
    // says 3. The cursor is held to the copied part.
    const uint32_t n = snap->length < chars - 1 ? snap->length : chars - 1;
    memcpy(text, snap->text, n * sizeof(char16_t));
    text[n] = 0;
    *length = n;
    *cursor = snap->cursor < n ? snap->cursor : n;
    return true;
}

// While it is off for a window, OnEditing ignores that window's editing events and its committed
// text arrives as characters.
void OsMsgEnableIme(HOsWnd window, bool enable) {
    const uint32_t id = OsMsgGetSystemId(window);
    if (!id)
        return;
    AdapterState& state = State();
    CCritSectScope scope(state.lock);
    // Looks for the window's existing slot first, so turning it on twice does not use two slots.
    uint32_t* slot = nullptr;
    for (uint32_t& at : state.imeWindows) {
        if (at == id)
            slot = &at;
    }
    if (enable) {
        if (!slot) {
            // Takes the first free slot. With all 16 in use the window is not added and its input
            // method stays off.
            for (uint32_t& at : state.imeWindows) {
                if (!at && !slot)
                    slot = &at;
            }
        }
        if (slot)
            *slot = id;
        return;
    }
    if (slot)
        *slot = 0;
    // Turned off in the middle of a composition, the window still gets its empty text and end, and
    // SDL is told to dismiss the composition on the system's side.
    if (state.composingWindow == id) {
        ImeDrop(id);
        if (VideoUp())
            SDL_ClearComposition();
    }
}

// Drops the composition but keeps the input method on, so the next editing text starts a new one.
void OsMsgCancelIme(HOsWnd window) {
    const uint32_t id = OsMsgGetSystemId(window);
    AdapterState& state = State();
    CCritSectScope scope(state.lock);
    if (!id || state.composingWindow != id)
        return;
    ImeDrop(id);
    if (VideoUp())
        SDL_ClearComposition();
}

// Nothing resets the value, so it is meaningful while a VK_PROCESSKEY message is being handled and
// stale afterwards.
uint32_t OsMsgGetImeVirtualKey() {
    CCritSectScope scope(State().lock);
    return State().processKey;
}

// SDL has a single text input rectangle, not one per window, so the window serves only to check
// that there is a system window. The edges are turned into a width and height.
void OsMsgSetImeRect(HOsWnd window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!SystemWindow(window))
        return;
    SDL_Rect rect = {left, top, right - left, bottom - top};
    SDL_SetTextInputRect(&rect);
}

// The opposite of OsMsgClientToScreen: with the client area at 100, 50 the screen point 130, 70
// becomes 30, 20. On failure the point is left as it was.
bool OsMsgScreenToClient(HOsWnd window, int32_t* x, int32_t* y) {
    ASSERT(x && y);
    int32_t left, top;
    if (!ClientOrigin(window, &left, &top))
        return false;
    *x -= left;
    *y -= top;
    return true;
}

bool OsMsgClientToScreen(HOsWnd window, int32_t* x, int32_t* y) {
    ASSERT(x && y);
    int32_t left, top;
    if (!ClientOrigin(window, &left, &top))
        return false;
    *x += left;
    *y += top;
    return true;
}

// The outputs are written on success only; a window without a system window has no size to give.
bool OsMsgGetClientSize(HOsWnd window, int32_t* width, int32_t* height) {
    ASSERT(width && height);
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return false;
    int w, h;
    SDL_GetWindowSize(system, &w, &h);
    *width = w;
    *height = h;
    return true;
}

// The first display's current mode, or 0 by 0 when the video is down or the mode cannot be read.
void OsMsgGetScreenSize(uint32_t* width, uint32_t* height) {
    ASSERT(width && height);
    *width = *height = 0;
    SDL_DisplayMode mode;
    if (VideoUp() && !SDL_GetCurrentDisplayMode(0, &mode)) {
        *width = uint32_t(mode.w);
        *height = uint32_t(mode.h);
    }
}

bool OsMsgGetCursorPos(int32_t* x, int32_t* y) {
    ASSERT(x && y);
    if (!VideoUp())
        return false;
    int cx, cy;
    SDL_GetGlobalMouseState(&cx, &cy);
    *x = cx;
    *y = cy;
    return true;
}

void OsMsgSetCursorPos(int32_t x, int32_t y) {
    if (VideoUp())
        SDL_WarpMouseGlobal(x, y);
}

void OsMsgShowCursor(bool show) {
    if (VideoUp())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool OsMsgClipCursor(HOsWnd window) {
    if (!VideoUp())
        return false;
    AdapterState& state = State();
    CCritSectScope scope(state.lock);
    // The old limit goes first, so at most one window confines the pointer, and a failure further
    // down leaves it free. A null window just ends here.
    if (state.clipWindow) {
        if (SDL_Window* old = SDL_GetWindowFromID(state.clipWindow))
            SDL_SetWindowMouseRect(old, nullptr);
        state.clipWindow = 0;
    }
    if (!window)
        return true;
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return false;
    // Relative to the window and with the size it has now; after a resize another call is needed
    // to match.
    SDL_Rect rect = {0, 0, 0, 0};
    SDL_GetWindowSize(system, &rect.w, &rect.h);
    if (SDL_SetWindowMouseRect(system, &rect))
        return false;
    state.clipWindow = SDL_GetWindowID(system);
    return true;
}

// While it is on, OnMotion sends no WM_MOUSEMOVE, only raw movement.
bool OsMsgSetRelativeMouse(bool on) {
    return VideoUp() && !SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

// Also null when the focused SDL window was never bound to a handle.
HOsWnd OsMsgGetFocus() {
    if (!VideoUp())
        return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus ? OsMsgFindWindow(SDL_GetWindowID(focus)) : nullptr;
}

HOsWnd OsMsgGetForeground() {
    // One process, one active window: the one with the keyboard.
    return OsMsgGetFocus();
}

void OsMsgSetCapture(HOsWnd window) {
    {
        // The scope ends before SDL is called. The handle is recorded even for a window without a
        // system window, which then has capture in name only.
        CCritSectScope scope(State().lock);
        State().capture = window;
    }
    if (SystemWindow(window))
        SDL_CaptureMouse(SDL_TRUE);
}

void OsMsgReleaseCapture() {
    HOsWnd old;
    {
        // Read and cleared in one step, so of two threads releasing at once only one goes on to
        // SDL. No WM_CAPTURECHANGED is sent here, unlike on loss of focus.
        CCritSectScope scope(State().lock);
        old = State().capture;
        State().capture = nullptr;
    }
    if (old && VideoUp())
        SDL_CaptureMouse(SDL_FALSE);
}

HOsWnd OsMsgGetCapture() {
    CCritSectScope scope(State().lock);
    return State().capture;
}

// The range check comes before KeyHeld, whose mask would make 0x110 read as Shift (0x10).
bool OsMsgIsKeyDown(uint32_t vKey) {
    return vKey < 256 && KeyHeld(vKey);
}

bool OsMsgIsCapsLockOn() {
    return s_capsLock.load(std::memory_order_relaxed);
}

// Takes a scan code in the table's form, extended keys with 0x100 added, and returns the character
// the current layout puts on that key, or 0.
char16_t OsMsgGetScanChar(uint32_t scanCode) {
    if (!VideoUp())
        return 0;
    for (const ScanKey& key : SCAN_KEYS) {
        // Scan code 0 is refused because the Pause row holds it and is not a real match.
        if (key.scan != scanCode || !scanCode)
            continue;
        const SDL_Keycode code = SDL_GetKeyFromScancode(key.sdl);
        // Control characters, Delete, anything beyond one UTF-16 unit and keys without a character
        // (SDL marks those with the scan code mask, as for F1) give 0.
        if (code < 32 || code == 127 || code >= 0x10000 || (code & SDLK_SCANCODE_MASK))
            return 0;
        if (code >= 'a' && code <= 'z')
            return char16_t(code - 'a' + 'A');
        return char16_t(code);
    }
    return 0;
}

// ---- Windows the program makes itself ----

namespace OsMsgSdlDetail {

// Owned here and null while the default cursor is shown; freed when it is replaced or the video
// stops.
SDL_Cursor* s_customCursor = nullptr;
// Whether this adapter holds a reference to the video subsystem (OsMsgStartVideo).
bool s_videoHeld = false;

}  // namespace OsMsgSdlDetail

// Calls after the first take no further reference while the video stays up, so OsMsgCreateWindow
// can call it for each window.
bool OsMsgStartVideo() {
    // A reference of its own, even where the video is up for another window already: the dialog
    // windows (the update window) stop theirs when they close, and the game's window, its drawing
    // and its connection to the display must outlive them.
    if (OsMsgSdlDetail::s_videoHeld && VideoUp())
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        OsMsgSdlDetail::s_videoHeld = true;
        return true;
    }
    LogMsg(LOG_ERROR, "SDL_InitSubSystem(video) failed: %s", SDL_GetError());
    return false;
}

void OsMsgStopVideo() {
    OsMsgSdlDetail::s_videoHeld = false;
    if (!VideoUp())
        return;
    // The cursor belongs to the video and has to go before it; the default is put on first so that
    // the one being freed is not in use.
    if (OsMsgSdlDetail::s_customCursor) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(OsMsgSdlDetail::s_customCursor);
        OsMsgSdlDetail::s_customCursor = nullptr;
    }
    OsMsgX11Forget();
    // SDL counts references, so the video really shuts down only when this was the last one.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

HOsWnd OsMsgCreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                         OsWndProc proc, void* param) {
    HOsWnd window;
    uint32_t systemId = 0;
    if (OsMsgStartVideo()) {
        // Created hidden, to appear with OsMsgShowWindow. Sizes below 1 are raised to 1.
        SDL_Window* system = SDL_CreateWindow(title, x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!system) {
            LogMsg(LOG_ERROR, "SDL_CreateWindow failed: %s", SDL_GetError());
            return nullptr;
        }
        systemId = SDL_GetWindowID(system);
        // The SDL window's address doubles as the handle, which OsMsgCreateWindow itself relies on
        // when it reads the size below.
        window = reinterpret_cast<HOsWnd>(system);
        OsMsgWatchDisplayErrors(systemId);
        OsMsgX11MarkInstance(systemId);
    } else {
        // Without video the window still exists for messages: one allocated byte gives it a unique
        // address, and its system id stays 0.
        window = static_cast<HOsWnd>(MemAlloc(1, MEM_FLAG_ZERO, __FILE__, __LINE__));
    }
    // Bound before WM_CREATE is sent, so the handle is already known when the procedure first
    // runs.
    OsMsgBindWindow(window, systemId, proc, param);
    OsMsgSend(window, WM_CREATE, 0, 0);
    // The system reports sizes it changes itself only: the size a window is made with comes as the
    // first size message, or the program's input would map every pointer position against none.
    if (systemId) {
        int w = 0, h = 0;
        SDL_GetWindowSize(reinterpret_cast<SDL_Window*>(window), &w, &h);
        OsMsgPost(window, WM_SIZE, SIZE_RESTORED, OsMsgMakeLong(w, h));
    }
    return window;
}

void OsMsgFreeWindow(HOsWnd window) {
    if (!OsMsgIsWindow(window))
        return;
    // Looked up before OsMsgDestroyWindow, since both this and the system id come from the
    // window's binding.
    SDL_Window* system = SystemWindow(window);
    // Only a handle that never had a system window is memory from MemAlloc. A handle with an id is
    // an SDL window and must not go to MemFree, even if SDL no longer finds it.
    const bool systemless = !OsMsgGetSystemId(window);
    OsMsgDestroyWindow(window);
    if (system)
        SDL_DestroyWindow(system);
    else if (systemless)
        MemFree(window);
}

void OsMsgSetWindowStyle(HOsWnd window, uint32_t style) {
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return;
    // Each style sets all three properties, so switching works from any earlier style. Only the
    // framed one gets a border and can be resized.
    SDL_SetWindowFullscreen(system, style == OS_WND_FULLSCREEN ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_SetWindowBordered(system, style == OS_WND_FRAMED ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(system, style == OS_WND_FRAMED ? SDL_TRUE : SDL_FALSE);
}

void OsMsgMoveWindow(HOsWnd window, int32_t x, int32_t y, int32_t width, int32_t height) {
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return;
    int left, top;
    // The old position is read before anything changes, to tell below whether the window has
    // moved.
    SDL_GetWindowPosition(system, &left, &top);
    SDL_SetWindowSize(system, width > 0 ? width : 1, height > 0 ? height : 1);
    SDL_SetWindowPosition(system, x, y);
    // The system reports moves that it makes itself only; a placement by the program is a move too.
    if (left != x || top != y)
        OsMsgPost(window, WM_MOVE, 0, OsMsgMakeLong(x, y));
}

void OsMsgShowWindow(HOsWnd window, bool show) {
    if (SDL_Window* system = SystemWindow(window)) {
        if (show)
            SDL_ShowWindow(system);
        else
            SDL_HideWindow(system);
    }
}

bool OsMsgIsMinimized(HOsWnd window) {
    SDL_Window* system = SystemWindow(window);
    return system && (SDL_GetWindowFlags(system) & SDL_WINDOW_MINIMIZED);
}

void OsMsgRestoreWindow(HOsWnd window) {
    if (SDL_Window* system = SystemWindow(window))
        SDL_RestoreWindow(system);
}

void OsMsgSetWindowTitle(HOsWnd window, const char* utf8) {
    if (SDL_Window* system = SystemWindow(window))
        SDL_SetWindowTitle(system, utf8);
}

namespace OsMsgSdlDetail {

// The usable part or the whole of the window's display.
bool DisplayRect(HOsWnd window, bool usable, int32_t* rect) {
    SDL_Window* system = SystemWindow(window);
    SDL_Rect area;
    if (!system)
        return false;
    // On failure the index is negative, which the bounds calls refuse, so the function returns
    // false.
    const int display = SDL_GetWindowDisplayIndex(system);
    if (usable ? SDL_GetDisplayUsableBounds(display, &area) : SDL_GetDisplayBounds(display, &area))
        return false;
    // Turned from position and size into edges: a display at x 1920 that is 1280 wide gives 1920
    // and 3200.
    rect[0] = area.x;
    rect[1] = area.y;
    rect[2] = area.x + area.w;
    rect[3] = area.y + area.h;
    return true;
}

}  // namespace OsMsgSdlDetail

bool OsMsgGetWorkArea(HOsWnd window, int32_t* rect) {
    return OsMsgSdlDetail::DisplayRect(window, true, rect);
}

bool OsMsgGetDisplayArea(HOsWnd window, int32_t* rect) {
    return OsMsgSdlDetail::DisplayRect(window, false, rect);
}

// The order is left, top, right, bottom, while SDL's call lists top first. An unknown frame counts
// as zero insets and success; only a missing system window returns false.
bool OsMsgGetFrameInsets(HOsWnd window, int32_t* insets) {
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Without a window manager there is no frame, and the call says it cannot tell.
    if (SDL_GetWindowBordersSize(system, &top, &left, &bottom, &right))
        top = left = bottom = right = 0;
    insets[0] = left;
    insets[1] = top;
    insets[2] = right;
    insets[3] = bottom;
    return true;
}

uint32_t OsMsgGetWindowDpi(HOsWnd window) {
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return 96;
    const uint32_t both = DpiOfDisplay(SDL_GetWindowDisplayIndex(system));
    // Unpacks both directions and gives the smaller, so 110 by 108 yields 108.
    const uint32_t x = both & 0xFFFF, y = both >> 16;
    return x < y ? x : y;
}

// Null pixels bring back the default cursor. SDL has one current cursor for the program, so the
// window is only checked, and any failure leaves the cursor as it was.
bool OsMsgSetWindowCursor(HOsWnd window, const uint32_t* argb, int32_t hotX, int32_t hotY) {
    using OsMsgSdlDetail::s_customCursor;
    if (!VideoUp() || !OsMsgIsWindow(window))
        return false;
    SDL_Cursor* cursor = nullptr;
    if (argb) {
        // Wraps the caller's 32 by 32 pixels without copying them, at 4 bytes each and so 128 a
        // row. The colour cursor is made from them at once, so they need to live only through this
        // call.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), 32, 32, 32,
                                                                  128, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return false;
        cursor = SDL_CreateColorCursor(surface, hotX, hotY);
        SDL_FreeSurface(surface);
        if (!cursor)
            return false;
    }
    // The new cursor is put on before the old one is freed, so the one in use is never the one
    // destroyed.
    SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
    if (s_customCursor)
        SDL_FreeCursor(s_customCursor);
    s_customCursor = cursor;
    return true;
}

uint32_t OsGetWindowText(HOsWnd window, char16_t* dst, uint32_t chars) {
    if (!chars)
        return 0;
    // Emptied first, so the caller has a valid string even when there is no system window.
    dst[0] = 0;
    SDL_Window* system = SystemWindow(window);
    if (!system)
        return 0;
    return StrUtf8ToWide(dst, SDL_GetWindowTitle(system), chars);
}

bool OsSetWindowText(HOsWnd window, const char16_t* text) {
    SDL_Window* system = SystemWindow(window);
    if (!system || !text)
        return false;
    const uint32_t bytes = StrUtf8Bytes(text, StrLen(text));
    char* utf8 = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    StrWideToUtf8(utf8, text, bytes);
    // SDL keeps a copy of the title, so the temporary buffer can be freed right after.
    SDL_SetWindowTitle(system, utf8);
    MemFree(utf8);
    return true;
}

void OsHideTopmostPopup() {
    if (!VideoUp())
        return;
    // Only the window with the keyboard focus is considered; without one nothing is hidden.
    SDL_Window* active = SDL_GetKeyboardFocus();
    if (!active)
        return;
    const uint32_t flags = SDL_GetWindowFlags(active);
    const bool fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    // A full-screen window counts as both popup and topmost. Otherwise it takes no border and the
    // always-on-top flag together, so a framed window kept on top is left alone.
    const bool popup = fullScreen || (flags & SDL_WINDOW_BORDERLESS);
    const bool topmost = fullScreen || (flags & SDL_WINDOW_ALWAYS_ON_TOP);
    if (!popup || !topmost)
        return;
    // The flag is taken off as well as hiding the window, so it does not come back on top if it is
    // shown again.
    SDL_SetWindowAlwaysOnTop(active, SDL_FALSE);
    SDL_HideWindow(active);
}
