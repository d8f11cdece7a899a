/*
 * Tests the e-mail, password and district rules, mostly with values on either side of a limit. The
 * e-mail cases compare both the result code and the corrected copy, since a caller gets the two
 * together. The district cases cover region matching and the languages a territory offers.
 */
#include <string>
#include <vector>

#include "Base/Os/Assert.h"
#include "Net/Const/GmText.h"
#include "Testing/Testing.h"

namespace {

// The copy comes back in small letters with "#" for refused characters, while an incomplete
// address is copied unchanged if its characters are fine. In the row with a backslash and no flag
// both faults occur, and the missing "@" decides the code: 27, not 28.
TEST(GmEmailValidate, PatternAndCharacterRules) {
    struct Case {
        const char16_t* src;
        uint32_t flags;
        int result;
        const char16_t* dst;
    } cases[] = {
        {u"pat@example.com", 0, 0, u"pat@example.com"},
        {u"Pat.Smith@Example.COM", 0, 0, u"pat.smith@example.com"},
        {u"pat@localhost", 0, GM_ERROR_INCOMPLETE, u"pat@localhost"},
        {u"pat@localhost", EMAIL_FLAG_NO_DOT, 0, u"pat@localhost"},
        {u"pat@example..com", 0, GM_ERROR_INVALID_CHAR, u"pat@example.#com"},
        {u"@example.com", 0, GM_ERROR_INCOMPLETE, u"@example.com"},
        {u"pat+tag@example.com", 0, 0, u"pat+tag@example.com"},
        {u"pat@exa+mple.com", 0, GM_ERROR_INVALID_CHAR, u"pat@exa#mple.com"},
        {u"pat@b@example.com", 0, GM_ERROR_INVALID_CHAR, u"pat@b#example.com"},
        {u"pat@example.com.", 0, GM_ERROR_INVALID_CHAR, u"pat@example.com#"},
        {u"p\u00E4t@example.com", 0, GM_ERROR_INVALID_CHAR, u"p#t@example.com"},
        {u"pat\\example.com", EMAIL_FLAG_BACKSLASH, 0, u"pat\\example.com"},
        {u"pat\\example.com", 0, GM_ERROR_INCOMPLETE, u"pat#example.com"},
        {u"", 0, GM_ERROR_INCOMPLETE, u""},
    };
    for (const Case& c : cases) {
        char16_t dst[64];
        EXPECT_EQ(c.result, GmEmailValidate(dst, c.src, arrsize(dst), c.flags)) << Testing::Utf8(c.src);
        EXPECT_EQ(std::u16string(c.dst), dst) << Testing::Utf8(c.src);
    }
}

TEST(GmEmailValidate, RunningOutOfRoomCutsTheCopy) {
    char16_t dst[8];
    // Eight places hold 7 characters and the terminator. The cut copy has no dot in its domain,
    // yet the result is too long and not incomplete, so running out of room takes precedence.
    EXPECT_EQ(GM_ERROR_TOO_LONG, GmEmailValidate(dst, u"pat@example.com", arrsize(dst), 0));
    EXPECT_EQ(std::u16string(u"pat@exa"), dst);
    const std::u16string huge(100000, u'a');
    EXPECT_EQ(GM_ERROR_TOO_LONG, GmEmailValidate(dst, huge.c_str(), arrsize(dst), 0));
}

TEST(GmEmailCharIsValid, AsciiSetWithOptionalSeparators) {
    EXPECT_TRUE(GmEmailCharIsValid(u'_', 0));
    // Capitals are refused by the character test although the validator accepts them in an address
    // and returns them in small letters.
    EXPECT_FALSE(GmEmailCharIsValid(u'A', 0));
    EXPECT_FALSE(GmEmailCharIsValid(u';', 0));
    EXPECT_TRUE(GmEmailCharIsValid(u';', EMAIL_FLAG_BACKSLASH));
    EXPECT_FALSE(GmEmailCharIsValid(0x00E9, EMAIL_FLAG_BACKSLASH));
}

// The two passwords have 6 and 7 characters, the values on either side of the limit.
TEST(GmPasswordIsValid, NeedsMoreThanSixCharacters) {
    EXPECT_FALSE(GmPasswordIsValid(u"abcdef"));
    EXPECT_TRUE(GmPasswordIsValid(u"abcdefg"));
}

TEST(GmDistrict, RegionGroupsAndLanguages) {
    EXPECT_TRUE(GmDistrictRegionsMatch(0, 4));
    EXPECT_FALSE(GmDistrictRegionsMatch(4, 5));
    EXPECT_TRUE(GmDistrictRegionsMatch(6, 6));
    // Equal regions are not enough: 6 matches itself, 7 does not.
    EXPECT_FALSE(GmDistrictRegionsMatch(7, 7));
    EXPECT_TRUE(GmDistrictRegionsMatch(3, -2));
    EXPECT_FALSE(GmDistrictRegionsMatch(5, -2));
    EXPECT_FALSE(GmDistrictRegionsMatch(-1, 0));

    EXPECT_EQ(10u, GmDistrictLanguage(2, 10));
    // Language 6 is not in the list of territory 2 checked below, so the answer falls back to 0,
    // whereas 10 is in it and is kept.
    EXPECT_EQ(0u, GmDistrictLanguage(2, 6));
    EXPECT_EQ(0u, GmDistrictLanguage(0, 3));
    uint32_t count;
    const uint32_t* languages = GmDistrictLanguages(2, &count);
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}),
              std::vector<uint32_t>(languages, languages + count));
    languages = GmDistrictLanguages(5, &count);
    EXPECT_EQ(std::vector<uint32_t>{0}, std::vector<uint32_t>(languages, languages + count));
}

}  // namespace
