// Least form of the character preferences' sender, listed in Game/Main/README.md; its own work replaces it.
#include "Game/Char/CharCli.h"

// No character link can exist before the game-server link does.
uint32_t CharCliSendPrefs(uint32_t, const void*) {
    return 0;
}
