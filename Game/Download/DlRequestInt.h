// The download's requests as the module's other files and its tests see them.
#pragma once

#include "Game/Download/DlFileCliOps.h"

#include <cstdint>

// Counts of the records tracked in the normal and the extra list.
uint32_t DlTrackedCount(bool extra);
