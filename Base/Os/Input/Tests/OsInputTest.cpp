// The input queue on synthetic messages: queueing and compaction, the translation of every kind,
// key ids, touch slots, raw movement, the on-screen keyboard list and the input-method seam.
#include "Base/Os/Input/OsInput.h"

#include "Base/Os/Mem.h"
#include "Testing/LogCapture.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"

#include <vector>

namespace OsInputTestLocal {

namespace {

// Serves as the window procedure's param: keeps every message dispatched to the window, in order.
// This shows what reached the window, such as a WM_DESTROY, which the events read from the queue
// cannot show.
struct Recorder {
    std::vector<OsMsg> got;
};

// The device window's procedure: every message goes through the input queue.
uint32_t DeviceProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void* param) {
    // Recorded before the queue sees it, so a message that yields no event still leaves a trace.
    // WM_DESTROY is answered with 0 here and never enters the input queue.
    static_cast<Recorder*>(param)->got.push_back({window, message, wParam, lParam});
    return message == WM_DESTROY ? 0 : OsInputOnMessage(window, message, wParam, lParam);
}

// A made-up handle with no real window behind it. It counts as a window only while SetUp's
// OsMsgBindWindow ties it to DeviceProc.
HOsWnd const WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x1000));

// Builds the lParam of a key message: repeat count 1 in the low word, the scan code from bit 16
// up, then the flags. KeyData(0x1E) is 0x001E0001.
uint32_t KeyData(uint32_t scan, bool extended = false, bool repeat = false) {
    return 1 | (scan << 16) | (extended ? KEY_DATA_EXTENDED : 0) | (repeat ? KEY_DATA_PREVIOUS : 0);
}

// The queue, the input state and the posted messages outlive a single test, so the fixture empties
// them at both ends. Otherwise a record, a held button or a touch slot left by one test would
// change the events of the next.
class InputQueue : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgBindWindow(WINDOW, 0, DeviceProc, &m_recorder);
    }
    void TearDown() override {
        Testing::DrainInputQueue();
        OsInputResetState();
        OsMsgUnbindWindow(WINDOW);
        // Messages still posted are taken without being dispatched, since the window is already
        // unbound and the next test must not find them.
        OsMsg msg;
        while (OsMsgPeek(&msg, true)) {
        }
    }

    // Puts a record straight into the queue, past the message pump and DeviceProc, so m_recorder
    // doesn't see it. The block is null, so kinds that need one can't be pushed this way. A failed
    // ASSERT here leaves only this helper; the test itself runs on.
    static void Push(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0) {
        ASSERT_TRUE(OsInputPushRecord({WINDOW, message, wParam, lParam, nullptr}));
    }
    static std::vector<OsInputEvent> ReadAll() { return Testing::ReadInputRecords(); }
    // Takes every posted message through the window procedure, as the pump does.
    void DispatchAll() {
        // Runs until a peek finds nothing, so messages posted by a handler meanwhile are
        // dispatched too.
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
    }

    Recorder m_recorder;
};

// Leaves the payload out of the comparison; a test that expects a block has to check and free it
// itself.
bool SameEvent(const OsInputEvent& a, const OsInputEvent& b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.value == b.value && a.extra == b.extra;
}

// The first Push fixes the record size, here 4. It stays fixed even once the queue is empty, which
// is why the later Push of 8 and Pop of 2 assert. Pop moves the read position without removing
// bytes; when it reaches the end, both the position and the byte count go back to 0.
TEST(InputQueueRecords, PopInOrderAndResetWhenReadEmpty) {
    COsInputQueue queue;
    const uint32_t a = 1, b = 2;
    queue.Push(4, &a, false);
    queue.Push(4, &b, false);
    uint32_t out = 0;
    EXPECT_TRUE(queue.Pop(4, &out));
    EXPECT_EQ(1u, out);
    EXPECT_EQ(4u, queue.ReadPos());
    EXPECT_TRUE(queue.Pop(4, &out));
    EXPECT_EQ(2u, out);
    EXPECT_EQ(0u, queue.Bytes());
    EXPECT_EQ(0u, queue.ReadPos());
    EXPECT_FALSE(queue.Pop(4, &out));
    EXPECT_ASSERT(queue.Push(0, &a, false), "size");
    EXPECT_ASSERT(queue.Push(8, &a, false), "!m_size || (size == m_size)");
    EXPECT_ASSERT(queue.Pop(2, &out), "!m_size || (size == m_size)");
}

// A reader that falls behind loses records only after a grace period: a record still unread goes
// at the third compaction after its push.
TEST(InputQueueRecords, UnreadRecordSurvivesTwoCompactionsAndGoesAtTheThird) {
    COsInputQueue queue;
    const OsInputRec rec = {nullptr, WM_TIMER, 0, 0, nullptr};
    queue.Push(sizeof(rec), &rec, false);
    queue.Compact();
    EXPECT_EQ(sizeof(rec), queue.Bytes());
    queue.Compact();
    EXPECT_EQ(sizeof(rec), queue.Bytes());
    queue.Compact();
    EXPECT_EQ(0u, queue.Bytes());
}

// With three records and one read, the first compaction removes the read one and moves the read
// position back to 0, leaving two. A fourth record is then pushed. The second compaction drops
// nothing, so three stay; the third drops the two old ones and leaves the newer one, which has
// been through only two.
TEST(InputQueueRecords, ReadRecordsGoAtTheNextCompaction) {
    COsInputQueue queue;
    const OsInputRec rec = {nullptr, WM_TIMER, 0, 0, nullptr};
    for (int i = 0; i < 3; ++i)
        queue.Push(sizeof(rec), &rec, false);
    OsInputRec out;
    ASSERT_TRUE(queue.Pop(sizeof(out), &out));
    queue.Compact();
    EXPECT_EQ(2 * sizeof(rec), queue.Bytes());
    EXPECT_EQ(0u, queue.ReadPos());
    // A record pushed after a compaction is younger than the frame mark and stays two more.
    queue.Push(sizeof(rec), &rec, false);
    queue.Compact();
    EXPECT_EQ(3 * sizeof(rec), queue.Bytes());
    queue.Compact();
    EXPECT_EQ(sizeof(rec), queue.Bytes());
}

TEST(InputQueueRecords, DroppedUnreadRecordFreesItsBlock) {
    // Leak checking at exit sees a block that the compaction lost.
    COsInputQueue queue;
    // Push hands the block over to the queue. Whoever removes the record has to deal with the
    // block: a reader gets it with the record, while a compaction that drops the record unread
    // frees it.
    const OsInputRec rec = {nullptr, OS_MSG_IME_COMPOSITION, 0, 0, ALLOC(64)};
    queue.Push(sizeof(rec), &rec, false);
    for (int i = 0; i < 3; ++i)
        queue.Compact();
    EXPECT_EQ(0u, queue.Bytes());
    const OsInputRec kept = {nullptr, OS_MSG_IME_COMPOSITION, 0, 0, ALLOC(64)};
    queue.Push(sizeof(kept), &kept, false);  // freed with the queue
}

// Dispatching WM_CLOSE only queues a record; the window lives until that record is read, so input
// queued ahead of it is still delivered. Reading it yields no event but sends WM_DESTROY, the
// second message recorded after WM_CLOSE itself.
TEST_F(InputQueue, CloseRecordDestroysTheWindowWhenRead) {
    OsMsgPost(WINDOW, WM_CLOSE, 0, 0);
    DispatchAll();
    EXPECT_EQ(0, OsInputGetQueue()->CloseMark());
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_FALSE(OsMsgIsWindow(WINDOW));
    ASSERT_EQ(2u, m_recorder.got.size());
    EXPECT_EQ(WM_DESTROY, m_recorder.got[1].message);
}

// The close must take effect even if nobody reads the queue. The close mark is the byte offset of
// the close record: one timer record lies ahead of it, so it equals the size of one record. It is
// -1 when no close is waiting. The third compaction drops the record and destroys the window in
// doing so.
TEST_F(InputQueue, CloseRecordDestroysTheWindowWhenCompactionDropsIt) {
    Push(WM_TIMER);
    OsMsgPost(WINDOW, WM_CLOSE, 0, 0);
    DispatchAll();
    EXPECT_EQ(int32_t(sizeof(OsInputRec)), OsInputGetQueue()->CloseMark());
    OsInputCompact(WINDOW);
    OsInputCompact(WINDOW);
    EXPECT_TRUE(OsMsgIsWindow(WINDOW));
    OsInputCompact(WINDOW);
    EXPECT_FALSE(OsMsgIsWindow(WINDOW));
    EXPECT_EQ(-1, OsInputGetQueue()->CloseMark());
    EXPECT_EQ(WM_DESTROY, m_recorder.got.back().message);
}

// One message and what it should translate to. The event is compared only if yields is true, so
// the other rows leave it empty.
struct KindCase {
    uint32_t message, wParam, lParam;
    bool yields;
    OsInputEvent event;
};

TEST_F(InputQueue, TranslatesEveryWindowKind) {
    // The event columns are kind, x, y, value, extra and payload. Positions are signed words, so
    // -5 stays -5, but sizes are unsigned: a width of 40000 would come out as -25536 if read like
    // a position. The wheel's distance is the signed high word of wParam, here -240 for two
    // notches. Control characters such as 8, 13 and 127 yield nothing. The rows run in order on
    // one shared state, and none presses a button, which the WM_CAPTURECHANGED row relies on.
    const KindCase cases[] = {
        {WM_CHAR, 'a', KeyData(0x1E), true, {OS_INPUT_CHAR, 0, 0, 'a', 0, nullptr}},
        {WM_CHAR,
         0x20AC,
         KeyData(0x12, false, true),
         true,
         {OS_INPUT_CHAR, 0, 0, 0x20AC, OS_INPUT_REPEAT, nullptr}},
        {WM_CHAR, 13, 0, false, {}},
        {WM_CHAR, 127, 0, false, {}},
        {WM_SYSCHAR, 'a', 0, false, {}},
        {WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, true, {OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, nullptr}},
        {WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0, true, {OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0, nullptr}},
        {WM_DEVICECHANGE, 7, 0, false, {}},
        {OS_MSG_APP_0, 0, 0, true, {OS_INPUT_APP_0, 0, 0, 0, 0, nullptr}},
        {OS_MSG_APP_1, 0, 0, true, {OS_INPUT_APP_1, 0, 0, 0, 0, nullptr}},
        {WM_DPICHANGED, OsMsgMakeLong(144, 120), 0, true, {OS_INPUT_DPI_CHANGED, 144, 120, 0, 0, nullptr}},
        {OS_MSG_IME_CHAR, 0x4E2D, KeyData(0x1E), true, {OS_INPUT_IME_CHAR, 0, 0, 0x4E2D, 0, nullptr}},
        {OS_MSG_IME_CHAR, 8, 0, false, {}},
        {WM_KILLFOCUS, 0, 0, true, {OS_INPUT_KILL_FOCUS, 0, 0, 0, 0, nullptr}},
        {OS_MSG_RAW_MOUSE, 0, OsMsgMakeLong(3, -4), false, {}},  // only while captured
        {WM_MOUSELEAVE, 0, 0, true, {OS_INPUT_MOUSE_LEAVE, 0, 0, 0, 0, nullptr}},
        {WM_MOUSEMOVE, 0, OsMsgMakeLong(-5, 7), true, {OS_INPUT_MOUSE_MOVE, -5, 7, 0, 0, nullptr}},
        {WM_CAPTURECHANGED, 0, 0, false, {}},  // no button held
        {WM_MOUSEWHEEL,
         uint32_t(-240) << 16,
         OsMsgMakeLong(10, 20),
         true,
         {OS_INPUT_WHEEL, 10, 20, uint32_t(-240), 0, nullptr}},
        {WM_MOVE, 0, OsMsgMakeLong(-100, 50), true, {OS_INPUT_MOVE, -100, 50, 0, 0, nullptr}},
        {WM_ACTIVATEAPP, 1, 0, true, {OS_INPUT_ACTIVATE_APP, 0, 0, 1, 0, nullptr}},
        {WM_ACTIVATE, WA_INACTIVE, 0, true, {OS_INPUT_ACTIVATE, 0, 0, 0, 0, nullptr}},
        {WM_ACTIVATE, 2, 0, true, {OS_INPUT_ACTIVATE, 0, 0, 1, 0, nullptr}},
        {WM_SETFOCUS, 0, 0, true, {OS_INPUT_SET_FOCUS, 0, 0, 0, 0, nullptr}},
        {WM_SIZE, SIZE_RESTORED, OsMsgMakeLong(40000, 600), true, {OS_INPUT_SIZE, 40000, 600, 0, 0, nullptr}},
        {WM_TIMER, 1, 0, true, {OS_INPUT_TIMER, 0, 0, 0, 0, nullptr}},
        {OS_MSG_TOUCH_DOWN, 2, OsMsgMakeLong(5, 6), true, {OS_INPUT_TOUCH_DOWN, 5, 6, 2, 0, nullptr}},
        {OS_MSG_TOUCH_MOVE, 2, OsMsgMakeLong(5, 6), true, {OS_INPUT_TOUCH_MOVE, 5, 6, 2, 0, nullptr}},
        {OS_MSG_TOUCH_UP, 2, OsMsgMakeLong(5, 6), true, {OS_INPUT_TOUCH_UP, 5, 6, 2, 0, nullptr}},
        {WM_DISPLAYCHANGE, 32, OsMsgMakeLong(800, 600), false, {}},
        {WM_IME_COMPOSITION, 0, 0, false, {}},
        {OS_MSG_IME_CANDIDATES_CLOSE, 0, 0, false, {}},
        {0x0401, 0, 0, false, {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " wParam 0x" << c.wParam);
        OsInputEvent event;
        // An ASSERT, as the event is worth comparing only if the translation answered as expected;
        // a mismatch ends the whole loop.
        ASSERT_EQ(c.yields, OsInputTranslate({WINDOW, c.message, c.wParam, c.lParam, nullptr}, &event));
        if (c.yields) {
            EXPECT_TRUE(SameEvent(c.event, event))
                << event.kind << " " << event.x << " " << event.y << " " << event.value << " " << event.extra;
        }
    }
}

// The value is the button's index: 0 for the left, 2 for the right, 4 for XBUTTON2. Extra is 1 for
// a double click, which otherwise counts as a normal press. The first press takes the capture, and
// only the release of the last held button gives it up, so a drag with two buttons isn't cut short
// by letting go of one.
TEST_F(InputQueue, ButtonsTakeTheCaptureWhileHeld) {
    OsInputEvent event;
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_RBUTTONDOWN, MK_RBUTTON, OsMsgMakeLong(3, 4), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_BUTTON_DOWN, 3, 4, 2, 0, nullptr}, event));
    EXPECT_EQ(WINDOW, OsMsgGetCapture());
    ASSERT_TRUE(
        OsInputTranslate({WINDOW, WM_XBUTTONDBLCLK, XBUTTON2 << 16, OsMsgMakeLong(5, 6), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_BUTTON_DOWN, 5, 6, 4, 1, nullptr}, event));
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_RBUTTONUP, 0, OsMsgMakeLong(7, 8), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_BUTTON_UP, 7, 8, 2, 0, nullptr}, event));
    EXPECT_EQ(WINDOW, OsMsgGetCapture());  // the extra button is still down
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_XBUTTONUP, XBUTTON2 << 16, 0, nullptr}, &event));
    EXPECT_EQ(4u, event.value);
    EXPECT_EQ(nullptr, OsMsgGetCapture());

    // A capture lost with a button held tells the reader once.
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_LBUTTONDOWN, 0, 0, nullptr}, &event));
    EXPECT_EQ(0u, event.value);
    // Losing the capture also forgets the held buttons, so the second WM_CAPTURECHANGED finds none
    // and yields nothing. The reader has to treat this event as the release of whatever it
    // believed was held.
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_CAPTURECHANGED, 0, 0, nullptr}, &event));
    EXPECT_EQ(OS_INPUT_CAPTURE_LOST, event.kind);
    EXPECT_FALSE(OsInputTranslate({WINDOW, WM_CAPTURECHANGED, 0, 0, nullptr}, &event));
    // The messages above were fed by hand, so this gives back any capture still held before the
    // next test.
    OsMsgReleaseCapture();
}

// The high word of wParam numbers the extra buttons from 1. Both 3 and 0 fall outside the two
// known ones, so they give no event, and the press must not take a capture that no release would
// ever give back.
TEST_F(InputQueue, ExtraButtonsPastTheTableAreDropped) {
    OsInputEvent event;
    EXPECT_FALSE(OsInputTranslate({WINDOW, WM_XBUTTONDOWN, 3u << 16, 0, nullptr}, &event));
    EXPECT_FALSE(OsInputTranslate({WINDOW, WM_XBUTTONUP, 0, 0, nullptr}, &event));
    EXPECT_EQ(nullptr, OsMsgGetCapture());
}

// The handle 0x2000 was never bound, so there is no client area to convert the position to and the
// event is dropped. For WINDOW the conversion leaves -1, 2 as it is.
TEST_F(InputQueue, WheelPositionIsConvertedToTheClientAndDroppedWithoutAWindow) {
    OsInputEvent event;
    const uint32_t wParam = WHEEL_DELTA << 16;
    EXPECT_FALSE(OsInputTranslate(
        {reinterpret_cast<HOsWnd>(uintptr_t(0x2000)), WM_MOUSEWHEEL, wParam, 0, nullptr}, &event));
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_MOUSEWHEEL, wParam, OsMsgMakeLong(-1, 2), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_WHEEL, -1, 2, WHEEL_DELTA, 0, nullptr}, event));
}

// A record that yields no event must not end the reading. Enter therefore reaches the reader once,
// as a key, and not a second time as a character.
TEST_F(InputQueue, CarriageReturnCharacterIsSkippedForTheKeyDownBehindIt) {
    Push(WM_CHAR, 13, KeyData(0x1C));
    Push(WM_KEYDOWN, VK_RETURN, KeyData(0x1C));
    const std::vector<OsInputEvent> events = ReadAll();
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ENTER, 0, nullptr}, events[0]));
}

// Five records give three events. Only the key down is held back for these combinations: the key
// up of F4 still arrives, so a reader must accept an up without its down. Id 35 is F4, and without
// Alt it is an ordinary key. The repeat flag follows the previous-state bit, which is why a key up
// carries it too.
TEST_F(InputQueue, AltF4AndAltEnterYieldNoKeyDown) {
    Push(WM_SYSKEYDOWN, VK_MENU, KeyData(0x38) | KEY_DATA_ALT);
    Push(WM_SYSKEYDOWN, VK_F4, KeyData(0x3E) | KEY_DATA_ALT);
    Push(WM_SYSKEYDOWN, VK_RETURN, KeyData(0x1C) | KEY_DATA_ALT);
    Push(WM_SYSKEYUP, VK_F4, KeyData(0x3E, false, true) | KEY_DATA_ALT | KEY_DATA_UP);
    Push(WM_KEYDOWN, VK_F4, KeyData(0x3E));
    const std::vector<OsInputEvent> events = ReadAll();
    ASSERT_EQ(3u, events.size());
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ALT, 0, nullptr}, events[0]));
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_UP, 0, 0, 35, OS_INPUT_REPEAT, nullptr}, events[1]));
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_DOWN, 0, 0, 35, 0, nullptr}, events[2]));
}

TEST(InputKeys, TableHoldsEveryIdOnce) {
    OsInputInitKeys();
    bool seen[OS_KEYS] = {};
    std::vector<uint32_t> vKeys;
    for (uint32_t i = 0; i < OS_KEY_TABLE_PAIRS; ++i) {
        uint32_t vKey, key;
        OsInputGetKeyPair(i, &vKey, &key);
        ASSERT_LT(key, OS_KEY_OTHER);
        // The ids are only marked here, while the loop below rejects a virtual key listed twice,
        // as a lookup by it would have two answers.
        seen[key] = true;
        for (uint32_t other : vKeys)
            EXPECT_NE(other, vKey) << "virtual key 0x" << std::hex << vKey << " twice";
        vKeys.push_back(vKey);
    }
    for (uint32_t key = 0; key < OS_KEY_OTHER; ++key) {
        // These are the ids that must have a pair; those in the gaps, 44 to 47, 58 to 64 and 107
        // to 111, must have none. Print Screen lies within the first range but is left out,
        // because key messages recognise it by its virtual key and not through this table.
        const bool expected = (key <= 43 && key != OS_KEY_PRINT_SCREEN) || (key >= 48 && key <= 57) ||
                              (key >= 65 && key <= 106) || (key >= 112 && key <= 115);
        EXPECT_EQ(expected, seen[key]) << "key id " << key;
    }
    EXPECT_ASSERT(OsInputGetKeyPair(OS_KEY_TABLE_PAIRS, &vKeys[0], &vKeys[1]), "index < OS_KEY_TABLE_PAIRS");
}

// The id names the place on the keyboard, whatever letter the layout puts there. The extended flag
// separates keys that share a scan code: 0x1C is Enter without it and the keypad's Enter with it.
// Left and right Ctrl and Alt have ids of their own, but both Shift codes, 0x2A and 0x36, give the
// same one. A code without a key gives OS_KEY_OTHER.
TEST(InputKeys, ScanCodesNamePhysicalKeys) {
    const struct {
        uint32_t scan;
        bool extended;
        uint32_t key;
    } cases[] = {
        {0x10, false, 'Q'},
        {0x1E, false, 'A'},
        {0x2C, false, 'Z'},
        {0x0B, false, OS_KEY_0},
        {0x38, false, OS_KEY_ALT},
        {0x38, true, OS_KEY_RIGHT_ALT},
        {0x1D, false, OS_KEY_CTRL},
        {0x1D, true, OS_KEY_RIGHT_CTRL},
        {0x2A, false, OS_KEY_SHIFT},
        {0x36, false, OS_KEY_SHIFT},
        {0x1C, false, OS_KEY_ENTER},
        {0x1C, true, OS_KEY_PAD_ENTER},
        {0x35, false, OS_KEY_SLASH},
        {0x35, true, OS_KEY_PAD_DIVIDE},
        {0x53, true, OS_KEY_DELETE},
        {0x53, false, OS_KEY_PAD_DECIMAL},
        {0x4F, true, OS_KEY_END},
        {0x4F, false, OS_KEY_PAD_0 + 1},
        {0x4C, false, OS_KEY_PAD_0 + 5},
        {0x48, true, OS_KEY_UP},
        {0x45, false, OS_KEY_NUM_LOCK},
        {0x3E, false, OS_KEY_F1 + 3},
        {0x58, false, OS_KEY_F1 + 11},
        {0x29, false, OS_KEY_BACKQUOTE},
        {0x37, false, OS_KEY_PAD_MULTIPLY},
        {0x70, false, OS_KEY_KANA},
        {0x71, false, OS_KEY_KANJI},
        {0x54, false, OS_KEY_OTHER},
        {0x5B, true, OS_KEY_OTHER},
        {0x00, false, OS_KEY_OTHER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, OsInputKeyFromKeyData(KeyData(c.scan, c.extended)))
            << "scan 0x" << std::hex << c.scan << (c.extended ? " extended" : "");
    }
}

TEST_F(InputQueue, KeyMessagesCarryIdAndRepeat) {
    OsInputEvent event;
    // The virtual key says A but the scan code is that of the Q position, as on a French keyboard.
    // The scan code wins.
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_KEYDOWN, 'A', KeyData(0x10, false, true), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_DOWN, 0, 0, 'Q', OS_INPUT_REPEAT, nullptr}, event));
    // Print Screen is known by its virtual key; its scan code is the keypad's multiply.
    ASSERT_TRUE(OsInputTranslate({WINDOW, WM_KEYUP, VK_SNAPSHOT, KeyData(0x37, true), nullptr}, &event));
    EXPECT_TRUE(SameEvent({OS_INPUT_KEY_UP, 0, 0, OS_KEY_PRINT_SCREEN, 0, nullptr}, event));
    // VK_PROCESSKEY marks a key the input method has already taken. It is dropped although its
    // scan code is a valid one, or the text being composed would also act as key presses.
    EXPECT_FALSE(OsInputTranslate({WINDOW, WM_KEYDOWN, VK_PROCESSKEY, KeyData(0x1E), nullptr}, &event));
    // Scan codes past the make codes are no key of the table and are dropped.
    EXPECT_FALSE(OsInputTranslate({WINDOW, WM_KEYDOWN, 'A', KeyData(0x9E), nullptr}, &event));
}

TEST(InputKeys, QueriesAssertForIdsTheyDoNotServe) {
    // Space is served by this query and reads as up. The ids below are real keys that the query in
    // question has no case for, and asking for them asserts instead of quietly answering false.
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    EXPECT_ASSERT(OsInputIsKeyDownAsync(OS_KEY_QUOTE), "No valid case for switch variable 'key'");
    EXPECT_ASSERT(OsInputIsModifierDown(OS_KEY_ALT), "No valid case for switch variable 'key'");
    EXPECT_ASSERT(OsInputIsKeyToggled(OS_KEY_NUM_LOCK), "No valid case for switch variable 'key'");
    EXPECT_ASSERT(OsInputRead(nullptr), "osMsg");
    // Ids past the table read nothing.
    EXPECT_EQ(0, OsInputGetKeyChar(OS_KEYS));
    EXPECT_EQ(0, OsInputGetKeyChar(0xFFFFFFFF));
}

// These kinds are of no use without their block, so a null one is refused and logged when pushed,
// and nothing is queued for the reader to stumble over. The two close messages and the single
// character need no block and are accepted.
TEST_F(InputQueue, RecordsThatNeedABlockAreRefusedWithoutOne) {
    Testing::LogCapture log;
    for (uint32_t message : {OS_MSG_IME_READING_TC, OS_MSG_IME_RECORD, OS_MSG_IME_COMPOSITION,
                             OS_MSG_IME_CANDIDATES_OPEN, OS_MSG_IME_CANDIDATES_CHANGED, OS_MSG_IME_READING}) {
        EXPECT_FALSE(OsInputPushRecord({WINDOW, message, 0, 0, nullptr}));
    }
    EXPECT_EQ(0u, OsInputGetQueue()->Bytes());
    EXPECT_TRUE(log.Contains("without its block"));
    EXPECT_TRUE(OsInputPushRecord({WINDOW, OS_MSG_IME_CANDIDATES_CLOSE, 0, 0, nullptr}));
    EXPECT_TRUE(OsInputPushRecord({WINDOW, OS_MSG_IME_READING_CLOSE, 0, 0, nullptr}));
    EXPECT_TRUE(OsInputPushRecord({WINDOW, OS_MSG_IME_CHAR, 'x', 0, nullptr}));
}

TEST_F(InputQueue, TouchSlotsAreReused) {
    const auto touch = [&](uint32_t id, uint32_t flags, int32_t x, int32_t y) {
        // Touch positions come in hundredths of a pixel. The added 50 shows that the fraction is
        // cut and not rounded: x = 11 is sent as 1150 and must come out as 11.
        const OsTouchInput input = {x * 100 + 50, y * 100, id, flags};
        ASSERT_TRUE(OsMsgPostTouch(WINDOW, &input, 1));
        DispatchAll();
    };
    // Contact ids are mapped to small slots, which the events carry as their value. Id 7 takes
    // slot 0 and id 9 slot 1; lifting 7 frees slot 0, which id 5 then takes, while 9 keeps slot 1.
    // The last two calls yield nothing, so seven touches give five events.
    touch(7, TOUCHEVENTF_DOWN, 10, 20);
    touch(9, TOUCHEVENTF_DOWN, 30, 40);
    touch(7, TOUCHEVENTF_UP, 11, 21);
    touch(5, TOUCHEVENTF_DOWN, 50, 60);
    touch(9, TOUCHEVENTF_MOVE, 31, 41);
    touch(8, TOUCHEVENTF_MOVE, 1, 1);  // no such contact
    touch(9, 0, 1, 1);                 // no flag
    const std::vector<OsInputEvent> events = ReadAll();
    ASSERT_EQ(5u, events.size());
    EXPECT_TRUE(SameEvent({OS_INPUT_TOUCH_DOWN, 10, 20, 0, 0, nullptr}, events[0]));
    EXPECT_TRUE(SameEvent({OS_INPUT_TOUCH_DOWN, 30, 40, 1, 0, nullptr}, events[1]));
    EXPECT_TRUE(SameEvent({OS_INPUT_TOUCH_UP, 11, 21, 0, 0, nullptr}, events[2]));
    EXPECT_TRUE(SameEvent({OS_INPUT_TOUCH_DOWN, 50, 60, 0, 0, nullptr}, events[3]));
    EXPECT_TRUE(SameEvent({OS_INPUT_TOUCH_MOVE, 31, 41, 1, 0, nullptr}, events[4]));

    // The touch data is read once and then closed; WM_TOUCH itself is never queued.
    const OsTouchInput input = {0, 0, 1, TOUCHEVENTF_DOWN};
    ASSERT_TRUE(OsMsgPostTouch(WINDOW, &input, 1));
    OsMsg msg;
    ASSERT_TRUE(OsMsgPeek(&msg, true));
    // The first call reads the contact and answers 1. The second finds the data behind the same
    // lParam closed and answers 0, as does a message whose wParam counts no contacts.
    EXPECT_EQ(1u, OsInputOnMessage(WINDOW, msg.message, msg.wParam, msg.lParam));
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, msg.message, msg.wParam, msg.lParam));
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, WM_TOUCH, 0, msg.lParam));
}

TEST_F(InputQueue, RawMovementIsRewrittenAndAbsoluteReportsScaledToTheScreen) {
    OsInputEvent event;
    // WM_DISPLAYCHANGE yields no event but sets the screen size that absolute reports are scaled
    // to, so it has to come before them.
    EXPECT_FALSE(
        OsInputTranslate({WINDOW, WM_DISPLAYCHANGE, 32, OsMsgMakeLong(1920, 1080), nullptr}, &event));
    ASSERT_TRUE(OsMsgPostRawMouse(WINDOW, {0, -3, 4}));
    ASSERT_TRUE(OsMsgPostRawMouse(WINDOW, {MOUSE_MOVE_ABSOLUTE, 32768, 16384}));
    ASSERT_TRUE(OsMsgPostRawMouse(WINDOW, {MOUSE_MOVE_ABSOLUTE, 32768, 0}));
    DispatchAll();
    OsInputOnMessage(WINDOW, WM_INPUT, 0, 0xFFFFFF);  // data no longer there: stays WM_INPUT
    // Absolute reports span 65536 steps over the screen and are turned into movement since the
    // last absolute position, which starts at 0, 0. So 32768 of 1920 gives 960 and 16384 of 1080
    // gives 270; the next report has the same x and y = 0, hence 0, -270. The relative move of -3,
    // 4 in between does not shift that base. The movement is already in the popped record, because
    // the raw data is read while the message is handled.
    const int32_t expected[][2] = {{-3, 4}, {960, 270}, {0, -270}};
    for (const auto& move : expected) {
        OsInputRec rec;
        ASSERT_TRUE(OsInputGetQueue()->Pop(sizeof(rec), &rec));
        EXPECT_EQ(OS_MSG_RAW_MOUSE, rec.message);
        EXPECT_EQ(move[0], OsMsgLowSigned(rec.lParam));
        EXPECT_EQ(move[1], OsMsgHighSigned(rec.lParam));
    }
    OsInputRec rec;
    ASSERT_TRUE(OsInputGetQueue()->Pop(sizeof(rec), &rec));
    EXPECT_EQ(WM_INPUT, rec.message);
    EXPECT_FALSE(OsInputTranslate(rec, &event));
}

TEST_F(InputQueue, CaptureNeedsAFocusWindow) {
    // No video system: no focus window, so no capture, and releasing is harmless.
    EXPECT_FALSE(OsInputCaptureMouse());
    EXPECT_FALSE(OsInputIsMouseCaptured());
    OsInputReleaseMouse();
}

// A keyboard provider that writes its name to a shared log when polled and the negated name when
// hidden, so one list shows who was called and in what order. TextInput adds the kind to a base
// answer, which shows both the provider chosen and the kind it was given.
class FakeOsk : public IOsInputOsk {
public:
    FakeOsk(bool available, uint32_t answer, std::vector<int>* log, int name)
        : m_available(available), m_answer(answer), m_log(log), m_name(name) {}
    void Poll(OsInputRecordProc proc, void* param) override {
        m_log->push_back(m_name);
        proc({OS_INPUT_OSK_DISMISSED, 0, 0, uint32_t(m_name), 0, nullptr}, param);
    }
    bool IsAvailable() override { return m_available; }
    uint32_t TextInput(uint32_t kind, const char16_t*, uint32_t, uint32_t, const OsInputRect&,
                       uint32_t) override {
        return m_answer + kind;
    }
    void Hide() override { m_log->push_back(-m_name); }

private:
    bool m_available;
    uint32_t m_answer;
    std::vector<int>* m_log;
    int m_name;
};

TEST(InputOsk, ProvidersAnswerInPriorityOrder) {
    const OsInputRect field = {0, 0, 100, 20};
    {
        // Without a provider neither opening nor closing a keyboard happens, and each says so.
        Testing::LogCapture capture;
        EXPECT_EQ(0u, OsInputOskTextInput(1, u"", 0, 0, field, 0));
        EXPECT_TRUE(capture.Contains("not supported: OsInputOskShow"));
        OsInputOskHide();
        EXPECT_TRUE(capture.Contains("not supported: OsInputOskHide"));
    }

    std::vector<int> log;
    FakeOsk low(true, 100, &log, 1), unavailable(false, 200, &log, 2), high(true, 300, &log, 3),
        same(true, 400, &log, 4);
    // Registered out of order on purpose. By falling priority the order is 2, 3, 4, 1, and the two
    // with priority 1000 keep the order in which they were registered.
    OsInputOskRegister(&low, 10);
    OsInputOskRegister(&high, 1000);
    OsInputOskRegister(&unavailable, 2000);
    OsInputOskRegister(&same, 1000);
    // Provider 2 comes first but isn't available, so 3 answers with 300 + 1.
    EXPECT_EQ(301u, OsInputOskTextInput(1, u"abc", 0, 3, field, 0));
    OsInputOskHide();  // the same provider that opened it, and only that one
    std::vector<uint32_t> polled;
    // Polling goes to every registered provider, even the unavailable one, in priority order. The
    // lambda captures nothing, so it can be passed as a plain function pointer, and the list
    // travels through param.
    OsInputOskPoll([](const OsInputEvent& event,
                      void* param) { static_cast<std::vector<uint32_t>*>(param)->push_back(event.value); },
                   &polled);
    EXPECT_EQ((std::vector<int>{-3, 2, 3, 4, 1}), log);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 1}), polled);

    // With 3 gone, the next of the same priority takes over: 400 + 2. The hide that follows goes
    // to 4, the provider that opened the keyboard last.
    OsInputOskUnregister(&high);
    EXPECT_EQ(402u, OsInputOskTextInput(2, u"", 0, 0, field, 0));
    log.clear();
    OsInputOskHide();
    EXPECT_EQ((std::vector<int>{-4}), log);
    // The providers are locals of this test, so each must be unregistered before they go out of
    // scope. With none left, the answer is 0 again.
    OsInputOskUnregister(&same);
    OsInputOskUnregister(&unavailable);
    OsInputOskUnregister(&low);
    EXPECT_EQ(0u, OsInputOskTextInput(1, u"", 0, 0, field, 0));
}

// An input method that attaches a block to composition messages, eats key downs and logs the calls
// forwarded to it.
class FakeIme : public IOsInputIme {
public:
    uint32_t FilterMessage(OsInputRec* record) override {
        if (record->message != WM_IME_COMPOSITION)
            return 0;
        // The block travels with the queued record to TranslateMessage, which passes it on in the
        // event; from there the reader owns it and must free it.
        record->payload = ALLOC(16);
        return 1;
    }
    bool TranslateMessage(const OsInputRec& record, OsInputEvent* event) override {
        *event = {OS_INPUT_IME_COMPOSITION, 0, 0, record.wParam, 0, record.payload};
        return record.payload != nullptr;
    }
    bool TranslatePrivateMessage(const OsInputRec& record, OsInputEvent* event) override {
        *event = {OS_INPUT_IME_CANDIDATES_CLOSE, 0, 0, record.message, 0, nullptr};
        return true;
    }
    bool GetMessage(OsMsg* msg, bool* eaten) override {
        // The base class fetches the message first, since whether it is eaten depends on what it
        // is; the line after then replaces the base's answer.
        const bool result = IOsInputIme::GetMessage(msg, eaten);
        *eaten = msg->message == WM_KEYDOWN;
        return result;
    }
    void OnSetFocus(HOsWnd) override { calls.push_back("set focus"); }
    void OnKillFocus(HOsWnd) override { calls.push_back("kill focus"); }
    void PageDown() override { calls.push_back("page down"); }
    void PageUp() override { calls.push_back("page up"); }
    void SetText(const char16_t* text, uint32_t length) override {
        calls.push_back("text " + std::to_string(text[0]) + " " + std::to_string(length));
    }
    void SetCaret(int32_t a, int32_t b, int32_t c, int32_t d) override {
        calls.push_back("caret " + std::to_string(a + b + c + d));
    }
    void SetSelection(uint32_t start, uint32_t end, uint32_t extra) override {
        calls.push_back("selection " + std::to_string(start) + std::to_string(end) + std::to_string(extra));
    }
    std::vector<std::string> calls;
};

TEST_F(InputQueue, InputMethodSeesMessagesAndForwardedCalls) {
    FakeIme ime;
    OsInputSetIme(&ime);
    // The filter's 1 comes back as the result of the window procedure, yet the record is queued
    // all the same and read below as the first event.
    EXPECT_EQ(1u, OsInputOnMessage(WINDOW, WM_IME_COMPOSITION, 5, 0));
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, WM_SETFOCUS, 0, 0));
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, OS_MSG_IME_READING_CLOSE, 0, 0));
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, WM_KILLFOCUS, 0, 0));
    std::vector<OsInputEvent> events = ReadAll();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(OS_INPUT_IME_COMPOSITION, events[0].kind);
    EXPECT_EQ(5u, events[0].value);
    MemFree(events[0].payload);
    EXPECT_EQ(OS_INPUT_SET_FOCUS, events[1].kind);
    EXPECT_EQ(OS_INPUT_IME_CANDIDATES_CLOSE, events[2].kind);
    EXPECT_EQ(OS_MSG_IME_READING_CLOSE, events[2].value);
    EXPECT_EQ(OS_INPUT_KILL_FOCUS, events[3].kind);

    OsInputImePageDown();
    OsInputImePageUp();
    OsInputImeSetText(u"x", 1);
    OsInputImeSetCaret(1, 2, 3, 4);
    OsInputImeSetSelection(1, 2, 3);
    // The first two entries come from the focus messages above, the rest from the forwarders. The
    // text is logged as its first character's code, 120 for x, and the caret as the sum 1 + 2 + 3
    // + 4.
    EXPECT_EQ((std::vector<std::string>{"set focus", "kill focus", "page down", "page up", "text 120 1",
                                        "caret 10", "selection 123"}),
              ime.calls);

    // The pump neither dispatches what the input method ate nor a quit message.
    bool quit = false;
    OsMsgPost(WINDOW, WM_KEYDOWN, 'A', KeyData(0x1E));
    OsMsgPost(WINDOW, WM_TIMER, 1, 0);
    OsMsgPostQuit(0);
    // True means that a message was taken, not that it was dispatched: the eaten key down, the
    // timer and the quit each give true, and only the empty queue gives false. The recorder holds
    // the timer alone, since the earlier messages went to OsInputOnMessage directly and not
    // through DeviceProc.
    EXPECT_TRUE(OsInputPumpMessage(&quit));
    EXPECT_TRUE(OsInputPumpMessage(&quit));
    EXPECT_FALSE(quit);
    EXPECT_TRUE(OsInputPumpMessage(&quit));
    EXPECT_TRUE(quit);
    EXPECT_FALSE(OsInputPumpMessage(&quit));
    ASSERT_EQ(1u, m_recorder.got.size());
    EXPECT_EQ(WM_TIMER, m_recorder.got[0].message);
    events = ReadAll();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(OS_INPUT_TIMER, events[0].kind);
    // Has to happen before ime goes out of scope, as the input code would otherwise go on calling
    // a destroyed object. Null brings back the built-in input method.
    OsInputSetIme(nullptr);

    // The built-in one passes everything on and ignores the forwarders.
    OsInputImePageDown();
    EXPECT_EQ(0u, OsInputOnMessage(WINDOW, WM_IME_COMPOSITION, 5, 0));
    EXPECT_TRUE(ReadAll().empty());
}

}  // namespace

}  // namespace OsInputTestLocal
