#include "Game/Ui/Game/Pvp/PvpItem.h"
