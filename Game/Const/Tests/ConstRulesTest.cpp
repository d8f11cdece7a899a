// The rules over the tables: scaling by rank, skill-bar conflicts, the enumerations, the choice
// of an embedded text's column and its conversion to the program's 8-bit text.
#include "Base/Os/Locale.h"
#include "Game/Const/Const.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The expected values follow min + (max - min) * rank / 15, with the step rounded before it is
// added and the sum held at zero or above. Rank 12 from 10 to 30 gives 20 * 12 / 15 = 16, so 26.
// Ranks past 15 carry on along the same line: rank 21 from 10 to 40 gives 42, so 52.
TEST(ConstRules, SkillScaleRoundsTheSingleFloatStepHalfAwayFromZero) {
    struct Case {
        uint32_t rank;
        int32_t min, max;
        uint32_t expected;
    };
    // The cases 7 and 8 sit on either side of a half, 0.467 and 0.533. A whole number over 15
    // never lands exactly on one. The case -8 rounds to -1 and is then raised to 0.
    const Case cases[] = {
        {0, 5, 25, 5},    {15, 5, 25, 25},  {12, 10, 30, 26}, {3, 10, 0, 8},      {15, 5, -20, 0},
        {1, 0, 15, 1},    {1, 0, 7, 0},     {1, 0, 8, 1},     {1, 0, -8, 0},      {20, 0, 15, 20},
        {21, 10, 40, 52}, {5, -100, 50, 0}, {15, -5, -5, 0},  {7, 100, 100, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConstSkillScale(c.rank, c.min, c.max))
            << c.rank << " " << c.min << " " << c.max;
    // Negative steps round to the nearest integer as positive ones do: -22 / 15 -> -1, -23 / 15 -> -2.
    EXPECT_EQ(9u, ConstSkillScale(1, 10, -12));
    EXPECT_EQ(8u, ConstSkillScale(1, 10, -13));
}

TEST(ConstRules, SpecialSkillTypes) {
    std::vector<uint32_t> special;
    // The loop runs past 29, the highest type that the table test allows in a skill row, so larger
    // types must be refused too. Ascending order lets the result be compared without sorting.
    for (uint32_t type = 0; type < 40; ++type) {
        if (ConstSkillTypeIsSpecial(type))
            special.push_back(type);
    }
    EXPECT_EQ((std::vector<uint32_t>{3, 15, 16, 20}), special);
}

// A hand-made skill table: the rule reads only flags and the title byte.
class HotkeyConflicts : public ::testing::Test {
protected:
    // These are both row indexes in m_table and skill ids. COUNTED_FIRST starts a run of five
    // rows, 4 to 8, which is why TITLE5 begins at 9. PLAIN doubles as the filler for bar slots
    // that must not matter.
    static constexpr uint32_t PLAIN = 0, TWO_SLOTS = 1, LIMITED = 2, LIMITED2 = 3, COUNTED_FIRST = 4,
                              TITLE5 = 9, TITLE6 = 10, SKILLS = 11;
    void SetUp() override {
        for (uint32_t i = 0; i < SKILLS; ++i) {
            m_table[i] = ConstSkill{};
            m_table[i].id = i;
            // Title 0 is a real title, so a zeroed row would carry one. TITLE_COUNT stands for no
            // title.
            m_table[i].title = uint8_t(TITLE_COUNT);
        }
        m_table[TWO_SLOTS].flags = SKILL_FLAG_TWO_SLOTS;
        m_table[LIMITED].flags = m_table[LIMITED2].flags = SKILL_FLAG_BAR_LIMIT;
        for (uint32_t i = COUNTED_FIRST; i < COUNTED_FIRST + 5; ++i)
            m_table[i].flags = SKILL_FLAG_BAR_COUNTED;
        m_table[TITLE5].title = 5;
        m_table[TITLE6].title = 6;
    }
    // The result is a bit mask in which bit n stands for bar slot n, so 0x04 is slot 2 and 0x80
    // slot 7. The callers pass eight entries, one for each bit.
    uint8_t Conflicts(uint32_t skill, uint32_t hotkey, std::vector<uint32_t> bar) {
        return ConstSkillGetHotkeyConflictsIn(m_table, SKILLS, skill, hotkey, bar.data());
    }
    ConstSkill m_table[SKILLS];
};

TEST_F(HotkeyConflicts, TheSameSkillConflictsUnlessItMayStandTwice) {
    const uint32_t P = PLAIN;
    EXPECT_EQ(0x04, Conflicts(LIMITED, 2, {P, P, LIMITED, P, P, P, P, P})) << "even as the target slot";
    EXPECT_EQ(0x04, Conflicts(LIMITED, 5, {P, P, LIMITED, P, P, P, P, P}));
    EXPECT_EQ(0x00, Conflicts(TWO_SLOTS, 5, {P, P, TWO_SLOTS, P, P, P, P, P}));
    // None of the bar's skills shares an id, a flag or a title rule with the plain skill, so the
    // mixed bar gives an empty mask.
    EXPECT_EQ(0x00, Conflicts(PLAIN, 1, {TITLE5, TITLE6, LIMITED, 3, 4, 5, 6, 7}));
}

TEST_F(HotkeyConflicts, LimitedSkillsConflictOutsideTheTargetSlot) {
    const uint32_t P = PLAIN;
    // The two limited skills have different ids, so the same-skill rule cannot be what sets bit 3
    // here.
    EXPECT_EQ(0x08, Conflicts(LIMITED2, 0, {P, P, P, LIMITED, P, P, P, P}));
    // With slot 3 as the target, the limited skill there is about to be replaced and no longer
    // counts against the new one.
    EXPECT_EQ(0x00, Conflicts(LIMITED2, 3, {P, P, P, LIMITED, P, P, P, P}));
}

TEST_F(HotkeyConflicts, CountedSkillsConflictFromTheThirdDownward) {
    const uint32_t P = PLAIN, C = COUNTED_FIRST;
    // Counting runs from slot 7 down. Slots 7 and 6 hold the first two counted skills and are let
    // through, slots 5 and 4 are the third and fourth, and bits 5 and 4 make 0x30. Counting upward
    // would report slots 6 and 7 instead.
    EXPECT_EQ(0x30, Conflicts(C + 4, 0, {P, P, P, P, C, C + 1, C + 2, C + 3}));
    EXPECT_EQ(0x00, Conflicts(C + 4, 0, {P, P, P, P, P, P, C + 2, C + 3}));
    // The target slot does not count.
    EXPECT_EQ(0x10, Conflicts(C + 4, 5, {P, P, P, P, C, C + 1, C + 2, C + 3}));
}

TEST_F(HotkeyConflicts, TitlesFiveAndSixExcludeEachOther) {
    const uint32_t P = PLAIN;
    EXPECT_EQ(0x02, Conflicts(TITLE5, 0, {P, TITLE6, P, P, P, P, P, P}));
    EXPECT_EQ(0x80, Conflicts(TITLE6, 0, {P, P, P, P, P, P, P, TITLE5}));
    EXPECT_EQ(0x00, Conflicts(TITLE5, 0, {P, P, P, P, P, P, P, P}));
}

TEST_F(HotkeyConflicts, IdsPastTheTableAssert) {
    const uint32_t P = PLAIN;
    EXPECT_ASSERT(Conflicts(SKILLS, 0, {P, P, P, P, P, P, P, P}), "skill < arrsize(s_skill)");
    EXPECT_ASSERT(Conflicts(P, 0, {P, P, P, P, P, P, P, SKILLS}), "hotkeySkills[hotkey] < arrsize(s_skill)");
    // The bad id sits in the target slot itself, so the range check has to come before that slot
    // is passed over.
    EXPECT_ASSERT(Conflicts(P, 0, {SKILLS, P, P, P, P, P, P, P}), "hotkeySkills[hotkey] < arrsize(s_skill)");
}

TEST(ConstRules, AttributesEnumerateByProfession) {
    uint32_t cursor = 0;
    std::vector<uint32_t> found;
    for (uint32_t id; (id = ConstAttribEnumByProfession(7, &cursor)) != ATTRIB_COUNT;)
        found.push_back(id);
    // The enumeration's order is not part of the rule, so the ids are sorted before they are
    // compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<uint32_t>{29, 30, 31, 35}), found);
    EXPECT_EQ(ATTRIB_COUNT, ConstAttribEnumByProfession(7, &cursor)) << "stays at the end";

    // Every attribute comes out under its own profession exactly once.
    std::vector<uint32_t> all;
    // The range goes one past each end of the professions 1 to 11 that attribute rows may name.
    for (uint32_t profession = 0; profession <= 12; ++profession) {
        cursor = 0;
        for (uint32_t id; (id = ConstAttribEnumByProfession(profession, &cursor)) != ATTRIB_COUNT;) {
            EXPECT_EQ(profession, ConstAttribGetProfession(id));
            all.push_back(id);
        }
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ATTRIB_COUNT, all.size());
    // The size alone would let a duplicate hide a lost attribute. After sorting, equal ids would
    // be neighbours, so the two checks together rule that out.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
}

TEST(ConstRules, CreditsCategoryWithoutRowsLeavesTheCursorAtTheInsertionPoint) {
    // Find the rows of the categories around the first empty one.
    uint32_t rowsBefore = 0, empty = 0;
    for (uint32_t category = 0;; ++category) {
        uint32_t cursor = 0;
        uint32_t rows = 0;
        while (ConstCreditsEnum(category, &cursor))
            ++rows;
        // Category 0 may be empty without ending the search, because an insertion point of 0 could
        // not be told from an untouched cursor.
        if (!rows && category > 0) {
            empty = category;
            break;
        }
        rowsBefore += rows;
    }
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, ConstCreditsEnum(empty, &cursor));
    EXPECT_EQ(rowsBefore, cursor);
    uint32_t past = 0;
    EXPECT_EQ(nullptr, ConstCreditsEnum(1000, &past));
    // A category above all others leaves the cursor after the last row, so this is also the
    // table's row count.
    EXPECT_EQ(209u, past);
}

// The locale seam: the code page follows LC_CTYPE, the language LC_MESSAGES.
struct ColumnCase {
    const char* ctype;
    const char* messages;
    uint32_t column;
};

TEST(ConstRules, EmbeddedTextColumnFollowsCodePageAndLanguage) {
    // LC_ALL takes precedence over the single categories, so a value from the machine running the
    // test would hide the pairs set below.
    Testing::EnvScope all("LC_ALL", nullptr);
    Testing::EnvScope lang("LANG", nullptr);
    // A language gets its own column only when the code page can show it. Russian messages with a
    // Russian code page give column 10, while Polish messages with that page fall back to column
    // 0.
    const ColumnCase cases[] = {
        {"fr_FR.UTF-8", "fr_FR.UTF-8", 2}, {"fr_FR.UTF-8", "ko_KR.UTF-8", 0},
        {"ko_KR.UTF-8", "ko_KR.UTF-8", 1}, {"de_DE.UTF-8", "de_DE.UTF-8", 3},
        {"it_IT.UTF-8", "it_IT.UTF-8", 4}, {"es_ES.UTF-8", "es_ES.UTF-8", 5},
        {"zh_TW.UTF-8", "zh_TW.UTF-8", 6}, {"zh_CN.UTF-8", "zh_CN.UTF-8", 7},
        {"zh_CN.UTF-8", "zh_TW.UTF-8", 0}, {"ja_JP.UTF-8", "ja_JP.UTF-8", 8},
        {"pl_PL.UTF-8", "pl_PL.UTF-8", 9}, {"ru_RU.UTF-8", "ru_RU.UTF-8", 10},
        {"ru_RU.UTF-8", "pl_PL.UTF-8", 0}, {"en_US.UTF-8", "en_US.UTF-8", 0},
        {"ja_JP.UTF-8", "fr_FR.UTF-8", 0}, {"pl_PL.UTF-8", "de_DE.UTF-8", 0},
    };
    for (const ColumnCase& c : cases) {
        Testing::EnvScope ctype("LC_CTYPE", c.ctype);
        Testing::EnvScope messages("LC_MESSAGES", c.messages);
        EXPECT_EQ(c.column, ConstTxtEmbColumn(OsGetCodePageClass(), OsGetUserLanguage()))
            << c.ctype << " / " << c.messages;
        // ConstTxtEmbGet takes no column and must reach the same one from the locale by itself, so
        // this has to run while both scopes are alive.
        EXPECT_STREQ(ConstTxtEmbGetUtf8(13, c.column), ConstTxtEmbGet(13));
    }
}

// Converts with iconv to give an independent answer for the program's own conversion. The checks
// are EXPECT because ASSERT can only be used in functions that return void.
std::string IconvToUtf8(uint32_t codePage, const char* bytes) {
    iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    EXPECT_NE(iconv_t(-1), cd);
    // Each source character takes at least one byte and at most four in UTF-8, so this buffer
    // cannot run out.
    std::string out(strlen(bytes) * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes);
    size_t inLeft = strlen(bytes), outLeft = out.size();
    char* outPtr = out.data();
    EXPECT_NE(size_t(-1), iconv(cd, &in, &inLeft, &outPtr, &outLeft)) << bytes;
    iconv_close(cd);
    // iconv lowers outLeft by the bytes it wrote. For "OK" the buffer has 12 bytes, 10 are left,
    // and the string is cut to 2.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(ConstRules, EmbeddedTextsKeepTheirCodePageAndAreHandedOutAsUtf8) {
    // Row 57's apostrophe is 0x92 in Windows-1252 and U+2019 once converted.
    const ConstTextEmb* row = ConstTxtEmbGetRow(57);
    for (const uint32_t column : {0u, 2u}) {
        // The hex escape ends at the s only because s is not a hex digit. A letter from a to f
        // there would be read as part of the escape.
        EXPECT_NE(nullptr, strstr(row->text[column], "System\x92s")) << column;
        EXPECT_NE(nullptr, strstr(ConstTxtEmbGetUtf8(57, column), "System\xE2\x80\x99s")) << column;
    }
    // Every column converts as the C library's converter converts its code page.
    for (uint32_t i = 0; i < TEXTEMBS; ++i) {
        EXPECT_EQ(i, ConstTxtEmbGetRow(i)->id);
        for (uint32_t column = 0; column < TEXTEMB_COLUMNS; ++column) {
            EXPECT_EQ(IconvToUtf8(ConstTxtEmbCodePage(column), ConstTxtEmbGetRow(i)->text[column]),
                      ConstTxtEmbGetUtf8(i, column))
                << i << " " << column;
        }
    }
    EXPECT_STREQ("OK", ConstTxtEmbGetUtf8(13, 0));
    EXPECT_STREQ("Cancel send:%u", ConstTxtEmbGetUtf8(50, 0));
    EXPECT_STREQ("Downloading %u.%uMB (%uKB/sec)", ConstTxtEmbGetUtf8(17, 0));
    EXPECT_STREQ(
        "Unable To Open Archive File\n\nVarnholt is unable to access its archive file %S. Please verify that "
        "this file is accessible and writeable, and that no other program is currently using it.",
        ConstTxtEmbGetUtf8(10, 0));
    for (uint32_t column = 0; column < TEXTEMB_COLUMNS; ++column)
        EXPECT_STREQ("&View results", ConstTxtEmbGetUtf8(71, column));
    // The two web sites are example addresses.
    EXPECT_NE(nullptr, strstr(ConstTxtEmbGetUtf8(38, 0), ".example/"));
    EXPECT_NE(nullptr, strstr(ConstTxtEmbGetUtf8(39, 0), ".example/"));
}

TEST(ConstTournament, KindChoosesTheTextAndTheNumbersFollow) {
    // The coded-text builders write into the text context of the thread's property context.
    Testing::PropScope context;
    // Kinds 0 to 4 have texts of their own. Kind 5 and the largest value both give 73496, so an
    // unknown kind still yields a text.
    const std::pair<uint32_t, TextId> kinds[] = {{0, 73504}, {1, 73499}, {2, 73500},         {3, 73501},
                                                 {4, 73497}, {5, 73496}, {0xFFFFFFFF, 73496}};
    for (const auto& [kind, text] : kinds) {
        // Both sides are held as strings, so the comparison is by content and not by pointer.
        const std::u16string got = ConstTournamentFormatText({kind, 12, 34});
        EXPECT_EQ(
            std::u16string(TextEncode(text, TEXT_PARAM_NUM1, 12u, TEXT_PARAM_NUM2, 34u, TEXT_PARAM_END)), got)
            << kind;
    }
}

}  // namespace
