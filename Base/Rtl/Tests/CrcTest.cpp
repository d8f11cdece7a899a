/*
 * Checks Crc32 against the standard CRC-32 check value and against zlib's crc32, over
 * pseudo-random bytes at many lengths and start offsets. The table form and the folding form are
 * also called directly, so both are compared with zlib whichever one Crc32 uses. The first
 * argument is a running value, so a buffer hashed in pieces must give the same result as in one
 * call.
 */
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/CrcInt.h"
#include "Testing/Testing.h"

#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(Crc32, GivesTheStandardCheckValue) {
    EXPECT_EQ(0xCBF43926u, Crc32(0, "123456789", 9));
    // With no bytes the running value comes back unchanged, and a null pointer is accepted.
    EXPECT_EQ(0u, Crc32(0, nullptr, 0));
    EXPECT_EQ(0x12345678u, Crc32(0x12345678, "x", 0));
}

TEST(Crc32, ContinuingAcrossASplitGivesTheSameValue) {
    EXPECT_EQ(0xCBF43926u, Crc32(Crc32(0, "1234", 4), "56789", 5));
}

TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(4096 + 16);
    for (uint8_t& b : data)
        b = uint8_t(random());
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 1000, 4096}) {
            const uint8_t* p = data.data() + offset;
            uint32_t expected = uint32_t(crc32(0, p, uInt(length)));
            ASSERT_EQ(expected, Crc32(0, p, length)) << offset << " " << length;
            // Splitting at a third moves the second call to another alignment: 16 bytes become 5
            // and 11, and length 1 becomes an empty call followed by one byte.
            size_t half = length / 3;
            ASSERT_EQ(expected, Crc32(Crc32(0, p, half), p + half, length - half)) << offset << " " << length;
        }
    }
}

// Both forms against zlib around the folding's block edges (16 and 64 bytes), from every start
// within a vector register and from a running value, so a wrong constant or a lost tail shows.
TEST(Crc32, TableAndFoldingFormsMatchZlibAroundBlockEdges) {
    ASSERT_TRUE(CrcFoldAvailable()) << "every x86-64 processor this program runs on multiplies carry-less";
    std::mt19937 random(11);
    std::vector<uint8_t> data((1 << 20) + 64);
    for (uint8_t& b : data)
        b = uint8_t(random());
    // 4099 is 64 * 64 + 3 and the last length is 5 over a multiple of 64, so long runs also end in
    // a short tail.
    const size_t lengths[] = {0,   1,   15,  16,  17,  63,  64,   65,   127,          128,
                              129, 191, 192, 193, 255, 256, 1000, 4099, (1 << 20) + 5};
    for (size_t offset : {0, 1, 3, 8, 15}) {
        for (size_t length : lengths) {
            const uint8_t* p = data.data() + offset;
            for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u}) {
                const uint32_t expected = uint32_t(crc32(start, p, uInt(length)));
                ASSERT_EQ(expected, Crc32Tables(start, p, length)) << offset << " " << length;
                ASSERT_EQ(expected, Crc32Fold(start, p, length)) << offset << " " << length;
                ASSERT_EQ(expected, Crc32(start, p, length)) << offset << " " << length;
            }
        }
    }
}

TEST(Crc32, NullDataWithBytesAsserts) {
    EXPECT_ASSERT(Crc32(0, nullptr, 1), "data || !bytes");
}

}  // namespace
