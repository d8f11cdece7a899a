// The level chain of the agents' 2-D bit arrays.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// A 2-D bit array's words with the chain of its further levels; level 0 is the array itself and
// its word count sizes every level made later.
struct BitArray2d {
    BitArray2d() : m_words(64) {}
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    ~BitArray2d();

    TArray<uint32_t> m_words;
    BitArray2d* m_next = nullptr;
};

// Makes sure levelCount levels follow level 0, new ones zero-filled to level 0's word count.
void BitArray2dEnsureLevels(BitArray2d* array, uint32_t levelCount);
// The words of one level of the chain; the level must exist.
uint32_t* BitArray2dGetLevel(BitArray2d* array, uint32_t level);
// Grows every level, zero-filled, to hold wordIndex + 1 words.
void BitArray2dGrow(BitArray2d* array, uint32_t wordIndex);
// Walks the chain: a null *cursor starts at level 0; after the last level the result and the
// cursor are null.
uint32_t* BitArray2dNextLevel(BitArray2d* array, BitArray2d** cursor);
