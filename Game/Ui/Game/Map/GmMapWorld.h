// The world map: a full-screen frame over the game view with the picture of the player's world, a
// tag for every map the player may see, the player's position and the info and travel panel of a
// clicked tag. It zooms between one screen pixel per picture pixel and the whole world, and asks
// the interface's state driver to travel when the player chooses a destination.
//
// The game view owns it as its child GM_MAP_WORLD_CHILD and opens and closes it with
// GmMapWorldShow; any frame can host it for the same purpose. Main thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_MAP_WORLD_CHILD = 146;
constexpr uint32_t GM_MAP_WORLD_STYLE = 0xA0;
// Message 86: data non-null shows (the frame takes the mouse and the pad), null hides.
constexpr uint32_t GM_MAP_WORLD_MSG_SHOW = 86;
// Notified to the parent when the world map asks to be closed (its close button, or after travel).
constexpr uint32_t GM_MAP_WORLD_NOTIFY_CLOSE = 7;
// Seconds of the show and hide fades.
constexpr float GM_MAP_WORLD_FADE_SECONDS = 0.3f;

// Create parameter: the world id in place of the pointer.
uint32_t GmMapWorldProc(const FrameMsgHdr& hdr, void* data, void* out);

// Shows the world map of the player's own world as child GM_MAP_WORLD_CHILD of host, creating it
// when missing (transparent, then faded in), or hides it (faded out; the frame stays). Returns
// the world map's frame, 0 when hiding finds none.
HFrame GmMapWorldShow(HFrame host, bool show);
// The gamepad input guide a large world map carries as its child GM_MAP_WORLD_CHILD_HINT (the
// controls' library registers it; without it the map has none).
void GmMapWorldSetInputGuideProc(FrameProc proc);

// Child codes of the world map.
enum : uint32_t {
    GM_MAP_WORLD_CHILD_CLOSE = 0,
    GM_MAP_WORLD_CHILD_GUILD_HALL = 1,
    GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON = 2,
    GM_MAP_WORLD_CHILD_TRAVEL_DIALOG = 3,
    GM_MAP_WORLD_CHILD_PLAYER = 4,
    GM_MAP_WORLD_CHILD_INFO = 5,
    GM_MAP_WORLD_CHILD_HINT = 6,
    GM_MAP_WORLD_CHILD_MAP_WINDOW = 7,
    GM_MAP_WORLD_CHILD_TITLE = 8,
    GM_MAP_WORLD_CHILD_TAG_FIRST = 9,  // plus the map id
};
// A travel dialog made as child 3 reports a choice with this notification; the world map then asks
// it for {map id, territory, language, district} with its message 96.
constexpr uint32_t GM_MAP_WORLD_NOTIFY_TRAVEL_DIALOG = 12;
constexpr uint32_t GM_MAP_WORLD_TRAVEL_DIALOG_MSG_GET = 96;
// The world map's states.
enum : int32_t {
    GM_MAP_WORLD_DRAGGING = 0,
    GM_MAP_WORLD_ZOOMED_IN = 2,
    GM_MAP_WORLD_ZOOMED_OUT = 3,
    GM_MAP_WORLD_ZOOMING_IN = 4,
    GM_MAP_WORLD_ZOOMING_OUT = 5,
};
constexpr uint32_t GM_MAP_WORLD_CURSOR_ZOOMED_IN = 52795;
constexpr uint32_t GM_MAP_WORLD_CURSOR_ZOOMED_OUT = 52793;
constexpr uint32_t GM_MAP_WORLD_CURSOR_DRAG = 89821;
constexpr uint32_t GM_MAP_WORLD_KEY_TELEPORT = 84;
constexpr uint32_t GM_MAP_WORLD_KEY_MAP_WINDOW = 182;
constexpr uint32_t GM_MAP_WORLD_KEY_ZOOM = 314;
// Seconds from a travel request to the world map closing itself.
constexpr float GM_MAP_WORLD_CLOSE_SECONDS = 0.5f;

// What the world map reads of the game besides the map rows (GmMapState) and the tags' state.
// Every member is set; GmMapWorldSetState(nullptr) restores the live sources.
struct GmMapWorldState {
    const uint32_t* (*worldRect)(uint32_t world, uint32_t out[4]);  // x0, y0, x1, y1 in picture pixels
    uint32_t (*currentMapId)();
    uint32_t (*currentMapType)();
    uint32_t (*currentMapFlags)();
    // The controlled character's game position; false while there is none.
    bool (*playerPosition)(Vec2* out);
    bool (*gameMaster)();
    // The camera's direction on the ground (any length; zero when unknown).
    Vec2 (*cameraOffset)();
    // The active quest: true with its id, marker position and map when there is one.
    bool (*activeQuest)(uint32_t* id, Vec2* position, uint32_t* mapId);
    void (*travelPreferences)(uint32_t mapId, int32_t* territory, uint32_t* language);
    uint32_t (*ownGuildHall)();  // MISSIONS when none
    const uint8_t* (*ownGuildData)();
    void (*moveTo)(const Vec2& position);  // a game master's teleport
};
void GmMapWorldSetState(const GmMapWorldState* state);
const GmMapWorldState& GmMapWorldGetState();

// What the world map shows now, for tests and the game view.
struct GmMapWorldInfo {
    uint32_t world;
    bool large;
    bool outside;
    int32_t state;
    int32_t phase;
    float progress;
    float blend;
    Vec2 centre;
    Vec2 target;
    float viewRect[4];
    float markerScale;
    Vec2 playerPoint;
    uint32_t cursorFile;  // 0: none set
    uint32_t questId;
    Vec2 questArrow;
    Vec2 questSpot;
};
bool GmMapWorldGetInfo(HFrame frame, GmMapWorldInfo* info);
// The frame's picture, for inspection; null for another frame.
class GmMapView;
const GmMapView* GmMapWorldGetView(HFrame frame);
// Where the embedded map window stands: beside the current map's icon, the map's size in world-map
// pixels (x0, y0, x1, y1); false without a current map.
bool GmMapWorldGetMapWindowRect(HFrame frame, float out[4]);
// The frame pixel of a world-map pixel, and back.
Vec2 GmMapWorldWorldToFrame(HFrame frame, const Vec2& pixel);
Vec2 GmMapWorldFrameToWorld(HFrame frame, const Vec2& point);
