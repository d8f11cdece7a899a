// The languages the player can choose for texts and spoken audio, the order the choices are listed
// in (the user's own language first) and the texts that name them.
#pragma once

#include <cstdint>

// Languages the lists offer.
constexpr uint32_t LANG_COUNT = 12;
// The name text of a language the game does not know.
constexpr uint32_t LANG_UNKNOWN_NAME_TEXT = 100298;

uint32_t LangGetCount();
// The language at a listing position (below LangGetCount); the user's language comes first.
uint32_t LangGetFromIndex(uint32_t index);
uint32_t LangGetNameTextId(uint32_t language);
uint32_t LangGetShortNameTextId(uint32_t language);

bool LangIsTextLanguage(int32_t language);
// Ids 0 to 5 and 7 have spoken audio.
bool LangIsAudioLanguage(int32_t language);
// The given id when it is usable as an audio language, else the user's language when usable,
// else 0.
int32_t LangGetAudioLanguage(int32_t language);

// The user's language, taken from the locale on first use. Setting it reorders the listing; the
// options screens and tests that stand for another user call it.
uint32_t LangGetUserLanguage();
void LangSetUserLanguage(uint32_t language);
