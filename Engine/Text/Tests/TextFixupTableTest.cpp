#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFixup.h"
#include "Testing/Testing.h"

namespace {

TEST(TextFixupTableTest, HoldsFiftyNineRulesSortedByHash) {
    const TextFixupEntry* rules = TextFixupGetRules();
    for (uint32_t i = 1; i < TEXT_FIXUP_RULES; ++i)
        EXPECT_LE(rules[i - 1].fixup, rules[i].fixup) << i;
    EXPECT_EQ(0x0477E01Au, rules[0].fixup);
    EXPECT_EQ(0xF86832CCu, rules[TEXT_FIXUP_RULES - 1].fixup);
}

TEST(TextFixupTableTest, LookupTakesTheFirstRuleOfTheHashThatMatches) {
    const TextFixupEntry* rules = TextFixupGetRules();
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_GERMAN, FIXUP_POSITION_AFTER_WORD));
    EXPECT_EQ(&rules[42], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_ELSEWHERE));
    EXPECT_EQ(nullptr, TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_AFTER_WORD));
    // A query for any language or any position matches the first rule of the hash.
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    EXPECT_EQ(&rules[41], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_AFTER_WORD));
    EXPECT_EQ(&rules[42], TextFixupLookup(0x9BB7CEB3, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ELSEWHERE));
    EXPECT_EQ(&rules[13], TextFixupLookup(FIXUP_S, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    EXPECT_EQ(&rules[15], TextFixupLookup(FIXUP_S, TEXT_LANGUAGE_FRENCH, FIXUP_POSITION_ANY));
    // Hashes of no rule, below the first and above the last.
    EXPECT_EQ(nullptr, TextFixupLookup(0x12345678, TEXT_LANGUAGE_ENGLISH, FIXUP_POSITION_ANY));
    EXPECT_EQ(nullptr, TextFixupLookup(0x00000001, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
    EXPECT_EQ(nullptr, TextFixupLookup(0xFFFFFFFF, TEXT_LANGUAGE_ANY, FIXUP_POSITION_ANY));
}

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
    for (const auto& tag : tags)
        EXPECT_EQ(tag.fixup, StrHashI(tag.name, 0xFFFFFFFF))
            << ::testing::PrintToString(std::u16string(tag.name));
    // Every rule is one of these tags.
    const TextFixupEntry* rules = TextFixupGetRules();
    for (uint32_t i = 0; i < TEXT_FIXUP_RULES; ++i) {
        bool named = false;
        for (const auto& tag : tags)
            named = named || tag.fixup == rules[i].fixup;
        EXPECT_TRUE(named) << "rule " << i;
    }
}

}  // namespace
