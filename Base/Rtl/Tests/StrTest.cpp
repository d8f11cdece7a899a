/*
 * Checks the string helpers on wide and narrow text: comparing, copying, searching, folding case,
 * hashing, splitting, parsing numbers and converting GUIDs. Destination sizes count the
 * terminator, and the copying tests expect a cut result to stay terminated unless the size is 0.
 * Number parsers are held to a table or to strtoll and strtod, including where their end pointer
 * stops. The token tests depend on call order, since each call moves a cursor on for the next.
 */
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// As a character limit this exceeds the length of the strings used here, so their terminator is
// what ends the work.
constexpr uint32_t ALL = 0xFFFFFFFF;

// The results are exactly -1, 0 or 1. A limit of 2 hides the difference in the third character,
// and a limit of 0 makes any two strings equal. Wide units compare as unsigned, so \xFFFF sorts
// above 'a'.
TEST(StrCompare, ReturnsSignOfFirstDifferenceWithinTheLimit) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        uint32_t maxChars;
        int expected;
    } cases[] = {
        {u"abc", u"abd", ALL, -1}, {u"abd", u"abc", ALL, 1}, {u"abc", u"ab", ALL, 1},
        {u"ab", u"abc", ALL, -1},  {u"abc", u"abd", 2, 0},   {u"abc", u"abc", ALL, 0},
        {u"", u"", ALL, 0},        {u"x", u"y", 0, 0},       {u"\xFFFF", u"a", ALL, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, StrCmp(c.a, c.b, c.maxChars))
            << testing::PrintToString(std::u16string(c.a) + u" / " + c.b);
}

// As a signed byte 0xE9 is -23, which sorts below 'a' at 97. High narrow characters therefore
// order the opposite way from high wide units.
TEST(StrCompare, NarrowTextComparesAsSignedBytes) {
    EXPECT_EQ(-1, StrCmpA("\xE9", "a", ALL));
    EXPECT_EQ(1, StrCmpA("b", "\x80", ALL));
    EXPECT_EQ(0, StrCmpIA("HeLLo", "hEllO", ALL));
}

// The two foldings differ: StrCmpI treats \xC4 and \xE4 as different letters, while CharToLower
// maps one to the other. CharToLower leaves \xD7, \xD8 and \xDE as they are, so it is not a plain
// offset over the whole upper range.
TEST(StrCompare, CaseFoldingKnowsOnlyAsciiLetters) {
    EXPECT_EQ(0, StrCmpI(u"ABC", u"abc", ALL));
    EXPECT_NE(0, StrCmpI(u"\xC4", u"\xE4", ALL));
    EXPECT_EQ(u'\xE4', CharToLower(u'\xC4'));
    EXPECT_EQ(u'\xD8', CharToLower(u'\xD8'));
    EXPECT_EQ(u'\xD7', CharToLower(u'\xD7'));
    EXPECT_EQ(u'\xDE', CharToLower(u'\xDE'));
    EXPECT_EQ(u'\xFD', CharToLower(u'\xDD'));
    EXPECT_EQ(u'z', CharToLower(u'Z'));
    EXPECT_EQ(u'[', CharToLower(u'['));
}

TEST(StrCopy, CutsAndTerminatesWithinTheDestination) {
    char16_t dst[4] = {u'x', u'x', u'x', u'x'};
    StrCopy(dst, u"abcdef", 4);
    EXPECT_EQ(std::u16string(u"abc"), dst);
    // With size 1 only the terminator is written, so dst[1] still holds the 'b' of the copy
    // before. Size 0 leaves even dst[0] alone.
    StrCopy(dst, u"zz", 1);
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(u'b', dst[1]);
    dst[0] = u'q';
    StrCopy(dst, u"zz", 0);
    EXPECT_EQ(u'q', dst[0]);
    EXPECT_EQ(2u, StrCopyLen(dst, u"de", 4));
    // The length returned is what was copied, 3, not the source's 4.
    EXPECT_EQ(3u, StrCopyLen(dst, u"defg", 4));
}

TEST(StrCopy, ConcatenationStaysTerminated) {
    char16_t dst[6] = u"ab";
    // The size is that of the whole destination, not of the room left: "ab" and three more
    // characters plus the terminator fill all six.
    StrCat(dst, u"cdefgh", 6);
    EXPECT_EQ(std::u16string(u"abcde"), dst);
    // A destination with no terminator is cut, not overrun.
    char unterminated[4] = {'w', 'x', 'y', 'z'};
    StrCatA(unterminated, "q", 4);
    EXPECT_STREQ("wxy", unterminated);
}

// The copy belongs to the caller, who releases it with MemFree, and this holds for an empty string
// too.
TEST(StrCopy, DuplicateIsAnAllocatedCopy) {
    char16_t* copy = StrDup(u"text");
    EXPECT_EQ(std::u16string(u"text"), copy);
    MemFree(copy);
    char* narrow = StrDupA("");
    EXPECT_STREQ("", narrow);
    MemFree(narrow);
}

// The limit of StrChr counts the characters looked at, so 1 stops before the slash at index 1.
// StrRChr differs from StrChr on the terminator: searching for 0 gives null. An empty substring
// matches at the start.
TEST(StrSearch, FindsCharactersAndSubstrings) {
    const char16_t* text = u"a/b/c";
    EXPECT_EQ(text + 1, StrChr(text, u'/', ALL));
    EXPECT_EQ(nullptr, StrChr(text, u'/', 1));
    EXPECT_EQ(text + 5, StrChr(text, 0, ALL));  // the terminator counts among the characters
    EXPECT_EQ(text + 3, StrRChr(text, u'/'));
    EXPECT_EQ(nullptr, StrRChr(u"", u'/'));
    EXPECT_EQ(nullptr, StrRChr(text, 0));
    EXPECT_EQ(text + 2, StrStr(text, u"b/"));
    EXPECT_EQ(text, StrStr(text, u""));
    EXPECT_EQ(nullptr, StrStr(text, u"b/c/"));
    EXPECT_EQ(text + 2, StrStrI(text, u"B/C"));
    const char* narrow = "Hello";
    EXPECT_EQ(narrow + 2, StrStrIA(narrow, "LLO"));
    EXPECT_EQ(narrow + 4, StrRChrA(narrow, 'o'));
}

TEST(StrCase, LowerFoldsOnlyWithinTheLimit) {
    char16_t text[] = u"ABCD";
    StrLower(text, 3);
    EXPECT_EQ(std::u16string(u"abCD"), text);
    char16_t dst[4];
    // The returned pointer is the position of the terminator, not the start, so more text can be
    // added there. Only ASCII is folded: \xC4 comes through unchanged, unlike with CharToLower.
    char16_t* end = StrCopyLower(dst, u"XYZW\xC4", 4);
    EXPECT_EQ(std::u16string(u"xyz"), dst);
    EXPECT_EQ(dst + 3, end);
    EXPECT_EQ(dst + 1, StrCopyLower(dst, u"\xC4", 4));
    EXPECT_EQ(u'\xC4', dst[0]);
}

TEST(StrHash, MatchesTheReferenceValues) {
    EXPECT_EQ(0x325D1EAEu, StrHash(u"", ALL));
    EXPECT_EQ(0x5B02395Fu, StrHash(u"a", ALL));
    EXPECT_EQ(0x34EA7428u, StrHash(u"ABC", ALL));
    EXPECT_EQ(0xFF5D538Au, StrHash(u"Hello, World", ALL));
    EXPECT_EQ(StrHash(u"Hello", ALL), StrHash(u"Hello, World", 5));
    // The case-blind hash of "abc" equals the plain hash of "ABC", so letters fold to upper case
    // before they are hashed, not to lower.
    EXPECT_EQ(StrHash(u"ABC", ALL), StrHashI(u"abc", ALL));
    EXPECT_EQ(StrHash(u"ABC", ALL), StrHashA("ABC", ALL));
    // The narrow hash sign-extends its bytes; the wide one takes the unit as it is.
    EXPECT_EQ(0x6F0D9DBDu, StrHash(u"\xE9", ALL));
    EXPECT_EQ(0x0367A4BDu, StrHashA("\xE9", ALL));
}

// Separators in a row count as one break, so ",," yields no empty token. A quote opens a run only
// when it is itself listed as a separator, and a run left open ends with the text.
TEST(StrToken, SplitsOnSeparatorsAndQuotedRuns) {
    struct Case {
        const char16_t* text;
        const char16_t* separators;
        std::vector<std::u16string> tokens;
    } cases[] = {
        {u"  \"a b\" c", u" \"", {u"a b", u"c"}},
        {u"one,two,,three", u",", {u"one", u"two", u"three"}},
        {u"\"\" x", u" \"", {u"", u"x"}},              // an empty quoted token counts
        {u"\"a b\" c", u" ", {u"\"a", u"b\"", u"c"}},  // quotes are plain without being separators
        {u"\"open ended", u" \"", {u"open ended"}},
        {u"", u" ", {}},
        {u"   ", u" ", {}},
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        std::vector<std::u16string> tokens;
        char16_t token[32];
        // Each call moves the cursor past one token, and a false return ends the loop. Even for
        // text with no tokens the cursor must finish on the terminator.
        while (StrToken(&cursor, token, 32, c.separators))
            tokens.push_back(token);
        EXPECT_EQ(c.tokens, tokens) << testing::PrintToString(std::u16string(c.text));
        EXPECT_EQ(0, *cursor);
    }
}

// The cursor passes the whole of "abcdef" although only "abc" is stored, so the next call gives
// "gh" and not the lost "def". A size of 0 asserts, as there is no room even for a terminator.
TEST(StrToken, LongTokenIsCutButPassedOver) {
    const char16_t* cursor = u"abcdef gh";
    char16_t token[4];
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(std::u16string(u"abc"), token);
    EXPECT_EQ(u' ', *cursor);
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(std::u16string(u"gh"), token);
    EXPECT_ASSERT(StrToken(&cursor, token, 0, u" "), "offset < chars");
}

// The count includes the terminator, so "a b" takes 4. The array has to be empty on entry, hence
// the Clear between calls. When no token is left the array still receives a terminator.
TEST(StrToken, ArrayFormTakesTheTokenAndItsTerminator) {
    const char16_t* cursor = u"  \"a b\" c";
    TArray<char16_t> token;
    ASSERT_TRUE(StrTokenArray(&cursor, &token, u" \""));
    ASSERT_EQ(4u, token.Count());
    EXPECT_EQ(std::u16string(u"a b"), token.Ptr());
    EXPECT_ASSERT(StrTokenArray(&cursor, &token, u" \""), "!destArray->Count()");
    token.Clear();
    ASSERT_TRUE(StrTokenArray(&cursor, &token, u" \""));
    EXPECT_EQ(std::u16string(u"c"), token.Ptr());
    token.Clear();
    EXPECT_FALSE(StrTokenArray(&cursor, &token, u" "));
    EXPECT_EQ(1u, token.Count());
}

TEST(StrNumber, IntegerParsersFollowTheLibraryRulesAt32Bits) {
    struct Case {
        const char* text;
        int base;
        // A minus sign negates modulo 2^32: -2147483649 gives 0x7FFFFFFF. A magnitude that does
        // not fit in 32 bits gives 0xFFFFFFFF with or without the sign.
        uint32_t asUnsigned;
        // Clamped to the nearer limit, so 2147483648 gives INT32_MAX although the unsigned parser
        // still holds it.
        int32_t asSigned;
        // Characters consumed, including leading spaces and the sign. It is 0 when no digit was
        // found or the base is unusable, such as 1 or 37, and the end pointer then stays at the
        // start.
        size_t used;
    } cases[] = {
        {"  42xyz", 10, 42, 42, 4},
        {"-1", 10, 0xFFFFFFFF, -1, 2},
        {"+7", 0, 7, 7, 2},
        {"0x1F", 0, 31, 31, 4},
        {"0X1f", 16, 31, 31, 4},
        {"0x", 16, 0, 0, 1},  // the 0 is a number, the x is not
        {"017", 0, 15, 15, 3},
        {"019", 0, 1, 1, 2},
        {"z", 36, 35, 35, 1},
        {"4294967295", 10, 0xFFFFFFFF, INT32_MAX, 10},
        {"4294967296", 10, 0xFFFFFFFF, INT32_MAX, 10},
        {"2147483648", 10, 0x80000000, INT32_MAX, 10},
        {"-2147483648", 10, 0x80000000, INT32_MIN, 11},
        {"-2147483649", 10, 0x7FFFFFFF, INT32_MIN, 11},
        {"-4294967296", 10, 0xFFFFFFFF, INT32_MIN, 11},
        {"99999999999999999999999", 10, 0xFFFFFFFF, INT32_MAX, 23},
        {"abc", 10, 0, 0, 0},
        {"  -", 10, 0, 0, 0},
        {"12", 1, 0, 0, 0},
        {"12", 37, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(c.asUnsigned, StrToUnsignedA(c.text, &end, c.base)) << c.text;
        EXPECT_EQ(c.used, size_t(end - c.text)) << c.text;
        EXPECT_EQ(c.asSigned, StrToIntA(c.text, &end, c.base)) << c.text;
        EXPECT_EQ(c.used, size_t(end - c.text)) << c.text;
        std::u16string wide(c.text, c.text + std::string(c.text).size());
        const char16_t* wideEnd = nullptr;
        EXPECT_EQ(c.asUnsigned, StrToUnsigned(wide.c_str(), &wideEnd, c.base)) << c.text;
        EXPECT_EQ(c.asSigned, StrToInt(wide.c_str(), &wideEnd, c.base)) << c.text;
        EXPECT_EQ(c.used, size_t(wideEnd - wide.c_str())) << c.text;
    }
    // The end pointer may be null when the caller does not need it.
    EXPECT_EQ(5, StrToIntA("5", nullptr, 10));
}

TEST(StrNumber, Int64ParserMatchesStrtoll) {
    const char* texts[] = {"9223372036854775807",
                           "9223372036854775808",
                           "-9223372036854775808",
                           "-9223372036854775809",
                           "0x7fffffffffffffff",
                           "0777",
                           " -12ab",
                           "",
                           "x"};
    for (const char* text : texts) {
        // Base 0 takes the base from the prefix, so "0777" reads as 511 there, as 777 in base 10
        // and as 1911 in base 16.
        for (int base : {0, 10, 16}) {
            char* peerEnd = nullptr;
            long long peer = std::strtoll(text, &peerEnd, base);
            const char* end = nullptr;
            EXPECT_EQ(peer, StrToInt64A(text, &end, base)) << text << " base " << base;
            EXPECT_EQ(peerEnd, end) << text << " base " << base;
        }
    }
}

TEST(StrNumber, FloatParserMatchesStrtodNarrowedToFloat) {
    std::string longDigits = "0." + std::string(900, '0') + "1e905";  // 0.1 written the long way
    // The digits alone are 10^1000, beyond the range of a double, but the exponent brings the
    // value back to 1. Digits and exponent must be combined before the range is judged.
    std::string manyDigits = "1" + std::string(1000, '0') + "e-1000";
    const char* texts[] = {"1.5",
                           "  -2.25e3x",
                           ".5",
                           "5.",
                           "1e",
                           "1e+",
                           "0x1.8p1",
                           "0x",
                           "0x.8",
                           "-0",
                           "inf",
                           "-Infinity",
                           "infin",
                           "nan",
                           "nan(12)x",
                           "nan(",
                           "1e39",
                           "-1e39",
                           "1e-50",
                           "3.4028235e38",
                           "1e400",
                           "1e-400",
                           "0.1",
                           "16777217",
                           "abc",
                           "",
                           "+.e1",
                           "00012.50",
                           "1.17549435e-38",
                           longDigits.c_str(),
                           manyDigits.c_str()};
    for (const char* text : texts) {
        char* peerEnd = nullptr;
        // Parsing as double and then narrowing sets the rounding to match: 16777217 is exact as a
        // double and becomes 16777216 as a float.
        float peer = float(std::strtod(text, &peerEnd));
        std::u16string wide(text, text + std::string(text).size());
        const char16_t* end = nullptr;
        float value = StrToFloat(wide.c_str(), &end);
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(peer)) {
            EXPECT_TRUE(std::isnan(value)) << text;
        } else {
            EXPECT_EQ(peer, value) << text;
            // 0.0 and -0.0 compare equal, so only the sign bit tells "-0" from "0".
            EXPECT_EQ(std::signbit(peer), std::signbit(value)) << text;
        }
        EXPECT_EQ(size_t(peerEnd - text), size_t(end - wide.c_str())) << text;
    }
}

TEST(StrNumber, Unsigned64DigitsKeepTheLeadingOnesWhenCut) {
    char dst[8];
    EXPECT_EQ(1u, StrFromUnsigned64A(dst, 8, 0));
    EXPECT_STREQ("0", dst);
    // UINT64_MAX has 20 digits, so 21 characters is the smallest buffer that holds any value
    // whole.
    char wide[21];
    EXPECT_EQ(20u, StrFromUnsigned64A(wide, 21, UINT64_MAX));
    EXPECT_STREQ("18446744073709551615", wide);
    EXPECT_EQ(7u, StrFromUnsigned64A(dst, 8, 1234567890));
    EXPECT_STREQ("1234567", dst);
    // Only the low four bits count: 0x1F gives F and 16 gives 0.
    EXPECT_EQ(u'F', HexDigit(0x1F));
    EXPECT_EQ(u'0', HexDigit(16));
}

// The first three fields are stored low byte first, so 0x01234567 becomes 67 45 23 01, while the
// last eight bytes keep their order.
TEST(StrGuid, ByteFormIsLittleEndianFieldsInOrder) {
    const Guid guid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    uint8_t bytes[16];
    GuidToBytes(guid, bytes);
    const uint8_t expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                  0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(0, std::memcmp(expected, bytes, 16));
    Guid back;
    GuidFromBytes(&back, bytes);
    EXPECT_EQ(0, std::memcmp(&guid, &back, sizeof(Guid)));
}

TEST(StrGuid, TextRoundTripsAndRejectsBadInput) {
    Guid guid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    char16_t text[40];
    // 32 digits and four dashes make 36; the terminator is not counted.
    EXPECT_EQ(36, GuidToString(guid, 40, text));
    EXPECT_EQ(std::u16string(u"01234567-89AB-CDEF-FEDC-BA9876543210"), text);

    Guid back;
    ASSERT_TRUE(GuidFromString(&back, text));
    EXPECT_EQ(0, std::memcmp(&guid, &back, sizeof(Guid)));
    // Parsing skips a leading 0x, ignores where the dashes stand and stops after 32 digits, which
    // is why trailing text is accepted.
    ASSERT_TRUE(GuidFromString(&back, u"0x0123456789abcdeffedcba9876543210 trailing"));
    EXPECT_EQ(0, std::memcmp(&guid, &back, sizeof(Guid)));
    ASSERT_TRUE(GuidFromString(&back, u"01-23-4567-89AB-CDEF-FEDCBA98765432-10"));
    EXPECT_EQ(0, std::memcmp(&guid, &back, sizeof(Guid)));

    const Guid zero = {};
    for (const char16_t* bad : {u"0123456789ABCDEFFEDCBA987654321", u"{01234567-89AB-CDEF-FEDC-BA9876543210}",
                                u"0123456789ABCDEFFEDCBA98765432G0", u""}) {
        // Loaded with a real value first, so the check below proves that a failed parse clears the
        // result to zero.
        back = guid;
        EXPECT_FALSE(GuidFromString(&back, bad)) << testing::PrintToString(std::u16string(bad));
        EXPECT_EQ(0, std::memcmp(&zero, &back, sizeof(Guid)));
    }
}

}  // namespace
