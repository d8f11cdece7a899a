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
#include <tuple>
#include <vector>

namespace MsgPeerScriptTestLocal {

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

// A client of the sample protocol keyed with a local session of the peer; a connect header
// {0, header} chooses the peer's protocol when there are several.
struct Client {
    Client(Testing::MsgPeer* peer, uint32_t protocol = SCRIPT_PROTOCOL, uint8_t header = 0) {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        conn = MsgConnCreateWithWriter(protocol, &RecordCallback, paramBytes, params, MSG_KEY_SEED_BYTES,
                                       KNOWN_KEY, &Capture, &out);
        session = peer->LocalSession();
        if (header) {
            const uint8_t bytes[2] = {0, header};
            session->Input(bytes, 2);
        }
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

// A 'host NAME' line hands the host's part the session and the message its line reads (the one
// answered, or the one last expected in a program): what the part sends leaves between the lines
// around it. A script naming a part the host has not set does not load.
TEST_F(MsgPeerScriptTest, HostLinesLeaveInOrderWithTheScriptsOwn) {
    m_script.AddProtocol(
        &m_peer, "sample",
        {SCRIPT_PROTOCOL, 0, 0, Testing::MSG_SAMPLE_CLIENT_SEND, arrsize(Testing::MSG_SAMPLE_CLIENT_SEND),
         s_recvRows.rows, arrsize(s_recvRows.rows)});
    std::string error;
    EXPECT_FALSE(m_script.Load("protocol sample\non 5\nhost people\n", &error));
    EXPECT_EQ("line 3: the host has no part 'people'", error);
    // The part sends two items: a mark of its own and word 1 of the message it reads.
    m_script.SetHostLines("people",
                          [this](Testing::MsgPeerSession& session, const std::vector<uint8_t>& record) {
                              uint32_t word1 = 0;
                              if (record.size() >= 8)
                                  std::memcpy(&word1, record.data() + 4, 4);
                              m_script.HostSend(session, {29, 2, 0x70, word1});
                          });
    ASSERT_TRUE(
        m_script.Load("protocol sample\nkeyed\nexpect 1\n30\nhost people\n29 0\n"
                      "on 5\nhost people\n30\n",
                      &error))
        << error;
    m_script.Attach(&m_peer);
    Client client(&m_peer);
    // The id, the item count and the items (the record's room past them is not the message's).
    const auto items = [&](size_t at) {
        const std::string& bytes = client.recorder.records[at].record;
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        if (words.size() >= 2)
            words.resize(std::min<size_t>(words.size(), 2 + words[1]));
        return words;
    };
    const uintptr_t heartbeat[] = {1, 0x1234};
    MsgConnSend(client.conn, heartbeat, 2);
    ASSERT_TRUE(client.CarryUntil(3));
    EXPECT_EQ(30u, client.recorder.records[0].id);
    EXPECT_EQ((std::vector<uint32_t>{29, 2, 0x70, 0x1234}), items(1));
    EXPECT_EQ((std::vector<uint32_t>{29, 0}), items(2));
    MsgConnSend(client.conn, std::vector<uintptr_t>{5}.data(), 1);
    ASSERT_TRUE(client.CarryUntil(5));
    EXPECT_EQ((std::vector<uint32_t>{29, 2, 0x70, 0}), items(3));
    EXPECT_EQ(30u, client.recorder.records[4].id);
}

// A 'part NAME' is lines that leave only when host code sends them (SendPart), in order, as many
// times as it chooses; the program and the answers around it do not run them. A part holds only
// its protocol's messages, read without a message ($N has none to read), under one name each.
TEST_F(MsgPeerScriptTest, APartLeavesWhenTheHostSendsItAndOnlyThen) {
    m_script.AddProtocol(
        &m_peer, "sample",
        {SCRIPT_PROTOCOL, 0, 0, Testing::MSG_SAMPLE_CLIENT_SEND, arrsize(Testing::MSG_SAMPLE_CLIENT_SEND),
         s_recvRows.rows, arrsize(s_recvRows.rows)});
    // Each refused script under a part name of its own: what a refused load read stays.
    struct Bad {
        const char* script;
        const char* error;
    };
    for (const Bad& bad : {
             Bad{"protocol sample\npart a\n29 $1\n", "line 3: "},
             Bad{"protocol sample\npart b\nkeep x 3\n",
                 "line 3: a part holds only messages of its own protocol, not 'keep'"},
             Bad{"protocol sample\npart c\nexpect 1\n", "line 3: "},
             Bad{"protocol sample\npart d\n30\npart d\n30\n", "line 4: a second part 'd'"},
             Bad{"protocol sample\npart\n", "line 2: 'part NAME' names one part"},
         }) {
        std::string error;
        EXPECT_FALSE(m_script.Load(bad.script, &error)) << bad.script;
        EXPECT_EQ(0u, error.find(bad.error)) << error;
    }
    m_script.SetHostLines("start", [this](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
        EXPECT_TRUE(m_script.SendPart(session, "first"));
        EXPECT_FALSE(m_script.SendPart(session, "none"));
    });
    std::string error;
    ASSERT_TRUE(
        m_script.Load("protocol sample\npart first\n29 1 0x51\n30\nkeyed\n29 0\nhost start\n"
                      "on 5\nhost start\n29 0\n",
                      &error))
        << error;
    m_script.Attach(&m_peer);
    Client client(&m_peer);
    ASSERT_TRUE(client.CarryUntil(3));
    MsgConnSend(client.conn, std::vector<uintptr_t>{5}.data(), 1);
    ASSERT_TRUE(client.CarryUntil(6));
    std::vector<uint32_t> ids;
    for (const auto& record : client.recorder.records)
        ids.push_back(record.id);
    EXPECT_EQ((std::vector<uint32_t>{29, 29, 30, 29, 30, 29}), ids);
}

// Two protocols of one account, "a" and "b" (the sample rows under two numbers, each chosen by
// its connect header).
constexpr uint32_t PROTOCOL_A = 0x46;
constexpr uint32_t PROTOCOL_B = 0x47;

const char kAccountScript[] = R"(protocol a
travel 4 b
on 2 when 1=7 2=$small
26 "seven and small"
on 2 when 1=7
26 $5
on 2 when 1=8
to b 26 coded:$5
on 2 when 1=9
to b close
on 2 when 1=6
keep name $5
on 2
26 "fallback"
answer 5 as 2
on 2 when 1=10
after 300 26 "second"
after 300 26 $5
26 "first"
on 2 when 1=11
after 100 26 "late"
close

protocol b
keyed
26 "default"
keyed when 1=5
26 "five"
keyed when 1=6
26 $name
keyed when 1=$small
26 "small"
travel 4 b 1=$small
)";

class MsgPeerScriptAccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterSample(PROTOCOL_A);
        RegisterSample(PROTOCOL_B);
    }
    static void TearDownTestSuite() {
        UnregisterSample(PROTOCOL_A);
        UnregisterSample(PROTOCOL_B);
    }
    void SetUp() override {
        for (const auto& [name, protocol, header] :
             {std::tuple{"a", PROTOCOL_A, 1}, std::tuple{"b", PROTOCOL_B, 2}})
            m_script.AddProtocol(
                &m_peer, name,
                {protocol, uint8_t(header), 2, Testing::MSG_SAMPLE_CLIENT_SEND,
                 arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), s_recvRows.rows, arrsize(s_recvRows.rows)});
        m_script.SetValue("small", 9);
        m_script.SetText("name", u"nobody");
        std::string error;
        ASSERT_TRUE(m_script.Load(kAccountScript, &error)) << error;
        m_script.SetLog([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        m_script.Attach(&m_peer);
    }
    bool Logged(const std::string& line) {
        std::lock_guard<std::mutex> guard(m_logLock);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // The text of a record of message 26 (one string of 256 characters).
    static std::u16string Text(const Dispatched& d) {
        std::u16string text;
        for (size_t at = 4; at + 2 <= d.record.size(); at += 2) {
            const char16_t c = char16_t(uint8_t(d.record[at]) | (uint8_t(d.record[at + 1]) << 8));
            if (!c)
                break;
            text += c;
        }
        return text;
    }
    static void SendMixed(Client& client, uint32_t first, uint32_t second, const char16_t* text) {
        const uint64_t blob = 0;
        const uintptr_t values[] = {2, first, second, uintptr_t(&blob), uintptr_t(text)};
        MsgConnSend(client.conn, values, 5);
    }

    std::mutex m_logLock;
    std::vector<std::string> m_log;
    Testing::MsgPeer m_peer;
    Testing::MsgPeerScript m_script;
};

// The first 'on' line whose conditions hold answers, the unconditioned one otherwise; a string
// word is echoed as it is, or wrapped in a coded text on the account's other session; the travel
// request's words choose the next session's program there.
TEST_F(MsgPeerScriptAccountTest, ConditionsEchoesProgramsAndTheOtherSession) {
    Client a(&m_peer, PROTOCOL_A, 1);
    struct Case {
        uint32_t first, second;
        const char16_t* text;
        const char16_t* answer;
    };
    const Case cases[] = {
        {7, 9, u"x", u"seven and small"},
        {7, 1, u"a chat line, echoed", u"a chat line, echoed"},
        {7, 1, u"", u""},
        {1, 9, u"x", u"fallback"},
    };
    for (const Case& c : cases) {
        SendMixed(a, c.first, c.second, c.text);
        ASSERT_TRUE(a.CarryUntil(a.recorder.records.size() + 1));
        EXPECT_EQ(26u, a.recorder.records.back().id);
        EXPECT_EQ(std::u16string(c.answer), Text(a.recorder.records.back())) << c.first << " " << c.second;
    }

    // No session of b yet: the line is logged and dropped.
    SendMixed(a, 8, 0, u"lost");
    EXPECT_TRUE(
        Testing::WaitUntil([&] { return a.Carry() && Logged("a: line 8: no b session to send on"); }, 5000));

    // The travel request (message 4, word 1: 5) picks b's second program; a session that no
    // travel request led to runs the fallback.
    const uintptr_t travel[] = {4, 5, 0};
    MsgConnSend(a.conn, travel, 3);
    EXPECT_TRUE(Testing::WaitUntil([&] { return a.Carry() && Logged("a: received 4"); }, 5000));
    Client b(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(b.CarryUntil(1));
    EXPECT_EQ(u"five", Text(b.recorder.records[0]));
    Client other(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(other.CarryUntil(1));
    EXPECT_EQ(u"default", Text(other.recorder.records[0]));

    // The coded echo leaves on the session the travel linked, not on the later one: the literal
    // text's id, the first literal parameter with its brackets escaped, its end.
    SendMixed(a, 8, 0, u"[hi]");
    a.Carry();
    ASSERT_TRUE(b.CarryUntil(2));
    const std::u16string expected = {
        char16_t(0x100 + Testing::MSG_PEER_LITERAL_TEXT_ID), 0x107, u'\\', u'[', u'h', u'i', u'\\', u']', 1};
    EXPECT_EQ(expected, Text(b.recorder.records[1]));
    other.Carry();
    EXPECT_EQ(1u, other.recorder.records.size());

    // 'to b close' closes the linked session only.
    SendMixed(a, 9, 0, u"");
    a.Carry();
    EXPECT_TRUE(b.session->Closed());
    EXPECT_FALSE(other.session->Closed());
}

// A message answered as another is gets that one's answers, its conditions read on its own words
// (the empty message 5 matches no condition: the fallback); a message with answers of its own, or
// one the client never sends, cannot be answered as another.
TEST_F(MsgPeerScriptAccountTest, AMessageAnsweredAsAnotherTakesItsAnswers) {
    Client a(&m_peer, PROTOCOL_A, 1);
    const uintptr_t empty[] = {5};
    MsgConnSend(a.conn, empty, 1);
    ASSERT_TRUE(a.CarryUntil(1));
    EXPECT_EQ(26u, a.recorder.records.back().id);
    EXPECT_EQ(u"fallback", Text(a.recorder.records.back()));
    for (const char* line : {"answer 2 as 5", "answer 5 as 5", "answer 5 as 99", "answer 5 2", "answer 5"}) {
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        script.AddProtocol(
            &peer, "a",
            {PROTOCOL_A, 1, 2, Testing::MSG_SAMPLE_CLIENT_SEND, arrsize(Testing::MSG_SAMPLE_CLIENT_SEND),
             s_recvRows.rows, arrsize(s_recvRows.rows)});
        std::string error;
        EXPECT_FALSE(script.Load(std::string("protocol a\non 2\n26 \"x\"\n") + line + "\n", &error)) << line;
        EXPECT_NE(std::string::npos, error.find("line 4")) << line << ": " << error;
    }
}

// A string kept from one session's message fills a later session's string field: before any
// was kept, the host's text goes out.
TEST_F(MsgPeerScriptAccountTest, AKeptTextReachesTheNextSession) {
    Client a(&m_peer, PROTOCOL_A, 1);
    const auto received = [&](const std::string& line) {
        std::lock_guard<std::mutex> guard(m_logLock);
        return size_t(std::count(m_log.begin(), m_log.end(), line));
    };
    const auto travel = [&] {
        const size_t before = received("a: received 4");
        const uintptr_t request[] = {4, 6, 0};
        MsgConnSend(a.conn, request, 3);
        EXPECT_TRUE(
            Testing::WaitUntil([&] { return a.Carry() && received("a: received 4") > before; }, 5000));
    };
    travel();
    Client before(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(before.CarryUntil(1));
    EXPECT_EQ(u"nobody", Text(before.recorder.records[0]));

    SendMixed(a, 6, 0, u"Aster Vale");
    EXPECT_TRUE(Testing::WaitUntil([&] { return a.Carry() && received("a: received 2") == 1; }, 5000));
    travel();
    Client after(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(after.CarryUntil(1));
    EXPECT_EQ(u"Aster Vale", Text(after.recorder.records[0]));
}

// A travel to its own protocol places the words the next session's program reads: the request
// {4, 0} leads to the program of word 1 = $small, not to the one its own word 1 (0) would choose.
TEST_F(MsgPeerScriptAccountTest, ATravelToItsOwnProtocolPlacesTheWordsTheNextProgramReads) {
    Client b(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(b.CarryUntil(1));
    EXPECT_EQ(u"default", Text(b.recorder.records[0]));
    const uintptr_t travel[] = {4, 0, 0};
    MsgConnSend(b.conn, travel, 3);
    EXPECT_TRUE(Testing::WaitUntil([&] { return b.Carry() && Logged("b: received 4"); }, 5000));
    Client next(&m_peer, PROTOCOL_B, 2);
    ASSERT_TRUE(next.CarryUntil(1));
    EXPECT_EQ(u"small", Text(next.recorder.records[0]));
}

// An answer's 'after' lines leave after the lines without, in their own order, their $N read on
// the message answered; one whose session has closed by then is dropped with a log line.
TEST_F(MsgPeerScriptAccountTest, LaterAnswersLeaveInOrderAfterTheOthersOrNotOnAClosedSession) {
    Client a(&m_peer, PROTOCOL_A, 1);
    SendMixed(a, 10, 0, u"echoed later");
    ASSERT_TRUE(a.CarryUntil(3));
    ASSERT_EQ(3u, a.recorder.records.size());
    EXPECT_EQ(u"first", Text(a.recorder.records[0]));
    EXPECT_EQ(u"second", Text(a.recorder.records[1]));
    EXPECT_EQ(u"echoed later", Text(a.recorder.records[2]));

    Client closing(&m_peer, PROTOCOL_A, 1);
    SendMixed(closing, 11, 0, u"");
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            closing.Carry();
            return Logged("a: line 21: the session closed before the message was due");
        },
        5000));
    EXPECT_TRUE(closing.session->Closed());
    EXPECT_TRUE(closing.recorder.records.empty());
}

}  // namespace

}  // namespace MsgPeerScriptTestLocal
