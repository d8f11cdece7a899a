// Travel from the world map over real sockets against the local server's default session: the state
// driver enters the outpost through the login server, the world map opens over the game view with
// tags for the maps the server unlocked, a click on the mission map's tag opens its panel, Travel
// asks the game server for the panel's destination, the map closes half a second later, and the
// client reaches the mission map: the login server is asked for it, the game link connects again
// and its map loads. A double click on the tag takes the same road.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Map/Map.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/Map/GmMapInfo.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Tests/UiGameLink.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/TempArchive.h"
#include "tools/ConstPlaceholders.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace GmMapTravelLink {

// The game view's part here: it holds the world map and lets it go when the map asks to close.
uint32_t ViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GM_MAP_WORLD_CHILD && n->notifyId == GM_MAP_WORLD_NOTIFY_CLOSE)
            FrameDeleteQueued(n->childId);
    }
    return FrameDefProc(hdr, data, out);
}

// The screens the driver makes stand in as frames that only exist, but the game view.
const UiGameScreens SCREENS = {FrameDefProc, FrameDefProc, FrameDefProc, FrameDefProc,
                               ViewProc,     FrameDefProc, FrameDefProc};

const UiGameViewApi VIEW = [] {
    UiGameViewApi api = {};
    api.spawnView = [](const Vec2& ground, float, Vec3* eye, Vec3* lookAt) {
        *eye = {ground.x, ground.y - 300.0f, -400.0f};
        *lookAt = {ground.x, ground.y, 0.0f};
    };
    api.viewProc = ViewProc;
    return api;
}();

// Word n of a message record (word 0 is its id).
uint32_t Word(const Testing::MsgPeerMessage& message, size_t n) {
    uint32_t value = 0;
    if (4 * n + 4 <= message.record.size())
        std::memcpy(&value, message.record.data() + 4 * n, 4);
    return value;
}

class WorldMapTravelTest : public UiGameLinkTesting::CUiGameLinkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CUiGameLinkTest::SetUp());
        // Leaving the outpost forgets its items, as the program's leave-game steps do, so the
        // mission's own inventory places its items afresh.
        MissionCliSetLeaveGameProc(MISSION_LEAVE_ITEM, ItemCliReset);
        for (const auto& [fileId, bytes] : UiTesting::ArtFiles())
            m_archive.Put(fileId, bytes);
        ASSERT_NO_FATAL_FAILURE(Serve());
    }
    void TearDown() override {
        // Every message the servers sent was one the client took.
        for (const Testing::LogLine& line : m_log.Lines())
            EXPECT_EQ(std::string::npos, line.text.find("rejected")) << line.text;
        CUiGameLinkTest::TearDown();
        MissionCliSetLeaveGameProc(MISSION_LEAVE_ITEM, nullptr);
        ItemCliReset();
    }

    // The default session with the item side, its travel requests recorded; the client's links
    // and the state driver started, the login server's hello in.
    void Serve() {
        CUiGameLinkTest::Serve(
            VhServerDefaultScript(),
            [this](Testing::MsgPeerScript& script) {
                VhServerAddInventories(&script);
                VhServerOnMessage(&script, GC_PROTOCOL_LOGIN, 41,
                                  [this](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                                      std::lock_guard<std::mutex> guard(m_lock);
                                      m_loginTravels.push_back(message);
                                  });
                VhServerOnMessage(&script, GC_PROTOCOL_GAME, 177,
                                  [this](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                                      std::lock_guard<std::mutex> guard(m_lock);
                                      m_gameTravels.push_back(message);
                                  });
            },
            &SCREENS, &VIEW);
    }
    // The state driver plays in the map of the game session that ran the server's programs-th
    // program to its end (the login session's is the first): its game view shows, the map is
    // loaded and the server's unlocked maps have arrived.
    void PlayIn(uint32_t mapId, uint32_t programs) {
        ASSERT_TRUE(m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                return m_server.Script().Finished() >= programs;
            },
            120000))
            << "program " << programs;
        ASSERT_TRUE(Until([&] {
            return UiGetState() == UI_STATE_GAME && MissionCliGetMapId() == mapId && MapIsCreated() &&
                   FrameGetChild(m_game, UI_GAME_CHILD_GAME_VIEW) != 0 &&
                   CharCliGetLocationBits().Test(VhServerSecondOutpostMap());
        })) << "map "
            << mapId << " state " << Probe([] { return UiGetState(); }) << " in map "
            << Probe([] { return MissionCliGetMapId(); }) << " loaded "
            << Probe([] { return MapIsCreated(); }) << " view "
            << Probe([&] { return FrameGetChild(m_game, UI_GAME_CHILD_GAME_VIEW); });
    }
    // The world map over the game view, as the game view opens it.
    HFrame OpenWorldMap() {
        HFrame map = 0;
        m_env.Run([&] {
            const HFrame view = FrameGetChild(m_game, UI_GAME_CHILD_GAME_VIEW);
            FrameSetRect(view, {0, 0}, {1000, 800});
            map = GmMapWorldShow(view, true);
            FrameSetRect(map, {0, 0}, {1000, 800});
            FrameLayoutRun();
            FrameTimersRun(0);
            FrameLayoutRun();
        });
        return map;
    }
    // The left button on a tag's icon, once or twice.
    static void ClickTag(HFrame map, uint32_t mapId, bool twice) {
        const HFrame tag = FrameGetChild(map, GM_MAP_WORLD_CHILD_TAG_FIRST + mapId);
        ASSERT_TRUE(tag) << "no tag for map " << mapId;
        const HFrame icon = FrameGetChild(tag, GM_MAP_LOCATION_CHILD_ICON);
        ASSERT_TRUE(icon);
        FrameMouseMsg m = {};
        m.flags = twice ? 1 : 0;
        FrameSendInternal(Frame::FromId(icon), FRAME_MSG_MOUSE_DOWN, &m, nullptr);
    }
    // The map asks its host to close it half a second after the request, not before; the host lets
    // it go.
    static void ClosesHalfASecondLater(HFrame view, HFrame map) {
        FrameTimersRun(0);
        FrameTimersRun(0.49f);
        EXPECT_TRUE(FrameIsValid(map));
        FrameRunQueuedDeletes();
        EXPECT_EQ(map, FrameGetChild(view, GM_MAP_WORLD_CHILD)) << "still open at 0.49 s";
        FrameTimersRun(0.02f);
        FrameRunQueuedDeletes();
        EXPECT_EQ(0u, FrameGetChild(view, GM_MAP_WORLD_CHILD)) << "gone at 0.51 s";
    }
    // The mission map is reached: the login server was asked for it and the client plays there, in
    // its game.
    void ReachesTheMission() {
        ASSERT_TRUE(Until([&] {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_loginTravels.size() >= 2;
        }));
        {
            std::lock_guard<std::mutex> guard(m_lock);
            EXPECT_EQ(Mission(), Word(m_loginTravels[1], 3)) << "the login server is asked for the map";
        }
        ASSERT_NO_FATAL_FAILURE(PlayIn(Mission(), 3));
        m_env.Run([&] { EXPECT_EQ(MISSION_MAP_GAME, MissionCliGetMap()); });
    }
    // The world map in the first outpost, with tags for the outpost and the mission map.
    HFrame OpenInOutpost() {
        static const uint8_t zero[16] = {};
        m_env.Run([&] { UiGameEnterWorld(m_game, VhServerOutpostMap(), zero, 1, 0, nullptr); });
        EXPECT_NO_FATAL_FAILURE(PlayIn(VhServerOutpostMap(), 2));
        const HFrame map = OpenWorldMap();
        m_env.Run([&] {
            GmMapWorldInfo info = {};
            ASSERT_TRUE(GmMapWorldGetInfo(map, &info));
            EXPECT_EQ(ConstMissionGetClientData(VhServerOutpostMap())->group, info.world);
            EXPECT_TRUE(FrameGetChild(map, GM_MAP_WORLD_CHILD_TAG_FIRST + VhServerOutpostMap()));
            EXPECT_TRUE(FrameGetChild(map, GM_MAP_WORLD_CHILD_TAG_FIRST + Mission()));
        });
        return map;
    }
    static uint32_t Mission() { return ConstPlaceholders::MAP_MISSION.map; }

    std::mutex m_lock;  // the handlers run on the peer's thread
    std::vector<Testing::MsgPeerMessage> m_loginTravels;
    std::vector<Testing::MsgPeerMessage> m_gameTravels;
};

// The map is opened by a call on a stub game view and its buttons pressed by notification; the
// tour takes the same road through the running program's keys and clicks.
TEST_F(WorldMapTravelTest, TheTravelButtonOfATagsPanelReachesTheMissionOverTheLinks) {
    const HFrame map = OpenInOutpost();
    ASSERT_TRUE(map);
    GmMapInfoDestination destination = {};
    m_env.Run([&] {
        // A click on the mission map's tag opens its panel, headed for it.
        ClickTag(map, Mission(), false);
        const HFrame panel = FrameGetChild(map, GM_MAP_WORLD_CHILD_INFO);
        ASSERT_TRUE(panel);
        FrameSendMsg(panel, GM_MAP_INFO_MSG_GET_DESTINATION, nullptr, &destination);
        EXPECT_EQ(Mission(), destination.mapId);
        EXPECT_EQ(0, destination.district) << "any district";

        // Travel: the request leaves, and the map closes itself half a second later.
        FrameNotify(FrameGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL), FRAME_NOTIFY_EX, nullptr, nullptr);
        ClosesHalfASecondLater(FrameGetChild(m_game, UI_GAME_CHILD_GAME_VIEW), map);
    });

    // The game server hears the panel's destination; the login server is asked for the map.
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_gameTravels.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const Testing::MsgPeerMessage& asked = m_gameTravels[0];
        EXPECT_EQ(Mission(), Word(asked, 1));
        EXPECT_EQ(uint32_t(destination.territory), Word(asked, 2));
        EXPECT_EQ(uint32_t(destination.district), Word(asked, 3));
        EXPECT_EQ(destination.language, Word(asked, 4));
    }
    ASSERT_NO_FATAL_FAILURE(ReachesTheMission());
}

// A double click on the tag takes the same road without the panel: any district.
TEST_F(WorldMapTravelTest, ADoubleClickOnATagTravelsTheSameRoad) {
    const HFrame map = OpenInOutpost();
    ASSERT_TRUE(map);
    m_env.Run([&] {
        ClickTag(map, Mission(), true);
        EXPECT_FALSE(FrameGetChild(map, GM_MAP_WORLD_CHILD_INFO));
        ClosesHalfASecondLater(FrameGetChild(m_game, UI_GAME_CHILD_GAME_VIEW), map);
    });
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_gameTravels.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(Mission(), Word(m_gameTravels[0], 1));
        EXPECT_EQ(0u, Word(m_gameTravels[0], 3));
    }
    ASSERT_NO_FATAL_FAILURE(ReachesTheMission());
}

}  // namespace GmMapTravelLink
