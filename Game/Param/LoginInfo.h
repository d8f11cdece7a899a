// The login record: what the program's start gathers from the switches, preferences and the
// player for the interface's init. Below both, so that the interface need not include the start.
#pragma once

#include <cstdint>

constexpr uint32_t LOGIN_EMAIL_CHARS = 256;
constexpr uint32_t LOGIN_PASSWORD_CHARS = 256;
constexpr uint32_t LOGIN_CHARACTER_CHARS = 20;

// The login record that the interface's init receives.
struct LoginInfo {
    uint32_t flags;  // bit 0: flag parameter 19, bit 1: flag parameter 28
    uint32_t soundEax;
    uint32_t optimizeStereo;
    char16_t email[LOGIN_EMAIL_CHARS];
    uint32_t modifierKeys;  // 1 when Alt, Ctrl and Shift were all held
    uint32_t postProcess;
    uint32_t globalSoundFocus;
    uint32_t hardware3dSound;
    uint32_t software3dSound;
    char16_t password[LOGIN_PASSWORD_CHARS];
    char16_t characterName[LOGIN_CHARACTER_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
