/*
 * Pins down the table of fix-up rules and the lookup over it, which need no text context. Rules
 * are stored in ascending order of tag hash, and several rules may share a hash when they differ
 * in language or position. Lookup returns the first rule of a hash that fits the query, so the
 * order among equal hashes matters as much as the sorting. The last test ties the hashes back to
 * the tag names that appear in texts.
 */
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFixup.h"
#include "Testing/Testing.h"

namespace {

TEST(TextFixupTableTest, HoldsFiftyNineRulesSortedByHash) {
    const TextFixupEntry* rules = TextFixupGetRules();
    // Equal neighbours are allowed, because one tag can have a rule per language: 0x33A5EAC2 fills
    // rules 13 to 16.
    for (uint32_t i = 1; i < TEXT_FIXUP_RULES; ++i)
        EXPECT_LE(rules[i - 1].fixup, rules[i].fixup) << i;
    EXPECT_EQ(0x0477E01Au, rules[0].fixup);
    EXPECT_EQ(0xF86832CCu, rules[TEXT_FIXUP_RULES - 1].fixup);
}

// Comparing index by index also fixes the order of rules with equal hashes. Swapping two of them
// would still pass the sorting test but could change which one a lookup returns.
TEST(TextFixupTableTest, EveryRuleHoldsItsLanguageCodeHashAndPosition) {
    // {language, fix-up code, word hash, position} of each rule in stored order; 18 is every
    // language and position 2 either position.
    const struct {
        uint32_t language;
        uint32_t code;
        uint32_t hash;
        // Position 0 matches a tag that directly follows a word, and 1 matches a tag elsewhere, as
        // the lookups in the next test show.
        uint32_t position;
    } expected[] = {
        {18, 4, 0x0477E01A, 1}, {18, 4, 0x0B81B762, 1}, {18, 4, 0x0C5AEFEC, 1}, {18, 4, 0x0EE05402, 1},
        {4, 3, 0x0EE05432, 0},  {3, 3, 0x0EE05432, 0},  {1, 6, 0x0F42F2A2, 2},  {3, 5, 0x16B35BF5, 2},
        {18, 4, 0x1BFFDE88, 1}, {18, 4, 0x25A194EB, 1}, {3, 5, 0x2BF9BD5E, 2},  {0, 5, 0x2D1887E4, 2},
        {18, 4, 0x2F8DE7BE, 1}, {5, 3, 0x33A5EAC2, 0},  {0, 3, 0x33A5EAC2, 0},  {2, 3, 0x33A5EAC2, 0},
        {3, 3, 0x33A5EAC2, 0},  {4, 3, 0x37CA9163, 0},  {18, 4, 0x41CD9892, 1}, {18, 1, 0x45FB21B0, 2},
        {1, 6, 0x46E6B73D, 2},  {3, 3, 0x47988030, 0},  {5, 5, 0x47988080, 2},  {2, 5, 0x47988080, 2},
        {4, 5, 0x47988080, 2},  {18, 4, 0x48D633B8, 2}, {4, 3, 0x5B0236BF, 0},  {3, 5, 0x5EAF9055, 2},
        {5, 5, 0x66DDF346, 2},  {18, 1, 0x69D5F712, 2}, {4, 3, 0x6E0D3F25, 0},  {4, 3, 0x6F0D9D1D, 0},
        {1, 6, 0x733972C1, 2},  {3, 3, 0x7754090C, 0},  {18, 1, 0x782D2CF2, 2}, {3, 5, 0x7A253792, 2},
        {18, 4, 0x7E23DCAA, 1}, {18, 2, 0x81FF8DB2, 0}, {3, 5, 0x820B988D, 2},  {3, 5, 0x86A175A2, 2},
        {18, 1, 0x9439A742, 2}, {3, 3, 0x9BB7CEB3, 0},  {18, 4, 0x9BB7CEB3, 1}, {18, 4, 0x9F439ECD, 2},
        {2, 5, 0x9FAFBBCC, 2},  {18, 4, 0x9FFDDB59, 1}, {5, 3, 0xAF66AC63, 0},  {3, 5, 0xB3910700, 2},
        {0, 5, 0xC067241E, 2},  {2, 3, 0xCFDDB272, 0},  {18, 4, 0xD2D31168, 1}, {3, 5, 0xDBEFE72D, 2},
        {1, 6, 0xE55CD33A, 2},  {4, 5, 0xE7DD7DAA, 2},  {18, 3, 0xE87B47C7, 0}, {18, 0, 0xE87B47E7, 2},
        {1, 6, 0xF29C088E, 2},  {18, 3, 0xF327AD12, 0}, {2, 3, 0xF86832CC, 0},
    };
    // Adding or removing a rule without updating this list stops the build, and the loop below
    // cannot run past the end of the list.
    static_assert(sizeof(expected) / sizeof(expected[0]) == TEXT_FIXUP_RULES);
    const TextFixupEntry* rules = TextFixupGetRules();
    for (uint32_t i = 0; i < TEXT_FIXUP_RULES; ++i) {
        EXPECT_EQ(expected[i].language, rules[i].language) << "rule " << i;
        EXPECT_EQ(expected[i].code, uint32_t(rules[i].type)) << "rule " << i;
        EXPECT_EQ(expected[i].hash, rules[i].fixup) << "rule " << i;
        EXPECT_EQ(expected[i].position, rules[i].position) << "rule " << i;
    }
}

// Hash 0x9BB7CEB3 has two rules: 41 is for German after a word, 42 for every language elsewhere.
// German after a word therefore finds 41 and French elsewhere finds 42, but French after a word
// fits neither and gets null. The unknown hash 0x12345678 lies between rules 6 and 7, so a gap
// inside the table is tried as well as both ends.
TEST(TextFixupTableTest, LookupTakesTheFirstRuleOfTheHashThatMatches) {
    const TextFixupEntry* rules = TextFixupGetRules();
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_GERMAN, FIXUP_POSITION_AFTER_WORD));
    EXPECT_EQ(&rules[42], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_ELSEWHERE));
    EXPECT_EQ(nullptr, TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_AFTER_WORD));
    // A query for any language or any position matches the first rule of the hash.
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_AFTER_WORD));
    // Asking for any language still leaves the position to be matched, so rule 41 is skipped here.
    EXPECT_EQ(&rules[42], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ELSEWHERE));
    EXPECT_EQ(&rules[13], TextFixupLookup(FIXUP_S, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    // French passes over rules 13 and 14, which belong to languages 5 and 0, and stops at 15.
    EXPECT_EQ(&rules[15], TextFixupLookup(FIXUP_S, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_ANY));
    // Hashes of no rule, below the first and above the last.
    EXPECT_EQ(nullptr, TextFixupLookup(0x12345678, TEXT_LANGUAGE_ENGLISH, FIXUP_POSITION_ANY));
    EXPECT_EQ(nullptr, TextFixupLookup(0x00000001, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    EXPECT_EQ(nullptr, TextFixupLookup(0xFFFFFFFF, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
}

// Each constant must equal the hash of its tag's name, otherwise a tag read from a text would not
// find its rules. Three of the names end in a quote character, which is part of what is hashed.
TEST(TextFixupTableTest, TagIdsAreTheHashesOfTheTagNames) {
    const struct {
        const char16_t* name;
        uint32_t fixup;
    } tags[] = {
        {u"sep", FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR},
        {u"lbracket", FIXUP_LBRACKET},
        {u"rbracket", FIXUP_RBRACKET},
        {u"null", FIXUP_NULL},
        {u"f:\"", FIXUP_SEX_QUOTED},
        {u"\"", FIXUP_PLURAL_QUOTED},
        {u"pl:\"", FIXUP_PLURAL_PL_QUOTED},
        {u"plur", FIXUP_PLUR},
        {u"sing", FIXUP_SING},
        {u"m", FIXUP_M},
        {u"f", FIXUP_F},
        {u"n", FIXUP_N},
        {u"p", FIXUP_P},
        {u"pm", FIXUP_PM},
        {u"pf", FIXUP_PF},
        {u"pn", FIXUP_PN},
        {u"proper", FIXUP_PROPER},
        {u"u", FIXUP_U},
        {u"nosep", FIXUP_NOSEP},
        {u"masc_lgnfzx", FIXUP_SPEAKER_MALE},
        {u"femalez043oz", FIXUP_SPEAKER_FEMALE},
        {u"b", FIXUP_B},
        {u"s", FIXUP_S},
        {u"the", FIXUP_THE},
        {u"an", FIXUP_AN},
        {u"x", FIXUP_X},
        {u"al", FIXUP_AL},
        {u"un", FIXUP_UN},
        {u"le", FIXUP_LE},
        {u"e", FIXUP_E},
        {u"en", FIXUP_EN},
        {u"er", FIXUP_ER},
        {u"der", FIXUP_DER},
        {u"den", FIXUP_DEN},
        {u"dem", FIXUP_DEM},
        {u"des", FIXUP_DES},
        {u"ein", FIXUP_EIN},
        {u"einen", FIXUP_EINEN},
        {u"einem", FIXUP_EINEM},
        {u"eines", FIXUP_EINES},
        {u"_", FIXUP_UNDERSCORE},
        {u"a", FIXUP_A},
        {u"i", FIXUP_I},
        {u"hi", FIXUP_HI},
        {u"il", FIXUP_IL},
        {u"es", FIXUP_ES},
        {u"el", FIXUP_EL},
        {u"이가", FIXUP_KO_I_GA},
        {u"은는", FIXUP_KO_EUN_NEUN},
        {u"을를", FIXUP_KO_EUL_REUL},
        {u"과와", FIXUP_KO_GWA_WA},
        {u"으로로", FIXUP_KO_EURO_RO},
    };
    // The message prints the name because two differing hashes would not tell which tag failed.
    for (const auto& tag : tags)
        EXPECT_EQ(tag.fixup, StrHashI(tag.name, 0xFFFFFFFF))
            << ::testing::PrintToString(std::u16string(tag.name));
    // Every rule is one of these tags.
    const TextFixupEntry* rules = TextFixupGetRules();
    // This is the opposite direction: a rule whose hash belongs to no listed tag fails. The 59
    // rules hold 52 different hashes, as many as there are tags, since one hash is shared by four
    // rules, one by three and two by two each. A new rule for a new tag therefore needs a row in
    // the list above.
    for (uint32_t i = 0; i < TEXT_FIXUP_RULES; ++i) {
        bool named = false;
        for (const auto& tag : tags)
            named = named || tag.fixup == rules[i].fixup;
        EXPECT_TRUE(named) << "rule " << i;
    }
}

}  // namespace
