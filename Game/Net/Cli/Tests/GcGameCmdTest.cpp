#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/SysInfo.h"
#include "Engine/Agent/Agent.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Net/Msg/Msg.h"
#include "Testing/AgentScript.h"
#include "Testing/MsgPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using GcTesting::GcTestEnv;

namespace {

constexpr uint32_t EVT_PING = 162;

// A received message as the message layer hands it over: the id, then the dword slots.
std::vector<uint8_t> Record(std::initializer_list<uint32_t> dwords) {
    std::vector<uint8_t> record(dwords.size() * 4);
    uint32_t i = 0;
    for (uint32_t value : dwords)
        std::memcpy(record.data() + 4 * i++, &value, 4);
    return record;
}

// Hands a record to this module's receive row of that id, as a message of the game link.
bool Receive(uint32_t id, const std::vector<uint8_t>& record) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    for (uint32_t i = 0; i < recvCount; ++i)
        if (recv[i].cmds[0] == id)
            return recv[i].dispatch(record.data(), nullptr);
    ADD_FAILURE() << "no receive row " << id;
    return false;
}

struct PingCase {
    const char* name;
    std::vector<uint32_t> received;  // round-trip times, in arrival order
    uint32_t newest;
    uint32_t average;
};

}  // namespace

TEST(GcGameCmdTest, PingHistoryKeepsTenTimesUpToFiveSecondsAndPostsEveryReply) {
    const PingCase cases[] = {
        {"none", {}, 0, 0},
        {"one", {120}, 120, 120},
        {"averaged", {100, 200, 301}, 301, 200},
        {"5000 enters", {100, 5000}, 5000, 2550},
        {"5001 stays out", {100, 5001}, 100, 100},
        {"oldest drops out", {1000, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}, 20, 11},
        {"zero entry ends the average", {100, 0}, 0, 0},
        {"entries after a zero are not averaged", {300, 0, 50}, 50, 50},
    };
    GcTestEnv env;
    for (const PingCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.Run([&] {
            GcGameClearPings();
            for (uint32_t ms : c.received)
                EXPECT_TRUE(Receive(13, Record({13, ms})));
        });
        env.Pump();
        EXPECT_EQ(c.received.size(), env.CountPosted(EVT_PING));
        env.PostedEvents().clear();
        uint32_t average = 0xDEAD;
        EXPECT_EQ(c.newest, GcGetPing(&average));
        EXPECT_EQ(c.average, average);
    }
    GcGameClearPings();
    EXPECT_EQ(0u, GcGetPing(nullptr));
}

TEST(GcGameCmdTest, FirstEndCodeWins) {
    // Steps: 'f' connect failed, 'c' client close (reason 0), 'r' close with reason 3,
    // 's' server end reason 44 (message 11), 'z' server end reason 0.
    struct Case {
        const char* steps;
        uint32_t endCode;
    } const cases[] = {
        {"", 0},   {"f", 5},  {"fc", 5},  {"c", 1},   {"cf", 1}, {"r", 7},
        {"rs", 7}, {"s", 44}, {"sf", 44}, {"sc", 44}, {"z", 0},  {"zr", 7},
    };
    GcTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        env.Run([&] {
            GcGameCmdReset();
            for (const char* step = c.steps; *step; ++step) {
                switch (*step) {
                    case 'f':
                        EXPECT_FALSE(
                            GcGameCmdProtocolProc(GC_LINK_CONNECT_FAILED, nullptr, 0, nullptr, nullptr));
                        break;
                    case 'c':
                        GcGameDisconnect(0);
                        break;
                    case 'r':
                        GcGameDisconnect(3);
                        break;
                    case 's':
                        EXPECT_TRUE(Receive(11, Record({11, 44})));
                        break;
                    case 'z':
                        EXPECT_TRUE(Receive(11, Record({11, 0})));
                        break;
                }
            }
            EXPECT_EQ(c.endCode, GcGameGetEndCode());
            EXPECT_FALSE(GcGameIsConnecting());
            EXPECT_EQ(nullptr, GcGetGameConn());
        });
    }
}

// ---- The link to a game server on 127.0.0.1 ----

namespace {

constexpr uint32_t EVT_GAME_CONNECT = 30;
constexpr uint32_t EVT_LINK_CLOSED = 31;

std::u16string SlotText(const std::vector<uint8_t>& record, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        char16_t ch;
        std::memcpy(&ch, record.data() + offset + 2 * i, 2);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
}

// The system the reports describe: every field distinct, the adapter description filling its
// 64 bytes without a terminator.
void TestSystemInfo(OsSystemInfo* info) {
    *info = {};
    info->osMajor = 6;
    info->osMinor = 1;
    info->osBuild = 7601;
    std::memcpy(info->cpuVendor, "GenuineIntel", 12);
    info->cpuSignature = 0x6A7;
    info->processors = 12;
    info->memoryMb = 16384;
    info->directXLevel = 0x900;
    info->graphicsValue1 = 0x10DE;
    info->graphicsValue2 = 0x1C82;
    info->videoMemoryMb = 4096;
    std::memset(info->graphicsDescription, 'D', sizeof(info->graphicsDescription));
    std::memcpy(info->graphicsText, "Adapter \xE9", 10);
}

// A loopback port that nothing listens on.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class GcGameLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        GcTesting::ServeGameProtocol(m_peer);
        const uint16_t port = m_peer.Listen();
        ASSERT_TRUE(AddrFromString(&m_server, u"127.0.0.1", port));
        m_env.Run([&] { m_queue = GcTesting::StartGameLink(port, TestSystemInfo); });
    }
    void TearDown() override { GcTesting::StopGameLink(m_env, m_queue); }

    // A game connect request through the interface; its result's error, and the server's session.
    Testing::MsgPeerSession* Connect(uint32_t* error) {
        m_env.Run([&] { GcGameConnect(1, 2, m_server, 3, 4, 5); });
        GcTesting::Posted posted;
        *error = 0xDEAD;
        if (!m_env.WaitPosted(EVT_GAME_CONNECT, &posted))
            return nullptr;
        *error = GcTesting::Dword(posted.data, 0);
        return m_peer.WaitSession();
    }
    Testing::MsgPeerSession* ConnectReady() {
        uint32_t error;
        Testing::MsgPeerSession* session = Connect(&error);
        EXPECT_EQ(0u, error);
        EXPECT_NE(nullptr, session);
        return session;
    }

    // Pumps the client (and flushes its output, as its loop does) until the server has a message.
    bool Await(Testing::MsgPeerSession* session, uint32_t id, Testing::MsgPeerMessage* message = nullptr) {
        return GcTesting::AwaitMessage(m_env, m_queue, session, id, message);
    }
    // The server asks for the frame time: the reply follows everything the client sent before.
    Testing::MsgPeerMessage FrameTime(Testing::MsgPeerSession* session) {
        session->Send({12});
        Testing::MsgPeerMessage reply;
        EXPECT_TRUE(Await(session, 9, &reply));
        return reply;
    }
    bool AwaitClosed(Testing::MsgPeerSession* session) {
        return m_env.PumpUntil([&] { return session->Closed(); });
    }
    // The connection the link gave the agent model, read in the context that holds the model.
    CMsgConn* AgentConn() {
        CMsgConn* conn = nullptr;
        m_env.Run([&] { conn = AgGetGameConn(); });
        return conn;
    }
    uint32_t EndCode() {
        uint32_t code = 0;
        m_env.Run([&] { code = GcGameGetEndCode(); });
        return code;
    }

    GcTestEnv m_env;
    Testing::MsgPeer m_peer;
    NetAddr m_server = {};
    MsgQueue* m_queue = nullptr;
};

}  // namespace

TEST_F(GcGameLinkTest, ReadyLinkCompletesTheConnectAndReportsTheSystemOncePerRun) {
    Testing::MsgPeerSession* first = ConnectReady();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(64u, first->Header().size());
    CMsgConn* conn = nullptr;
    m_env.Run([&] { conn = GcGetGameConn(); });
    EXPECT_NE(nullptr, conn);
    EXPECT_EQ(conn, AgentConn());

    Testing::MsgPeerMessage system, client;
    ASSERT_TRUE(Await(first, 10, &system));
    ASSERT_TRUE(Await(first, 11, &client));
    ASSERT_EQ(240u, system.record.size());
    ASSERT_EQ(324u, client.record.size());
    EXPECT_EQ(0, std::memcmp(system.record.data() + 4, client.record.data() + 4, 16)) << "one client GUID";
    EXPECT_NE(std::vector<uint8_t>(16, 0),
              std::vector<uint8_t>(system.record.begin() + 4, system.record.begin() + 20));
    const uint32_t systemDwords[][2] = {{20, 6},     {24, 1},     {28, 7601},   {44, 0x6A7},  {48, 12},
                                        {52, 16384}, {56, 0x900}, {60, 0x10DE}, {64, 0x1C82}, {68, 4096}};
    for (const auto& [offset, value] : systemDwords)
        EXPECT_EQ(value, GcTesting::Dword(system.record, offset)) << "at " << offset;
    EXPECT_EQ(0, std::memcmp("GenuineIntel", system.record.data() + 32, 12));
    EXPECT_EQ(std::u16string(63, u'D'), SlotText(system.record, 72, 64));
    EXPECT_EQ(u"Adapter \u00E9", SlotText(system.record, 200, 20));
    uint32_t pads = 0;
    for (uint32_t i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i) {
        OsGamepadState state;
        pads += OsInputGetGamepad(i, &state);
    }
    const uint32_t clientDwords[][2] = {{20, 0}, {24, pads}, {28, 16384}, {32, 12}};
    for (const auto& [offset, value] : clientDwords)
        EXPECT_EQ(value, GcTesting::Dword(client.record, offset)) << "at " << offset;
    EXPECT_EQ(u"Windows", SlotText(client.record, 36, 16));
    EXPECT_EQ(u"Varnholt/38222.0 (Win32)", SlotText(client.record, 68, 128));

    // A second link of the run reports nothing before the frame-time reply.
    m_env.Run([] { GcGameDisconnect(5); });
    ASSERT_TRUE(AwaitClosed(first));
    Testing::MsgPeerSession* second = ConnectReady();
    ASSERT_NE(nullptr, second);
    FrameTime(second);
    for (const Testing::MsgPeerMessage& m : second->Messages())
        EXPECT_TRUE(m.id != 10 && m.id != 11) << m.id;
}

TEST_F(GcGameLinkTest, ServerPingFrameTimeAndTextReachTheClient) {
    Testing::MsgPeerSession* session = ConnectReady();
    ASSERT_NE(nullptr, session);
    session->Send({10, 12345, 3});  // a connect result for no waiting request
    session->Send({13, 120});
    session->Send({13, 5001});
    session->Send({14, 7, 8, reinterpret_cast<uintptr_t>(u"title"), reinterpret_cast<uintptr_t>(u"body")});
    ASSERT_TRUE(m_env.WaitPosted(EVT_PING));
    ASSERT_TRUE(m_env.WaitPosted(EVT_PING));
    GcTesting::Posted text;
    ASSERT_TRUE(m_env.WaitPosted(46, &text));
    EXPECT_EQ(7u, GcTesting::Dword(text.data, 0));
    EXPECT_EQ(u"title", SlotText(text.data, 8, 512));
    EXPECT_EQ(u"body", SlotText(text.data, 8 + 1024, 512));
    uint32_t average = 0;
    EXPECT_EQ(120u, GcGetPing(&average));
    EXPECT_EQ(120u, average);

    const Testing::MsgPeerMessage reply = FrameTime(session);
    EXPECT_EQ(40u, GcTesting::Dword(reply.record, 4)) << "no frame counted";
    EXPECT_EQ(0u, GcTesting::Dword(reply.record, 8)) << "not in gamepad mode";
}

TEST_F(GcGameLinkTest, OrderlyCloseSaysGoodbyeOnceAndClosesAfterFourSeconds) {
    Testing::MsgPeerSession* session = ConnectReady();
    ASSERT_NE(nullptr, session);
    m_env.Run([] { GcGameDisconnect(0); });
    ASSERT_TRUE(Await(session, 8));
    m_env.Advance(2000);
    m_env.Run([] { GcGameDisconnect(0); });
    m_env.Advance(1999);
    EXPECT_FALSE(session->WaitClosed(50));
    EXPECT_NE(nullptr, AgentConn());
    m_env.Advance(1);
    ASSERT_TRUE(AwaitClosed(session));
    GcTesting::Posted closed;
    ASSERT_TRUE(m_env.WaitPosted(EVT_LINK_CLOSED, &closed));
    EXPECT_EQ(1u, GcTesting::Dword(closed.data, 0));
    EXPECT_TRUE(m_env.PumpUntil([&] { return !GcGetGameConn(); }));
    EXPECT_EQ(nullptr, AgentConn());
    EXPECT_EQ(1u, EndCode());
    for (const Testing::MsgPeerMessage& m : session->Messages())
        EXPECT_NE(8u, m.id) << "a second goodbye";
}

TEST_F(GcGameLinkTest, LinkEndsAreReportedWithTheirEndCode) {
    // How the ready link ends, and the end code that code 31 then reports.
    struct Case {
        const char* name;
        std::function<void(Testing::MsgPeerSession*)> end;
        uint32_t endCode;
    } const cases[] = {
        {"client closes with a reason",
         [this](Testing::MsgPeerSession*) { m_env.Run([] { GcGameDisconnect(9); }); }, 7},
        {"server sends its reason, then closes",
         [](Testing::MsgPeerSession* s) {
             s->Send({11, 77});
             s->Close();
         },
         77},
        {"server resets", [](Testing::MsgPeerSession* s) { s->Reset(); }, 7},
        {"server resets in the middle of a message",
         [](Testing::MsgPeerSession* s) {
             s->SendCiphered(std::string("\x0d\x00\x10", 3));
             s->Reset();
         },
         7},
        {"server sends a message the client does not know",
         [](Testing::MsgPeerSession* s) { s->SendCiphered(std::string("\x63\x00", 2)); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::MsgPeerSession* session = ConnectReady();
        ASSERT_NE(nullptr, session);
        c.end(session);
        GcTesting::Posted closed;
        ASSERT_TRUE(m_env.WaitPosted(EVT_LINK_CLOSED, &closed));
        EXPECT_EQ(c.endCode, GcTesting::Dword(closed.data, 0));
        EXPECT_TRUE(m_env.PumpUntil([&] { return !GcGetGameConn() && !GcGameIsConnecting(); }));
        EXPECT_EQ(c.endCode, EndCode());
        EXPECT_EQ(nullptr, AgentConn());
        ASSERT_TRUE(AwaitClosed(session));
        for (const Testing::MsgPeerMessage& m : session->Messages())
            EXPECT_NE(8u, m.id) << "goodbye without an orderly close";
    }
}

TEST_F(GcGameLinkTest, ConnectThatNeverBecomesReadyEndsWithItsError) {
    struct Case {
        const char* name;
        std::function<void()> connect;
        uint32_t error;
    } const cases[] = {
        // First: it takes the peer's first session.
        {"server resets the connection before the key exchange ends",
         [this] {
             m_peer.SetDelay(60000);
             m_env.Run([&] { GcGameConnect(1, 2, m_server, 3, 4, 5); });
             Testing::MsgPeerSession* session = m_peer.WaitSession();
             ASSERT_NE(nullptr, session);
             ASSERT_TRUE(m_env.PumpUntil([] { return GcGetGameConn() != nullptr; }));
             session->Reset();
         },
         7},
        {"server refuses the client",
         [this] {
             m_peer.SetRefusal(88);
             m_env.Run([&] { GcGameConnect(1, 2, m_server, 3, 4, 5); });
         },
         88},
        {"nothing listens",
         [this] {
             m_env.Run([&] {
                 GcConnInit(ClosedPort());
                 GcGameConnect(1, 2, m_server, 3, 4, 5);
             });
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.connect();
        GcTesting::Posted result;
        ASSERT_TRUE(m_env.WaitPosted(EVT_GAME_CONNECT, &result));
        EXPECT_EQ(c.error, GcTesting::Dword(result.data, 0));
        EXPECT_TRUE(m_env.PumpUntil([&] { return !GcGetGameConn() && !GcGameIsConnecting(); }));
        EXPECT_EQ(nullptr, AgentConn());
        EXPECT_EQ(0u, m_env.CountPosted(EVT_LINK_CLOSED)) << "the link never was ready";
        m_peer.SetRefusal(0);
        m_peer.SetDelay(0);
        m_env.Run([&] { GcConnInit(m_peer.Port()); });
    }
    // The next connect is not held up by any of them.
    ConnectReady();
}

// A travel from one game server to the next: the new connect begins the old link's orderly close
// and is ready before that ends. The old link's end is told once, closed by the client, before the
// new link's connect result, so that the game is left before the next one arrives; its close timer
// and its own close leave the new link alone.
TEST_F(GcGameLinkTest, OldLinksCloseTimerLeavesTheNewLinkAlone) {
    Testing::MsgPeerSession* old = ConnectReady();
    ASSERT_NE(nullptr, old);
    ASSERT_TRUE(Await(old, 10));
    m_env.Run([&] { GcGameConnect(1, 2, m_server, 3, 4, 5); });
    ASSERT_TRUE(m_env.PumpUntil([&] { return m_env.CountPosted(EVT_GAME_CONNECT) > 0; }));
    std::vector<uint32_t> order;
    for (const GcTesting::Posted& p : m_env.PostedEvents())
        if (p.code == EVT_LINK_CLOSED || p.code == EVT_GAME_CONNECT)
            order.push_back(p.code);
    EXPECT_EQ((std::vector<uint32_t>{EVT_LINK_CLOSED, EVT_GAME_CONNECT}), order);
    GcTesting::Posted closed, connected;
    ASSERT_TRUE(m_env.WaitPosted(EVT_LINK_CLOSED, &closed));
    EXPECT_EQ(1u, GcTesting::Dword(closed.data, 0));
    ASSERT_TRUE(m_env.WaitPosted(EVT_GAME_CONNECT, &connected));
    EXPECT_EQ(0u, GcTesting::Dword(connected.data, 0));
    Testing::MsgPeerSession* fresh = m_peer.WaitSession();
    ASSERT_NE(nullptr, fresh);
    ASSERT_TRUE(Await(old, 8));
    CMsgConn* conn = nullptr;
    m_env.Run([&] { conn = GcGetGameConn(); });
    EXPECT_NE(nullptr, conn);
    EXPECT_EQ(conn, AgentConn());

    m_env.Advance(4000);
    ASSERT_TRUE(AwaitClosed(old));
    m_env.Advance(4000);
    EXPECT_FALSE(fresh->WaitClosed(100));
    FrameTime(fresh);
    fresh->Send({13, 55});
    ASSERT_TRUE(m_env.WaitPosted(EVT_PING));
    EXPECT_EQ(55u, GcGetPing(nullptr));
    m_env.Run([&] { EXPECT_EQ(conn, GcGetGameConn()); });
    EXPECT_EQ(conn, AgentConn());
    EXPECT_EQ(0u, EndCode());
    EXPECT_EQ(0u, m_env.CountPosted(EVT_LINK_CLOSED));
}

// The game of a replaced link was left as the new connect began: what the old server still sends
// before its link closes reaches no game module; the new server's messages do.
TEST_F(GcGameLinkTest, AReplacedLinksLateMessagesAreNotTaken) {
    Testing::MsgPeerSession* old = ConnectReady();
    ASSERT_NE(nullptr, old);
    ASSERT_TRUE(Await(old, 10));
    m_env.Run([&] { GcGameConnect(1, 2, m_server, 3, 4, 5); });
    ASSERT_TRUE(m_env.PumpUntil([&] { return m_env.CountPosted(EVT_GAME_CONNECT) > 0; }));
    Testing::MsgPeerSession* fresh = m_peer.WaitSession();
    ASSERT_NE(nullptr, fresh);
    ASSERT_TRUE(Await(old, 8));
    old->Send({14, 7, 8, reinterpret_cast<uintptr_t>(u"late"), reinterpret_cast<uintptr_t>(u"old")});
    old->Send({13, 77});
    // Its close comes after what it sent, and nothing of that was taken.
    m_env.Advance(4000);
    ASSERT_TRUE(AwaitClosed(old));
    EXPECT_EQ(0u, m_env.CountPosted(46));
    EXPECT_EQ(0u, m_env.CountPosted(EVT_PING));

    fresh->Send({14, 9, 8, reinterpret_cast<uintptr_t>(u"new"), reinterpret_cast<uintptr_t>(u"game")});
    GcTesting::Posted text;
    ASSERT_TRUE(m_env.WaitPosted(46, &text));
    EXPECT_EQ(9u, GcTesting::Dword(text.data, 0));
}

namespace {

void MilestoneNotified(const AgentNotification*) {}

void MilestoneFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &MilestoneNotified;
}

void SendWords(Testing::MsgPeerSession* session, const std::vector<uint32_t>& words) {
    session->SendRecord(words.data(), uint32_t(words.size() * 4));
}

}  // namespace

// A server script walks agents and sends their changes with a time message every 96 ms; the client
// ticks every 16 ms, and between the server's updates its async world must keep every agent on
// the script's route.
TEST_F(GcGameLinkTest, AgentsMoveBetweenServerUpdates) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
    const float rect[4] = {0, 0, 8192, 8192};
    m_env.Run([&] {
        AgentRegisterDef(1, &MilestoneFactory);
        AgentSetMapRect(rect);
    });
    Testing::MsgPeerSession* session = ConnectReady();
    ASSERT_NE(nullptr, session);

    constexpr uint32_t STEP = 96;
    constexpr uint32_t MARKER = 100;  // a standing agent whose team token marks each step as read
    constexpr uint32_t CONTROLLED = 50;
    Testing::AgentScript script;
    const float area[4] = {1000, 1000, 7000, 7000};
    script.AddWalkers(1, 12, area, 40 * STEP, 4242);
    script.Add(0, MARKER, 100, 100, 100);
    script.Add(0, CONTROLLED, 4000, 500, 200);
    uint32_t serverTime = 0;
    uint32_t marks = 0;
    // One server update: the time message, the script's events at the new time, the marker; the
    // client has read it all once the marker's token shows.
    auto update = [&](bool withTime) {
        const uint32_t from = serverTime;
        if (withTime) {
            serverTime += STEP;
            session->Send({30, STEP});
        }
        for (const std::vector<uint32_t>& words : script.Due(from, serverTime))
            SendWords(session, words);
        const uint32_t mark = ++marks;
        session->Send({47, MARKER, mark});
        return m_env.PumpUntil([&] {
            uint32_t seen = 0;
            m_env.Run([&] { seen = AgentIsValid(MARKER) ? AgentGetTeamToken(MARKER) : 0; });
            return seen == mark;
        });
    };
    float worst = 0;
    auto checkRoutes = [&] {
        m_env.Run([&] {
            const uint32_t now = AgentGetAsyncTime();
            for (uint32_t id : script.Ids()) {
                if (id == CONTROLLED)
                    continue;
                float x, y;
                ASSERT_TRUE(script.Where(id, now, &x, &y));
                AgentPosition pos;
                AgentGetPosition(&pos, id);
                worst = std::max(worst, std::hypot(pos.x - x, pos.y - y));
            }
        });
    };
    auto tick = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            m_env.Run([] { AgentTick(16); });
            checkRoutes();
        }
    };

    session->Send({31, 0});
    ASSERT_TRUE(update(false));
    for (uint32_t step = 0; step < 40; ++step) {
        ASSERT_TRUE(update(true));
        tick(STEP / 16);
    }
    // A remote copy may set out on a recorded leg up to its clock's lag early: the first correct
    // run stayed within 22.9 units.
    EXPECT_LE(worst, 25.0f);

    // The client moves its own agent at once; the server follows 2 updates later on the same line.
    const AgentPosition target{4000, 2500, 0, 0};
    uint32_t moveStart = 0;
    m_env.Run([&] {
        AgentMoveTo(CONTROLLED, target, 1.0f, 1, 0);
        moveStart = AgentGetAsyncTime();
    });
    script.Move(serverTime + 2 * STEP, CONTROLLED, target.x, target.y);
    for (uint32_t step = 0; step < 6; ++step) {
        ASSERT_TRUE(update(true));
        tick(STEP / 16);
    }
    m_env.Run([&] {
        AgentPosition pos;
        AgentGetPosition(&pos, CONTROLLED);
        // Still its own prediction: 200 units/s from its start, not the server's later one.
        EXPECT_NEAR(pos.y, 500 + 200 * float(AgentGetAsyncTime() - moveStart) * 0.001f, 2.0f);
    });

    // The server takes it sideways and stops it 400 units off the client's path: the prediction is
    // dropped and every agent is copied from the server's world.
    script.Move(serverTime + STEP, CONTROLLED, 5000, 600);
    script.Stop(serverTime + 22 * STEP, CONTROLLED);
    for (uint32_t step = 0; step < 24; ++step) {
        ASSERT_TRUE(update(true));
        tick(STEP / 16);
    }
    m_env.Run([&] {
        AgentPosition pos;
        AgentGetPosition(&pos, CONTROLLED);
        float x, y;
        ASSERT_TRUE(script.Where(CONTROLLED, AgentGetAsyncTime(), &x, &y));
        EXPECT_GT(x, 4350.0f);
        EXPECT_LE(std::hypot(pos.x - x, pos.y - y), 25.0f);
    });
    EXPECT_LE(worst, 25.0f);

    // Time messages withheld: one stall report, the async world stops by 3250 ms; the next time
    // message resumes it with one report.
    uint32_t stoppedAt = 0;
    for (uint32_t i = 0; i < 3300 / 16; ++i) {
        m_env.Run([] { AgentTick(16); });
        MsgQueueFlush(m_queue);
    }
    m_env.Run([&] { stoppedAt = AgentGetAsyncTime(); });
    m_env.Run([] { AgentTick(500); });
    m_env.Run([&] { EXPECT_EQ(stoppedAt, AgentGetAsyncTime()); });
    ASSERT_TRUE(Await(session, AGENT_MSG_CLOCK_STALLED));
    ASSERT_TRUE(update(true));
    m_env.Run([] { AgentTick(16); });
    ASSERT_TRUE(Await(session, AGENT_MSG_CLOCK_RESUMED));
    for (const Testing::MsgPeerMessage& m : session->Messages())
        EXPECT_NE(m.id, AGENT_MSG_CLOCK_STALLED);
}
