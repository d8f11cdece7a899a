// Placeholder map rows and game state behind GmMapState, so that the world map's rules can be
// exercised on rows shaped for each case.
#pragma once

#include "Base/Rtl/BitArray.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapData.h"

#include <memory>
#include <vector>

namespace GmMapTesting {

// What the callbacks of WorldScope read. They look at it on each call, so a field changed in the
// middle of a test takes effect at once.
struct World {
    ConstMission rows[MISSIONS]{};
    ConstMissionChapter chapters[6]{};
    std::vector<uint32_t> worldMaps[WORLDS];
    TBitArray unlocked;
    uint32_t mapKind = 1;
    uint32_t mapWorld = 0;
    bool observer = false;
    uint32_t summaryBit11 = 0;
    uint32_t frontierPosition = 0;
    uint32_t activeQuestMap = MISSIONS;
    Rect mapRect{};

    // Zero is a valid map id, so links that lead nowhere must hold MISSIONS instead of the zero
    // they start with.
    World() {
        for (ConstMission& row : rows)
            row.successor = MISSIONS;
        for (ConstMissionChapter& chapter : chapters)
            chapter.maps[0] = chapter.maps[1] = chapter.maps[2] = MISSIONS;
    }
    ConstMission& Row(uint32_t mapId) { return rows[mapId]; }
    // Keeps the row's group and the world's list in step. Adding a map twice lists it twice.
    void AddToWorld(uint32_t mapId, uint32_t world) {
        rows[mapId].group = world;
        worldMaps[world].push_back(mapId);
    }
};

// Installs a World for its lifetime.
class WorldScope {
public:
    // The callbacks capture nothing and reach the world through s_world, so one static table
    // serves each scope in turn. Scopes must not overlap: the second would replace the first, and
    // its end would uninstall both.
    WorldScope() {
        s_world = m_world.get();
        static const GmMapState state = {
            [](uint32_t id) -> const ConstMission* { return &s_world->rows[id]; },
            [](uint32_t c) -> const ConstMissionChapter* { return &s_world->chapters[c]; },
            [] { return s_world->mapKind; },
            [] { return s_world->mapWorld; },
            [] { return s_world->observer; },
            []() -> const TBitArray& { return s_world->unlocked; },
            [] { return s_world->summaryBit11; },
            [] { return s_world->frontierPosition; },
            [] { return s_world->activeQuestMap; },
            [](Rect* out) {
                *out = s_world->mapRect;
                return out;
            },
            [](uint32_t world, uint32_t* count) -> const uint32_t* {
                *count = (uint32_t)s_world->worldMaps[world].size();
                // Points into the vector, so a later AddToWorld on the same world may leave it
                // dangling.
                return s_world->worldMaps[world].data();
            },
        };
        GmMapSetState(&state);
    }
    // The state goes first, because its callbacks dereference s_world.
    ~WorldScope() {
        GmMapSetState(nullptr);
        s_world = nullptr;
    }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;
    World& operator*() { return *m_world; }
    World* operator->() { return m_world.get(); }

private:
    static inline World* s_world = nullptr;
    std::unique_ptr<World> m_world = std::make_unique<World>();
};

}  // namespace GmMapTesting
