// Runs data through a chain of transform steps (format upgrades and the like), each step reading
// the previous step's output.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Writes the step's result into output (handed over empty); false stops the chain.
using TransformStepProc = bool (*)(uint32_t inputBytes, const void* input, void* context,
                                   TArray<uint8_t>* output);

// Runs steps[first] to steps[end - 1] until one is null or fails, and leaves the last good data
// (the input itself when no step ran) in outArray, which must not hold the input. Returns the
// number of steps that succeeded.
uint32_t TransformChainRun(uint32_t bytes, const void* data, uint32_t first, uint32_t end,
                           const TransformStepProc* steps, void* context, TArray<uint8_t>* outArray);
