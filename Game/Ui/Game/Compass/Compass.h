// The compass: the circular radar of the game view's heads-up display (child 14). Around the agent
// the game camera follows it shows 4500 world units: the lines and pings the party draws on it, the
// placed command flags, and, outside outposts, a ring of command buttons with which the party
// leader places the party and hero flags.
//
// Frame coordinates grow upward. For a frame of width W and height H the disc is the square of side
// a = min(H / 1.1, W) at the top, {0, H - a, H / 1.1, H}; the command buttons work in the square
// {0, 0, a, a}. A world point p lies at disc units n = (p - c) x 0.40625 / 4500 from the centre c,
// turned by the up vector u; 0.40625 of the disc's side is the rim.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Char/CharCli.h"

#include <cstdint>

// Command flags: 0 the party flag, 1-7 the flags of the first to seventh active hero; 8 none.
constexpr uint32_t AI_COMMAND_FLAGS = 8;
constexpr uint32_t COMPASS_NO_COMMAND = AI_COMMAND_FLAGS;

constexpr float COMPASS_RANGE = 4500.0f;
constexpr float COMPASS_RIM = 0.40625f;
constexpr float COMPASS_INNER = 0.375f;
constexpr float COMPASS_WORLD_PER_DISC = 11076.923f;  // COMPASS_RANGE / COMPASS_RIM
constexpr uint32_t COMPASS_HUD_CHILD = 14;

// The compass's own messages (FrameSendMsg); 92 and 93 are also what its components ask it.
enum : uint32_t {
    COMPASS_MSG_PLACE_AT_SCREEN = FRAME_MSG_EX,     // data: Vec2 screen point; out: bool selected
    COMPASS_MSG_PLACE_AT_WORLD = FRAME_MSG_EX + 1,  // data: Vec2 world point
    COMPASS_MSG_IS_SELECTED = FRAME_MSG_EX + 2,     // out: bool
    COMPASS_MSG_SHOW_PATH = FRAME_MSG_EX + 3,       // data: CompassPathMsg
    COMPASS_MSG_COMMAND_KEY = FRAME_MSG_EX + 4,     // data: the command 0-8 as the pointer's value
    COMPASS_MSG_CLEAR_ALL = FRAME_MSG_EX + 5,
    COMPASS_MSG_GET_SELECTED = FRAME_MSG_EX + 6,  // out: uint32_t
    COMPASS_MSG_IS_PLACED = FRAME_MSG_EX + 7,     // data: the flag as the pointer's value; out: bool
};
// Records of 16 bytes whose first two floats are world x and y.
struct CompassPathMsg {
    uint32_t count;
    const float (*points)[4];
};

// ---- Layout and coordinates ----
struct CompassLayout {
    GrRect disc;    // in frame pixels
    Vec2 discSize;  // {a, a}
};
CompassLayout CompassGetLayout(float width, float height);
// The measure answer: width : height kept at 1 : 1.1 within the available size.
Vec2 CompassMeasure(float width, float height);
// The disc point (relative to the disc's lower-left corner) of a world point; whether it lies
// within the radius (disc units). With clamp, an outside point is moved onto that circle.
bool CompassProject(const Vec2& world, const Vec2& centre, const Vec2& up, float radius, float w, float h,
                    bool clamp, Vec2* out);
// The world point under a disc point (relative to the disc's lower-left corner).
Vec2 CompassDiscToWorld(const Vec2& discPoint, float w, float h, const Vec2& centre, const Vec2& up);
// The quantised point of a world point: divided by 96, rounded half away from zero.
CharDrawKnot CompassQuantise(const Vec2& world);

uint32_t CompassFrameProc(const FrameMsgHdr& hdr, void* data, void* out);

// A one-layer material of an art file (material flags 0x20003E0, texture transform 0), shared by
// the compass's components.
HGrMaterial CompassArtMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg,
                               uint32_t sort);

// A quad whose four vertices (format 0x109) are written in place each update: content layers hold
// copies of models and place them by translation alone, but the copies share the vertices.
struct CompassQuad {
    HGrDynaset set;
    HGrModel model;
};
bool CompassQuadCreate(CompassQuad* quad, HGrMaterial material);
// Centre and half side in frame pixels, turned by angle about (0, 0, -1); uv {left, top, right, bottom}.
void CompassQuadSet(CompassQuad* quad, const Vec2& centre, float half, float angle, uint32_t color,
                    const Rect& uv);
void CompassQuadFree(CompassQuad* quad);

// ---- Command tables and heroes ----
uint32_t CompassCommandTableSlotToFlag(uint32_t slot);
uint32_t CompassCommandTableFlagToAvFlag(uint32_t flag);
// The agent of the flag's hero (flags 1-7); 0 when the character has no such hero (any more).
AgentId CompassCommandGetHeroAgent(uint32_t flag);
bool CompassCommandAvailable(uint32_t slot);
bool CompassAnyFlagPlaced(HFrame compass);

// ---- Command controls ----
struct CompassAIControl;
constexpr uint32_t COMPASS_TIP_NONE = 7;
CompassAIControl* CompassAIControlCreate(const Vec2& discSize, HFrameImageList buttonImages);
void CompassAIControlFree(CompassAIControl* controls);
void CompassAIControlResize(CompassAIControl* controls, const Vec2& discSize);
void CompassAIControlLayout(CompassAIControl* controls, HFrame compass);
bool CompassAIControlClaims(CompassAIControl* controls, HFrame compass, const Vec2& point);
void CompassAIControlHover(CompassAIControl* controls, HFrame compass, const Vec2& point);
void CompassAIControlOnMouseLeave(CompassAIControl* controls, HFrame compass, uint32_t entered);
uint32_t CompassAIControlHitSlot(CompassAIControl* controls, HFrame compass, const Vec2& point,
                                 bool* clearHit);
uint32_t CompassAIControlResolve(CompassAIControl* controls, HFrame compass, const Vec2& point,
                                 bool* unavailable, bool* clearHit);
void CompassAIControlTooltip(CompassAIControl* controls, HFrame compass);
// For inspection: the hover, the last tooltip kind, a slot's image and the clear button's image.
uint32_t CompassAIControlHoveredSlot(const CompassAIControl* controls);
bool CompassAIControlClearHovered(const CompassAIControl* controls);
uint32_t CompassAIControlTooltipKind(const CompassAIControl* controls);
uint32_t CompassAIControlSlotImage(const CompassAIControl* controls, HFrame compass, uint32_t slot);
uint32_t CompassAIControlClearImage(const CompassAIControl* controls, HFrame compass);
// The ring band (lower half) and the button sector of a point of the square {0, 0, w, h}: 0-3 the
// command slots, 4 the clear button, 8 none.
bool CompassInBand(const Vec2& point, float w, float h);
uint32_t CompassBandSector(const Vec2& point, float w, float h);
GrRect CompassButtonRect(uint32_t slot, float width);  // slot 4: the clear button

// ---- Canvas ----
struct CompassCanvas;
CompassCanvas* CompassCanvasCreate(HFrame compass, const GrRect& disc, HFrameImageList flagImages);
void CompassCanvasFree(CompassCanvas* canvas);
void CompassCanvasResize(CompassCanvas* canvas, const GrRect& disc);
void CompassCanvasSetLayers(CompassCanvas* canvas, HFrame compass);
void CompassCanvasUpdate(CompassCanvas* canvas, const Vec2& centre, const Vec2& up);
bool CompassCanvasHitTest(const CompassCanvas* canvas, const Vec2& point);
void CompassCanvasPress(CompassCanvas* canvas, const Vec2& point, HFrame compass, uint32_t mode);
void CompassCanvasMove(CompassCanvas* canvas, const Vec2& point);
void CompassCanvasRelease(CompassCanvas* canvas, const Vec2& point);
void CompassCanvasAddRemoteLine(CompassCanvas* canvas, uint32_t sender, uint32_t strokeId, uint32_t count,
                                const CharDrawKnot* knots);
void CompassCanvasAddPing(CompassCanvas* canvas, const Vec2& world, uint32_t color);
void CompassCanvasPingAgent(CompassCanvas* canvas, AgentId agent);
void CompassCanvasShowPath(CompassCanvas* canvas, uint32_t count, const float (*points)[4]);
void CompassCanvasClearFlag(CompassCanvas* canvas, HFrame compass, uint32_t flag);
void CompassCanvasPlaceFlagAtScreenPoint(CompassCanvas* canvas, HFrame compass, const Vec2& screen);
void CompassCanvasPlaceFlagAtWorldPoint(CompassCanvas* canvas, HFrame compass, const Vec2& world);
// A marker drop: the flag goes exactly to the marker's position and plane.
void CompassCanvasPlaceFlagAtPosition(CompassCanvas* canvas, HFrame compass, const AgentPosition& position);
void CompassCanvasOnFlagChanged(CompassCanvas* canvas, AgentId hero, const AgentPosition& position,
                                bool highlighted);
Vec2 CompassCanvasPointToWorld(const CompassCanvas* canvas, const Vec2& point);

// For inspection (tests): what the last update drew and what waits to be sent.
struct CompassCanvasState {
    uint32_t strokes;
    uint32_t pings;
    uint32_t pendingKnots;
    uint32_t points;        // projected knot points of the last update
    uint32_t drawnStrokes;  // strokes of two or more points
    uint32_t flagIcons;     // flags with an icon
    bool drawing;
};
CompassCanvasState CompassCanvasGetState(const CompassCanvas* canvas);
// The ribbon's vertices of the last update: x, y, colour, u, v per vertex; and its indices.
struct CompassRibbonVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
const TArray<CompassRibbonVertex>& CompassCanvasRibbonVertices(const CompassCanvas* canvas);
const TArray<uint16_t>& CompassCanvasRibbonIndices(const CompassCanvas* canvas);
// A stroke's knots {due ms, age s, x, y}, for a sender and stroke id; false when there is none.
bool CompassCanvasGetStroke(const CompassCanvas* canvas, uint32_t sender, uint32_t strokeId,
                            TArray<Vec4>* knots);
// The image index of a flag's icon, or -1 without one.
int32_t CompassCanvasFlagIconImage(const CompassCanvas* canvas, uint32_t flag);

// Builds the ribbon of one stroke's points (the write order of the line set) into the arrays; the
// canvas uses it for every stroke, the tests against a plain double-precision form.
void CompassBuildRibbon(const Vec2* points, const float* intensities, uint32_t count, uint32_t color, float w,
                        float h, TArray<CompassRibbonVertex>* vertices, TArray<uint16_t>* indices);

// ---- Minimap and dial ----
struct CompassMap;
CompassMap* CompassMapCreate(const GrRect& disc);
void CompassMapFree(CompassMap* map);
void CompassMapResize(CompassMap* map, const GrRect& disc);
void CompassMapSetLayers(CompassMap* map, HFrame compass);
void CompassMapUpdate(CompassMap* map, const Vec2& centre, const Vec2& up);
// The texture's DXT1 blocks (size x size texels, cell (x, y) at texel (x mod size, y mod size)).
const uint8_t* CompassMapBlocks(const CompassMap* map, uint32_t* size);
struct CompassMapStats {
    int32_t window[4];  // cells now held
    uint32_t windowChanges;
    uint32_t chunkLoads;
    uint32_t textures;
};
CompassMapStats CompassMapGetStats(const CompassMap* map);

// The current map's bounds; false (and an empty rectangle) while no map is loaded.
bool CompassGetMapRect(Rect* out);
struct ConstMission;
// The current map's row of the mission table, null without one (no map, or an id past the table).
const ConstMission* CompassMissionRow();

struct CompassModel;
CompassModel* CompassModelCreate(const GrRect& disc);
void CompassModelFree(CompassModel* dial);
void CompassModelResize(CompassModel* dial, const GrRect& disc);
void CompassModelSetLayers(CompassModel* dial, HFrame compass);
void CompassModelUpdate(CompassModel* dial, const Vec2& up);

// ---- Markers, agent dots and the quest target ----
struct CompassMarker;
CompassMarker* CompassMarkerCreate(const GrRect& disc);
void CompassMarkerFree(CompassMarker* markers);
void CompassMarkerResize(CompassMarker* markers, const GrRect& disc);
void CompassMarkerSetLayers(CompassMarker* markers, HFrame compass);
void CompassMarkerUpdate(CompassMarker* markers, const Vec2& centre, const Vec2& up);
void CompassMarkerUpdateMarker(CompassMarker* markers, uint32_t markerId);
void CompassMarkerRetestVisibility(CompassMarker* markers);
// The visible marker under a frame point (0 = none), ties to the lower id; its pixel.
uint32_t CompassMarkerHitTest(const CompassMarker* markers, const Vec2& point, Vec2* pixel);
// The visible marker at a world point (0 = none), ties to the higher id.
uint32_t CompassMarkerFindAt(const CompassMarker* markers, const Vec2& world);
void CompassMarkerSetHovered(CompassMarker* markers, uint32_t markerId);
bool CompassMarkerIsVisible(const CompassMarker* markers, uint32_t markerId);
// The icon atlas of page n (null past the pages made), for inspection.
HGrTexture CompassMarkerPageTexture(const CompassMarker* markers, uint32_t page);
// A marker's alpha at distance g (disc units) from the centre.
uint32_t CompassMarkerAlpha(float g, bool hovered);

constexpr uint32_t COMPASS_DOT_GROUPS = 7;
struct CompassDotGroup {
    uint32_t mask;   // the agent view's filter
    uint32_t flags;  // 1 halves the colour, 2 the right half of the dot texture
};
extern const CompassDotGroup kCompassDotGroups[COMPASS_DOT_GROUPS];
// The dots of each group's agents in range (n^2 at most 0.40625^2), four vertices each, in
// drawing order; colors holds one colour per agent of all groups in order. highlight (optional)
// gets the target's dot, or (inf, inf) when it has none, and highlightU0 (optional) the left edge
// of that dot's half of the texture, which the highlight's picture takes too.
void CompassBuildDots(const TArray<AgentId>* groups, const Vec2* const* positions, const Vec2& centre,
                      const Vec2& up, const GrRect& disc, AgentId target, TArray<AgentId>* agents,
                      TArray<CompassRibbonVertex>* vertices, const uint32_t* colors, Vec2* highlight,
                      float* highlightU0 = nullptr);

struct CompassTarget;
CompassTarget* CompassTargetCreate(HFrame compass, const GrRect& disc);
void CompassTargetFree(CompassTarget* targets);
void CompassTargetResize(CompassTarget* targets, const GrRect& disc);
void CompassTargetSetLayers(CompassTarget* targets);
void CompassTargetUpdate(CompassTarget* targets, const Vec2& centre, const Vec2& up, const Vec2& cameraDir,
                         float seconds);
void CompassTargetSetQuest(CompassTarget* targets, uint32_t questId, const Vec2& world, bool withEffect);
void CompassTargetClearQuest(CompassTarget* targets);
uint32_t CompassTargetGetQuestId(const CompassTarget* targets);
struct CompassTargetState {
    uint32_t dots;
    bool highlight;
    bool headingArrow;
    bool quest;
    bool questOutside;
    float questPulse;
    float spin;
};
CompassTargetState CompassTargetGetState(const CompassTarget* targets);
// The burst of a newly set quest target (child 0 of the compass); create parameter {float scale}.
uint32_t CompassQuestEffectProc(const FrameMsgHdr& hdr, void* data, void* out);
// The burst's model (null for a frame of another procedure); its groups 0 and 1 sit on transforms
// 1 and 2.
HGrModel CompassQuestEffectGetModel(HFrame burst);

// The compass frame's components, for inspection.
CompassAIControl* CompassGetControls(HFrame compass);
CompassCanvas* CompassGetCanvas(HFrame compass);
CompassMap* CompassGetMap(HFrame compass);
CompassMarker* CompassGetMarkers(HFrame compass);
CompassTarget* CompassGetTargets(HFrame compass);
uint32_t CompassGetSelected(HFrame compass);
uint32_t CompassGetArmed(HFrame compass);
Vec2 CompassGetCentre(HFrame compass);
Vec2 CompassGetUp(HFrame compass);
