/*
 * Pins the character arithmetic by fixed numbers: packing appearance values into one word,
 * attribute point costs, experience thresholds for skills, and skill prices. The tests share no
 * state and need no set-up, so they can run in any order. The thresholds are checked twice, first
 * against chosen values and then by sweeps that test only how the bounds enclose the experience.
 */
#include "Game/Char/CharData.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(CharDataTest, AppearanceSlotsTileTheWordAndCutWideValues) {
    uint32_t all = 0;
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        // An all-ones value is cut to the slot's own bits, so the result is the slot's mask.
        // Disjoint masks that together fill the word leave no bit shared or unused.
        const uint32_t bits = CharDataAppearanceSet(slot, 0xFFFFFFFF);
        EXPECT_EQ(0u, all & bits) << "slot " << slot << " overlaps";
        all |= bits;
    }
    EXPECT_EQ(0xFFFFFFFFu, all);
    // Slot 5 (body height) keeps its four bits; the sign is its readers' business.
    EXPECT_EQ(15u, CharDataAppearanceGet(5, CharDataAppearanceSet(5, 15)));
    // 0x1E is 15 shifted left by one, so the slot covers bits 1 to 4.
    EXPECT_EQ(0x1Eu, CharDataAppearanceSet(5, 15));
    EXPECT_EQ(1u, CharDataAppearanceGet(CHAR_APPEARANCE_SEX, CharDataAppearanceSet(CHAR_APPEARANCE_SEX, 3)));
    EXPECT_EQ(0x3u << 30, CharDataAppearanceSet(CHAR_APPEARANCE_RACE, 0xFF));
    EXPECT_ASSERT(CharDataAppearanceSet(8, 1), "slot < arrsize(s_appearanceSlot)");
    EXPECT_ASSERT(CharDataAppearanceGet(8, 1), "slot < arrsize(s_appearanceSlot)");
}

TEST(CharDataTest, AttributeStepCosts) {
    const int32_t next[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
    for (uint32_t level = 0; level <= 12; ++level) {
        EXPECT_EQ(next[level], CharDataAttribPointsForNextLevel(level)) << level;
        // The cost of reaching a level is the previous level's step: level 8 gives next[7], 9
        // points, while going on to level 9 costs 11. Level 12 has no next step and gives -1.
        EXPECT_EQ(level ? next[level - 1] : 0, CharDataAttribPointsForLevel(level)) << level;
    }
    EXPECT_ASSERT(CharDataAttribPointsForLevel(13), "level < arrsize(s_attribPoints)");
    EXPECT_ASSERT(CharDataAttribPointsForNextLevel(13), "level < arrsize(s_attribPoints)");
}

TEST(CharDataTest, SkillRequirementAndBoundsAtTheTellingValues) {
    const struct {
        uint32_t n, requirement;
    } requirements[] = {{0, 0},      {1, 2000},    {2, 4600},    {3, 7800},
                        {15, 93000}, {21, 168000}, {22, 182600}, {23, 197600}};
    for (const auto& row : requirements)
        EXPECT_EQ(row.requirement, CharDataExperienceGetSkillRequirement(row.n)) << row.n;

    const struct {
        uint32_t experience, current, next;
    } bounds[] = {{0, 0, 2000},
                  {1999, 0, 2000},
                  {2000, 2000, 4600},
                  {182599, 168000, 182600},
                  {182600, 182600, 197600},
                  {197600, 197600, 212600},
                  // Where a 32-bit sum would wrap and where the next requirement passes 2^32.
                  {4294819896u, 4294817600u, 4294832600u},
                  {4294952600u, 4294952600u, 0xFFFFFFFFu},
                  {0xFFFFFFFFu, 4294952600u, 0xFFFFFFFFu}};
    for (const auto& row : bounds) {
        // Both start at 1 so that an expected 0 must really have been written.
        uint32_t current = 1, next = 1;
        CharDataExperienceGetSkillBounds(row.experience, &current, &next);
        EXPECT_EQ(row.current, current) << row.experience;
        EXPECT_EQ(row.next, next) << row.experience;
    }
}

TEST(CharDataTest, BoundsEncloseEveryExperienceDenselyAndAtEachBoundary) {
    const auto check = [](uint32_t experience) {
        uint32_t current, next;
        CharDataExperienceGetSkillBounds(experience, &current, &next);
        ASSERT_LE(current, experience);
        // A next bound of 0xFFFFFFFF is the cap, which the experience itself can reach, so the
        // strict comparison would fail there.
        if (next != 0xFFFFFFFFu) {
            ASSERT_LT(experience, next);
        }
    };
    for (uint32_t experience = 0; experience < 400000; ++experience)
        check(experience);
    for (uint32_t n = 1; n < 286342; ++n) {
        const uint32_t r = CharDataExperienceGetSkillRequirement(n);
        check(r - 1);
        check(r);
        if (r != 0xFFFFFFFFu)
            check(r + 1);
    }
    // The loop ends when the counter wraps to 0, after 0xFFFFFFFF itself has been checked.
    for (uint32_t experience = 0xFFFFFFFFu - 300000; experience != 0; ++experience)
        check(experience);
}

TEST(CharDataTest, SkillPrices) {
    EXPECT_EQ(50u, CharDataSkillGetPrice(0, 0));
    EXPECT_EQ(500u, CharDataSkillGetPrice(20, 1));
    EXPECT_EQ(1000u, CharDataSkillGetPrice(25, 0));
    EXPECT_EQ(475u, CharDataSkillGetPrice(14, 0));
    EXPECT_EQ(225u, CharDataSkillGetPrice(14, 1));
}
