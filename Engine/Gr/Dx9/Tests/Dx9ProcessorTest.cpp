/*
 * Feeds raw command records to DdiExecute and checks the answers of the Dx9 command processor and
 * its hold on the calling thread. The fixture makes one validated device per test, and Send passes
 * it hand-written words in which each record starts with its own size in bytes, then its type.
 * Closing the last device must release the thread, which TearDown checks after each test.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/Thread.h"

#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;
using Dx9Test::DeviceId;

// Converts the word count to the byte count DdiExecute wants. It passes no pointer table, so
// records that refer to caller memory cannot be sent this way.
uint32_t Send(uint32_t context, const std::vector<uint32_t>& words) {
    return DdiExecute(GR_INTERFACE_DX9, context, uint32_t(words.size() * 4), words.data(), nullptr,
                      GR_QUEUES);
}

class Dx9Processor : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(nullptr, m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_id = DeviceId(m_device);
    }
    // A test may close the device early if it then sets m_device to nullptr, as TearDown skips the
    // close in that case but still checks the thread.
    void TearDown() override {
        if (m_device)
            CloseDevice(m_device);
        EXPECT_EQ(0u, Dx9ThreadIdForTest());
    }

    // Initialised with the fixture object, so the profile is in force before SetUp creates the
    // device.
    CProfileScope m_scope{D3dFindProfile("modern")};
    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
};

TEST_F(Dx9Processor, AnswersEachRecordAndTheLastDecides) {
    EXPECT_EQ(DDI_OK, DdiExecute(GR_INTERFACE_DX9, m_id, 0, nullptr, nullptr, GR_QUEUES));
    EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, Send(m_id, {8, 19}));
    EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, Send(m_id, {8, 31}));
    EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, Send(m_id, {16, DDI_CMD_BATCH_MATERIAL, 1, 0}));
    // An unknown record does not stop the run. The valid one after it is still handled, and its
    // answer replaces the error.
    EXPECT_EQ(DDI_OK, Send(m_id, {8, 31, 12, DDI_CMD_VALIDATE, 0}));
    for (uint32_t type : {DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_DYNASET, DDI_CMD_BATCH_DRAW_GEOSET}) {
        // Sized from the processor's own table and filled with zeros, so the item is well formed
        // and the assert can come just from its place outside a batch.
        std::vector<uint32_t> item(DDI_CMD_BYTES[type] / 4, 0);
        item[0] = DDI_CMD_BYTES[type];
        item[1] = type;
        EXPECT_ASSERT(Send(m_id, item), "Encountered draw command outside of draw batch");
    }
    EXPECT_ASSERT(Send(m_id, {16, DDI_CMD_DESTROY_OBJECT, DDI_ID_MODEL, 1}),
                  "No valid case for switch variable 'cmd.type'");
    EXPECT_ASSERT(Send(m_id + 1, {12, DDI_CMD_VALIDATE, 0}), "context");
}

TEST_F(Dx9Processor, ALostDeviceSkipsBatchesAndAnswersZero) {
    D3dLoseDevice(ContextOf(m_device)->device);
    GrDeviceClear(m_device, 1, 0);
    GrDeviceEndFrame(m_device);
    ASSERT_TRUE(ContextOf(m_device)->devLost);
    // A batch of one material item; the batch's advance covers the item.
    EXPECT_EQ(DDI_OK, Send(m_id, {16, DDI_CMD_DRAW_BATCH, 0, 32, 16, DDI_CMD_BATCH_MATERIAL, 1, 0}));
    EXPECT_EQ(DDI_OK, Send(m_id, {16, DDI_CMD_CLEAR, 1, 0}));  // 2 never reaches the core
}

TEST_F(Dx9Processor, TheLastContextFreesTheCallingThread) {
    EXPECT_NE(0u, Dx9ThreadIdForTest());
    CloseDevice(m_device);
    m_device = nullptr;
    EXPECT_EQ(0u, Dx9ThreadIdForTest());

    // A query for a high index with no context leaves no slot and no thread behind.
    uint32_t caps = 0;
    uint64_t memory = 0;
    const uint32_t query[7] = {28, DDI_CMD_QUERY, 0, 0, 0, 0, 0};
    CDdiPointerTable pointers;
    uint32_t words[7];
    std::memcpy(words, query, sizeof(words));
    // The records hold 32-bit words, so addresses go through the table and words 5 and 6 carry
    // what Add returns.
    words[5] = pointers.Add(&caps);
    words[6] = pointers.Add(&memory);
    EXPECT_EQ(DDI_OK, DdiExecute(GR_INTERFACE_DX9, 5, sizeof(words), words, &pointers, GR_QUEUES));
    EXPECT_EQ(nullptr, Dx9GetContext(5));
    EXPECT_EQ(0u, Dx9ThreadIdForTest());

    // Another thread may then become the caller.
    struct Shared {
        // Starts at a value other than DDI_OK, so a thread that never ran could not pass.
        uint32_t result = 99;
        uint32_t threadId = 0;
    } shared;
    // A lambda that captures nothing converts to a plain function pointer, so the data reaches it
    // through this static. The data lives on this stack frame, and the test must wait for the
    // thread before leaving.
    static Shared* s_shared;
    s_shared = &shared;
    HThread thread = ThreadCreate(
        [](HExeThread*) -> uint32_t {
            const uint32_t record[3] = {12, DDI_CMD_VALIDATE, 0};
            s_shared->result = DdiExecute(GR_INTERFACE_DX9, 0, 0, record, nullptr, GR_QUEUES);
            s_shared->threadId = Dx9ThreadIdForTest();
            return 0;
        },
        0, u"dx9 caller");
    ASSERT_TRUE(ThreadWait(thread));
    EXPECT_EQ(DDI_OK, shared.result);
    EXPECT_EQ(0u, shared.threadId);
}

}  // namespace
