// The selection: the three target roles, the marks on the views, the reports to the interface and
// the game server, the auto target's evaluation every other frame, the ring art and the click
// marker on the ground.
#include "Game/AgentView/AvSelect.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapLayers.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Char/CharCli.h"
#include "Game/Download/DlFeature.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

using IAgentView::CAgent;
using IAgentView::CGhost;

namespace {

// Seconds after a change of auto target during which the front search favours the one it has.
constexpr float SELECT_HOLD_TIME = 0.2f;
constexpr float SELECT_FRONT_RANGE_SQ = 1562500.0f;  // 1250 units
constexpr float SELECT_NEAR_RANGE = 168.0f;
constexpr float SELECT_FAR_RANGE = 12499.9970703125f;
constexpr float SELECT_CLOSE_RANGE_SQ = 40000.0f;    // 200 units
constexpr float SELECT_MANUAL_NEAR_SQ = 4700224.0f;  // 2168 units
// The cosine and the span add up to 1, so the near score's stick term runs from 0 at 20 degrees
// off to 1 when fully aligned.
constexpr float SELECT_STICK_COS = 0.93968999f;      // 20 degrees
constexpr float SELECT_STICK_SPAN = 0.06031001f;
constexpr float SELECT_SWITCH_FACING = 0.25f;
constexpr float SELECT_SWITCH_PULSE = 0.5f;
constexpr uint32_t SELECT_FEATURE_SWITCHING = 1;
constexpr uint32_t SELECT_FILE_RING = 9089;
constexpr uint32_t SELECT_FILE_RING_DASHED = 9091;
constexpr uint32_t SELECT_FILE_CURSOR = 9097;
constexpr uint32_t SELECT_UNTARGETABLE = 0x10000;
constexpr uint32_t SELECT_HOSTILE = 3;

// The manual target outranks the auto target. pendingManual remembers a manual target whose
// character went away, and the saved pair bridges a suspension. accumulated and countdown drive
// the evaluation on alternate frames.
struct SelectState {
    AgentId autoTarget = 0;
    AgentId manual = 0;
    AgentId pendingManual = 0;
    AgentId hover = 0;
    float holdTimer = 0;
    float accumulated = 0;
    int32_t countdown = 0;
    uint32_t autoFront = 0;
    uint32_t autoNear = 0;
    EAvAutoTargetMode mode = AV_AUTO_TARGET_MOUSE;
    Vec2 stick = {0, 0};
    uint32_t stickActive = 0;
    uint32_t manualHold = 0;
    float switchPulse = 0;
    uint32_t filter = 0xFFFFFFFFu;
    AgentId savedManual = 0;
    AgentId savedHover = 0;
};
SelectState s_select;
HGrTexture s_texSelect = nullptr;
HGrTexture s_texSelectDashed = nullptr;
// The click marker's ghost. It may end on its own, which SelectCursorEnded reports so that this
// pointer does not go stale.
CGhost* s_targetCursor = nullptr;

// For ids that must have a view. The state may therefore hold only live agents, and the manager
// has to report a removal while the view can still be found.
CAgent* SelectView(AgentId agent) {
    CAgent* ptr = ManagerFindAgent(agent);
    ASSERT(ptr);
    return ptr;
}

HGrTexture SelectTexture(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, 0x20);
}

// A manual target that hides the secondary mark: a hostile character outside gamepad mode.
bool SelectHidesSecondary(AgentId manual) {
    if (s_select.mode == AV_AUTO_TARGET_GAMEPAD)
        return false;
    const auto* view = dynamic_cast<const IAgentView::CChar*>(AvManagerFindChar(manual));
    return view && view->m_allegiance == SELECT_HOSTILE;
}

// The auto target gets the secondary mark only beside a different manual target. With manual 7 and
// auto 9 it is 9; with no manual target it is 0, as 9 is then the main target already.
AgentId SelectSecondary(AgentId manual, AgentId autoTarget) {
    if (!manual || manual == autoTarget || SelectHidesSecondary(manual))
        return 0;
    return autoTarget;
}

// The view may come back as a target: the map is not an outpost and it is not an untargetable
// character.
bool SelectMayReturn(AgentId agent) {
    if (!agent || AvMapGetKind() == MISSION_MAP_OUTPOST || !ManagerFindAgent(agent))
        return false;
    if (AvManagerFindChar(agent)) {
        // An agent without character info is not held back.
        const CharInfo* info = CharCliAgentGetCharInfo(agent);
        if (info && (info->flags & SELECT_UNTARGETABLE))
            return false;
    }
    return true;
}

// Unlike AvSelectSetHover it does not ask whether the manager is enabled, so a suspension can
// clear the hover in either state.
void SelectDropHover() {
    if (s_select.hover) {
        SelectView(s_select.hover)->SetHover(false);
        s_select.hover = 0;
    }
}

// Falls from 1.1 just after a change to 1.0 when the timer runs out; with 0.1 seconds left it is
// 1.05.
float SelectHoldFactor() {
    return s_select.holdTimer > 0 ? 1.0f + 0.1f * s_select.holdTimer / SELECT_HOLD_TIME : 1.0f;
}

// The threshold rule that favours the current auto target while the hold timer runs.
bool SelectConsider(AgentId id, float score, float k, AgentId* bestId, float* bestScore) {
    // With k 1.1 and the current auto target leading at 0.50, a rival needs more than 0.55. If the
    // rival leads at 0.55, the current target needs only more than 0.50. The outcome thus does not
    // depend on which is enumerated first.
    float threshold = *bestScore;
    if (id == s_select.autoTarget)
        threshold = *bestScore / k;
    else if (*bestId == s_select.autoTarget)
        threshold = *bestScore * k;
    if (!(threshold < score))
        return false;
    *bestId = id;
    *bestScore = score;
    return true;
}

// The front search toward a unit direction (the camera's or the stick's).
AgentId SelectFrontSearch(uint32_t mask, const Vec2& direction, float* outScore, float* outFacing) {
    TArray<AgentId> ids;
    AvManagerEnumAgents(mask, &ids);
    const Vec3 focus = *AvManagerGetFocus();
    // Taken once, so that the candidates in this search are compared with the same advantage.
    const float k = SelectHoldFactor();
    AgentId bestId = 0;
    float bestScore = 0, bestFacing = 0;
    for (AgentId id : ids) {
        const Vec3& p = SelectView(id)->Position();
        AvFrontScore score;
        if (!AvSelectFrontScore(p.x - focus.x, p.y - focus.y, direction, &score))
            continue;
        if (SelectConsider(id, score.score, k, &bestId, &bestScore))
            bestFacing = score.facing;
    }
    // A best score starts at 0 and must be exceeded, so a candidate scoring 0 is never chosen, and
    // id and score are either both set or both zero.
    ASSERT((!bestId && !bestScore) || (bestId && bestScore));
    if (outScore)
        *outScore = bestScore;
    if (outFacing)
        *outFacing = bestFacing;
    return bestId;
}

// Plain three-dimensional distance within 200 units, without the hold advantage or any facing.
AgentId SelectNearestToFocus(uint32_t mask) {
    TArray<AgentId> ids;
    AvManagerEnumAgents(mask, &ids);
    const Vec3 focus = *AvManagerGetFocus();
    AgentId best = 0;
    float bestSq = 0;
    for (AgentId id : ids) {
        const Vec3& p = SelectView(id)->Position();
        const float dx = p.x - focus.x, dy = p.y - focus.y, dz = p.z - focus.z;
        const float sq = dx * dx + dy * dy + dz * dz;
        if (sq > SELECT_CLOSE_RANGE_SQ)
            continue;
        if (!best || sq < bestSq) {
            best = id;
            bestSq = sq;
        }
    }
    return best;
}

// The best values are both input and output: a candidate has to beat what earlier searches found.
// This lets the gamepad evaluation chain several searches into one ranking.
void SelectNearSearch(uint32_t mask, AgentId* bestId, float* bestScore, float* bestFacing) {
    TArray<AgentId> ids;
    AvManagerEnumAgents(mask, &ids);
    const Vec3 focus = *AvManagerGetFocus();
    for (AgentId id : ids) {
        const Vec3& p = SelectView(id)->Position();
        AvFrontScore score;
        if (!AvSelectNearScore(Vec3{p.x - focus.x, p.y - focus.y, p.z - focus.z}, s_select.stick, &score))
            continue;
        if (*bestScore < score.score) {
            *bestId = id;
            *bestScore = score.score;
            *bestFacing = score.facing;
        }
    }
}

// The filter controls only the bits taken from it in the first term; the constant bits are
// searched whatever the filter says. The masks below follow the same pattern.
uint32_t SelectFrontMask() {
    return (s_select.filter & 0x8) | 0x1F800;
}
uint32_t SelectNearMask() {
    return (s_select.filter & 0x680) | 0x301F800;
}
uint32_t SelectGamepadNearMask() {
    return (s_select.filter & 0x131) | 0x301F800;
}

// The front search has priority, and the nearest agent is asked for only when it finds none.
void SelectEvaluateMouse() {
    AgentId candidate = 0;
    if (AvManagerIsEnabled()) {
        if (s_select.autoFront)
            candidate = SelectFrontSearch(SelectFrontMask(), AvGetViewDirection2D(), nullptr, nullptr);
        if (!candidate && s_select.autoNear)
            candidate = SelectNearestToFocus(SelectNearMask());
    }
    if (candidate != s_select.autoTarget) {
        // Set on any change, including a loss of the target, and it decays in AvSelectUpdate.
        s_select.holdTimer = SELECT_HOLD_TIME;
        AvSelectSetTargets(s_select.manual, candidate);
    }
}

// A manual target within 2168 units on the ground plane stops the gamepad search, unless the
// manual hold is set. The search then yields 0, which also drops the present auto target.
bool SelectManualBlocksSearch() {
    if (s_select.manualHold || !s_select.manual)
        return false;
    const CAgent* view = ManagerFindAgent(s_select.manual);
    if (!view)
        return false;
    const Vec3 focus = *AvManagerGetFocus();
    const float dx = view->Position().x - focus.x, dy = view->Position().y - focus.y;
    return dx * dx + dy * dy < SELECT_MANUAL_NEAR_SQ;
}

void SelectEvaluateGamepad(float elapsed) {
    AgentId best = 0;
    float bestScore = 0, bestFacing = 0;
    if (AvManagerIsEnabled() && !SelectManualBlocksSearch()) {
        // The stick must be pushed at least 0.2 (0.2 squared is 0.04) before its direction counts.
        if (s_select.autoFront &&
            s_select.stick.x * s_select.stick.x + s_select.stick.y * s_select.stick.y >= 0.04f)
            best = SelectFrontSearch(SelectFrontMask(), s_select.stick, &bestScore, &bestFacing);
        if (s_select.autoNear) {
            SelectNearSearch(SelectNearMask(), &best, &bestScore, &bestFacing);
            SelectNearSearch(SelectGamepadNearMask(), &best, &bestScore, &bestFacing);
        }
    }
    // A clear push of the stick toward another agent moves the manual target there and empties the
    // auto role. From the front search, a facing of 0.25 means about 35 degrees or less off the
    // stick.
    if (FeatureIsEnabled(SELECT_FEATURE_SWITCHING) && s_select.stickActive &&
        bestFacing >= SELECT_SWITCH_FACING && s_select.manual && best && best != s_select.manual) {
        s_select.holdTimer = SELECT_HOLD_TIME;
        AvSelectSetTargets(best, 0);
    } else if (best != s_select.autoTarget) {
        s_select.holdTimer = SELECT_HOLD_TIME;
        AvSelectSetTargets(s_select.manual, best);
    }
    // While the stick is reported the pulse is rewritten at each evaluation, and afterwards it
    // runs out within half a second. This comes after the target changes above because
    // AvSelectSetTargets may zero it.
    if (s_select.stickActive)
        s_select.switchPulse =
            (s_select.autoTarget && bestFacing >= SELECT_SWITCH_FACING) ? SELECT_SWITCH_PULSE : 0.0f;
    else
        s_select.switchPulse -= elapsed;
}

void SelectEvaluate(float elapsed) {
    if (s_select.mode == AV_AUTO_TARGET_GAMEPAD)
        SelectEvaluateGamepad(elapsed);
    else
        SelectEvaluateMouse();
}

void SelectCursorEnded(CGhost* ghost) {
    ASSERT(ghost == s_targetCursor);
    s_targetCursor = nullptr;
}

}  // namespace

// ---- Scores ----

bool AvSelectFrontScore(float dx, float dy, const Vec2& direction, AvFrontScore* out) {
    // Blends closeness with facing into 0 to 1. At 84 units the near term is 0.5 and the far term
    // 0.993: an agent dead ahead scores (0.15 + 0.5 + 0.493) / 1.2 = 0.95, one to the side 0.54.
    // Beyond 168 units the near term is 0, so an agent outside the facing cone scores 0 and is not
    // chosen.
    const float sq = dx * dx + dy * dy;
    if (!(sq <= SELECT_FRONT_RANGE_SQ))
        return false;
    float dist = sq;
    if (dist > 0)
        MathFastSqrt(&dist);
    const float nearTerm = std::max((SELECT_NEAR_RANGE - dist) / SELECT_NEAR_RANGE, 0.0f);
    const float farTerm = std::max((SELECT_FAR_RANGE - dist) / SELECT_FAR_RANGE, 0.0f);
    float facing = 0;
    // At zero distance there is no direction; the near term alone then gives the full score of 1.
    if (dist > 0) {
        const float dot = (dx / dist) * direction.x + (dy / dist) * direction.y;
        // Only agents within 60 degrees have any facing, and the cube favours the centre: a dot of
        // 0.9 gives 0.8 cubed, 0.512.
        if (dot > 0.5f) {
            const float f = 2.0f * dot - 1.0f;
            facing = f * f * f;
        }
    }
    const float inv = 1.0f - nearTerm;
    out->score = (0.2f * (1.0f - inv * inv) + nearTerm + (farTerm - nearTerm) * facing) / 1.2f;
    out->facing = facing;
    return true;
}

// Scores by distance alone, a squared, and moves toward the more generous c as the stick points at
// the agent. At 100 units that is 0.25 without the stick and 0.65 with it fully aligned.
bool AvSelectNearScore(const Vec3& offset, const Vec2& stick, AvFrontScore* out) {
    const float sq = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    if (!(sq <= SELECT_CLOSE_RANGE_SQ))
        return false;
    float dist = sq;
    if (dist > 0)
        MathFastSqrt(&dist);
    const float a = std::max((200.0f - dist) / 200.0f, 0.0f);
    const float n = 1.0f - std::max((SELECT_NEAR_RANGE - dist) / SELECT_NEAR_RANGE, 0.0f);
    const float c = 1.0f - n * n;
    float dot = 0;
    float planar = offset.x * offset.x + offset.y * offset.y;
    // An agent directly above or below has no direction on the ground, so dot stays 0 and the
    // stick gives it no bonus.
    if (planar > 0) {
        MathFastInvSqrt(&planar);
        dot = offset.x * planar * stick.x + offset.y * planar * stick.y;
    }
    const float g = std::max((dot - SELECT_STICK_COS) / SELECT_STICK_SPAN, 0.0f);
    const float m = 1.0f - g;
    // Rises steeply inside the 20 degree cone: halfway through the span g is 0.5 and f is already
    // 0.97.
    const float f = 1.0f - m * m * m * m * m;
    out->score = a * a + f * (c - a * a);
    out->facing = f;
    return true;
}

// ---- Start-up and the frame ----

void AvSelectInit() {
    // Clears the targets and timers. Mode, filter and manual hold are settings and keep their
    // values.
    s_select.autoTarget = s_select.manual = s_select.pendingManual = s_select.hover = 0;
    s_select.savedManual = s_select.savedHover = 0;
    s_select.holdTimer = 0;
    s_select.countdown = 0;
    s_select.autoFront = s_select.autoNear = 0;
    // AvSelectCreateArt uses these textures, so this has to run before any ring is made.
    s_texSelect = SelectTexture(SELECT_FILE_RING);
    s_texSelectDashed = SelectTexture(SELECT_FILE_RING_DASHED);
}

void AvSelectShutdown() {
    if (s_texSelect)
        GrTextureClose(s_texSelect);
    if (s_texSelectDashed)
        GrTextureClose(s_texSelectDashed);
    s_texSelect = s_texSelectDashed = nullptr;
    // The ghosts went down before the selection: the cursor is only forgotten.
    s_targetCursor = nullptr;
}

void AvSelectUpdate(float elapsed) {
    // The hold timer runs down each frame, even on frames that skip the evaluation.
    s_select.holdTimer = std::max(s_select.holdTimer - elapsed, 0.0f);
    s_select.accumulated += elapsed;
    // Set to 2 after an evaluation, it falls to 1 on the next frame, which returns, and to 0 on
    // the one after, which evaluates. The time of both frames is passed on together.
    if (s_select.countdown) {
        --s_select.countdown;
        if (s_select.countdown)
            return;
    }
    SelectEvaluate(s_select.accumulated);
    s_select.accumulated = 0;
    s_select.countdown = 2;
    // Cleared after use, so a stick report from either of the two frames counts in one evaluation.
    s_select.stickActive = 0;
}

// ---- Targets ----

void AvSelectSetTargets(AgentId manualAgentId, AgentId autoAgentId) {
    ASSERT(!(manualAgentId && !ManagerFindAgent(manualAgentId)));
    ASSERT(!(autoAgentId && !ManagerFindAgent(autoAgentId)));
    // A new manual choice cancels the wish to return to a vanished one, even while the manager is
    // disabled.
    if (manualAgentId)
        s_select.pendingManual = 0;
    if (!AvManagerIsEnabled())
        return;
    const bool autoChanged = autoAgentId != s_select.autoTarget;
    const bool manualChanged = manualAgentId != s_select.manual;
    if (!autoChanged && !manualChanged)
        return;

    // The effective target is the manual one if set, else the auto one. Making the current auto
    // target manual as well changes a role but not the effective target.
    const AgentId oldEffective = s_select.manual ? s_select.manual : s_select.autoTarget;
    const AgentId newEffective = manualAgentId ? manualAgentId : autoAgentId;
    const bool effectiveChanged = oldEffective != newEffective;
    if (effectiveChanged) {
        if (oldEffective)
            SelectView(oldEffective)->SetTargeted(false);
        if (newEffective)
            SelectView(newEffective)->SetTargeted(true);
    }

    // Both results are needed before the state is overwritten, since the old one is derived from
    // it.
    const AgentId oldSecondary = SelectSecondary(s_select.manual, s_select.autoTarget);
    const AgentId newSecondary = SelectSecondary(manualAgentId, autoAgentId);
    if (oldSecondary != newSecondary) {
        s_select.switchPulse = 0;
        if (oldSecondary)
            SelectView(oldSecondary)->SetSecondaryTarget(false);
        if (newSecondary)
            SelectView(newSecondary)->SetSecondaryTarget(true);
        // One message carries both targets. Going from auto 9 alone to manual 7 changes the main
        // target to 7 and, unless 7 is hostile in mouse mode, the secondary to 9, in a single
        // send.
        CharCliSend193(newEffective, newSecondary);
    } else if (effectiveChanged) {
        CharCliSend193(newEffective, newSecondary);
    }

    // Stored before the broadcast, so that receivers calling the getters see the new targets.
    s_select.autoTarget = autoAgentId;
    s_select.manual = manualAgentId;
    // Three pairs of an agent and whether it changed: effective, auto and manual. It goes out even
    // if only a role changed.
    const AvTargetChanged record = {newEffective,  effectiveChanged ? 1u : 0u,
                                    autoAgentId,   autoChanged ? 1u : 0u,
                                    manualAgentId, manualChanged ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_TARGET_CHANGED, &record, nullptr);
}

void AvSelectSetManualTarget(AgentId agentId) {
    AvSelectSetTargets(agentId, s_select.autoTarget);
}

// Hover is local to the client: it marks the view but sends and broadcasts nothing from here.
void AvSelectSetHover(AgentId agentId) {
    ASSERT(!(agentId && !ManagerFindAgent(agentId)));
    if (!AvManagerIsEnabled() || agentId == s_select.hover)
        return;
    if (s_select.hover)
        SelectView(s_select.hover)->SetHover(false);
    if (agentId)
        SelectView(agentId)->SetHover(true);
    s_select.hover = agentId;
}

// ---- The manager's notices ----

void AvSelectAgentCreated(AgentId agentId) {
    ASSERT(agentId);
    // The character that was the manual target before it vanished is selected again when its id
    // reappears. If the player chose another meanwhile, the pending id is already 0.
    if (agentId == s_select.pendingManual && SelectMayReturn(agentId))
        AvSelectSetTargets(agentId, s_select.autoTarget);
}

void AvSelectAgentRemoved(AgentId agentId, uint32_t isCharacter) {
    // The roles are cleared one after the other, as the same agent may hold both. The second call
    // then sees the auto target already at 0.
    if (agentId && agentId == s_select.autoTarget)
        AvSelectSetTargets(s_select.manual, 0);
    if (agentId && agentId == s_select.manual) {
        AvSelectSetTargets(0, s_select.autoTarget);
        // Only characters are awaited again. The id is stored after the role is cleared and stays
        // until a manual target is set or the selection is initialised.
        if (isCharacter)
            s_select.pendingManual = agentId;
    }
    if (agentId && agentId == s_select.hover && AvManagerIsEnabled())
        SelectDropHover();
}

// Takes each role away and gives it back, because AvSelectSetTargets ignores unchanged values. The
// marks are thus set anew on the view, at the cost of extra messages for the moment between.
void AvSelectRefreshAgent(AgentId agentId) {
    if (!agentId)
        return;
    if (agentId == s_select.autoTarget) {
        AvSelectSetTargets(s_select.manual, 0);
        AvSelectSetTargets(s_select.manual, agentId);
    }
    if (agentId == s_select.manual) {
        AvSelectSetTargets(0, s_select.autoTarget);
        AvSelectSetTargets(agentId, s_select.autoTarget);
    }
    if (agentId == s_select.hover) {
        // The hover is dropped first because AvSelectSetHover returns early for the agent it
        // already holds.
        if (AvManagerIsEnabled())
            SelectDropHover();
        AvSelectSetHover(agentId);
    }
}

void AvSelectAutoTargetRemove(AgentId agentId) {
    if (agentId && agentId == s_select.autoTarget)
        AvSelectSetTargets(s_select.manual, 0);
}

// Setting targets and hover does nothing while the manager is disabled, so the call to suspend
// belongs before disabling and the call to resume after enabling.
void AvSelectSuspend(uint32_t suspend) {
    if (suspend) {
        // Saved before the calls below clear them.
        s_select.savedManual = s_select.manual;
        s_select.savedHover = s_select.hover;
        AvSelectSetTargets(0, 0);
        SelectDropHover();
        return;
    }
    // The view may have gone meanwhile, so both ids are checked again. The auto target is left at
    // 0 for the next evaluation to find.
    if (SelectMayReturn(s_select.savedManual))
        AvSelectSetTargets(s_select.savedManual, 0);
    if (SelectMayReturn(s_select.savedHover))
        AvSelectSetHover(s_select.savedHover);
    s_select.savedManual = s_select.savedHover = 0;
}

// ---- Art and the cursor ----

HMapOverlay AvSelectCreateArt(float size, uint32_t art) {
    // Builds one of several ring styles from the loaded textures. Style 1 layers the same texture
    // twice, and parameters are applied only if the overlay was created.
    ASSERT(art < SELECT_ART);
    switch (art) {
        case 0: {
            const uint32_t modes[1] = {18};
            const MapOverlayParam params[1] = {{0, 6, 0.7853982f}};
            HMapOverlay overlay = MapOverlayCreate(size, 1, &s_texSelectDashed, modes);
            if (overlay)
                MapOverlaySetParams(overlay, 1, params);
            return overlay;
        }
        case 1: {
            const HGrTexture textures[2] = {s_texSelect, s_texSelect};
            const uint32_t modes[2] = {6, 6};
            const MapOverlayParam params[5] = {
                {0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}};
            HMapOverlay overlay = MapOverlayCreate(size, 2, textures, modes);
            if (overlay)
                MapOverlaySetParams(overlay, 5, params);
            return overlay;
        }
        default: {
            const uint32_t modes[1] = {2};
            return MapOverlayCreate(size, 1, &s_texSelect, modes);
        }
    }
}

void AvSelectTargetCursor(const AgentPosition& point) {
    // There is only one marker at a time. The old one goes even when the manager is disabled and
    // no new one follows.
    if (s_targetCursor) {
        CGhost* old = s_targetCursor;
        s_targetCursor = nullptr;
        AvGhostDestroy(old);
    }
    if (!AvManagerIsEnabled())
        return;
    Vec3 position;
    // The marker is placed on the ground of the clicked plane, as the click itself carries only x,
    // y and the plane.
    AvGroundPoint(&position, Vec2{point.x, point.y}, point.plane);
    char16_t path[3];
    MakeArchiveFilePath(SELECT_FILE_CURSOR, path);
    s_targetCursor = AvGhostCreateFromFile(path, 0, 0.0f, position, GHOST_FLAG_NO_WAIT);
    // The marker's model is a served file: without it the click shows nothing.
    if (!s_targetCursor) {
        LogMsg(LOG_ERROR, "AvSelectSetTargetCursor: the marker model %u is missing", SELECT_FILE_CURSOR);
        return;
    }
    // From here on, the end of the ghost clears s_targetCursor.
    s_targetCursor->destroyStart = SelectCursorEnded;
}

// The flag lasts until the next evaluation, but the direction stays. Later gamepad searches go on
// using the last one reported, so a released stick has to be reported as zero.
void AvSelectStick(const Vec2& direction) {
    s_select.stick = direction;
    s_select.stickActive = 1;
}

// ---- Reads and settings ----

AgentId AvSelectGetTarget() {
    return s_select.manual ? s_select.manual : s_select.autoTarget;
}
AgentId AvSelectGetAutoTarget() {
    return s_select.autoTarget;
}
AgentId AvSelectGetManualTarget() {
    return s_select.manual;
}
AgentId AvSelectGetHover() {
    return s_select.hover;
}
uint32_t AvSelectIsSwitchPulse() {
    return s_select.switchPulse > 0 ? 1 : 0;
}

void AvSelectSetFilter(uint32_t setBits, uint32_t clearBits) {
    // Clearing comes first, so a bit named in both arguments ends up set: filter 0xF with set 1
    // and clear 3 gives 0xD. The change shows at the next evaluation.
    s_select.filter = (s_select.filter & ~clearBits) | setBits;
}
uint32_t AvSelectGetFilter() {
    return s_select.filter;
}

void AvSelectEnableAutoFront(uint32_t on) {
    // Compared as on or off, so a different nonzero value changes nothing.
    if ((on != 0) == (s_select.autoFront != 0))
        return;
    s_select.autoFront = on;
    // Evaluates at once instead of waiting for the next turn. The elapsed time of 0 keeps the
    // switch pulse from aging.
    SelectEvaluate(0);
}

void AvSelectEnableAutoNear(uint32_t on) {
    if ((on != 0) == (s_select.autoNear != 0))
        return;
    s_select.autoNear = on;
    SelectEvaluate(0);
}

void AvSelectSetAutoTargetMode(EAvAutoTargetMode mode) {
    ASSERT(mode >= (EAvAutoTargetMode)0 && mode < AV_AUTO_TARGET_MODES);
    // Takes effect at the next evaluation; present targets and marks are left as they are.
    s_select.mode = mode;
}
EAvAutoTargetMode AvSelectGetAutoTargetMode() {
    return s_select.mode;
}

bool AvSelectIsAutoTargetHeld() {
    return s_select.holdTimer > 0;
}

void AvSelectSetManualHold(uint32_t hold) {
    // While nonzero, the gamepad search goes on even with a manual target close by.
    s_select.manualHold = hold;
}

// Fills the selection entries of the hook table, through which the manager's notices and the
// per-frame update can reach this code.
void AvSelectSetViewHooks(AvHooks* hooks) {
    hooks->AvSelectInit = AvSelectInit;
    hooks->AvSelectShutdown = AvSelectShutdown;
    hooks->AvSelectUpdate = AvSelectUpdate;
    hooks->AvSelectAgentCreated = AvSelectAgentCreated;
    hooks->AvSelectAgentRemoved = AvSelectAgentRemoved;
    hooks->AvSelectSuspend = AvSelectSuspend;
    hooks->AvSelectCreateArt = AvSelectCreateArt;
    hooks->AvSelectGetTarget = AvSelectGetTarget;
    hooks->AvSelectGetAutoTarget = AvSelectGetAutoTarget;
    hooks->AvSelectGetManualTarget = AvSelectGetManualTarget;
    hooks->AvSelectGetHover = AvSelectGetHover;
    hooks->AvSelectSetManualTarget = AvSelectSetManualTarget;
    hooks->AvSelectSetHover = AvSelectSetHover;
    hooks->AvSelectSetTargetCursor = AvSelectTargetCursor;
    hooks->AvSelectSetStick = AvSelectStick;
    hooks->AvSelectAutoTargetRemove = AvSelectAutoTargetRemove;
    hooks->AvSelectRefresh = AvSelectRefreshAgent;
}
