/*
 * Runs the player's time on a map as one frame: GmViewProc takes the frame's messages and passes
 * them to handlers that share a single static State, reached through View(). GmViewCreate fills
 * that state from the mission client, lends the loaded map to the character client, builds the
 * children and registers the messages; Destroy takes all this back. In between, update messages
 * move the walking and the agents, and render messages move the camera and then apply it. Rebuild
 * replaces the children inside the same frame. Messages that no handler takes go on to
 * FrameDefProc.
 */
#include "Game/Ui/Game/GmView.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapAgent.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlFeature.h"
#include "Game/Download/Download.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/UiDump.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>

namespace GmViewDetail {
namespace {

// The one instance outlives each view, so a value not set in GmViewCreate or cleared in Destroy
// carries over from the previous map.
State s_gmViewState;

constexpr uint32_t SOUND_LEAVE = 265626;
// The entry style is the ordinary style plus bit 0x1000 (0x80 | 0x1000 = 0x1080); GmViewCreate
// picks it when the map starts in a cinematic.
constexpr uint32_t CINEMATIC_STYLE_ENTRY = 0x1080;
constexpr uint32_t CINEMATIC_STYLE = 0x80;
constexpr int32_t CINEMATIC_LAYER = 5;
// The game messages this view handles so far.
constexpr uint32_t VIEW_UI_MESSAGES[] = {
    UI_MSG_DIALOG_PLACED,         UI_MSG_PREF_WINDOW_CHANGED, UI_MSG_TEMPLATE_DIALOG_CLOSE,
    UI_MSG_TEMPLATE_DIALOG_QUERY, UI_MSG_TEMPLATE_LOAD,       UI_MSG_TEMPLATE_MANAGE,
    UI_MSG_TEMPLATE_SAVE,         UI_MSG_TEMPLATE_SHOW_CODE,  UI_MSG_GAME_VIEW_REBUILD,
};

// ---- The character client's world ----
// The character client asks the map and the sound through these while a map is loaded; they are
// taken back when the view goes, so a move asked between maps finds no ground.

float WorldAltitude(float x, float y, uint32_t plane) {
    return MapGetAltitude(PathPoint{x, y, plane, nullptr}, 0.0f);
}

HSound WorldPlay3d(const char16_t* path, uint32_t flags, float x, float y, float z) {
    return SndPlay3d(path, flags, SndVec3{x, y, z}, 0.0f);
}

void WorldStop(HSound sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
}

// Fills the four values in the order x0, y0, x1, y1. Without a map it answers false and leaves the
// array untouched, so the caller must look at the result first.
bool WorldMapRect(float rect[4]) {
    if (!MapIsCreated())
        return false;
    Rect r;
    MapGetRect(&r);
    rect[0] = r.x0;
    rect[1] = r.y0;
    rect[2] = r.x1;
    rect[3] = r.y1;
    return true;
}

bool WorldPathContains(const AgentPosition& point) {
    return MapPathContainsPoint(PathPoint{point.x, point.y, point.plane, nullptr});
}

// Counterpart of DetachWorld. Without a created map it changes nothing, so the map must be loaded
// before the view is made.
void AttachWorld() {
    if (!MapIsCreated())
        return;
    // Static because the client is given the address of the table and calls through it long after
    // this function has returned.
    static const CharCliWorldHooks HOOKS = {WorldAltitude, ModelPreload, WorldPlay3d,
                                            WorldStop,     WorldMapRect, WorldPathContains};
    CharCliSetWorldHooks(&HOOKS);
    AgentSetMap(MapAgentMap());
}

void DetachWorld() {
    CharCliSetWorldHooks(nullptr);
    AgentSetMap(nullptr);
}

// The table registered last. A running view does not switch to it: AgentTextsInit copies it to
// s_agentTextsInForce at the next creation or rebuild.
const GmViewAgentTextOps* s_gmViewAgentTexts;
// The agent texts' module the view started, and ends: registration may change while a view lives,
// and the module is ended by whoever started it, never by a later registration or without a start.
const GmViewAgentTextOps* s_agentTextsInForce;

// Destroy and Rebuild have normally ended the module already; a module still running here is ended
// through its own table before the new one starts, so init calls and destroy calls stay paired.
void AgentTextsInit() {
    if (s_agentTextsInForce)
        s_agentTextsInForce->destroy();
    s_agentTextsInForce = s_gmViewAgentTexts;
    if (s_agentTextsInForce)
        s_agentTextsInForce->init();
}
// Party markers are made only in the outposts where players gather to form parties.
bool PartyMarkersShown() {
    const State& s = View();
    if (s.mapKind != MISSION_MAP_OUTPOST || MissionCliGetMapRegion() == 1)
        return false;
    // A map without a client row is not excluded by its type; the flags below still decide.
    if (s.row && (s.row->type == 19 || s.row->type == 13))
        return false;
    // Either of the bits 0x10 and 0x80000 is enough to turn the markers off: flags 0x20010 give
    // 0x10 and no markers, flags 0x20000 give 0 and markers.
    return !(MissionCliGetMapFlags() & 0x80010);
}

void AddPartyMarkers(HFrame frame) {
    // GmViewAddPartyMarker makes the same test for each player; asking here first saves listing
    // the agents on maps that show no markers.
    if (!PartyMarkersShown())
        return;
    TArray<AgentId> agents;
    // The agents are collected before any marker is made. An observer's mask lacks bit 0x2000000;
    // agents without a player id are passed over below.
    AvEnumAgents(View().observing ? 0x100 : 0x2000100, &agents);
    for (AgentId agent : agents)
        if (AvValidate(agent))
            if (const uint32_t player = AvCharGetPlayerId(agent))
                GmViewAddPartyMarker(frame, player);
}

// Keeps the markers current after the map's start. One message carries a player and the other an
// agent, each in its first word. Nothing is returned, so GmViewProc goes on offering the message
// to the other handlers.
void OnPartyMarkerMsg(HFrame frame, uint32_t msgId, const void* data) {
    if (msgId == UI_MSG_PLAYER_LINK_CHANGED && data) {
        uint32_t player = 0;
        memcpy(&player, data, sizeof(player));
        GmViewAddPartyMarker(frame, player);
    } else if (msgId == UI_MSG_AGENT_LOOK_REFRESHED && data) {
        uint32_t agent = 0;
        memcpy(&agent, data, sizeof(agent));
        if (const uint32_t player = AvCharGetPlayerId(agent))
            GmViewAddPartyMarker(frame, player);
    }
}

void AgentTextsDestroy() {
    const GmViewAgentTextOps* ops = s_agentTextsInForce;
    // Cleared before the call, so code reached from destroy() that asks AgentTextsInForce finds no
    // module, and a second call here does nothing.
    s_agentTextsInForce = nullptr;
    if (ops)
        ops->destroy();
}

// ---- Messages ----

void OnRender(HFrame frame, FrameRenderMsg* render) {
    // The order matters: the camera is moved first, then handed to the frame and to the agent
    // view, and only then do the agent texts update, so they are placed with this frame's view.
    State& s = View();
    const uint64_t now = TimeGetFileTime();
    // A long gap between frames on the handheld is a resumed suspend: the game link is stale.
    if (GcPlatformIsSteamDeck() && now - s.lastRenderTime > SUSPEND_GAP) {
        // File times count units of 100 ns, so dividing by 10000 gives milliseconds: a gap of
        // 50,000,000 is logged as 5000 ms.
        LogMsg(LOG_ERROR, "Game view: %llu ms without a frame; leaving the game server",
               (unsigned long long)((now - s.lastRenderTime) / 10000));
        GcGameDisconnect(1);
    }
    // Stored after a long gap too, so one suspend leads to one disconnect and not to another on
    // each following frame.
    s.lastRenderTime = now;
    DownloadFlush();
    // Seconds become whole milliseconds, rounded to the nearest: 0.0166 s gives 17, where plain
    // truncation would give 16 and let text timing fall behind.
    TextTick(uint32_t(std::lround(render->smoothed * 1000.0f)));
    TextReleaseBuffers();
    // Read anew each frame, so a changed configuration value takes effect without entering the map
    // again.
    GcSetSendInterval(MissionCliGetConfigValue("MsgQueueFlushMs", 16));
    GmCamUpdate(render->smoothed, &s.eye, &s.target, &s.viewAngle);
    // Until the camera has something to look at (the character has not arrived yet) there is no
    // view to apply; the world is not drawn either.
    if (s.viewAngle != 0.0f) {
        ApplyCamera(frame, s.eye, s.target, s.viewAngle);
        AvSetCamera(s.eye, s.target);
        UiDumpNoteView();
        if (s_agentTextsInForce)
            s_agentTextsInForce->update();
    }
    PersonTick(render->smoothed);
    render->param = RandomUnsigned() & 0xFFFF;
}

void OnUpdate(const FrameUpdateMsg* update) {
    State& s = View();
    // An observer has no character to walk. For a player the walking input goes in before the
    // agents are advanced.
    if (!s.observing)
        GmWalkUpdate(update->smoothed);
    AvUpdate(update->smoothed);
    if (s.proximityActive)
        ProximityTrackerUpdate(update->smoothed);
    // Mission progress takes the raw frame time, while the other updates here take the smoothed
    // one.
    MissionCliAdvanceProgress(update->raw);
    // Stops at zero: with 0.01 s left and a frame of 0.016 s the result is 0, not -0.006.
    s.cooldown = std::fmax(0.0f, s.cooldown - update->smoothed);
    GmViewFitChatUnderParty(s.frame);
}

void OnSize(HFrame frame, const FrameSizeMsg* size) {
    State& s = View();
    // The y position of the score child: a height of 768 gives 673, or 573 while a cinematic is
    // pending.
    float margin = size->height - 95.0f;
    if (s.flags & GM_VIEW_FLAG_CINEMATIC_PENDING)
        margin -= 100.0f;
    if (const HFrame score = FrameGetChild(frame, GM_VIEW_CHILD_SCORE)) {
        // The score is measured with at most 80% of the width and then centred by its measured
        // width: in a view 1000 wide it may take 800, and one that measures 400 starts at x = 300.
        const Vec2 measured = FrameMeasure(score, Vec2{size->width * 0.8f, size->height});
        FrameSetRect(score, Vec2{(size->width - measured.x) * 0.5f, margin}, measured);
    }
    const float viewSize[2] = {size->width, size->height};
    if (s.mobileHud)
        LayoutMobile(frame, viewSize);
    // Chosen again at each size message, since a change between window and full screen needs the
    // other form.
    FrameApplyForm(frame, GrDeviceGetStatus(nullptr) ? u"GmView-Windowed" : u"GmView-FullScreen");
    // Stored last: until here GmViewGetSize still answers the previous size, which is why
    // LayoutMobile is handed the new one.
    s.size[0] = size->width;
    s.size[1] = size->height;
}

void OnTimer(HFrame frame, uint32_t timer) {
    if (timer == TIMER_ERROR_FADE) {
        // The child is looked up when the timer fires; no handle is kept from the time it was
        // started.
        const HFrame error = FrameGetChild(frame, GM_VIEW_CHILD_ERROR);
        // The view may have been rebuilt since the timer started; its child went with it.
        if (!error)
            return;
        FrameFadeOpacity(error, 1.0f, 0.0f, 1.5f, 0);
    } else if (timer == TIMER_WORLD_MAP) {
        if (!FrameGetChild(frame, GM_VIEW_CHILD_WORLD_MAP))
            return;
        ShowWorldMapDone(frame);
    }
}

// Axis word 2 turns the camera and word 1 walks. An observer keeps the turning but not the
// walking, and a cinematic takes neither.
void OnStick(const FrameMsgHdr& hdr, const void* data) {
    if (CinematicCliIsPlaying())
        return;
    const auto* axis = static_cast<const FrameGamepadAxisMsg*>(data);
    if (axis->word == 2) {
        GmCamSetTurnInput(Vec2{axis->x, axis->y});
    } else if (axis->word == 1 && !View().observing) {
        (void)hdr;
        GmWalkSetStick(Vec2{axis->x, axis->y});
    }
}

void OnInputLost(const void* data) {
    if (CinematicCliIsPlaying() || View().observing)
        return;
    // A nonzero word centres both sticks. Without this the last deflection would stay in force,
    // and the character would go on walking and the camera turning.
    if (data && *static_cast<const uint32_t*>(data)) {
        GmCamSetTurnInput(Vec2{0, 0});
        GmWalkSetStick(Vec2{0, 0});
    }
}

}  // namespace

State& View() {
    return s_gmViewState;
}

bool SameVec(const Vec3& a, const Vec3& b) {
    // Exact on purpose: with a tolerance, a slow camera drift could stay below the limit and not
    // be applied.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Needs observing and mapKind already set in the state, since the target filter and the camera
// modes depend on them. It clears the flags, so flags that GmViewCreate adds must be set after
// this call.
void GmViewResetState() {
    State& s = View();
    s.flags = 0;
    // Dated back a full minute, so a wait of up to 60 seconds measured from it is already over
    // when the view starts.
    s.waitStart = TimeGetMs() - 60000;
    GmViewTargetFilterRefresh();
    if (!FrameIsRenderOverride())
        AvDisable();
    // Must come before GmViewCreate hides the heads-up range for an entry cinematic, or that
    // choice would be wiped.
    memset(s.showMask, 0, sizeof(s.showMask));
    UiIconCreateSkillOverlays();
    if (s.observing) {
        GmCamReset();
        GmCamSetModeRequest(7, 1);
        GmCamSetModeRequest(8, PrefGetFlag(24));
    } else {
        // The walking module forgets the last map's input, then takes the player: in that order,
        // since its reset clears the player as well.
        GmWalkReset();
        GmWalkSetPlayer(MissionCliGetPlayerId());
        GmCamReset();
        GmCamSetModeRequest(7, 0);
        GmCamSetModeRequest(8, 0);
    }
    GmCamSetModeRequest(9, s.mapKind == MISSION_MAP_OUTPOST);
    // The camera's reset forgets whom it followed, and the agent view names its agent only when it
    // changes: a view made while the character is already here (a rebuild in place, or control
    // that came before the view) must take it up after the reset, or the world is never drawn.
    GmCamFollowAgent(AvGetViewAgent());
    GmCamSetInvertY(PrefGetFlag(22));
    GmWalkEnableDoubleTap(PrefGetFlag(GMWALK_PREF_DOUBLE_TAP));
    // This bit and the one for preference 21 are inverted: they are set while the preference is
    // off, so zeroed flags stand for both being on.
    if (!PrefGetFlag(23))
        s.flags |= GM_VIEW_FLAG_PREF23_OFF;
    if (!PrefGetFlag(21))
        s.flags |= GM_VIEW_FLAG_PREF21_OFF;
    if (s.mapKind == MISSION_MAP_GAME && (MissionCliGetMapFlags() & 0x20000))
        s.flags |= GM_VIEW_FLAG_AGENTS_TO_MAP;
}

// Serves a new view and Rebuild alike. The map's facts come first because the reset and the
// children read them; the children come next, then the message registrations, and last the parts
// that depend on whether a cinematic opens the map.
void GmViewCreate(HFrame frame, uint32_t connectFlags) {
    State& s = View();
    // There is one state, so a second view may not start while another lives. Rebuild passes
    // because it comes back with the same frame.
    ASSERT(!s.frame || s.frame == frame);
    s.frame = frame;
    s.mapId = MissionCliGetMapId();
    s.mapKind = MissionCliGetMap();
    s.row = ConstMissionGetClientData(s.mapId);
    s.observing = MissionCliIsObserver();
    s.mobileHud = FeatureIsEnabled(FEATURE_MOBILE_HUD);
    s.renderModels.SetChunk(64);
    s.cooldown = 0.0f;
    s.dialogueAgent = 0;
    s.proximityActive = false;
    memset(s.pendingUpgrade, 0, sizeof(s.pendingUpgrade));
    s.eye = s.target = s.lastEye = s.lastTarget = Vec3{0, 0, 0};
    s.viewAngle = 0.0f;
    ResetInput();
    FrameSetRenderExcluded(frame, false);
    // Before the reset and the children, so that whatever they ask of the character client already
    // finds the ground.
    AttachWorld();
    GmViewResetState();
    // The party window is made further down by GmViewShowPartyWindow; a child 99 at this point
    // means the frame was not empty when the creation began.
    if (FrameGetChild(frame, 99))
        AssertFailed("!FrameGetChild(frame, CONTROL_PARTY_MAIN)", __FILE__, __LINE__);
    AddPartyMarkers(frame);
    CreateHud(frame);
    GmViewCreateStartMenuIcons(frame);
    GmViewShowPartyWindow(frame, true);
    CreateMissionHud(frame);
    GmViewReopenDialogs(frame);
    FrameApplyForm(frame, u"GmView");
    RestoreAllElements(frame);
    FrameSetGamepadFlags(frame, 2, 0);
    FrameGamepadFocus(frame);
    GmViewRegisterKeys(frame);
    FrameSetMouseFlags(frame, 0x2F, 0);
    for (uint32_t msg : {FRAME_MSG_RENDER, FRAME_MSG_UPDATE, FRAME_MSG_PREPARE})
        FrameRegisterMsg(frame, msg);
    for (uint32_t msg : VIEW_UI_MESSAGES)
        FrameRegisterMsg(frame, msg);
    FrameRegisterMsg(frame, UI_MSG_AGENT_LOOK_REFRESHED);
    FrameRegisterMsg(frame, UI_MSG_PLAYER_LINK_CHANGED);
    RegisterGameMsgs(frame);
    AgentTextsInit();
    if (s.row && (s.row->type == 4 || s.row->value10))
        s.flags |= GM_VIEW_FLAG_NO_MAP_NAME;
    uint32_t cinematicStyle = CINEMATIC_STYLE;
    if (connectFlags & 1) {
        s.flags |= GM_VIEW_FLAG_CINEMATIC_ENTRY | GM_VIEW_FLAG_CINEMATIC_PENDING;
        // Hides the heads-up children for the cinematic; it follows their creation so that they
        // exist when the range is hidden.
        GmViewSetShowTypeRange(frame, 1, false);
        cinematicStyle = CINEMATIC_STYLE_ENTRY;
    } else {
        s.flags &= ~GM_VIEW_FLAG_CINEMATIC_ENTRY;
        CreateOneTimePanel(frame);
    }
    // Both preference flags have to be in place before GmViewHighlightRefresh, which derives the
    // highlight classes from the view's flags.
    if (PrefGetFlag(89))
        s.flags |= GM_VIEW_FLAG_PREF89;
    if (PrefGetFlag(90))
        s.flags |= GM_VIEW_FLAG_PREF90;
    // The pointer's name highlights follow the preferences from the first frame, not from their
    // next change: the agent view still holds the last map's classes.
    GmViewHighlightRefresh();
    const HFrame bars =
        FrameCreate(frame, cinematicStyle, GM_VIEW_CHILD_CINEMATIC, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetSiblingLayer(bars, CINEMATIC_LAYER);
    // The name is left out for an entry cinematic as well as for maps that show none; either flag
    // is enough.
    if (!(s.flags & (GM_VIEW_FLAG_CINEMATIC_ENTRY | GM_VIEW_FLAG_NO_MAP_NAME)))
        GmLabelShowMapName(frame);
    MapStartLines();
    // Starts the gap measurement at the end of the creation, so a slow load is not taken for a
    // suspend by the first OnRender.
    s.lastRenderTime = TimeGetFileTime();
}

// Ends what GmViewCreate started. The observing mode is read for the leaving sound before it is
// cleared further down.
void Destroy(HFrame frame) {
    State& s = View();
    if (!s.observing) {
        char16_t path[3];
        MakeArchiveFilePath(SOUND_LEAVE, path);
        SndPlay(path, 0x41);
    }
    ProximityTrackerClear();
    s.proximityActive = false;
    GmWalkReset();
    GmCamReset();
    UiIconShutdown();
    AgentTextsDestroy();
    DetachWorld();
    const uint32_t leave[2] = {0, 0};
    // Sent while the frame, the flags and the mode are still set, so listeners can still ask about
    // the view; the world hooks and the agent texts are already gone.
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, leave, nullptr);
    s.size[0] = s.size[1] = 0.0f;
    s.renderModels.Destroy();
    // Flags and the mode belong to this view: what is asked between maps sees none.
    s.flags = 0;
    s.observing = false;
    // From here GmViewGetFrame answers 0. The last eye and view angle stay in the state, and the
    // frame comparison in GmViewProc keeps them from being applied to a later frame.
    s.frame = 0;
    (void)frame;
}

// Makes the view anew without leaving the map: no leaving sound, no leave broadcast, and the world
// hooks stay attached until GmViewCreate sets them again.
void Rebuild(HFrame frame) {
    // Noted before the children are destroyed, because afterwards there is no party window left to
    // ask.
    const HFrame party = FrameGetChild(frame, CHILD_PARTY);
    const bool partyShown = party && FrameIsShown(party);
    // The error text's fade and the world map's reveal would find their children gone.
    FrameKillTimer(frame, TIMER_ERROR_FADE);
    FrameKillTimer(frame, TIMER_WORLD_MAP);
    FrameDestroyChildren(frame);
    AgentTextsDestroy();
    ProximityTrackerClear();
    View().proximityActive = false;
    GmWalkReset();
    GmCamReset();
    UiIconShutdown();
    // Connect flags 0: a rebuild does not repeat the entry cinematic, even if the map began with
    // one.
    GmViewCreate(frame, 0);
    FrameInvalidate(frame);
    if (partyShown)
        GmViewShowPartyWindow(frame, true);
}

// Adds no behaviour of its own, so a child that uses it is a plain frame.
uint32_t PendingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// Null whenever no view runs the module, even if a table is registered; GmViewGetAgentTextOps
// answers the registered one.
const GmViewAgentTextOps* AgentTextsInForce() {
    return s_agentTextsInForce;
}

}  // namespace GmViewDetail

// The wide filter needs a game map, map flag 0x40000 and preference 59 together; otherwise 1028
// stays. An observer's value lacks bit 0x2000000 of the player's. The result is stored for
// GmViewGetTargetFilter and given to the agent view, so the two agree.
void GmViewTargetFilterRefresh() {
    GmViewDetail::State& s = GmViewDetail::View();
    uint32_t filter = 1028;
    if (s.mapKind == MISSION_MAP_GAME && (MissionCliGetMapFlags() & 0x40000) && PrefGetFlag(59))
        filter = s.observing ? 0x800249F : 0xA00249F;
    s.targetFilter = filter;
    AvSetNameFilter(filter);
}

uint32_t GmViewGetTargetFilter() {
    return GmViewDetail::View().targetFilter;
}

using namespace GmViewDetail;

// Returning 0 ends a message here, while a break lets FrameDefProc see it too, as for size and
// destroy messages.
uint32_t GmViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    State& s = View();
    // Every handler sees the view the camera has now, not the last frame's.
    if (s.frame == hdr.frameId && s.viewAngle != 0.0f &&
        (!SameVec(s.eye, s.lastEye) || !SameVec(s.target, s.lastTarget)))
        ApplyCamera(hdr.frameId, s.eye, s.target, s.viewAngle);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
            break;
        case FRAME_MSG_CREATE:
            // The data points at the create parameter, a pointer-sized slot whose low 32 bits are
            // the connect flags. No data means no flags, and so no entry cinematic.
            GmViewCreate(hdr.frameId,
                         data ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(data))) : 0);
            return 0;
        case FRAME_MSG_DESTROY:
            Destroy(hdr.frameId);
            break;
        case FRAME_MSG_GAMEPAD_AXIS:
            OnStick(hdr, data);
            return 0;
        case FRAME_MSG_KEY_DOWN:
            return OnKeyDown(hdr.frameId, *static_cast<const FrameKeyMsg*>(data));
        case FRAME_MSG_KEY_UP:
            return OnKeyUp(hdr.frameId, *static_cast<const FrameKeyMsg*>(data));
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_MOUSE_DELTA:
        case FRAME_MSG_MOUSE_UP:
        case FRAME_MSG_MOUSE_WHEEL:
            OnPointerMsg(hdr.frameId, hdr.msgId, data);
            return 0;
        case FRAME_MSG_RENDER_3D:
            Render3d();
            return 0;
        case FRAME_MSG_SIZE:
            OnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_TIMER:
            OnTimer(hdr.frameId, static_cast<const FrameTimerMsg*>(data)->timerId);
            return 0;
        case FRAME_MSG_RENDER:
            OnRender(hdr.frameId, static_cast<FrameRenderMsg*>(data));
            return 0;
        case FRAME_MSG_UPDATE:
            OnUpdate(static_cast<const FrameUpdateMsg*>(data));
            return 0;
        case FRAME_MSG_GAMEPAD_NAV:
            OnInputLost(data);
            return 0;
        case FRAME_MSG_CURSOR_SHOWN:
            // The flag is set only when the message comes without data.
            if (!data)
                s.flags |= GM_VIEW_FLAG_POINTER_MOVED;
            return 0;
        case FRAME_MSG_PREPARE:
            PrepareFrame(hdr.frameId, *static_cast<const float*>(data));
            return 0;
        case FRAME_MSG_GAMEPAD_MODE:
            UpdateProximityList(hdr.frameId, true);
            return 0;
        case FRAME_MSG_KEYS_REMAPPED:
            GmViewRefreshDialogCaptions(hdr.frameId);
            return 0;
        case UI_MSG_GAME_VIEW_REBUILD:
            // Only the value 2 rebuilds; any other value ends here without effect.
            if (data && *static_cast<const uint32_t*>(data) == 2)
                Rebuild(hdr.frameId);
            return 0;
        case UI_MSG_DIALOG_PLACED:
            GmViewOnDialogPlacement(hdr.frameId, *static_cast<const HFrame*>(data));
            return 0;
        case UI_MSG_PREF_WINDOW_CHANGED:
            GmViewRestoreElementByPref(hdr.frameId, *static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            // The handlers are asked in turn and the first that takes the notification ends the
            // search, so their order decides when two could take the same one.
            if (GmViewOnDialogNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data)) ||
                GmViewOnStartMenuNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data)) ||
                GmViewChildNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        case FRAME_MSG_DRAG_OVER: {
            const auto& over = *static_cast<const FrameDragTargetMsg*>(data);
            // The start menu is asked first: a nonzero effect is written into the message as the
            // answer, and the view's own drag handling is not asked.
            if (const uint32_t effect = GmViewStartMenuDropEffect(over.type)) {
                *over.accept = int32_t(effect);
                return 0;
            }
            if (OnDragMsg(hdr.frameId, hdr.msgId, over))
                return 0;
            break;
        }
        default:
            // A drop that is not taken goes on through the handlers below, like any other message.
            if (hdr.msgId == FRAME_MSG_DROP &&
                OnDragMsg(hdr.frameId, hdr.msgId, *static_cast<const FrameDragTargetMsg*>(data)))
                return 0;
            if (GmViewOnTemplateMsg(hdr.frameId, hdr.msgId, data))
                return 0;
            // The markers ride along: others handle these messages too.
            OnPartyMarkerMsg(hdr.frameId, hdr.msgId, data);
            // The agent texts' module draws the floating texts and name plates where it is
            // registered; the view's own placeholders stand in for it elsewhere.
            if (s_agentTextsInForce && s_agentTextsInForce->onViewMsg(hdr.frameId, hdr.msgId, data))
                return 0;
            if (hdr.msgId >= UI_MSG_FIRST && OnGameMsg(hdr.frameId, hdr.msgId, data, out))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Safe to repeat for the same player: the old marker goes first, and a new one follows only for
// another party's leader.
void GmViewAddPartyMarker(HFrame view, uint32_t player) {
    if (!PartyMarkersShown())
        return;
    const AgentId agent = CharCliPlayerGetAgent(player);
    if (!agent)
        return;
    // Agent ids from the server past the marker's range have no child code of their own.
    if (agent < GM_VIEW_PARTY_MARKER_RANGE)
        while (const HFrame old = FrameGetChild(view, GM_VIEW_PARTY_MARKER_FIRST + agent))
            FrameDestroy(old);
    // Comes after the removal, so a player who stops leading loses the marker. A leader is the
    // player whose link group is their own id: player 7 in group 7 gets one, player 7 in group 12
    // does not.
    if (!AvValidate(agent) || player == MissionCliGetPlayerId() ||
        CharCliPlayerGetLinkGroup(player) != player)
        return;
    const uint32_t kind = CharCliPlayerGetLinkValue(player);
    // The map's start makes its markers before it starts the agent texts' module: they go through
    // the registered module then.
    const GmViewAgentTextOps* ops = s_agentTextsInForce ? s_agentTextsInForce : s_gmViewAgentTexts;
    // Both the table and this entry may be null; then the old marker is gone and none replaces it.
    if (ops && ops->createParty)
        ops->createParty(view, agent, player, kind, kind == 1 ? 0xFFFFFFFF : 0xFF00FFFF);
}

// Keeps the pointer and not a copy, so the table must outlive its registration and any view that
// started with it.
void GmViewSetAgentTextOps(const GmViewAgentTextOps* ops) {
    s_gmViewAgentTexts = ops;
}

const GmViewAgentTextOps* GmViewGetAgentTextOps() {
    return s_gmViewAgentTexts;
}

HFrame GmViewGetFrame() {
    return View().frame;
}

uint32_t GmViewGetFeatureFlag() {
    return View().mobileHud;
}

void GmViewSetFeatureFlag(uint32_t flag) {
    View().mobileHud = flag;
}

void GmViewGetSize(float out[2]) {
    out[0] = View().size[0];
    out[1] = View().size[1];
}

uint32_t GmViewGetFlags() {
    return View().flags;
}

bool GmViewIsObserving() {
    return View().observing;
}

// Refers to the view's own list: its contents change with later frames and Destroy empties it, so
// read it at once and do not keep it.
const TArray<HGrModel>& GmViewGetRenderModels() {
    return View().renderModels;
}
