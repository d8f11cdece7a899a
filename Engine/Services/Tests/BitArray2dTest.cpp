// The level chain of 2-D bit arrays.
#include "Engine/Services/BitArray2d.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

TEST(BitArray2dTest, LevelsFollowLevelZeroAndGrowTogether) {
    BitArray2d array;
    array.m_words.SetCount(3);
    // A non-zero fill makes it visible if a new level starts as a copy of level zero.
    for (uint32_t& w : array.m_words)
        w = 0xA5A5A5A5u;
    BitArray2dEnsureLevels(&array, 2);
    BitArray2dEnsureLevels(&array, 1);  // nothing more to make
    for (uint32_t level = 1; level <= 2; ++level) {
        const uint32_t* words = BitArray2dGetLevel(&array, level);
        EXPECT_EQ(0u, words[0] | words[1] | words[2]) << level;
    }
    EXPECT_EQ(array.m_words.Ptr(), BitArray2dGetLevel(&array, 0));
    // Levels 0 to 2 exist, so 3 is the first one refused.
    EXPECT_ASSERT(BitArray2dGetLevel(&array, 3), "array");

    // Marks the last level, so that the final check can tell whether growing keeps its contents.
    BitArray2dGetLevel(&array, 2)[2] = 5;
    // The argument is a word index: 6 leads to seven words in each level.
    BitArray2dGrow(&array, 6);
    BitArray2dGrow(&array, 1);  // already large enough
    std::vector<uint32_t> counts;
    // Null starts the walk, and it is null again once the levels run out.
    BitArray2d* cursor = nullptr;
    while (uint32_t* words = BitArray2dNextLevel(&array, &cursor)) {
        counts.push_back(cursor->m_words.Count());
        EXPECT_EQ(0u, words[3] | words[4] | words[5] | words[6]);
    }
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7}), counts);
    EXPECT_EQ(0xA5A5A5A5u, array.m_words[2]);
    EXPECT_EQ(5u, BitArray2dGetLevel(&array, 2)[2]);
}

}  // namespace
