// Translation of queued records into input records, the touch and raw-mouse readers, and the
// mouse capture for relative movement.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInputInt.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

namespace {

// Gives a system contact id a small index that stays the same while the finger is down. The id
// means something only while inUse is set.
struct TouchSlot {
    bool inUse;
    uint32_t id;
};

// Process-wide, as the one device window's thread is the only one that translates.
struct TranslateState {
    // Zero also means that this code holds no mouse capture: the first press takes it and the last
    // release gives it back.
    uint32_t buttons = 0;  // held, bit per button
    // Set while a request for WM_MOUSELEAVE is outstanding.
    bool tracking = false;
    bool captured = false;
    // Cursor position at the time of capture, put back on release.
    int32_t savedX = 0, savedY = 0;
    // Last absolute raw position, in units of 0 to 65535 across the screen, not in pixels.
    Vec2 lastAbsolute = {0, 0};
    // Zero until the size is first asked for or a display change reports it.
    uint32_t screenWidth = 0, screenHeight = 0;
    // Freed slots are reused, not removed, so that the indices of the other contacts do not shift.
    TArray<TouchSlot> slots;
};
TranslateState s_state;

Vec2 ScreenScale() {
    return {float(s_state.screenWidth), float(s_state.screenHeight)};
}

// Button index of a button message; false for an extra button the record cannot name.
bool ButtonOf(uint32_t message, uint32_t wParam, uint32_t* button) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            *button = 0;
            return true;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_MBUTTONUP:
            *button = 1;
            return true;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
            *button = 2;
            return true;
        default: {
            // The extra buttons share one message and are told apart by the high word of wParam:
            // XBUTTON1 is 1 and becomes button 3, XBUTTON2 is 2 and becomes button 4.
            const uint32_t which = wParam >> 16;
            if (which != XBUTTON1 && which != XBUTTON2)
                return false;
            *button = 2 + which;
            return true;
        }
    }
}

// Keeps the held-button mask and the window's mouse capture in step, so that a drag which leaves
// the window still delivers its release. Left down, right down, left up, right up takes the mask
// through 1, 5, 4 and 0.
bool TranslateButton(const OsInputRec& record, OsInputEvent* event) {
    uint32_t button;
    if (!ButtonOf(record.message, record.wParam, &button))
        return false;
    const int32_t x = OsMsgLowSigned(record.lParam), y = OsMsgHighSigned(record.lParam);
    const bool up = record.message == WM_LBUTTONUP || record.message == WM_MBUTTONUP ||
                    record.message == WM_RBUTTONUP || record.message == WM_XBUTTONUP;
    if (up) {
        // The bit goes before the capture is released. Giving up capture raises WM_CAPTURECHANGED,
        // which TranslateMouse would report as a lost capture if a button still counted as held.
        s_state.buttons &= ~(1u << button);
        if (!s_state.buttons)
            OsMsgReleaseCapture();
        *event = {OS_INPUT_BUTTON_UP, x, y, button, 0, nullptr};
        return true;
    }
    if (!s_state.buttons)
        OsMsgSetCapture(record.window);
    s_state.buttons |= 1u << button;
    // The system sends the double-click message in place of the second press, so it has to count
    // as a press as well.
    const bool dbl = record.message == WM_LBUTTONDBLCLK || record.message == WM_MBUTTONDBLCLK ||
                     record.message == WM_RBUTTONDBLCLK || record.message == WM_XBUTTONDBLCLK;
    *event = {OS_INPUT_BUTTON_DOWN, x, y, button, dbl ? 1u : 0u, nullptr};
    return true;
}

int32_t FindSlot(uint32_t id) {
    for (uint32_t i = 0; i < s_state.slots.Count(); ++i) {
        if (s_state.slots[i].inUse && s_state.slots[i].id == id)
            return int32_t(i);
    }
    return -1;
}

// Takes the lowest free index and grows the array only when none is free. With contacts in 0 and
// 1, lifting the first lets the next finger take 0 again.
uint32_t TakeSlot(uint32_t id) {
    for (uint32_t i = 0; i < s_state.slots.Count(); ++i) {
        if (!s_state.slots[i].inUse) {
            s_state.slots[i] = {true, id};
            return i;
        }
    }
    return s_state.slots.Add({true, id});
}

}  // namespace

// Forgets the state without touching the system: relative mode, clipping and a hidden cursor are
// not undone here, so release the mouse first if it is captured. The screen size is kept.
void OsInputResetState() {
    s_state.buttons = 0;
    s_state.tracking = false;
    s_state.captured = false;
    s_state.lastAbsolute = {0, 0};
    s_state.slots.Destroy();
}

void OsInputRegisterRawMouse() {
    OsMsgGetScreenSize(&s_state.screenWidth, &s_state.screenHeight);
}

// Splits one WM_TOUCH, which can carry several contacts, into a queued record per contact. These
// go straight to the queue and do not pass through the input method's filter. 0 tells the window
// procedure that the message was not handled and the touch handle is still open.
uint32_t OsInputReadTouch(HOsWnd window, uint32_t wParam, uint32_t lParam) {
    const uint32_t count = wParam & 0xFFFF;
    OsTouchInput inputs[OS_TOUCH_MAX_CONTACTS];
    // The count comes from the message and must be checked against the array before OsMsgGetTouch
    // fills it.
    if (!count || count > OS_TOUCH_MAX_CONTACTS || !OsMsgGetTouch(lParam, count, inputs))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const OsTouchInput& input = inputs[i];
        uint32_t message;
        int32_t slot;
        if (input.flags & TOUCHEVENTF_DOWN) {
            slot = int32_t(TakeSlot(input.id));
            message = OS_MSG_TOUCH_DOWN;
        } else if (input.flags & TOUCHEVENTF_UP) {
            slot = FindSlot(input.id);
            // The slot is free from here on, but its index still goes into the release record, so
            // the reader can match it with the press.
            if (slot >= 0)
                s_state.slots[uint32_t(slot)].inUse = false;
            message = OS_MSG_TOUCH_UP;
        } else if (input.flags & TOUCHEVENTF_MOVE) {
            slot = FindSlot(input.id);
            message = OS_MSG_TOUCH_MOVE;
        } else {
            continue;
        }
        // A move or release of a contact whose press was not seen has no slot and is left out.
        if (slot < 0)
            continue;
        // Touch positions come in hundredths of a pixel of the screen: 12345 becomes 123, which is
        // then made relative to the window.
        int32_t x = input.x / 100, y = input.y / 100;
        if (OsMsgScreenToClient(window, &x, &y))
            OsInputPushRecord({window, message, uint32_t(slot), OsMsgMakeLong(x, y), nullptr});
    }
    // A handled message does not go on to the system's default procedure, so the handle has to be
    // closed here.
    OsMsgCloseTouch(lParam);
    return 1;
}

// Rewrites the record in place. If the raw data cannot be read it stays a WM_INPUT record, which
// OsInputTranslate ignores.
void OsInputReadRaw(OsInputRec* record) {
    OsRawMouse raw;
    if (!OsMsgGetRawMouse(record->lParam, &raw))
        return;
    int32_t dx = raw.x, dy = raw.y;
    // Some devices, such as remote sessions and tablets, report positions instead of movement. The
    // difference to the last position is scaled to pixels: on a screen 1920 wide, a step of 232
    // units is 232 * 1920 / 65535 = 6.8, rounded to 7.
    if (raw.flags & MOUSE_MOVE_ABSOLUTE) {
        const Vec2 position = {float(raw.x), float(raw.y)};
        const Vec2 delta = {position.x - s_state.lastAbsolute.x, position.y - s_state.lastAbsolute.y};
        Vec2 scale, moved;
        MathVec2Div(&scale, ScreenScale(), {65535.0f, 65535.0f});
        MathVec2Round(&moved, *MathVec2Mul(&moved, delta, scale));
        dx = int32_t(moved.x);
        dy = int32_t(moved.y);
        s_state.lastAbsolute = position;
    }
    record->message = OS_MSG_RAW_MOUSE;
    // Until here lParam held the handle of the raw data, so it may be overwritten only after the
    // read. Each axis now has 16 signed bits.
    record->lParam = OsMsgMakeLong(dx, dy);
}

namespace {

// The pointer's messages past the buttons: raw motion while captured, moves, the wheel, the
// pointer leaving the window and the capture lost while buttons are down.
bool TranslateMouse(const OsInputRec& record, OsInputEvent* event) {
    const int32_t x = OsMsgLowSigned(record.lParam), y = OsMsgHighSigned(record.lParam);
    switch (record.message) {
        case OS_MSG_RAW_MOUSE:
            // Raw movement arrives whether or not the mouse is captured; outside a capture
            // WM_MOUSEMOVE speaks for the pointer.
            if (!s_state.captured)
                return false;
            *event = {OS_INPUT_MOUSE_RAW, x, y, 0, 0, nullptr};
            return true;
        case WM_CAPTURECHANGED:
            // With no button held this is the echo of our own release and no news. Otherwise the
            // releases may go to another window, so all buttons are forgotten at once.
            if (!s_state.buttons)
                return false;
            s_state.buttons = 0;
            event->kind = OS_INPUT_CAPTURE_LOST;
            return true;
        case WM_MOUSELEAVE:
            // The system's leave request is spent once it has fired; clearing the flag makes the
            // next move ask again.
            s_state.tracking = false;
            event->kind = OS_INPUT_MOUSE_LEAVE;
            return true;
        case WM_MOUSEMOVE:
            if (!s_state.tracking) {
                OsMsgTrackMouseLeave(record.window);
                s_state.tracking = true;
            }
            // Tested after the leave request, so tracking is renewed during capture too, though
            // the move itself is dropped in favour of raw movement.
            if (s_state.captured)
                return false;
            *event = {OS_INPUT_MOUSE_MOVE, x, y, 0, 0, nullptr};
            return true;
        case WM_MOUSEWHEEL: {
            // Unlike the other mouse messages, the wheel gives screen coordinates. Its signed
            // delta travels in an unsigned field: -120 is stored as 0xFFFFFF88 and must be cast
            // back by the reader.
            int32_t cx = x, cy = y;
            if (!OsMsgScreenToClient(record.window, &cx, &cy))
                return false;
            *event = {OS_INPUT_WHEEL, cx, cy, uint32_t(OsMsgHighSigned(record.wParam)), 0, nullptr};
            return true;
        }
        default:
            return false;
    }
}

// The window's own messages: placement, size, activation, focus, the display and the devices.
bool TranslateWindow(const OsInputRec& record, OsInputEvent* event) {
    const int32_t x = OsMsgLowSigned(record.lParam), y = OsMsgHighSigned(record.lParam);
    switch (record.message) {
        case WM_DEVICECHANGE:
            // The message has many other reasons; only arrival and completed removal become
            // events.
            if (record.wParam != DBT_DEVICEARRIVAL && record.wParam != DBT_DEVICEREMOVECOMPLETE)
                return false;
            event->kind = OS_INPUT_DEVICE_CHANGE;
            event->value = record.wParam == DBT_DEVICEARRIVAL;
            return true;
        case WM_DPICHANGED:
            *event = {OS_INPUT_DPI_CHANGED,
                      int32_t(record.wParam & 0xFFFF),
                      int32_t(record.wParam >> 16),
                      0,
                      0,
                      nullptr};
            return true;
        case WM_KILLFOCUS:
            // The input method hears of focus changes when the record is translated, not when the
            // message came in.
            OsInputIme()->OnKillFocus(record.window);
            event->kind = OS_INPUT_KILL_FOCUS;
            return true;
        case WM_SETFOCUS:
            OsInputIme()->OnSetFocus(record.window);
            event->kind = OS_INPUT_SET_FOCUS;
            return true;
        // The position is signed because a window can lie left of or above the primary screen; the
        // sizes under WM_SIZE are read unsigned.
        case WM_MOVE:
            *event = {OS_INPUT_MOVE, x, y, 0, 0, nullptr};
            return true;
        case WM_ACTIVATEAPP:
            *event = {OS_INPUT_ACTIVATE_APP, 0, 0, record.wParam, 0, nullptr};
            return true;
        case WM_ACTIVATE:
            *event = {OS_INPUT_ACTIVATE, 0, 0, (record.wParam & 0xFFFF) != WA_INACTIVE, 0, nullptr};
            return true;
        case WM_SIZE:
            *event = {OS_INPUT_SIZE, int32_t(record.lParam & 0xFFFF), int32_t(record.lParam >> 16), 0, 0,
                      nullptr};
            return true;
        // Closing produces no event: the window is destroyed at the moment the record is read.
        case WM_CLOSE:
            OsMsgDestroyWindow(record.window);
            return false;
        case WM_DISPLAYCHANGE:
            // Later absolute raw movement is scaled with the new size.
            s_state.screenWidth = record.lParam & 0xFFFF;
            s_state.screenHeight = record.lParam >> 16;
            return false;
        default:
            return false;
    }
}

// The input method's messages: the system's go to its translation, the program's own to the
// translation of its records. A block whose record is not made would be lost with it.
bool TranslateIme(const OsInputRec& record, OsInputEvent* event, bool own) {
    if (own ? OsInputIme()->TranslatePrivateMessage(record, event)
            : OsInputIme()->TranslateMessage(record, event))
        return true;
    // On success the block is left alone, as it may have passed to the event, whose consumer frees
    // it.
    MemFree(record.payload);
    return false;
}

}  // namespace

// Picks the translator by message. The event is cleared first because many cases fill in only its
// kind.
bool OsInputTranslate(const OsInputRec& record, OsInputEvent* event) {
    ASSERT(event);
    *event = {0, 0, 0, 0, 0, nullptr};
    switch (record.message) {
        case WM_CHAR:
        case OS_MSG_IME_CHAR:
            // Control characters such as Backspace, Tab and Enter are dropped as text; they reach
            // the program as key events.
            if (record.wParam < 32 || record.wParam == 127)
                return false;
            *event = {record.message == WM_CHAR ? OS_INPUT_CHAR : OS_INPUT_IME_CHAR,
                      0,
                      0,
                      record.wParam & 0xFFFF,
                      (record.lParam >> 16) & OS_INPUT_REPEAT,
                      nullptr};
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return OsInputTranslateKey(record, event);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_MBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
        case WM_XBUTTONUP:
            return TranslateButton(record, event);
        case OS_MSG_RAW_MOUSE:
        case WM_CAPTURECHANGED:
        case WM_MOUSELEAVE:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
            return TranslateMouse(record, event);
        case OS_MSG_TOUCH_DOWN:
        case OS_MSG_TOUCH_MOVE:
        case OS_MSG_TOUCH_UP: {
            const uint32_t kind = record.message == OS_MSG_TOUCH_DOWN   ? OS_INPUT_TOUCH_DOWN
                                  : record.message == OS_MSG_TOUCH_MOVE ? OS_INPUT_TOUCH_MOVE
                                                                        : OS_INPUT_TOUCH_UP;
            *event = {kind,   OsMsgLowSigned(record.lParam), OsMsgHighSigned(record.lParam), record.wParam, 0,
                      nullptr};
            return true;
        }
        case OS_MSG_APP_0:
            event->kind = OS_INPUT_APP_0;
            return true;
        case OS_MSG_APP_1:
            event->kind = OS_INPUT_APP_1;
            return true;
        case WM_TIMER:
            event->kind = OS_INPUT_TIMER;
            return true;
        case WM_DEVICECHANGE:
        case WM_DPICHANGED:
        case WM_KILLFOCUS:
        case WM_SETFOCUS:
        case WM_MOVE:
        case WM_ACTIVATEAPP:
        case WM_ACTIVATE:
        case WM_SIZE:
        case WM_CLOSE:
        case WM_DISPLAYCHANGE:
            return TranslateWindow(record, event);
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
        case OS_MSG_IME_READING_TC:
            return TranslateIme(record, event, false);
        case OS_MSG_IME_RECORD:
        case OS_MSG_IME_COMPOSITION:
        case OS_MSG_IME_CANDIDATES_OPEN:
        case OS_MSG_IME_CANDIDATES_CHANGED:
        case OS_MSG_IME_CANDIDATES_CLOSE:
        case OS_MSG_IME_READING:
        case OS_MSG_IME_READING_CLOSE:
            return TranslateIme(record, event, true);
        default:
            return false;
    }
}

bool OsInputClipCursor(HOsWnd window) {
    return OsMsgClipCursor(window);
}

// All conditions are checked before anything is saved or hidden, so a refusal leaves cursor and
// state as they were. A second call during capture changes nothing and keeps the first saved
// position.
bool OsInputCaptureMouse() {
    if (s_state.captured)
        return true;
    HOsWnd focus = OsMsgGetFocus();
    if (!focus || focus != OsMsgGetForeground())
        return false;
    int32_t x, y;
    if (!OsMsgGetCursorPos(&x, &y))
        return false;
    // Movement past the screen's edges needs the system's relative mode; without it there is no
    // capture worth the name.
    if (!OsMsgSetRelativeMouse(true))
        return false;
    s_state.savedX = x;
    s_state.savedY = y;
    OsMsgShowCursor(false);
    OsInputClipCursor(focus);
    if (!s_state.screenWidth)
        OsInputRegisterRawMouse();
    // Starts the absolute position at the cursor, so that the first absolute report does not count
    // as a jump from the corner: x = 480 on a screen 1920 wide becomes 16384. The test also avoids
    // dividing by a zero size.
    if (s_state.screenWidth && s_state.screenHeight) {
        Vec2 scaled;
        MathVec2Div(&scaled, *MathVec2Mul(&scaled, {float(x), float(y)}, {65535.0f, 65535.0f}),
                    ScreenScale());
        MathVec2Round(&s_state.lastAbsolute, scaled);
    }
    s_state.captured = true;
    return true;
}

void OsInputReleaseMouse() {
    // Without this test a release with no capture would move the cursor to a stale position and
    // show it without a matching hide.
    if (!s_state.captured)
        return;
    s_state.captured = false;
    OsMsgSetRelativeMouse(false);
    OsMsgSetCursorPos(s_state.savedX, s_state.savedY);
    OsInputClipCursor(nullptr);
    OsMsgShowCursor(true);
}

bool OsInputIsMouseCaptured() {
    return s_state.captured;
}
