#include "Base/Rtl/Crc.h"

#include "Base/Os/Assert.h"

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

constexpr auto s_tables = MakeTables();

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = s_tables[7][lo & 0xFF] ^ s_tables[6][(lo >> 8) & 0xFF] ^ s_tables[5][(lo >> 16) & 0xFF] ^
            s_tables[4][lo >> 24] ^ s_tables[3][hi & 0xFF] ^ s_tables[2][(hi >> 8) & 0xFF] ^
            s_tables[1][(hi >> 16) & 0xFF] ^ s_tables[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p)
        c = (c >> 8) ^ s_tables[0][(c ^ *p) & 0xFF];
    return ~c;
}
