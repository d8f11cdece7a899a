// The message connection over real sockets of the I/O layer, against the loopback peer.
#include "Base/Os/Thread.h"
#include "Net/Msg/RandomPool.h"
#include "Net/Msg/Tests/MsgTestUtil.h"
#include "Testing/MsgPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <time.h>

#include <functional>
#include <mutex>

using namespace MsgTest;

namespace MsgSocketTestLocal {

namespace {

// Polls with a sleep of 1 ms between checks, because the notifications arrive on other threads.
// The limit counts sleeps, not clock time, so a wait can last longer than ms.
bool WaitUntil(const std::function<bool()>& cond, uint32_t ms = 5000) {
    for (uint32_t waited = 0; waited < ms; ++waited) {
        if (cond())
            return true;
        ExeSleep(1);
    }
    // One more check, for a condition that came true during the last sleep; with ms of 0 it is the
    // only one.
    return cond();
}

// The owner of one client link: what the connection layer does, on the workers.
struct Link {
    // Notify holds this lock for the whole of a notification, so the helpers below see the
    // recorder between notifications. It is not recursive: nothing called from Notify may use
    // Records, Callbacks or Send.
    std::mutex lock;
    // Null until the connection is made and again after the close, so look at it under the lock.
    CMsgConn* mc = nullptr;
    HIoSocket sock = nullptr;
    Recorder recorder;
    bool connected = false;
    bool failed = false;
    // Set by the close and also by codes that have no case of their own, so a wait on it ends for
    // a failed attempt too.
    bool closed = false;

    size_t Records() {
        std::lock_guard<std::mutex> guard(lock);
        return recorder.records.size();
    }
    std::vector<uint32_t> Callbacks() {
        std::lock_guard<std::mutex> guard(lock);
        return recorder.callbacks;
    }
    void Send(std::initializer_list<uintptr_t> values) {
        std::lock_guard<std::mutex> guard(lock);
        MsgConnSend(mc, values.begin(), uint32_t(values.size()));
        MsgConnFlush(mc);
    }

    // Runs the link's life: the connect notification creates the message connection, reads feed
    // it, and the close destroys it. The return value is 1 to go on and 0 otherwise.
    static uint32_t Notify(HIoSocket sock, uint32_t code, void* record, uintptr_t* param) {
        // Up to the connect notification the link is found through the user value given to
        // IoSocketConnect. That case stores it in *param, where the later codes find it.
        Link* link = code <= IO_NOTIFY_CONNECTED
                         ? reinterpret_cast<Link*>(static_cast<IoConnectRecord*>(record)->userValue)
                         : reinterpret_cast<Link*>(*param);
        std::lock_guard<std::mutex> guard(link->lock);
        switch (code) {
            case IO_NOTIFY_CONNECTED: {
                *param = reinterpret_cast<uintptr_t>(link);
                link->sock = sock;
                uint8_t seed[MSG_KEY_SEED_BYTES] = {};
                RandomPoolFill(sizeof(seed), seed);
                uint32_t bytes;
                const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
                link->mc = MsgConnCreate(sock, PROTOCOL, &RecordCallback, bytes, params, sizeof(seed), seed);
                // Set even when no connection could be created, so that TearDown still waits for
                // the close.
                link->connected = true;
                return link->mc ? 1 : 0;
            }
            case IO_NOTIFY_READ: {
                IoReadRecord* read = static_cast<IoReadRecord*>(record);
                // The whole buffer is taken whatever its content. A message cut off at its end is
                // not offered again by the socket, so the message connection has to keep the part
                // it got.
                read->consumed = read->available;
                if (MsgConnReceive(link->mc, read->buffer, read->available, &link->recorder))
                    return 1;
                link->failed = true;
                // The connection is not destroyed here; that is left to the close notification,
                // which still needs the link.
                IoSocketDisconnect(sock);
                return 0;
            }
            case IO_NOTIFY_CLOSED:
                link->closed = true;
                if (link->mc)
                    MsgConnDestroy(link->mc, true, 0);
                else
                    IoSocketDelete(sock);
                link->mc = nullptr;
                return 0;
            default:
                link->closed = true;
                return 0;
        }
    }
};

// The connect header of a login connection: {0, 4, header length 12, build, program} and 4.
const std::string HEADER = Bytes({0, 4, 12, 0}) + Le32(38222) + Le32(1) + Le32(4);

class MsgSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSample(); }
    static void TearDownTestSuite() { UnregisterSample(); }

    void SetUp() override {
        m_peer.AddProtocol({PROTOCOL, 4, 16, Testing::MSG_SAMPLE_CLIENT_SEND,
                            arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), s_recvRows.rows,
                            arrsize(s_recvRows.rows)});
        // These two messages follow every key exchange, which is why the tests wait for exactly
        // two records.
        m_peer.OnKeyed([](Testing::MsgPeerSession& session) {
            session.Send({26, uintptr_t(u"welcome")});
            session.Send({25, 1, 2, 3, 10, 20, 30});
        });
        ASSERT_NE(0, m_peer.Listen());
    }
    void TearDown() override {
        if (m_link.connected && !m_link.closed) {
            {
                // The lock is held for the disconnect only. Keeping it during the wait below would
                // block Notify, which needs it to set closed. The close may also have come in
                // since the test above, hence the second look at mc.
                std::lock_guard<std::mutex> guard(m_link.lock);
                if (m_link.mc)
                    IoSocketDisconnect(m_link.sock);
            }
            // The socket's parameter points at m_link, so the close must have arrived before the
            // fixture is destroyed.
            EXPECT_TRUE(WaitUntil([&] { return m_link.closed; }));
        }
    }

    void Connect() {
        NetAddr addr = {};
        addr.family = NET_AF_INET;
        addr.port = htons(m_peer.Port());
        addr.address = htonl(INADDR_LOOPBACK);
        uint32_t cancelId = 0;
        IoSocketConnect(&cancelId, addr, &Link::Notify, 0, reinterpret_cast<uintptr_t>(&m_link),
                        HEADER.data(), uint32_t(HEADER.size()), 0, 0, 0xFFFF, 0xFFFF);
    }

    Testing::MsgPeer m_peer;
    Link m_link;
};

TEST_F(MsgSocketTest, MessagesFlowBothWaysAfterTheKeyExchange) {
    Connect();
    Testing::MsgPeerSession* session = m_peer.WaitSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->WaitKeyed());
    EXPECT_EQ(HEADER, session->Header());
    EXPECT_EQ(PROTOCOL, session->Protocol());
    ASSERT_TRUE(WaitUntil([&] { return m_link.Records() == 2; }));
    // A completed key exchange is reported once, with code 0; a refusal reports its own code
    // instead.
    EXPECT_EQ(std::vector<uint32_t>{0}, m_link.Callbacks());
    {
        std::lock_guard<std::mutex> guard(m_link.lock);
        EXPECT_EQ(26u, m_link.recorder.records[0].id);
        // The record holds the id in 4 bytes and then the text in place as UTF-16, so 10 bytes
        // cover the id and "wel".
        EXPECT_EQ(Le32(26) + Bytes({'w', 0, 'e', 0, 'l', 0}),
                  m_link.recorder.records[0].record.substr(0, 10));
        MsgConnSetNagle(m_link.mc, false);
    }
    m_link.Send({2, 0x1234, 0x56, uintptr_t("12345678"), uintptr_t(u"hello")});
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(session->WaitMessage(2, &message));
    // 4 bytes each for the id and the two numbers, 8 for the byte array and 4 for two UTF-16
    // characters make the 24 bytes compared.
    EXPECT_EQ(Le32(2) + Le32(0x1234) + Le32(0x56) + "12345678" + Bytes({'h', 0, 'e', 0}),
              std::string(message.record.begin(), message.record.begin() + 24));
}

// The network may cut and join the stream anywhere: one byte per write, the key reply with
// messages in one write, or output held back.
TEST_F(MsgSocketTest, SplitDelayedAndCoalescedOutputGivesTheSameRecords) {
    struct Setting {
        uint32_t pieceBytes;
        uint32_t pauseMs;
        uint32_t delayMs;
        bool coalesce;
    };
    const Setting settings[] = {{1, 1, 0, false}, {0, 0, 0, true}, {3, 0, 30, false}};
    for (const Setting& setting : settings) {
        m_peer.SetSplit(setting.pieceBytes, setting.pauseMs);
        m_peer.SetDelay(setting.delayMs);
        m_peer.SetCoalesce(setting.coalesce);
        // All rounds share one link. Without a fresh recorder the count would run on to 4 and the
        // wait for exactly 2 would fail, and a closed flag left set would end the wait for the
        // close at once.
        m_link.recorder = Recorder();
        m_link.connected = m_link.closed = m_link.failed = false;
        Connect();
        Testing::MsgPeerSession* session = m_peer.WaitSession();
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->WaitKeyed());
        if (setting.coalesce) {
            // The peer already has its key but holds back its output, so nothing can have been
            // dispatched before Flush.
            EXPECT_EQ(0u, m_link.Records());
            session->Flush();
        }
        ASSERT_TRUE(WaitUntil([&] { return m_link.Records() == 2; })) << setting.pieceBytes;
        EXPECT_FALSE(m_link.failed);
        session->Reset();
        // The old socket must be done with the link before the next round resets it, or a late
        // notification would change the new round's state.
        EXPECT_TRUE(WaitUntil([&] { return m_link.closed; }));
    }
}

TEST_F(MsgSocketTest, RefusalAndResetEndTheLink) {
    m_peer.SetRefusal(17);
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return m_link.closed; }));
    EXPECT_EQ(std::vector<uint32_t>{17}, m_link.Callbacks());

    // The refusal is switched off first, so that the second connection ends by the rejection
    // alone.
    m_peer.SetRefusal(0);
    m_peer.SetRejectConnections(true);
    m_link.connected = m_link.closed = false;
    m_link.recorder = Recorder();
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return m_link.closed; }));
    // No callback at all tells this end apart from a refusal, whose code arrives before the close.
    EXPECT_TRUE(m_link.Callbacks().empty());
}

TEST_F(MsgSocketTest, MalformedStreamFailsTheConnection) {
    Connect();
    Testing::MsgPeerSession* session = m_peer.WaitSession();
    ASSERT_TRUE(session);
    // Waiting for both greetings shows that the stream was good up to here, so the failure below
    // comes from the added bytes.
    ASSERT_TRUE(WaitUntil([&] { return m_link.Records() == 2; }));
    // The id is the first two bytes, low byte first. Sending through the cipher keeps the stream
    // in step, so the client really reads 99.
    session->SendCiphered(Bytes({99, 0, 1, 2, 3}));  // an id the client does not know
    ASSERT_TRUE(WaitUntil([&] { return m_link.closed; }));
    // Separates a stream the client rejected from a connection that merely closed.
    EXPECT_TRUE(m_link.failed);
    EXPECT_TRUE(session->WaitClosed());
}

}  // namespace

}  // namespace MsgSocketTestLocal
