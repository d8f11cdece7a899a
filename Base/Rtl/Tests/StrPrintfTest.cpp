/*
 * Checks the string formatter in its narrow and wide forms, partly against literal text and partly
 * against the C library. Small variadic wrappers turn a format and its arguments into a string, so
 * one spec can go through both formatters and be compared. A generated grid of flags, widths and
 * precisions feeds those comparisons, while conversions such as %S, %I64u and %p are pinned to
 * fixed results. The last tests cover the array form, which appends to a growing array, keeps one
 * terminator at the end and limits what a single call adds.
 */
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The string is built from the returned length rather than up to the terminator, so a wrong count
// shows as a mismatch too.
std::string Narrow(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int length = StrPrintfAV(buffer, sizeof(buffer), format, args);
    va_end(args);
    return std::string(buffer, size_t(length));
}

std::u16string Wide(const char16_t* format, ...) {
    // The size passed below counts characters, not bytes: sizeof(buffer) would be 4096 here, twice
    // the real room.
    char16_t buffer[2048];
    va_list args;
    va_start(args, format);
    int length = StrPrintfV(buffer, 2048, format, args);
    va_end(args);
    return std::u16string(buffer, size_t(length));
}

// vsnprintf returns the full length even when it cuts the text, so the output must fit the buffer.
// The longest result from the float grid is DBL_MAX with %.40f: 309 digits, a point and 40
// decimals, plus sign and brackets.
std::string Peer(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return std::string(buffer, size_t(length));
}

// Calls the underlying formatter, which returns the length of the whole text however little of it
// was stored.
size_t FormatLength(char16_t* dst, size_t dstChars, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = StrFormatV(dst, dstChars, format, args);
    va_end(args);
    return length;
}

size_t FormatLengthA(char* dst, size_t dstChars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = StrFormatAV(dst, dstChars, format, args);
    va_end(args);
    return length;
}

// Widens byte by byte with no decoding, so it suits ASCII text only.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Every combination of flags, width and precision for one conversion.
std::vector<std::string> Specs(const char* conversions, bool withPrecision) {
    // Ten flag sets, four widths and six precisions give 240 specs per conversion, or 40 without
    // precision. One of them is "[%-08.3d]". The conversion letter is next to last in each spec,
    // and the integer test relies on that to insert length modifiers.
    std::vector<std::string> specs;
    for (const char* flags : {"", "-", "+", " ", "#", "0", "-0", "+0", "# ", "-+#"})
        for (const char* width : {"", "1", "8", "25"})
            for (const char* precision : {"", ".0", ".1", ".3", ".17", ".40"}) {
                if (!withPrecision && *precision)
                    continue;
                for (const char* c = conversions; *c; ++c)
                    specs.push_back(std::string("[%") + flags + width + precision + *c + "]");
            }
    return specs;
}

// The return value counts the characters stored without the terminator, not the length the text
// would have had. A size of 1 leaves room for the terminator alone, and a size of 0 writes
// nothing.
TEST(StrPrintf, TruncationCutsAndTerminates) {
    char16_t dst[4];
    EXPECT_EQ(3, StrPrintf(dst, 4, u"%s", u"abcdef"));
    EXPECT_EQ(std::u16string(u"abc"), dst);
    EXPECT_EQ(3, StrPrintf(dst, 4, u"%s", u"abc"));
    EXPECT_EQ(std::u16string(u"abc"), dst);
    EXPECT_EQ(2, StrPrintf(dst, 4, u"%s", u"ab"));
    EXPECT_EQ(std::u16string(u"ab"), dst);
    dst[0] = u'q';
    EXPECT_EQ(0, StrPrintf(dst, 0, u"%s", u"ab"));
    EXPECT_EQ(u'q', dst[0]);
    EXPECT_EQ(0, StrPrintf(dst, 1, u"x"));
    EXPECT_EQ(0, dst[0]);
    char narrow[11];
    // "%#08x" counts the prefix in its width and gives the eight characters 0x001234, so two
    // characters of "tail" fit before the terminator.
    EXPECT_EQ(10, StrPrintfA(narrow, 11, "%#08x%s", 0x1234, "tail"));
    EXPECT_STREQ("0x001234ta", narrow);
}

// Here all four units hold text and no terminator is written, so the comparison must give the
// length itself. A null destination of size 0 only measures.
TEST(StrPrintf, FormatterReportsTheWholeLength) {
    char16_t dst[4];
    EXPECT_EQ(9u, FormatLength(dst, 4, u"123456789"));
    EXPECT_EQ(std::u16string(u"1234"), std::u16string(dst, 4));
    EXPECT_EQ(9u, FormatLength(nullptr, 0, u"123456789"));
}

// %s and %c take text of the format's own width, %S and %C text of the other. The prefixes h, l
// and w fix the width whatever the format is.
TEST(StrPrintf, StringConversionsSwapBetweenNarrowAndWideFormats) {
    EXPECT_EQ("narrow|wide", Narrow("%s|%S", "narrow", u"wide"));
    EXPECT_EQ(u"wide|narrow", Wide(u"%s|%S", u"wide", "narrow"));
    EXPECT_EQ("n|w|w", Narrow("%hs|%ls|%ws", "n", u"w", u"w"));
    EXPECT_EQ(u"n|w|w", Wide(u"%hs|%ls|%ws", "n", u"w", u"w"));
    EXPECT_EQ("a|b|c", Narrow("%c|%C|%lc", 'a', u'b', u'c'));
    EXPECT_EQ(u"a|b|c", Wide(u"%c|%C|%hc", u'a', 'b', 'c'));
    // Text of the other width goes through UTF-8.
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", Narrow("%S", u"\x00E9\x20AC"));
    EXPECT_EQ(u"\x00E9\x20AC", Wide(u"%S", "\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ("\xE2\x82\xAC", Narrow("%C", u'\x20AC'));
    EXPECT_EQ("(null)|(null)", Narrow("%s|%S", nullptr, nullptr));
    EXPECT_EQ(u"(null)", Wide(u"%S", nullptr));
}

// In the narrow case \x00E9 takes two bytes, so with x it fills three of four columns and gets one
// space. With precision 3, the three-byte \x20AC no longer fits after it and is dropped whole.
// Wide formats count 16-bit units instead.
TEST(StrPrintf, ConvertedStringsHonourWidthAndPrecision) {
    EXPECT_EQ("[ \xC3\xA9x]", Narrow("[%4S]", u"\x00E9x"));      // narrow widths count bytes
    EXPECT_EQ("[\xC3\xA9]", Narrow("[%.3S]", u"\x00E9\x20AC"));  // never half a character
    EXPECT_EQ(u"[\x00E9\x20AC  ]", Wide(u"[%-4S]", "\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ(u"[\x00E9]", Wide(u"[%.1S]", "\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ(u"[   ab]", Wide(u"[%5.2s]", u"abc"));
    EXPECT_EQ(u"[abc]", Wide(u"[%.*s]", 3, u"abcdef"));
}

TEST(StrPrintf, LengthModifiersHaveTheirWindowsWidths) {
    uint64_t big = 0x123456789ABCDEF0ull;
    EXPECT_EQ("1311768467463790320", Narrow("%I64u", big));
    EXPECT_EQ("-1", Narrow("%I64d", int64_t(-1)));
    EXPECT_EQ("123456789abcdef0", Narrow("%llx", big));
    EXPECT_EQ("4294967295|-1|7", Narrow("%lu|%ld|%I32d", 0xFFFFFFFFu, -1, 7));
    EXPECT_EQ("00001234|ffff|ff", Narrow("%08lx|%hx|%hhx", 0x1234u, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ("-1|18446744073709551615", Narrow("%Id|%zu", ptrdiff_t(-1), SIZE_MAX));
    EXPECT_EQ(u"4294967296", Wide(u"%I64u", uint64_t(1) << 32));
}

TEST(StrPrintf, PointersPrintAsFullWidthUpperCaseHex) {
    EXPECT_EQ("0000000000001234", Narrow("%p", reinterpret_cast<void*>(0x1234)));
    // Null prints as sixteen zeros, and width 18 adds two spaces on the right.
    EXPECT_EQ("[0000000000000000  ]", Narrow("[%-18p]", nullptr));
    EXPECT_EQ(u"00007FFF0000ABCD", Wide(u"%p", reinterpret_cast<void*>(0x7FFF0000ABCDull)));
}

// Width is read before precision: 7, 5, 42 gives 00042 padded to seven columns. A negative width
// means left alignment, so -5 puts three spaces after 42.
TEST(StrPrintf, StarTakesWidthAndPrecisionFromTheArguments) {
    EXPECT_EQ("[   42]", Narrow("[%*d]", 5, 42));
    EXPECT_EQ("[42   ]", Narrow("[%*d]", -5, 42));
    EXPECT_EQ("[  00042]", Narrow("[%*.*d]", 7, 5, 42));
    EXPECT_EQ("[3.14]", Narrow("[%.*f]", 2, 3.14159));
    EXPECT_EQ("[3.141590]", Narrow("[%.*f]", -1, 3.14159));  // negative precision: as if none
}

TEST(StrPrintf, UnknownConversionsAreCopiedAndTakeNoArgument) {
    // The 7 reaches %d, which shows that %y consumed no argument.
    EXPECT_EQ("100% |%y|7", Narrow("100%% |%y|%d", 7));
    EXPECT_EQ("ends with %", Narrow("ends with %"));
    EXPECT_EQ("ends with %-5", Narrow("ends with %-5"));
    // %n prints nothing and does not store a count through the pointer.
    int untouched = 5;
    EXPECT_EQ("ab", Narrow("a%nb", &untouched));
    EXPECT_EQ(5, untouched);
}

// The formatter counts the billion columns but stores only what fits. Seven padding spaces fill
// the buffer, and the digit falls far beyond the cut.
TEST(StrPrintf, HugeWidthIsCountedWithoutBeingStored) {
    char dst[8];
    EXPECT_EQ(3u, FormatLengthA(dst, 8, "%-6"));
    EXPECT_EQ(7, StrPrintfA(dst, 8, "%1000000000d", 1));
    EXPECT_STREQ("       ", dst);
}

TEST(StrPrintf, IntegersMatchTheCLibrary) {
    const int values[] = {0, 1, -1, 42, -42, 255, 65535, 123456789, INT_MAX, INT_MIN};
    const long long wideValues[] = {0, -1, LLONG_MIN, LLONG_MAX, 0x123456789ALL};
    int failures = 0;
    for (const std::string& spec : Specs("diuoxX", true)) {
        for (int v : values) {
            std::string expected = Peer(spec.c_str(), v);
            EXPECT_EQ(expected, Narrow(spec.c_str(), v)) << spec << " " << v;
            failures += expected != Narrow(spec.c_str(), v);
        }
        std::string wideSpec = spec;
        // Inserts before the conversion letter, turning "[%8d]" into "[%8lld]".
        wideSpec.insert(wideSpec.size() - 2, "ll");
        for (long long v : wideValues)
            failures += Peer(wideSpec.c_str(), v) != Narrow(wideSpec.c_str(), v);
        std::string shortSpec = spec;
        shortSpec.insert(shortSpec.size() - 2, "h");
        // 0x18765 cut to 16 bits is 0x8765, which is -30875 when signed, so this covers both the
        // cut and the sign extension. A mismatch here only raises the count, which the final check
        // reports.
        failures += Peer(shortSpec.c_str(), 0x18765) != Narrow(shortSpec.c_str(), 0x18765);
        if (failures > 20)
            break;
    }
    EXPECT_EQ(0, failures);
}

TEST(StrPrintf, FloatsMatchTheCLibrary) {
    // The values include signed zeros, exact ties at precision 0 (0.5, 1.5, 2.5), the smallest
    // subnormal, the largest finite double, infinities and NaN.
    const double values[] = {
        0.0,      -0.0,      1.0,         0.5,         1.5,   2.5,    0.125,
        1e-5,     9.9999e-5, 123456789.0, 1e21,        1e300, 5e-324, 2.2250738585072014e-308,
        0.1,      1.0 / 3,   999999.5,    9.5,         0.05,  -1e100, DBL_MAX,
        HUGE_VAL, -HUGE_VAL, NAN,         0.000123456, 99.99, 1e-300, 4503599627370497.5};
    int failures = 0;
    for (const std::string& spec : Specs("eEfFgG", true)) {
        for (double v : values) {
            // The C library drops the zeros '#' must keep when %g rounds up to the next power of
            // ten; that case is pinned on its own below.
            bool roundsUpToPowerOfTen = v == 999999.5 && spec.find('#') != std::string::npos;
            if (roundsUpToPowerOfTen &&
                (spec.find('g') != std::string::npos || spec.find('G') != std::string::npos))
                continue;
            std::string expected = Peer(spec.c_str(), v);
            std::string actual = Narrow(spec.c_str(), v);
            // Each mismatch is counted, but only the first 20 are printed.
            if (expected != actual && ++failures <= 20)
                ADD_FAILURE() << spec << " " << expected << " != " << actual;
        }
    }
    EXPECT_EQ(0, failures);
}

// Rounding 999999.5 to six digits gives 1000000, whose exponent 6 is no longer below the
// precision, so %g switches to exponent form and '#' keeps the five zeros. 9.96 at two digits
// becomes 10 and keeps its bare point.
TEST(StrPrintf, AlternateGeneralFormKeepsItsZerosAfterRoundingUp) {
    EXPECT_EQ("1.00000e+06|10.|100.", Narrow("%#g|%#.2g|%#.3g", 999999.5, 9.96, 99.96));
}

// 5e-324 is stored as 2^-1074, which has exactly 1074 decimals, so %.1074f shows it in full and
// %.1200f continues with zeros.
TEST(StrPrintf, LongPrecisionsAreExact) {
    for (const char* spec : {"%.1074f", "%.1200f", "%.1100e", "%.1200g", "%#.1200g", "%.800e", "%.30g"}) {
        for (double v : {5e-324, 0.1, 1.0 / 3, 1e22}) {
            char peer[4096];
            int length = std::snprintf(peer, sizeof(peer), spec, v);
            // Sized to the peer's text plus its terminator, so the result has to fit exactly.
            std::vector<char> ours(size_t(length) + 1);
            EXPECT_EQ(length, StrPrintfA(ours.data(), uint32_t(ours.size()), spec, v));
            EXPECT_STREQ(peer, ours.data()) << spec;
        }
    }
}

TEST(StrPrintf, CharactersStringsAndPercentMatchTheCLibrary) {
    for (const std::string& spec : Specs("c", false))
        EXPECT_EQ(Peer(spec.c_str(), 'x'), Narrow(spec.c_str(), 'x')) << spec;
    for (const std::string& spec : Specs("s", true))
        EXPECT_EQ(Peer(spec.c_str(), "string"), Narrow(spec.c_str(), "string")) << spec;
    EXPECT_EQ(Peer("%%|%-3d|%+ 3d", 1, 2), Narrow("%%|%-3d|%+ 3d", 1, 2));
}

// %c and %s follow the width of the format, so the wide calls pass u'z' and u"abc" where the
// narrow ones pass plain text.
TEST(StrPrintf, WideOutputMatchesNarrowOutput) {
    const char* formats[] = {"[%d|%5.3u|%-8x|%#o]", "[%08.3f|%g|%+e]", "[%%|%c|%10s]"};
    EXPECT_EQ(Widen(Narrow(formats[0], -7, 12, 255, 8)), Wide(u"[%d|%5.3u|%-8x|%#o]", -7, 12, 255, 8));
    EXPECT_EQ(Widen(Narrow(formats[1], 3.14159, 1e-7, 12345.678)),
              Wide(u"[%08.3f|%g|%+e]", 3.14159, 1e-7, 12345.678));
    EXPECT_EQ(Widen(Narrow(formats[2], 'z', "abc")), Wide(u"[%%|%c|%10s]", u'z', u"abc"));
}

TEST(StrPrintf, HexFloatsCarryTheirPrefix) {
    EXPECT_EQ(Peer("%a|%A|%a", 1.0, 3.0, 0.0), Narrow("%a|%A|%a", 1.0, 3.0, 0.0));
    EXPECT_EQ(Peer("%.2a|%#a", 1.0, 1.0), Narrow("%.2a|%#a", 1.0, 1.0));
}

TEST(StrPrintfArray, AppendsToTheTextBeforeTheTerminator) {
    TArray<char16_t> text;
    // The count of 3 includes the terminator, which the new text overwrites: two old characters,
    // one new and one terminator make 4.
    text.Append(u"ab", 3);
    StrPrintfArray(&text, u"%d", 7);
    ASSERT_EQ(4u, text.Count());
    EXPECT_EQ(std::u16string(u"ab7"), text.Ptr());

    TArray<char> unterminated;
    unterminated.Append("ab", 2);
    StrPrintfArrayA(&unterminated, "%s|%S", "x", u"\x00E9");
    // With no terminator at the end, both old characters stay. \x00E9 adds two bytes, so 2 + 2 + 2
    // and the terminator make 7.
    ASSERT_EQ(7u, unterminated.Count());
    EXPECT_STREQ("abx|\xC3\xA9", unterminated.Ptr());

    TArray<char> empty;
    StrPrintfArrayA(&empty, "");
    ASSERT_EQ(1u, empty.Count());
    EXPECT_EQ(0, empty[0]);
}

TEST(StrPrintfArray, LongTextGrowsTheRoomOnce) {
    std::u16string piece(1000, u'x');
    TArray<char16_t> text;
    StrPrintfArray(&text, u"<%s>", piece.c_str());
    StrPrintfArray(&text, u"<%s>", piece.c_str());
    // Each call adds 1000 characters and two brackets, and the two share a single terminator.
    ASSERT_EQ(2 * 1002u + 1, text.Count());
    EXPECT_EQ(u"<" + piece + u"><" + piece + u">", text.Ptr());
}

TEST(StrPrintfArray, OneCallAppendsAtMostTheCap) {
    TArray<char> text;
    text.Append("ab", 3);
    StrPrintfArrayA(&text, "%*d", int(STR_PRINTF_ARRAY_MAX_CHARS + 10), 5);
    // The cap covers one call's text together with its terminator, so only the cap minus one
    // characters join "ab". The last one is a space because the digit lay beyond the cut.
    ASSERT_EQ(2 + STR_PRINTF_ARRAY_MAX_CHARS, text.Count());
    EXPECT_EQ(STR_PRINTF_ARRAY_MAX_CHARS + 1, std::strlen(text.Ptr()));
    EXPECT_EQ(' ', text[text.Count() - 2]);
    // Unknown conversions never make the formatter fail, so the room stays small.
    TArray<char> odd;
    StrPrintfArrayA(&odd, "%y%");
    EXPECT_STREQ("%y%", odd.Ptr());
}

}  // namespace
