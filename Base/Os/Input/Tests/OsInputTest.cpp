#include "Base/Os/Input/OsInput.h"
#include "Testing/Testing.h"

TEST(OsInputQueue, Placeholder) {}
