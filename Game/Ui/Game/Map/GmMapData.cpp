/*
 * Answers the map window's questions about maps: where one lies on the world picture, which tags
 * and colour it gets, and which ports can be reached from it. Game state is read through the
 * function table s_state, which is the live game unless GmMapSetState swaps it. Map rows go
 * through Row, which asserts a valid id, and rectangles through ChooseRect, so the tag and marker
 * points agree on which one applies. Conversions between game positions and picture pixels flip y,
 * because game y grows upwards and picture y downwards.
 */
#include "Game/Ui/Game/Map/GmMapData.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/BitArray.h"
#include "Engine/Map/Map.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"

#include <cmath>

namespace {

constexpr uint32_t PORT_WORLD_MAP = 857;  // listed only beside another port of its world
constexpr uint32_t PORT_CHAPTERS = 5;
constexpr uint32_t NO_PORT_WORLD = 3;  // the first chapter's port is not offered from here
constexpr float MARKER_LIFT = 35.0f;   // a marker stands above its map's icon

uint32_t LiveActiveQuestMap() {
    uint32_t mapId = MISSIONS;
    // MISSIONS stands for no map. It is returned outright on failure, whatever the call left in
    // mapId.
    if (!CharCliQuestGetActive(nullptr, nullptr, &mapId))
        return MISSIONS;
    return mapId;
}

// Filled by position, so the order must match the fields of GmMapState.
const GmMapState s_live = {
    ConstMissionGetClientData,
    ConstMissionGetChapterData,
    MissionCliGetMap,
    MissionCliGetMapRegion,
    MissionCliIsObserver,
    CharCliGetLocationBits,
    CharCliControlledSummaryBit,
    GuildCliGetListingByte,
    LiveActiveQuestMap,
    MapGetRect,
    ConstMissionGetWorldMissions,
};
const GmMapState* s_state = &s_live;

const ConstMission& Row(uint32_t mapId) {
    ASSERT(mapId < MISSIONS);
    const ConstMission* row = s_state->mission(mapId);
    ASSERT(row);
    return *row;
}

bool IsZero(const uint32_t rect[4]) {
    return !rect[0] && !rect[1] && !rect[2] && !rect[3];
}

// Wider than IsZero: {10, 10, 10, 20} has no width and is empty, yet it is not zero.
bool IsEmpty(const uint32_t rect[4]) {
    return !(rect[0] < rect[2] && rect[1] < rect[3]);
}

// The kind of the current map, not of the row's map, decides which rectangle is preferred. The
// other one steps in when that is all zero, and may be zero itself.
void ChooseRect(uint32_t out[4], const ConstMission& row) {
    const bool outpost = s_state->mapKind() == MISSION_MAP_OUTPOST;
    const uint32_t* first = outpost ? row.rect : row.rect2;
    const uint32_t* second = outpost ? row.rect2 : row.rect;
    const uint32_t* chosen = IsZero(first) ? second : first;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = chosen[i];
}

}  // namespace

void GmMapSetState(const GmMapState* state) {
    // The pointer is kept, not a copy, so the table must stay alive until it is replaced; null
    // brings back the live game.
    s_state = state ? state : &s_live;
}

const GmMapState& GmMapGetState() {
    return *s_state;
}

Vec2* GmMapPointToWorld(Vec2* out, const uint32_t rect[4], const Vec2& pos) {
    // Without an area there is nothing to scale into, so every position falls on the rectangle's
    // corner.
    if (IsEmpty(rect)) {
        *out = {(float)rect[0], (float)rect[1]};
        return out;
    }
    Rect mapRect;
    s_state->mapRect(&mapRect);
    // The map's upper left corner (x0, y1) lands on rect[0], rect[1]. With rect[0] at 100, a
    // position two GM_MAP_PIXEL_UNITS right of x0 gives 102.
    out->x = (pos.x - mapRect.x0) / GM_MAP_PIXEL_UNITS + (float)rect[0];
    out->y = (mapRect.y1 - pos.y) / GM_MAP_PIXEL_UNITS + (float)rect[1];
    return out;
}

// Undoes GmMapPointToWorld for a rectangle that is not empty.
Vec2* GmMapWorldToPoint(Vec2* out, const uint32_t rect[4], const Vec2& pixel) {
    Rect mapRect;
    s_state->mapRect(&mapRect);
    out->x = mapRect.x0 + (pixel.x - (float)rect[0]) * GM_MAP_PIXEL_UNITS;
    out->y = mapRect.y1 - (pixel.y - (float)rect[1]) * GM_MAP_PIXEL_UNITS;
    return out;
}

void GmMapMissionGetRect(uint32_t out[4], uint32_t mapId) {
    ChooseRect(out, Row(mapId));
}

Vec2* GmMapMissionGetTagPoint(Vec2* out, uint32_t mapId) {
    const ConstMission& row = Row(mapId);
    // Both coordinates at 0 mean the map has no icon; the centre of its rectangle is used then.
    if (row.mapX || row.mapY) {
        *out = {(float)row.mapX, (float)row.mapY};
        return out;
    }
    uint32_t rect[4];
    ChooseRect(rect, row);
    // Converted before adding, which keeps the half: edges 10 and 15 give 12.5, where the marker's
    // integer version gives 12.
    out->x = ((float)rect[0] + (float)rect[2]) * 0.5f;
    out->y = ((float)rect[1] + (float)rect[3]) * 0.5f;
    return out;
}

// An infinite point means no marker. It is the answer for an invalid id, an empty current
// rectangle, a map of another world, or a map with neither icon nor rectangle.
Vec2* GmMapMissionGetMarkerPoint(Vec2* out, const uint32_t currentRect[4], uint32_t mapId) {
    *out = {INFINITY, INFINITY};
    if (mapId >= MISSIONS || IsEmpty(currentRect))
        return out;
    const ConstMission& row = Row(mapId);
    if (row.group != s_state->mapWorld())
        return out;
    // Picture y grows downwards, so subtracting the lift moves the marker up: an icon at 500 puts
    // it at 465.
    if (row.mapX || row.mapY) {
        *out = {(float)row.mapX, (float)row.mapY - MARKER_LIFT};
        return out;
    }
    uint32_t rect[4];
    ChooseRect(rect, row);
    if (!IsZero(rect))
        *out = {(float)((rect[0] + rect[2]) >> 1), (float)((rect[1] + rect[3]) >> 1)};
    return out;
}

uint32_t GmMapMissionGetTagFlags(uint32_t mapId) {
    const ConstMission* row = &Row(mapId);
    // A test map is judged by its successor. The id changes along with the row, so the unlock and
    // quest checks below also look at the successor.
    if (row->flags & GM_MAP_FLAG_TEST) {
        const ConstMission& testMissionData = *row;
        ASSERT(MISSIONS != testMissionData.successor);
        mapId = testMissionData.successor;
        row = &Row(mapId);
    }
    // The type sets which tags are possible; the checks after it can only take tags away.
    uint32_t candidates;
    switch (row->type) {
        case 2:
            candidates = GM_MAP_TAG_NAME;
            break;
        case 14:
            candidates = 0;
            break;
        case 17:
        case 18:
            candidates = GM_MAP_TAG_PLACE;
            break;
        default:
            candidates = GM_MAP_TAG_SELECTABLE | GM_MAP_TAG_PLACE | GM_MAP_TAG_NAME;
            break;
    }
    // Either the row's flag or the player's unlock bit is enough.
    const bool notUnlocked = !(row->flags & GM_MAP_FLAG_PORT_REACHED) && !s_state->unlockedMaps().Test(mapId);
    // A missing icon counts only for types that can show a place, so type 2 keeps its name without
    // one.
    const bool noIcon = (candidates & GM_MAP_TAG_PLACE) && !row->mapX && !row->mapY;
    const bool hidden = (row->flags & GM_MAP_FLAG_HIDDEN) || notUnlocked || noIcon;
    uint32_t result = 0;
    if ((candidates & GM_MAP_TAG_SELECTABLE) && !hidden)
        result |= GM_MAP_TAG_SELECTABLE;
    if ((candidates & GM_MAP_TAG_PLACE) && !hidden)
        result |= GM_MAP_TAG_PLACE;
    // The active quest's map keeps its name even when hidden: a locked map of a default type then
    // gets GM_MAP_TAG_NAME alone.
    if ((candidates & GM_MAP_TAG_NAME) && (!hidden || mapId == GmMapGetActiveQuestMapId()))
        result |= GM_MAP_TAG_NAME;
    return result;
}

uint32_t GmMapGetActiveQuestMapId() {
    return s_state->activeQuestMap();
}

uint32_t GmMapMissionGetAllegiance(uint32_t mapId) {
    const ConstMission& row = Row(mapId);
    if (row.group != GM_MAP_FRONTIER_WORLD)
        return GM_MAP_ALLEGIANCE_NONE;
    // A fixed allegiance in the row wins over the frontier's position.
    if (row.value11 != GM_MAP_ALLEGIANCE_NONE)
        return row.value11;
    if (!row.value10)
        return GM_MAP_ALLEGIANCE_NONE;
    // With value10 at 5, position 4 gives 1 and position 5 gives 0.
    return s_state->frontierPosition() < row.value10 ? 1 : 0;
}

uint32_t GmMapAllegianceGetColorId(uint32_t allegiance) {
    switch (allegiance) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 5;
    }
}

// The order of the list is part of the result: chapters 5 down to 1, then the first port, then
// PORT_WORLD_MAP. An observer gets an empty list, since it is cleared before that check.
void GmMapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList) {
    ASSERT(sourceWorld < WORLDS);
    ASSERT(portList);
    portList->Clear();
    if (s_state->observer())
        return;
    portList->ReserveAdd(PORT_CHAPTERS);
    const TBitArray& unlocked = s_state->unlockedMaps();
    const uint32_t firstPort = s_state->chapter(0)->maps[0];
    // With this bit set the first port is the sole chapter port offered, and its unlock bit is not
    // consulted.
    if (s_state->summaryBit11()) {
        if (sourceWorld != NO_PORT_WORLD && firstPort != MISSIONS)
            portList->Add(firstPort);
    } else {
        for (uint32_t chapter = PORT_CHAPTERS; chapter >= 1; --chapter) {
            const uint32_t port = s_state->chapter(chapter)->maps[0];
            if (port != MISSIONS && unlocked.Test(port))
                portList->Add(port);
        }
        // The first port needs no unlock of its own here, but it is added only beside another
        // unlocked port.
        if (portList->Count() && firstPort != MISSIONS)
            portList->Add(firstPort);
    }
    const uint32_t world857 = Row(PORT_WORLD_MAP).group;
    // One port in the same world is enough. The break follows at once, so the map is added at most
    // once and the loop does not go on over the grown list.
    for (uint32_t i = portList->Count(); i-- > 0;) {
        if (Row((*portList)[i]).group == world857) {
            if (unlocked.Test(PORT_WORLD_MAP))
                portList->Add(PORT_WORLD_MAP);
            break;
        }
    }
}

// Either an outpost or the map's own flag rules the trail out.
bool GmMapTrailAllowed(uint32_t mapKind, uint32_t mapFlags) {
    return mapKind != MISSION_MAP_OUTPOST && !(mapFlags & GM_MAP_FLAG_NO_TRAIL);
}
