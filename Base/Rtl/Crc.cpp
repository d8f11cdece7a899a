#include "Base/Rtl/Crc.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/CrcInt.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the eight-byte fold reads words little-endian");

namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320;  // reflected form

// Table 0 is the classic byte table; table k advances a byte k further positions, so eight bytes
// are folded per round with eight independent look-ups.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
        tables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}

constexpr auto s_crcTables = MakeTables();

// The running register, neither inverted on entry nor on exit.
uint32_t CrcTablesRaw(uint32_t c, const uint8_t* p, size_t bytes) {
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = s_crcTables[7][lo & 0xFF] ^ s_crcTables[6][(lo >> 8) & 0xFF] ^ s_crcTables[5][(lo >> 16) & 0xFF] ^
            s_crcTables[4][lo >> 24] ^ s_crcTables[3][hi & 0xFF] ^ s_crcTables[2][(hi >> 8) & 0xFF] ^
            s_crcTables[1][(hi >> 16) & 0xFF] ^ s_crcTables[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p)
        c = (c >> 8) ^ s_crcTables[0][(c ^ *p) & 0xFF];
    return c;
}

// Below this the folding set-up costs more than it saves.
constexpr size_t CRC_FOLD_MIN_BYTES = 128;

// x * lo(k) ^ x' * hi(k) in the reflected domain: moves 128 bits of message forward by the
// distance the constant pair was made for, keeping the remainder modulo the polynomial.
__attribute__((target("pclmul,sse4.1"))) inline __m128i CrcFoldStep(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The folding leaves one 128-bit value congruent to everything folded so far; its CRC from a zero
// register, continued over the tail, is the CRC of the whole, so the table form finishes it.
__attribute__((target("pclmul,sse4.1"))) uint32_t CrcFoldRaw(uint32_t c, const uint8_t* p, size_t bytes) {
    // Powers of x modulo the polynomial (bit-reflected, shifted up one) for moving a lane 512 bits
    // forward, then 128 bits forward: one per half of the lane.
    const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128(int32_t(c)));
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; bytes -= 64, p += 64) {
        x0 = _mm_xor_si128(CrcFoldStep(x0, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x1 = _mm_xor_si128(CrcFoldStep(x1, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x2 = _mm_xor_si128(CrcFoldStep(x2, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x3 = _mm_xor_si128(CrcFoldStep(x3, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    }
    __m128i x = _mm_xor_si128(CrcFoldStep(x0, k128), x1);
    x = _mm_xor_si128(CrcFoldStep(x, k128), x2);
    x = _mm_xor_si128(CrcFoldStep(x, k128), x3);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x = _mm_xor_si128(CrcFoldStep(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return CrcTablesRaw(CrcTablesRaw(0, rest, sizeof(rest)), p, bytes);
}

const bool s_crcFold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

}  // namespace

bool CrcFoldAvailable() {
    return s_crcFold;
}

uint32_t Crc32Tables(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    return ~CrcTablesRaw(~crc, static_cast<const uint8_t*>(data), bytes);
}

uint32_t Crc32Fold(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    ASSERT(s_crcFold);
    const auto* p = static_cast<const uint8_t*>(data);
    return ~(bytes >= 64 ? CrcFoldRaw(~crc, p, bytes) : CrcTablesRaw(~crc, p, bytes));
}

uint32_t Crc32(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const auto* p = static_cast<const uint8_t*>(data);
    if (bytes >= CRC_FOLD_MIN_BYTES && s_crcFold)
        return ~CrcFoldRaw(~crc, p, bytes);
    return ~CrcTablesRaw(~crc, p, bytes);
}
