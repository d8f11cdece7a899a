// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The agent movement model, driven by the game's tick.
#pragma once

#include <cstdint>

class CMsgConn;

// Advances the movement model by the tick's elapsed milliseconds (never negative).
void AgentTick(uint32_t elapsedMs);
void AgentShutdown(uint32_t flags);

// The game server's message connection that agent code sends through; null when there is none.
void AgSetGameConn(CMsgConn* conn);
CMsgConn* AgGetGameConn();

// Turns off the warnings about agent positions out of sync with the server (the map's path data
// differs from the server's, so they would only be noise).
void AgentSuppressSyncWarnings();
bool AgentSyncWarningsSuppressed();
