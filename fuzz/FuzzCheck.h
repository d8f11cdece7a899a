// The failure of a fuzz target's own checks: an abort, which libFuzzer and the replay program
// both report with the input.
#pragma once

#include <cstdlib>

inline void FuzzCheck(bool condition) {
    if (!condition)
        std::abort();
}
