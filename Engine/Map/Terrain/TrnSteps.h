// The import and the bloat of a terrain chunk run as fixed tables of steps, each inside a
// progress range of its own cost.
#pragma once

#include "Engine/Map/Services/MsProgress.h"

#include <cstdint>

template <class Step>
struct TrnStepInfo {
    Step step;
    float cost;
};

// Runs the steps in order until one fails; the number (from 1) of the failing step, or 0.
template <class Step, uint32_t N, class... Args>
uint32_t TrnRunSteps(const TrnStepInfo<Step> (&steps)[N], MsProgress* progress, Args... args) {
    for (uint32_t i = 0; i < N; ++i) {
        progress->Begin(steps[i].cost);
        const bool ok = steps[i].step(args...);
        progress->End();
        if (!ok)
            return i + 1;
    }
    return 0;
}
