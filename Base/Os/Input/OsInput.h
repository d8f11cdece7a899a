// The OS input queue: the device window's procedure pushes every message as a raw record, the
// event context pops the records and translates them into input records with the program's own
// key ids. The same translation serves the dialog windows directly. Beside it: mouse capture for
// relative movement, key-state queries, the key table, the game thread's message pump step, the
// on-screen keyboard providers and the seam through which the input method joins.
#pragma once

#include "Base/Os/Input/OsMsg.h"

#include <cstdint>

// The queued form of a message.
struct OsInputRec {
    HOsWnd window;
    uint32_t message;
    uint32_t wParam;  // touch: contact slot
    uint32_t lParam;  // touch and raw movement: y in the high 16 bits, x in the low 16 bits
    void* payload;    // null for window messages; input-method records carry their block here
};

// The translated input record.
struct OsInputEvent {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t extra;
    void* payload;  // input-method records only; the consumer frees it
};

// Record kinds.
enum : uint32_t {
    OS_INPUT_CHAR = 0,           // value = UTF-16 unit; extra = OS_INPUT_REPEAT when already down
    OS_INPUT_DEVICE_CHANGE = 1,  // value = 1 arrival, 0 removal
    OS_INPUT_APP_0 = 2,          // application message 0x8000
    OS_INPUT_APP_1 = 3,          // application message 0x8001
    OS_INPUT_DPI_CHANGED = 4,    // x, y = DPI
    OS_INPUT_IME_CANDIDATES_CHANGED = 5,
    OS_INPUT_IME_CANDIDATES_OPEN = 6,
    OS_INPUT_IME_CANDIDATES_CLOSE = 7,
    OS_INPUT_IME_CHAR = 8,  // value = character; extra = repeat bit
    OS_INPUT_IME_STATE = 9,
    OS_INPUT_IME_READING = 10,
    OS_INPUT_IME_READING_CLOSE = 11,
    OS_INPUT_IME_SELECTION = 12,
    OS_INPUT_IME_COMPOSITION = 13,
    OS_INPUT_KEY_DOWN = 14,  // value = key id; extra = repeat bit
    OS_INPUT_KEY_UP = 15,
    OS_INPUT_KILL_FOCUS = 16,
    OS_INPUT_MOUSE_RAW = 17,    // x, y = movement in pixels
    OS_INPUT_BUTTON_DOWN = 18,  // x, y = client position; value = button; extra = 1 double click
    OS_INPUT_MOUSE_LEAVE = 19,
    OS_INPUT_MOUSE_MOVE = 20,  // x, y = client position
    OS_INPUT_BUTTON_UP = 21,   // x, y = client position; value = button
    OS_INPUT_CAPTURE_LOST = 22,
    OS_INPUT_WHEEL = 23,  // x, y = client position; value = signed delta
    OS_INPUT_MOVE = 24,   // x, y = client area position
    OS_INPUT_OSK_TEXT = 25,
    OS_INPUT_OSK_DISMISSED = 26,
    OS_INPUT_ACTIVATE_APP = 27,  // value = 1 activated
    OS_INPUT_ACTIVATE = 28,      // value = 1 unless the window became inactive
    OS_INPUT_SET_FOCUS = 29,
    OS_INPUT_SIZE = 30,  // x, y = client width and height
    OS_INPUT_TIMER = 31,
    OS_INPUT_TOUCH_CANCEL = 32,
    OS_INPUT_TOUCH_DOWN = 33,  // x, y = client position; value = contact slot
    OS_INPUT_TOUCH_MOVE = 34,
    OS_INPUT_TOUCH_UP = 35,
    OS_INPUT_KINDS = 36,
};
constexpr uint32_t OS_INPUT_REPEAT = 0x4000;

// Mouse buttons (value of kinds 18 and 21).
constexpr uint32_t OS_INPUT_BUTTONS = 5;  // left, middle, right, first extra, second extra

// Application messages inside the queue.
constexpr uint32_t OS_MSG_APP_0 = 0x8000;
constexpr uint32_t OS_MSG_APP_1 = 0x8001;
constexpr uint32_t OS_MSG_IME_READING_TC = 0x8002;
constexpr uint32_t OS_MSG_IME_CHAR = 0x8003;
constexpr uint32_t OS_MSG_IME_RECORD = 0x8004;
constexpr uint32_t OS_MSG_IME_COMPOSITION = 0x8005;
constexpr uint32_t OS_MSG_IME_CANDIDATES_OPEN = 0x8006;
constexpr uint32_t OS_MSG_IME_CANDIDATES_CHANGED = 0x8007;
constexpr uint32_t OS_MSG_IME_CANDIDATES_CLOSE = 0x8008;
constexpr uint32_t OS_MSG_IME_READING = 0x8009;
constexpr uint32_t OS_MSG_IME_READING_CLOSE = 0x800A;
constexpr uint32_t OS_MSG_RAW_MOUSE = 0x800B;
constexpr uint32_t OS_MSG_TOUCH_DOWN = 0x800C;
constexpr uint32_t OS_MSG_TOUCH_UP = 0x800D;
constexpr uint32_t OS_MSG_TOUCH_MOVE = 0x800E;

// Key ids: physical key positions, the same on every keyboard layout.
enum : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_QUOTE = 3,
    OS_KEY_BACKSLASH = 4,
    OS_KEY_CAPS_LOCK = 5,
    OS_KEY_COMMA = 6,
    OS_KEY_MINUS = 7,
    OS_KEY_PLUS = 8,
    OS_KEY_ESCAPE = 9,
    OS_KEY_LEFT_BRACKET = 10,
    OS_KEY_NUM_LOCK = 11,
    OS_KEY_PERIOD = 12,
    OS_KEY_RIGHT_BRACKET = 13,
    OS_KEY_SEMICOLON = 14,
    OS_KEY_SLASH = 15,
    OS_KEY_PRINT_SCREEN = 16,
    OS_KEY_BACKQUOTE = 17,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_DELETE = 19,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_TAB = 22,
    OS_KEY_END = 23,
    OS_KEY_HOME = 24,
    OS_KEY_INSERT = 25,
    OS_KEY_PAGE_DOWN = 26,
    OS_KEY_PAGE_UP = 27,
    OS_KEY_DOWN = 28,
    OS_KEY_LEFT = 29,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32,  // to F12 = 43
    OS_KEY_0 = 48,   // to 9 = 57
    OS_KEY_A = 65,   // to Z = 90
    OS_KEY_PAD_PLUS = 91,
    OS_KEY_PAD_DECIMAL = 92,
    OS_KEY_PAD_DIVIDE = 93,
    OS_KEY_PAD_MULTIPLY = 94,
    OS_KEY_PAD_0 = 95,  // to 9 = 104
    OS_KEY_PAD_ENTER = 105,
    OS_KEY_PAD_MINUS = 106,
    OS_KEY_KANA = 112,
    OS_KEY_KANJI = 113,
    OS_KEY_RIGHT_ALT = 114,
    OS_KEY_RIGHT_CTRL = 115,
    OS_KEY_OTHER = 116,
    OS_KEYS = 117,
};
constexpr uint32_t OS_KEY_TABLE_PAIRS = 111;

// Pushing (the device window's thread).
// Builds a record from the message, lets the input method see it and queues it. The answer is
// the input method's (1: handled, the window procedure must not pass the message on).
uint32_t OsInputOnMessage(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam);
// Queues a ready-made record. Records of the input-method messages that carry a block are
// refused without one (false, with a log line).
bool OsInputPushRecord(const OsInputRec& record);
// Stores the primary screen's size for the scaling of absolute raw movement.
void OsInputRegisterRawMouse();

// Reading (the event context's thread).
// Pops and translates records until one yields an input record; false when the queue is empty.
bool OsInputRead(OsInputEvent* event);
// Translates one record; true when an input record results.
bool OsInputTranslate(const OsInputRec& record, OsInputEvent* event);
// One message of the calling thread through the input method: false when none waits; sets quit
// for WM_QUIT; otherwise dispatches it unless the input method ate it.
bool OsInputPumpMessage(bool* quit);
// Once per frame: records older than two frames go, read or not.
void OsInputCompact(HOsWnd window);

// The queue as such. Records are of one size, fixed by the first push.
class COsInputQueue {
public:
    COsInputQueue() = default;
    ~COsInputQueue();
    COsInputQueue(const COsInputQueue&) = delete;
    COsInputQueue& operator=(const COsInputQueue&) = delete;

    void Push(uint32_t size, const void* record, bool close);
    bool Pop(uint32_t size, void* record);
    // Drops what the frame before last left; a dropped close record destroys its window and a
    // dropped record's input-method block is freed.
    void Compact();

    uint32_t Bytes() const { return m_bytes; }
    uint32_t ReadPos() const { return m_readPos; }
    int32_t CloseMark() const { return m_closeMark; }

private:
    void Reset();

    uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    uint32_t m_alloc = 0;
    uint32_t m_readPos = 0;
    uint32_t m_size = 0;
    int32_t m_closeMark = -1;
    uint32_t m_frameMark[2] = {0, 0};
    uint32_t m_parity = 0;
};
COsInputQueue* OsInputGetQueue();

// Mouse capture for relative movement: hidden cursor clipped to the focus window, movement
// arriving as kind 17. False when the focus window is not the foreground window or the cursor
// cannot be read (also when this machine cannot give relative movement).
bool OsInputCaptureMouse();
void OsInputReleaseMouse();
bool OsInputIsMouseCaptured();
bool OsInputClipCursor(HOsWnd window);

// Key state. Only the ids each one names; any other asserts.
bool OsInputIsKeyDownAsync(uint32_t key);  // Alt, Ctrl, Shift, Space, Right
bool OsInputIsModifierDown(uint32_t key);  // Shift
bool OsInputIsKeyToggled(uint32_t key);    // Caps Lock
// The character the user's layout puts on the key; 0 for an id without a key.
char16_t OsInputGetKeyChar(uint32_t key);
// Sorts the key table both ways and gives the thread watch its report key chord; called at
// start-up (the lookups sort the table by themselves when needed).
void OsInputInitKeys();
// D, L, Alt, Shift and Ctrl all held: the thread watch's request for a thread report.
bool OsInputIsReportChordHeld();
// Key id of a key message's data: the scan code and extended bit, through the US layout's
// virtual keys, looked up in the key table. OS_KEY_OTHER for keys outside the table.
uint32_t OsInputKeyFromKeyData(uint32_t lParam);
// Reads the key table by position (0..OS_KEY_TABLE_PAIRS - 1), for the tests of its shape.
void OsInputGetKeyPair(uint32_t index, uint32_t* vKey, uint32_t* key);

// On-screen keyboards. A provider is asked in priority order; here none registers by itself, so
// text input answers 0 ("not supported") and hiding only logs that.
struct OsInputRect {
    float left, top, right, bottom;
};
using OsInputRecordProc = void (*)(const OsInputEvent& event, void* param);
class IOsInputOsk {
public:
    virtual ~IOsInputOsk() = default;
    virtual void Poll(OsInputRecordProc proc, void* param) = 0;
    virtual bool IsAvailable() = 0;
    virtual uint32_t TextInput(uint32_t kind, const char16_t* text, uint32_t selStart, uint32_t selEnd,
                               const OsInputRect& field, uint32_t completion) = 0;
    // Closes the keyboard that TextInput opened; nothing when none is open.
    virtual void Hide() = 0;
};
// Before the first provider of lower priority; equal priorities keep their order.
void OsInputOskRegister(IOsInputOsk* provider, int32_t priority);
void OsInputOskUnregister(IOsInputOsk* provider);
// Closes the open keyboard through the first available provider; without one it logs
// "not supported: OsInputOskHide".
void OsInputOskHide();
// Opens a keyboard for a text field through the first available provider and answers its request
// handle; without one it logs "not supported: OsInputOskShow" and answers 0.
uint32_t OsInputOskTextInput(uint32_t kind, const char16_t* text, uint32_t selStart, uint32_t selEnd,
                             const OsInputRect& field, uint32_t completion);
void OsInputOskPoll(OsInputRecordProc proc, void* param);

// The input method. Until one is installed the built-in provider passes every message on and
// ignores the forwarders.
class IOsInputIme {
public:
    virtual ~IOsInputIme() = default;
    // Sees every record before it is queued; may attach a payload. 1: handled.
    virtual uint32_t FilterMessage(OsInputRec* record);
    // The input-method messages and WM_INPUTLANGCHANGE, WM_IME_*, 0x8002.
    virtual bool TranslateMessage(const OsInputRec& record, OsInputEvent* event);
    // 0x8004 to 0x800A.
    virtual bool TranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event);
    virtual bool PeekMessage(OsMsg* msg);
    // The message; eaten tells the caller not to dispatch it.
    virtual bool GetMessage(OsMsg* msg, bool* eaten);
    virtual void OnSetFocus(HOsWnd window);
    virtual void OnKillFocus(HOsWnd window);
    virtual void PageDown();
    virtual void PageUp();
    virtual void SetText(const char16_t* text, uint32_t length);
    virtual void SetCaret(int32_t a, int32_t b, int32_t c, int32_t d);
    virtual void SetSelection(uint32_t start, uint32_t end, uint32_t extra);
};
// Null puts the built-in provider back.
void OsInputSetIme(IOsInputIme* ime);
void OsInputImePageDown();
void OsInputImePageUp();
void OsInputImeSetText(const char16_t* text, uint32_t length);
void OsInputImeSetCaret(int32_t a, int32_t b, int32_t c, int32_t d);
void OsInputImeSetSelection(uint32_t start, uint32_t end, uint32_t extra);

// Process-wide translation state back to its start (buttons, capture, tracking, touch slots),
// for tests and for a new device window.
void OsInputResetState();
