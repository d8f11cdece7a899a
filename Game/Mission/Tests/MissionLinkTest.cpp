// The mission client over a real game link to a loopback game server: connect from a reconnect
// record, the map load, the language report, the player's arrival writing the record, the server
// closing with end code 7, and a second connect from the record it kept.
#include "Base/Os/SysInfo.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace missionlinktest {

// The first map of type 2, or MISSIONS if the table has none; callers assert on that before using
// it as an id.
uint32_t OutpostMap() {
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == 2)
            return id;
    return MISSIONS;
}

// The peer plays both the login and the game server on one loopback port. The tests call the
// mission client inside m_env.Run and take results out through captured locals; waiting goes
// through m_env, which keeps the client running meanwhile.
class MissionLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        GcTesting::ServeGameProtocol(m_peer);
        const MissionTest::Rows rows = MissionTest::TableRows();
        GcTesting::ServeGameRows(m_peer, rows.send, rows.sendCount, rows.recv, rows.recvCount);
        GcTesting::ServeLoginProtocol(m_peer);
        // The port is known only once the peer listens, and both the server address and the game
        // link are made from it.
        m_port = m_peer.Listen();
        ASSERT_TRUE(AddrFromString(&m_server, u"127.0.0.1", m_port));
        m_env.Run([&] {
            m_queue = GcTesting::StartGameLink(m_port, GcTesting::OneProcessorSystem);
            MissionCliSetLinkOps(&MissionTest::GameLinkOps());
            MissionCliStartGameEvents();
            // Made inside Run and held by pointer so that TearDown can destroy it inside
            // StopGameLink's callback, instead of leaving it to the fixture's destructor.
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            // Answers the map load in the interface's place and keeps the words of the request for
            // the test to compare.
            m_sink->Listen(UI_MSG_MAP_LOAD, [](const void* data, Testing::FrameMsgHeard* heard) {
                heard->words = MissionTest::AnswerMapLoad(data);
            });
        });
    }
    // The login commands are unregistered only if the test registered them, which m_login records.
    void TearDown() override {
        GcTesting::StopGameLink(m_env, m_queue, [&] {
            if (m_login)
                GcAuthCmdUnregister();
            GcConnSetLoginServer(u"");
            m_sink.reset();
            MissionCliSetLinkOps(nullptr);
        });
    }
    bool Await(Testing::MsgPeerSession* session, uint32_t id, Testing::MsgPeerMessage* message = nullptr) {
        return GcTesting::AwaitMessage(m_env, m_queue, session, id, message);
    }
    // Asks the archive for the file itself, so it shows what a restarted client would find, not
    // what this one remembers.
    bool RecordKept() {
        bool kept = false;
        m_env.Run([&] { kept = ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0); });
        return kept;
    }
    bool Connected() {
        bool connected = false;
        m_env.Run([&] { connected = MissionCliIsConnected(); });
        return connected;
    }

    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_archive;
    Testing::MsgPeer m_peer;
    uint16_t m_port = 0;
    NetAddr m_server = {};
    MsgQueue* m_queue = nullptr;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
    bool m_login = false;
};

TEST_F(MissionLinkTest, ConnectsMapLoadsReportsAndReconnectsFromTheRecord) {
    ASSERT_NE(nullptr, m_archive.Archive());
    const uint32_t outpost = OutpostMap();
    ASSERT_LT(outpost, MISSIONS);
    // The record of an earlier run names the loopback server.
    m_env.Run([&] {
        // Emptied first, so nothing but the values set below reaches the record.
        MissionConnect& connect = MissionCliTravel().connect;
        connect = {};
        connect.gameTypeWord = 1;
        connect.mapId = outpost;
        connect.arrivalFlag = 1;
        // The block holds the family in bytes 0 and 1, the port in 2 and 3 and the address in 4 to
        // 7, copied as NetAddr stores them.
        std::memcpy(connect.serverBlock, &m_server.family, 2);
        std::memcpy(connect.serverBlock + 2, &m_server.port, 2);
        std::memcpy(connect.serverBlock + 4, &m_server.address, 4);
        // The record has to be written before the reconnect, which takes the server from it.
        MissionCliWriteReconnectRecord();
        EXPECT_TRUE(MissionCliReconnect());
    });
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_CONNECT));
    Testing::MsgPeerSession* session = m_peer.WaitSession();
    ASSERT_NE(nullptr, session);
    ASSERT_TRUE(m_env.PumpUntil([&] { return Connected(); }));

    // The map load: the interface answers that it loads the map.
    const uint64_t serverTime = 132223104000000000ull;
    // Names and 64-bit times travel as pointers in the message's words, so serverTime has to stay
    // alive until the later sends that reuse it.
    session->Send({420, 9, outpost, MISSION_MAP_OUTPOST, 1, 0, 0, 0x1234, 0, 0, 0, 0, 0, uintptr_t(u"Hero"),
                   uintptr_t(&serverTime)});
    ASSERT_TRUE(m_env.PumpUntil([&] { return !m_sink->Heard().empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{outpost, MISSION_MAP_OUTPOST}), m_sink->Heard()[0].words);

    // The map is known: the languages go out.
    session->Send({409, 9, outpost, MISSION_MAP_OUTPOST, 1, 0, 0});
    Testing::MsgPeerMessage languages;
    ASSERT_TRUE(Await(session, 145, &languages));
    EXPECT_EQ(3, languages.record[4]);
    EXPECT_EQ(2, languages.record[8]);

    // A map load within the session answers with the client id that message 10 carried.
    Testing::MsgPeerMessage system, loaded;
    ASSERT_TRUE(Await(session, 10, &system));
    session->Send({405, 0x1234, 0, 0, 0, 0, 0, uintptr_t(&serverTime)});
    ASSERT_TRUE(Await(session, 144, &loaded));
    // Four bytes come before the 16-byte client id, hence the offset of 4 in both records.
    ASSERT_EQ(20u, loaded.record.size());
    EXPECT_EQ(0, std::memcmp(system.record.data() + 4, loaded.record.data() + 4, 16));
    // Two blank ids would also compare equal, so the id must have a byte that is not zero.
    EXPECT_NE(std::vector<uint8_t>(16, 0),
              std::vector<uint8_t>(loaded.record.begin() + 4, loaded.record.end()));

    // Arrived: the record is rewritten; the server ends the link with code 7 and it stays.
    m_env.Run([] { MissionCliDeleteReconnectRecord(); });
    // The record was deleted just above, so its presence after this message can only come from the
    // arrival.
    session->Send({398});
    ASSERT_TRUE(m_env.PumpUntil([&] { return RecordKept(); }));
    session->Send({11, 7});
    // Flushed before closing so that the message with the end code goes out ahead of the close.
    session->Flush();
    session->Close();
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_LINK_CLOSED));
    ASSERT_TRUE(m_env.PumpUntil([&] { return !Connected(); }));
    EXPECT_TRUE(RecordKept());
    uint32_t mapId = 0;
    m_env.Run([&] { mapId = MissionCliGetMapId(); });
    // Losing the link also clears the current map: MISSIONS is the answer for no map.
    EXPECT_EQ(MISSIONS, mapId);

    // A restarted client connects from the record.
    m_env.Run([&] { EXPECT_TRUE(MissionCliReconnect()); });
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_CONNECT));
    // A new session at the peer shows that a second link was really opened.
    ASSERT_NE(nullptr, m_peer.WaitSession());
    ASSERT_TRUE(m_env.PumpUntil([&] { return Connected(); }));
}

// The login server answers a map travel with this game server; the client connects to it.
TEST_F(MissionLinkTest, TravelThroughTheLoginServerConnectsToTheServerItNames) {
    const uint32_t outpost = OutpostMap();
    ASSERT_LT(outpost, MISSIONS);
    const std::string text = "127.0.0.1:" + std::to_string(m_port);
    // Widening one character at a time works because digits, dots and the colon are plain ASCII.
    const std::u16string server(text.begin(), text.end());
    // Set before registering, so TearDown still unregisters if an assert below ends the test
    // early.
    m_login = true;
    m_env.Run([&] {
        GcAuthCmdRegister();
        GcConnSetLoginServer(server.c_str());
        GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
    });
    Testing::MsgPeerSession* login = nullptr;
    // Polled with 0 inside the pump, so the client gets to run between tries and can finish
    // connecting.
    ASSERT_TRUE(m_env.PumpUntil([&] { return (login = m_peer.WaitSession(0)) != nullptr; }));
    ASSERT_TRUE(Await(login, 2));
    login->Send({1, 0x5EED, 3});
    // The travel request below waits for this event, which follows the server's first reply.
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO));

    m_env.Run([&] {
        MissionCliSetPlayerName(u"Hero");
        MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 0, -1);
    });
    Testing::MsgPeerMessage request;
    ASSERT_TRUE(Await(login, 41, &request));
    // The client's transaction number sits at offset 4 of the request. Both replies have to repeat
    // it to be matched to this travel.
    const uint32_t trans = GcTesting::Dword(request.record, 4);
    EXPECT_EQ(outpost, GcTesting::Dword(request.record, 12));
    // Same layout as the record's server block, with the port's high byte first: port 8080 is
    // 0x1F90 and gives 1F 90. The remaining 16 bytes are zero.
    const uint8_t address[24] = {2, 0, uint8_t(m_port >> 8), uint8_t(m_port), 127, 0, 0, 1};
    login->Send({9, trans, 1, outpost, uintptr_t(address), 3});
    login->Send({3, trans, 0});
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_SERVER));
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_GAME_CONNECT));
    ASSERT_TRUE(m_env.PumpUntil([&] { return Connected(); }));
    // The login session was already taken above, so this one is the game link.
    Testing::MsgPeerSession* game = m_peer.WaitSession();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(64u, game->Header().size());
    uint32_t arrival = 0;
    m_env.Run([&] { arrival = MissionCliTravel().connect.arrivalFlag; });
    // Travel sets the same arrival flag that the first test puts into its record by hand.
    EXPECT_EQ(1u, arrival);
}

}  // namespace missionlinktest
