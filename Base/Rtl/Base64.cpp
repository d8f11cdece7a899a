/*
 * Converts bytes to Base64 text and back, and packs or unpacks bit fields through a 64-bit rack.
 * The text functions take three bytes or four characters at a time and write to the caller's
 * buffer, whose size is asserted up front. The bit reader fills its rack from the low end and the
 * writer drains its own the same way, so fields come back when read in the order and widths they
 * were written. A writer needs a final Flush, or up to seven bits stay behind in its rack.
 */
#include "Base/Rtl/Base64.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

constexpr char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t INVALID = 0xFF;

struct DecodeTable {
    uint8_t value[256];
};

// Built at compile time. A character outside the alphabet maps to INVALID, which no 6-bit value
// can equal.
constexpr DecodeTable MakeDecodeTable() {
    DecodeTable table{};
    for (uint8_t& v : table.value)
        v = INVALID;
    for (uint8_t i = 0; i < 64; ++i)
        table.value[uint8_t(s_alphabet[i])] = i;
    table.value[uint8_t('-')] = 63;
    return table;
}
constexpr DecodeTable s_decode = MakeDecodeTable();

}  // namespace

uint32_t Base64Encode(uint32_t srcChars, const void* srcData, uint32_t dstChars, char* dstData) {
    ASSERT(srcData);
    ASSERT(dstChars >= Base64EncodeSize(srcChars));
    ASSERT(dstData);
    const uint8_t* src = static_cast<const uint8_t*>(srcData);
    char* dst = dstData;
    uint32_t left = srcChars;
    for (; left >= 3; left -= 3, src += 3) {
        const uint32_t group = (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
        *dst++ = s_alphabet[group >> 18];
        *dst++ = s_alphabet[(group >> 12) & 63];
        *dst++ = s_alphabet[(group >> 6) & 63];
        *dst++ = s_alphabet[group & 63];
    }
    // One or two bytes remain. The single byte 0x4D gives 19 and 16, so the text is TQ== and the
    // result 5, terminator included.
    if (left) {
        const uint32_t group = (uint32_t(src[0]) << 16) | (left == 2 ? uint32_t(src[1]) << 8 : 0);
        *dst++ = s_alphabet[group >> 18];
        *dst++ = s_alphabet[(group >> 12) & 63];
        *dst++ = left == 2 ? s_alphabet[(group >> 6) & 63] : '=';
        *dst++ = '=';
    }
    *dst++ = 0;
    return uint32_t(dst - dstData);
}

uint32_t Base64Decode(uint32_t srcChars, const char* srcData, uint32_t dstChars, void* dstData) {
    ASSERT(srcData);
    ASSERT(dstChars >= Base64DecodeSize(srcChars));
    ASSERT(dstData);
    uint8_t* dst = static_cast<uint8_t*>(dstData);
    uint8_t* const start = dst;
    for (uint32_t group = 0; group < srcChars / 4; ++group) {
        const char* in = srcData + 4 * group;
        const uint8_t a = s_decode.value[uint8_t(in[0])];
        const uint8_t b = s_decode.value[uint8_t(in[1])];
        if (a == INVALID || b == INVALID)
            break;
        *dst++ = uint8_t((a << 2) | (b >> 4));
        // For TQ== the first byte is (19 << 2) | (16 >> 4) = 77; the '=' found here then ends the
        // loop with one byte written.
        const uint8_t c = s_decode.value[uint8_t(in[2])];
        if (c == INVALID)
            break;
        *dst++ = uint8_t((b << 4) | (c >> 2));
        const uint8_t d = s_decode.value[uint8_t(in[3])];
        if (d == INVALID)
            break;
        *dst++ = uint8_t((c << 6) | d);
    }
    return uint32_t(dst - start);
}

// The bytes are not copied, so they must outlive the reader. m_start and m_end are set from m_cur,
// which works because m_cur is declared before them.
CBitReader::CBitReader(const void* data, uint32_t bytes)
    : m_cur(static_cast<const uint8_t*>(data)), m_start(m_cur), m_end(m_cur + bytes) {
    ASSERT(data || !bytes);
}

CBitReader::CBitReader(const TArray<uint8_t>& array) : CBitReader(array.Ptr(), array.Count()) {}

uint32_t CBitReader::Read(uint32_t bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_cur == m_end) {
        if (bitCount)
            m_overrun = true;
        return 0;
    }
    // At most 7 bits stay in the rack between reads, so up to 32 more fit. When the input runs out
    // the missing upper bits are zero: Read(12) with only 0xAB left gives 0x0AB.
    while (m_rackBitCount < bitCount) {
        if (m_cur == m_end) {
            m_overrun = true;
            break;
        }
        ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
        m_rackData |= uint64_t(*m_cur++) << m_rackBitCount;
        m_rackBitCount += 8;
    }
    const uint32_t value = uint32_t(m_rackData & MathBitMaskCreate(bitCount));
    if (bitCount >= m_rackBitCount) {
        m_rackData = 0;
        m_rackBitCount = 0;
    } else {
        m_rackData >>= bitCount;
        m_rackBitCount -= bitCount;
    }
    return value;
}

void CBitWriter::Write(uint32_t bitCount, uint32_t value) {
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= uint64_t(value) << m_rackBitCount;
    m_rackBitCount += bitCount;
    // Write(3, 5) and then Write(7, 0x41) make 0x20D in 10 bits: 0x0D is appended and 2 bits wait
    // for the next call.
    while (m_rackBitCount >= 8) {
        m_targetArray->Add(uint8_t(m_rackData));
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount < 8);
    if (m_rackBitCount)
        m_targetArray->Add(uint8_t(m_rackData));
    m_rackData = 0;
    m_rackBitCount = 0;
}
