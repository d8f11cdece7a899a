// The game's own start and end. The program's entry runs MainInitialize, hands the main thread to
// the I/O layer until the quit event, then runs MainDestroy. Everything between runs as event
// handlers of the interactive event context on the worker bound to it.
#pragma once

#include "Game/Param/LoginInfo.h"

#include <cstdint>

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
