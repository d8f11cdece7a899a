// What the effect monitor and its icons share inside the module.
#pragma once

#include <cstdint>

// The user data of an icon that asked to be removed and waits for its destruction.
constexpr uint32_t GM_EFFECT_ICON_LEAVING = 0xFFFFFFFFu;

// False, with one log line, when a skill or buff id from the server cannot have an icon.
bool GmEffectBuffUsable(uint32_t skillId, uint32_t buffId, bool upkeep);
// The agent's morale; an agent the server never gave one is neutral (100).
int32_t GmEffectMorale(uint32_t agentId);
