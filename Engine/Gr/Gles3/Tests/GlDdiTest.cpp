// The processor's answers by record type, the query without a context, the walk's framing and
// the one-thread rule.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Base/Os/Thread.h"
#include "Testing/LogCapture.h"

namespace {

// Sends single records and small hand-built streams to the GL command processor and checks the
// result codes, log lines, assertions and owner-thread id that come back. Tests that call Create
// run with a live context, which also ties the processor to the calling thread. The query test
// goes without one, so it can check that the thread id is back at 0 afterwards.
class GlDdi : public GlTest::GlDeviceTest {};

TEST_F(GlDdi, AnswersTypesItDoesNotCarryOutByTheirCodes) {
    Create();
    struct Case {
        uint32_t type;
        uint32_t words;
        uint32_t result;
        bool logged;
    };
    // Types marked as logged answer 9 and write a line with their number; 14 and 30 answer 0 and
    // 27 answers 6, and for these three the log must stay empty.
    const Case cases[] = {
        {3, 1, 9, true},  {6, 1, 9, true},   {7, 3, 9, true},   {11, 3, 9, true},
        {19, 0, 9, true}, {25, 2, 9, true},  {31, 0, 9, true},  {35, 0, 9, true},
        {40, 1, 9, true}, {14, 1, 0, false}, {30, 2, 0, false}, {27, 6, 6, false},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        std::vector<uint32_t> words(c.words, 0);
        if (c.type == DDI_CMD_PERF_GRAPH)
            words = {DDI_INVALID_ID, 0};
        EXPECT_EQ(c.result, GlTest::Send(m_id, c.type, words)) << c.type;
        const std::string line = "GlES DDI command not implemented: " + std::to_string(c.type);
        EXPECT_EQ(c.logged, log.Contains(line)) << c.type;
        if (!c.logged) {
            EXPECT_TRUE(log.Lines().empty()) << c.type;
        }
    }
}

TEST_F(GlDdi, ADrawItemOutsideABatchIsABrokenInvariant) {
    Create();
    for (uint32_t type : {DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_DYNASET, DDI_CMD_BATCH_DRAW_GEOSET}) {
        SCOPED_TRACE(type);
        std::vector<uint32_t> words(10, 0);
        EXPECT_ASSERT(GlTest::Send(m_id, type, words), "Encountered draw command outside of draw batch");
    }
}

TEST_F(GlDdi, AQueryWritesTheCapabilityWordWithoutAContextAndLeavesNoOwner) {
    uint32_t caps = 0;
    GlTest::CStream stream;
    const uint32_t slot = stream.Slot(&caps);
    stream.Add(DDI_CMD_QUERY, {0, 0, 0, slot, 0});
    EXPECT_EQ(DDI_OK, stream.Send(5));
    EXPECT_EQ(0x07B3C1F1u, caps);
    EXPECT_EQ(nullptr, GlDdiGetContext(5));
    EXPECT_EQ(0u, GlDdiThreadId());
    // Without a context the two commands fail differently: the material validation returns an
    // error code, while the clear asserts.
    EXPECT_EQ(DDI_ERR_NO_DEVICE, GlTest::Send(5, DDI_CMD_VALIDATE_MATERIAL, {1}));
    EXPECT_ASSERT(GlTest::Send(5, DDI_CMD_CLEAR, {1, 0}), "context");
    GlTest::Send(5, DDI_CMD_DEBUG_OVERLAY, {0});  // lets go of the slot the assertion left
    EXPECT_EQ(0u, GlDdiThreadId());
}

TEST_F(GlDdi, AMalformedRecordIsNeverCarriedOutAndStopsTheWalk) {
    Create();
    // A fog record, a record of 13 bytes, then another fog record the walk never reaches.
    const uint32_t words[] = {
        24, DDI_CMD_SET_FOG, 0xFF00FF00, GlTest::Bits(1.0f), GlTest::Bits(100.0f), 0, 13, DDI_CMD_CLEAR, 1, 0,
        24, DDI_CMD_SET_FOG, 0xFF00FF00, GlTest::Bits(1.0f), GlTest::Bits(200.0f), 0};
    Testing::LogCapture log;
    EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD,
              DdiExecute(GR_INTERFACE_GL, m_id, sizeof(words), words, nullptr, GR_QUEUES));
    // The first record, 24 bytes or six words, set the far distance to 100; a value of 200 would
    // mean the walk went on past the bad record.
    EXPECT_EQ(100.0f, Context()->fogParams[1]);
    EXPECT_EQ(1u, log.Lines().size());
}

// The thread parameter carries the address of the test's string. The assertion arrives as an
// exception and is caught here, because one that escaped the thread's function would not reach the
// test.
uint32_t CallFromAnotherThread(HExeThread* thread) {
    std::string* caught = reinterpret_cast<std::string*>(thread->param);
    const uint32_t record[3] = {12, DDI_CMD_DEBUG_OVERLAY, 0};
    try {
        GlDdiExecute(0, sizeof(record), record);
    } catch (const AssertionCaught& assertion) {
        *caught = assertion.expression;
    }
    return 0;
}

TEST_F(GlDdi, ASecondThreadIsABrokenInvariantWhileAContextLives) {
    Create();
    EXPECT_NE(0u, GlDdiThreadId());
    std::string caught;
    HThread thread = ThreadCreate(&CallFromAnotherThread, reinterpret_cast<uintptr_t>(&caught), u"GlOther");
    // The wait comes before the string is read: the other thread writes to it, and it lives on
    // this stack.
    ASSERT_TRUE(ThreadWait(thread));
    EXPECT_EQ("s_threadId == threadId", caught);
}

TEST_F(GlDdi, DestroyingTheLastContextFreesTheThread) {
    Create();
    HandleClose(reinterpret_cast<HandleRec*>(m_device));
    m_device = nullptr;
    EXPECT_EQ(nullptr, GlDdiGetContext(m_id));
    EXPECT_EQ(0u, GlDdiThreadId());
}

}  // namespace
