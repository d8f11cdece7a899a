// Byte copying, filling and comparison shared by every module.
#pragma once

#include "Base/Os/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Overlapping ranges are copied correctly.
inline void MemCopy(void* dst, const void* src, size_t bytes) {
    if (bytes)
        std::memmove(dst, src, bytes);
}

// Fills with the low byte of value.
inline void MemSet(void* ptr, uint32_t value, size_t bytes) {
    if (bytes)
        std::memset(ptr, int(value & 0xFF), bytes);
}

inline void MemZero(void* ptr, size_t bytes) {
    if (bytes)
        std::memset(ptr, 0, bytes);
}

// -1, 0 or 1, deciding at the first differing byte taken as unsigned.
int MemCompare(const void* a, const void* b, size_t bytes);

// Copies between ranges that must not overlap; callers moving elements between two blocks use it
// so that a stale or aliased block is caught before it is read.
inline void MemCopyDisjoint(void* dst, const void* src, size_t bytes) {
    const uintptr_t dest = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t source = reinterpret_cast<uintptr_t>(src);
    const uintptr_t count = bytes;
    ASSERT((dest + count <= source) || (source + count <= dest));
    MemCopy(dst, src, bytes);
}
