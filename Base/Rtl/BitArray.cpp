/*
 * Implements a growable bit set whose top stored word is nonzero between calls. Setters first
 * extend the array with zeroed words through GrowZero, and changes that can leave zero words at
 * the top end in Trim. Test takes bits beyond the stored words as clear, so dropping zero words
 * loses nothing.
 */
#include "Base/Rtl/BitArray.h"

void TBitArray::GrowZero(uint32_t words) {
    const uint32_t old = m_count;
    if (words <= old)
        return;
    SetCount(words);
    MemZero(m_data + old, size_t(words - old) * sizeof(uint32_t));
}

bool TBitArray::Test(uint32_t bit) const {
    const uint32_t word = bit / 32;
    return word < m_count && (m_data[word] >> (bit % 32)) & 1;
}

void TBitArray::SetBit(uint32_t bit) {
    GrowZero(bit / 32 + 1);
    m_data[bit / 32] |= 1u << (bit % 32);
}

void TBitArray::ClearBit(uint32_t bit) {
    const uint32_t word = bit / 32;
    if (word >= m_count)
        return;
    m_data[word] &= ~(1u << (bit % 32));
    Trim(m_count);
}

// The word must already exist. A count of 32 gets its own mask because shifting a 32-bit value by
// 32 is undefined.
void TBitArray::SetPiece(uint32_t word, uint32_t shift, uint32_t count, uint32_t value) {
    ASSERT(count <= 8 * sizeof(unsigned));
    const uint32_t mask = (count == 32 ? ~0u : (1u << count) - 1) << shift;
    m_data[word] = (m_data[word] & ~mask) | ((value << shift) & mask);
}

void TBitArray::SetBits(uint32_t firstBit, uint32_t count, uint32_t value) {
    // A value wider than 32 bits cannot be given; the shift below needs count <= 32.
    ASSERT(count <= 8 * sizeof(unsigned));
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    const uint32_t lastBit = firstBit + count - 1;
    GrowZero(lastBit / 32 + 1);
    const uint32_t word = firstBit / 32;
    const uint32_t shift = firstBit % 32;
    // The part that fits in the first word; the rest goes to the next. With firstBit 28, count 8
    // and value 0xAB, 0xB lands in bits 28-31 of word 0 and 0xA in bits 0-3 of word 1.
    const uint32_t low = count < 32 - shift ? count : 32 - shift;
    SetPiece(word, shift, low, value);
    if (low < count)
        SetPiece(word + 1, 0, count - low, value >> low);
    // A write below the top word leaves that nonzero word as it was, so there is nothing to trim.
    if (lastBit / 32 == m_count - 1)
        Trim(m_count);
}

void TBitArray::SetBytes(const void* data, uint32_t bytes) {
    // Widened because bytes * 8 overflows 32 bits from 2^29 on. 5 bytes take 2 words.
    const uint32_t words = uint32_t((uint64_t(bytes) * 8 + 31) / 32);
    // A replacement: bits of the old words beyond the copied bytes must not survive.
    SetCount(0);
    GrowZero(words);
    ASSERT(Bytes() >= bytes);
    MemCopy(m_data, data, bytes);
    Trim(words);
}

void TBitArray::Or(const TBitArray& other) {
    GrowZero(other.m_count);
    for (uint32_t i = other.m_count; i-- > 0;)
        m_data[i] |= other.m_data[i];
    Trim(m_count);
}

uint32_t TBitArray::FindNextSet(uint32_t wordIndex, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    // The caller's mask applies to the first word only. To continue after bit 37, pass word 1 and
    // the mask ~0u << 6.
    for (uint32_t i = wordIndex; i < m_count; ++i, mask = ~0u) {
        if (const uint32_t bits = m_data[i] & mask)
            return 32 * i + uint32_t(__builtin_ctz(bits));
    }
    return ~0u;
}

uint32_t TBitArray::FindNextClear(uint32_t wordIndex, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (uint32_t i = wordIndex; i < m_count; ++i, mask = ~0u) {
        if (const uint32_t bits = ~m_data[i] & mask)
            return 32 * i + uint32_t(__builtin_ctz(bits));
    }
    // Clear bits past the stored words are not reported: a single word of all ones gives ~0u, not
    // 32.
    return ~0u;
}

void TBitArray::Trim(uint32_t count) {
    ASSERT(count <= this->m_count);
    while (count && !m_data[count - 1])
        --count;
    SetCountFewer(count);
}
