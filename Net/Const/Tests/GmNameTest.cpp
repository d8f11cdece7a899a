/*
 * Tests name tidying, the name and tag validators and the tables behind them. Most cases go
 * through Validate, which runs one of the validators on a local buffer and returns the copy, the
 * failure bits and the room left. Failure bits are usually compared for equality, so an extra bit
 * fails a test just as a missing one does. The last tests cover the assertions and the tables,
 * including the first index past their end.
 */
#include <string>
#include <vector>

#include "Base/Os/Assert.h"
#include "Base/Services/Char.h"
#include "Net/Const/GmText.h"
#include "Testing/Testing.h"

namespace {

struct NameResult {
    std::u16string text;
    uint32_t failed;
    uint32_t vacant;
};

NameResult Validate(void (*proc)(char16_t*, const char16_t*, uint32_t, uint32_t, uint32_t*, uint32_t*),
                    const std::u16string& src, uint32_t mode) {
    // Room for 32 characters and the terminator, more than the largest maximum of 31, so a name
    // one character too long is still copied whole.
    char16_t dst[33];
    uint32_t failed = 0xDEAD, vacant = 0xDEAD;
    proc(dst, src.c_str(), arrsize(dst), mode, &failed, &vacant);
    return {dst, failed, vacant};
}

NameResult Name(const std::u16string& src, uint32_t mode = NAME_MODE_ENGLISH) {
    return Validate(GmNameValidate, src, mode);
}

// The input mixes leading, inner and trailing white space. The single letter shows that the text
// is tidied even when the result is 27.
TEST(GmNameNormalize, CollapsesSpacesAndCapitalisesWords) {
    char16_t name[] = u"  \tjOHN   smITH \r\n";
    EXPECT_EQ(0, GmNameNormalize(name));
    EXPECT_EQ(std::u16string(u"John Smith"), name);

    char16_t single[] = u"   x  ";
    EXPECT_EQ(GM_ERROR_INCOMPLETE, GmNameNormalize(single));
    EXPECT_EQ(std::u16string(u"X"), single);
}

// A replaced character affects the next one: in "John sMith" the small letter after the space
// becomes "#", and the capital behind it is then accepted because it follows a refused character.
// A digit sets only its own bit, not the refused one.
TEST(GmNameValidate, EnglishKind0Cases) {
    struct Case {
        const char16_t* src;
        const char16_t* dst;
        uint32_t failed;
    } cases[] = {
        {u"John Smith", u"John Smith", 0},
        {u"John", u"John", NAME_FAIL_ONE_WORD},
        {u"john Smith", u"#ohn Smith", NAME_FAIL_REFUSED},
        {u"John  Smith", u"John #Smith", NAME_FAIL_REFUSED},
        {u"John Smith2", u"John Smith#", NAME_FAIL_DIGIT},
        {u"", u"", NAME_FAIL_TOO_SHORT | NAME_FAIL_ONE_WORD},
        {u"John Smith ", u"John Smith#", NAME_FAIL_REFUSED},
        {u"John sMith", u"John #Mith", NAME_FAIL_REFUSED},
        {u"Jo\u00E9 Smith", u"Jo# Smith", NAME_FAIL_REFUSED},
    };
    for (const Case& c : cases) {
        const NameResult r = Name(c.src);
        EXPECT_EQ(std::u16string(c.dst), r.text) << Testing::Utf8(c.src);
        EXPECT_EQ(c.failed, r.failed) << Testing::Utf8(c.src);
    }
}

TEST(GmNameValidate, EnglishTooLongMarksCharactersPastTheMaximum) {
    const NameResult r = Name(u"Abcdefghij Klmnopqrs");  // 20 characters, maximum 19
    EXPECT_EQ(NAME_FAIL_TOO_LONG, r.failed);
    EXPECT_EQ(std::u16string(u"Abcdefghij Klmnopqr#"), r.text);
    EXPECT_EQ(0u, r.vacant);

    const NameResult ok = Name(u"Ab Cd");
    // The maximum of 19 less 5 characters, the space included.
    EXPECT_EQ(14u, ok.vacant);
}

TEST(GmNameValidate, TextThatDoesNotEndInTheDestinationStaysInside) {
    const std::u16string longName(5000, u'a');
    char16_t dst[34];
    // A guard just past the 33 places the validator is told about; it must survive the call.
    dst[33] = u'!';
    uint32_t failed, vacant;
    GmNameValidate(dst, longName.c_str(), 33, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_TRUE(failed & NAME_FAIL_TOO_LONG);
    EXPECT_EQ(32u, std::u16string(dst).size());
    EXPECT_EQ(u'!', dst[33]);
    GmNameValidate(dst, longName.c_str(), 33, NAME_MODE_CHS, &failed, &vacant);
    EXPECT_TRUE(failed & NAME_FAIL_TOO_LONG);
}

TEST(GmTagValidate, EnglishTagsTakeAnyCaseAndRefuseSpaces) {
    // Four characters are exactly the tag maximum, and the small first letter passes because tags
    // allow capitals anywhere.
    const NameResult ok = Validate(GmTagValidate, u"aBcD", NAME_MODE_ENGLISH);
    EXPECT_EQ(0u, ok.failed);
    EXPECT_EQ(std::u16string(u"aBcD"), ok.text);

    const NameResult space = Validate(GmTagValidate, u"ab d", NAME_MODE_ENGLISH);
    // Only the space bit is set: tags are not asked for a second word, and a forbidden space is
    // not reported as a refused character.
    EXPECT_EQ(NAME_FAIL_SPACE, space.failed);
    EXPECT_EQ(std::u16string(u"ab#d"), space.text);

    // One letter is too short but does not lack native characters, since the tag rules do not
    // require them. The digit below fails here although Korean names accept digits.
    EXPECT_EQ(NAME_FAIL_TOO_SHORT, Validate(GmTagValidate, u"a", NAME_MODE_KOR).failed);
    EXPECT_EQ(NAME_FAIL_DIGIT, Validate(GmTagValidate, u"ab1", NAME_MODE_KOR).failed);
}

TEST(GmNameValidate, ChineseIdeographsCountTwice) {
    const char16_t zhong = 0x4E2D;
    ASSERT_TRUE(CharGetCjkWeight(zhong) & CJK_SIMPLIFIED);
    // Eight ideographs count 16, exactly the maximum, and nine count 18, so the ninth is masked
    // and no room is left.
    const std::u16string eight(8, zhong), nine(9, zhong);
    const NameResult r8 = Name(eight, NAME_MODE_CHS);
    EXPECT_EQ(0u, r8.failed);
    EXPECT_EQ(0u, r8.vacant);
    const NameResult r9 = Name(nine, NAME_MODE_CHS);
    EXPECT_EQ(NAME_FAIL_TOO_LONG, r9.failed);
    EXPECT_EQ(std::u16string(8, zhong) + u"#", r9.text);

    char16_t dst[33];
    uint32_t failed, vacant;
    // The same nine ideographs pass when each counts once, because 9 lies between 4 and 16.
    GmNameValidateChs(dst, nine.c_str(), 33, {GmNameGetRules(NAME_MODE_CHS), NAME_CALLER_WIDE_ONCE, 4, 16},
                      &failed, &vacant);
    EXPECT_EQ(0u, failed);

    // Four Latin letters are long enough but include no ideograph.
    EXPECT_EQ(NAME_FAIL_NO_NATIVE, Name(u"Abcd", NAME_MODE_CHS).failed);
    const NameResult space = Name(std::u16string(2, zhong) + u" " + std::u16string(2, zhong), NAME_MODE_CHS);
    EXPECT_EQ(NAME_FAIL_SPACE, space.failed);
    EXPECT_EQ(u'#', space.text[2]);
}

TEST(GmNameValidate, JapaneseKanaAndMarks) {
    const std::u16string ka = u"\u30AB\u30BF\u30FC\u30CA";  // katakana with a prolonged mark after kana
    EXPECT_EQ(0u, Name(ka, NAME_MODE_JPN).failed);
    // The mark needs kana or an ideograph before it, so it fails at the start; the kana after it
    // is still accepted.
    const NameResult markFirst = Name(u"\u30FC\u30AB\u30BF", NAME_MODE_JPN);
    EXPECT_EQ(NAME_FAIL_REFUSED, markFirst.failed);
    EXPECT_EQ(u'#', markFirst.text[0]);
    // The dot is allowed after kana and is refused only because nothing follows it.
    const NameResult dotLast = Name(u"\u30AB\u30BF\u30FB", NAME_MODE_JPN);
    EXPECT_EQ(NAME_FAIL_REFUSED, dotLast.failed);
    EXPECT_EQ(u'#', dotLast.text[2]);
}

TEST(GmNameValidate, KoreanAcceptsHangulAndDigits) {
    // Three syllables and a digit count 4, since Hangul is not doubled, and the digit is fine
    // because the Korean name rules do not forbid it.
    EXPECT_EQ(0u, Name(u"\uD64D\uAE38\uB3D91", NAME_MODE_KOR).failed);
    EXPECT_EQ(NAME_FAIL_NO_NATIVE, Name(u"Abcd", NAME_MODE_KOR).failed);
    const NameResult refused = Name(u"\uD64D\uAE38\u4E2D", NAME_MODE_KOR);
    EXPECT_EQ(NAME_FAIL_REFUSED, refused.failed);
    EXPECT_EQ(u'#', refused.text[2]);
}

// The strings repeat the asserted conditions. A size of 0 is caught by the check in ValidateKind,
// before ValidateMode asks for at least 2. The rule word 0x03 lacks the 0x30 part of the English
// mask.
TEST(GmNameValidate, ProgrammingErrorsAssert) {
    char16_t dst[33];
    uint32_t failed, vacant;
    EXPECT_ASSERT(GmNameValidate(dst, u"Ab", 33, NAME_MODES, &failed, &vacant), "mode < NAME_MODES");
    EXPECT_ASSERT(GmNameValidate(dst, u"Ab", 0, NAME_MODE_ENGLISH, &failed, &vacant), "cchMaxDst");
    EXPECT_ASSERT(GmNameValidateEnglish(dst, u"Ab", 33, {0x03, 0, 3, 19}, &failed, &vacant),
                  "(limits.rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE");
}

TEST(GmNameTables, RulesLimitsAndTerritoryModes) {
    const uint32_t rules[] = {0x77, 0x77, 0x3B, 0x77, 0x17, 0};
    const uint32_t limits[][4] = {{4, 16, 4, 16}, {3, 16, 3, 16}, {3, 19, 3, 31},
                                  {4, 16, 4, 16}, {3, 19, 3, 31}, {0, 0, 0, 0}};
    // Runs one step past the last mode on purpose: the lookups must answer 0 there, as the final
    // row of each table expects.
    for (uint32_t mode = 0; mode <= NAME_MODES; ++mode) {
        EXPECT_EQ(rules[mode], GmNameGetRules(mode));
        uint32_t lo, hi, lo1, hi1, tlo, thi;
        GmNameGetLimits(mode, &lo, &hi);
        GmNameGetLimitsKind1(mode, &lo1, &hi1);
        GmTagGetLimits(mode, &tlo, &thi);
        EXPECT_EQ((std::vector<uint32_t>{limits[mode][0], limits[mode][1], limits[mode][2], limits[mode][3]}),
                  (std::vector<uint32_t>{lo, hi, lo1, hi1}));
        EXPECT_EQ(mode < NAME_MODES ? 2u : 0u, tlo);
        EXPECT_EQ(mode < NAME_MODES ? 4u : 0u, thi);
    }
    EXPECT_EQ(0x73u, GmTagGetRules(NAME_MODE_KOR));

    // Lists mode numbers per territory, the territory's own mode first. The eighth entry stands
    // for territory 7, which is out of range and has to give the same list as territory 0.
    const std::vector<uint32_t> offered[] = {{2}, {4, 2}, {2}, {1, 2}, {3, 2}, {0, 2}, {0, 2}, {2}};
    for (uint32_t territory = 0; territory < 8; ++territory) {
        uint32_t count;
        const uint32_t* modes = GmNameGetModes(territory, &count);
        EXPECT_EQ(offered[territory], std::vector<uint32_t>(modes, modes + count)) << territory;
        modes = GmNameGetDefaultModes(territory, &count);
        EXPECT_EQ(1u, count);
        EXPECT_EQ(offered[territory][0], modes[0]);
    }
}

}  // namespace
