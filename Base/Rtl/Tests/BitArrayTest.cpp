/*
 * Checks a growing bit set kept in 32-bit words, with bit 0 lowest in the first word. Setting a
 * bit beyond the end adds zero words, and clearing drops the zero words that end up last, so equal
 * sets have equal word lists. Most tests therefore compare the whole list, which checks the length
 * together with the bits.
 */
#include "Base/Rtl/BitArray.h"
#include "Testing/Testing.h"

#include <vector>

namespace BitArrayTestLocal {

namespace {

// The count is in words, not bits.
std::vector<uint32_t> Words(const TBitArray& bits) {
    return std::vector<uint32_t>(bits.Ptr(), bits.Ptr() + bits.Count());
}

}  // namespace

TEST(BitArray, SettingGrowsWithZeroWordsAndClearingTrims) {
    TBitArray bits;
    EXPECT_FALSE(bits.Test(1000));  // beyond the words
    // 70 = 2 * 32 + 6, so this is bit 6 of the third word, 0x40.
    bits.SetBit(70);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0x40}), Words(bits));
    EXPECT_EQ(12u, bits.Bytes());
    bits.SetBit(3);
    EXPECT_TRUE(bits.Test(70));
    EXPECT_TRUE(bits.Test(3));
    EXPECT_FALSE(bits.Test(4));
    bits.ClearBit(70);
    EXPECT_EQ((std::vector<uint32_t>{8}), Words(bits));
    bits.ClearBit(500);  // beyond the words: nothing to do
    bits.ClearBit(3);
    EXPECT_EQ(0u, bits.Count());
}

TEST(BitArray, SetBitsWritesAcrossAWordBoundaryAndTrims) {
    TBitArray bits;
    // Four bits fit into the first word, so the low digit B goes to its top and A to the bottom of
    // the next.
    bits.SetBits(28, 8, 0xAB);
    EXPECT_EQ((std::vector<uint32_t>{0xB0000000, 0xA}), Words(bits));
    bits.SetBits(32, 32, 0xFFFFFFFF);
    EXPECT_EQ((std::vector<uint32_t>{0xB0000000, 0xFFFFFFFF}), Words(bits));
    bits.SetBits(32, 32, 0);  // the last word becomes zero and goes
    EXPECT_EQ((std::vector<uint32_t>{0xB0000000}), Words(bits));
    // The field is replaced and not merged, so nothing of 0xB0000000 remains.
    bits.SetBits(0, 32, 0x12345678);
    EXPECT_EQ((std::vector<uint32_t>{0x12345678}), Words(bits));
    // 0x10 needs five bits. A full count of 32 skips the shift test, since that shift would be
    // undefined.
    EXPECT_ASSERT(bits.SetBits(0, 4, 0x10), "(count == 8 * sizeof(value)) || !(value >> count)");
    EXPECT_ASSERT(bits.SetBits(0, 33, 0), "count <= 8 * sizeof(unsigned)");
}

TEST(BitArray, SetBytesReplacesTheWords) {
    TBitArray bits;
    bits.SetBits(0, 32, 0xFFFFFFFF);
    bits.SetBit(200);
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // Bytes fill each word from the low end, and the fifth starts a second word. The words that
    // held bit 200 are gone.
    bits.SetBytes(data, 5);
    EXPECT_EQ((std::vector<uint32_t>{0x04030201, 0x05}), Words(bits));
    const uint8_t zeros[6] = {};
    bits.SetBytes(zeros, 6);
    EXPECT_EQ(0u, bits.Count());
    bits.SetBytes(nullptr, 0);
    EXPECT_EQ(0u, bits.Count());
}

TEST(BitArray, OrGrowsToTheLongerSet) {
    TBitArray a, b;
    a.SetBit(1);
    b.SetBit(2);
    b.SetBit(100);
    // Bits 1 and 2 join to 6 in the first word, and bit 100 is bit 4 of the fourth.
    a.Or(b);
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 0, 0x10}), Words(a));
    TBitArray empty;
    a.Or(empty);
    EXPECT_EQ(4u, a.Count());
}

// The arguments are a starting word and a mask for that word; later words are searched whole. All
// ones means that nothing was found.
TEST(BitArray, FindNextMasksOnlyTheFirstWord) {
    TBitArray bits;
    bits.SetBits(0, 32, 0x0000000F);
    EXPECT_EQ(0xFFFFFFFFu, bits.FindNextSet(0, 0xFFFFFFF0));
    bits.SetBits(0, 32, 0x00000010);
    EXPECT_EQ(4u, bits.FindNextSet(0, 0xFFFFFFF0));
    bits.SetBit(64);
    EXPECT_EQ(64u, bits.FindNextSet(0, 0xFFFFFFE0));
    // An empty mask passes over word 1, and the search goes on in word 2.
    EXPECT_EQ(64u, bits.FindNextSet(1, 0));
    EXPECT_EQ(0xFFFFFFFFu, bits.FindNextSet(3, ~0u));

    EXPECT_EQ(0u, bits.FindNextClear(0, ~0u));
    EXPECT_EQ(5u, bits.FindNextClear(0, 0xFFFFFFF0));
    bits.SetBits(32, 32, 0xFFFFFFFF);
    // Word 1 is full and word 2 has its lowest bit set, so the first clear bit is 64 + 1.
    EXPECT_EQ(65u, bits.FindNextClear(1, ~0u));
    bits.SetBits(64, 32, 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, bits.FindNextClear(1, ~0u));  // none before the end of the words
}

TEST(BitArray, TrimDropsTrailingZeroWordsOfTheKeptPart) {
    TBitArray bits;
    bits.SetBit(5);
    bits.SetBit(100);
    // Keeps at most the first three words, so bit 100 in the fourth is lost even though it is set.
    bits.Trim(3);  // words 1 and 2 are zero
    EXPECT_EQ((std::vector<uint32_t>{0x20}), Words(bits));
    EXPECT_ASSERT(bits.Trim(2), "count <= this->m_count");
}

}  // namespace BitArrayTestLocal
