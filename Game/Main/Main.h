// The game's own start and end. The program's entry runs MainInitialize, hands the main thread to
// the I/O layer until the quit event, then runs MainDestroy. Everything between runs as event
// handlers of the interactive event context on the worker bound to it.
#pragma once

#include "Game/Param/LoginInfo.h"

#include <cstdint>

// The exit codes of a run that ends because something failed; a quit, Ctrl+C, a termination
// signal, -exit and a hand-over to another copy of the program end with 0.
enum : int {
    MAIN_EXIT_FAILED = 1,           // any other failure; the log says which
    MAIN_EXIT_ARCHIVE = 3,          // the data archive cannot be opened or written
    MAIN_EXIT_ALREADY_RUNNING = 4,  // another copy runs
    MAIN_EXIT_DOWNLOAD = 5,         // the start-up download cannot complete
    MAIN_EXIT_INSTALL = 6,          // the installation was refused, cancelled or failed
    MAIN_EXIT_DISPLAY = 7,          // the display went away while the program ran, or never answered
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
// The display going away ends the program at once, its archive settled, with MAIN_EXIT_DISPLAY and
// a line on the standard error.
void MainInstallDisplayLostHandler();
