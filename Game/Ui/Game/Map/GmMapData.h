// What the world map knows of worlds and maps: the conversion between a game position in the
// current map and a pixel of the world picture, where each map's tag and each quest marker in
// another map goes, which tags show and take clicks, a map's faction in the two-faction world and
// the ports from which the player can sail to other worlds.
//
// World-map pixels run x to the right and y downward from the picture's top-left corner; game
// positions run y upward. Plain functions without state of their own: they read the built-in map
// tables and the mirrored game state through GmMapState, which tests replace.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

class TBitArray;
struct ConstMission;
struct ConstMissionChapter;

constexpr float GM_MAP_PIXEL_UNITS = 96.0f;  // game units per world-map pixel

// Tag flags (GmMapMissionGetTagFlags).
constexpr uint32_t GM_MAP_TAG_SELECTABLE = 1;
constexpr uint32_t GM_MAP_TAG_PLACE = 2;
constexpr uint32_t GM_MAP_TAG_NAME = 4;

// Allegiances of the two-faction world: 0 and 1 the factions, 4 none.
constexpr uint32_t GM_MAP_ALLEGIANCE_NONE = 4;
constexpr uint32_t GM_MAP_FRONTIER_WORLD = 2;

// Map row flags read here.
constexpr uint32_t GM_MAP_FLAG_HIDDEN = 0x20;
constexpr uint32_t GM_MAP_FLAG_PORT_REACHED = 0x10000;
constexpr uint32_t GM_MAP_FLAG_NO_TRAIL = 0x40000;
constexpr uint32_t GM_MAP_FLAG_TEST = 0x8000000;

// The map rows and the game state the functions read. Every member is set; GmMapSetState(nullptr)
// restores the live sources (the built-in tables and the game-state clients).
struct GmMapState {
    const ConstMission* (*mission)(uint32_t mapId);
    const ConstMissionChapter* (*chapter)(uint32_t chapter);
    uint32_t (*mapKind)();               // kind of the current map: 0 outpost, 1 game, 2 none
    uint32_t (*mapWorld)();              // world of the current map
    bool (*observer)();                  // watching a match
    const TBitArray& (*unlockedMaps)();  // one bit per map id
    uint32_t (*summaryBit11)();          // the controlled character's summary bit 11
    uint32_t (*frontierPosition)();      // where the two factions' border stands
    uint32_t (*activeQuestMap)();        // map of the active quest's marker, MISSIONS for none
    Rect* (*mapRect)(Rect* out);         // the current map's bounds in game units
    const uint32_t* (*worldMaps)(uint32_t world, uint32_t* count);  // a world's map ids
};
void GmMapSetState(const GmMapState* state);
const GmMapState& GmMapGetState();

// World-map pixel of a game position; an empty rectangle gives its corner.
Vec2* GmMapPointToWorld(Vec2* out, const uint32_t rect[4], const Vec2& pos);
// The inverse, for a game master's teleport target.
Vec2* GmMapWorldToPoint(Vec2* out, const uint32_t rect[4], const Vec2& pixel);
// The map's world-map rectangle for the current map kind (x0, y0, x1, y1).
void GmMapMissionGetRect(uint32_t out[4], uint32_t mapId);
Vec2* GmMapMissionGetTagPoint(Vec2* out, uint32_t mapId);
// Where a quest marker lying in another map is drawn; (+inf, +inf) for nowhere.
Vec2* GmMapMissionGetMarkerPoint(Vec2* out, const uint32_t currentRect[4], uint32_t mapId);
uint32_t GmMapMissionGetTagFlags(uint32_t mapId);
uint32_t GmMapGetActiveQuestMapId();
uint32_t GmMapMissionGetAllegiance(uint32_t mapId);
uint32_t GmMapAllegianceGetColorId(uint32_t allegiance);
void GmMapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList);
bool GmMapTrailAllowed(uint32_t mapKind, uint32_t mapFlags);
