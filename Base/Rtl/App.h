// The program's identity.
#pragma once

#include <cstdint>

// Getters for constant identity values; the strings are literals, never freed.
uint32_t AppGetBuildId();
uint32_t AppGetProgramId();
const char16_t* AppGetGameCode();
const char* AppGetGameCodeA();
const char16_t* AppGetShortName();
const char16_t* AppGetProductName();
