// A login server on 127.0.0.1 reaches the friend table: its friend (10), status (11) and notice
// (32) replies arrive through the game client as notifications of the posted event, which the friend table's
// handler, started with the game, turns into entry changes and interface messages.
#include "Game/Friend/FriendCli.h"
#include "Game/Net/Cli/Tests/GcLoginSession.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace friendlinktest {

// Drives the friend table through a live session and checks both what it stores and what it
// broadcasts. The fixture brings up the archive and the link before the table's handler, and the
// tests touch the table inside m_env.Run. Replies go out as arrays of values, and a test waits for
// their effect before it reads the table. One test follows replies into an existing entry; the
// other follows an entry out to the server and back.
class FriendLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_files.Archive());
        ASSERT_TRUE(m_link.Open());
        m_env.Run([&] {
            // The table exists before its handler starts, and TearDown stops the handler before
            // destroying it, so no event is handled without a table.
            FriendTableInit();
            FriendStartEvents();
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            m_sink->Listen(UI_MSG_FRIEND_CHANGED, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const FriendUiChanged*>(data);
                // The category and status are the ones before the change, so each heard message
                // describes the previous state.
                heard->words = {payload->record->friendId, payload->oldCategory, payload->oldStatus};
            });
        });
    }
    void TearDown() override {
        m_env.Run([&] {
            m_sink.reset();
            FriendStopEvents();
            FriendTableDestroy();
        });
        m_link.Close();
    }

    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_files;
    // Built on m_env, so it has to be declared after it.
    GcTesting::LoginSession m_link{m_env};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(FriendLinkTest, StatusAndNoticeRepliesReachTheTable) {
    m_env.Run([] { FriendAdd(u"Own", u"Alba", 4); });
    uint8_t accountId[16] = {0x42};
    accountId[15] = 7;
    // The message number comes first and counts as one of the five values sent.
    const uintptr_t status[] = {11, 2, uintptr_t(accountId), uintptr_t(u"Alba"), uintptr_t(u"AlbaChar")};
    m_link.Session().SendValues(status, 5);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_FRIEND_STATUS));
    const uintptr_t notice[] = {32, 77, 5, 1, 2, uintptr_t(u"Alba")};
    m_link.Session().SendValues(notice, 6);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_FRIEND_NOTICE));
    // A status for a name the table lacks changes nothing.
    const uintptr_t stranger[] = {11, 1, uintptr_t(accountId), uintptr_t(u"Nobody"), uintptr_t(u"")};
    m_link.Session().SendValues(stranger, 5);
    // Without this wait the checks below could pass simply because the reply had not arrived yet.
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_FRIEND_STATUS));
    m_env.Run([&] {
        const FriendRec* alba = FriendFindByName(u"Alba");
        ASSERT_NE(nullptr, alba);
        EXPECT_EQ(2u, alba->status);
        EXPECT_EQ(77u, alba->value);
        EXPECT_EQ(alba, FriendFindByCharacter(u"AlbaChar"));
        EXPECT_EQ(alba, FriendFindByGuid(accountId));
        const std::vector<Testing::FrameMsgHeard>& heard = m_sink->Heard();
        ASSERT_EQ(2u, heard.size());
        // Status 1 precedes the first reply and 2 precedes the notice; the stranger adds no third
        // message.
        EXPECT_EQ(std::vector<uint32_t>({1, 4, 1}), heard[0].words);
        EXPECT_EQ(std::vector<uint32_t>({1, 4, 2}), heard[1].words);
        const char* reason = nullptr;
        EXPECT_TRUE(FriendCheckInvariants(&reason)) << reason;
    });
    EXPECT_FALSE(m_link.Session().Failed());
}

TEST_F(FriendLinkTest, AClientOnlyEntryMovedToTheFriendsComesBackThroughTheServer) {
    m_env.Run([] {
        FriendAdd(u"Own", u"Brin", 3);
        FriendChangeCategory(FriendFindByName(u"Brin")->friendId, 1);
        EXPECT_EQ(nullptr, FriendFindByName(u"Brin")) << "gone until the server adds it";
        MsgQueueFlush(GcGetMsgQueue());
    });
    Testing::MsgPeerMessage request;
    ASSERT_TRUE(m_env.PumpUntil([&] {
        // Flushing on every turn sends out a request that was still queued after the first flush.
        m_env.Run([] { MsgQueueFlush(GcGetMsgQueue()); });
        return m_link.Session().WaitMessage(26, &request, 0);
    }));
    uint32_t words[3] = {};
    ASSERT_GE(request.record.size(), sizeof(words));
    std::memcpy(words, request.record.data(), sizeof(words));
    EXPECT_EQ(1u, words[2]) << "the category";
    uint8_t accountId[16] = {0x51};
    // The request's second word goes back in this reply and in the completing one.
    const uintptr_t info[] = {10, words[1], 1, uintptr_t(accountId), uintptr_t(u"Brin")};
    m_link.Session().SendValues(info, 5);
    const uintptr_t complete[] = {3, words[1], 0};
    m_link.Session().SendValues(complete, 3);
    ASSERT_TRUE(m_env.PumpUntil([&] {
        bool back = false;
        m_env.Run([&] { back = FriendFindByName(u"Brin") != nullptr; });
        return back;
    }));
    m_env.Run([&] {
        const FriendRec* brin = FriendFindByName(u"Brin");
        EXPECT_EQ(1u, brin->category);
        // The reply that restores the entry brings no known status.
        EXPECT_EQ(FRIEND_STATUS_UNKNOWN, brin->status);
        EXPECT_EQ(brin, FriendFindByGuid(accountId));
        EXPECT_EQ(1u, FriendGetCategoryCount(1));
        EXPECT_EQ(0u, FriendGetCategoryCount(3));
    });
}

}  // namespace friendlinktest
