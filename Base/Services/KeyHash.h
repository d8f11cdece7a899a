// Hashes of the one-word keys of this module's tables (chunk ids, block addresses): a full
// avalanche, so that ids and addresses that differ only in a few bits spread over the slots.
#pragma once

#include <cstdint>

inline uint32_t KeyHash64(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return uint32_t(key);
}

inline uint32_t KeyHashPtr(const void* key) {
    return KeyHash64(reinterpret_cast<uintptr_t>(key));
}
