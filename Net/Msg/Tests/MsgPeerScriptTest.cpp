// Server scripts against a client of the sample protocol: each line goes out as the same message
// that the values form gives, answers and expectations see the client's messages, and the program
// closes the session at its end.
#include "Net/Msg/Tests/MsgTestUtil.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace MsgTest;

constexpr uint32_t SCRIPT_PROTOCOL = 0x43;

const char kScript[] = R"(# every field type, a structure, a text
protocol sample
keyed
27 7 1.5 -2 3 0.25 0.5 0.75 0x030201 x:0A0B0C0D x:01000200 "abc" 9 0x1122334455667788 2 x:AA "x" x: ""
26 "hello, world"   # a comment after a line
expect 1
29 2 $1 $value
delay 20
close

on 5
30
29 0
)";

// A client of the sample protocol keyed with a local session of the peer.
struct Client {
    Client(Testing::MsgPeer* peer) {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        conn = MsgConnCreateWithWriter(SCRIPT_PROTOCOL, &RecordCallback, paramBytes, params,
                                       MSG_KEY_SEED_BYTES, KNOWN_KEY, &Capture, &out);
        session = peer->LocalSession();
        Carry();
    }
    ~Client() { MsgConnDestroy(conn, false, 0); }
    // Bytes each way; false when the client refused the server's.
    bool Carry() {
        MsgConnFlush(conn);
        if (!out.empty()) {
            session->Input(out.data(), uint32_t(out.size()));
            out.clear();
        }
        const std::string back = session->TakeOutput();
        return back.empty() || MsgConnReceive(conn, back.data(), uint32_t(back.size()), &recorder);
    }
    bool CarryUntil(size_t records) {
        return Testing::WaitUntil([&] { return Carry() && recorder.records.size() >= records; }, 5000);
    }

    CMsgConn* conn = nullptr;
    Testing::MsgPeerSession* session = nullptr;
    std::string out;
    Recorder recorder;
};

class MsgPeerScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSample(SCRIPT_PROTOCOL); }
    static void TearDownTestSuite() { UnregisterSample(SCRIPT_PROTOCOL); }

    std::mutex m_logLock;  // the script's log outlives the script's threads
    std::vector<std::string> m_log;
    Testing::MsgPeer m_peer;
    Testing::MsgPeerScript m_script;
};

TEST_F(MsgPeerScriptTest, LinesSendWhatTheValuesFormSendsAndTheProgramRunsToItsClose) {
    m_script.AddProtocol(
        &m_peer, "sample",
        {SCRIPT_PROTOCOL, 0, 0, Testing::MSG_SAMPLE_CLIENT_SEND, arrsize(Testing::MSG_SAMPLE_CLIENT_SEND),
         s_recvRows.rows, arrsize(s_recvRows.rows)});
    m_script.SetValue("value", 0xBEEF);
    std::string error;
    ASSERT_TRUE(m_script.Load(kScript, &error)) << error;
    m_script.SetLog([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(m_logLock);
        m_log.push_back(line);
    });
    m_script.Attach(&m_peer);

    Client scripted(&m_peer);
    ASSERT_TRUE(scripted.CarryUntil(2));

    // The same messages through the values form, on a session without the script's program.
    Client plain(&m_peer);
    ASSERT_TRUE(plain.CarryUntil(2));  // the program runs here too: its first two lines
    const float f[] = {1.5f, 0.25f, 0.5f, 0.75f};
    uint32_t bits[4];
    std::memcpy(bits, f, sizeof(bits));
    const uint8_t blob4[] = {0x0A, 0x0B, 0x0C, 0x0D};
    const uint8_t list[] = {1, 0, 2, 0};
    const uint64_t blob8 = 0x1122334455667788ull;
    const uint8_t item[] = {0xAA};
    plain.session->Send({27,
                         7,
                         bits[0],
                         uint32_t(-2),
                         3,
                         bits[1],
                         bits[2],
                         bits[3],
                         0x030201,
                         uintptr_t(blob4),
                         2,
                         uintptr_t(list),
                         uintptr_t(u"abc"),
                         9,
                         uintptr_t(&blob8),
                         2,
                         1,
                         uintptr_t(item),
                         uintptr_t(u"x"),
                         0,
                         uintptr_t(item),
                         uintptr_t(u"")});
    plain.session->Send({26, uintptr_t(u"hello, world")});
    ASSERT_TRUE(plain.CarryUntil(4));
    EXPECT_EQ(plain.recorder.records[2].record, scripted.recorder.records[0].record);
    EXPECT_EQ(plain.recorder.records[3].record, scripted.recorder.records[1].record);
    EXPECT_EQ(27u, scripted.recorder.records[0].id);
    EXPECT_EQ(26u, scripted.recorder.records[1].id);

    // An answer runs whenever its message comes; the program goes on when its message comes.
    MsgConnSend(scripted.conn, std::vector<uintptr_t>{5}.data(), 1);
    ASSERT_TRUE(scripted.CarryUntil(4));
    EXPECT_EQ(30u, scripted.recorder.records[2].id);
    EXPECT_EQ(29u, scripted.recorder.records[3].id);
    const uintptr_t heartbeat[] = {1, 0x1234};
    MsgConnSend(scripted.conn, heartbeat, 2);
    ASSERT_TRUE(scripted.CarryUntil(5));
    const std::string& items = scripted.recorder.records[4].record;
    ASSERT_GE(items.size(), 16u);
    uint32_t words[4];
    std::memcpy(words, items.data(), sizeof(words));
    EXPECT_EQ((std::vector<uint32_t>{29, 2, 0x1234, 0xBEEF}), std::vector<uint32_t>(words, words + 4));

    // After the delay the session closes and the program has finished.
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            scripted.Carry();
            return scripted.session->Closed();
        },
        5000));
    EXPECT_TRUE(Testing::WaitUntil([&] { return m_script.Finished() >= 1; }, 5000));
    std::lock_guard<std::mutex> guard(m_logLock);
    EXPECT_NE(m_log.end(), std::find(m_log.begin(), m_log.end(), "sample: received 5"));
    EXPECT_NE(m_log.end(), std::find(m_log.begin(), m_log.end(), "sample: expected 1 arrived"));
}

}  // namespace
