// Least form of the mission client, one of those listed in Game/Main/README.md; its own work
// replaces it. Only the named configuration settings that the game server sends are kept.
#pragma once

#include <cstdint>

// The named setting read as a boolean (any non-zero value is 1); the default when none was sent.
uint32_t MissionCliGetConfigFlag(const char* name, uint32_t defaultValue);
// Records a named setting as the game server's settings message would (a later value replaces an
// earlier one).
void MissionCliSetConfigValue(const char* name, uint32_t value);
// Forgets every setting, as leaving the mission context does.
void MissionCliClearConfig();
