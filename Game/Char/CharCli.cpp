#include "Game/Char/CharCli.h"

// No character link can exist before the game-server link does.
uint32_t CharCliSendPrefs(uint32_t, const void*) {
    return 0;
}
