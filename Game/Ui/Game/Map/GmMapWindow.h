// The map window: the surroundings of the player on a pannable, zoomable map, either the piece of
// the world picture around the current map or the current map's own picture. It follows the agent
// the game view follows, shows an arrow for the player's position and facing, and stacks layers
// for the picture, the party's command flags, the character's map markers and, while observing,
// every agent.
//
// The same procedure serves the floating "MapWindow" dialog and the world map's embedded window;
// frame style GM_MAP_WINDOW_STYLE_FIXED gives the fixed camera (always the whole current map at
// zoom 1, no panning). Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_MAP_WINDOW_STYLE_FIXED = 0x1000;
// Custom message: data {x, y} is the point the embedded window's callout points to, in the parent
// frame's coordinates.
constexpr uint32_t GM_MAP_WINDOW_MSG_CALLOUT_ANCHOR = 86;
// Notified to the parent on a drop inside the current map, with the game position {x, y}.
constexpr uint32_t GM_MAP_WINDOW_NOTIFY_DROP = 7;
constexpr uint32_t GM_MAP_WINDOW_KEY_ZOOM_IN = 313;
constexpr uint32_t GM_MAP_WINDOW_KEY_ZOOM_OUT = 314;
constexpr uint32_t GM_MAP_WINDOW_CURSOR_DRAG = 89821;
constexpr uint32_t GM_MAP_WINDOW_ARROW_FILE = 23867;
constexpr uint32_t GM_MAP_WINDOW_ARROW_FILE_OBSERVING = 158487;
constexpr uint32_t GM_MAP_WINDOW_HIGHLIGHT_FILE = 191421;
constexpr uint32_t GM_MAP_WINDOW_FLAGS_FILE = 256682;
constexpr uint32_t GM_MAP_WINDOW_DOT_FILE = 50465;
constexpr uint32_t GM_MAP_WINDOW_DOT_HIGHLIGHT_FILE = 50466;
constexpr uint32_t GM_MAP_WINDOW_TEXT_TITLE = 699;
constexpr uint32_t GM_MAP_WINDOW_TEXT_TITLE_NAMED = 55784;

uint32_t GmMapWindowProc(const FrameMsgHdr& hdr, void* data, void* out);

// The translucent callout from a point (the parent frame's coordinates) to the near corners of the
// content rectangle of message 8's data, as the frame's content layer 0.
struct FrameContentParams;
void GmMapWindowBuildCallout(HFrame frame, const Vec2& anchor, const FrameContentParams& params);

// Gives the game view's "MapWindow" dialog row this procedure and its full-screen world map child
// the world map's (unregistered: the placeholders again).
void GmMapWindowRegister();
void GmMapWindowUnregister();

// What the window reads of the game besides the map rows (GmMapState) and the world map's state
// (GmMapWorldState). Every member is set; GmMapWindowSetState(nullptr) restores the live sources.
struct GmMapWindowState {
    // The game position of the agent the game view shows; false when there is none.
    bool (*viewAgentPoint)(Vec2* out);
    AgentId (*viewAgent)();
    bool (*developer)();
    uint32_t (*mapFlags)();                // the current map's flags as the server gave them
    Vec2 (*cameraPoint)();                 // the game camera's ground position
    Vec2 (*cameraOffset)(bool observing);  // its direction on the ground (any length)
    // The party flags: whether the party has heroes, or henchmen under its leader.
    bool (*partyHasFlags)();
    Vec2 (*partyFlag)();  // (+inf, +inf) when not placed
    // The first heroes of the hero table: their agents and flag positions; returns how many.
    uint32_t (*heroes)(AgentId* agents, Vec2* flags, uint32_t max);
    void (*requestPosition)(const Vec2& position);
    bool (*observeMarker)(uint32_t markerId);
    void (*enumAgents)(uint32_t mask, TArray<AgentId>* out);
    Vec2 (*agentPosition)(AgentId agent);
    uint32_t (*agentColor)(AgentId agent);
    bool (*agentValid)(AgentId agent);
    const char16_t* (*agentName)(AgentId agent);  // coded text
};
void GmMapWindowSetState(const GmMapWindowState* state);
const GmMapWindowState& GmMapWindowGetState();

// Whether the current map's own picture takes the place of the world picture.
bool GmMapUsesMissionImage();

// What a map window shows now, for tests and its hosts.
enum GmMapLayerKind : uint32_t {
    GM_MAP_LAYER_WORLD,
    GM_MAP_LAYER_MISSION_IMAGE,
    GM_MAP_LAYER_FLAGS,
    GM_MAP_LAYER_MARKERS,
    GM_MAP_LAYER_AGENTS,
};
struct GmMapWindowInfo {
    bool fixed;
    float zoom;
    Vec2 size;
    Vec2 centre;
    Vec2 target;
    Vec2 followPoint;
    float hold;
    bool dragging;
    uint32_t mapRect[4];
    uint32_t bounds[4];
    uint32_t layerCount;
    GmMapLayerKind layers[5];
    Vec2 calloutAnchor;
    bool arrowDrawn;  // in the last render
    Vec2 arrowPoint;  // map pixel
    float arrowAngle;
    uint32_t markerPages;
    uint32_t markerModelParts;  // submodels of the markers' model, 0 while none
    bool highlightShown;
    Vec2 flags[4];  // game positions of the party flag and the three hero flags
    bool flagNear[4];
    uint32_t dotCount;
    bool pictureShown;  // the map's own picture was made
    uint32_t pictureTiles;
    uint32_t edgeFadeBuilds;  // how often the map picture's edge fade was made
};
bool GmMapWindowGetInfo(HFrame frame, GmMapWindowInfo* info);
// The frame point (-1..1) of a map pixel, and the map pixel of a frame point.
Vec2 GmMapWindowMapToFrame(HFrame frame, const Vec2& pixel);
Vec2 GmMapWindowFrameToMap(HFrame frame, const Vec2& point);
