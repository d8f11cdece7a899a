/*
 * Pins down the conversion between UTF-16 units and UTF-8 bytes in both directions: the bytes a
 * unit gives, the input the decoder drops, and the effect of a destination that is too small.
 * Units are converted one at a time, so each half of a surrogate pair becomes a three-byte
 * sequence and comes back as the same unit. Capacities count the terminator, while the returned
 * lengths leave it out.
 */
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <string>

namespace {

// dstChars must not exceed the 64 units of the local buffer. Passing the byte count explicitly
// makes the length of the input a limit of its own, beside the terminator.
std::u16string Utf8Decode(const std::string& bytes, uint32_t dstChars = 64) {
    char16_t dst[64];
    uint32_t count = StrUtf8ToWideN(dst, bytes.data(), dstChars, uint32_t(bytes.size()));
    EXPECT_EQ(0, dst[count]);
    return std::u16string(dst, count);
}

TEST(StrUtf8, EncodesEachUnitByItself) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"A", "A"},
        {u"\x00E9", "\xC3\xA9"},
        {u"\x07FF", "\xDF\xBF"},
        {u"\x0800", "\xE0\xA0\x80"},
        {u"\x20AC", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // a surrogate pair stays two sequences
    };
    for (const Case& c : cases) {
        char dst[16];
        EXPECT_EQ(c.bytes.size(), StrWideToUtf8(dst, c.text.c_str(), 16));
        EXPECT_EQ(c.bytes, dst);
        // StrUtf8Bytes gives a buffer size, so U+20AC needs 3 bytes plus the terminator, 4 in all.
        // With a limit of zero units the terminator alone remains, hence the 1 below.
        EXPECT_EQ(c.bytes.size() + 1, StrUtf8Bytes(c.text.c_str(), 0xFFFFFFFF));
    }
    EXPECT_EQ(1u, StrUtf8Bytes(u"\x20AC", 0));
}

TEST(StrUtf8, EncodingStopsBeforeACharacterThatDoesNotFit) {
    char dst[8] = "xxxxxxx";
    EXPECT_EQ(0u, StrWideToUtf8(dst, u"\x20AC", 3));
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(3u, StrWideToUtf8(dst, u"\x20AC", 4));
    // "ab" leaves two of the four bytes, and one of them is for the terminator, so the two-byte
    // character is left out whole.
    EXPECT_EQ(2u, StrWideToUtf8(dst, u"ab\x00E9", 4));
    EXPECT_STREQ("ab", dst);
    dst[0] = 'q';
    // With no capacity not even the terminator is written, which the 'q' shows.
    EXPECT_EQ(0u, StrWideToUtf8(dst, u"a", 0));
    EXPECT_EQ('q', dst[0]);
}

TEST(StrUtf8, DecodingDropsWhatIsNotAWellFormedSequence) {
    struct Case {
        // Some literals are split because a hex escape runs on over following hex digits: "\xBFb"
        // would be read as one escape.
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\x00E9\x20AC"},
        {"encoded surrogates", "\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},
        {"stray continuation",
         "a\x80\xBF"
         "b",
         u"ab"},
        {"four-byte sequence",
         "a\xF0\x9F\x98\x80"
         "b",
         u"ab"},
        {"lead above four bytes",
         "\xF8\xFF"
         "c",
         u"c"},
        {"overlong terminator",
         "a\xC0\x80"
         "b",
         u"ab"},
        {"overlong slash",
         "a\xC0\xAF"
         "b",
         u"ab"},
        {"overlong two-byte range", "\xC1\xBF", u""},
        {"overlong three bytes",
         "\xE0\x80\xAF"
         "\xE0\x9F\xBF"
         "d",
         u"d"},
        {"shortest three bytes", "\xE0\xA0\x80", u"\x0800"},
        {"broken by a non-continuation byte",
         "\xC3"
         "A"
         "B",
         u"B"},
        {"broken three-byte sequence",
         "\xE2\x82"
         "A"
         "B",
         u"B"},
    };
    // In the broken sequences the interrupting byte is lost along with the lead: C3 41 42 decodes
    // to "B", not "AB".
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Utf8Decode(c.bytes)) << c.name;
}

TEST(StrUtf8, DecodingEndsAtTheTerminatorOrTheByteLimit) {
    char16_t dst[8];
    EXPECT_EQ(0u, StrUtf8ToWide(dst, "\xE2\x82", 8));
    EXPECT_EQ(0u, StrUtf8ToWide(dst, "\xE2\x82\0\xAC", 8));
    // The limit of 3 bytes ends inside the three-byte sequence, so only the 'a' before it is
    // decoded.
    EXPECT_EQ(1u, StrUtf8ToWideN(dst, "a\xE2\x82\xAC", 8, 3));
    EXPECT_EQ(std::u16string(u"a"), dst);
    EXPECT_EQ(u"ab", Utf8Decode("abcdef", 3));
    dst[0] = u'q';
    EXPECT_EQ(0u, StrUtf8ToWide(dst, "abc", 0));
    EXPECT_EQ(u'q', dst[0]);
    EXPECT_EQ(0u, StrUtf8ToWide(dst, "abc", 1));
    EXPECT_EQ(0, dst[0]);
}

TEST(StrUtf8, EveryUnitRoundTrips) {
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
        char16_t text[2] = {char16_t(unit), 0};
        // Four bytes hold the longest sequence of a single unit, three bytes, and the terminator.
        char bytes[4];
        uint32_t length = StrWideToUtf8(bytes, text, 4);
        ASSERT_EQ(length + 1, StrUtf8Bytes(text, 1));
        char16_t back[2];
        ASSERT_EQ(1u, StrUtf8ToWide(back, bytes, 2)) << unit;
        ASSERT_EQ(unit, back[0]);
    }
}

}  // namespace
