// Base64 text of binary values (the standard alphabet with '=' padding), and bit streams that
// pack fields least significant bit first.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Room for the text of srcBytes bytes, terminator included; and for the bytes of srcChars
// characters of text.
constexpr uint32_t Base64EncodeSize(uint32_t srcBytes) {
    return (4 * srcBytes) / 3 + 4;
}
constexpr uint32_t Base64DecodeSize(uint32_t srcChars) {
    return (3 * srcChars) / 4 + 3;
}

// Returns the characters written, terminator included.
uint32_t Base64Encode(uint32_t srcBytes, const void* src, uint32_t dstChars, char* dst);
// Decodes whole groups of four characters; characters after the last whole group are ignored.
// '-' decodes as '/' does. The first invalid character ('=' included) ends the decoding: in the
// third or fourth place of a group after the group's first or second byte, in the first or second
// place before the group gives any. Returns the bytes written.
uint32_t Base64Decode(uint32_t srcChars, const char* src, uint32_t dstBytes, void* dst);

class CBitReader {
public:
    CBitReader() = default;
    CBitReader(const void* data, uint32_t bytes);
    explicit CBitReader(const TArray<uint8_t>& array);

    // Up to 32 bits. Bits past the end of the input read as zero and set the overrun flag.
    uint32_t Read(uint32_t bitCount);
    // No bit left, neither in the rack nor in the input.
    bool IsEnd() const { return !m_rackBitCount && m_cur == m_end; }
    bool IsOverrun() const { return m_overrun; }
    uint32_t BytesUsed() const { return uint32_t(m_cur - m_start); }

private:
    bool m_overrun = false;
    uint32_t m_rackBitCount = 0;
    uint64_t m_rackData = 0;
    const uint8_t* m_cur = nullptr;
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
};

class CBitWriter {
public:
    CBitWriter() = default;
    // Writing continues after the array's current contents.
    explicit CBitWriter(TArray<uint8_t>* target) : m_targetArray(target) {}

    // value must fit in bitCount bits (at most 32).
    void Write(uint32_t bitCount, uint32_t value);
    // Appends a partial byte, its upper bits zero.
    void Flush();

private:
    uint32_t m_rackBitCount = 0;
    uint64_t m_rackData = 0;
    TArray<uint8_t>* m_targetArray = nullptr;
};
