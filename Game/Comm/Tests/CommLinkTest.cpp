// A loopback game server on 127.0.0.1 gets the player's typed lines as message 100 and asks for
// one back with message 262; without a login link the request is handled and left alone.
#include "Game/Comm/CommCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace commlinktest {

class CommLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        GcTesting::ServeGameProtocol(m_peer);
        uint32_t sendCount = 0, recvCount = 0;
        const MsgSendDef* send = CommCliSendRows(&sendCount);
        const MsgRecvDef* recv = CommCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([] { CommCliResetHistory(); });
    }
    void CleanUp() override { CommCliResetHistory(); }
};

TEST_F(CommLinkTest, TypedLinesReachTheServerAndResendRequestsAreHandled) {
    const std::u16string longLine(200, u'z');
    // Lines leave only once the client's half of the link is keyed: one round trip shows it is.
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    m_env.Run([&] {
        CommCliSendCommand(u"/dance", 0);
        CommCliSendCommand(longLine.c_str(), 77);
    });
    Testing::MsgPeerMessage first, second;
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    ASSERT_TRUE(m_session->WaitMessage(COMM_MSG_SEND_COMMAND, &first));
    ASSERT_TRUE(m_session->WaitMessage(COMM_MSG_SEND_COMMAND, &second));
    ASSERT_EQ(COMM_SEND_RECORD_BYTES, first.record.size());
    uint32_t value = 0;
    std::memcpy(&value, second.record.data() + 4, 4);
    EXPECT_EQ(77u, value);
    EXPECT_EQ(u"/dance", std::u16string(reinterpret_cast<const char16_t*>(first.record.data() + 8)));
    EXPECT_EQ(std::u16string(137, u'z'),
              std::u16string(reinterpret_cast<const char16_t*>(second.record.data() + 8)));

    m_session->Send({COMM_MSG_RESEND_COMMAND, 1});
    m_session->Send({COMM_MSG_RESEND_COMMAND, 40});
    ASSERT_TRUE(GcTesting::SyncFrameTime(m_env, m_queue, m_session));
    EXPECT_FALSE(m_session->Failed());
    m_env.Run([&] { EXPECT_EQ(longLine, std::u16string(CommCliGetHistoryLine(1))); });
}

}  // namespace commlinktest
