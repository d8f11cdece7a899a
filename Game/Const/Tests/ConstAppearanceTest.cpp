// Appearance choices, the restyling lists' split and join, and the weekly rotations.
#include "Base/Rtl/Time.h"
#include "Game/Const/Const.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The sampled rows pin single cells of the count table. The loops then check two rules for each
// profession and chapter: features 3 to 6 offer nothing to sex 1, and the counts of features 1 and
// 7 do not depend on sex. The later tests lean on the second rule when they ask about those two
// features with sex 0 only.
TEST(CharAppearance, ChoiceCounts) {
    struct Case {
        uint32_t feature, chapter, profession, sex, count;
    };
    const Case cases[] = {{3, 0, 1, 0, 0},  {1, 1, 1, 1, 8},   {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8},
                          {0, 2, 9, 0, 10}, {2, 2, 10, 0, 12}, {2, 2, 9, 1, 13}, {7, 0, 6, 0, 9},
                          {7, 1, 8, 1, 7},  {1, 2, 7, 0, 0},   {2, 1, 8, 0, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(c.count, ConstCharGetAppearanceCount(c.feature, c.chapter, c.profession, c.sex))
            << c.feature << " " << c.chapter << " " << c.profession << " " << c.sex;
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t chapter = 0; chapter < 3; ++chapter) {
            for (uint32_t feature = 3; feature <= 6; ++feature)
                EXPECT_EQ(0u, ConstCharGetAppearanceCount(feature, chapter, profession, 1));
            for (const uint32_t feature : {1u, 7u})
                EXPECT_EQ(ConstCharGetAppearanceCount(feature, chapter, profession, 0),
                          ConstCharGetAppearanceCount(feature, chapter, profession, 1));
        }
    }
}

TEST(CharAppearance, StyleListLengths) {
    // The rows are feature 1, feature 2 for sex 0, feature 2 for sex 1, and feature 7. The columns
    // are professions 1 to 10, hence the p - 1 below. Profession 3, for example, has 28 entries of
    // feature 2 for sex 0 and 26 for sex 1.
    const uint32_t lengths[4][10] = {{24, 27, 24, 28, 30, 30, 7, 7, 16, 16},
                                     {26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                     {29, 29, 26, 32, 29, 28, 10, 10, 13, 11},
                                     {22, 21, 20, 20, 18, 22, 6, 7, 8, 8}};
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(lengths[0][p - 1], ConstCharGetStyleCount1(p)) << p;
        EXPECT_EQ(lengths[1][p - 1], ConstCharGetStyleCount2(p, 0)) << p;
        EXPECT_EQ(lengths[2][p - 1], ConstCharGetStyleCount2(p, 1)) << p;
        EXPECT_EQ(lengths[3][p - 1], ConstCharGetStyleCount7(p)) << p;
    }
}

// One restyling list through its split, join, length and choice count.
struct StyleFeature {
    const char* name;
    uint32_t feature;
    // Used when asking for the choice count. Features 1 and 7 put 0 here, which is enough because
    // their counts are the same for both sexes.
    uint32_t sex;
    std::function<uint32_t(uint32_t)> length;
    // Takes the flat index and profession, and writes the local index and then the chapter.
    std::function<void(uint32_t, uint32_t, uint32_t*, uint32_t*)> split;
    // Takes the local index, chapter and profession, and returns the flat index, so it undoes
    // split.
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> join;
};

std::vector<StyleFeature> StyleFeatures() {
    std::vector<StyleFeature> features = {
        {"feature 1", 1, 0, ConstCharGetStyleCount1, ConstCharSplitAppearance1, ConstCharJoinAppearance1},
        {"feature 7", 7, 0, ConstCharGetStyleCount7, ConstCharSplitAppearance7, ConstCharJoinAppearance7},
    };
    for (uint32_t sex = 0; sex < 2; ++sex) {
        // Feature 2's functions need the sex as an extra argument, so lambdas bind it to fit the
        // common signatures. They capture it by value because they are called after this loop
        // variable is gone.
        features.push_back({sex ? "feature 2, sex 1" : "feature 2, sex 0", 2, sex,
                            [sex](uint32_t p) { return ConstCharGetStyleCount2(p, sex); },
                            [sex](uint32_t i, uint32_t p, uint32_t* l, uint32_t* c) {
                                ConstCharSplitAppearance2(i, p, l, c, sex);
                            },
                            [sex](uint32_t l, uint32_t c, uint32_t p) {
                                // For feature 2 the inverse of the split is
                                // ConstCharGetAppearanceDefault, whatever its name suggests; the
                                // round trip below depends on that pairing.
                                return ConstCharGetAppearanceDefault(l, c, p, sex);
                            }});
    }
    return features;
}

TEST(CharAppearance, SplitThenJoinGivesBackEveryFlatIndex) {
    for (const StyleFeature& f : StyleFeatures()) {
        for (uint32_t p = 1; p <= 10; ++p) {
            // Reset for each profession, since each list starts again at its lowest chapter.
            uint32_t lastChapter = 0;
            for (uint32_t i = 0; i < f.length(p); ++i) {
                // 99 is out of range for both outputs, so a split that failed to write one of them
                // would be caught by the checks below.
                uint32_t local = 99, chapter = 99;
                f.split(i, p, &local, &chapter);
                // This check is fatal because the count lookup further down asserts on a chapter
                // of 3 or more.
                ASSERT_LT(chapter, 3u) << f.name << " " << p << " " << i;
                // A list is grouped by chapter in ascending order, so the chapter may stay or rise
                // from one index to the next but not fall.
                EXPECT_GE(chapter, lastChapter);
                lastChapter = chapter;
                EXPECT_LT(local, ConstCharGetAppearanceCount(f.feature, chapter, p, f.sex))
                    << f.name << " " << p;
                EXPECT_EQ(i, f.join(local, chapter, p)) << f.name << " profession " << p << " index " << i;
            }
        }
    }
}

TEST(CharAppearance, SplitAndJoinEdges) {
    uint32_t local = 99, chapter = 99;
    // The caller presets the chapter to the character's own race (here 2); past the list,
    // professions 1 to 6 keep it, 7 and 8 get chapter 1 and 9 and 10 chapter 2.
    constexpr uint32_t PRESET = 2;
    // Profession 2 shows the chapter borders: chapter 1 starts at flat index 7 and chapter 2 at
    // 11. Profession 1 has 24 entries, so 24 is the first index past its list and keeps the
    // preset, while 40, too large for five bits, gives local 0 and chapter 0. Index 10 of
    // profession 9 still lies inside its 16 entries.
    const struct {
        uint32_t index, profession, local, chapter;
    } splits[] = {{7, 2, 0, 1},   {8, 2, 1, 1},   {11, 2, 0, 2},  {40, 1, 0, 0},       {31, 1, 31, PRESET},
                  {20, 7, 20, 1}, {20, 8, 20, 1}, {10, 9, 10, 2}, {24, 1, 24, PRESET}, {31, 6, 31, PRESET}};
    for (const auto& s : splits) {
        local = 99;
        // Must be set again for each row, because a split past the list can leave the chapter
        // untouched and would otherwise show the previous row's answer.
        chapter = PRESET;
        ConstCharSplitAppearance1(s.index, s.profession, &local, &chapter);
        EXPECT_EQ(s.local, local) << s.index << " " << s.profession;
        EXPECT_EQ(s.chapter, chapter) << s.index << " " << s.profession;
    }
    // Past the end of feature 2's list: the same rule.
    chapter = 1;
    // Profession 3 has 26 entries for sex 1, so 30 is past the end.
    ConstCharSplitAppearance2(30, 3, &local, &chapter, 1);
    EXPECT_EQ(30u, local);
    EXPECT_EQ(1u, chapter) << "left as the caller set it";
    chapter = 0;
    // Profession 9 has 11 entries for sex 0, so 12 is past the end and the chapter is overwritten
    // with 2.
    ConstCharSplitAppearance2(12, 9, &local, &chapter, 0);
    EXPECT_EQ(12u, local);
    EXPECT_EQ(2u, chapter);
    chapter = 1;
    ConstCharSplitAppearance7(25, 4, &local, &chapter);
    EXPECT_EQ(25u, local);
    EXPECT_EQ(1u, chapter) << "left as the caller set it";

    // A list may skip choices of a chapter. Profession 2's chapter 1 fills flat indexes 7 to 10,
    // yet its last entry is local 7, so the join is a search and not 7 + local.
    EXPECT_EQ(10u, ConstCharJoinAppearance1(7, 1, 2));
    EXPECT_EQ(13u, ConstCharJoinAppearance7(6, 1, 1));
    EXPECT_EQ(5u, ConstCharJoinAppearance1(5, 0, 7));  // chapter 0 answers the local index
    // Pairs that the list does not hold.
    EXPECT_EQ(CHAR_STYLE_JOIN_MISSING, ConstCharJoinAppearance1(2, 1, 2));
    // Even a chapter's first choice can be absent: profession 1 has 8 choices of feature 1 in
    // chapter 1, but local 0 is not in its restyling list.
    EXPECT_EQ(CHAR_STYLE_JOIN_MISSING, ConstCharJoinAppearance1(0, 1, 1));
    EXPECT_EQ(CHAR_STYLE_JOIN_MISSING, ConstCharGetAppearanceDefault(40, 2, 3, 1));
    EXPECT_EQ(CHAR_STYLE_JOIN_MISSING, ConstCharJoinAppearance7(5, 1, 3));
}

// Every creation choice of hair and skin colour, in every race and profession, gets a stored
// value of its own that fits the five-bit field, and a choice the restyling list holds reads
// back through the list's split as that same choice of that race.
TEST(CharAppearance, EveryColourChoiceHasItsOwnStoredValue) {
    const struct {
        const char* name;
        uint32_t feature;
        uint32_t (*value)(uint32_t, uint32_t, uint32_t);
        void (*split)(uint32_t, uint32_t, uint32_t*, uint32_t*);
        uint32_t (*join)(uint32_t, uint32_t, uint32_t);
    } colours[] = {
        {"hair", 1, ConstCharGetHairColorValue, ConstCharSplitAppearance1, ConstCharJoinAppearance1},
        {"skin", 7, ConstCharGetSkinColorValue, ConstCharSplitAppearance7, ConstCharJoinAppearance7},
    };
    for (const auto& c : colours)
        for (uint32_t race = 0; race < 3; ++race)
            for (uint32_t p = 1; p <= 10; ++p) {
                // Sex 0 stands for both, as ChoiceCounts shows that these two features ignore sex.
                const uint32_t n = ConstCharGetAppearanceCount(c.feature, race, p, 0);
                // Values need to be distinct only within one race and profession, so the record
                // starts empty for each pair.
                std::vector<uint32_t> seen;
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t value = c.value(i, race, p);
                    SCOPED_TRACE(testing::Message() << c.name << " race " << race << " profession " << p
                                                    << " index " << i << " value " << value);
                    EXPECT_LT(value, 32u);
                    EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), value));
                    seen.push_back(value);
                    if (race == 0) {
                        EXPECT_EQ(i, value);
                    }
                    uint32_t local = 99, chapter = 99;
                    c.split(value, p, &local, &chapter);
                    // Only a choice that the list does not hold reads back otherwise; it keeps its index.
                    if (local != i || chapter != race) {
                        // A choice missing from the list is stored as its own local index. Hair
                        // choice 2 of race 1, profession 2 is stored as 2, which the split does
                        // not read back as race 1's choice. Race 0 must not reach this branch.
                        EXPECT_NE(0u, race);
                        EXPECT_EQ(i, value);
                        EXPECT_EQ(CHAR_STYLE_JOIN_MISSING, c.join(i, race, p));
                    }
                }
            }
    // Both routes appear here for profession 2 and race 1: hair 7 is in the list and gets its flat
    // index 10, while hair 2 is not and stays 2.
    const struct {
        uint32_t (*value)(uint32_t, uint32_t, uint32_t);
        uint32_t index, race, profession, expected;
    } cases[] = {
        {ConstCharGetHairColorValue, 5, 0, 3, 5},   {ConstCharGetHairColorValue, 0, 1, 2, 7},
        {ConstCharGetHairColorValue, 7, 1, 2, 10},  {ConstCharGetHairColorValue, 2, 1, 2, 2},
        {ConstCharGetHairColorValue, 3, 2, 1, 11},  {ConstCharGetHairColorValue, 1, 1, 7, 1},
        {ConstCharGetHairColorValue, 15, 2, 9, 15}, {ConstCharGetSkinColorValue, 6, 1, 1, 13},
        {ConstCharGetSkinColorValue, 5, 1, 1, 5},   {ConstCharGetSkinColorValue, 0, 2, 5, 11},
        {ConstCharGetSkinColorValue, 4, 1, 8, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.value(c.index, c.race, c.profession))
            << c.index << " " << c.race << " " << c.profession;
    EXPECT_ASSERT(ConstCharGetHairColorValue(0, 1, 0), "profession");
    EXPECT_ASSERT(ConstCharGetSkinColorValue(0, 3, 1), "chapter < 3");
}

// Each call breaks one argument and names the condition expected to stop it. Profession 0 and
// professions from 11 up are refused by separate conditions, so their texts differ.
TEST(CharAppearance, ContractAssertions) {
    uint32_t local, chapter;
    EXPECT_ASSERT(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_ASSERT(ConstCharGetAppearanceCount(0, 3, 1, 0), "chapter < 3");
    EXPECT_ASSERT(ConstCharGetAppearanceCount(0, 0, 0, 0), "profession");
    EXPECT_ASSERT(ConstCharGetAppearanceCount(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(ConstCharGetAppearanceCount(0, 0, 1, 2), "sex <= 1");
    EXPECT_ASSERT(ConstCharGetStyleCount1(0), "profession");
    EXPECT_ASSERT(ConstCharGetStyleCount7(11), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(ConstCharGetStyleCount2(1, 2), "sex <= 1");
    EXPECT_ASSERT(ConstCharSplitAppearance1(0, 0, &local, &chapter), "profession");
    EXPECT_ASSERT(ConstCharSplitAppearance2(0, 12, &local, &chapter, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(ConstCharJoinAppearance1(0, 3, 1), "chapter < 3");
    EXPECT_ASSERT(ConstCharGetAppearanceDefault(0, 1, 1, 2), "sex <= 1");
    EXPECT_ASSERT(ConstCharGetMercenaryHero(8), "id < 8");
}

TEST(CharAppearance, MercenaryHeroes) {
    // Slots 0 to 7 map to the consecutive values 28 to 35.
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(28 + slot, ConstCharGetMercenaryHero(slot));
}

TEST(CharAppearance, WeeklyRotationsFromJuneFourth2001) {
    // 2001-06-04 15:00 UTC.
    const uint64_t start = (uint64_t(CHAR_WEEK_START_MINUTES) + 210379680) * 600000000;
    // File time counts units of 100 nanoseconds, so a minute is 600000000 of them. The 210379680
    // above is the minutes from 1601 to 2001: 146097 days of 1440 minutes. The casts to 64 bits
    // keep the products from overflowing.
    const uint64_t week = uint64_t(CHAR_WEEK_MINUTES) * 600000000;
    Testing::FakeClock clock(0x12340, start);
    // Fatal, because the expectations below mean nothing unless the fake clock lands exactly on
    // the first week's first minute.
    ASSERT_EQ(CHAR_WEEK_START_MINUTES, TimeGetMinutes2001());
    EXPECT_EQ(12u, ConstCharGetWeeklyEvent());
    EXPECT_EQ(28u, ConstCharGetWeeklyEvent2());
    // One minute before the border still belongs to the first week; the next step moves to the
    // border itself.
    clock.SetFileTime(start + week - 600000000);
    EXPECT_EQ(12u, ConstCharGetWeeklyEvent());
    clock.SetFileTime(start + week);
    EXPECT_EQ(130u, ConstCharGetWeeklyEvent());
    EXPECT_EQ(9u, ConstCharGetWeeklyEvent2());
    // After nine weeks the first rotation is back at its starting value, while the second gives a
    // value not seen so far, so the two do not share a cycle.
    clock.SetFileTime(start + 9 * week);
    EXPECT_EQ(12u, ConstCharGetWeeklyEvent());
    EXPECT_EQ(92u, ConstCharGetWeeklyEvent2());
    // Before the first week the unsigned difference wraps: 2^32 - 1 minutes is week 426095.
    clock.SetFileTime(start - 600000000);
    EXPECT_EQ(130u, ConstCharGetWeeklyEvent());
    EXPECT_EQ(6u, ConstCharGetWeeklyEvent2());
}

}  // namespace
