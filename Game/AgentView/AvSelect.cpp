// Placeholder bodies: filled in the following commits.
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvView.h"

void AvSelectInit() {}
void AvSelectShutdown() {}
void AvSelectUpdate(float) {}
void AvSelectSetTargets(AgentId, AgentId) {}
void AvSelectSetManualTarget(AgentId) {}
void AvSelectSetHover(AgentId) {}
void AvSelectAgentCreated(AgentId) {}
void AvSelectAgentRemoved(AgentId, uint32_t) {}
void AvSelectRefreshAgent(AgentId) {}
void AvSelectSuspend(uint32_t) {}
void AvSelectAutoTargetRemove(AgentId) {}
HMapOverlay AvSelectCreateArt(float, uint32_t) {
    return 0;
}
AgentId AvSelectGetTarget() {
    return 0;
}
AgentId AvSelectGetAutoTarget() {
    return 0;
}
AgentId AvSelectGetManualTarget() {
    return 0;
}
AgentId AvSelectGetHover() {
    return 0;
}
uint32_t AvSelectIsSwitchPulse() {
    return 0;
}
void AvSelectSetFilter(uint32_t, uint32_t) {}
uint32_t AvSelectGetFilter() {
    return 0;
}
void AvSelectEnableAutoFront(uint32_t) {}
void AvSelectEnableAutoNear(uint32_t) {}
void AvSelectSetAutoTargetMode(EAvAutoTargetMode) {}
EAvAutoTargetMode AvSelectGetAutoTargetMode() {
    return AV_AUTO_TARGET_MOUSE;
}
void AvSelectSetManualHold(uint32_t) {}
void AvSelectStick(const Vec2&) {}
void AvSelectTargetCursor(const AgentPosition&) {}
bool AvSelectFrontScore(float, float, const Vec2&, AvFrontScore*) {
    return false;
}
bool AvSelectNearScore(const Vec3&, const Vec2&, AvFrontScore*) {
    return false;
}
void AvSelectSetViewHooks(AvHooks*) {}
