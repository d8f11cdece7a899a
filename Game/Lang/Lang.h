// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// Which language ids the game can show and speak.
#pragma once

#include <cstdint>

bool LangIsTextLanguage(int32_t language);
bool LangIsAudioLanguage(int32_t language);
// The given id when it is usable as an audio language, else the system's language when usable,
// else 0.
int32_t LangGetAudioLanguage(int32_t language);
