/*
 * Exercises the skill text and rule helpers: type labels, quarter-second times, descriptions,
 * title ranks and whether a skill may be used. The fixture puts an editable row in place of one
 * skill of the constant table, so a test changes that row's columns and then calls a helper with
 * the skill's number. Coded texts are compared as printed trees, where 4(#1) is text 4 with the
 * number 1.
 */
#include "Game/Ui/Game/GmSkHelpers.h"

#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/CodedTree.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected log messages spell this number out, so a change here must be made there too.
constexpr uint32_t kSkill = 7;

// Starts each test from a copy of a table row with flags cleared, attribute 3 and no title. The
// row is registered by address, so edits to m_row after SetUp reach the helpers without
// registering it again.
class GmSkHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs.Start();
        m_row = *ConstSkillGet(kSkill);
        m_row.flags = 0;
        m_row.flagWords[3] = 0;
        m_row.selector[0] = 0;
        m_row.selector[1] = 0;
        m_row.attribute = 3;
        // The count itself, one past the last title, means no title; ATTRIB_COUNT does the same
        // for attributes.
        m_row.title = TITLE_COUNT;
        ConstSkillSetRowForTest(kSkill, &m_row);
    }
    void TearDown() override {
        // The override points into this object, so it has to be withdrawn before the fixture is
        // destroyed.
        ConstSkillSetRowForTest(kSkill, nullptr);
        m_prefs.Stop();
    }
    Testing::PropScope m_props;
    PrefTesting::PrefScope m_prefs;
    ConstSkill m_row{};
};

// The first two rows differ only in the preference: an elite half-range skill of type 4 reads
// 71977 with it and 949 without, but 948 either way once variants are dropped. For type 14 the
// attack flags and combo state still choose the label then: flags 8 give 927 with state 1 and 929
// with state 2.
TEST_F(GmSkHelpersTest, TypeLabelsFollowTypeVariantsAndTheConcisePreference) {
    struct Case {
        uint32_t type;
        uint32_t flags;
        uint32_t attackCompat;
        uint32_t comboState;
        uint32_t profession;
        uint32_t title;
        bool concise;
        TextId label;
        TextId omitted;  // with the variants dropped
    };
    const Case cases[] = {
        {4, SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE, 0, 0, 0, 48, true, 71977, 948},
        {4, SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE, 0, 0, 0, 48, false, 949, 948},
        {4, SKILLFLAG_TOUCH, 0, 0, 0, 48, true, 64891, 948},
        {17, 0, 0, 0, 0, 48, true, 1, 1},
        {18, SKILLFLAG_ELITE, 0, 0, 0, 48, true, 1, 1},
        {1, SKILLFLAG_ELITE, 0, 0, 0, 48, true, 34036, 34036},
        {6, 0x800000 | SKILLFLAG_TOUCH, 0, 0, 0, 48, true, 92313, 92313},
        {6, 0x800000 | SKILLFLAG_ELITE, 0, 0, 0, 48, true, 92312, 92313},
        {14, SKILLFLAG_HALF_RANGE, 2, 0, 0, 48, true, 64883, 915},
        {14, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, 64, 0, 0, 48, true, 71974, 36632},
        {14, 0, 185, 0, 0, 48, true, 919, 919},
        {14, SKILLFLAG_ELITE, 8, 1, 0, 48, true, 928, 927},
        {14, 0, 8, 2, 0, 48, true, 929, 929},
        {14, 0, 8, 3, 0, 48, true, 925, 925},
        {14, 0, 185, 2, 0, 48, true, 919, 919},
        {22, SKILLFLAG_ELITE, 0, 0, 2, 40, true, 73527, 73526},
        {22, 0, 0, 0, 8, 48, true, 934, 934},
        {25, SKILLFLAG_ELITE, 0, 0, 0, 48, true, 955, 954},
    };
    for (const Case& c : cases) {
        m_row.type = c.type;
        m_row.flags = c.flags;
        m_row.flagWords[3] = c.attackCompat;
        m_row.selector[0] = uint8_t(c.comboState);
        m_row.profession = uint8_t(c.profession);
        m_row.title = uint8_t(c.title);
        PrefSetFlag(GM_SK_PREF_CONCISE, c.concise);
        EXPECT_EQ(GmSkGetTypeTextId(kSkill, false), c.label) << c.type << " " << c.flags;
        EXPECT_EQ(GmSkGetTypeTextId(kSkill, true), c.omitted) << c.type << " " << c.flags;
    }
}

TEST_F(GmSkHelpersTest, CombinationsWithoutALabelAreLoggedAndShowTheFallback) {
    struct Case {
        uint32_t type;
        uint32_t attackCompat;
        uint32_t comboState;
        uint32_t profession;
        const char* log;
    };
    // Attack flags 2 do have a label without a combo state (915 in the test above), so the third
    // row fails only through state 1, and its message names both columns.
    const Case cases[] = {
        {99, 0, 0, 0, "There is no string to describe skill 7's type."},
        {14, 3, 0, 0,
         "There is no string to describe an attack skill with attackCompat flags of 0x0003. (skill 7)"},
        {14, 2, 1, 0,
         "There is no string to describe an attack skill that provides combo state 1 and has attackCompat "
         "flags of "
         "0x0002. (skill 7)"},
        {22, 0, 0, 5,
         "There is no string to describe a global skill that is associated with profession 5 and title 48. "
         "(skill "
         "7)"},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        m_row.type = c.type;
        m_row.flagWords[3] = c.attackCompat;
        m_row.selector[0] = uint8_t(c.comboState);
        m_row.profession = uint8_t(c.profession);
        EXPECT_EQ(GmSkGetTypeTextId(kSkill, false), 3u) << c.type;
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
}

// The skill table is built so that every row has a label and one place in the lists: no row logs
// a missing label or falls back to text 3 (which names an unknown person), and none names both an
// attribute and a title.
TEST_F(GmSkHelpersTest, EverySkillOfTheTableHasALabelAndAnAttributeOrATitle) {
    // One capture spans the whole loop, so the last check covers each row. Skill 7 is still the
    // fixture's row here, with the table's type but attribute 3 and no title.
    Testing::LogCapture log;
    for (uint32_t skill = 0; skill < SKILL_COUNT; ++skill) {
        EXPECT_NE(3u, GmSkGetTypeTextId(skill, false)) << skill;
        const ConstSkill* row = ConstSkillGet(skill);
        EXPECT_FALSE(row->attribute < ATTRIB_COUNT && row->title < TITLE_COUNT) << skill;
    }
    EXPECT_FALSE(log.Contains("There is no string to describe"));
}

// Even 0.01 s reads as one quarter, while 3.9 s, or 15.6 quarters, shows as 16 quarters: a plain 4
// without a fraction.
TEST_F(GmSkHelpersTest, QuarterSecondsShowAWholeNumberAndAFraction) {
    struct Case {
        float seconds;
        const char* tree;
        char16_t fraction;  // 0: none
    };
    const Case cases[] = {
        {0.01f, "8('?')", u'\u00bc'},
        {0.1f, "8('?')", u'\u00bc'},
        {0.25f, "8('?')", u'\u00bc'},
        {0.75f, "8('?')", u'\u00be'},
        {1.0f, "4(#1)", 0},
        {2.5f, "4(#2) + 8('?')", u'\u00bd'},
        {3.9f, "4(#4)", 0},
        // No time reads as the empty text; a time below zero is none either.
        {0.0f, "1", 0},
        {-1.0f, "1", 0},
    };
    for (const Case& c : cases) {
        const CodedString coded = GmSkFormatQuarterSeconds(c.seconds);
        EXPECT_EQ(Testing::CodedTree(coded), c.tree) << c.seconds;
        // The tree prints '?' for each fraction character and can't tell them apart, so the coded
        // text itself is searched; with fraction 0 none of the three may occur.
        const std::u16string words(coded);
        for (const char16_t f : {u'\u00bc', u'\u00bd', u'\u00be'})
            EXPECT_EQ(words.find(f) != std::u16string::npos, f == c.fraction) << c.seconds;
    }
}

// With 5 and 20 in param1 the number grows by one per rank up to 20 at rank 15. An attribute
// skill's range ends at 17, the value for rank 12. The outer text takes the type label, the
// description and the attribute line in that order.
TEST_F(GmSkHelpersTest, DescriptionsMarkOnlyScalingNumbersAndPickTheirLines) {
    m_row.type = 4;
    m_row.param1[0] = 5;  // scales: green range
    m_row.param1[1] = 20;
    m_row.param2[0] = 7;  // constant: a plain number
    m_row.param2[1] = 7;
    m_row.param3[0] = 0;
    m_row.param3[1] = 0;
    m_row.descriptions[0] = 500;
    m_row.descriptions[1] = 501;
    const std::string attrib = std::to_string(ConstAttribGetName(3));
    const std::string full = Testing::CodedTree(GmSkGetDescriptionRangeEx(kSkill, false));
    EXPECT_EQ(full, "876(948, 501([8('<c=#8fff8f>') + 859(#5, #2:17) + 8('</c>')], 4(#7), 4(#0)), 878(" +
                        attrib + "))")
        << full;
    // At one rank a scaling number is still marked but shows as one number.
    const std::string at = Testing::CodedTree(GmSkBuildDescription(kSkill, 15, 15, true));
    // Passing true picks descriptions[0], text 500; the range calls that pass false get
    // descriptions[1], text 501.
    EXPECT_EQ(at, "876(948, 500([8('<c=#8fff8f>') + 4(#20) + 8('</c>')], 4(#7), 4(#0)), 878(" + attrib + "))")
        << at;
    // A title skill ranges to 15 and names its title; type 17 has no label.
    m_row.title = 3;
    m_row.type = 17;
    const std::string title = std::to_string(ConstTitleGetClientData(3)->name);
    // Attribute 3 is still set, so this also shows that a title wins over an attribute.
    const std::string titled = Testing::CodedTree(GmSkGetDescriptionRangeEx(kSkill, false));
    EXPECT_EQ(titled,
              "877(501([8('<c=#8fff8f>') + 859(#5, #2:20) + 8('</c>')], 4(#7), 4(#0)), 97702(" + title + "))")
        << titled;
    // No attribute, or a type-8 skill, has an empty attribute line.
    m_row.title = TITLE_COUNT;
    m_row.attribute = ATTRIB_COUNT;
    EXPECT_EQ(Testing::CodedTree(GmSkGetAttributeName(kSkill)), "1");
    m_row.attribute = 3;
    m_row.type = 8;
    EXPECT_NE(Testing::CodedTree(GmSkGetDescriptionRangeEx(kSkill, true)).find(", 1)"), std::string::npos);
}

// The rank is value x 30 / scale, capped at 15: 3 x 30 / 10 = 9, while 100 gives 300 and is cut to
// 15. The tier is an index, so with three tiers 3 is already out of range.
TEST(GmSkTitleRankTest, RanksComeFromTheTierAndBadRecordsRankZero) {
    struct Case {
        uint32_t scale;
        uint32_t tier;
        uint32_t tierCount;
        uint32_t tierFlags;
        uint32_t value;
        uint32_t rank;
    };
    const Case cases[] = {
        {10, 0, 3, 0, 3, 9},          {10, 2, 3, 0, 100, 15},  // capped
        {1, 0, 1, 0, 0x10000000, 15},                          // value x 30 would wrap in 32 bits
        {0, 0, 1, 0, 5, 0},                                    // no scale
        {10, 3, 3, 0, 5, 0},                                   // a tier the server never sent
        {10, 0, 1, 1, 5, 0},                                   // a decimal tier
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(GmSkTitleRank(c.scale, c.tier, c.tierCount, c.tierFlags, c.value), c.rank) << c.value;
        EXPECT_EQ(log.Count(2) != 0, c.rank == 0) << c.value;
    }
}

TEST_F(GmSkHelpersTest, SkillZeroAndSkillsOutsideAMapMayBeUsed) {
    EXPECT_EQ(GmSkCanUseInMap(0), 1u);
    // The fixture enters no map, so neither of these flags, which a map's row can bar, stops the
    // skill.
    m_row.flags = 0x80000 | SKILLFLAG_ELITE;
    EXPECT_EQ(GmSkCanUseInMap(kSkill), 1u);
    EXPECT_FLOAT_EQ(GmSkGetTimeSeconds(kSkill), m_row.activation);
}

}  // namespace
