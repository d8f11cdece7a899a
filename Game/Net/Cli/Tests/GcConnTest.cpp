#include "Game/Net/Cli/Tests/GcTestEnv.h"
