/*
 * Checks HashBytes, a table-driven 32-bit hash, for its seed, its 256-word table and its mixing
 * step. Reference recomputes the hash byte by byte from the same table, so it tests the mixing but
 * not the table, which has its own test.
 */
#include "Base/Rtl/HashBytes.h"

#include "Testing/Testing.h"

#include <set>

namespace {

TEST(HashBytesTest, EmptyInputLeavesTheSeed) {
    EXPECT_EQ(0x325D1EAEu, HashBytes("", 0));
    CHashBytes hash;
    // The call returns the state it was given, which is what lets calls be nested.
    EXPECT_EQ(&hash, HashBytes(&hash, nullptr, 0));
    EXPECT_EQ(0x325D1EAEu, hash.m_value);
}

TEST(HashBytesTest, TableStartsWithTheFixedWordsAndHoldsDistinctWords) {
    EXPECT_EQ(0x2EB3C21Du, HashBytesTable(0));
    EXPECT_EQ(0xA6F1D482u, HashBytesTable(1));
    EXPECT_EQ(0xBE24628Fu, HashBytesTable(2));
    EXPECT_EQ(0x35699E30u, HashBytesTable(3));
    std::set<uint32_t> words;
    for (uint32_t i = 0; i < 256; ++i)
        words.insert(HashBytesTable(uint8_t(i)));
    EXPECT_EQ(256u, words.size());
}

// The mixing step written out once more, over the table: h += T[h >> 24] ^ T[b] ^ (h >> 6).
uint32_t Reference(const uint8_t* bytes, uint32_t count) {
    // Each step reads the old h in all its terms and wraps modulo 2^32.
    uint32_t h = 0x325D1EAE;
    for (uint32_t i = 0; i < count; ++i)
        h = h + (HashBytesTable(uint8_t(h >> 24)) ^ HashBytesTable(bytes[i]) ^ (h >> 6));
    return h;
}

TEST(HashBytesTest, OneByteFollowsTheMixingStep) {
    const uint8_t zero = 0;
    // 0x325D1EAE >> 24 = 0x32; 0x325D1EAE >> 6 = 0x00C9747A.
    const uint32_t expected = 0x325D1EAEu + (HashBytesTable(0x32) ^ HashBytesTable(0) ^ 0x00C9747Au);
    EXPECT_EQ(expected, HashBytes(&zero, 1));
    const uint8_t text[] = "the quick brown fox";
    // sizeof counts the terminating zero, so 20 bytes are hashed on both sides.
    EXPECT_EQ(Reference(text, sizeof(text)), HashBytes(text, sizeof(text)));
}

TEST(HashBytesTest, ContinuingAHashEqualsHashingTheWhole) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    CHashBytes hash;
    // The inner call takes bytes 1 to 4 and the outer one 5 to 9; m_value is the finished hash at
    // any point, with no closing step.
    HashBytes(HashBytes(&hash, bytes, 4), bytes + 4, 5);
    EXPECT_EQ(HashBytes(bytes, sizeof(bytes)), hash.m_value);
    EXPECT_NE(HashBytes(bytes, 4), HashBytes(bytes + 1, 4));
}

}  // namespace
