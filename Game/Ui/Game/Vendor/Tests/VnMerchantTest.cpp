// The quantity control's rules and the item entry's icon and name flags.
#include "Game/Ui/Game/Vendor/Vendor.h"

#include <gtest/gtest.h>

namespace vnitemtest {}  // namespace vnitemtest
