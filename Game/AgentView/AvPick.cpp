// Placeholder bodies: filled in the following commits.
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvView.h"

IAgentView::CAgent* AvManagerPick(uint32_t, const Vec2&) {
    return nullptr;
}
IAgentView::CAgent* AvCycleNearest(uint32_t) {
    return nullptr;
}
IAgentView::CAgent* AvCycleNext(uint32_t) {
    return nullptr;
}
IAgentView::CAgent* AvCyclePrevious(uint32_t) {
    return nullptr;
}
IAgentView::CAgent* AvCycleRight(uint32_t) {
    return nullptr;
}
IAgentView::CAgent* AvCycleLeft(uint32_t) {
    return nullptr;
}
void AvCycleForget(IAgentView::CAgent*) {}
void AvCycleReset() {}
IAgentView::CAgent* AvCycleCurrent() {
    return nullptr;
}
float AvCycleScore(float, float, float, float) {
    return 0;
}
void AvPickSetViewHooks(AvHooks*) {}
