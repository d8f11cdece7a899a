// The cinematic client: its context, the script's streaming, start and end, and the per-frame
// update the game view calls while a cinematic plays.
#include "Game/Cinematic/Cli/CiCliApi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Cinematic/Cli/CiCliInt.h"
#include "Game/Cli/Cli.h"
#include "Game/Download/Download.h"
#include "Game/Ui/UiMsg.h"

namespace {

// One context lives in the PROP_SLOT_CINEMATIC property slot and carries the state that all
// handlers share.
struct CinematicContext {
    AgentId agent = 0;
    // Null means that no cinematic is loaded; a script that is loaded but not yet started already
    // counts as present. The context owns it and destroys it in End or together with itself.
    CinematicScript* script = nullptr;
    // Gathers the chunks of the script still arriving; an empty chunk turns them into a script and
    // clears the array.
    TArray<uint8_t> data{256};
};

float TerrainAltitude(float x, float y) {
    return MapGetTerrainAltitude(PathPoint{x, y, 0, nullptr}, 0);
}
void PostSetColor(float tint, GrColor color, float saturation) {
    PostProcSetColor(tint, color, saturation);
}

// The view's accessors assert for an agent without a view; a script may name one that is gone.
bool ViewValidate(AgentId agent) {
    return AvValidate(agent) != 0;
}
bool ViewPosition(AgentId agent, float position[3]) {
    // Without a view, position stays unwritten, so a caller has to test the answer before reading
    // it.
    if (!AvValidate(agent))
        return false;
    Vec3 at{};
    AvGetPosition(&at, agent);
    position[0] = at.x;
    position[1] = at.y;
    position[2] = at.z;
    return true;
}
float ViewHeight(AgentId agent) {
    return AvValidate(agent) ? AvGetHeight(agent) : 0.0f;
}

// The character calls whose answer a script does not read.
void CharScriptedSequence(AgentId agent, uint32_t sequence, uint32_t loop, uint32_t variant) {
    AvCharScriptedSequence(agent, sequence, loop, variant);
}
void CharOverlayStart(AgentId agent, uint32_t sequence, uint32_t loop) {
    AvCharOverlayStart(agent, sequence, loop);
}
void CharOverlayWeight(AgentId agent, uint32_t sequence, float weight) {
    AvCharOverlayWeight(agent, sequence, weight);
}

// The entries are matched to the fields of CinematicCliOps by position alone, so both orders must
// change together; swapping two entries of the same signature, such as MapActivate and
// MapDeactivate, would still compile.
const CinematicCliOps kDefaultOps = {
    ViewValidate,
    ViewPosition,
    ViewHeight,
    AvCinematicBegin,
    AvCinematicEnd,
    AvCharFadeTo,
    AvCharStartLipSync,
    AvCharStopLipSync,
    CharScriptedSequence,
    AvCharEndScriptedSequence,
    CharOverlayStart,
    AvCharOverlayStop,
    CharOverlayWeight,
    AvCharHideWeapons,
    TerrainAltitude,
    MapFadeEnvironment,
    MapActivate,
    MapDeactivate,
    MapEnableTerrainUpdates,
    MapGetMissionId,
    PostProcFadeIn,
    PostProcFadeOut,
    PostProcSetBloom,
    PostProcSetMotionBlur,
    PostSetColor,
    SndPlay,
    SndPlay3d,
    SndSetVolume,
    SndStop,
    SndCloseHandle,
    SndGetTypeVolume,
    SndSetTypeVolume,
    SndSetTypeScale,
    SndSetValue,
    SndAddScriptHandler,
    SndRemoveScriptHandler,
    DownloadSetSuspended,
};
// Not null, because CinematicCliSetOps falls back to the defaults, but single entries of a
// replaced table may be null, which is why callers test each one.
const CinematicCliOps* s_ops = &kDefaultOps;
CMsgConn* s_conn;

// Creates the context on first use if the slot is still empty, so callers use the result without a
// test.
CinematicContext* Context() {
    auto* context = static_cast<CinematicContext*>(PropGet(PROP_SLOT_CINEMATIC));
    if (!context) {
        context = NEW(CinematicContext);
        PropSet(PROP_SLOT_CINEMATIC, context);
    }
    return context;
}

// There is one agent slot: a newly created agent replaces the earlier one, and a removal sets it
// back to 0.
void CinematicAgentEvent(const AgentNotification* notification) {
    if (notification->type == AGENT_NOTIFY_CREATED)
        Context()->agent = notification->agent;
    else if (notification->type == AGENT_NOTIFY_REMOVED)
        Context()->agent = 0;
}

// Cinematic agents carry no server data.
void CinematicAgentCreate(AgentId agent, uint32_t, uint32_t, AgentNotifyProc* func, void** clientData, float[3],
                  uint32_t[2]) {
    Context()->agent = agent;
    *func = CinematicAgentEvent;
    *clientData = nullptr;
}

void* CinematicCliCreate() {
    // The agent definition is registered only when the agent slot is already filled.
    if (PropGet(PROP_SLOT_AGENT))
        AgentRegisterDef(VH_AGENTDEF_CINEMATIC, CinematicAgentCreate);
    return NEW(CinematicContext);
}

// Destroys the script directly instead of going through End, so no end message is broadcast from
// here.
void CinematicCliDestroy(void* value) {
    auto* context = static_cast<CinematicContext*>(value);
    CinematicScriptDestroy(context->script);
    DEL(context);
}

// The variable exists for its initializer: the comma expression registers both callbacks during
// static initialization.
[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_CINEMATIC, CinematicCliCreate),
                                                PropRegisterDestroy(PROP_SLOT_CINEMATIC, CinematicCliDestroy));

// The payload is a plain number carried in the pointer argument, so receivers must not dereference
// it.
void Broadcast(uint32_t id, uintptr_t payload) {
    FrameBroadcastMsg(id, reinterpret_cast<void*>(payload), nullptr);
}

// Undoes Start and releases the script. The script must not be null, and its sound is restored
// first because that step still needs it.
void End(CinematicContext* context, bool announce) {
    const CinematicCliOps& ops = *s_ops;
    CinematicScriptRestoreSound(context->script);
    if (ops.mapActivate)
        ops.mapActivate();
    if (ops.avCinematicEnd)
        ops.avCinematicEnd();
    // The context lets go of the script before it is destroyed and before the end message goes
    // out, so a receiver that asks CinematicCliIsPlaying gets false.
    CinematicScript* script = context->script;
    context->script = nullptr;
    CinematicScriptDestroy(script);
    if (announce)
        Broadcast(UI_MSG_CINEMATIC_END, 0);
    if (ops.downloadSetSuspended)
        ops.downloadSetSuspended(false);
}

// Makes room for a new cinematic: a running one is stopped and its end announced before the caller
// replaces the pointer, which would otherwise leak.
void EndRunning(CinematicContext* context) {
    if (!context->script)
        return;
    LogMsg(LOG_DEBUG, "Cinematic already running (map #%d)", CinematicMissionId());
    CinematicScriptStop(context->script);
    End(context, true);
}

// The value goes out with the begin message: 0 for an empty cinematic, 1 for one started from
// script data.
void Start(CinematicContext* context, uint32_t value) {
    const CinematicCliOps& ops = *s_ops;
    // Comes first because it asks the game view for its camera, which has to happen before the map
    // is deactivated and listeners react to the begin message.
    CinematicScriptStart(context->script);
    if (ops.mapDeactivate)
        ops.mapDeactivate();
    if (ops.avCinematicBegin)
        ops.avCinematicBegin();
    Broadcast(UI_MSG_CINEMATIC_BEGIN, value);
    if (ops.downloadSetSuspended)
        ops.downloadSetSuspended(true);
}

}  // namespace

const CinematicCliOps& CinematicCliOpsDefault() {
    return kDefaultOps;
}

// The pointer itself is kept, so the table must outlive its use; null brings the defaults back.
void CinematicCliSetOps(const CinematicCliOps* ops) {
    s_ops = ops ? ops : &kDefaultOps;
}

const CinematicCliOps& CinematicOps() {
    return *s_ops;
}

int32_t CinematicMissionId() {
    return s_ops->mapGetMissionId ? s_ops->mapGetMissionId() : 0;
}

void CinematicCliReset() {
    CinematicContext* context = Context();
    // Ends without the broadcast, then drops half-received script data and the agent; the context
    // itself stays in its slot.
    if (context->script)
        End(context, false);
    context->data.Destroy();
    context->agent = 0;
}

bool CinematicCliIsPlaying() {
    return Context()->script != nullptr;
}

CinematicScript* CinematicCliGetScript() {
    return Context()->script;
}

AgentId CinematicCliGetAgent() {
    return Context()->agent;
}

uint32_t CinematicCliGetDataBytes() {
    return Context()->data.Count();
}

void CinematicCliUpdate(float elapsed, float outCameraPosition[3], float outLookAt[3], float* outFov,
                        uint32_t* outFlags) {
    // Advances the clock first and reads the camera afterwards, so the view gets the state of this
    // frame. In the flags, 1 means that the cinematic ended in this call and 2 that the look-at
    // point is moving.
    CinematicContext* context = Context();
    *outFlags = 0;
    if (!context->script)
        return;
    CinematicScriptAdvance(context->script, elapsed);
    CinematicScriptGetCamera(context->script, outCameraPosition, outLookAt, outFov, outFlags);
    // Ending waits for the pending actions but not for remaining camera events. It is tested after
    // the camera was read, so the last frame still has its position.
    if ((CinematicScriptGetFlags(context->script) & CINE_FLAG_ENDING) &&
        !CinematicScriptGetPendingCount(context->script)) {
        End(context, true);
        *outFlags |= 1;
    }
}

void CinematicCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}

// Sends the request and changes nothing locally; the cinematic plays on until a handler ends it.
void CinematicCliRequestSkip() {
    if (!Context()->script)
        return;
    const CCliRecord record(99);
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

// ---- Message handlers ----

void CinematicCliOnStop() {
    CinematicContext* context = Context();
    // The script survives until the next update, which finds the ending flag set with no pending
    // actions and calls End.
    if (context->script)
        CinematicScriptStop(context->script);
}

void CinematicCliOnSkipCount(uint32_t votes, uint32_t total) {
    CinematicContext* context = Context();
    if (!context->script || !(CinematicScriptGetFlags(context->script) & CINE_FLAG_STARTED))
        return;
    const CinematicUiSkipCount payload = {votes, total};
    // The payload lives on this stack frame, so receivers must copy the counts during the
    // broadcast.
    FrameBroadcastMsg(UI_MSG_CINEMATIC_SKIP_COUNT, const_cast<CinematicUiSkipCount*>(&payload), nullptr);
}

bool CinematicCliOnPlayTrack(uint32_t track) {
    CinematicContext* context = Context();
    if (!context->script)
        return false;
    CinematicScriptPlayTrack(context->script, track);
    return true;
}

void CinematicCliOnBeginEmpty(uint32_t noSkip) {
    CinematicContext* context = Context();
    EndRunning(context);
    // A script without data has no tracks, so it plays nothing by itself and lasts until a message
    // ends it.
    context->script = CinematicScriptCreate(nullptr, 0);
    context->data.Clear();
    Start(context, 0);
    if (noSkip)
        Broadcast(UI_MSG_CINEMATIC_NO_SKIP, 0);
}

bool CinematicCliOnBindCharacter(uint32_t token, AgentId agent, const char16_t* name) {
    CinematicContext* context = Context();
    if (!context->script)
        return false;
    CinematicScriptBindCharacter(context->script, token, agent, name);
    return true;
}

bool CinematicCliOnStart() {
    CinematicContext* context = Context();
    if (!context->script)
        return false;
    Start(context, 1);
    return true;
}

// Chunks with bytes are collected; a call with count 0 closes the script and creates it. Even the
// first chunk ends a cinematic that is still running. Playback waits for CinematicCliOnStart.
bool CinematicCliOnScriptData(const uint8_t* bytes, uint32_t count) {
    CinematicContext* context = Context();
    EndRunning(context);
    if (count) {
        // A total of exactly CINE_SCRIPT_MAX_BYTES is still accepted; after a refusal the earlier
        // chunks stay collected.
        if (context->data.Count() + count > CINE_SCRIPT_MAX_BYTES)
            return false;
        context->data.Append(bytes, count);
        return true;
    }
    context->script = CinematicScriptCreate(context->data.Ptr(), context->data.Count());
    context->data.Clear();
    return true;
}

bool CinematicCliOnEndWhenDone() {
    CinematicContext* context = Context();
    if (!context->script)
        return false;
    // Unlike CinematicCliOnStop, this keeps the pending actions and lets them run out before the
    // update ends the cinematic.
    context->script->flags |= CINE_FLAG_ENDING;
    return true;
}
