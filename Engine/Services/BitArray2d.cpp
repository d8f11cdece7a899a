/*
 * Keeps the levels of a bit array as a linked chain of word arrays, adding levels on demand and
 * growing all of them together, so that one word index serves every level.
 */
#include "Engine/Services/BitArray2d.h"

#include "Base/Os/Assert.h"

BitArray2d::~BitArray2d() {
    // Each level deletes the next, so freeing level 0 frees the whole chain.
    delete m_next;
}

void BitArray2dEnsureLevels(BitArray2d* array, uint32_t levelCount) {
    const uint32_t words = array->m_words.Count();
    BitArray2d* level = array;
    for (uint32_t i = 0; i < levelCount; ++i) {
        if (!level->m_next) {
            level->m_next = new BitArray2d;
            TArray<uint32_t>& data = level->m_next->m_words;
            data.SetCount(words);
            for (uint32_t& word : data)
                word = 0;
        }
        level = level->m_next;
    }
}

uint32_t* BitArray2dGetLevel(BitArray2d* array, uint32_t level) {
    for (uint32_t i = 0; i < level; ++i) {
        array = array->m_next;
        ASSERT(array);
    }
    return array->m_words.Ptr();
}

void BitArray2dGrow(BitArray2d* array, uint32_t wordIndex) {
    for (; array; array = array->m_next) {
        TArray<uint32_t>& data = array->m_words;
        const uint32_t count = data.Count();
        if (count > wordIndex)
            continue;
        data.SetCount(wordIndex + 1);
        for (uint32_t i = count; i <= wordIndex; ++i)
            data[i] = 0;
    }
}

// The cursor holds the level just returned. After the last level it is null again, so another call
// would start over; the caller must stop at the null result.
uint32_t* BitArray2dNextLevel(BitArray2d* array, BitArray2d** cursor) {
    *cursor = *cursor ? (*cursor)->m_next : array;
    return *cursor ? (*cursor)->m_words.Ptr() : nullptr;
}
