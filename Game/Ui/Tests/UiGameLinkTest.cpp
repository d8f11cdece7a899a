// The state driver against loopback login and game servers that play a session script over real
// sockets: a character enters the local server's explorable area through the login server's
// travel reply, the load screen shows while the game server connects, the map (the local server's
// own map file) loads, the server hands over the character and the game view shows; after the player arrived
// the server ends the link with code 7, the reconnect dialog offers the way back and Yes connects
// again from the record the arrival left. The login server's refusals of a travel reach the
// driver as connect results.
#include "Engine/Map/Map.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Tests/UiGameLink.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiReconnect.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/ReconnectRecordFixture.h"
#include "Testing/TempArchive.h"
#include "tools/ConstPlaceholders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace uigamelinktest {

// The walk: the travel reply names this server's game port; the game session puts Hero in the
// explorable map (kind 1), takes the client's languages, lets him arrive (the map's type is one
// the client arrives at, so it keeps its reconnect record),
// hands over his character (171) and, on the test's go (the client's observer-view request, 32),
// ends the link with code 7.
constexpr const char* kWalkSession = R"(protocol login
travel 41 game
keyed
1 0x5EED 3
on 41
9 $1 1 $3 $addr 3
3 $1 0
on 0
0 $1

protocol game
keyed
420 9 $map 1 1 0 0 0x1234 600.0 500.0 0 0 0 "Hero" 132223104000000000
409 9 $map 1 1 0 0
expect 145
398
171
expect 32
11 7
close
)";

// Refusals: the login server answers a travel to each of these maps with a result of its own.
constexpr const char* kRefusalSession = R"(protocol login
travel 41 game
keyed
1 0x5EED 3
on 41 when 3=$map5
3 $1 5
on 41 when 3=$map187
3 $1 187
on 41 when 3=$map106
3 $1 106
on 41
3 $1 45
on 0
0 $1
)";

// The screens the driver makes stand in as frames that only exist; the game view's module gives
// the spawn camera the warm-up render looks through.
const UiGameScreens SCREENS = {FrameDefProc, FrameDefProc, FrameDefProc, FrameDefProc,
                               FrameDefProc, FrameDefProc, FrameDefProc};
const UiGameViewApi VIEW = [] {
    UiGameViewApi api = {};
    api.spawnView = [](const Vec2& ground, float, Vec3* eye, Vec3* lookAt) {
        *eye = {ground.x, ground.y - 300.0f, -400.0f};
        *lookAt = {ground.x, ground.y, 0.0f};
    };
    api.viewProc = FrameDefProc;
    return api;
}();

std::vector<uint32_t> OutpostMaps(uint32_t count) {
    std::vector<uint32_t> maps;
    for (uint32_t id = 1; id < MISSIONS && maps.size() < count; ++id)
        if (ConstMissionGetClientData(id)->type == 2)
            maps.push_back(id);
    return maps;
}

class UiGameLinkTest : public UiGameLinkTesting::CUiGameLinkTest {
protected:
    void Serve(const char* script, const std::function<void(Testing::MsgPeerScript&)>& values) {
        CUiGameLinkTest::Serve(script, values, &SCREENS, &VIEW);
    }
    void Enter(uint32_t mapId) {
        static const uint8_t zero[16] = {};
        m_env.Run([&] { UiGameEnterWorld(m_game, mapId, zero, 1, 0, nullptr); });
    }
    HFrame Child(uint32_t code) {
        HFrame child = 0;
        m_env.Run([&] { child = FrameGetChild(m_game, code); });
        return child;
    }
    uint32_t State() {
        uint32_t state = 0;
        m_env.Run([&] { state = UiGetState(); });
        return state;
    }
};

TEST_F(UiGameLinkTest, EnterLoadPlayLoseTheLinkAndReconnect) {
    const uint32_t map = ConstPlaceholders::MAP_EXPLORABLE.map;
    ASSERT_NO_FATAL_FAILURE(Serve(kWalkSession, [&](Testing::MsgPeerScript& s) { s.SetValue("map", map); }));

    // Entering goes through the login server: the travel waits in its dialog.
    Enter(map);
    EXPECT_TRUE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    // The reply names the game server: the load screen shows while the client connects.
    ASSERT_TRUE(Until([] { return UiGetState() == UI_STATE_LOADING; }));
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    Testing::MsgPeerSession* game = m_server.Peer().WaitSession();
    ASSERT_TRUE(game);
    ASSERT_TRUE(Until([] { return MissionCliIsConnected(); }));

    // The map loads from the archive; the server hands over the character: the game view.
    ASSERT_TRUE(Until([] { return MapIsCreated(); }));
    ASSERT_TRUE(Until([] { return UiGetState() == UI_STATE_GAME; }));
    EXPECT_TRUE(Child(UI_GAME_CHILD_GAME_VIEW));
    ASSERT_TRUE(Until([&] { return MissionCliReconnectRecordMatches(m_player); }));

    // The server ends the link with code 7: the reconnect dialog, no countdown, no other screen.
    m_env.Run([] { CharCliSendObserverView(3); });
    ASSERT_TRUE(Until([&] { return FrameGetChild(m_game, UI_GAME_CHILD_RECONNECT) != 0; }));
    EXPECT_FALSE(Child(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR_LINK));
    m_env.Run([&] { EXPECT_FALSE(MapIsCreated()); });

    // Yes: the client connects again from the record; the load screen shows once more.
    m_env.Run([&] {
        FrameNotify(FrameGetChild(m_game, UI_GAME_CHILD_RECONNECT), DLG_RECONNECT_NOTIFY_YES, nullptr,
                    nullptr);
    });
    EXPECT_FALSE(Child(UI_GAME_CHILD_RECONNECT));
    EXPECT_EQ(uint32_t(UI_STATE_LOADING), State());
    ASSERT_TRUE(m_server.Peer().WaitSession());
    ASSERT_TRUE(Until([] { return MissionCliIsConnected(); }));
}

// Results 5 and 187 offer the reconnect while the player's record holds (with a countdown, the
// record kept); 106 opens the account editing with text 1260; others show the connect error.
TEST_F(UiGameLinkTest, TheLoginServersRefusalsShowTheirDialogs) {
    const std::vector<uint32_t> maps = OutpostMaps(4);
    ASSERT_EQ(4u, maps.size());
    ASSERT_NO_FATAL_FAILURE(Serve(kRefusalSession, [&](Testing::MsgPeerScript& s) {
        s.SetValue("map5", maps[0]);
        s.SetValue("map187", maps[1]);
        s.SetValue("map106", maps[2]);
    }));
    struct Case {
        uint32_t mapId;
        uint32_t result;
        uint32_t child;
    };
    for (const Case& c :
         {Case{maps[0], 5, UI_GAME_CHILD_RECONNECT}, Case{maps[1], 187, UI_GAME_CHILD_RECONNECT},
          Case{maps[2], 106, UI_GAME_CHILD_ERROR_ACCOUNT}, Case{maps[3], 45, UI_GAME_CHILD_ERROR_CONNECT}}) {
        m_env.Run([&] {
            UiGameShowPregame(m_game);
            Testing::ReconnectRecordFixture record;
            memcpy(record.playerKey, m_player, sizeof(m_player));
            record.mapId = c.mapId;
            Testing::PutReconnectRecord(m_archive, record);
        });
        Enter(c.mapId);
        ASSERT_TRUE(Until([&] { return FrameGetChild(m_game, c.child) != 0; })) << c.result;
        EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL)) << c.result;
        bool kept = false;
        m_env.Run([&] { kept = MissionCliReconnectRecordMatches(m_player); });
        EXPECT_EQ(c.child == UI_GAME_CHILD_RECONNECT, kept) << c.result;
        EXPECT_EQ(c.result == 106, Child(UI_GAME_CHILD_ACCOUNT_EDIT) != 0) << c.result;
    }
}

}  // namespace uigamelinktest
