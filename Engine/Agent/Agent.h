// The agent movement model, driven by the game's tick.
#pragma once

#include <cstdint>

// Advances the movement model by the tick's elapsed milliseconds (never negative).
void AgentTick(uint32_t elapsedMs);
void AgentShutdown(uint32_t flags);
