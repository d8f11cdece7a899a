// The dialog windows receive the input queue's own records.
#pragma once

#include "Base/Os/Input/OsInput.h"
