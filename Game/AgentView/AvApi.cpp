// The view layer's public functions: start-up, shut-down and the frame, views made and destroyed
// as the game-state clients report agents, the per-agent accessors, the camera and the followed
// agent, targeting, and the enable and cinematic controls.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>

using IAgentView::CAgent;

namespace {

// The layer reaches its neighbouring modules through this one table. It stays empty until
// AvSetHooks copies a table in. AddCharView tests its entry directly, and the AV_HOOK_ANSWER calls
// name the value to use as the fallback.
AvHooks s_hooks = {};

// AvSetCamera is the one writer, so dir and dir2 agree with eye and target. Everything is zero
// before the first call, and a direction of zero length stays zero rather than becoming a unit
// vector.
struct AvCamera {
    Vec3 eye = {0, 0, 0};
    Vec3 target = {0, 0, 0};
    Vec3 dir = {0, 0, 0};
    Vec2 dir2 = {0, 0};
};
AvCamera s_camera;

// Holds the shadow setting between AvCinematicBegin and AvCinematicEnd. There is one slot, so each
// begin needs its end before the next begin.
uint32_t s_cinematicShadow = 0;
AgentId s_pointerAgent = 0;

// The notice is a one-word array on the stack and is gone once this function returns. A receiver
// must copy the id out and not keep the pointer.
void BroadcastAgent(uint32_t msg, AgentId agent) {
    const uint32_t notice[1] = {agent};
    FrameBroadcastMsg(msg, notice, nullptr);
}

// The relation is asked of the character client here and becomes the view's allegiance. A stopped
// manager, a null hook or a null view means that nothing is added.
void AddCharView(AgentId agent, uint32_t classId, uint32_t playerId) {
    if (AvManagerIsRunning() && s_hooks.AvCharViewCreate) {
        CAgent* view = s_hooks.AvCharViewCreate(agent, classId, CharCliAgentGetRelation(agent), playerId);
        if (view) {
            // The manager gets the view before the selection module hears of the agent, so code
            // that reacts to the notice can already look it up.
            AvManagerAdd(view);
            AV_HOOK_CALL(AvSelectAgentCreated, agent);
        }
    }
    // This stands outside the test on purpose of the control flow: the interface is told about the
    // agent even when no view was made.
    BroadcastAgent(UI_MSG_AGENT_LOOK_REFRESHED, agent);
}

// For accessors that read through the pointer at once. The agent must have a view, which
// AvValidate can tell beforehand; AvGetType and AvTestFlag answer 0 instead.
CAgent* Required(AgentId agent) {
    CAgent* ptr = ManagerFindAgent(agent);
    ASSERT(ptr);
    return ptr;
}

// Whatever the cycling answered is set and returned, 0 included. As AvTargetClear uses the same 0
// to clear, a search that finds nothing drops the manual target.
AgentId SetManual(AgentId agent) {
    AV_HOOK_CALL(AvSelectSetManualTarget, agent);
    return agent;
}

}  // namespace

// The reference stays good across AvSetHooks, because the table is overwritten in place; only its
// entries change.
const AvHooks& AvHooksInForce() {
    return s_hooks;
}
// The table is copied whole, so the caller's may go away afterwards. Null puts the empty table
// back.
void AvSetHooks(const AvHooks* hooks) {
    s_hooks = hooks ? *hooks : AvHooks{};
}
const AvHooks& AvGetHooks() {
    return s_hooks;
}

// ---- Layer and frame ----

void AvInit() {
    // The manager and the map come up before the hooked modules, and AvShutdown takes both down
    // after those modules.
    AvManagerInit();
    AvMapInit();
    AV_HOOK_CALL(AvDecalInit);
    AV_HOOK_CALL(AvFootprintInit);
    AV_HOOK_CALL(AvShadowInit);
    AV_HOOK_CALL(AvCharInit);
    AV_HOOK_CALL(AvSelectInit);
    AV_HOOK_CALL(AvSoundInit);
    AV_HOOK_CALL(AvMusicInit);
    AV_HOOK_CALL(AvTriggerReset);
}

void AvShutdown() {
    s_pointerAgent = 0;
    // Runs while every hooked module is still up, ahead of the shut-down calls below.
    AgentClear(1);
    AvFreeActionPoints();
    AV_HOOK_CALL(AvGhostShutdown);
    AV_HOOK_CALL(AvStreakShutdown);
    AV_HOOK_CALL(AvProjShutdown);
    AV_HOOK_CALL(AvMusicShutdown);
    AV_HOOK_CALL(AvSoundShutdown);
    AV_HOOK_CALL(AvTriggerShutdown);
    AV_HOOK_CALL(AvSelectShutdown);
    AV_HOOK_CALL(AvFlagShutdown);
    AV_HOOK_CALL(AvItemShutdown);
    // This deletes the agentless character, whose destructor still calls the hooks that release
    // animation data and close the shadow. It must therefore come before AvCharAnimShutdown and
    // AvShadowShutdown.
    AV_HOOK_CALL(AvCharShutdown);
    AV_HOOK_CALL(MannequinShutdown);
    AV_HOOK_CALL(AvCharAnimShutdown);
    AV_HOOK_CALL(AvGadgetShutdown);
    AV_HOOK_CALL(AvShadowShutdown);
    AV_HOOK_CALL(AvFootprintShutdown);
    AV_HOOK_CALL(AvDecalShutdown);
    AvMapShutdown();
    AV_HOOK_CALL(ActionEffectPoolsDestroy);
    AvManagerDestroy();
}

void AvUpdate(float elapsed) {
    // A frame of no length advances nothing, not even the pending ghosts.
    if (elapsed == 0.0f)
        return;
    AV_HOOK_CALL(AvGhostStartPending);
    AV_HOOK_CALL(AvDecalUpdate, elapsed);
    AV_HOOK_CALL(AvMusicUpdate, elapsed);
    AV_HOOK_CALL(AvTriggerTick, elapsed);
    AvManagerUpdate(elapsed);
    // Selection follows the manager's update, so it works on this frame's views and not on the
    // last frame's.
    AV_HOOK_CALL(AvSelectUpdate, elapsed);
    AV_HOOK_CALL(AvShadowFinishTransitions);
}

// Models are appended to the list. first and count may be null; otherwise they mark the run that
// the manager added. With an empty list, 3 models from footprints and ghosts and then 10 from the
// views, first is 3 and count is 10.
uint32_t AvRender(float elapsed, TArray<HGrModel>* list, uint32_t* first, uint32_t* count) {
    ASSERT(list);
    AV_HOOK_CALL(CompositeUpdateAll, elapsed);
    AV_HOOK_CALL(AvShadowRank, AvManagerGetViewAgent());
    AV_HOOK_CALL(AvFootprintCollect, list);
    AV_HOOK_CALL(AvGhostUpdateAll, elapsed, list);
    // Must be read after footprints and ghosts and before the manager draws, or the run would take
    // in models that belong to no view.
    const uint32_t start = list->Count();
    AvManagerRender(elapsed, list);
    if (first)
        *first = start;
    if (count)
        *count = list->Count() - start;
    AV_HOOK_CALL(AvProjUpdateAll, elapsed, list);
    return AV_HOOK_ANSWER(AvStreakUpdateAll, 0u, elapsed, list);
}

int32_t AvEnable() {
    return AvManagerEnable();
}
int32_t AvDisable() {
    return AvManagerDisable();
}

void AvCinematicBegin() {
    AvManagerSetFlags(AV_MANAGER_CINEMATIC);
    AvDisable();
    // The setting is saved before the next line forces it to 1; in the other order the player's
    // choice would be lost.
    s_cinematicShadow = AV_HOOK_ANSWER(AvShadowGetSetting, 0u);
    AV_HOOK_CALL(AvShadowSetSetting, 1);
}

void AvCinematicEnd() {
    AvManagerClearFlags(AV_MANAGER_CINEMATIC);
    AvEnable();
    TArray<AgentId> chars;
    // The ids go into a local list first, so the hooks below run outside the manager's
    // enumeration.
    AvManagerEnumAgents(AV_VIEW_CHAR, &chars);
    for (AgentId agent : chars) {
        CAgent* charAgent = AvManagerFindChar(agent);
        ASSERT(charAgent);
        // The scripted animation is ended before the held items are queued again. Props 0 and 1
        // are the main and the off hand, and an empty hand, item 0, queues nothing.
        AV_HOOK_CALL(AvCharCinematicEnded, charAgent);
        for (uint32_t prop = 0; prop < 2; ++prop)
            if (const uint32_t item = CharCliAgentGetEquipment(agent, prop))
                AV_HOOK_CALL(AvCharQueueEquip, charAgent, prop, item);
    }
    AV_HOOK_CALL(AvShadowSetSetting, s_cinematicShadow);
}

uint32_t AvIsCinematic() {
    return AvManagerTestFlags(AV_MANAGER_CINEMATIC) ? 1 : 0;
}

void AvLogSaved() {
    LogMsg(LOG_ERROR, "AgentView log saved to disk");
}

// ---- Views of agents ----

void AvCharCreate(AgentId agent, uint32_t classId) {
    // Player id 0 is what makes CChar::IsPlayer answer false.
    AddCharView(agent, classId, 0);
}

void AvCharCreatePlayer(AgentId agent, uint32_t classId, uint32_t playerId) {
    AddCharView(agent, classId, playerId);
}

void AvCharDestroy(AgentId agent) {
    // A missing view is accepted here, unlike in AvGadgetDestroy, and the notice goes out either
    // way.
    if (CAgent* view = AvManagerFindChar(agent))
        AvManagerRemove(view);
    BroadcastAgent(UI_MSG_AGENT_VIEW_DESTROYED, agent);
}

void AvGadgetCreate(AgentId agent, uint32_t gadgetId) {
    // A view left from an earlier agent of the same id is replaced by AvManagerAdd (logged).
    if (!AvManagerIsRunning())
        return;
    if (CAgent* view = AV_HOOK_ANSWER(AvGadgetViewCreate, nullptr, agent, gadgetId))
        AvManagerAdd(view);
}

void AvGadgetDestroy(AgentId agent) {
    CAgent* ptr = AvManagerFindGadget(agent);
    ASSERT(ptr);
    AvManagerRemove(ptr);
}

void AvItemCreate(AgentId agent, uint32_t itemId) {
    if (!AvManagerIsRunning())
        return;
    // An item takes over the id from a view of any type. The old view goes before the new one is
    // built, and its type is logged first because the pointer must not be used after the removal.
    if (CAgent* old = ManagerFindAgent(agent)) {
        LogMsg(LOG_ERROR, "Agentview type %d replaced by item", int(old->ViewType()));
        AvManagerRemove(old);
    }
    if (CAgent* view = AV_HOOK_ANSWER(AvItemViewCreate, nullptr, agent, itemId))
        AvManagerAdd(view);
}

// ---- Accessors ----

uint32_t AvValidate(AgentId agent) {
    // Both must hold: a view exists and the agent itself is still valid.
    return ManagerFindAgent(agent) ? (AgentIsValid(agent) ? 1 : 0) : 0;
}

uint32_t AvGetType(AgentId agent) {
    const CAgent* view = ManagerFindAgent(agent);
    return view ? view->ViewType() : 0;
}

uint32_t AvTestFlag(AgentId agent, uint32_t mask) {
    CAgent* view = ManagerFindAgent(agent);
    // TestFlag writes through this pointer without testing it, so it needs a real variable even
    // though the weight is dropped here.
    float weight;
    return view && view->TestFlag(mask, &weight) ? 1 : 0;
}

Vec3* AvGetPosition(Vec3* out, AgentId agent) {
    *out = Required(agent)->Position();
    return out;
}

Vec2* AvGetFacing(Vec2* out, AgentId agent) {
    *out = Required(agent)->Facing();
    return out;
}

float AvGetHeight(AgentId agent) {
    return Required(agent)->PickHeight();
}

Vec3* AvGetVelocity(Vec3* out, AgentId agent) {
    Required(agent)->GetVelocity(out);
    return out;
}

void AvSetOpacityLimit(AgentId agent, uint32_t limit) {
    // The clamp comes before the narrowing: 300 becomes 255, where a bare cast to eight bits would
    // give 44.
    Required(agent)->SetOpacityLimit(uint8_t(limit > 255 ? 255 : limit));
}

uint32_t AvGetStatusFlags(AgentId agent) {
    const CAgent* view = ManagerFindAgent(agent);
    // A character answers with the status it currently shows, which is its own copy and can differ
    // from the record. The cast yields null for other view types and for no view, and the last
    // line tells those two apart.
    if (const auto* charView = dynamic_cast<const IAgentView::CChar*>(view))
        return charView->m_dataVisible.status;
    // Out of view the per-agent record keeps the character's status.
    return view ? view->StatusFlags() : AvCharDataGetStatus(agent);
}

void AvEnumAgents(uint32_t mask, TArray<AgentId>* out) {
    AvManagerEnumAgents(mask, out);
}

void AvEnumAgentsInRect(const Rect& rect, uint32_t mask, TArray<AgentId>* out) {
    AvManagerEnumAgentsInRect(rect, mask, out);
}

AgentId AvPickAgent(uint32_t mask, const Vec2& screenPoint) {
    // The pick is remembered so that AvGetPointerAgent can answer without a new hit test.
    s_pointerAgent = AV_HOOK_ANSWER(AvPickAgent, 0u, mask, screenPoint);
    return s_pointerAgent;
}

AgentId AvGetPointerAgent() {
    return s_pointerAgent;
}

// ---- Camera and followed agent ----

void AvSetCamera(const Vec3& eye, const Vec3& target) {
    s_camera.eye = eye;
    s_camera.target = target;
    Vec3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    // len holds the squared length and is replaced in place by its inverse root. An offset of (3,
    // 4, 0) gives 25, then about 0.2, then (0.6, 0.8, 0). The test keeps an eye that sits on its
    // target from dividing by zero.
    float len = d.x * d.x + d.y * d.y + d.z * d.z;
    if (len > 0.0f) {
        MathFastInvSqrt(&len);
        d = Vec3{d.x * len, d.y * len, d.z * len};
    }
    s_camera.dir = d;
    // Normalised on its own rather than cut from dir. For an offset of (3, 4, 12) dir has x and y
    // of about 0.23 and 0.31, while dir2 is (0.6, 0.8). Looking straight up or down leaves it
    // zero.
    Vec2 d2 = {target.x - eye.x, target.y - eye.y};
    float len2 = d2.x * d2.x + d2.y * d2.y;
    if (len2 > 0.0f) {
        MathFastInvSqrt(&len2);
        d2 = Vec2{d2.x * len2, d2.y * len2};
    }
    s_camera.dir2 = d2;
}

const Vec3& AvGetEyePosition() {
    return s_camera.eye;
}

float AvGetEyeDistance(const Vec3& point) {
    const float dx = point.x - s_camera.eye.x, dy = point.y - s_camera.eye.y, dz = point.z - s_camera.eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const Vec2& AvGetViewDirection2D() {
    return s_camera.dir2;
}

Vec3* AvGetFocus(Vec3* out) {
    *out = *AvManagerGetFocus();
    return out;
}

void AvSetViewAgent(AgentId agent) {
    // Set before the broadcast, so a listener that calls AvGetViewAgent gets the new agent.
    AvManagerSetViewAgent(agent);
    // The agent travels as the message's value, not as a record: the camera follows what it reads.
    FrameBroadcastMsg(UI_MSG_VIEW_AGENT_CHANGED, reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
}

AgentId AvGetViewAgent() {
    return AvManagerGetViewAgent();
}

void AvSetViewMarker(uint32_t markerId) {
    // The server may name a marker this client never received: the camera stays where it is.
    CharMarkerInfo marker;
    if (!AvManagerIsRunning() || !CharCliMarkerGet(markerId, &marker)) {
        LogMsg(LOG_ERROR, "AvSetViewMarker: marker %u is not held", markerId);
        return;
    }
    AvManagerSetViewMarker(markerId);
    // Five words: id, x, y, plane and fourth. The two zeros are filled by copying the coordinates'
    // bytes without converting them, so a receiver must read them back the same way.
    uint32_t notice[5] = {markerId, 0, 0, marker.plane, marker.fourth};
    std::memcpy(&notice[1], &marker.x, 4);
    std::memcpy(&notice[2], &marker.y, 4);
    FrameBroadcastMsg(UI_MSG_CAMERA_MARKER, notice, nullptr);
}

uint32_t AvGetViewMarker() {
    return AvManagerGetViewMarker();
}

void AvSetNameFilter(uint32_t mask) {
    AvManagerSetNameFilter(mask);
}
void AvSetNearNameFilter(uint32_t mask) {
    AvManagerSetNearNameFilter(mask);
}
void AvSetSkillTextVariant(uint32_t value) {
    AvManagerSetSkillTextVariant(value);
}

// ---- Targeting ----

AgentId AvGetTarget() {
    // The selection module owns the targets and nothing is cached here; 0 means none.
    return AV_HOOK_ANSWER(AvSelectGetTarget, 0u);
}
AgentId AvGetAutoTarget() {
    return AV_HOOK_ANSWER(AvSelectGetAutoTarget, 0u);
}
AgentId AvGetManualTarget() {
    return AV_HOOK_ANSWER(AvSelectGetManualTarget, 0u);
}
AgentId AvGetHover() {
    return AV_HOOK_ANSWER(AvSelectGetHover, 0u);
}
void AvSetTarget(AgentId agent) {
    AV_HOOK_CALL(AvSelectSetManualTarget, agent);
}
void AvSetHover(AgentId agent) {
    AV_HOOK_CALL(AvSelectSetHover, agent);
}
void AvSelectSetTargetCursor(const AgentPosition& target) {
    AV_HOOK_CALL(AvSelectSetTargetCursor, target);
}
void AvSelectSetStick(const Vec2& direction) {
    AV_HOOK_CALL(AvSelectSetStick, direction);
}
AgentId AvTargetNearest(uint32_t mask) {
    // The cycling module only chooses; SetManual makes the choice the target. The four functions
    // below work alike.
    return SetManual(AV_HOOK_ANSWER(AvCycleNearest, 0u, mask));
}
AgentId AvTargetNext(uint32_t mask) {
    return SetManual(AV_HOOK_ANSWER(AvCycleNext, 0u, mask));
}
AgentId AvTargetPrevious(uint32_t mask) {
    return SetManual(AV_HOOK_ANSWER(AvCyclePrevious, 0u, mask));
}
AgentId AvTargetRight(uint32_t mask) {
    return SetManual(AV_HOOK_ANSWER(AvCycleRight, 0u, mask));
}
AgentId AvTargetLeft(uint32_t mask) {
    return SetManual(AV_HOOK_ANSWER(AvCycleLeft, 0u, mask));
}
void AvTargetClear() {
    // Cycling forgets its place first, then the manual target and the hover are cleared. The
    // automatic target is not touched here.
    AV_HOOK_CALL(AvCycleReset);
    AV_HOOK_CALL(AvSelectSetManualTarget, 0);
    AV_HOOK_CALL(AvSelectSetHover, 0);
}

void AvPrefsSet(uint32_t pref, uint32_t value) {
    if (pref != 0)
        AssertFailed("No valid case for switch variable 'pref'", __FILE__, __LINE__);
    // The value comes from the preference file: one past the settings keeps the one in force.
    if (value >= AV_SHADOW_SETTINGS) {
        LogMsg(LOG_ERROR, "Shadow setting %u is out of range 0..4; keeping %u", value, AvShadowGetSetting());
        return;
    }
    // Preferences call the shadow module directly and not through the hook table, so they work
    // with an empty table too.
    AvShadowSetSetting(value);
}

uint32_t AvPrefsGet(uint32_t pref) {
    if (pref != 0)
        AssertFailed("No valid case for switch variable 'pref'", __FILE__, __LINE__);
    return AvShadowGetSetting();
}
