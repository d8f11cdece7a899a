// The game's own start and end. The program's entry runs MainInitialize, hands the main thread to
// the I/O layer until the quit event, then runs MainDestroy. Everything between runs as event
// handlers of the interactive event context on the worker bound to it.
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

void MainInitialize();
void MainDestroy();

uint32_t MainIsInstallConfirmed();
// 1 to go on, 0 to end.
uint32_t MainCheckInstall(uint32_t start);
void MainGetLoginInfo(LoginInfo* info);

// The sound device the switches choose, in their order of precedence: the device to set (0 to
// leave it), and the sound value to set to 1 first (0 for none).
struct MainSoundChoice {
    int32_t device;
    uint32_t value;
};
MainSoundChoice MainChooseSoundDevice();

// The random seeds made from a file time.
void MainRandomSeeds(uint64_t fileTime, uint32_t* seed1, uint32_t* seed2);

// A Ctrl+C or a termination request ends the program as a quit does; a second one ends it at once.
void MainInstallInterruptHandler();
void MainRemoveInterruptHandler();
