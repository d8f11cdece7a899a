// The input method end to end: messages of the scriptable input method go through the input queue
// and become engine events 16-24 with their blocks, in the order of one composition.
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"
#include "Engine/Event/EvtInt.h"
#include "Platform/Imm/ImmFake.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An arbitrary non-null value stands in for a window handle. Binding, posting and unbinding must
// all use this same value, or the posted messages would not reach the bound procedure.
HOsWnd const EVT_IME_WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x4000));

// One engine event as the test keeps it. The payload is an owned copy, because events are
// collected over several frames and compared after the readers that delivered them have been
// closed.
struct ImeEvent {
    uint32_t id;
    std::vector<uint8_t> payload;
    // Reads the payload as an array of 32-bit words. A word past the end reads as 0, so Word(2)
    // needs 12 bytes; a check that expects 0 cannot tell a zero from a short payload, which is why
    // sizes are checked separately.
    uint32_t Word(uint32_t index) const {
        uint32_t word = 0;
        if ((index + 1) * 4 <= payload.size())
            memcpy(&word, payload.data() + index * 4, 4);
        return word;
    }
};

class EvtIme : public ::testing::Test {
protected:
    // Input state and queued messages outlive a test, so both are cleared before the window is
    // bound; otherwise leftovers would show up at the front of the first frame.
    void SetUp() override {
        EvtResetInputState();
        Testing::DrainInputQueue();
        OsMsgBindWindow(EVT_IME_WINDOW, 0, Testing::InputDeviceProc, nullptr);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT never reaches its own ImeDestroy, so the input
        // method is shut down here if it is still running, while the window is still bound.
        if (ImeIsInitialized())
            ImeDestroy(EVT_IME_WINDOW);
        Testing::DrainInputQueue();
        OsMsgUnbindWindow(EVT_IME_WINDOW);
        EvtResetInputState();
    }
    // What the queue yields now, as engine events: the frame's read.
    void Frame() {
        // The first stage empties the operating system's records into the engine queue; the second
        // reads that queue into m_events, which grows from frame to frame.
        OsInputEvent record;
        while (OsInputRead(&record))
            EvtConvertOsInput(record, &m_queue);
        EvtQueueReader reader;
        EvtQueueOpenReader(&m_queue, &reader);
        uint32_t id, bytes;
        bool source;
        while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source)) {
            const auto* p = static_cast<const uint8_t*>(payload);
            // The bytes are copied while the reader is open, since the payload pointer belongs to
            // the queue.
            m_events.push_back({id, std::vector<uint8_t>(p, p + bytes)});
        }
        EvtQueueCloseReader(&reader);
    }

    EvtQueue m_queue;
    std::vector<ImeEvent> m_events;
};

TEST_F(EvtIme, OneCompositionBecomesEventsInOrder) {
    CImmFake fake;
    // The low word, 0x0411, is the Windows language identifier for Japanese; the state event is
    // expected to report it as IME_LANG_JPN.
    fake.layout = 0x04110411;
    ImeInitialize();
    ImeAttachWindow(EVT_IME_WINDOW);
    ImeEnable(EVT_IME_WINDOW);
    fake.Post(EVT_IME_WINDOW, WM_INPUTLANGCHANGE, 0, fake.layout);
    Frame();
    // The edit field already holds "ab" with the caret behind it; the count 3 includes the
    // terminator. Neither call shows up in the expected events, but both shift the positions of
    // the composition that follows.
    OsInputImeSetText(u"ab", 3);
    OsInputImeSetSelection(2, 2, 2);
    // One attribute for each of the two characters, and clause boundaries 0 and 2, which describe
    // a single clause over both.
    fake.attributes = {1, 1};
    fake.clauses = {0, 2};
    fake.Compose(EVT_IME_WINDOW, u"\u304b\u3093", 2);
    Frame();
    fake.candidates = CImmFake::CandidateList({u"\u611f", u"\u7f36"}, 0, 0, 9);
    fake.Post(EVT_IME_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    Frame();
    // Only the second argument differs from the first list, and word 3 of the resulting event is
    // expected to follow it to 1.
    fake.candidates = CImmFake::CandidateList({u"\u611f", u"\u7f36"}, 1, 0, 9);
    fake.Post(EVT_IME_WINDOW, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    Frame();
    fake.Post(EVT_IME_WINDOW, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    Frame();
    // One commit gives two composition events: first the result text, then the end of the
    // composition.
    fake.Commit(EVT_IME_WINDOW, u"\u7f36");
    Frame();
    // The text services' private messages take the same road.
    auto* selection = static_cast<OsInputEvent*>(MemAlloc(sizeof(OsInputEvent), 0, __FILE__, __LINE__));
    *selection = {OS_INPUT_IME_SELECTION, 3, 0, 3, 3, nullptr};
    OsInputPushRecord({EVT_IME_WINDOW, OS_MSG_IME_RECORD, 0, 0, selection});
    const char16_t bo[2] = {u'\u3105', 0};
    // Sixteen header bytes and 4 bytes for the one character. The character fills only 2 of those,
    // so the block is zeroed at allocation to leave the other 2 defined. The header's last word,
    // 4, is the byte count of what follows it.
    auto* reading = static_cast<uint8_t*>(MemAlloc(20, MEM_FLAG_ZERO, __FILE__, __LINE__));
    const uint32_t readingHeader[4] = {1, 1, 0, 4};
    memcpy(reading, readingHeader, 16);
    memcpy(reading + 16, bo, 2);
    OsInputPushRecord({EVT_IME_WINDOW, OS_MSG_IME_READING, 0, 0, reading});
    OsInputPushRecord({EVT_IME_WINDOW, OS_MSG_IME_READING_CLOSE, 0, 0, nullptr});
    Frame();

    std::vector<uint32_t> ids;
    for (const ImeEvent& e : m_events)
        ids.push_back(e.id);
    // The whole list is compared first, so a missing or extra event is shown in context; the size
    // check after it stops the test before any index could run past the end.
    EXPECT_EQ(ids, (std::vector<uint32_t>{EVENT_IME_STATE, EVENT_IME_COMPOSITION, EVENT_IME_CANDIDATES_OPENED,
                                          EVENT_IME_CANDIDATES, EVENT_IME_CANDIDATES_CLOSED,
                                          EVENT_IME_COMPOSITION, EVENT_IME_COMPOSITION, EVENT_IME_SELECTION,
                                          EVENT_IME_READING, EVENT_IME_READING_CLOSED}));
    ASSERT_EQ(m_events.size(), 10u);
    // State: back end 0, on, Japanese.
    EXPECT_EQ(m_events[0].payload.size(), 12u);
    EXPECT_EQ(m_events[0].Word(1), 1u);
    EXPECT_EQ(m_events[0].Word(2), IME_LANG_JPN);
    // Composition: eight words, their data's byte count, the whole text, one clause.
    const ImeEvent& comp = m_events[1];
    // Words 0 and 1 span the composed characters within the whole text: "ab" takes positions 0 and
    // 1, the composition 2 to 4.
    EXPECT_EQ(comp.Word(0), 2u);
    EXPECT_EQ(comp.Word(1), 4u);
    EXPECT_EQ(comp.Word(3), 1u);
    EXPECT_EQ(comp.Word(5), 1u);
    // The text is five UTF-16 units with its terminator, 10 bytes. One clause is three words, 12
    // bytes. Word 8 holds their sum, 22, and the data starts after nine words, at byte 36.
    EXPECT_EQ(comp.Word(6), 10u);
    EXPECT_EQ(comp.Word(7), 12u);
    EXPECT_EQ(comp.Word(8), 22u);
    ASSERT_EQ(comp.payload.size(), 36u + 22u);
    EXPECT_EQ(0, memcmp(comp.payload.data() + 36, u"ab\u304b\u3093", 10));
    uint32_t clause[3];
    // The clause starts at byte 46, which is not a multiple of 4, so it is copied out instead of
    // being read in place. Its boundaries 0 and 2 have moved by the two characters of "ab" to 2
    // and 4, and its last word is the attribute 1.
    memcpy(clause, comp.payload.data() + 36 + 10, sizeof(clause));
    EXPECT_EQ(clause[0], 2u);
    EXPECT_EQ(clause[1], 4u);
    EXPECT_EQ(clause[2], 1u);
    // Candidates: the header and the strings the header counts.
    EXPECT_EQ(m_events[2].payload.size(), 32u + 8u);
    EXPECT_EQ(m_events[2].Word(1), 2u);
    EXPECT_EQ(m_events[3].Word(3), 1u);
    // The result, then the end: the selection collapsed after it.
    EXPECT_EQ(m_events[5].Word(3), 0u);
    EXPECT_EQ(0, memcmp(m_events[5].payload.data() + 36, u"ab\u7f36", 8));
    EXPECT_EQ(m_events[6].Word(0), 3u);
    EXPECT_EQ(m_events[6].Word(1), 3u);
    EXPECT_EQ(m_events[6].Word(5), 0u);
    EXPECT_EQ(m_events[7].payload.size(), 12u);
    EXPECT_EQ(m_events[8].payload.size(), 20u);
    ImeDestroy(EVT_IME_WINDOW);
}

}  // namespace
