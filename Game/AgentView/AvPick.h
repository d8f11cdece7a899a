// Picking and target cycling: the agent under a screen point (with the under-cursor set kept for
// the name labels), and stepping through the agents around the followed one (nearest, next,
// previous, or the next one to the left or right on screen), each candidate once before the same
// order repeats.
#pragma once

#include "Game/AgentView/AgentView.h"

#include <cstdint>

// The nearest view that the ray under the screen point hits, or none.
IAgentView::CAgent* AvManagerPick(uint32_t mask, const Vec2& screenPoint);

IAgentView::CAgent* AvCycleNearest(uint32_t mask);
IAgentView::CAgent* AvCycleNext(uint32_t mask);
IAgentView::CAgent* AvCyclePrevious(uint32_t mask);
IAgentView::CAgent* AvCycleRight(uint32_t mask);
IAgentView::CAgent* AvCycleLeft(uint32_t mask);
// The manager takes a view out of the cycle before deleting it.
void AvCycleForget(IAgentView::CAgent* view);
void AvCycleReset();
// The cycle's current view (none after a reset).
IAgentView::CAgent* AvCycleCurrent();

// The score of a candidate at (dx, dy) from the cycle's origin facing originAngle ([0, 2 pi)):
// the angle term (at most 10), the distance and 750 per unit of weight.
float AvCycleScore(float dx, float dy, float originAngle, float weight);
constexpr float AV_CYCLE_RANGE = 4500.0f;

// Fills the hook table's entries of picking and cycling.
void AvPickSetViewHooks(AvHooks* hooks);
