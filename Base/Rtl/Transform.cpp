/*
 * Passes data through a run of steps by alternating between the caller's array and a scratch one,
 * so a step never writes over its own input.
 */
#include "Base/Rtl/Transform.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Memory.h"

uint32_t TransformChainRun(uint32_t bytes, const void* data, uint32_t first, uint32_t end,
                           const TransformStepProc* steps, void* context, TArray<uint8_t>* outArray) {
    ASSERT(data || !bytes);
    ASSERT(steps || first >= end);
    ASSERT(outArray);
    TArray<uint8_t> temp(256);
    TArray<uint8_t>* output = outArray;
    TArray<uint8_t>* other = &temp;
    uint32_t inputBytes = bytes;
    const void* input = data;
    uint32_t ran = 0;
    for (uint32_t step = first; step < end && steps[step]; ++step) {
        output->Clear();
        // A failed step may have written to output, but input still refers to the last good data.
        if (!steps[step](inputBytes, input, context, output))
            break;
        ++ran;
        inputBytes = output->Count();
        input = output->Ptr();
        TArray<uint8_t>* swap = output;
        output = other;
        other = swap;
    }
    // After an even number of successful steps the result is not in outArray and has to be copied
    // there.
    if (input != outArray->Ptr() || inputBytes != outArray->Count()) {
        outArray->SetCount(inputBytes);
        MemCopy(outArray->Ptr(), input, inputBytes);
    }
    return ran;
}
