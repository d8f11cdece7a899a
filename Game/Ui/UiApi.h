// Small services of the interface that every window uses.
#pragma once

#include <cstdint>

// The family of the pad in use: 0 when no pad is active, else 1 or 2 (below GAMEPAD_FAMILY_COUNT).
uint32_t UiGetPadFamily();
