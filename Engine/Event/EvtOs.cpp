// OS input as engine events: every pump of the interactive context pumps the thread's window
// messages, turns each translated input record into events on the context's input queue, lets
// the on-screen keyboards deliver theirs, polls the gamepads, and keeps the mirror of the input
// state that the frame system and the controls query.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInt.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t KEYS = OS_KEYS;
constexpr uint32_t MOD_KEYS = 3;  // key ids 0 (Alt), 1 (Ctrl) and 2 (Shift) are the modifier bits

// The converter's view of the input, process-wide.
struct ConvertState {
    // Keys seen down during conversion, by key id. OnKeyUp uses it to drop releases that have no
    // matching press, and OnActivate walks it to release what is still held.
    TBitArray keys;
    uint32_t modifiers = 0;
    uint32_t buttons = 0;
    // Bits of the held buttons that own the mouse capture, a subset of buttons. While it is
    // nonzero, OnMouseMove takes the record's coordinates as relative motion instead of a
    // position.
    uint32_t captureMask = 0;
    // Last absolute position as a fraction of the client area. OnMouseMove and OnButtonDown leave
    // it alone during a capture, so a captured button is released at the place where the pointer
    // was before.
    float mouseX = 0;
    float mouseY = 0;
    // Client size in pixels, the divisor for pointer and touch fractions. It is zero until the
    // first size record, and the conversions then give 0 instead of dividing.
    int32_t width = 0;
    int32_t height = 0;
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    uint32_t imeState = 0;
    uint32_t imeLanguage = 0;
    // One bit per touch slot that is down, which limits tracked slots to 0 through 31.
    uint32_t touches = 0;
    // The state last reported for each pad. CompareGamepad makes events from the differences to
    // it, so it must change only together with the events that announce the change.
    OsGamepadState pads[OS_INPUT_MAX_GAMEPADS] = {};
    bool connected[OS_INPUT_MAX_GAMEPADS] = {};
};

// What the handlers have been told, fed with every delivered event.
struct DeliveredState {
    TBitArray keys;
    uint32_t buttons = 0;
    // Set by the first tracked mouse event and cleared by a reset. It tells "no buttons held"
    // apart from "nothing heard yet", which EvtCaptureMouse asserts on.
    bool buttonStateKnown = false;
    float mouseX = 0;
    float mouseY = 0;
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t modifiers = 0;
};

// Runs ahead of s_asyncState: it changes when a record is converted, while the other changes when
// the resulting event is passed to EvtTrackState. Code that builds events reads this one, and the
// key and button queries read the other.
ConvertState s_convert;
DeliveredState s_asyncState;
// Called without a null check in PollGamepads, which is why EvtSetGamepadSource replaces null with
// the default.
EvtGamepadProc s_gamepadSource = OsInputGetGamepad;

// Marks the event with the queue's own source flag and ignores the result of the add, so events
// sent to a closed queue vanish silently. The bytes are copied into the queue, so callers may pass
// locals or free their block right afterwards.
void Queue(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2 = 0,
           const void* data2 = nullptr) {
    EvtQueueAdd(queue, id, bytes, data, bytes2, data2, (EvtQueueGetFlags(queue) & EVT_QUEUE_SOURCE) != 0);
}

// Copies the raw bytes of the payload, so T must be plain data. An array binds by reference and
// keeps its full size: the two words of QueuePair go out as 8 bytes, not as a pointer.
template <class T>
void QueueRecord(EvtQueue* queue, uint32_t id, const T& payload) {
    Queue(queue, id, sizeof(payload), &payload);
}

void QueueWord(EvtQueue* queue, uint32_t id, uint32_t value) {
    QueueRecord(queue, id, value);
}

void QueuePair(EvtQueue* queue, uint32_t id, uint32_t a, uint32_t b) {
    const uint32_t pair[2] = {a, b};
    QueueRecord(queue, id, pair);
}

// Maps pixels to a fraction from the left edge: with a width of 800, x = 400 gives 0.5. Nothing is
// clamped, so a position outside the client area falls outside 0 to 1.
float FractionX(int32_t clientX) {
    return s_convert.width ? float(clientX) / float(s_convert.width) : 0.0f;
}

// Flips the axis so that 0 is the bottom row. With a height of 600, y = 599 gives 1 - 600/600 = 0
// and y = 0 gives 1 - 1/600, just under 1.
float FractionY(int32_t clientY) {
    return s_convert.height ? 1.0f - float(clientY + 1) / float(s_convert.height) : 0.0f;
}

uint32_t RepeatOf(const OsInputEvent& record) {
    return (record.extra & OS_INPUT_REPEAT) ? 1 : 0;
}

// Takes the held buttons and modifiers from the mirror at the moment of the call, so a handler has
// to update s_convert.buttons first if the event is to show the new state.
EvtMouse Mouse(uint32_t button, uint32_t extra, float x, float y) {
    EvtMouse mouse = {};
    mouse.button = button;
    mouse.extra = extra;
    mouse.x = x;
    mouse.y = y;
    mouse.held = s_convert.buttons;
    mouse.modifiers = s_convert.modifiers;
    return mouse;
}

// Scales motion by the client size and turns y upwards, without the one-pixel shift of FractionY
// because this is a distance. In an 800 by 600 window, dx = 80 and dy = 60 become 0.1 and -0.1.
void QueueRelative(EvtQueue* queue, int32_t dx, int32_t dy) {
    const float x = s_convert.width ? float(dx) / float(s_convert.width) : 0.0f;
    const float y = s_convert.height ? -float(dy) / float(s_convert.height) : 0.0f;
    QueueRecord(queue, EVENT_MOUSE_RELATIVE, Mouse(EVT_BUTTON_NONE, 0, x, y));
}

// Ends the capture for all buttons at once and announces it with the value 1; EvtCaptureMouse
// announces the start with 0. The mask is cleared here, so callers need not do it.
void ReleaseCapture(EvtQueue* queue) {
    OsInputReleaseMouse();
    s_convert.captureMask = 0;
    QueueWord(queue, EVENT_CAPTURE, 1);
}

// A block-carrying record of the input method: its header and the bytes the header counts.
void QueueBlock(EvtQueue* queue, uint32_t id, const OsInputEvent& record, uint32_t headerWords,
                uint32_t countWord) {
    const auto* block = static_cast<const uint8_t*>(record.payload);
    if (!block)
        return;
    // The byte count sits inside the header, at word countWord. With 8 header words and the count
    // in word 7, a count of 100 makes an event of 32 + 100 = 132 bytes.
    uint32_t count;
    memcpy(&count, block + countWord * 4, sizeof(count));
    const uint32_t headerBytes = headerWords * 4;
    // An entry holds at most 0xFFFF payload bytes, which EvtQueueAdd asserts. A larger block is
    // dropped, and the sum is done in 64 bits so that a huge count cannot wrap past the test.
    if (uint64_t(headerBytes) + count <= 0xFFFF)
        Queue(queue, id, headerBytes + count, block);
    // The record owns its block, so it is freed whether or not the event was queued.
    MemFree(record.payload);
}

// Inserts a ninth word, the total data size, between the block's 8 header words and its data. If
// words 6 and 7 hold 10 and 4, word 8 becomes 14 and the event is 36 + 14 = 50 bytes.
void QueueComposition(EvtQueue* queue, const OsInputEvent& record) {
    const auto* block = static_cast<const uint8_t*>(record.payload);
    if (!block)
        return;
    uint32_t words[9];
    memcpy(words, block, 8 * sizeof(uint32_t));
    const uint64_t dataBytes = uint64_t(words[6]) + words[7];
    if (sizeof(words) + dataBytes <= 0xFFFF) {
        words[8] = uint32_t(dataBytes);
        // The header comes from the local copy because it has grown by one word, while the data
        // still starts 32 bytes into the block. Passing two pieces joins them in one entry without
        // a temporary buffer.
        Queue(queue, EVENT_IME_COMPOSITION, sizeof(words), words, uint32_t(dataBytes),
              block + 8 * sizeof(uint32_t));
    }
    MemFree(record.payload);
}

// Sends two header words followed by the text with its terminator. "ab" counts 3 characters, so
// the event is 8 + 6 = 14 bytes; a null text sends the header alone.
void QueueOskText(EvtQueue* queue, const OsInputEvent& record) {
    const auto* text = static_cast<const char16_t*>(record.payload);
    uint32_t chars = 0;
    if (text) {
        while (text[chars])
            ++chars;
        ++chars;
    }
    const uint32_t head[2] = {record.value, 0};
    const uint64_t textBytes = uint64_t(chars) * sizeof(char16_t);
    if (sizeof(head) + textBytes <= 0xFFFF)
        Queue(queue, EVENT_OSK_TEXT, sizeof(head), head, uint32_t(textBytes), text);
    MemFree(record.payload);
}

// Adapts the converter to the callback shape of OsInputOskPoll, with the queue travelling as the
// untyped parameter. Keyboard records thus take the same path as window input.
void ConvertOskRecord(const OsInputEvent& event, void* param) {
    EvtConvertOsInput(event, static_cast<EvtQueue*>(param));
}

// Queues an event for each control that differs from the saved state, then saves the new one. Axis
// numbers are 0 for the left stick, 1 for the right stick, 2 for the left trigger and 3 for the
// right trigger; a trigger sends its value first and 0 second.
void CompareGamepad(EvtQueue* queue, uint32_t pad, const OsGamepadState& state) {
    OsGamepadState& saved = s_convert.pads[pad];
    if (state.leftX != saved.leftX || state.leftY != saved.leftY)
        QueueRecord(queue, EVENT_PAD_AXIS, EvtPadAxis{pad, 0, state.leftX, state.leftY});
    if (state.rightX != saved.rightX || state.rightY != saved.rightY)
        QueueRecord(queue, EVENT_PAD_AXIS, EvtPadAxis{pad, 1, state.rightX, state.rightY});
    if (state.leftTrigger != saved.leftTrigger)
        QueueRecord(queue, EVENT_PAD_AXIS, EvtPadAxis{pad, 2, state.leftTrigger, 0});
    if (state.rightTrigger != saved.rightTrigger)
        QueueRecord(queue, EVENT_PAD_AXIS, EvtPadAxis{pad, 3, state.rightTrigger, 0});
    // The exclusive or leaves just the buttons that changed. Going from binary 0101 to 0110 gives
    // 0011: bit 0 is now clear and reports up, bit 1 is now set and reports down, and bit 2 stays
    // silent.
    const uint32_t changed = state.buttons ^ saved.buttons;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (changed & (1u << bit)) {
            const uint32_t id = (state.buttons & (1u << bit)) ? EVENT_PAD_BUTTON_DOWN : EVENT_PAD_BUTTON_UP;
            QueueRecord(queue, id, EvtPadButton{pad, bit});
        }
    }
    saved = state;
}

void PollGamepads(EvtQueue* queue) {
    for (uint32_t pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
        OsGamepadState state = {};
        if (s_gamepadSource(pad, &state)) {
            if (!s_convert.connected[pad]) {
                s_convert.connected[pad] = true;
                // Starting from a neutral state makes the comparison below report whatever is
                // already pressed, after the connected event and not before it.
                s_convert.pads[pad] = {};
                QueueWord(queue, EVENT_PAD_CONNECTED, pad);
            }
            CompareGamepad(queue, pad, state);
        } else {
            // Comparing with a neutral state releases held buttons and centers the axes before the
            // disconnected event goes out. For a pad that was not connected the saved state is
            // already neutral, so nothing is queued.
            CompareGamepad(queue, pad, OsGamepadState{});
            if (s_convert.connected[pad]) {
                s_convert.connected[pad] = false;
                QueueWord(queue, EVENT_PAD_DISCONNECTED, pad);
            }
        }
    }
}

// Key ids below MOD_KEYS double as bit positions: id 1 gives 2 and id 2 gives 4. Other keys give
// 0, so callers can apply the result without testing for it.
uint32_t ModifierBit(uint32_t key) {
    return key < MOD_KEYS ? 1u << key : 0;
}

}  // namespace

namespace EvtOsDetail {

// One handler per kind of input record; each turns its record into events and keeps the
// converter's mirror of the input.
void OnChar(const OsInputEvent& record, EvtQueue* queue) {
    EvtChar character = {};
    character.character = uint16_t(record.value);
    character.repeat = RepeatOf(record);
    character.modifiers = s_convert.modifiers;
    QueueRecord(queue, record.kind == OS_INPUT_CHAR ? EVENT_CHAR : EVENT_IME_CHAR, character);
}

void OnApp0(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_APP_0, 0, nullptr);
}

void OnApp1(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_APP_1, 0, nullptr);
}

// Stores the new values without comparing them to the old ones, so a repeated record yields a
// repeated event.
void OnDpiChanged(const OsInputEvent& record, EvtQueue* queue) {
    s_convert.dpiX = uint32_t(record.x);
    s_convert.dpiY = uint32_t(record.y);
    QueuePair(queue, EVENT_DPI, s_convert.dpiX, s_convert.dpiY);
}

void OnImeCandidatesChanged(const OsInputEvent& record, EvtQueue* queue) {
    QueueBlock(queue, EVENT_IME_CANDIDATES, record, 8, 7);
}

void OnImeCandidatesOpen(const OsInputEvent& record, EvtQueue* queue) {
    QueueBlock(queue, EVENT_IME_CANDIDATES_OPENED, record, 8, 7);
}

void OnImeCandidatesClose(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_IME_CANDIDATES_CLOSED, 0, nullptr);
}

// Updates what EvtGetImeState and EvtGetImeLanguage return at once, before the event has been
// delivered. The event puts the record's x first, then state and language.
void OnImeState(const OsInputEvent& record, EvtQueue* queue) {
    s_convert.imeState = record.value;
    s_convert.imeLanguage = record.extra;
    const uint32_t state[3] = {uint32_t(record.x), record.value, record.extra};
    QueueRecord(queue, EVENT_IME_STATE, state);
}

void OnImeReading(const OsInputEvent& record, EvtQueue* queue) {
    QueueBlock(queue, EVENT_IME_READING, record, 4, 3);
}

void OnImeReadingClose(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_IME_READING_CLOSED, 0, nullptr);
}

void OnImeSelection(const OsInputEvent& record, EvtQueue* queue) {
    const uint32_t selection[3] = {uint32_t(record.x), record.value, record.extra};
    QueueRecord(queue, EVENT_IME_SELECTION, selection);
}

void OnImeComposition(const OsInputEvent& record, EvtQueue* queue) {
    QueueComposition(queue, record);
}

// Updates the mirror before building the event, so the press of a modifier already carries its own
// bit. Auto-repeats are passed on with the repeat field set, not filtered out.
void OnKeyDown(const OsInputEvent& record, EvtQueue* queue) {
    if (record.value >= KEYS)
        return;
    s_convert.keys.SetBit(record.value);
    s_convert.modifiers |= ModifierBit(record.value);
    QueueRecord(queue, EVENT_KEY_DOWN, EvtKey{record.value, RepeatOf(record), s_convert.modifiers});
}

void OnKeyUp(const OsInputEvent& record, EvtQueue* queue) {
    if (record.value >= KEYS)
        return;
    // A release without a recorded press is dropped. This happens after OnActivate has already
    // released the held keys, and handlers would otherwise see a second release.
    if (!s_convert.keys.Test(record.value)) {
        // Print Screen has no down message of its own.
        if (record.value != OS_KEY_PRINT_SCREEN)
            return;
        QueueRecord(queue, EVENT_KEY_DOWN, EvtKey{record.value, RepeatOf(record), s_convert.modifiers});
    }
    s_convert.keys.ClearBit(record.value);
    // The bit goes away before the event is built, so releasing Ctrl reports modifiers without
    // Ctrl.
    s_convert.modifiers &= ~ModifierBit(record.value);
    QueueRecord(queue, EVENT_KEY_UP, EvtKey{record.value, RepeatOf(record), s_convert.modifiers});
}

void OnKillFocus(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_FOCUS_LOST, 0, nullptr);
}

void OnMouseRaw(const OsInputEvent& record, EvtQueue* queue) {
    QueueRelative(queue, record.x, record.y);
}

// Ignores buttons out of range and presses of a button already held, so presses and releases stay
// paired.
void OnButtonDown(const OsInputEvent& record, EvtQueue* queue) {
    const uint32_t bit = record.value < BUTTONS ? 1u << record.value : 0;
    if (!bit || (s_convert.buttons & bit))
        return;
    float x = FractionX(record.x);
    const float y = FractionY(record.y);
    if (s_convert.captureMask) {
        // During a capture the event carries infinity as x in place of a position, and the stored
        // position stays as it was.
        x = std::numeric_limits<float>::infinity();
    } else {
        s_convert.mouseX = x;
        s_convert.mouseY = y;
    }
    s_convert.buttons |= bit;
    QueueRecord(queue, EVENT_BUTTON_DOWN, Mouse(record.value, record.extra, x, y));
}

void OnMouseLeave(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_MOUSE_LEFT, 0, nullptr);
}

// During a capture the record's coordinates are passed on as motion. Otherwise a move to the
// stored position is dropped; since fractions are compared, the same pixel counts as a move after
// the window has changed size.
void OnMouseMove(const OsInputEvent& record, EvtQueue* queue) {
    if (s_convert.captureMask) {
        QueueRelative(queue, record.x, record.y);
        return;
    }
    const float x = FractionX(record.x);
    const float y = FractionY(record.y);
    if (x == s_convert.mouseX && y == s_convert.mouseY)
        return;
    s_convert.mouseX = x;
    s_convert.mouseY = y;
    QueueRecord(queue, EVENT_MOUSE_MOVE, Mouse(EVT_BUTTON_NONE, 0, x, y));
}

void OnButtonUp(const OsInputEvent& record, EvtQueue* queue) {
    const uint32_t bit = record.value < BUTTONS ? 1u << record.value : 0;
    if (!bit || !(s_convert.buttons & bit))
        return;
    // A captured button gives up its share, and the last one ends the capture. With buttons 0 and
    // 1 captured the mask is 3: releasing 0 leaves 2 and the capture holds, releasing 1 leaves 0
    // and frees the mouse. The capture event then precedes the button event.
    if (s_convert.captureMask & bit) {
        s_convert.captureMask &= ~bit;
        if (!s_convert.captureMask)
            ReleaseCapture(queue);
    } else {
        s_convert.mouseX = FractionX(record.x);
        s_convert.mouseY = FractionY(record.y);
    }
    s_convert.buttons &= ~bit;
    QueueRecord(queue, EVENT_BUTTON_UP, Mouse(record.value, 0, s_convert.mouseX, s_convert.mouseY));
}

// Releases each held button, because their real releases may go to another window. If such a
// release does arrive later, OnButtonUp finds the bit clear and ignores it.
void OnCaptureLost(const OsInputEvent&, EvtQueue* queue) {
    if (s_convert.captureMask)
        ReleaseCapture(queue);
    for (uint32_t button = 0; button < BUTTONS; ++button) {
        if (!(s_convert.buttons & (1u << button)))
            continue;
        EvtMouse mouse = Mouse(button, 0, s_convert.mouseX, s_convert.mouseY);
        // Overrides the mirror, which still lists the buttons being released; they are reported as
        // if all had gone up together.
        mouse.held = 0;
        QueueRecord(queue, EVENT_BUTTON_UP, mouse);
    }
    s_convert.buttons = 0;
}

void OnWheel(const OsInputEvent& record, EvtQueue* queue) {
    if (s_convert.captureMask)
        return;
    EvtMouse mouse = Mouse(0, 0, FractionX(record.x), FractionY(record.y));
    // The record stores the signed distance in an unsigned field, so it must be cast back before
    // the conversion: 0xFFFFFF88 becomes -120 and not a number near four billion.
    mouse.wheelDelta = float(int32_t(record.value));
    QueueRecord(queue, EVENT_WHEEL, mouse);
}

// Window positions may be negative, left of or above the primary monitor. The cast keeps the bits,
// so -8 travels as 0xFFFFFFF8 and a reader has to cast it back to signed.
void OnMove(const OsInputEvent& record, EvtQueue* queue) {
    QueuePair(queue, EVENT_WINDOW_MOVED, uint32_t(record.x), uint32_t(record.y));
}

void OnOskText(const OsInputEvent& record, EvtQueue* queue) {
    QueueOskText(queue, record);
}

void OnOskDismissed(const OsInputEvent& record, EvtQueue* queue) {
    QueuePair(queue, EVENT_OSK_VALUE, record.value, 0);
}

void OnActivateApp(const OsInputEvent& record, EvtQueue* queue) {
    QueueWord(queue, EVENT_ACTIVATE, record.value != 0);
}

// Acts on deactivation and ignores activation. The synthetic releases carry no modifiers, and the
// mirror is cleared after the loop because the loop reads it.
void OnActivate(const OsInputEvent& record, EvtQueue* queue) {
    if (record.value)
        return;
    // The keys held when the window lost its activation will never report their release.
    for (uint32_t key = 0; key < KEYS; ++key) {
        if (s_convert.keys.Test(key))
            QueueRecord(queue, EVENT_KEY_UP, EvtKey{key, 0, 0});
    }
    s_convert.keys.Clear();
    s_convert.modifiers = 0;
}

void OnSetFocus(const OsInputEvent&, EvtQueue* queue) {
    Queue(queue, EVENT_FOCUS_GAINED, 0, nullptr);
}

// The size must be stored before later pointer and touch records are converted, since their
// fractions divide by it.
void OnSize(const OsInputEvent& record, EvtQueue* queue) {
    s_convert.width = record.x;
    s_convert.height = record.y;
    QueuePair(queue, EVENT_CLIENT_SIZE, uint32_t(record.x), uint32_t(record.y));
}

// Lifts every touch that is down, all at the record's position and with an empty held mask, since
// none of them remains.
void OnTouchCancel(const OsInputEvent& record, EvtQueue* queue) {
    for (uint32_t slot = 0; slot < 32; ++slot) {
        if (s_convert.touches & (1u << slot))
            QueueRecord(queue, EVENT_TOUCH_UP,
                        EvtTouch{slot, FractionX(record.x), FractionY(record.y), 0, 0});
    }
    s_convert.touches = 0;
}

// The new bit is set before the event is built, so the mask in the event includes this touch.
// Slots of 32 and above, and slots already down, are ignored.
void OnTouchDown(const OsInputEvent& record, EvtQueue* queue) {
    const uint32_t bit = record.value < 32 ? 1u << record.value : 0;
    if (!bit || (s_convert.touches & bit))
        return;
    s_convert.touches |= bit;
    QueueRecord(
        queue, EVENT_TOUCH_DOWN,
        EvtTouch{record.value, FractionX(record.x), FractionY(record.y), record.extra, s_convert.touches});
}

void OnTouchMove(const OsInputEvent& record, EvtQueue* queue) {
    QueueRecord(queue, EVENT_TOUCH_MOVE,
                EvtTouch{record.value, FractionX(record.x), FractionY(record.y), 0, s_convert.touches});
}

// Clears the bit first, so the event's mask lists just the touches that remain. With slots 0 and 1
// down, lifting 0 sends a mask of 2.
void OnTouchUp(const OsInputEvent& record, EvtQueue* queue) {
    const uint32_t bit = record.value < 32 ? 1u << record.value : 0;
    if (!bit || !(s_convert.touches & bit))
        return;
    s_convert.touches &= ~bit;
    QueueRecord(queue, EVENT_TOUCH_UP,
                EvtTouch{record.value, FractionX(record.x), FractionY(record.y), 0, s_convert.touches});
}

void OnOther(const OsInputEvent& record, EvtQueue*) {
    // Device changes and timers make no event; any payload still belongs to the record.
    if (record.payload)
        MemFree(record.payload);
}

}  // namespace EvtOsDetail

// Hands the record to its handler, along with ownership of any payload: the handlers for blocks
// and text free it after copying, and OnOther frees what unlisted kinds bring. A new kind with a
// payload needs a handler that does the same.
void EvtConvertOsInput(const OsInputEvent& record, EvtQueue* queue) {
    using namespace EvtOsDetail;
    switch (record.kind) {
        case OS_INPUT_CHAR:
        case OS_INPUT_IME_CHAR:
            return OnChar(record, queue);
        case OS_INPUT_APP_0:
            return OnApp0(record, queue);
        case OS_INPUT_APP_1:
            return OnApp1(record, queue);
        case OS_INPUT_DPI_CHANGED:
            return OnDpiChanged(record, queue);
        case OS_INPUT_IME_CANDIDATES_CHANGED:
            return OnImeCandidatesChanged(record, queue);
        case OS_INPUT_IME_CANDIDATES_OPEN:
            return OnImeCandidatesOpen(record, queue);
        case OS_INPUT_IME_CANDIDATES_CLOSE:
            return OnImeCandidatesClose(record, queue);
        case OS_INPUT_IME_STATE:
            return OnImeState(record, queue);
        case OS_INPUT_IME_READING:
            return OnImeReading(record, queue);
        case OS_INPUT_IME_READING_CLOSE:
            return OnImeReadingClose(record, queue);
        case OS_INPUT_IME_SELECTION:
            return OnImeSelection(record, queue);
        case OS_INPUT_IME_COMPOSITION:
            return OnImeComposition(record, queue);
        case OS_INPUT_KEY_DOWN:
            return OnKeyDown(record, queue);
        case OS_INPUT_KEY_UP:
            return OnKeyUp(record, queue);
        case OS_INPUT_KILL_FOCUS:
            return OnKillFocus(record, queue);
        case OS_INPUT_MOUSE_RAW:
            return OnMouseRaw(record, queue);
        case OS_INPUT_BUTTON_DOWN:
            return OnButtonDown(record, queue);
        case OS_INPUT_MOUSE_LEAVE:
            return OnMouseLeave(record, queue);
        case OS_INPUT_MOUSE_MOVE:
            return OnMouseMove(record, queue);
        case OS_INPUT_BUTTON_UP:
            return OnButtonUp(record, queue);
        case OS_INPUT_CAPTURE_LOST:
            return OnCaptureLost(record, queue);
        case OS_INPUT_WHEEL:
            return OnWheel(record, queue);
        case OS_INPUT_MOVE:
            return OnMove(record, queue);
        case OS_INPUT_OSK_TEXT:
            return OnOskText(record, queue);
        case OS_INPUT_OSK_DISMISSED:
            return OnOskDismissed(record, queue);
        case OS_INPUT_ACTIVATE_APP:
            return OnActivateApp(record, queue);
        case OS_INPUT_ACTIVATE:
            return OnActivate(record, queue);
        case OS_INPUT_SET_FOCUS:
            return OnSetFocus(record, queue);
        case OS_INPUT_SIZE:
            return OnSize(record, queue);
        case OS_INPUT_TOUCH_CANCEL:
            return OnTouchCancel(record, queue);
        case OS_INPUT_TOUCH_DOWN:
            return OnTouchDown(record, queue);
        case OS_INPUT_TOUCH_MOVE:
            return OnTouchMove(record, queue);
        case OS_INPUT_TOUCH_UP:
            return OnTouchUp(record, queue);
        default:
            return OnOther(record, queue);
    }
}

// Drains the message queue before reading any record, then converts in order: window input,
// gamepads, on-screen keyboards. Must run on the thread that owns the window's messages.
void EvtPumpOsInput(EvtQueue* queue) {
    bool quit = false;
    for (;;) {
        bool sawQuit = false;
        if (!OsInputPumpMessage(&sawQuit))
            break;
        // Remembers a quit across later messages, each of which reports through a fresh flag.
        quit = quit || sawQuit;
    }
    OsInputEvent record;
    while (OsInputRead(&record))
        EvtConvertOsInput(record, queue);
    PollGamepads(queue);
    OsInputOskPoll(ConvertOskRecord, queue);
    // Quit goes last because adding it closes the queue, and any event queued after it would be
    // refused.
    if (quit)
        Queue(queue, EVENT_QUIT, 0, nullptr);
}

// Empties the pending input without queuing events or updating the mirrors. The payloads still
// have to be freed, as no handler will see these records.
void EvtDiscardOsInput() {
    bool quit = false;
    while (OsInputPumpMessage(&quit)) {
    }
    OsInputEvent record;
    while (OsInputRead(&record))
        if (record.payload)
            MemFree(record.payload);
}

// Feeds the state behind the queries from an event's payload. A payload of unexpected size is
// ignored, and the bytes are copied out because the pointer is untyped.
void EvtTrackState(uint32_t id, uint32_t bytes, const void* payload) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP: {
            EvtKey key;
            if (bytes != sizeof(key))
                return;
            memcpy(&key, payload, sizeof(key));
            if (key.key < KEYS) {
                if (id == EVENT_KEY_DOWN)
                    s_asyncState.keys.SetBit(key.key);
                else
                    s_asyncState.keys.ClearBit(key.key);
            }
            s_asyncState.modifiers = key.modifiers;
            return;
        }
        case EVENT_BUTTON_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_BUTTON_UP:
        case EVENT_WHEEL: {
            EvtMouse mouse;
            if (bytes != sizeof(mouse))
                return;
            memcpy(&mouse, payload, sizeof(mouse));
            // Takes the whole held mask from the event instead of flipping one button, so a missed
            // press or release is corrected by the next mouse event. Relative motion is not
            // tracked here and leaves the position alone.
            s_asyncState.buttons = mouse.held & ((1u << BUTTONS) - 1);
            s_asyncState.buttonStateKnown = true;
            s_asyncState.mouseX = mouse.x;
            s_asyncState.mouseY = mouse.y;
            return;
        }
        case EVENT_DPI:
        case EVENT_CLIENT_SIZE: {
            uint32_t pair[2];
            if (bytes != sizeof(pair))
                return;
            memcpy(pair, payload, sizeof(pair));
            if (id == EVENT_DPI) {
                s_asyncState.dpiX = pair[0];
                s_asyncState.dpiY = pair[1];
            } else {
                s_asyncState.width = pair[0];
                s_asyncState.height = pair[1];
            }
            return;
        }
        default:
            return;
    }
}

// Forgets both mirrors but keeps the gamepad source. Pads that are still plugged in are announced
// again at the next poll, and fractions are 0 until a new size record comes in.
void EvtResetInputState() {
    s_convert.keys.Clear();
    s_convert.modifiers = 0;
    s_convert.buttons = 0;
    s_convert.captureMask = 0;
    s_convert.mouseX = 0;
    s_convert.mouseY = 0;
    s_convert.width = 0;
    s_convert.height = 0;
    s_convert.dpiX = 0;
    s_convert.dpiY = 0;
    s_convert.imeState = 0;
    s_convert.imeLanguage = 0;
    s_convert.touches = 0;
    for (uint32_t pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
        s_convert.pads[pad] = {};
        s_convert.connected[pad] = false;
    }
    s_asyncState.keys.Clear();
    s_asyncState.buttons = 0;
    s_asyncState.buttonStateKnown = false;
    s_asyncState.mouseX = 0;
    s_asyncState.mouseY = 0;
    s_asyncState.dpiX = 0;
    s_asyncState.dpiY = 0;
    s_asyncState.width = 0;
    s_asyncState.height = 0;
    s_asyncState.modifiers = 0;
}

// Adds a button to the capture if the converter still sees it held; a button that is already
// captured or already up changes nothing. Playback takes no capture.
void EvtCaptureMouse(uint32_t button) {
    CEvtContext* context = EvtContextGet();
    if (context->m_flags & EVT_CONTEXT_PLAYBACK)
        return;
    if (!s_asyncState.buttonStateKnown)
        AssertFailed("s_asyncState.buttonState", __FILE__, __LINE__);
    const uint32_t bit = button < BUTTONS ? 1u << button : 0;
    if (!bit || !(s_convert.buttons & bit) || (s_convert.captureMask & bit))
        return;
    if (!OsInputCaptureMouse())
        return;
    // Tested before the bit is added, so a second button joins a running capture without
    // announcing it again.
    const bool first = !s_convert.captureMask;
    s_convert.captureMask |= bit;
    if (first)
        QueueWord(&context->m_input, EVENT_CAPTURE, 0);
}

// Expects a delivered button press, normally from inside its handler. Returns 1 if the button owns
// the capture afterwards, including when it did before the call, and 0 if the capture was refused
// or the button has been released since.
uint32_t EvtLockMouseForButton(uint32_t button) {
    const auto* context = static_cast<const CEvtContext*>(PropGet(PROP_SLOT_EVENT));
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    // A played-back run has no pointer of its own to lock: its motion comes from the record.
    if (context->m_flags & EVT_CONTEXT_PLAYBACK)
        return 1;
    if (!s_asyncState.buttons)
        AssertFailed("s_asyncState.buttonState", __FILE__, __LINE__);
    EvtCaptureMouse(button);
    const uint32_t bit = button < BUTTONS ? 1u << button : 0;
    return (s_convert.captureMask & bit) ? 1 : 0;
}

void EvtSetGamepadSource(EvtGamepadProc proc) {
    s_gamepadSource = proc ? proc : OsInputGetGamepad;
}

bool EvtIsKeyDown(uint32_t key) {
    if (key >= KEYS)
        AssertFailed("key < KEYS", __FILE__, __LINE__);
    return s_asyncState.keys.Test(key);
}

// Asks the system directly, unlike EvtIsKeyDown, so the answer can be ahead of the events
// delivered so far.
bool EvtIsKeyToggled(uint32_t key) {
    if (key >= KEYS)
        AssertFailed("key < KEYS", __FILE__, __LINE__);
    return OsInputIsKeyToggled(key);
}

bool EvtIsButtonDown(uint32_t button) {
    if (button >= BUTTONS)
        AssertFailed("button < BUTTONS", __FILE__, __LINE__);
    return (s_asyncState.buttons & (1u << button)) != 0;
}

// Gives zeros until a DPI event has been tracked, and again after a reset.
void EvtGetDpi(uint32_t* x, uint32_t* y) {
    *x = s_asyncState.dpiX;
    *y = s_asyncState.dpiY;
}

void EvtGetClientSize(uint32_t* width, uint32_t* height) {
    *width = s_asyncState.width;
    *height = s_asyncState.height;
}

uint32_t EvtGetImeState() {
    return s_convert.imeState;
}

uint32_t EvtGetImeLanguage() {
    return s_convert.imeLanguage;
}

// Overwrites the converter's copy without queuing an event; the next input method state record
// replaces it.
void EvtSetImeState(uint32_t state, uint32_t language) {
    s_convert.imeState = state;
    s_convert.imeLanguage = language;
}
