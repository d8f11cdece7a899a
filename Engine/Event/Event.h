// Event contexts: the game runs as event handlers inside contexts. A context owns an event queue
// that any thread may post to, handler lists by event id, event timers on a simulated clock and
// that clock; each pump delivers the queued events, then a tick, then a render event. One
// scheduler, an idle procedure of the I/O workers, runs every context: the earliest due first. The
// interactive context (the game's own) is bound to the first worker that runs it, pumps the OS
// input there and is paced to the frame rate. A context can record what it delivers and a later
// run can play such a record back.
#pragma once

#include <cstdint>

class CEvtContext;

// Event ids. Handlers exist for 0 .. EVENTS - 1; 47 and 48 reach only recorders and children.
enum : uint32_t {
    EVENT_ACTIVATE = 0,          // 4: nonzero = active
    EVENT_TICK = 1,              // 4: elapsed ms since the previous pump, 0..600000
    EVENT_RENDER = 2,            // 4: the same; extra = the frame-check pair to fill
    EVENT_CHAR = 3,              // EvtChar
    EVENT_START = 4,             // EvtStart, then the creator's data; the create handler runs on it
    EVENT_CAPTURE = 5,           // 4: 0 mouse capture began, 1 ended
    EVENT_QUIT = 6,              // none
    EVENT_FRAME_CHECK_DIFF = 7,  // EvtFrameCheckDiff
    EVENT_APP_0 = 8,             // none: the window's application messages
    EVENT_APP_1 = 9,
    EVENT_DPI = 10,               // 8: x, y
    EVENT_PAD_CONNECTED = 11,     // 4: pad index
    EVENT_PAD_DISCONNECTED = 12,  // 4: pad index
    EVENT_PAD_AXIS = 13,          // EvtPadAxis
    EVENT_PAD_BUTTON_DOWN = 14,   // EvtPadButton
    EVENT_PAD_BUTTON_UP = 15,     // EvtPadButton
    EVENT_IME_CANDIDATES = 16,    // variable
    EVENT_IME_CANDIDATES_CLOSED = 17,
    EVENT_IME_CANDIDATES_OPENED = 18,  // variable
    EVENT_IME_CHAR = 19,               // EvtChar
    EVENT_IME_STATE = 20,              // 12: x, state word, language
    EVENT_IME_READING = 21,            // variable
    EVENT_IME_READING_CLOSED = 22,
    EVENT_IME_SELECTION = 23,    // 12: caret, start, end
    EVENT_IME_COMPOSITION = 24,  // variable
    EVENT_CONTEXT_PARAM = 25,    // 4: delivered once at creation to the handler given for it
    EVENT_KEY_DOWN = 26,         // EvtKey
    EVENT_KEY_UP = 27,           // EvtKey
    EVENT_FOCUS_LOST = 28,
    EVENT_MOUSE_RELATIVE = 29,  // EvtMouse
    EVENT_BUTTON_DOWN = 30,     // EvtMouse
    EVENT_MOUSE_LEFT = 31,
    EVENT_MOUSE_MOVE = 32,    // EvtMouse
    EVENT_BUTTON_UP = 33,     // EvtMouse
    EVENT_WHEEL = 34,         // EvtMouse with the delta as a float in place of the button
    EVENT_WINDOW_MOVED = 35,  // 8: x, y
    EVENT_POSTED = 36,        // EvtPosted, then the data
    EVENT_OSK_TEXT = 37,      // 4: value, 4 unused, then the text with its terminator
    EVENT_OSK_VALUE = 38,     // 8
    EVENT_FOCUS_GAINED = 39,
    EVENT_CLIENT_SIZE = 40,  // 8: width, height
    EVENT_PLAYBACK_STARTED = 41,
    EVENT_TIMER = 42,  // reserved for event timers: no handler may be registered
    EVENT_NOT_RAISED = 43,
    EVENT_TOUCH_DOWN = 44,  // EvtTouch
    EVENT_TOUCH_MOVE = 45,
    EVENT_TOUCH_UP = 46,
    EVENTS = 47,
    EVENT_PLAYBACK_KEY = 47,  // 4: key
    EVENT_FRAME_CHECK = 48,   // EvtFrameCheck
    EVENT_IDS = 49,
};

// Payloads. Every payload handed to a handler starts on an 8-byte boundary.
struct EvtStart {
    uint64_t fileTime;
    uint32_t startMs;
    uint32_t bytes;  // the creator's data that follows
};
// Posted events are delivered as EVENT_POSTED; their ids are a number space of their own.
struct EvtPosted {
    uint32_t postedId;
    uint32_t reserved0;
    void* target;
    uint32_t bytes;  // the data that follows
    uint32_t reserved1;
};
static_assert(sizeof(EvtPosted) == 24);
// The largest data a post can carry: a queue entry counts its payload in 16 bits.
constexpr uint32_t EVT_POST_MAX_BYTES = 0xFFFF - sizeof(EvtPosted);

struct EvtFrameCheck {
    uint32_t word;
    float value;
};
struct EvtFrameCheckDiff {
    uint32_t recordedWord;
    float recordedValue;
    uint32_t liveWord;
    float liveValue;
};
// Positions are fractions of the client area: x = clientX / width, y = 1 - (clientY + 1) / height.
struct EvtMouse {
    union {
        uint32_t button;  // 0..4, or EVT_BUTTON_NONE
        float wheelDelta;
    };
    uint32_t extra;  // 1 for a double click
    float x;
    float y;
    uint32_t held;       // bit per held button
    uint32_t modifiers;  // EVT_MOD_*
};
struct EvtKey {
    uint32_t key;
    uint32_t repeat;
    uint32_t modifiers;
};
struct EvtChar {
    uint16_t character;
    uint16_t reserved;
    uint32_t repeat;
    uint32_t modifiers;
};
struct EvtPadAxis {
    uint32_t pad;
    uint32_t axis;  // 0 left stick, 1 right stick, 2 left trigger, 3 right trigger
    float x;
    float y;
};
struct EvtPadButton {
    uint32_t pad;
    uint32_t button;  // bit index
};
struct EvtTouch {
    uint32_t slot;
    float x;
    float y;
    uint32_t extra;
    uint32_t mask;  // active contacts after the event
};
struct EvtTimerPayload {
    uint32_t param;
    float seconds;  // since the timer was added, on the simulated clock
};

constexpr uint32_t EVT_BUTTON_NONE = 5;
constexpr uint32_t BUTTONS = 5;
constexpr uint32_t EVT_MOD_ALT = 1;
constexpr uint32_t EVT_MOD_CTRL = 2;
constexpr uint32_t EVT_MOD_SHIFT = 4;

// What a handler receives. A handler that sets *stop to nonzero ends the dispatch (event timers
// get no stop word).
constexpr uint32_t EVT_MODE_STREAM = 1;  // the event came from a record stream
constexpr uint32_t EVT_MODE_SOURCE = 2;  // the event carries the source mark
struct EvtHeader {
    uint32_t mode;
    uint32_t id;
    uint32_t bytes;
    uint32_t* stop;
    void* extra;  // EVENT_RENDER: the EvtFrameCheck to fill; else null
};
using EvtHandlerProc = void (*)(const EvtHeader* header, const void* payload);

// ---- Contexts ----

// Context flags.
enum : uint32_t {
    EVT_CONTEXT_INTERACTIVE = 0x1,
    EVT_CONTEXT_PLAYBACK = 0x4,
    EVT_CONTEXT_SOURCED_ONLY = 0x8,  // replay skips records without the source mark
    EVT_CONTEXT_END_WITH_PLAYBACK = 0x10,
    EVT_CONTEXT_NO_POSTS = 0x20,
    EVT_CONTEXT_STARTED = 0x40,
    EVT_CONTEXT_QUITTING = 0x80,
    EVT_CONTEXT_DISPATCH_STREAM = 0x100,
    EVT_CONTEXT_DISPATCH_SOURCE = 0x200,
    EVT_CONTEXT_TICK_WAITS = 0x400,
    EVT_CONTEXT_PLAYBACK_STARTED = 0x800,
    EVT_CONTEXT_NO_TICK_WAIT = 0x1000,
    // An end request may come before the context is scheduled (the program's start, which Ctrl+C
    // can overtake at any moment): the context then ends at once, as the end asked, with no error.
    EVT_CONTEXT_END_MAY_COME_FIRST = 0x2000,
};

class EvtStreamSource;

// The common creator's record.
struct EvtContextCreateRec {
    uint32_t flags;
    EvtHandlerProc paramHandler;  // registered for EVENT_CONTEXT_PARAM and called at once
    uint32_t param;
    uint32_t mapId;
    EvtHandlerProc createHandler;  // registered for EVENT_START
    uint32_t bytes;                // the creator's data, carried by EVENT_START
    const void* data;
    EvtStreamSource* reader;  // the context owns it from here
    EvtStreamSource* recorder;
    const char16_t* recordFile;  // written when the interactive context ends
};
CEvtContext* EvtContextCreate(const EvtContextCreateRec& rec);
// On a thread without a property context. recordFile may be null or empty. extraFlags may carry
// EVT_CONTEXT_END_MAY_COME_FIRST. Null when the end was requested first: the context made has ended
// at once, its create handler unrun.
CEvtContext* EvtContextCreateInteractive(EvtHandlerProc createHandler, uint32_t bytes, const void* data,
                                         const char16_t* recordFile, uint32_t extraFlags = 0);
CEvtContext* EvtContextCreatePlayback(EvtHandlerProc createHandler, const char16_t* playbackFile,
                                      uint32_t extraFlags = 0);
CEvtContext* EvtContextGet();
// Whether the thread runs inside an event context (EvtContextGet would find one).
bool EvtContextIsCurrent();
bool EvtIsPlayback();

// Locks the mouse to relative motion while the held button stays down (the pointer hidden and kept
// in the window; it comes back where it was when the last locked button is released). 1 while the
// button is locked (and at once during playback); 0 when the button is not held or the system
// refuses the lock. Called while a button is held.
uint32_t EvtLockMouseForButton(uint32_t button);

// Higher priorities run first, equal ones in registration order.
void EvtRegister(uint32_t id, EvtHandlerProc handler, int32_t priority);
void EvtUnregister(uint32_t id, EvtHandlerProc handler);

// Any thread. 1 when queued (or ignored: a playback context drops posts without target), 0 when
// refused: the context takes no posts, its queue is closed after EVENT_QUIT, or the data is
// larger than EVT_POST_MAX_BYTES.
uint32_t EvtPost(CEvtContext* context, void* target, uint32_t postedId, const void* data, uint32_t bytes);
// Queues EVENT_QUIT on the current context and makes it due at once.
void EvtPostQuit();
// Hands recorded records to the context's stream queue; *bytes returns what was taken.
uint32_t EvtPostStream(CEvtContext* context, const void* data, uint32_t* bytes);
void EvtPostPlaybackKey(CEvtContext* context, uint32_t key);
// A request of the context finished: recorded as EVENT_PLAYBACK_KEY with the id while the
// context records; a playing-back context takes the id as an arrived key.
void EvtMarkRequestDone(CEvtContext* context, uint32_t requestId);

// Ends every context in order (each still gets EVENT_QUIT); with none, signals the process quit.
void EvtQuit();
// 0 = unpaced; otherwise the frame period is 1,000,000 / fps microseconds.
void EvtSetFrameRate(uint32_t fps);
uint32_t EvtGetFrameRate();
// The event contexts alive now (a program that has ended its contexts has none).
uint32_t EvtContextCount();
uint64_t EvtGetFramePeriodUs();
void EvtSetMapId(uint32_t mapId);
// Replays recorded ticks without waiting for their recorded time.
void EvtSetRealTimePlayback();
// Runs when the interactive context ends.
using EvtEndProc = void (*)();
void EvtSetEndCallback(EvtEndProc proc);

// Event timers of the current context: handler gets EVENT_TIMER with EvtTimerPayload once the
// simulated clock reaches now + seconds. A zero delay runs at the next render event.
void EvtTimerAdd(float seconds, EvtHandlerProc handler, uint32_t param);
// Removes one timer with that handler and parameter.
void EvtTimerRemove(EvtHandlerProc handler, uint32_t param);

// ---- OS input state (the interactive context's thread) ----

// Begins a mouse capture for a held button: movement then arrives as EVENT_MOUSE_RELATIVE.
void EvtCaptureMouse(uint32_t button);
bool EvtIsKeyDown(uint32_t key);
bool EvtIsKeyToggled(uint32_t key);
bool EvtIsButtonDown(uint32_t button);
void EvtGetDpi(uint32_t* x, uint32_t* y);
void EvtGetClientSize(uint32_t* width, uint32_t* height);
uint32_t EvtGetImeState();
uint32_t EvtGetImeLanguage();
void EvtSetImeState(uint32_t state, uint32_t language);

// ---- Recording and playback ----

// The base of playback readers and recorders; a context deletes the one it was given.
class EvtStreamSource {
public:
    virtual ~EvtStreamSource() = default;
    virtual void Attach(CEvtContext* context);
    // A reader hands what it has to EvtPostStream and answers whether anything was taken.
    virtual bool Feed() { return false; }
    // A recorder receives the record stream: the 8-byte header once, then records.
    virtual void Write(uint32_t bytes, const void* data) {
        static_cast<void>(bytes);
        static_cast<void>(data);
    }
};
