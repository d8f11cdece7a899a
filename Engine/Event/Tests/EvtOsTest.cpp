/*
 * Checks how raw operating system records turn into engine events. Feed pushes a record straight
 * through the converter into the fixture's queue, and Take reads the queue back, copies the events
 * and passes each one to the state tracker, so state queries made after Take see what was
 * delivered. Gamepads are polled, not fed: a fake source answers from two static arrays when the
 * pump runs. Converter and tracker keep state outside the fixture, so it is reset before and after
 * each test.
 */
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInt.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Out {
    uint32_t id;
    std::vector<uint8_t> payload;

    // Copies the payload into an event structure. A wrong size is reported as a failure but does
    // not stop the test: only the smaller of the two sizes is copied and the rest of the value
    // stays zero.
    template <class T>
    T As() const {
        T value{};
        EXPECT_EQ(sizeof(T), payload.size()) << "event " << id;
        memcpy(&value, payload.data(), payload.size() < sizeof(T) ? payload.size() : sizeof(T));
        return value;
    }
};

// The gamepad source is a plain function without a context argument, so the pads it reports have
// to be static.
OsGamepadState s_pads[OS_INPUT_MAX_GAMEPADS];
bool s_plugged[OS_INPUT_MAX_GAMEPADS];

// Returning false means that no pad is in the slot; the state is then left untouched.
bool FakePads(uint32_t index, OsGamepadState* state) {
    if (!s_plugged[index])
        return false;
    *state = s_pads[index];
    return true;
}

class EvtOsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EvtResetInputState();
        EvtSetGamepadSource(FakePads);
        // The arrays keep their contents from test to test, so each test starts with all pads at
        // rest and unplugged.
        for (uint32_t i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i) {
            s_pads[i] = {};
            s_plugged[i] = false;
        }
    }
    void TearDown() override {
        EvtResetInputState();
        // Takes the fake source out again, so that later tests in the same process do not poll
        // these arrays.
        EvtSetGamepadSource(nullptr);
    }

    // Skips the operating system's input queue and converts at once. The meaning of the numbers
    // depends on the record's kind; for buttons and touches, for instance, value is the button or
    // the contact's slot.
    void Feed(uint32_t kind, int32_t x = 0, int32_t y = 0, uint32_t value = 0, uint32_t extra = 0,
              void* payload = nullptr) {
        EvtConvertOsInput(OsInputEvent{kind, x, y, value, extra, payload}, &m_queue);
    }
    // What the records became, each also fed to the delivered-state mirror.
    std::vector<Out> Take() {
        std::vector<Out> out;
        EvtQueueReader reader;
        EvtQueueOpenReader(&m_queue, &reader);
        uint32_t id;
        uint32_t bytes;
        bool source;
        while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source)) {
            const auto* p = static_cast<const uint8_t*>(payload);
            out.push_back({id, std::vector<uint8_t>(p, p + bytes)});
            // Tracking runs in delivery order. Without it the queries for keys and buttons would
            // lag behind the events a test has already taken.
            EvtTrackState(id, bytes, payload);
            // An id with a fixed size must carry exactly that many bytes. For an id of variable
            // size the byte count is compared with itself, so anything passes.
            EXPECT_EQ(EvtRecSizeOf(id) == EVT_REC_VARIABLE ? bytes : EvtRecSizeOf(id), bytes)
                << "event " << id;
        }
        EvtQueueCloseReader(&reader);
        return out;
    }
    static std::vector<uint32_t> Ids(const std::vector<Out>& out) {
        std::vector<uint32_t> ids;
        for (const Out& o : out)
            ids.push_back(o.id);
        return ids;
    }

    EvtQueue m_queue;
};

TEST_F(EvtOsTest, MousePositionsAreFractionsOfTheClientAreaFromTheBottom) {
    Feed(OS_INPUT_SIZE, 200, 100);
    Feed(OS_INPUT_MOUSE_MOVE, 50, 24);
    Feed(OS_INPUT_MOUSE_MOVE, 50, 24);  // the same position: no event
    // The bottom row, 99, gives 1 - (99 + 1) / 100 = 0. The added 1 is what lets the lowest pixel
    // row reach exactly zero; the top row then gives 0.99, not 1.
    Feed(OS_INPUT_BUTTON_DOWN, 100, 99, 2, 1);
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_CLIENT_SIZE, EVENT_MOUSE_MOVE, EVENT_BUTTON_DOWN}), Ids(out));
    const EvtMouse move = out[1].As<EvtMouse>();
    EXPECT_EQ(EVT_BUTTON_NONE, move.button);
    EXPECT_FLOAT_EQ(0.25f, move.x);
    EXPECT_FLOAT_EQ(0.75f, move.y);  // 1 - (24 + 1) / 100
    const EvtMouse down = out[2].As<EvtMouse>();
    EXPECT_EQ(2u, down.button);
    EXPECT_EQ(1u, down.extra);
    EXPECT_FLOAT_EQ(0.5f, down.x);
    EXPECT_FLOAT_EQ(0.0f, down.y);
    // A bit mask of the buttons held, in which the button just pressed already counts: 1 << 2 = 4.
    EXPECT_EQ(4u, down.held);
    EXPECT_TRUE(EvtIsButtonDown(2));
    uint32_t width;
    uint32_t height;
    EvtGetClientSize(&width, &height);
    EXPECT_EQ(200u, width);
    EXPECT_EQ(100u, height);
}

TEST_F(EvtOsTest, PositionsAreZeroWithoutAClientSize) {
    // Without a size there is nothing to divide by, so positions come out as 0 and no division by
    // zero takes place.
    Feed(OS_INPUT_MOUSE_MOVE, 50, 24);
    Feed(OS_INPUT_MOUSE_RAW, 3, 4);
    const std::vector<Out> out = Take();
    // Zero is also where the mouse starts, so the move makes no event.
    ASSERT_EQ((std::vector<uint32_t>{EVENT_MOUSE_RELATIVE}), Ids(out));
    const EvtMouse relative = out[0].As<EvtMouse>();
    EXPECT_EQ(0.0f, relative.x);
    EXPECT_EQ(0.0f, relative.y);
}

TEST_F(EvtOsTest, RelativeMovementIsAFractionWithUpPositive) {
    Feed(OS_INPUT_SIZE, 200, 100);
    // 20 / 200 = 0.1 and 10 / 100 = 0.1, the latter negated because the system counts downwards.
    // This is a distance, so the 1 that positions add to the row has no place here. The first
    // event in the list is the client size.
    Feed(OS_INPUT_MOUSE_RAW, 20, 10);
    const std::vector<Out> out = Take();
    const EvtMouse relative = out[1].As<EvtMouse>();
    EXPECT_EQ(EVT_BUTTON_NONE, relative.button);
    EXPECT_FLOAT_EQ(0.1f, relative.x);
    EXPECT_FLOAT_EQ(-0.1f, relative.y);
}

TEST_F(EvtOsTest, PrintScreenGivesDownAndUpFromItsOneUpRecord) {
    // Windows reports this key only when it is released, so the converter makes up the press.
    // Other keys need a press on record before their release counts.
    Feed(OS_INPUT_KEY_UP, 0, 0, OS_KEY_PRINT_SCREEN);
    Feed(OS_INPUT_KEY_UP, 0, 0, OS_KEY_A);  // not held: ignored
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY_UP}), Ids(out));
    EXPECT_EQ(OS_KEY_PRINT_SCREEN, out[0].As<EvtKey>().key);
    EXPECT_EQ(OS_KEY_PRINT_SCREEN, out[1].As<EvtKey>().key);
    EXPECT_FALSE(EvtIsKeyDown(OS_KEY_PRINT_SCREEN));
}

TEST_F(EvtOsTest, DeactivationReleasesHeldKeysBeforeFocusIsLost) {
    Feed(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ALT);
    // The repeat mark travels in the record's last number and comes out as repeat = 1 in the
    // event.
    Feed(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_TAB, OS_INPUT_REPEAT);
    Feed(OS_INPUT_ACTIVATE, 0, 0, 1);  // becoming active releases nothing
    // Losing activation is what releases the keys. The focus record comes afterwards, so a
    // listener sees both releases before EVENT_FOCUS_LOST and no key stays stuck.
    Feed(OS_INPUT_ACTIVATE, 0, 0, 0);
    Feed(OS_INPUT_KILL_FOCUS);
    const std::vector<Out> out = Take();
    ASSERT_EQ(
        (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_KEY_UP, EVENT_FOCUS_LOST}),
        Ids(out));
    const EvtKey tab = out[1].As<EvtKey>();
    EXPECT_EQ(1u, tab.repeat);
    EXPECT_EQ(EVT_MOD_ALT, tab.modifiers);
    EXPECT_EQ((EvtKey{OS_KEY_ALT, 0, 0}).key, out[2].As<EvtKey>().key);
    EXPECT_EQ(OS_KEY_TAB, out[3].As<EvtKey>().key);
    // Alt is released first, so by the time Tab goes up no modifier is left; when Tab went down it
    // still carried Alt.
    EXPECT_EQ(0u, out[3].As<EvtKey>().modifiers);
    EXPECT_FALSE(EvtIsKeyDown(OS_KEY_ALT));
    EXPECT_FALSE(EvtIsKeyDown(OS_KEY_TAB));
    // OS_KEYS is one past the last valid key, so asking for it must assert instead of reading
    // beyond the table.
    EXPECT_ASSERT(EvtIsKeyDown(OS_KEYS), "key < KEYS");
}

TEST_F(EvtOsTest, ModifierKeysSetAndClearTheirBits) {
    Feed(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_SHIFT);
    Feed(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_CTRL);
    Feed(OS_INPUT_CHAR, 0, 0, u'x');
    Feed(OS_INPUT_KEY_UP, 0, 0, OS_KEY_SHIFT);
    const std::vector<Out> out = Take();
    ASSERT_EQ(4u, out.size());
    const EvtChar character = out[2].As<EvtChar>();
    EXPECT_EQ(u'x', character.character);
    EXPECT_EQ(EVT_MOD_SHIFT | EVT_MOD_CTRL, character.modifiers);
    // The release of Shift carries the modifiers as they are after the change: Shift is already
    // gone and only Ctrl is left.
    EXPECT_EQ(EVT_MOD_CTRL, out[3].As<EvtKey>().modifiers);
}

TEST_F(EvtOsTest, ButtonsAreReportedOnceDownAndOnceUp) {
    Feed(OS_INPUT_SIZE, 100, 100);
    Feed(OS_INPUT_BUTTON_DOWN, 10, 10, 0);
    Feed(OS_INPUT_BUTTON_DOWN, 10, 10, 0);  // already held
    Feed(OS_INPUT_BUTTON_UP, 20, 30, 0);
    Feed(OS_INPUT_BUTTON_UP, 20, 30, 0);  // not held
    // A button number out of range is dropped without an event and without an assertion, and
    // leaves the held mask alone.
    Feed(OS_INPUT_BUTTON_DOWN, 0, 0, 7);  // no such button
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_CLIENT_SIZE, EVENT_BUTTON_DOWN, EVENT_BUTTON_UP}), Ids(out));
    const EvtMouse up = out[2].As<EvtMouse>();
    EXPECT_FLOAT_EQ(0.2f, up.x);
    // Row 30 gives 1 - (30 + 1) / 100 = 0.69.
    EXPECT_FLOAT_EQ(0.69f, up.y);
    EXPECT_EQ(0u, up.held);
    EXPECT_FALSE(EvtIsButtonDown(0));
}

TEST_F(EvtOsTest, LostCaptureReleasesEveryHeldButtonAtTheLastPosition) {
    Feed(OS_INPUT_SIZE, 100, 100);
    Feed(OS_INPUT_BUTTON_DOWN, 10, 49, 0);
    Feed(OS_INPUT_BUTTON_DOWN, 10, 49, 3);
    // The record brings no position of its own, so the releases use the last one known: x = 10 /
    // 100 = 0.1 and y = 1 - (49 + 1) / 100 = 0.5.
    Feed(OS_INPUT_CAPTURE_LOST);
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_CLIENT_SIZE, EVENT_BUTTON_DOWN, EVENT_BUTTON_DOWN, EVENT_BUTTON_UP,
                                     EVENT_BUTTON_UP}),
              Ids(out));
    // Releases go from the lowest button up, and each clears its own bit, so the mask is 0 at the
    // last one.
    EXPECT_EQ(0u, out[3].As<EvtMouse>().button);
    EXPECT_EQ(3u, out[4].As<EvtMouse>().button);
    EXPECT_FLOAT_EQ(0.1f, out[4].As<EvtMouse>().x);
    EXPECT_FLOAT_EQ(0.5f, out[4].As<EvtMouse>().y);
    EXPECT_EQ(0u, out[4].As<EvtMouse>().held);
}

// The lock of the mouse to relative motion: asked on a context while a button is held; a button
// that is not held, or a system that refuses (here: no window in front), gets 0 and nothing is
// captured; a played-back run answers 1 at once.
TEST_F(EvtOsTest, LockingTheMouseTakesAHeldButtonAndTheSystemsConsent) {
    // No context is current yet, and the call asserts on that before it looks at buttons.
    EXPECT_ASSERT(EvtLockMouseForButton(2), "context");
    EvtTesting::CEvtTestLoop loop;
    CEvtContext* context =
        EvtContextCreateInteractive([](const EvtHeader*, const void*) {}, 0, nullptr, nullptr);
    PropContextSet(context->m_property);
    // With a context but no button held at all, the call asserts. Once some button is held, asking
    // for a different one is an ordinary refusal that returns 0, as the check with button 0 below
    // shows.
    EXPECT_ASSERT(EvtLockMouseForButton(2), "s_asyncState.buttonState");
    Feed(OS_INPUT_SIZE, 100, 100);
    Feed(OS_INPUT_BUTTON_DOWN, 10, 10, 2);
    // Empties the queue, so that the next Take holds nothing but what the mouse move produces.
    Take();
    EXPECT_EQ(0u, EvtLockMouseForButton(0)) << "a button not held";
    EXPECT_EQ(0u, EvtLockMouseForButton(2)) << "no window in front";
    Feed(OS_INPUT_MOUSE_MOVE, 20, 20);
    const std::vector<Out> moved = Take();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_MOUSE_MOVE}), Ids(moved)) << "not captured: the pointer moves";
    // The second argument sets flags and the third clears them. With playback on, the same request
    // that was just refused is granted, although there is still no window in front.
    EvtContextSetFlags(context, EVT_CONTEXT_PLAYBACK, 0);
    EXPECT_EQ(1u, EvtLockMouseForButton(2));
    EvtContextSetFlags(context, 0, EVT_CONTEXT_PLAYBACK);
    // The current context is global to the thread of calls, so it is taken back before the loop
    // goes out of scope.
    PropContextSet(nullptr);
}

TEST_F(EvtOsTest, WheelCarriesItsDeltaAsAFloat) {
    // The delta is signed but travels in an unsigned field: -240 is stored as 4294967056 and must
    // be read as signed again before it becomes a float.
    Feed(OS_INPUT_WHEEL, 0, 0, uint32_t(-240));
    const std::vector<Out> out = Take();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(EVENT_WHEEL, out[0].id);
    EXPECT_EQ(-240.0f, out[0].As<EvtMouse>().wheelDelta);
}

TEST_F(EvtOsTest, EachPluggedPadReportsItsConnectionBeforeItsAxes) {
    s_plugged[0] = s_plugged[1] = true;
    s_pads[0].leftX = 0.5f;
    s_pads[1].rightTrigger = 1.0f;
    s_pads[1].buttons = OS_PAD_A | OS_PAD_START;
    // Polls the pads and queues only differences from the last known state. A pad seen for the
    // first time is compared with one at rest, so its one moved axis and its two pressed buttons
    // are all reported.
    EvtPumpOsInput(&m_queue);
    std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_PAD_CONNECTED, EVENT_PAD_AXIS, EVENT_PAD_CONNECTED, EVENT_PAD_AXIS,
                                     EVENT_PAD_BUTTON_DOWN, EVENT_PAD_BUTTON_DOWN}),
              Ids(out));
    EXPECT_EQ(0u, out[0].As<uint32_t>());
    const EvtPadAxis left = out[1].As<EvtPadAxis>();
    EXPECT_EQ(0u, left.pad);
    EXPECT_EQ(0u, left.axis);
    EXPECT_EQ(0.5f, left.x);
    EXPECT_EQ(1u, out[2].As<uint32_t>());
    const EvtPadAxis trigger = out[3].As<EvtPadAxis>();
    EXPECT_EQ(1u, trigger.pad);
    EXPECT_EQ(3u, trigger.axis);
    EXPECT_EQ(1.0f, trigger.x);
    EXPECT_EQ(1u, out[4].As<EvtPadButton>().button);  // A, the lowest bit first
    EXPECT_EQ(5u, out[5].As<EvtPadButton>().button);

    // Nothing changed: nothing queued. Unplugged: its state returns to rest, then it is gone.
    EvtPumpOsInput(&m_queue);
    EXPECT_TRUE(Take().empty());
    // The pad still had its trigger pulled and two buttons down. These are undone by one axis
    // event and two releases before the disconnection, so a listener needs no cleanup of its own.
    // Pad 0 has not changed and adds nothing.
    s_plugged[1] = false;
    EvtPumpOsInput(&m_queue);
    out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_PAD_AXIS, EVENT_PAD_BUTTON_UP, EVENT_PAD_BUTTON_UP,
                                     EVENT_PAD_DISCONNECTED}),
              Ids(out));
}

TEST_F(EvtOsTest, TouchContactsGoDownOnceAndUpOnce) {
    Feed(OS_INPUT_SIZE, 100, 100);
    Feed(OS_INPUT_TOUCH_DOWN, 10, 10, 2, 7);
    Feed(OS_INPUT_TOUCH_DOWN, 10, 10, 2);  // already active
    Feed(OS_INPUT_TOUCH_DOWN, 20, 20, 0);
    Feed(OS_INPUT_TOUCH_MOVE, 30, 30, 2);
    Feed(OS_INPUT_TOUCH_UP, 30, 30, 2);
    Feed(OS_INPUT_TOUCH_UP, 30, 30, 2);  // no longer active
    // The slot is left at its default, 0. A cancelled contact is reported as an ordinary
    // EVENT_TOUCH_UP at the position the record gives.
    Feed(OS_INPUT_TOUCH_CANCEL, 40, 40);
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_CLIENT_SIZE, EVENT_TOUCH_DOWN, EVENT_TOUCH_DOWN, EVENT_TOUCH_MOVE,
                                     EVENT_TOUCH_UP, EVENT_TOUCH_UP}),
              Ids(out));
    const EvtTouch down = out[1].As<EvtTouch>();
    EXPECT_EQ(2u, down.slot);
    EXPECT_EQ(7u, down.extra);
    // The mask has one bit per active slot, taken after the change: slot 2 gives 4, slot 0 added
    // gives 5, slot 2 lifted leaves 1, and the cancelled slot 0 leaves 0.
    EXPECT_EQ(4u, down.mask);
    EXPECT_EQ(5u, out[2].As<EvtTouch>().mask);
    EXPECT_EQ(1u, out[4].As<EvtTouch>().mask);
    const EvtTouch cancelled = out[5].As<EvtTouch>();
    EXPECT_EQ(0u, cancelled.slot);
    EXPECT_FLOAT_EQ(0.4f, cancelled.x);
    EXPECT_EQ(0u, cancelled.mask);
}

TEST_F(EvtOsTest, InputMethodBlocksArrivePrefixedAndAreFreed) {
    // A reading: four words (the last the byte count), then 4 bytes per character.
    auto* reading = static_cast<uint32_t*>(MemAlloc(16 + 8, 0, __FILE__, __LINE__));
    // The two characters take 4 bytes each, so the last header word is 8. The block comes from
    // MemAlloc and is not released here after it has been fed.
    reading[0] = 1;
    reading[1] = 2;
    reading[2] = 0;
    reading[3] = 8;
    reading[4] = u'a';
    reading[5] = u'b';
    Feed(OS_INPUT_IME_READING, 0, 0, 0, 0, reading);
    // A composition: eight words, the text bytes and clause bytes in the last two; the event adds
    // a ninth word with their sum.
    auto* composition = static_cast<uint32_t*>(MemAlloc(32 + 4 + 12, 0, __FILE__, __LINE__));
    // 48 is the whole block: 32 bytes of header, 4 of text and 12 of clause data. Only the two
    // byte counts matter to the converter's size arithmetic, so the rest stays zero.
    memset(composition, 0, 48);
    composition[6] = 4;
    composition[7] = 12;
    Feed(OS_INPUT_IME_COMPOSITION, 0, 0, 0, 0, composition);
    Feed(OS_INPUT_IME_COMPOSITION, 0, 0, 0, 0, nullptr);  // no block: no event
    // The state and the language come from the value and extra fields, and the two getters below
    // return them.
    Feed(OS_INPUT_IME_STATE, 1, 0, 0x10001, 4);
    const std::vector<Out> out = Take();
    ASSERT_EQ((std::vector<uint32_t>{EVENT_IME_READING, EVENT_IME_COMPOSITION, EVENT_IME_STATE}), Ids(out));
    // A reading goes through unchanged, 16 + 8 bytes, since its header already holds the byte
    // count.
    EXPECT_EQ(24u, out[0].payload.size());
    ASSERT_EQ(36u + 16u, out[1].payload.size());
    uint32_t ninth;
    // The ninth word lies at byte 32, right behind the original eight, and holds 4 + 12 = 16. The
    // data moves back by 4 bytes to make room for it.
    memcpy(&ninth, out[1].payload.data() + 32, 4);
    EXPECT_EQ(16u, ninth);
    EXPECT_EQ(0x10001u, EvtGetImeState());
    EXPECT_EQ(4u, EvtGetImeLanguage());
}

}  // namespace
