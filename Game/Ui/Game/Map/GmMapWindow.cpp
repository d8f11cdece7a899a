// The map window frame: its camera, follow rule, arrow, input, callout and layer stack.
#include "Game/Ui/Game/Map/GmMapWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Map/GmMapCamera.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapWindowInt.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace GmMapWindowDetail {

// Takes a const void pointer so that graphics handles of different types can share one release
// path; the cast only restores the type HandleCloseSafe expects.
void WinClose(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

// Sets the identity on a pushed copy of the world transform, so the model gets a neutral matrix
// while the caller's world transform is back in place after the pop.
void WinSetIdentity(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HGrMaterial WinImageMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg,
                             uint32_t materialFlags, uint32_t sort) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    // A missing file would never become ready and hold up the material: the model is left out.
    if (!ArchiveFileExistsPath(nullptr, path)) {
        LogMsg(1, "GmMapWindow: art file %u is missing; its model is left out", fileId);
        return nullptr;
    }
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture)
        return nullptr;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, materialFlags, sort);
    // The local texture handle is given up whether or not the material was made. A returned
    // material goes on using the texture, so it has to hold a reference of its own.
    GrTextureClose(texture);
    return material;
}

// Sizes the coded text in bytes with its terminator, and turns the mouse point from -1..1 into
// pixels. With a 200 by 100 frame and the mouse in the middle, the tip goes to x = 100 + 32 = 132
// and y = 50 - 100 - 32 = -82, so y counts negative downwards from the top edge.
void WinSetTooltip(HFrame frame, const char16_t* coded, const FrameMouseMsg& msg, const Vec2& size) {
    size_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0, UiTipTextProc, coded, uint32_t((chars + 1) * sizeof(char16_t)));
    const Vec2 at = {(msg.x + 1) / 2 * size.x + 32, (msg.y + 1) / 2 * size.y - size.y - 32};
    FrameSetTooltipPlacement(frame, 10, 10, at);
}

}  // namespace GmMapWindowDetail

using namespace GmMapWindowDetail;

namespace {

constexpr uint32_t WIN_ARROW_TEXTURE_FLAGS = 16;
constexpr uint32_t WIN_ARROW_OP = 7;
constexpr uint32_t WIN_ARROW_ARG = 402;
constexpr uint32_t WIN_MOUSE_FLAGS = 0x64;
constexpr uint32_t WIN_MOUSE_FLAGS_CREATE = 8;
constexpr uint32_t WIN_PAD_FLAGS = 8;
constexpr uint32_t WIN_DEVELOPER_MODIFIERS = 6;
constexpr uint32_t WIN_CURSOR_HOT = 6;
// Black with alpha 0x60, which is 96 of 255 or about 38% opaque.
constexpr uint32_t WIN_CALLOUT_COLOR = 0x60000000;
constexpr uint32_t WIN_MAP_FLAG_OWN_PICTURE = 0x40000;
// Messages from this value to WIN_GAME_MSG_LAST, both ends included, are passed to the layers by
// GmMapWindowProc.
constexpr uint32_t WIN_GAME_MSG_FIRST = 0x10000000;
constexpr uint32_t WIN_GAME_MSG_LAST = 0x1000016B;

// ---- Live state ----
bool WinLiveViewAgentPoint(Vec2* out) {
    const AgentId agent = AvGetViewAgent();
    if (!agent || !AvValidate(agent))
        return false;
    // The height is dropped. On the false return above, out is left unwritten, so callers must
    // test the result first.
    Vec3 p;
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
    return true;
}
Vec2 WinLiveCameraPoint() {
    Vec3 position, target;
    float fov;
    GmCamGetView(&position, &target, &fov);
    return {position.x, position.y};
}
Vec2 WinLiveCameraOffset(bool observing) {
    Vec3 offset;
    GmCamGetTargetOffset(&offset, observing ? 1 : 0);
    return {offset.x, offset.y};
}
bool WinLivePartyHasFlags() {
    if (CharCliHeroCount() > 0)
        return true;
    return PartyCliIsLeaderFlag() && PartyCliGetHenchmanCount(PartyCliGetOwnPartyId()) > 0;
}
Vec2 WinLivePartyFlag() {
    uint32_t words[4] = {0, 0, 0, 0};
    CharCliGetPartyTarget(words);
    // The words carry the bit patterns of floats, so they are reinterpreted, not converted; an
    // infinite coordinate for an unplaced flag survives this way.
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1])};
}
// index carries the enumeration position from one call to the next. Both arrays need room for max
// entries; the loop ends at max or at the first null hero, and entries past the returned count are
// not written.
uint32_t WinLiveHeroes(AgentId* agents, Vec2* flags, uint32_t max) {
    uint32_t index = 0, count = 0;
    while (count < max) {
        const CharActiveHero* hero = CharCliHeroEnum(&index);
        if (!hero)
            break;
        agents[count] = hero->agent;
        flags[count] = {hero->point.x, hero->point.y};
        ++count;
    }
    return count;
}
void WinLiveRequestPosition(const Vec2& p) {
    CharCliMoveToMapPoint({p.x, p.y, 0, 0});
}
Vec2 WinLiveAgentPosition(AgentId agent) {
    Vec2 p;
    AgentGetPosition2d(&p.x, &p.y, agent);
    return p;
}
bool WinLiveAgentValid(AgentId agent) {
    return AvValidate(agent) != 0;
}

// Filled by position, so the order must match the members of GmMapWindowState. Some neighbours in
// kind share a signature, cameraPoint and partyFlag for example, and swapping those would still
// compile.
const GmMapWindowState s_winLiveState = {
    WinLiveViewAgentPoint, AvGetViewAgent,       MissionCliIsDeveloper,
    MissionCliGetMapFlags, WinLiveCameraPoint,   WinLiveCameraOffset,    WinLivePartyHasFlags,
    WinLivePartyFlag,      WinLiveHeroes,        WinLiveRequestPosition, CharCliObserveMarker,
    AvEnumAgents,          WinLiveAgentPosition, AvGetAgentColor,        WinLiveAgentValid,
    CharCliAgentGetName,
};
// Never null: GmMapWindowSetState puts the live table back when it is given null, so users call
// through it without a check.
const GmMapWindowState* s_winState = &s_winLiveState;

// One instance per window frame. It is allocated on FRAME_MSG_CREATE, kept in the frame's
// parameter slot and deleted on FRAME_MSG_DESTROY.
struct CMapWindow {
    Vec2 size = {0, 0};
    bool dragging = false;
    // The last mouse point of a drag in frame coordinates (-1..1); it has meaning only while
    // dragging is set.
    Vec2 lastDrag = {0, 0};
    HFrame frame = 0;
    std::unique_ptr<GmMapFollow> follow;
    // Bottom to top: drawing runs forwards through the list and mouse clicks run backwards. The
    // layers are created with a raw pointer to camera, so they must be gone before it.
    std::vector<std::unique_ptr<CMapLayer>> layers;
    float arrowAlpha = 1.0f;
    // Null when its art or geometry could not be made; the position and angle are still worked out
    // then.
    HGrModel arrow = nullptr;
    std::unique_ptr<CMapCamera> camera;
    Vec2 calloutAnchor = {0, 0};
    // What the last frame showed, for inspection.
    bool arrowDrawn = false;
    Vec2 arrowPoint = {0, 0};
    float arrowAngle = 0;
};

CMapWindow* WinGet(HFrame frame) {
    return static_cast<CMapWindow*>(FrameGetClassInstance(frame, GmMapWindowProc));
}

bool WinObserving() {
    return GmMapGetState().observer();
}

// The map id is checked against the table size before the lookup, and an id out of range gives
// null, so callers must expect no row.
const ConstMission* WinCurrentRow() {
    const uint32_t mapId = GmMapWorldGetState().currentMapId();
    return mapId < MISSIONS ? GmMapGetState().mission(mapId) : nullptr;
}

// The order is left, top, right, bottom. A rectangle with no extent, or a turned-over one, on
// either axis counts as empty.
bool WinRectEmpty(const uint32_t r[4]) {
    return !(r[0] < r[2] && r[1] < r[3]);
}

// ---- Arrow ----
HGrModel WinMakeArrow() {
    // A 32 by 32 quad around the origin, which is the point it turns about. Since y runs from
    // -11.5 to 20.5, that pivot lies 4.5 below the quad's middle. The texture coordinates stop
    // 1/64 short of each edge.
    WinColorVertex v[4] = {{-16, 20.5f, 0, 0xFFFFFFFF, 0.015625f, 0.015625f},
                           {16, 20.5f, 0, 0xFFFFFFFF, 0.984375f, 0.015625f},
                           {-16, -11.5f, 0, 0xFFFFFFFF, 0.015625f, 0.984375f},
                           {16, -11.5f, 0, 0xFFFFFFFF, 0.984375f, 0.984375f}};
    uint16_t index[6] = {0, 1, 2, 2, 1, 3};
    // The art is chosen once, when the window is created; a later change of the observing state
    // does not swap it.
    const uint32_t file = WinObserving() ? GM_MAP_WINDOW_ARROW_FILE_OBSERVING : GM_MAP_WINDOW_ARROW_FILE;
    const HGrMaterial material =
        WinImageMaterial(file, WIN_ARROW_TEXTURE_FLAGS, WIN_ARROW_OP, WIN_ARROW_ARG, 0, 0);
    const HGrGeoset geoset = GrGeosetCreate(4, WIN_COLOR_FVF, v, 6, index, 0);
    const HGrModel model =
        material && geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    // The model holds what it needs, so the local handles are closed on success and on failure
    // alike; either one may be null here.
    WinClose(geoset);
    WinClose(material);
    if (model)
        WinSetIdentity(model);
    return model;
}

// Works out the arrow's place and direction, then writes them into the model's matrix and colour.
// While observing, the game camera's ground point replaces the followed point.
void WinUpdateArrow(CMapWindow* w, const Vec2& followed) {
    CMapCamera& c = *w->camera;
    const bool observing = WinObserving();
    w->arrowPoint = observing ? c.GameToMap(s_winState->cameraPoint()) : followed;
    Vec2 d = s_winState->cameraOffset(observing);
    float lengthSq = d.x * d.x + d.y * d.y;
    // MathFastInvSqrt replaces the squared length with one over the length. For (3, 4), 25 becomes
    // about 0.2 and the direction (0.6, 0.8). A zero offset has no direction, so it falls back to
    // (0, 1), which gives angle 0; a direction of (1, 0) gives minus a quarter turn.
    if (lengthSq > 0) {
        MathFastInvSqrt(&lengthSq);
        d = {d.x * lengthSq, d.y * lengthSq};
    } else {
        d = {0, 1};
    }
    // Drawn with y up (minus map y), the game's own direction: +y of the arrow turns onto d.
    w->arrowAngle = std::atan2(-d.x, d.y);
    // The point and angle above are set before this test, so GmMapWindowGetInfo reports them even
    // without a model.
    if (!w->arrow)
        return;
    const float z = c.GetZoom();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Map y grows downwards and drawing y upwards, hence the minus sign; ApplyTransforms counts on
    // the same flip.
    const Vec3 at = {w->arrowPoint.x, -w->arrowPoint.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    const Vec3 axis = {0, 0, 1};
    GrTransformRotate(GR_TRANSFORM_WORLD, w->arrowAngle, &axis);
    // Cancels the zoom so the arrow keeps its size on screen: at zoom 2 the 32-unit quad covers 16
    // map pixels, which again show as 32 frame pixels.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / z);
    GrModelSetTransform(w->arrow, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const float opacity = std::clamp(FrameGetOpacity(w->frame), 0.0f, 1.0f);
    // The alpha goes into the top byte over white, so the texture keeps its colours. An opacity of
    // 0.5 gives floor(127.5) = 127. The clamp on the opacity keeps the product from spilling out
    // of its eight bits as long as arrowAlpha is at most 1.
    const uint32_t alpha = uint32_t(std::floor(opacity * w->arrowAlpha * 255.0f));
    GrModelSetColor(w->arrow, alpha << 24 | 0xFFFFFF);
}

// ---- Zoom, follow ----
void WinZoomBy(CMapWindow* w, float d) {
    // The camera goes first, so the new zoom is already set when the layers are told about it.
    w->camera->SetZoom(w->camera->GetZoom() + d);
    for (auto& layer : w->layers)
        layer->OnZoomChanged();
}

// The per-frame step. The follow point is refreshed and the camera's motion advanced before the
// visible area is measured, so the follow rule judges the view as it now stands. Layers and arrow
// come last and see this frame's camera.
void WinPrepare(CMapWindow* w, float elapsed) {
    CMapCamera& c = *w->camera;
    const Vec2 p = c.GetFollowPoint();
    c.Advance(elapsed);
    Vec2 size, centre;
    c.Visible(&size, &centre);
    if (w->follow->Step(p, elapsed, w->dragging, WinObserving(), centre, size.x, size.y))
        c.SetTarget(p, false);
    for (auto& layer : w->layers)
        layer->Update(elapsed);
    WinUpdateArrow(w, p);
}

// ---- Input ----
void WinOnMouseDown(CMapWindow* w, const FrameMouseMsg& m) {
    // Both modifier bits must be held; one alone fails the comparison and the click is handled as
    // usual.
    if (s_winState->developer() && (m.modifiers & WIN_DEVELOPER_MODIFIERS) == WIN_DEVELOPER_MODIFIERS) {
        s_winState->requestPosition(w->camera->MapToGame(w->camera->ScreenToMap({m.x, m.y})));
        return;
    }
    // Topmost layer first, the reverse of the drawing order. A layer that takes the click also
    // keeps a drag from starting.
    for (auto it = w->layers.rbegin(); it != w->layers.rend(); ++it)
        if ((*it)->OnMouseDown(m))
            return;
    w->dragging = true;
    w->lastDrag = {m.x, m.y};
    FrameSetCursorFile(w->frame, UiCtlArt::CPath(GM_MAP_WINDOW_CURSOR_DRAG), WIN_CURSOR_HOT, WIN_CURSOR_HOT);
}

void WinOnMouseMove(CMapWindow* w, const FrameMouseMsg& m) {
    // Layers hear of mouse moves only while no drag is running.
    if (!w->dragging) {
        for (auto& layer : w->layers)
            layer->OnMouseMove(m);
        return;
    }
    CMapCamera& c = *w->camera;
    const Vec2 now = {m.x, m.y};
    // Panning shifts the centre by the map distance between the two mouse points, so the grabbed
    // spot stays under the cursor. In a 400-pixel frame at zoom 2, 200 map pixels are visible;
    // moving from 0 to 0.5 moves the centre 50 map pixels to the left. With both buttons down,
    // panning wins over zooming.
    if (m.buttonState & 1) {
        const Vec2 a = c.ScreenToMap(w->lastDrag), b = c.ScreenToMap(now);
        c.SetTarget({c.m_spring.value.x + a.x - b.x, c.m_spring.value.y + a.y - b.y}, true);
    } else if (m.buttonState & 2) {
        WinZoomBy(w, GmMapZoomFromDrag(now.y - w->lastDrag.y));
    }
    // Each move is measured from the one before, so this must be stored after the old point has
    // been used.
    w->lastDrag = now;
}

void WinOnWheel(CMapWindow* w, uint32_t msgId, const FrameMouseMsg& m) {
    CMapCamera& c = *w->camera;
    const Vec2 centre = c.m_spring.value;
    // With this flag the wheel pans: the vertical wheel along y, the horizontal one along x.
    // Without it the vertical wheel zooms and the horizontal one does nothing.
    if (m.flags & 2) {
        if (msgId == FRAME_MSG_MOUSE_WHEEL)
            c.SetTarget({centre.x, centre.y - m.wheel}, true);
        else
            c.SetTarget({centre.x + m.wheel, centre.y}, true);
        return;
    }
    if (msgId == FRAME_MSG_MOUSE_WHEEL)
        WinZoomBy(w, GmMapZoomFromWheel(m.wheel));
}

// Takes a frame point through map pixels to a game position and tests that against the map's game
// rectangle, not the pixel rectangle in the camera.
bool WinPointOnMap(CMapWindow* w, float x, float y) {
    Rect bounds;
    GmMapGetState().mapRect(&bounds);
    return GmMapDropInside(bounds, w->camera->MapToGame(w->camera->ScreenToMap({x, y})));
}

void WinOnDrop(CMapWindow* w, const FrameDragTargetMsg& drop) {
    if (!WinPointOnMap(w, drop.x, drop.y))
        return;
    Vec2 p = w->camera->MapToGame(w->camera->ScreenToMap({drop.x, drop.y}));
    // A local array, valid just for the notification; a receiver that needs the position later has
    // to copy it.
    float words[2] = {p.x, p.y};
    FrameNotify(w->frame, GM_MAP_WINDOW_NOTIFY_DROP, words, nullptr);
}

void WinOnDragOver(CMapWindow* w, const FrameDragTargetMsg& drag) {
    // Other drag types, and messages without an accept slot, are left as they came, so an earlier
    // answer is not overwritten.
    if (drag.type != 0 || !drag.accept)
        return;
    *drag.accept = WinPointOnMap(w, drag.x, drag.y) ? 1 : 0;
}

// ---- Callout of the embedded window ----
void WinBuildCallout(CMapWindow* w, const FrameContentParams& params) {
    GmMapWindowBuildCallout(w->frame, w->calloutAnchor, params);
}

// ---- Creation ----
void WinOnCreate(CMapWindow* w) {
    // The order matters: the camera comes first, since the follow rule starts from its follow
    // point and the layers are built on its pointer.
    const bool fixed = FrameTestStyles(w->frame, GM_MAP_WINDOW_STYLE_FIXED) != 0;
    const bool missionImage = GmMapUsesMissionImage();
    if (fixed)
        w->camera = std::make_unique<CMapCameraFixed>(w->frame, missionImage);
    else
        w->camera = std::make_unique<CMapCameraFree>(w->frame, missionImage);
    w->follow = std::make_unique<GmMapFollow>(w->camera->followPoint);
    if (missionImage)
        w->camera->SetZoom(GM_MAP_ZOOM_MISSION_IMAGE);
    CMapCamera* c = w->camera.get();
    // The push order is the drawing order: the picture at the bottom, then flags, markers and
    // agents. That makes four layers at most, which fits the five slots of GmMapWindowInfo.
    w->layers.push_back(missionImage ? GmMapLayerMissionImageCreate(c) : GmMapLayerWorldCreate(c));
    // Decided once, at creation; this window does not add the flags layer later if the party
    // changes.
    if (GmMapGetState().mapKind() != 0 && s_winState->partyHasFlags())
        w->layers.push_back(GmMapLayerFlagsCreate(c));
    w->layers.push_back(GmMapLayerMarkersCreate(c));
    if (WinObserving())
        w->layers.push_back(GmMapLayerAgentsCreate(c));

    FrameSetMouseFlags(w->frame, WIN_MOUSE_FLAGS, 0);
    FrameSetGamepadFlags(w->frame, WIN_PAD_FLAGS, 0);
    // The gamepad entries name the same key codes that the key-down case handles, so both inputs
    // end in WinZoomBy.
    static const FrameGamepadOverride zoomButtons[2] = {{7, GM_MAP_WINDOW_KEY_ZOOM_OUT},
                                                        {8, GM_MAP_WINDOW_KEY_ZOOM_IN}};
    FrameGamepadSetAction(w->frame, 2, zoomButtons);

    TArray<char16_t> title;
    const ConstMission* row = WinCurrentRow();
    // Without a row or a name the plain window title is used; otherwise the window text and the
    // map name are encoded separately and set into the combined text.
    if (row && row->name) {
        TArray<char16_t> window, name;
        TextEncodeIdToBuffer(&window, GM_MAP_WINDOW_TEXT_TITLE);
        TextEncodeIdToBuffer(&name, row->name);
        TextEncodeToBuffer(&title, GM_MAP_WINDOW_TEXT_TITLE_NAMED, 10, window.Ptr(), 11, name.Ptr(), 0);
    } else {
        TextEncodeIdToBuffer(&title, GM_MAP_WINDOW_TEXT_TITLE);
    }
    FrameSetTitle(w->frame, title.Ptr());
    FrameSetMouseFlags(w->frame, WIN_MOUSE_FLAGS_CREATE, 0);
    for (uint32_t msg : {uint32_t(FRAME_MSG_PREPARE), UI_MSG_MAP_EXPLORED, UI_MSG_HERO_MOVE_TO_POINT,
                         UI_MSG_PARTY_TARGET, UI_MSG_GUILD_LISTING_DONE, UI_MSG_CHALLENGE_CHANGED,
                         UI_MSG_CHALLENGE_CLEARED, UI_MSG_CHALLENGE_ACTIVE, UI_MSG_CHALLENGE_REMOVED,
                         UI_MSG_CHALLENGE_TRACKED, UI_MSG_CHALLENGE_MARKER})
        FrameRegisterMsg(w->frame, msg);
    FrameRegisterKey(w->frame, GM_MAP_WINDOW_KEY_ZOOM_IN, 0);
    FrameRegisterKey(w->frame, GM_MAP_WINDOW_KEY_ZOOM_OUT, 0);
    w->arrow = WinMakeArrow();
    // The follow point is still the middle of the map rectangle here, set by the camera's
    // constructor; the first WinPrepare replaces it once an agent or marker is found.
    WinUpdateArrow(w, w->camera->followPoint);
    // Snapped, so the window opens already centred instead of gliding in.
    w->camera->SetTarget(w->camera->followPoint, true);
}

void WinOnDestroy(CMapWindow* w) {
    WinClose(w->arrow);
    w->arrow = nullptr;
    // The layers hold a pointer to the camera and must go first. Left to the members' own
    // destruction, the camera would go before them, because it is declared after them.
    w->layers.clear();
    w->camera.reset();
}

void WinRender(CMapWindow* w) {
    // ApplyTransforms overwrites the top of both stacks, so they are pushed here and popped at the
    // end to give back the caller's view and projection.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    for (auto& layer : w->layers)
        layer->Render();
    // A second pass, so that the overlay of a low layer still lies above the main drawing of the
    // layers over it.
    for (auto& layer : w->layers)
        layer->RenderOverlay();
    w->arrowDrawn = !WinRectEmpty(w->camera->mapRect);
    if (w->arrowDrawn && w->arrow) {
        // Set again for the arrow, so it does not depend on the transforms the last layer left
        // behind.
        w->camera->ApplyTransforms();
        GrModelSetFrustum(1, &w->arrow);
        GrDeviceRender(nullptr, 1, &w->arrow, 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

}  // namespace

// ---- Camera ----
CMapCamera::CMapCamera(HFrame frameId, bool mission) : frame(frameId), missionImage(mission) {
    const uint32_t mapId = GmMapWorldGetState().currentMapId();
    const ConstMission* row = mapId < MISSIONS ? GmMapGetState().mission(mapId) : nullptr;
    world = row ? row->group : 0;
    // The map's own picture is measured in its own pixels: the game extent divided by
    // GM_MAP_PIXEL_UNITS and rounded down, so 100.7 becomes 100. The bounds equal the picture,
    // which keeps the view from panning off it.
    if (missionImage) {
        Rect r;
        GmMapGetState().mapRect(&r);
        const float w = (r.x1 - r.x0) / GM_MAP_PIXEL_UNITS, h = (r.y1 - r.y0) / GM_MAP_PIXEL_UNITS;
        // A map without bounds (or with bounds turned over) has an empty picture rectangle.
        mapRect[2] = std::isfinite(w) && w > 0 ? MathFloorToUnsigned(w) : 0;
        mapRect[3] = std::isfinite(h) && h > 0 ? MathFloorToUnsigned(h) : 0;
        std::copy(mapRect, mapRect + 4, bounds);
    } else if (row) {
        GmMapMissionGetRect(mapRect, mapId);
        // Four zeros count as no rectangle. The row's single map point is used instead, as a
        // rectangle without size.
        if (!mapRect[0] && !mapRect[1] && !mapRect[2] && !mapRect[3]) {
            mapRect[0] = mapRect[2] = row->mapX;
            mapRect[1] = mapRect[3] = row->mapY;
        }
        uint32_t worldRect[4];
        GmMapWorldGetState().worldRect(world, worldRect);
        // The comparison is strict, so rectangles that merely touch do not overlap: 10..20 against
        // 20..30 compares 20 < 20. A map that overlaps the world rectangle may pan over all of it;
        // one that does not, including a single point, is bounded by its own rectangle.
        const bool overlaps = std::max(mapRect[0], worldRect[0]) < std::min(mapRect[2], worldRect[2]) &&
                              std::max(mapRect[1], worldRect[1]) < std::min(mapRect[3], worldRect[3]);
        std::copy(overlaps ? worldRect : mapRect, (overlaps ? worldRect : mapRect) + 4, bounds);
    }
    followPoint = {(float(mapRect[0]) + float(mapRect[2])) / 2, (float(mapRect[1]) + float(mapRect[3])) / 2};
}

void CMapCamera::SetZoom(float zoom) {
    GmMapZoomSet(zoom);
    // A new zoom changes how much is visible and so how near the edge the centre may come. The
    // target is clamped again, which must follow the zoom change because ClampCentre reads the
    // zoom.
    SetTarget(m_spring.target, true);
}

// Keeps the visible area inside bounds on each axis. With bounds 0..1000, a 400-pixel frame and
// zoom 2, 200 map pixels show and the centre stays within 100..900. At zoom 0.25, 1600 would show,
// more than there is, so the centre is fixed at 500. That test also keeps the lower limit below
// the upper one, as std::clamp requires.
Vec2 CMapCamera::ClampCentre(const Vec2& p) const {
    const float z = GetZoom();
    auto axis = [](float v, float lo, float hi, float e) {
        return e < hi - lo ? std::clamp(v, lo + e / 2, hi - e / 2) : (lo + hi) / 2;
    };
    return {axis(p.x, float(bounds[0]), float(bounds[2]), frameSize.x / z),
            axis(p.y, float(bounds[1]), float(bounds[3]), frameSize.y / z)};
}

Vec2 CMapCamera::ScreenToMap(const Vec2& point) const {
    // Uses the current spring value, not the target, so a point is matched with what is on screen
    // while the view is still moving.
    return GmMapScreenToMap(point, frameSize.x, frameSize.y, GetZoom(), m_spring.value);
}

Vec2 CMapCamera::MapToGame(const Vec2& pixel) const {
    Vec2 out;
    return *GmMapWorldToPoint(&out, mapRect, pixel);
}

Vec2 CMapCamera::GameToMap(const Vec2& position) const {
    Vec2 out;
    return *GmMapPointToWorld(&out, mapRect, position);
}

void CMapCamera::Visible(Vec2* size, Vec2* centre) const {
    const float z = GetZoom();
    *size = {frameSize.x / z, frameSize.y / z};
    *centre = m_spring.value;
    // Lets the camera class correct the area for what the frame really shows; both values must be
    // filled in before, as they are adjusted in place.
    FitVisible(size, centre);
}

void CMapCamera::ApplyTransforms() const {
    Vec2 size, c;
    Visible(&size, &c);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the lower left corner of the visible area to the origin, with y drawn as minus map y.
    // For centre (100, 50) and size (40, 20) the offset is (-80, 60): map point (80, 60), drawn at
    // (80, -60), lands on (0, 0), and (120, 40) lands on (40, 20).
    const Vec3 offset = {-(c.x - size.x / 2), c.y + size.y / 2, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const GrRect ortho = {0, 0, size.x, size.y};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, 1);
}

// Prefers the viewed agent and tries the view marker only when there is no agent. If neither gives
// a finite position, the last follow point stays, so the view does not jump.
Vec2 CMapCamera::GetFollowPoint() {
    const GmMapWindowState& s = GmMapWindowGetState();
    Vec2 pos;
    CharMarkerInfo marker{};
    if (s.viewAgentPoint(&pos)) {
        // A server position with one infinite coordinate names no point.
        if (std::isfinite(pos.x) && std::isfinite(pos.y))
            followPoint = GameToMap(pos);
    } else if (const uint32_t id = AvGetViewMarker(); id && GmMapMarkerGetSource().get(id, &marker)) {
        if (std::isfinite(marker.x) && std::isfinite(marker.y))
            followPoint = GameToMap({marker.x, marker.y});
    }
    return followPoint;
}

float CMapCameraFree::GetZoom() const {
    return GmMapZoomGet();
}

void CMapCameraFree::SetTarget(const Vec2& point, bool snap) {
    // A value that is not finite would lodge in the spring, and NaN passes through std::clamp
    // unchanged, so the old target is kept.
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    m_spring.target = ClampCentre(point);
    if (snap) {
        // Target, value and velocity are set together; leftover velocity would carry the view away
        // from the point it was just put on.
        m_spring.value = m_spring.target;
        m_spring.velocity = {0, 0};
    }
}

// Ignores both arguments: whatever asks for a move, be it a drag, the follow rule or a resize, the
// view ends in the middle of the map rectangle.
void CMapCameraFixed::SetTarget(const Vec2&, bool) {
    m_spring.target = m_spring.value = {(float(mapRect[0]) + float(mapRect[2])) / 2,
                                        (float(mapRect[1]) + float(mapRect[3])) / 2};
    m_spring.velocity = {0, 0};
}

// Shrinks the area to the frame rectangle when that is smaller than the nominal size, and moves
// the centre to the part still showing. With size 300 and width 200, a frame at the left edge (x0
// below 1) shifts the centre by 100 - 50 = +50, any other by -50. The y axis works alike with
// opposite signs, as map y grows downwards.
void CMapCameraFixed::FitVisible(Vec2* size, Vec2* centre) const {
    const Rect r = FrameGetRect(frame);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Written so that NaN fails too; an empty rectangle leaves the area as it was instead of
    // giving it no size.
    if (!(w > 0) || !(h > 0))
        return;
    if (r.x0 < 1)
        centre->x += size->x - w;
    if (r.y0 < 1)
        centre->y -= size->y - h;
    if (size->x > w)
        centre->x -= (size->x - w) / 2;
    if (size->y > h)
        centre->y += (size->y - h) / 2;
    *size = {w, h};
}

// ---- Public ----
void GmMapWindowSetState(const GmMapWindowState* state) {
    // The pointer is kept, not a copy, so the given table must live as long as it is in use.
    s_winState = state ? state : &s_winLiveState;
}

const GmMapWindowState& GmMapWindowGetState() {
    return *s_winState;
}

bool GmMapUsesMissionImage() {
    if (WinObserving())
        return true;
    const ConstMission* row = WinCurrentRow();
    // The row is tested first, so a map without a row or a picture file answers false before its
    // flags are asked for.
    return row && row->fileId && (s_winState->mapFlags() & WIN_MAP_FLAG_OWN_PICTURE) &&
           GmMapGetState().mapKind() != 0;
}

void GmMapWindowBuildCallout(HFrame frame, const Vec2& anchor, const FrameContentParams& params) {
    const HFrame parent = FrameGetParent(frame);
    // The anchor arrives in the parent's coordinates while the rectangle is the frame's own, so it
    // is mapped before the two are compared.
    const Vec2 a = parent ? FrameMapPoint(parent, anchor, frame) : anchor;
    const GrRect& r = params.frameRect;
    const float x0 = r.x0 + 5, y0 = r.y0 + 4, x1 = r.x1 - 4, y1 = r.y1 + 3;
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // The near side is the one on the anchor's half of the rectangle, judged on each axis
    // separately.
    const float nearX = a.x < cx ? x0 : x1, farX = a.x < cx ? x1 : x0;
    const float nearY = a.y < cy ? y0 : y1, farY = a.y < cy ? y1 : y0;
    float v[4][3] = {{a.x, a.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}};
    uint16_t index[3];
    // Above or below the window, the triangle stands on the near horizontal edge; only an anchor
    // level with the window uses the vertical one. For a 0..100 square and anchor (20, 150) the
    // corners are (20, 150), (96, 103) and (5, 103). An anchor beyond a corner takes the
    // horizontal edge.
    if (a.y < std::min(y0, y1) || a.y > std::max(y0, y1)) {
        index[0] = 0, index[1] = 2, index[2] = 1;
    } else if (a.x < std::min(x0, x1) || a.x > std::max(x0, x1)) {
        index[0] = 0, index[1] = 1, index[2] = 3;
    } else {
        // An anchor inside the window points nowhere: no callout.
        FrameSetLayerModels(frame, 0, nullptr, 0);
        return;
    }
    const HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, 3, index, 0);
    HGrTexture texture = GrTextureCreateColor(WIN_CALLOUT_COLOR);
    const uint32_t op = 7, arg = 0;
    const HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0) : nullptr;
    if (texture)
        GrTextureClose(texture);
    const HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    WinClose(geoset);
    WinClose(material);
    if (model) {
        WinSetIdentity(model);
        // The frame goes on drawing the model after the local handle is closed, so it has to hold
        // its own reference.
        FrameSetLayerModels(frame, 1, &model, 0);
        WinClose(model);
    }
}

void GmMapWindowRegister() {
    GmViewSetDialogProc(GM_DLG_MAP_WINDOW, GmMapWindowProc);
    // The map key's full-screen world map over the game view.
    GmViewSetHudProc(GM_MAP_WORLD_CHILD, GmMapWorldProc);
}

void GmMapWindowUnregister() {
    GmViewSetDialogProc(GM_DLG_MAP_WINDOW, nullptr);
    GmViewSetHudProc(GM_MAP_WORLD_CHILD, nullptr);
}

uint32_t GmMapWindowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Null before FRAME_MSG_CREATE has stored the instance and again after FRAME_MSG_DESTROY,
    // which is why several cases test w.
    CMapWindow* w = hdr.param ? static_cast<CMapWindow*>(*hdr.param) : nullptr;
    if (hdr.msgId >= WIN_GAME_MSG_FIRST && hdr.msgId <= WIN_GAME_MSG_LAST) {
        if (w)
            for (auto& layer : w->layers)
                layer->OnGameMessage(hdr.msgId, data);
        // The layers only listen; the default procedure still gets the message afterwards.
        return FrameDefProc(hdr, data, out);
    }
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Mouse points arrive as -1..1 across the frame, and the frame draws in 3-D.
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            // Only a window with the fixed camera draws the callout, and only when layer 0 is
            // being rebuilt; otherwise the default content is built.
            if (w && !w->camera->IsFree() && (static_cast<const FrameContentParams*>(data)->layers & 1)) {
                WinBuildCallout(w, *static_cast<const FrameContentParams*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_CREATE:
            w = new CMapWindow;
            *hdr.param = w;
            // The instance is already in the slot and must know its frame before WinOnCreate runs,
            // since the camera, title, flags and key registration all use that frame.
            w->frame = hdr.frameId;
            WinOnCreate(w);
            break;
        case FRAME_MSG_DESTROY:
            if (w) {
                WinOnDestroy(w);
                delete w;
                *hdr.param = nullptr;
            }
            break;
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
            if (key == GM_MAP_WINDOW_KEY_ZOOM_IN)
                WinZoomBy(w, GM_MAP_ZOOM_KEY_STEP);
            else if (key == GM_MAP_WINDOW_KEY_ZOOM_OUT)
                WinZoomBy(w, -GM_MAP_ZOOM_KEY_STEP);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            WinOnMouseDown(w, *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_DROP:
            WinOnDrop(w, *static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_DRAG_OVER:
            WinOnDragOver(w, *static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        case FRAME_MSG_MOUSE_MOVE:
            WinOnMouseMove(w, *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_MOUSE_UP:
            // A mouse up may follow a click that a layer took; the cursor is given back only if a
            // drag had changed it.
            if (w->dragging) {
                w->dragging = false;
                FrameClearCursor(w->frame);
            }
            return 0;
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_HWHEEL:
            WinOnWheel(w, hdr.msgId, *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_RENDER_3D:
            if (w)
                WinRender(w);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The new size must be in the camera before SetTarget, because ClampCentre works from
            // it. The snap puts the view straight onto the target as clamped for the new size.
            w->size = w->camera->frameSize = {size->width, size->height};
            w->camera->SetTarget(w->camera->m_spring.target, true);
            break;
        }
        case FRAME_MSG_PREPARE:
            if (w)
                WinPrepare(w, *static_cast<const float*>(data));
            break;
        case GM_MAP_WINDOW_MSG_CALLOUT_ANCHOR:
            // A message without data leaves the earlier anchor in place.
            if (w && data) {
                const float* p = static_cast<const float*>(data);
                w->calloutAnchor = {p[0], p[1]};
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

bool GmMapWindowGetInfo(HFrame frame, GmMapWindowInfo* info) {
    // The frame is checked before its instance is looked up. On false, info stays as the caller
    // passed it.
    CMapWindow* w = FrameIsValid(frame) ? WinGet(frame) : nullptr;
    if (!w)
        return false;
    *info = {};
    const CMapCamera& c = *w->camera;
    info->fixed = !c.IsFree();
    info->zoom = c.GetZoom();
    info->size = w->size;
    info->centre = c.m_spring.value;
    info->target = c.m_spring.target;
    info->followPoint = c.followPoint;
    info->hold = w->follow->Hold();
    info->dragging = w->dragging;
    std::copy(c.mapRect, c.mapRect + 4, info->mapRect);
    std::copy(c.bounds, c.bounds + 4, info->bounds);
    // The kinds stop at the array's five slots, but each layer still adds its own details to info,
    // which was zeroed above; fields of layers that are not present therefore stay zero.
    for (const auto& layer : w->layers) {
        if (info->layerCount < 5)
            info->layers[info->layerCount++] = layer->Kind();
        layer->Inspect(info);
    }
    info->calloutAnchor = w->calloutAnchor;
    info->arrowDrawn = w->arrowDrawn;
    info->arrowPoint = w->arrowPoint;
    info->arrowAngle = w->arrowAngle;
    return true;
}

Vec2 GmMapWindowFrameToMap(HFrame frame, const Vec2& point) {
    CMapWindow* w = WinGet(frame);
    // The frame must be a live map window; unlike GmMapWindowGetInfo, this has no way to report a
    // failure.
    ASSERT(w);
    return w->camera->ScreenToMap(point);
}

Vec2 GmMapWindowMapToFrame(HFrame frame, const Vec2& pixel) {
    CMapWindow* w = WinGet(frame);
    ASSERT(w);
    const CMapCamera& c = *w->camera;
    const float z = c.GetZoom();
    // The distance from the centre as a share of the visible half-extent, with y turned over. In a
    // 400-pixel frame at zoom 2 centred on 100, map pixel 150 gives 50 / 200 * 2 = 0.5. The frame
    // must already have a size, or this divides by zero.
    return {(pixel.x - c.m_spring.value.x) / (c.frameSize.x / z) * 2,
            -(pixel.y - c.m_spring.value.y) / (c.frameSize.y / z) * 2};
}
