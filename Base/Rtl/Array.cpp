#include "Base/Rtl/Array.h"

#include "Base/Os/Mem.h"

uint32_t ArrayCalcAlloc(uint32_t needed, uint32_t alloc, uint32_t* chunk) {
    if (!alloc)
        return needed;
    // 64-bit so that doubling or rounding near the top of the range cannot wrap to a small size.
    const uint64_t want = needed;
    const uint64_t twice = uint64_t(alloc) * 2;
    uint64_t step = *chunk;
    if (want >= (twice > step ? twice : step))
        return needed;
    if (want < step || !step)
        return uint32_t(want > twice ? want : twice);
    uint64_t result;
    if (want >= alloc + step) {
        result = (want + step - 1) / step * step;
    } else {
        // Large arrays grow in larger steps so that appending stays cheap.
        if (want >= 16 * step) {
            step *= 2;
            *chunk = uint32_t(step);
        }
        result = alloc + step;
    }
    return result > UINT32_MAX ? needed : uint32_t(result);
}

void* ArrayRealloc(void* oldBlock, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (oldBlock) {
        if (void* block = MemRealloc(oldBlock, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__))
            return block;
    }
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
