#include "Base/Os/Assert.h"
#include "Engine/Gr/Gr.h"

// No frame is ever drawn yet, so every counter stays at its start value over every period.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    return 0;
}
