// The world map on the real frame system with the controls' placeholder art: a fixture world of
// map rows, the character's progress, and the game state the frame reads, all set by the tests.
#pragma once

#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapTagFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <cmath>
#include <memory>
#include <vector>

namespace GmMapWorldTesting {

// Plain values behind the state callbacks. They are read afresh on each call, so a test can change
// a field while the map is open and the next query sees it.
struct Game {
    uint32_t rect[4] = {0, 0, 4096, 3072};
    uint32_t currentMap = MISSIONS;
    uint32_t currentType = 2;
    uint32_t currentFlags = 0;
    bool hasPlayer = false;
    Vec2 player = {0, 0};
    bool gameMaster = false;
    Vec2 camera = {0, 1};
    bool quest = false;
    uint32_t questId = 0;
    Vec2 questPos = {INFINITY, INFINITY};
    uint32_t questMap = MISSIONS;
    int32_t territory = 2;
    uint32_t language = 3;
    uint32_t ownHall = MISSIONS;
    uint8_t guildData[16] = {7, 7, 7, 7};
    std::vector<Vec2> moves;
};

// Registers the state table for its own lifetime and gives tests the Game through operator->. Only
// one may live at a time: s_game is shared, and any instance's destructor clears both it and the
// registered state.
class GameScope {
public:
    GameScope() {
        s_game = m_game.get();
        // The table is static because its address is handed over and must outlive the constructor.
        // The lambdas capture nothing, so they reach the values through s_game; their order must
        // match the members of GmMapWorldState.
        static const GmMapWorldState state = {
            [](uint32_t, uint32_t out[4]) -> const uint32_t* {
                std::copy(s_game->rect, s_game->rect + 4, out);
                return out;
            },
            [] { return s_game->currentMap; },
            [] { return s_game->currentType; },
            [] { return s_game->currentFlags; },
            [](Vec2* out) {
                *out = s_game->player;
                // The position is written even when there is no player; the return value tells
                // whether it counts.
                return s_game->hasPlayer;
            },
            [] { return s_game->gameMaster; },
            [] { return s_game->camera; },
            [](uint32_t* id, Vec2* pos, uint32_t* map) {
                *id = s_game->questId, *pos = s_game->questPos, *map = s_game->questMap;
                return s_game->quest;
            },
            [](uint32_t, int32_t* territory, uint32_t* language) {
                *territory = s_game->territory, *language = s_game->language;
            },
            [] { return s_game->ownHall; },
            []() -> const uint8_t* { return s_game->guildData; },
            [](const Vec2& p) { s_game->moves.push_back(p); },
        };
        GmMapWorldSetState(&state);
    }
    ~GameScope() {
        GmMapWorldSetState(nullptr);
        s_game = nullptr;
    }
    GameScope(const GameScope&) = delete;
    GameScope& operator=(const GameScope&) = delete;
    Game* operator->() { return m_game.get(); }

private:
    static inline Game* s_game = nullptr;
    // Initialised before the constructor body runs, so s_game gets a valid pointer.
    std::unique_ptr<Game> m_game = std::make_unique<Game>();
};

// A host that records the world map's requests to close.
inline uint32_t s_closeRequests = 0;
// Counts only a close notification from the child with the world map's code, then passes every
// message on to the default handling.
inline uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GM_MAP_WORLD_CHILD && n->notifyId == GM_MAP_WORLD_NOTIFY_CLOSE)
            ++s_closeRequests;
    }
    return FrameDefProc(hdr, data, out);
}

class WorldMapTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        DistrictCountsCreate();  // the panel's district chooser reads the counts
        // The counter is a global that outlives each test, so it is cleared here.
        s_closeRequests = 0;
        m_host = FrameCreate(m_parent, 0, 1, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, {0, 0}, {1000, 800});
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        m_sink->Listen(UI_MSG_DISTRICT_TRAVEL, 4);
        m_sink->Listen(UI_MSG_TRAVEL_TO_KEY, 4);
        m_sink->Listen(UI_MSG_TRAVEL_NO_MAP);
    }
    void TearDown() override {
        // The map is 0 if the test never opened it, and may already be gone if the test destroyed
        // it.
        if (m_map && FrameIsValid(m_map))
            FrameDestroy(m_map);
        FrameDestroy(m_host);
        m_sink.reset();
        DistrictCountsDestroy();
        UiTest::TearDown();
    }
    // A map of world 0 with a tag point, unlocked.
    ConstMission& AddMap(uint32_t mapId, uint32_t x, uint32_t y, uint32_t type = 5, uint32_t world = 0) {
        m_world->AddToWorld(mapId, world);
        ConstMission& row = m_world->Row(mapId);
        row.type = type;
        row.mapX = x;
        row.mapY = y;
        // Name and description ids follow from the map id: map 10 gets 110 and 210. Maps whose ids
        // differ by 100 would share an id, as map 110's name is also 210.
        row.name = 100 + mapId;
        row.description = 200 + mapId;
        m_world->unlocked.SetBit(mapId);
        return row;
    }
    // The world number travels inside the creation pointer. The map is laid out and updated once
    // before it is returned; m_map keeps only the latest one opened.
    HFrame Open(uint32_t world = 0) {
        m_map = FrameCreate(m_host, GM_MAP_WORLD_STYLE, GM_MAP_WORLD_CHILD, GmMapWorldProc,
                            reinterpret_cast<void*>(uintptr_t(world)), nullptr);
        FrameSetRect(m_map, {0, 0}, {1000, 800});
        Tick(0);
        Update(0.016f);
        return m_map;
    }
    void Update(float seconds) {
        FrameUpdateMsg msg = {seconds, seconds};
        Send(m_map, FRAME_MSG_UPDATE, &msg);
        Tick(seconds);
    }
    // Advances in small steps so that every phase boundary is seen.
    void Run(float seconds) {
        // The small margin keeps float rounding from adding a step: 0.03 gives three updates. A
        // part step is rounded up, so 0.025 also gives three.
        for (float t = 0; t < seconds - 1e-6f; t += 0.01f)
            Update(0.01f);
    }
    GmMapWorldInfo Info() {
        GmMapWorldInfo info = {};
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(GmMapWorldGetInfo(m_map, &info));
        return info;
    }
    // A mouse message at frame pixel p (the world map takes -1..1 over its rectangle).
    void Mouse(uint32_t msg, Vec2 p, uint32_t button = 0, uint32_t held = 0, uint32_t flags = 0) {
        FrameMouseMsg m = {};
        m.button = button;
        m.flags = flags;
        // The divisors are half of the 1000 by 800 rectangle set in Open and must change with it:
        // pixel (500, 400) becomes (0, 0), and (1000, 800) becomes (1, 1).
        m.x = p.x / 500.0f - 1;
        m.y = p.y / 400.0f - 1;
        m.buttonState = held;
        Send(m_map, msg, &m);
    }
    void Key(uint32_t key, uint32_t modifiers = 0) {
        FrameKeyMsg k = {key, 0, modifiers};
        Send(m_map, FRAME_MSG_KEY_DOWN, &k);
    }
    HFrame Tag(uint32_t mapId) { return FrameGetChild(m_map, GM_MAP_WORLD_CHILD_TAG_FIRST + mapId); }
    // The press goes straight to the tag's icon, not through the map. A missing icon ends only
    // this helper, with the test marked failed; the caller runs on.
    void ClickTag(uint32_t mapId, bool twice = false) {
        const HFrame icon = FrameGetChild(Tag(mapId), GM_MAP_LOCATION_CHILD_ICON);
        ASSERT_TRUE(icon) << mapId;
        FrameMouseMsg m = {};
        m.flags = twice ? 1 : 0;
        Send(icon, FRAME_MSG_MOUSE_DOWN, &m);
    }

    // These scopes are built before SetUp and destroyed after TearDown, so their state is still in
    // place while the map's frames are destroyed.
    GmMapTesting::WorldScope m_world;
    GmMapTagTesting::TagStateScope m_tags;
    GameScope m_game;
    HFrame m_host = 0;
    HFrame m_map = 0;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

}  // namespace GmMapWorldTesting
