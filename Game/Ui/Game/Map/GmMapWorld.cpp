// The world map frame: camera, zoom states and their animations, the tags over the picture, the
// player's marker, the info panel of a clicked tag and the travel requests.
#include "Game/Ui/Game/Map/GmMapWorld.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapInfo.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapView.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiPreferredDistrict.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A world counts as large when either side is longer than this; exactly 2048 is still small.
// Zooming out, its key and the zoom cursors are offered for large worlds only.
constexpr float LARGE_SIDE = 2048.0f;
constexpr float ZOOM_SECONDS = 0.4f;
// The two fades are parts of the zoom. 0.16 s is 0.4 of ZOOM_SECONDS and 0.08 s is 0.2 of it,
// which match the progress steps in ZoomInStep and ZoomOutStep. Change ZOOM_SECONDS or those steps
// and the fades no longer end where the tag style switches.
constexpr float FADE_LONG = 0.16f;
constexpr float FADE_SHORT = 0.08f;
constexpr float SPRING_SECONDS = 0.25f;
constexpr float PANEL_GAP = 28.0f;
// The cull margins are in frame units. GmMapWorldBuildTags converts them to world units, so a tag
// whose centre lies just outside the view still exists while part of it may show.
constexpr float CULL_X = 200.0f;
constexpr float CULL_Y = 100.0f;
// Compared with a squared distance, so a drag starts at 3 frame units: a move of (2, 2) gives 8
// and is still a press, while (3, 0) gives 9 and drags.
constexpr float DRAG_START_SQ = 9.0f;
constexpr float PRESS_ZOOM_OUT_SECONDS = 0.2f;
constexpr float NEAR_ZERO = 0.0001f;
constexpr uint32_t TIMER_CLOSE = 0;
constexpr uint32_t TIMER_PRESS = 1;
constexpr uint32_t WORLD_FLAG_PORT = 0x10000;
constexpr uint32_t WORLD_FLAG_TEST = 0x8000000;
constexpr uint32_t WORLD_TYPE_GUILD_HALL = 4;
constexpr uint32_t OWN_GUILD_WORLD = 3;
constexpr uint32_t MARKER_FILE = 23867;
constexpr float MARKER_SIZE = 32.0f;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_GUILD_HALL = 512;
constexpr uint32_t TEXT_MAP_WINDOW = 699;
constexpr uint32_t TEXT_TITLE = 688;
constexpr uint32_t TEXT_TITLE_OBSERVING = 689;
constexpr uint32_t WORLD_TEXT_LINE = 2;
constexpr uint32_t TEXT_HINT = 698;
// The room the title panel keeps around its lines inside its box.
constexpr Vec2 TITLE_ROOM = {12, 5};
constexpr uint32_t MOUSE_FLAGS_SHOWN = 0x75;
constexpr uint32_t PAD_FLAGS_SHOWN = 8;
constexpr uint32_t PREF_MAP_WINDOW = 70;
constexpr uint32_t MAP_WINDOW_STYLE = 0x1300;
constexpr float MAP_WINDOW_GAP = 28.0f;

// The spring's value is the view centre in world units. A blend of 0 fits the world into the frame
// and 1 shows one world unit per frame unit. rect is derived from the other fields, so whoever
// changes the spring, blend, viewSize or world must clear cacheValid.
struct Camera {
    Spring2 spring = {SPRING_SECONDS, {0, 0}, {0, 0}, {0, 0}};
    Vec2 viewSize = {1, 1};
    float blend = 0;
    float rect[4] = {0, 0, 0, 0};
    bool cacheValid = false;
    uint32_t world[4] = {0, 0, 0, 0};
};

// INFINITY in a point means there is none yet, and callers test it with isfinite. A currentRect of
// four zeros means the current map has no rectangle. The starting state is replaced in OnCreate,
// and the starting phase of 3 matches none of the phase tests until a zoom sets it.
struct GmMapWorld {
    HFrame frame = 0;
    uint32_t world = 0;
    bool large = true;
    Vec2 pressPoint = {0, 0};
    Camera camera;
    Vec2 lastPointer = {INFINITY, INFINITY};
    bool outside = false;
    int32_t state = 6;
    float progress = 1;
    uint32_t currentRect[4] = {0, 0, 0, 0};
    int32_t phase = 3;
    // What the picture's view is given.
    float markerScale = 1;
    Vec2 playerPoint = {0, 0};
    Vec2 lastPlayerPoint = {INFINITY, INFINITY};
    uint32_t cursorFile = 0;
    uint32_t questId = 0;
    Vec2 questArrow = {INFINITY, INFINITY};
    Vec2 questSpot = {INFINITY, INFINITY};
    uint32_t currentMap = MISSIONS;
    std::unique_ptr<GmMapView> view;
};

// ---- Live state ----
const uint32_t* LiveWorldRect(uint32_t world, uint32_t out[4]) {
    // The row's width and height are stored as the far corner, not as an extent: Width() and
    // Height() subtract the first two words from the last two.
    const ConstWorld* row = ConstWorldGetData(world);
    // Words 8 to 11 of the world row are the rectangle's corners.
    out[0] = row->x, out[1] = row->y, out[2] = row->width, out[3] = row->height;
    return out;
}
uint32_t LiveMapType() {
    const ConstMission* row = ConstMissionGetClientData(MissionCliGetMapId());
    return row ? row->type : 0;
}
uint32_t LiveMapFlags() {
    const ConstMission* row = ConstMissionGetClientData(MissionCliGetMapId());
    return row ? row->flags : 0;
}
// When the controlled agent does not resolve, out stays untouched and the result is false;
// PlayerPoint then falls back on the last point it saw.
bool LivePlayer(Vec2* out) {
    const AgentId agent = CharCliAgentGetControlled();
    if (!agent || !AvValidate(agent))
        return false;
    Vec3 p;
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
    return true;
}
Vec2 LiveCamera() {
    Vec3 offset;
    GmCamGetTargetOffset(&offset, 0);
    return {offset.x, offset.y};
}
bool LiveQuest(uint32_t* id, Vec2* position, uint32_t* mapId) {
    // The position starts at infinity, so a quest for which no place is filled in reaches
    // GmMapWorldSetQuest as one without a point.
    AgentPosition p = {INFINITY, INFINITY, 0, 0};
    if (!CharCliQuestGetActive(id, &p, mapId))
        return false;
    *position = {p.x, p.y};
    return true;
}
// MISSIONS stands for no hall. Map ids lie below it, so in TagRemoved no tag compares equal to it.
uint32_t LiveOwnHall() {
    return GuildCliGetOwnGuildId() ? GuildCliGetHallMapId() : MISSIONS;
}
void LiveMoveTo(const Vec2& position) {
    CharCliMoveToMapPoint({position.x, position.y, 0, 0});
}

// The table is filled by position, so its order must follow the members of GmMapWorldState. The
// code below reads the player, quest, guild and map through s_worldState, which lets
// GmMapWorldSetState swap the whole source at once.
const GmMapWorldState s_liveWorldState = {
    LiveWorldRect,           MissionCliGetMapId, LiveMapType, LiveMapFlags,           LivePlayer,
    MissionCliIsGameMaster,  LiveCamera,         LiveQuest,   UiGetPreferredDistrict, LiveOwnHall,
    GuildCliGetOwnGuildData, LiveMoveTo,
};
const GmMapWorldState* s_worldState = &s_liveWorldState;
// Null until GmMapWorldSetInputGuideProc is called. OnCreate reads it once, so setting it later
// has no effect on a map frame that already exists.
FrameProc s_inputGuideProc;

GmMapWorld* Get(HFrame frame) {
    return static_cast<GmMapWorld*>(FrameGetClassInstance(frame, GmMapWorldProc));
}

const ConstMission& WorldRow(uint32_t mapId) {
    const ConstMission* row = GmMapGetState().mission(mapId);
    ASSERT(row);
    return *row;
}

bool IsZero4(const uint32_t r[4]) {
    return !r[0] && !r[1] && !r[2] && !r[3];
}
// Only four zeros are invalid. A rectangle shrunk to a single point passes, and OnCreate relies on
// this when it puts the icon's point in place of a missing rectangle.
bool RectValid(const uint32_t r[4]) {
    return !IsZero4(r);
}
// Both corners become floats before the subtraction, because an unsigned difference would wrap if
// the far corner were the smaller one.
float Width(const uint32_t r[4]) {
    return float(r[2]) - float(r[0]);
}
float Height(const uint32_t r[4]) {
    return float(r[3]) - float(r[1]);
}

// File 0 takes the frame's cursor away. The one hot value serves as both x and y of the hot spot,
// and the file id is kept for GmMapWorldGetInfo.
void SetCursor(GmMapWorld* w, uint32_t fileId, int32_t hot) {
    w->cursorFile = fileId;
    if (fileId)
        FrameSetCursorFile(w->frame, UiCtlArt::CPath(fileId), hot, hot);
    else
        FrameClearCursor(w->frame);
}

// ---- Camera ----
void ViewRect(GmMapWorld* w, float out[4]) {
    // The rectangle is computed on demand and kept until cacheValid is cleared. OnUpdate also
    // takes a cleared flag as the sign that the view has moved, so filling the cache here uses up
    // that sign.
    Camera& c = w->camera;
    if (!c.cacheValid) {
        const float vw = c.viewSize.x, vh = c.viewSize.y;
        // s is the number of world units per frame unit that fits the world along the frame's
        // shorter side. An 800 by 600 frame over a world 3072 high gives 3072 / 600 = 5.12.
        const float s = vh <= vw ? Height(c.world) / vh : Width(c.world) / vw;
        const float b = c.blend;
        // The centre slides from the world's middle at blend 0 to the spring's value at blend 1,
        // so at blend 0 a change of the spring does not show.
        const float cx = c.spring.value.x * b + (float(c.world[0]) + float(c.world[2])) * 0.5f * (1 - b);
        const float cy = c.spring.value.y * b + (float(c.world[1]) + float(c.world[3])) * 0.5f * (1 - b);
        // The half width runs between the fitted and the one-to-one size. With a width of 800 and
        // s of 5.12 it is 2048 at blend 0, 1224 at blend 0.5 and 400 at blend 1.
        const float hw = (vw * s * (1 - b) + vw * b) / 2;
        const float hh = (vh * s * (1 - b) + vh * b) / 2;
        c.rect[0] = cx - hw, c.rect[1] = cy - hh, c.rect[2] = cx + hw, c.rect[3] = cy + hh;
        c.cacheValid = true;
    }
    std::copy(c.rect, c.rect + 4, out);
}

void UpdateMarkerScale(GmMapWorld* w) {
    float r[4];
    ViewRect(w, r);
    // The ratio is world units per frame unit: 1 at blend 1 and more when a big world is fitted,
    // where the cap holds it at 1. It falls below 1 only while the view is narrower in world units
    // than the frame is in its own.
    w->markerScale = std::min(1.0f, (r[2] - r[0]) / w->camera.viewSize.x);
}

// Gives the picture the camera's view rectangle, blend and marker scale; the chunks around it are
// paged only where the detailed picture shows.
void SyncView(GmMapWorld* w, bool visible) {
    if (!w->view)
        return;
    float r[4];
    ViewRect(w, r);
    const Rect rect = {r[0], r[1], r[2], r[3]};
    // SetAmount gets the blend held to 0..1, whatever the animation has left in the camera.
    w->view->SetAmount(std::clamp(w->camera.blend, 0.0f, 1.0f));
    w->view->SetMarkerScale(w->markerScale);
    if (visible)
        w->view->SetVisibleRect(rect);
    w->view->SetViewRect(rect);
}

Vec2 FrameSize(const GmMapWorld* w) {
    return w->camera.viewSize;
}

// Frame y and world y run in opposite directions, hence the 1 - v. With a 800 by 600 frame showing
// world 0,0 to 800,600, the frame point (200, 150) is the world point (200, 450). WorldToFrame is
// the exact inverse.
Vec2 FrameToWorld(GmMapWorld* w, const Vec2& p) {
    float r[4];
    ViewRect(w, r);
    // The test is written as a negation so that a rectangle holding NaN fails it too.
    if (!(r[0] <= r[2] && r[1] <= r[3]))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    const Vec2 size = FrameSize(w);
    const float u = p.x / size.x, v = p.y / size.y;
    return {r[0] + u * (r[2] - r[0]), r[1] + (1 - v) * (r[3] - r[1])};
}

Vec2 WorldToFrame(GmMapWorld* w, const Vec2& q) {
    float r[4];
    ViewRect(w, r);
    const Vec2 size = FrameSize(w);
    return {(q.x - r[0]) / (r[2] - r[0]) * size.x, (1 - (q.y - r[1]) / (r[3] - r[1])) * size.y};
}

// Keeps the one-to-one view inside the world, whatever the blend is now. For a world from 0 to
// 4096 and a view of 800, a target of 100 becomes 400 and 4000 becomes 3696. With snap the camera
// jumps there; without it OnUpdate lets the spring carry it over.
void ClampTarget(GmMapWorld* w, bool snap) {
    Camera& c = w->camera;
    auto axis = [](float target, float lo, float hi, float view) {
        // A world no wider than the view is centred. This also guards std::clamp, which needs its
        // lower bound not to exceed the upper one.
        if (hi - lo <= view)
            return (lo + hi) * 0.5f;
        return std::clamp(target, lo + view / 2, hi - view / 2);
    };
    c.spring.target.x = axis(c.spring.target.x, float(c.world[0]), float(c.world[2]), c.viewSize.x);
    c.spring.target.y = axis(c.spring.target.y, float(c.world[1]), float(c.world[3]), c.viewSize.y);
    if (snap) {
        c.spring.value = c.spring.target;
        c.spring.velocity = {0, 0};
    }
    c.cacheValid = false;
}

// The camera jumps without a spring movement, and the point asked for may still be pulled inwards
// by ClampTarget.
void CentreOn(GmMapWorld* w, const Vec2& p) {
    w->camera.spring.value = w->camera.spring.target = p;
    w->camera.spring.velocity = {0, 0};
    w->camera.cacheValid = false;
    ClampTarget(w, true);
}

// ---- Player point ----
Vec2 PlayerPoint(GmMapWorld* w) {
    // An observer has no player. OnCreate reads the zero point as unusable and does not centre on
    // it.
    if (GmMapGetState().observer())
        return {0, 0};
    // On a map outside the world's rectangle the live position has no place in the picture, so the
    // map's own icon stands for the player.
    if (w->outside) {
        Vec2 p;
        return *GmMapMissionGetTagPoint(&p, w->currentMap);
    }
    Vec2 pos;
    if (s_worldState->playerPosition(&pos)) {
        Vec2 p;
        GmMapPointToWorld(&p, w->currentRect, pos);
        // Remembered so that the marker stays where it was while the agent cannot be found. Before
        // the first success it is infinite, and PlacePlayerMarker then leaves the marker alone.
        w->lastPlayerPoint = p;
    }
    return w->lastPlayerPoint;
}

void PlacePlayerMarker(GmMapWorld* w) {
    w->playerPoint = PlayerPoint(w);
    // The view takes the point without needing a current rectangle; the checks below concern only
    // the marker's child frame.
    if (w->view && std::isfinite(w->playerPoint.x) && std::isfinite(w->playerPoint.y))
        w->view->SetPlayerPoint(w->playerPoint);
    const HFrame marker = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_PLAYER);
    if (!marker || !RectValid(w->currentRect) || !std::isfinite(w->playerPoint.x))
        return;
    const Vec2 p = WorldToFrame(w, w->playerPoint);
    FrameSetRect(marker, {p.x - MARKER_SIZE / 2, p.y - MARKER_SIZE / 2}, {MARKER_SIZE, MARKER_SIZE});
    Vec2 n = s_worldState->cameraOffset();
    const float len = std::sqrt(n.x * n.x + n.y * n.y);
    // The offset is brought to length 1, and a zero offset becomes (0, 1), for which the matrix
    // below is the identity. The third column keeps the middle fixed: for (1, 0) the rows map
    // (0.5, 0.5) to v = 0.5 and 1 - u = 0.5.
    n = len > 0 ? Vec2{n.x / len, n.y / len} : Vec2{0, 1};
    // The picture turns with the camera: a rotation about the texture's centre.
    CtlImgTexTransform layer = {
        0, {{n.y, n.x, (1 - n.y - n.x) / 2, 0}, {-n.x, n.y, (1 - n.y + n.x) / 2, 0}, {0, 0, 1, 0}}};
    CtlImgTexTransforms set = {1, &layer};
    FrameSendMsg(marker, 89, &set, nullptr);
}

// ---- Embedded map window ----
// The map window stands beside the current map's icon, on the side towards the world's middle.
void PlaceMapWindow(GmMapWorld* w) {
    const HFrame window = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_MAP_WINDOW);
    float r[4];
    if (!window || !GmMapWorldGetMapWindowRect(w->frame, r))
        return;
    // a and b are opposite corners in world order. Because y flips on the way to the frame, b.y is
    // the smaller one, so it serves as the rectangle's origin and a.y - b.y is its height.
    const Vec2 a = WorldToFrame(w, {r[0], r[1]}), b = WorldToFrame(w, {r[2], r[3]});
    FrameSetRect(window, {a.x, b.y}, {b.x - a.x, a.y - b.y});
    Vec2 icon;
    GmMapMissionGetTagPoint(&icon, w->currentMap);
    const Vec2 anchor = WorldToFrame(w, icon);
    // The anchor is the icon's point in this frame's coordinates, not the window's. It has to be
    // sent again after each move of the view, which PlaceMarkers takes care of.
    float words[2] = {anchor.x, anchor.y};
    FrameSendMsg(window, GM_MAP_WINDOW_MSG_CALLOUT_ANCHOR, words, nullptr);
    FrameInvalidateContent(window);
}

void PlaceMarkers(GmMapWorld* w) {
    PlacePlayerMarker(w);
    PlaceMapWindow(w);
}

void OpenMapWindow(GmMapWorld* w) {
    // The player marker is hidden while the map window is open; CloseMapWindow brings it back.
    FrameShowIfValid(FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_PLAYER), false);
    const HFrame window = FrameCreate(w->frame, MAP_WINDOW_STYLE, GM_MAP_WORLD_CHILD_MAP_WINDOW,
                                      GmMapWindowProc, nullptr, nullptr);
    FrameSubclass(window, UiCtlDlgProc, GM_MAP_WORLD_CHILD_MAP_WINDOW);
    FrameSetSiblingLayer(window, 1);
    PlaceMapWindow(w);
    // The preference outlives this frame: OnCreate reads it and opens the window again the next
    // time one is wanted.
    PrefSetFlag(PREF_MAP_WINDOW, true);
    float r[4], view[4];
    if (!GmMapWorldGetMapWindowRect(w->frame, r))
        return;
    const Vec2 centre = {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
    ViewRect(w, view);
    // If the middle of the window lies outside the view, the camera glides there. Only the target
    // is set, so the spring in OnUpdate does the moving, and ClampTarget may stop it short at the
    // world's edge.
    const bool inView =
        view[0] <= centre.x && centre.x <= view[2] && view[1] <= centre.y && centre.y <= view[3];
    const Vec2 c = w->camera.spring.value;
    if (!inView && (centre.x != c.x || centre.y != c.y)) {
        w->camera.spring.target = centre;
        ClampTarget(w, false);
    }
}

void CloseMapWindow(GmMapWorld* w) {
    if (const HFrame window = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_MAP_WINDOW))
        FrameDestroy(window);
    // The marker returns only if there is a current map rectangle, the same condition OnCreate
    // uses to show it.
    FrameShowIfValid(FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_PLAYER), RectValid(w->currentRect));
    PrefSetFlag(PREF_MAP_WINDOW, false);
}

void ToggleMapWindow(GmMapWorld* w) {
    // The child frame itself is the record of whether the window is open; there is no separate
    // flag to keep in step.
    if (FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_MAP_WINDOW))
        CloseMapWindow(w);
    else
        OpenMapWindow(w);
}

// ---- Tags ----
uint32_t TagDisplayState(const GmMapWorld* w) {
    // 1 is the look for the zoomed-out map and 0 the look for the rest. In both animations the
    // switch falls where the first tag fade ends: at progress 0.4 going in and 0.2 going out, so
    // the change of style is not seen.
    if (w->state == GM_MAP_WORLD_ZOOMED_OUT)
        return 1;
    if (w->state == GM_MAP_WORLD_ZOOMING_IN && w->phase == 2)
        return 1;
    if (w->state == GM_MAP_WORLD_ZOOMING_OUT && (w->phase == 1 || w->phase == 2))
        return 1;
    return 0;
}
// Tags take no input while the picture is dragged or zooming, because their places and style are
// then changing.
bool TagEnabled(const GmMapWorld* w) {
    return w->state == GM_MAP_WORLD_ZOOMED_IN || w->state == GM_MAP_WORLD_ZOOMED_OUT;
}

// Visits the tags that exist now. A map of this world whose tag has been removed or culled is
// skipped, so a later-built tag has to be given its style and enabled state when it is created.
template <typename F>
void ForEachTag(GmMapWorld* w, F f) {
    uint32_t count = 0;
    const uint32_t* maps = GmMapGetState().worldMaps(w->world, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (const HFrame tag = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_TAG_FIRST + maps[i]))
            f(tag, maps[i]);
}

void PlaceTag(GmMapWorld* w, HFrame tag, uint32_t mapId) {
    Vec2 point;
    GmMapMissionGetTagPoint(&point, mapId);
    const Vec2 p = WorldToFrame(w, point);
    // The tag is measured anew at each placement, as its size may change with its display state,
    // and is then centred on its point.
    const Vec2 size = FrameMeasureUnbounded(tag);
    FrameSetRect(tag, {p.x - size.x / 2, p.y - size.y / 2}, size);
}

void PlaceTags(GmMapWorld* w) {
    ForEachTag(w, [&](HFrame tag, uint32_t mapId) { PlaceTag(w, tag, mapId); });
}

void UpdateTagStyle(GmMapWorld* w) {
    // The state number itself travels in the message's data pointer; it is not an address.
    const uintptr_t state = TagDisplayState(w);
    ForEachTag(w, [&](HFrame tag, uint32_t) {
        FrameSendMsg(tag, GM_MAP_LOCATION_MSG_DISPLAY_STATE, reinterpret_cast<void*>(state), nullptr);
    });
}
void UpdateTagEnable(GmMapWorld* w) {
    const bool enabled = TagEnabled(w);
    ForEachTag(w, [&](HFrame tag, uint32_t) { FrameEnable(tag, enabled); });
}
void FadeTags(GmMapWorld* w, float from, float to, float seconds) {
    ForEachTag(w, [&](HFrame tag, uint32_t) { FrameFadeOpacity(tag, from, to, seconds, 0); });
}

// Decides whether a map of the world gets no tag. GmMapWorldBuildTags asks this for existing tags
// as well, so a tag disappears as soon as one of these rules begins to apply.
bool TagRemoved(GmMapWorld* w, uint32_t mapId, const TArray<uint32_t>& ports, bool ownGuildMode,
                uint32_t ownHall, bool clip, const float cull[4]) {
    const ConstMission& row = WorldRow(mapId);
    // A map with neither an icon position nor a rectangle has no place in the picture.
    if (!row.mapX && !row.mapY && IsZero4(row.rect) && IsZero4(row.rect2))
        return true;
    if ((row.flags & WORLD_FLAG_PORT) && !ports.Count())
        return true;
    if (ownGuildMode && mapId != ownHall)
        return true;
    // Outside the own-guild case other guild halls are still left out, so at most the player's own
    // hall appears.
    if (!ownGuildMode && row.type == WORLD_TYPE_GUILD_HALL && mapId != ownHall)
        return true;
    if (!(GmMapMissionGetTagFlags(mapId) & (GM_MAP_TAG_PLACE | GM_MAP_TAG_NAME)))
        return true;
    if (clip) {
        Vec2 p;
        GmMapMissionGetTagPoint(&p, mapId);
        // The edges count as inside. The negated test also drops a tag whose point is not a
        // number.
        if (!(cull[0] <= p.x && p.x <= cull[2] && cull[1] <= p.y && p.y <= cull[3]))
            return true;
    }
    (void)w;
    return false;
}

// Brings the tag frames into line with the rules: it destroys those no longer wanted, keeps the
// rest as they are and creates the missing ones. With clip, tags beyond the view and its margin go
// as well; the whole-world view and its animation need them and pass false.
void GmMapWorldBuildTags(GmMapWorld* w, bool clip) {
    Vec2 frameSize = {0, 0};
    FrameGetGeometry(w->frame, nullptr, &frameSize, nullptr, nullptr);
    // Before the frame has a size there is nothing to place against. OnSize builds the tags once
    // the size is known, so calls during OnCreate may do nothing here.
    if (frameSize.x == 0 || frameSize.y == 0)
        return;
    const Vec2 size = FrameSize(w);
    float r[4];
    ViewRect(w, r);
    // sx and sy are world units per frame unit, so the margin stays 200 by 100 frame units on
    // screen. At a scale of 1 it is 200 world units across, at 5.12 it is 1024.
    const float sx = (r[2] - r[0]) / size.x, sy = (r[3] - r[1]) / size.y;
    const float cull[4] = {r[0] - CULL_X * sx, r[1] - CULL_Y * sy, r[2] + CULL_X * sx, r[3] + CULL_Y * sy};
    TArray<uint32_t> ports;
    GmMapGetPortList(w->world, &ports);
    // When this holds, the own hall is the only map of the world that can keep a tag.
    const bool ownGuildMode =
        w->world == OWN_GUILD_WORLD && !GmMapGetState().summaryBit11() && !ports.Count();
    const uint32_t ownHall = s_worldState->ownGuildHall();
    const uintptr_t state = TagDisplayState(w);
    const bool enabled = TagEnabled(w);
    uint32_t count = 0;
    const uint32_t* maps = GmMapGetState().worldMaps(w->world, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mapId = maps[i];
        const uint32_t code = GM_MAP_WORLD_CHILD_TAG_FIRST + mapId;
        HFrame tag = FrameGetChild(w->frame, code);
        if (TagRemoved(w, mapId, ports, ownGuildMode, ownHall, clip, cull)) {
            if (tag)
                FrameDestroy(tag);
            continue;
        }
        if (tag)
            continue;
        uint32_t id = mapId;
        tag = FrameCreate(w->frame, 0x100, code, GmMapLocationProc, &id, nullptr);
        FrameSetSiblingLayer(tag, 0);
        // A new tag has missed the earlier UpdateTagStyle and UpdateTagEnable calls, so it is
        // given the current values here.
        FrameSendMsg(tag, GM_MAP_LOCATION_MSG_DISPLAY_STATE, reinterpret_cast<void*>(state), nullptr);
        FrameEnable(tag, enabled);
        PlaceTag(w, tag, mapId);
    }
}

// ---- View updates ----
void ViewMoved(GmMapWorld* w) {
    // The order matters: SyncView passes on the marker scale computed first, and tags must exist
    // before PlaceTags can move them. This path clips tags and pages the picture, so it fits the
    // close view rather than the zoom animation.
    UpdateMarkerScale(w);
    SyncView(w, true);
    GmMapWorldBuildTags(w, true);
    PlaceTags(w);
    PlaceMarkers(w);
}

// d is how far the content moves, so the centre moves the other way: dragging a point from x 100
// to 130 lowers the centre by 30 and the point stays under the pointer. The target follows the
// value, so no spring movement is left over.
void GmMapWorldPan(GmMapWorld* w, const Vec2& d) {
    Camera& c = w->camera;
    c.spring.value = {c.spring.value.x - d.x, c.spring.value.y - d.y};
    c.spring.target = c.spring.value;
    c.cacheValid = false;
    ClampTarget(w, true);
    ViewMoved(w);
}

void SetState(GmMapWorld* w, int32_t state) {
    // The state is stored first because tag style and enabling are both worked out from it. The
    // zoom functions set it themselves, since they must set the phase as well before the tags are
    // updated.
    w->state = state;
    UpdateTagStyle(w);
    UpdateTagEnable(w);
}

void BeginDrag(GmMapWorld* w) {
    // The info panel is placed once, when OpenPanel creates it, and does not follow the picture.
    if (const HFrame panel = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_INFO))
        FrameDestroy(panel);
    SetState(w, GM_MAP_WORLD_DRAGGING);
    SetCursor(w, GM_MAP_WORLD_CURSOR_DRAG, 6);
}

void ShowZoomedInChildren(GmMapWorld* w, bool shown) {
    for (uint32_t code : {GM_MAP_WORLD_CHILD_MAP_WINDOW, GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON})
        FrameShowIfValid(FrameGetChild(w->frame, code), shown);
}

// p is in frame units. Phases run 2, 1, 0 while zooming in and 0, 1, 2 while zooming out, so the
// two directions must not share a starting phase.
void GmMapWorldZoomIn(GmMapWorld* w, const Vec2& p) {
    w->progress = 0;
    w->state = GM_MAP_WORLD_ZOOMING_IN;
    w->phase = 2;
    UpdateTagStyle(w);
    UpdateTagEnable(w);
    // The point is converted while the view still shows the whole world. Moving the spring does
    // not make the picture jump, because at blend 0 its value has no weight in ViewRect.
    CentreOn(w, FrameToWorld(w, p));
    FadeTags(w, 1, 0, FADE_LONG);
}

void ZoomOut(GmMapWorld* w) {
    w->state = GM_MAP_WORLD_ZOOMING_OUT;
    ShowZoomedInChildren(w, false);
    w->progress = 0;
    w->phase = 0;
    // The clipped set of tags from the close view is completed for the whole world before the fade
    // starts, so that new tags fade along with the old ones. The phase is set first because new
    // tags take their style from it.
    GmMapWorldBuildTags(w, false);
    UpdateTagStyle(w);
    UpdateTagEnable(w);
    FadeTags(w, 1, 0, FADE_SHORT);
    // The marker stays faded out in the zoomed-out map; ZoomInStep fades it in again.
    FrameFadeOpacity(FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_PLAYER), 1, 0, FADE_SHORT, 0);
    if (const HFrame panel = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_INFO)) {
        FrameFadeOpacity(panel, 1, 0, FADE_SHORT, 0);
        // The panel is not destroyed here, only faded and made deaf to input. The next OpenPanel
        // or BeginDrag removes it.
        FrameEnable(panel, false);
    }
}

// Starts and ends with zero slope. Ease(0) is 0, Ease(0.25) is 0.15625, Ease(0.5) is 0.5 and
// Ease(1) is 1.
float Ease(float p) {
    return 3 * p * p - 2 * p * p * p;
}

void AfterStep(GmMapWorld* w) {
    // The blend has just changed. SyncView fills the cache again, so OnUpdate does not take the
    // step for a camera move, and passing false keeps chunks from being paged during the
    // animation.
    w->camera.cacheValid = false;
    UpdateMarkerScale(w);
    SyncView(w, false);
    PlaceTags(w);
    PlaceMarkers(w);
}

void ZoomInStep(GmMapWorld* w, float elapsed) {
    // The tests below follow one another without else, so a long frame passes through several
    // phases in one call. An elapsed time of 0.5 s gives 1.25 and runs the style switch, the fade
    // and the finish together.
    w->progress += elapsed / ZOOM_SECONDS;
    if (w->phase == 2 && w->progress >= 0.4f) {
        w->phase = 1;
        UpdateTagStyle(w);
    }
    if (w->phase == 1 && w->progress >= 0.8f) {
        w->phase = 0;
        // From 0.8 to 1 the zoom has 0.08 s left, just the length of this fade.
        FadeTags(w, 0, 1, FADE_SHORT);
        FrameFadeOpacity(FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_PLAYER), 0, 1, FADE_SHORT, 0);
    }
    if (w->progress >= 1) {
        w->progress = 1;
        w->state = GM_MAP_WORLD_ZOOMED_IN;
        ShowZoomedInChildren(w, true);
        // The final blend and a fresh cache come before the tags are built, because clipping uses
        // the view rectangle, and the close one is wanted.
        w->camera.blend = 1;
        w->camera.cacheValid = false;
        GmMapWorldBuildTags(w, true);
        UpdateTagStyle(w);
        UpdateTagEnable(w);
        SetCursor(w, GM_MAP_WORLD_CURSOR_ZOOMED_IN, 11);
    } else {
        w->camera.blend = Ease(w->progress);
    }
    AfterStep(w);
}

void ZoomOutStep(GmMapWorld* w, float elapsed) {
    w->progress += elapsed / ZOOM_SECONDS;
    if (w->phase == 0 && w->progress >= 0.2f) {
        w->phase = 1;
        UpdateTagStyle(w);
    }
    if (w->phase == 1 && w->progress >= 0.6f) {
        w->phase = 2;
        // This starts at progress 0.6, with 0.16 s of the zoom left, so the tags are fully visible
        // as it ends.
        FadeTags(w, 0, 1, FADE_LONG);
    }
    if (w->progress >= 1) {
        w->progress = 1;
        w->state = GM_MAP_WORLD_ZOOMED_OUT;
        UpdateTagStyle(w);
        UpdateTagEnable(w);
        SetCursor(w, GM_MAP_WORLD_CURSOR_ZOOMED_OUT, 11);
        w->camera.blend = 0;
    } else {
        // The same curve is run backwards: at progress 0.25 the blend is Ease(0.75), which is
        // 0.84375.
        const float q = 1 - w->progress;
        w->camera.blend = Ease(q);
    }
    AfterStep(w);
}

// ---- Quest ----
void GmMapWorldSetQuest(GmMapWorld* w, uint32_t quest, uint32_t mapId, const Vec2& p) {
    // Infinity means do not draw. For a quest on another map the spot is that map's marker point
    // and the arrow, if p is finite, is p on the current map. For a quest on this map, or with no
    // map given, p itself is the spot and there is no arrow.
    Vec2 spot = {INFINITY, INFINITY}, arrow = {INFINITY, INFINITY};
    if (mapId != MISSIONS && mapId != w->currentMap) {
        GmMapMissionGetMarkerPoint(&spot, w->currentRect, mapId);
        if (std::isfinite(p.x))
            GmMapPointToWorld(&arrow, w->currentRect, p);
    } else if (std::isfinite(p.x)) {
        GmMapPointToWorld(&spot, w->currentRect, p);
    }
    w->questId = quest;
    w->questArrow = arrow;
    w->questSpot = spot;
    if (w->view)
        w->view->SetQuestMarker(int32_t(quest), arrow, spot);
    GmMapWorldBuildTags(w, false);
}

// ---- Travel ----
uint32_t Successor(uint32_t mapId) {
    // A map with the test flag is replaced by its successor, so that travel goes to the map meant
    // for play. Other maps come back unchanged.
    const ConstMission& testMissionData = WorldRow(mapId);
    if (!(testMissionData.flags & WORLD_FLAG_TEST))
        return mapId;
    if (MISSIONS == testMissionData.successor)
        AssertFailed("MISSIONS != testMissionData.successor", __FILE__, __LINE__);
    return testMissionData.successor;
}

// A passage is no destination and is ignored. For a guild hall the territory, language and
// district play no part: the own guild's data is sent instead of the map.
void GmMapWorldTravel(GmMapWorld* w, uint32_t mapId, int32_t territory, uint32_t language, int32_t district) {
    const ConstMission& row = WorldRow(mapId);
    if (row.flags & WORLD_FLAG_PORT)
        return;
    if (row.type == WORLD_TYPE_GUILD_HALL) {
        const uint8_t* data = s_worldState->ownGuildData();
        FrameBroadcastMsg(UI_MSG_TRAVEL_TO_KEY, data, nullptr);
    } else {
        UiGameDistrictTravel travel = {mapId, territory, int32_t(language), uint32_t(district)};
        FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, &travel, nullptr);
    }
    // The map closes a little after the request, through the close button: the TIMER_CLOSE case in
    // GmMapWorldProc signals that button.
    FrameSetTimer(w->frame, TIMER_CLOSE, GM_MAP_WORLD_CLOSE_SECONDS);
}

void OpenPanel(GmMapWorld* w, uint32_t mapId) {
    // There is at most one info panel, so opening one for another tag replaces it.
    if (const HFrame old = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_INFO))
        FrameDestroy(old);
    // A passage whose port list holds no other world has nowhere to go: no panel.
    if ((WorldRow(mapId).flags & WORLD_FLAG_PORT) && !GmMapInfoCountPorts(mapId)) {
        LogMsg(1, "GmMapWorld: no port of another world for map %u\n", mapId);
        return;
    }
    Vec2 tagPoint;
    GmMapMissionGetTagPoint(&tagPoint, mapId);
    const Vec2 p = WorldToFrame(w, tagPoint);
    GmMapInfoCreate param = {mapId, p.x, p.y};
    const HFrame panel = FrameCreate(w->frame, 0, GM_MAP_WORLD_CHILD_INFO, GmMapInfoProc, &param, nullptr);
    FrameSetSiblingLayer(panel, 3);
    const Vec2 size = FrameMeasure(panel, FrameSize(w));
    const Vec2 frame = FrameSize(w);
    // The panel goes to the side of the tag that faces the frame's middle. In a frame 800 wide, a
    // panel of 200 for a tag at 600 starts at 600 - 200 - 28 = 372, and for a tag at 100 it starts
    // at 128. The same rule applies vertically.
    const float left = p.x >= frame.x / 2 ? p.x - size.x - PANEL_GAP : p.x + PANEL_GAP;
    const float bottom = p.y >= frame.y / 2 ? p.y - size.y - PANEL_GAP : p.y + PANEL_GAP;
    FrameSetRect(panel, {left, bottom}, size);
}

void OnNotify(GmMapWorld* w, const FrameNotifyData& n) {
    const uint32_t code = n.childCode;
    if (code >= GM_MAP_WORLD_CHILD_TAG_FIRST && code < GM_MAP_WORLD_CHILD_TAG_FIRST + MISSIONS) {
        // The tag is asked for its map. MISSIONS as the start value means that a tag which gives
        // no answer is ignored.
        uint32_t mapId = MISSIONS;
        FrameSendMsg(n.childId, GM_MAP_LOCATION_MSG_GET_MAP, nullptr, &mapId);
        if (mapId >= MISSIONS || !(GmMapMissionGetTagFlags(mapId) & GM_MAP_TAG_SELECTABLE))
            return;
        if (n.notifyId == GM_MAP_LOCATION_NOTIFY_CLICK) {
            OpenPanel(w, mapId);
        } else if (n.notifyId == GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK) {
            int32_t territory = 7;
            uint32_t language = 18;
            s_worldState->travelPreferences(mapId, &territory, &language);
            // The preferences are asked for the map that was double-clicked, but travel goes to
            // its successor if it is a test map.
            GmMapWorldTravel(w, Successor(mapId), territory, language, 0);
        }
        return;
    }
    switch (code) {
        case GM_MAP_WORLD_CHILD_CLOSE:
            // The frame does not close itself; it passes the wish on to its parent.
            if (n.notifyId == FRAME_NOTIFY_EX)
                FrameNotify(w->frame, GM_MAP_WORLD_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case GM_MAP_WORLD_CHILD_GUILD_HALL:
            if (n.notifyId == FRAME_NOTIFY_EX)
                FrameBroadcastMsg(UI_MSG_TRAVEL_NO_MAP, nullptr, nullptr);
            break;
        case GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON:
            if (n.notifyId == FRAME_NOTIFY_EX)
                ToggleMapWindow(w);
            break;
        case GM_MAP_WORLD_CHILD_MAP_WINDOW:
            if (n.notifyId == FRAME_NOTIFY_CLOSE)
                CloseMapWindow(w);
            break;
        case GM_MAP_WORLD_CHILD_TRAVEL_DIALOG:
            if (n.notifyId == GM_MAP_WORLD_NOTIFY_TRAVEL_DIALOG) {
                uint32_t record[4] = {MISSIONS, 0, 0, 0};
                FrameSendMsg(n.childId, GM_MAP_WORLD_TRAVEL_DIALOG_MSG_GET, nullptr, record);
                // A dialog that chose nothing asks for no travel.
                if (record[0] >= MISSIONS) {
                    LogMsg(1, "GmMapWorld: the travel dialog names no map\n");
                    return;
                }
                GmMapWorldTravel(w, record[0], int32_t(record[1]), record[2], int32_t(record[3]));
            }
            break;
        case GM_MAP_WORLD_CHILD_INFO:
            if (n.notifyId == GM_MAP_INFO_NOTIFY_TRAVEL) {
                GmMapInfoDestination d = {18, -1, MISSIONS, 7};
                FrameSendMsg(n.childId, GM_MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
                // The start value above holds MISSIONS, so a panel with no destination ends here
                // without travel and stays open.
                if (d.mapId >= MISSIONS)
                    return;
                // The handle is copied beforehand so that the check after the travel request need
                // not read w. The broadcast can reach code that destroys frames, and so the panel
                // is destroyed only if both handles still hold.
                const HFrame frame = w->frame;
                GmMapWorldTravel(w, Successor(d.mapId), d.territory, d.language, d.district);
                if (FrameIsValid(frame) && FrameIsValid(n.childId))
                    FrameDestroy(n.childId);
            }
            break;
        default:
            break;
    }
}

// ---- Create and layout ----
HFrame MakeButton(GmMapWorld* w, uint32_t code, uint32_t style, uint32_t textId) {
    const HFrame button = FrameCreate(w->frame, style, code, UiCtlBtnProc,
                                      const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
    // Sibling layers used here are 0 for tags, 1 for the marker and the map window, 2 for buttons
    // and title, and 3 for the info panel and input guide.
    FrameSetSiblingLayer(button, 2);
    FrameSetMouseFlags(button, 1, 0);
    return button;
}

// The order counts. The world's rectangle and the current map must be known before outside can be
// decided, and PlayerPoint, which picks the starting view, needs all of them.
void OnCreate(GmMapWorld* w) {
    FrameSetRenderExcluded(w->frame, false);
    s_worldState->worldRect(w->world, w->camera.world);
    TArray<char16_t> title;
    bool helpWanted = false;
    bool trail = false;
    if (!GmMapGetState().observer()) {
        w->currentMap = s_worldState->currentMapId();
        if (w->currentMap < MISSIONS) {
            GmMapMissionGetRect(w->currentRect, w->currentMap);
            Vec2 icon;
            GmMapMissionGetTagPoint(&icon, w->currentMap);
            // A map without a rectangle gets its icon's point as one of zero size. RectValid then
            // accepts it and the player marker can be shown.
            if (IsZero4(w->currentRect)) {
                w->currentRect[0] = w->currentRect[2] = uint32_t(icon.x);
                w->currentRect[1] = w->currentRect[3] = uint32_t(icon.y);
            }
            trail = GmMapTrailAllowed(GmMapGetState().mapKind(), s_worldState->currentMapFlags());
            TArray<char16_t> name;
            TextEncodeIdToBuffer(&name, WorldRow(w->currentMap).name);
            TextEncodeToBuffer(&title, TEXT_TITLE, 10, name.Ptr(), 0);
            // True when the current map's rectangle begins beyond the world's far y edge. From
            // then on PlayerPoint uses the icon in place of the live position.
            w->outside = w->camera.world[3] < w->currentRect[1];
            const ConstMission& row = WorldRow(w->currentMap);
            // The map window is offered only for such an outside map, and only if it has an icon
            // to stand beside.
            helpWanted = w->outside && (row.mapX || row.mapY);
        } else {
            TextEncodeIdToBuffer(&title, TEXT_TITLE_OBSERVING);
        }
    } else {
        TextEncodeIdToBuffer(&title, TEXT_TITLE_OBSERVING);
    }
    w->view = std::make_unique<GmMapView>(w->world, GM_MAP_VIEW_CLOUDS);
    w->large = Width(w->camera.world) > LARGE_SIDE || Height(w->camera.world) > LARGE_SIDE;
    const Vec2 player = PlayerPoint(w);
    // Rejects both forms of a missing player: the infinite point of an unknown position and the
    // zero point of an observer.
    const bool usable =
        std::isfinite(player.x) && std::fabs(player.x) >= NEAR_ZERO && std::fabs(player.y) >= NEAR_ZERO;
    // A small world has no zoomed-out state and so starts close, on its middle if need be. A large
    // one starts close only when there is a player to centre on.
    if (!w->large || usable) {
        w->state = GM_MAP_WORLD_ZOOMED_IN;
        w->camera.blend = 1;
        const Vec2 centre = usable ? player
                                   : Vec2{(float(w->camera.world[0]) + float(w->camera.world[2])) / 2,
                                          (float(w->camera.world[1]) + float(w->camera.world[3])) / 2};
        // The view size is still 1 by 1 until OnSize has run, so the clamping here hardly limits
        // the centre. OnSize clamps again with the real size.
        CentreOn(w, centre);
        if (w->large)
            SetCursor(w, GM_MAP_WORLD_CURSOR_ZOOMED_IN, 11);
    } else {
        w->state = GM_MAP_WORLD_ZOOMED_OUT;
        w->camera.blend = 0;
        w->camera.cacheValid = false;
        SetCursor(w, GM_MAP_WORLD_CURSOR_ZOOMED_OUT, 11);
    }
    UpdateMarkerScale(w);
    SyncView(w, w->state == GM_MAP_WORLD_ZOOMED_IN);
    w->view->SetMapRect(w->currentRect);
    w->view->SetTrail(trail);
    uint32_t quest = 0, questMap = MISSIONS;
    Vec2 questPos = {INFINITY, INFINITY};
    // Done after the view has been made, so that the marker reaches it.
    if (s_worldState->activeQuest(&quest, &questPos, &questMap))
        GmMapWorldSetQuest(w, quest, questMap, questPos);

    const HFrame marker = FrameCreate(w->frame, 0, GM_MAP_WORLD_CHILD_PLAYER, CtlImgProc, nullptr, nullptr);
    FrameSetSiblingLayer(marker, 1);
    HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(MARKER_FILE), 0);
    const uint32_t op = 7, flags = 0x992;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
    if (texture)
        GrTextureClose(texture);
    // The image control is handed the material, after which the local handles to the texture and
    // the material are given up.
    CtlImgSet image = {material, 1, 1, 0, 0, MARKER_SIZE, MARKER_SIZE};
    FrameSendMsg(marker, 88, &image, nullptr);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
    const HFrame titleFrame = FrameCreate(w->frame, 0x4100 | CTLTEXT_STYLE_VCENTER, GM_MAP_WORLD_CHILD_TITLE,
                                          CtlTextProc, nullptr, nullptr);
    FrameSubclass(titleFrame, UiCtlTipProc, 0);
    FrameSetSiblingLayer(titleFrame, 2);
    FrameSetTextStyle(titleFrame, 8);
    // Two further coded texts follow the title in the same buffer, so the title control holds
    // heading and hint as one text.
    TextAppendIdToBuffer(&title, WORLD_TEXT_LINE);
    TextAppendIdToBuffer(&title, TEXT_HINT);
    CtlTextSetCodedText(titleFrame, title.Ptr());
    MakeButton(w, GM_MAP_WORLD_CHILD_CLOSE, 0x42100, TEXT_CLOSE);
    if (!GmMapGetState().observer() && s_worldState->currentMapType() == WORLD_TYPE_GUILD_HALL)
        MakeButton(w, GM_MAP_WORLD_CHILD_GUILD_HALL, 0x40100, TEXT_GUILD_HALL);
    PlaceMarkers(w);
    FrameShow(marker, RectValid(w->currentRect));

    if (s_worldState->gameMaster())
        FrameRegisterKey(w->frame, GM_MAP_WORLD_KEY_TELEPORT, 0x29);
    if (w->large) {
        FrameRegisterKey(w->frame, GM_MAP_WORLD_KEY_ZOOM, 0);
        // The gamepad's input guide for the world map (context 2), when the controls are registered.
        if (s_inputGuideProc) {
            const HFrame hint = FrameCreate(w->frame, 0, GM_MAP_WORLD_CHILD_HINT, s_inputGuideProc,
                                            reinterpret_cast<void*>(uintptr_t(2)), nullptr);
            FrameSetSiblingLayer(hint, 3);
        }
    }
    // These are broadcast messages, which the frame asks for by name. A new message case in
    // GmMapWorldProc for such a broadcast needs an entry here too.
    for (uint32_t msg : {uint32_t(FRAME_MSG_UPDATE), UI_MSG_MAP_EXPLORED, UI_MSG_GUILD_JOINED,
                         UI_MSG_GUILD_LEFT, UI_MSG_GUILD_HALL_MAP_CHANGED, UI_MSG_GUILD_LISTING_DONE,
                         UI_MSG_CHALLENGE_CHANGED, UI_MSG_CHALLENGE_CLEARED, UI_MSG_CHALLENGE_ACTIVE,
                         UI_MSG_CHALLENGE_TRACKED, UI_MSG_CHALLENGE_REMOVED})
        FrameRegisterMsg(w->frame, msg);
    if (helpWanted) {
        FrameRegisterKey(w->frame, GM_MAP_WORLD_KEY_MAP_WINDOW, 4);
        MakeButton(w, GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON, 0x40100, TEXT_MAP_WINDOW);
        // Needs the marker created above, which OpenMapWindow hides; the earlier FrameShow would
        // otherwise show it again.
        if (PrefGetFlag(PREF_MAP_WINDOW))
            OpenMapWindow(w);
    }
    FrameSetGamepadFlags(w->frame, PAD_FLAGS_SHOWN, 0);
    const FrameGamepadOverride action = {8, GM_MAP_WORLD_KEY_ZOOM};
    FrameGamepadSetAction(w->frame, 1, &action);
}

void OnSize(GmMapWorld* w, float width, float height) {
    // A zero size would be divided by in ViewRect, so the last real size is kept.
    if (width == 0 || height == 0)
        return;
    Camera& c = w->camera;
    if (c.viewSize.x != width || c.viewSize.y != height) {
        c.viewSize = {width, height};
        c.cacheValid = false;
        // A new size changes the limits of the centre, and the camera jumps to the allowed place
        // rather than gliding.
        ClampTarget(w, true);
    }
    UpdateMarkerScale(w);
    SyncView(w, w->state == GM_MAP_WORLD_DRAGGING || w->state == GM_MAP_WORLD_ZOOMED_IN);
    // Tags are clipped only in the two close states. Zoomed out or during a zoom the whole set is
    // kept.
    GmMapWorldBuildTags(w, w->state == GM_MAP_WORLD_DRAGGING || w->state == GM_MAP_WORLD_ZOOMED_IN);
    PlaceTags(w);
    PlaceMarkers(w);
    Rect margins = {0, 0, width, height};
    // margins is passed by address to the button placement, and the title below is tested against
    // what it holds afterwards.
    FrameMarginsInset(4, 8, &margins);
    for (uint32_t code : {GM_MAP_WORLD_CHILD_CLOSE, GM_MAP_WORLD_CHILD_GUILD_HALL})
        if (const HFrame button = FrameGetChild(w->frame, code)) {
            FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0, 0, 0, 0, 0};
            FramePlaceInMargins(button, 0x89, &margins, &params);
        }
    if (const HFrame title = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_TITLE)) {
        // The panel's box is its client area: measured to the text alone, the lines would touch
        // its edges, so the title takes a border of room around them.
        Vec2 size = FrameMeasure(title, {width - 2 * TITLE_ROOM.x, height - 2 * TITLE_ROOM.y});
        size = {std::min(width, size.x + 2 * TITLE_ROOM.x), std::min(height, size.y + 2 * TITLE_ROOM.y)};
        float y = height - size.y;
        // The title is centred along the frame's edge unless its right end would pass margins.x1.
        // With a width of 800 and a title of 400 that end is at 600, so a limit of 550 moves the
        // title down to margins.y1, though not below 0.
        if ((width + size.x) / 2 > margins.x1)
            y = std::max(0.0f, margins.y1 - size.y);
        FrameSetRect(title, {(width - size.x) / 2, y}, size);
    }
    if (const HFrame button = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON)) {
        const Vec2 size = FrameMeasure(button, {width, height});
        FrameSetRect(button, {4, 4}, {std::max(size.x, 120.0f), size.y});
    }
    if (const HFrame hint = FrameGetChild(w->frame, GM_MAP_WORLD_CHILD_HINT))
        FrameSetRect(hint, {10, (height - 300) / 2}, {250, 300});
}

// ---- Input ----
Vec2 MousePoint(GmMapWorld* w, const FrameMouseMsg* msg) {
    if (!msg)
        AssertFailed("msg", __FILE__, __LINE__);
    const Vec2 size = FrameSize(w);
    // Turns -1..1 into frame units: in a frame 800 wide, 0 is 400 and 0.5 is 600.
    return {(msg->x + 1) * 0.5f * size.x, (msg->y + 1) * 0.5f * size.y};
}

void OnMouseDown(GmMapWorld* w, const FrameMouseMsg* msg) {
    const Vec2 p = MousePoint(w, msg);
    if (w->state == GM_MAP_WORLD_ZOOMED_IN && msg->button == 0 && w->large && !FrameIsGamepadMode()) {
        // A press does not zoom out at once. If the pointer moves far enough before the timer
        // fires, OnMouseMove makes it a drag; otherwise the timer zooms out, whether or not the
        // button has been let go.
        FrameSetTimer(w->frame, TIMER_PRESS, PRESS_ZOOM_OUT_SECONDS);
        w->pressPoint = p;
    } else if (w->state == GM_MAP_WORLD_ZOOMED_IN && msg->button == 2) {
        // This button drags from the moment it is pressed, with no threshold, and works in small
        // worlds as well.
        BeginDrag(w);
    } else if (w->state == GM_MAP_WORLD_ZOOMED_OUT && msg->button == 0) {
        GmMapWorldZoomIn(w, p);
    }
}

void OnMouseMove(GmMapWorld* w, const FrameMouseMsg* msg) {
    const Vec2 p = MousePoint(w, msg);
    // The first move has no earlier pointer to compare with, so it counts as a movement of zero.
    if (!std::isfinite(w->lastPointer.x))
        w->pressPoint = w->lastPointer = p;
    const float dx = p.x - w->pressPoint.x, dy = p.y - w->pressPoint.y;
    if (w->state == GM_MAP_WORLD_ZOOMED_IN && (msg->buttonState & 1) && dx * dx + dy * dy >= DRAG_START_SQ) {
        // The timer's handler looks only at the state, so a drag begun and ended within 0.2 s
        // would otherwise still zoom the map out.
        FrameKillTimer(w->frame, TIMER_PRESS);
        BeginDrag(w);
    }
    if (w->state == GM_MAP_WORLD_DRAGGING) {
        // Both points go through the same view rectangle, so their difference is the pointer's
        // movement alone, in world units.
        const Vec2 a = FrameToWorld(w, p), b = FrameToWorld(w, w->lastPointer);
        GmMapWorldPan(w, {a.x - b.x, a.y - b.y});
    }
    w->lastPointer = p;
}

void OnMouseUp(GmMapWorld* w, const FrameMouseMsg* msg) {
    // The mask covers the two buttons that can drag, so letting go of one while the other is held
    // goes on dragging. A press that never became a drag also leaves here, with its timer still
    // running.
    if (w->state != GM_MAP_WORLD_DRAGGING || (msg->buttonState & 5))
        return;
    SetState(w, GM_MAP_WORLD_ZOOMED_IN);
    if (w->large)
        SetCursor(w, GM_MAP_WORLD_CURSOR_ZOOMED_IN, 11);
    else
        SetCursor(w, 0, 0);
}

void OnKey(GmMapWorld* w, const FrameKeyMsg& key) {
    if (key.key == GM_MAP_WORLD_KEY_TELEPORT) {
        // Both modifier bits must be down, and the pointer must have moved over the map at least
        // once, since its last place is the destination.
        if ((key.modifiers & 6) == 6 && s_worldState->gameMaster() && !GmMapGetState().observer() &&
            std::isfinite(w->lastPointer.x)) {
            Vec2 pos;
            GmMapWorldToPoint(&pos, w->currentRect, FrameToWorld(w, w->lastPointer));
            s_worldState->moveTo(pos);
        }
    } else if (key.key == GM_MAP_WORLD_KEY_MAP_WINDOW) {
        if (w->state == GM_MAP_WORLD_ZOOMED_IN)
            ToggleMapWindow(w);
    } else if (key.key == GM_MAP_WORLD_KEY_ZOOM) {
        // The key works only in the two resting states, so it cannot turn a running zoom or a drag
        // around. Zooming in goes to the last pointer place, or to the frame's middle if there has
        // been none.
        if (w->state == GM_MAP_WORLD_ZOOMED_IN && w->large)
            ZoomOut(w);
        else if (w->state == GM_MAP_WORLD_ZOOMED_OUT)
            GmMapWorldZoomIn(w, std::isfinite(w->lastPointer.x)
                                    ? w->lastPointer
                                    : Vec2{FrameSize(w).x / 2, FrameSize(w).y / 2});
    }
}

void OnUpdate(GmMapWorld* w, float elapsed) {
    Camera& c = w->camera;
    // The spring runs until value and target are equal, which keeps the view marked as moved while
    // it glides.
    if (c.spring.target.x != c.spring.value.x || c.spring.target.y != c.spring.value.y) {
        c.cacheValid = false;
        MathSpring2Update(&c.spring, elapsed);
    }
    // The cleared flag also covers changes made between updates, such as a new target from
    // OpenMapWindow.
    if (!c.cacheValid)
        ViewMoved(w);
    // The markers are placed at each update even if the view rests, because the player walks and
    // the camera turns.
    if (w->state == GM_MAP_WORLD_ZOOMED_IN)
        PlaceMarkers(w);
    else if (w->state == GM_MAP_WORLD_ZOOMING_IN)
        ZoomInStep(w, elapsed);
    else if (w->state == GM_MAP_WORLD_ZOOMING_OUT)
        ZoomOutStep(w, elapsed);
    if (w->view) {
        w->view->Update(elapsed);
        // The view draws the picture itself, so the frame's current opacity is handed on to make
        // it fade with the rest.
        w->view->SetTransparency(std::clamp(FrameGetOpacity(w->frame), 0.0f, 1.0f));
    }
}

// The explored map changed around the player: about 5000 game units each way.
void OnExplored(GmMapWorld* w) {
    if (!w->view || !std::isfinite(w->playerPoint.x) || !std::isfinite(w->playerPoint.y))
        return;
    constexpr float AROUND = 5000.0f / GM_MAP_PIXEL_UNITS;
    const Vec2 p = w->playerPoint;
    w->view->RefreshExplored({p.x - AROUND, p.y - AROUND, p.x + AROUND, p.y + AROUND});
}

void OnQuest(GmMapWorld* w, uint32_t msg, const uint32_t* data) {
    if (!data)
        return;
    uint32_t active = 0, activeMap = MISSIONS;
    Vec2 activePos;
    const bool any = s_worldState->activeQuest(&active, &activePos, &activeMap);
    // While a quest is active, news about another one is ignored. With no active quest the message
    // is taken as it is.
    if (any && data[0] != active)
        return;
    float pos[2];
    // Words 1 and 2 hold the bits of two floats; copying them avoids reading integers through a
    // float pointer. Word 0 is the quest and word 5 its map.
    memcpy(pos, data + 1, sizeof(pos));
    GmMapWorldSetQuest(w, data[0], data[5], {pos[0], pos[1]});
    (void)msg;
}

}  // namespace

void GmMapWorldSetInputGuideProc(FrameProc proc) {
    s_inputGuideProc = proc;
}

// Null brings the live functions back. The pointer is kept rather than the table copied, so the
// table must outlive its use here.
void GmMapWorldSetState(const GmMapWorldState* state) {
    s_worldState = state ? state : &s_liveWorldState;
}

const GmMapWorldState& GmMapWorldGetState() {
    return *s_worldState;
}

uint32_t GmMapWorldProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The instance hangs on hdr.param from FRAME_MSG_CREATE to FRAME_MSG_DESTROY and is null
    // outside that span. Cases that break go on to FrameDefProc, while those that return have
    // dealt with the message completely.
    GmMapWorld* w = hdr.param ? static_cast<GmMapWorld*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Mouse points arrive as -1..1 across the frame.
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
            return 0;
        case FRAME_MSG_CREATE:
            w = new GmMapWorld;
            *hdr.param = w;
            w->frame = hdr.frameId;
            // The world number comes in the creation pointer itself, as GmMapWorldShow passes it;
            // it is not an address to follow.
            w->world = uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
            OnCreate(w);
            break;
        case FRAME_MSG_DESTROY:
            delete w;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_KEY_DOWN:
            OnKey(w, *static_cast<const FrameKeyMsg*>(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(w, static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(w, static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(w, static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_HWHEEL: {
            const auto* m = static_cast<const FrameMouseMsg*>(data);
            // The wheel pans the close view in world units without a spring. Positive vertical
            // steps lower the centre's y and positive horizontal ones raise its x.
            if ((m->flags & 2) && w->state == GM_MAP_WORLD_ZOOMED_IN)
                GmMapWorldPan(w, hdr.msgId == FRAME_MSG_MOUSE_WHEEL ? Vec2{0, m->wheel} : Vec2{-m->wheel, 0});
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            OnNotify(w, *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            OnSize(w, size->width, size->height);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {m->width, m->height};
            return 0;
        }
        case FRAME_MSG_TIMER: {
            // The press timer checks the state again, because a zoom may have begun since the
            // button went down.
            const uint32_t timer = static_cast<const FrameTimerMsg*>(data)->timerId;
            if (timer == TIMER_CLOSE) {
                if (const HFrame close = FrameGetChild(hdr.frameId, GM_MAP_WORLD_CHILD_CLOSE))
                    CtlMsgSignal86(close);
            } else if (timer == TIMER_PRESS && w->state == GM_MAP_WORLD_ZOOMED_IN && w->large) {
                ZoomOut(w);
            }
            return 0;
        }
        case FRAME_MSG_UPDATE:
            OnUpdate(w, static_cast<const FrameUpdateMsg*>(data)->smoothed);
            break;
        case FRAME_MSG_RENDER_3D:
            if (w && w->view) {
                w->view->Render();
                w->view->RenderMarker();
            }
            break;
        case UI_MSG_MAP_EXPLORED:
            OnExplored(w);
            break;
        case UI_MSG_GUILD_LISTING_DONE:
            if (w->view)
                w->view->RebuildFrontier();
            break;
        case GM_MAP_WORLD_MSG_SHOW:
            // Any non-null data means show. Hiding takes the mouse and gamepad flags away at once,
            // so the frame gets no input while it fades out.
            if (data) {
                FrameSetMouseFlags(hdr.frameId, MOUSE_FLAGS_SHOWN, 0);
                FrameSetGamepadFlags(hdr.frameId, PAD_FLAGS_SHOWN, 0);
            } else {
                FrameSetMouseFlags(hdr.frameId, 0, MOUSE_FLAGS_SHOWN);
                FrameSetGamepadFlags(hdr.frameId, 0, PAD_FLAGS_SHOWN);
            }
            return 0;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_HALL_MAP_CHANGED:
            // Joining, leaving or a new hall changes which guild hall may have a tag, so the rules
            // are run again for the whole world.
            GmMapWorldBuildTags(w, false);
            break;
        case UI_MSG_CHALLENGE_CHANGED:
        case UI_MSG_CHALLENGE_ACTIVE:
        case UI_MSG_CHALLENGE_TRACKED:
            OnQuest(w, hdr.msgId, static_cast<const uint32_t*>(data));
            break;
        case UI_MSG_CHALLENGE_CLEARED:
            w->questId = 0;
            w->questArrow = w->questSpot = {INFINITY, INFINITY};
            if (w->view)
                w->view->ClearQuestMarker();
            break;
        case UI_MSG_CHALLENGE_REMOVED:
            // Only the removal of the quest now shown clears the marker; UI_MSG_CHALLENGE_CLEARED
            // does so whichever quest is set.
            if (data && *static_cast<const uint32_t*>(data) == w->questId) {
                w->questId = 0;
                w->questArrow = w->questSpot = {INFINITY, INFINITY};
                if (w->view)
                    w->view->ClearQuestMarker();
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Hiding keeps the frame, faded out and without input, so that a later show finds it with its
// camera and zoom as they were. The result is 0 only when there was nothing to hide.
HFrame GmMapWorldShow(HFrame host, bool show) {
    HFrame frame = FrameGetChild(host, GM_MAP_WORLD_CHILD);
    if (!show) {
        if (!frame)
            return 0;
        FrameSendMsg(frame, GM_MAP_WORLD_MSG_SHOW, nullptr, nullptr);
        FrameFadeOpacity(frame, 1, 0, GM_MAP_WORLD_FADE_SECONDS, 0);
        return frame;
    }
    if (!frame) {
        const uint32_t own = MissionCliGetOwnMapId();
        // The world is the group of the player's own map, or 0 when that map is unknown. It is
        // chosen at creation only, so a kept frame goes on showing the same world.
        const ConstMission* row = own < MISSIONS ? GmMapGetState().mission(own) : nullptr;
        const uintptr_t world = row ? row->group : 0;
        frame = FrameCreate(host, GM_MAP_WORLD_STYLE, GM_MAP_WORLD_CHILD, GmMapWorldProc,
                            reinterpret_cast<void*>(world), nullptr);
        // The new frame starts invisible, so it does not flash at full opacity before the fade
        // below begins.
        FrameSetOpacity(frame, 0);
        FrameGamepadActivate(frame);
    }
    FrameFadeOpacity(frame, 0, 1, GM_MAP_WORLD_FADE_SECONDS, 0);
    FrameSendMsg(frame, GM_MAP_WORLD_MSG_SHOW, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    return frame;
}

// The view remains owned by the frame's instance and goes with it, so the pointer must not be kept
// beyond the frame.
const GmMapView* GmMapWorldGetView(HFrame frame) {
    GmMapWorld* w = FrameIsValid(frame) ? Get(frame) : nullptr;
    return w ? w->view.get() : nullptr;
}

// Returns false and leaves info untouched if the frame is gone, whereas the two conversion
// functions below assert that it exists.
bool GmMapWorldGetInfo(HFrame frame, GmMapWorldInfo* info) {
    GmMapWorld* w = FrameIsValid(frame) ? Get(frame) : nullptr;
    if (!w)
        return false;
    info->world = w->world;
    info->large = w->large;
    info->outside = w->outside;
    info->state = w->state;
    info->phase = w->phase;
    info->progress = w->progress;
    info->blend = w->camera.blend;
    info->centre = w->camera.spring.value;
    info->target = w->camera.spring.target;
    ViewRect(w, info->viewRect);
    info->markerScale = w->markerScale;
    info->playerPoint = w->playerPoint;
    info->cursorFile = w->cursorFile;
    info->questId = w->questId;
    info->questArrow = w->questArrow;
    info->questSpot = w->questSpot;
    return true;
}

Vec2 GmMapWorldWorldToFrame(HFrame frame, const Vec2& pixel) {
    GmMapWorld* w = Get(frame);
    ASSERT(w);
    return WorldToFrame(w, pixel);
}

Vec2 GmMapWorldFrameToWorld(HFrame frame, const Vec2& point) {
    GmMapWorld* w = Get(frame);
    ASSERT(w);
    return FrameToWorld(w, point);
}

// The result is in world units, as left, top, right and bottom, where the larger y lies lower in
// the picture. It does not depend on the camera, so PlaceMapWindow converts it again when the view
// moves.
bool GmMapWorldGetMapWindowRect(HFrame frame, float out[4]) {
    GmMapWorld* w = FrameIsValid(frame) ? Get(frame) : nullptr;
    if (!w || w->currentMap >= MISSIONS)
        return false;
    const ConstMission& row = WorldRow(w->currentMap);
    Rect bounds;
    GmMapGetState().mapRect(&bounds);
    // The map's extent in game units is divided by the game units per picture unit, and bounds
    // that are turned inside out count as empty.
    const float mw = std::max(0.0f, (bounds.x1 - bounds.x0) / GM_MAP_PIXEL_UNITS);
    const float mh = std::max(0.0f, (bounds.y1 - bounds.y0) / GM_MAP_PIXEL_UNITS);
    // Infinite bounds give no rectangle, and the window is then left unplaced.
    if (!std::isfinite(mw) || !std::isfinite(mh))
        return false;
    const float ix = float(row.mapX), iy = float(row.mapY);
    // The window goes on the side of the icon that faces the world's middle. In a world 4096 wide
    // with a map 300 wide, an icon at 1000 gives a left edge of 1028, and one at 3000 gives 3000 -
    // 300 - 28 = 2672.
    const float left = ix < Width(w->camera.world) / 2 ? ix + MAP_WINDOW_GAP : ix - mw - MAP_WINDOW_GAP;
    const float top = iy < Height(w->camera.world) / 2 ? iy + MAP_WINDOW_GAP : iy - mh - MAP_WINDOW_GAP;
    out[0] = left, out[1] = top, out[2] = left + mw, out[3] = top + mh;
    return true;
}
