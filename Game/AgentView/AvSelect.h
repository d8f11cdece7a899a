// The selection: the manual target (the player's choice), the auto target (chosen every other
// frame from what lies in front of the camera, in the stick's direction or close by) and the hover
// agent (under the mouse). The effective target is the manual one when there is one, else the
// auto one. The selection marks the views (target ring, secondary ring, hover), tells the
// interface of every change (UI_MSG_TARGET_CHANGED) and reports the effective and secondary
// targets to the game server. It also owns the ring art and the click marker on the ground.
#pragma once

#include "Game/AgentView/AgentView.h"

#include <cstdint>

enum EAvAutoTargetMode : int32_t {
    AV_AUTO_TARGET_MOUSE = 0,    // the camera's direction
    AV_AUTO_TARGET_GAMEPAD = 1,  // the stick's direction
    AV_AUTO_TARGETS_END,
};
constexpr EAvAutoTargetMode AV_AUTO_TARGET_MODES = AV_AUTO_TARGETS_END;

// The ring kinds: 0 dashed, 1 double, 2 plain.
constexpr uint32_t SELECT_ART = 3;

// The record of UI_MSG_TARGET_CHANGED.
struct AvTargetChanged {
    AgentId effective;
    uint32_t effectiveChanged;
    AgentId autoTarget;
    uint32_t autoChanged;
    AgentId manual;
    uint32_t manualChanged;
};

// Start-up and shut-down of the layer (ids and timers cleared; mode, stick, manual hold, switch
// pulse and filter kept across maps).
void AvSelectInit();
void AvSelectShutdown();
// Every frame, after the views.
void AvSelectUpdate(float elapsed);

// The one operation that changes targets. Both ids must be 0 or have a view; while views are
// disabled nothing changes.
void AvSelectSetTargets(AgentId manualAgentId, AgentId autoAgentId);
void AvSelectSetManualTarget(AgentId agentId);
void AvSelectSetHover(AgentId agentId);

// The manager's notices.
void AvSelectAgentCreated(AgentId agentId);
void AvSelectAgentRemoved(AgentId agentId, uint32_t isCharacter);
void AvSelectRefreshAgent(AgentId agentId);
void AvSelectSuspend(uint32_t suspend);
// A character that died leaves the auto target unless it is an ally.
void AvSelectAutoTargetRemove(AgentId agentId);

// A ring overlay of a kind below SELECT_ART, the size of a view's pick radius.
HMapOverlay AvSelectCreateArt(float size, uint32_t art);

// Reads (AvGetTarget and the others of AgentView.h answer through these).
AgentId AvSelectGetTarget();
AgentId AvSelectGetAutoTarget();
AgentId AvSelectGetManualTarget();
AgentId AvSelectGetHover();
uint32_t AvSelectIsSwitchPulse();
// Whether the auto target's hold timer runs (a new auto target holds for a moment).
bool AvSelectIsAutoTargetHeld();

// Settings the game interface gives from its preferences.
void AvSelectSetFilter(uint32_t setBits, uint32_t clearBits);
uint32_t AvSelectGetFilter();
void AvSelectEnableAutoFront(uint32_t on);
void AvSelectEnableAutoNear(uint32_t on);
void AvSelectSetAutoTargetMode(EAvAutoTargetMode mode);
EAvAutoTargetMode AvSelectGetAutoTargetMode();
void AvSelectSetManualHold(uint32_t hold);
// The stick (world direction; (0, 0) at rest) and the click marker (AvSelectSetStick and
// AvSelectSetTargetCursor of AgentView.h reach these through the hook table).
void AvSelectStick(const Vec2& direction);
void AvSelectTargetCursor(const AgentPosition& point);

// The scores of one candidate at a 2-D offset from the focus toward a unit direction (the camera's
// or the stick's), with the facing term; and the gamepad's near score of a 3-D offset.
struct AvFrontScore {
    float score;
    float facing;
};
bool AvSelectFrontScore(float dx, float dy, const Vec2& direction, AvFrontScore* out);
bool AvSelectNearScore(const Vec3& offset, const Vec2& stick, AvFrontScore* out);

// Fills the hook table's selection entries (init, shut-down, frame, targets, hover, notices, art,
// reads, stick and cursor, auto-target removal, refresh).
void AvSelectSetViewHooks(AvHooks* hooks);
