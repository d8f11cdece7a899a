// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The character client as the preferences reach it.
#pragma once

#include <cstdint>

// 0 when there is no character link, else 1 after sending the character preference blob.
uint32_t CharCliSendPrefs(uint32_t bytes, const void* data);
