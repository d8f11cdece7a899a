// The client's message handlers, called by its protocol rows (CiCommand); nothing else calls them.
// Handlers that need a script answer false when there is none.
#pragma once

#include "Engine/Agent/Agent.h"

#include <cstdint>

void CinematicCliOnStop();
void CinematicCliOnSkipCount(uint32_t votes, uint32_t total);
bool CinematicCliOnPlayTrack(uint32_t track);
void CinematicCliOnBeginEmpty(uint32_t noSkip);
bool CinematicCliOnBindCharacter(uint32_t token, AgentId agent, const char16_t* name);
bool CinematicCliOnStart();
// False when the collected data would pass CINE_SCRIPT_MAX_BYTES (the chunk is dropped).
bool CinematicCliOnScriptData(const uint8_t* bytes, uint32_t count);
bool CinematicCliOnEndWhenDone();
