// A set of bits kept in 32-bit words: bit i is bit (i mod 32) of word i / 32. Trailing zero words
// are dropped after every change that may leave them, so Count() is the number of words up to the
// highest set bit.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

class TBitArray : private TArray<uint32_t> {
public:
    TBitArray() = default;
    explicit TBitArray(uint32_t chunk) : TArray(chunk) {}

    using TArray::Bytes;
    using TArray::Count;
    using TArray::Destroy;
    const uint32_t* Ptr() const { return m_data; }
    uint32_t Word(uint32_t index) const { return (*this)[index]; }

    // False beyond the stored words.
    bool Test(uint32_t bit) const;
    void SetBit(uint32_t bit);
    void ClearBit(uint32_t bit);
    // Stores the count-bit value (count <= 32) starting at firstBit.
    void SetBits(uint32_t firstBit, uint32_t count, uint32_t value);
    // Replaces the words with a copy of the bytes.
    void SetBytes(const void* data, uint32_t bytes);
    void Or(const TBitArray& other);
    // The number of the first set (clear) bit at or after word wordIndex, the first word masked by
    // firstWordMask; all ones when there is none within the stored words.
    uint32_t FindNextSet(uint32_t wordIndex, uint32_t firstWordMask) const;
    uint32_t FindNextClear(uint32_t wordIndex, uint32_t firstWordMask) const;
    // Keeps at most the first count words, then drops the trailing zero ones.
    void Trim(uint32_t count);
    void Clear() { SetCountFewer(0); }

private:
    void GrowZero(uint32_t words);
    void SetPiece(uint32_t word, uint32_t shift, uint32_t count, uint32_t value);
};
