/*
 * Checks the two conversions between UTF-16 and UTF-8 against literal strings, in test cases that
 * share no state. The destination size given to either call counts the terminator, and the
 * returned length leaves it out. When room runs short, the text is cut before the first character
 * that does not fit whole.
 */
#include "Base/Os/OsStr.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>

TEST(OsStr, WideToAnsiCutsAtTheDestinationAndTerminates) {
    char dest[8];
    std::memset(dest, 'x', sizeof(dest));
    // A size of 5 leaves room for four letters and the terminator, which lands in dest[4], so
    // dest[5] must keep its filler.
    EXPECT_EQ(4u, OsStrWideToAnsi(dest, u"abcdefghij", 5));
    EXPECT_STREQ("abcd", dest);
    EXPECT_EQ('x', dest[5]);  // nothing past the destination's size is touched
}

TEST(OsStr, WideToAnsiNeverSplitsACharacter) {
    struct Case {
        const char16_t* source;
        uint32_t destChars;
        const char* expected;
    };
    const Case cases[] = {
        {u"a\u00e9", 3, "a"},  // é takes 2 bytes; 1 byte of room left
        {u"a\u00e9", 4, "a\xc3\xa9"},
        {u"\u20ac\u20ac", 6, "\xe2\x82\xac"},  // € takes 3
        {u"\U0001F600", 4, ""},                // a surrogate pair becomes 4 bytes
        {u"\U0001F600", 5, "\xf0\x9f\x98\x80"},
        {u"a\xd800z", 8, "a\xef\xbf\xbdz"},  // an unpaired surrogate becomes U+FFFD
        {u"", 1, ""},
        {nullptr, 4, ""},
    };
    for (const Case& c : cases) {
        char dest[16];
        const uint32_t written = OsStrWideToAnsi(dest, c.source, c.destChars);
        EXPECT_STREQ(c.expected, dest) << c.destChars;
        EXPECT_EQ(std::strlen(c.expected), written);
    }
}

TEST(OsStr, AnsiToWideDecodesUtf8AndKeepsPairsWhole) {
    char16_t dest[16];
    EXPECT_EQ(5u, OsStrAnsiToWide(dest, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 16));
    EXPECT_EQ(std::u16string(u"a\u00e9\u20ac\U0001F600"), std::u16string(dest));
    // Five units leave room for four: a, é and € take three and the last character needs a
    // surrogate pair, so it is dropped whole and 3 comes back.
    EXPECT_EQ(3u, OsStrAnsiToWide(dest, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 5));
    EXPECT_EQ(std::u16string(u"a\u00e9\u20ac"), std::u16string(dest));
    EXPECT_EQ(4u, OsStrAnsiToWide(dest, "abcdefghij", 5));
    EXPECT_EQ(std::u16string(u"abcd"), std::u16string(dest));
    // Malformed, overlong and cut-off sequences each become one U+FFFD.
    EXPECT_EQ(4u, OsStrAnsiToWide(dest,
                                  "\xff"
                                  "a\xc0\x80\xe2\x82",
                                  16));
    // The input above is written as two literals because \xff followed directly by an a would be
    // read as one longer hex escape.
    EXPECT_EQ(std::u16string(u"\ufffda\ufffd\ufffd"), std::u16string(dest));
}

TEST(OsStr, MisuseAsserts) {
    char dest[4];
    EXPECT_ASSERT(OsStrWideToAnsi(nullptr, u"a", 4), "dest != NULL");
    EXPECT_ASSERT(OsStrWideToAnsi(dest, u"a", unsigned(-1)), "destChars != (unsigned)-1");
    char16_t wide[4];
    EXPECT_ASSERT(OsStrAnsiToWide(nullptr, "a", 4), "dest != NULL");
    EXPECT_ASSERT(OsStrAnsiToWide(wide, "a", unsigned(-1)), "destChars != (unsigned)-1");
}
