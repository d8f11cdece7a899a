// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The game data tables: the embedded texts that the program shows before its string files are
// readable, and the text ids whose strings carry a security field.
#pragma once

#include <cstdint>

constexpr uint32_t TEXTEMBS = 72;
constexpr uint32_t TEXT_STRING_COUNT = 100298;

// An 8-bit, zero-terminated built-in text in the user's language.
const char* ConstTxtEmbGet(uint32_t textEmb);
constexpr uint32_t CONST_KEY_BINDINGS = 117;
// The default key-binding table, one entry per key.
const uint32_t* ConstKeyGetDefaultBindings();
// One bit per text id (bit i in word i / 32): the texts whose strings need a security value.
const uint32_t* ConstTextGetEncryptedMask();
