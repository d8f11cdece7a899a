/*
 * Pins the script table, the letter test, ASCII case folding and the CJK weight bits of the
 * character functions. Expected values sit on range edges, and the weight bits are checked against
 * iconv, one ideograph at a time. The tests share no state.
 */
#include "Base/Services/Char.h"
#include "Testing/Testing.h"

#include <iconv.h>

namespace {

TEST(Char, ScriptsComeFromTheRangeTable) {
    // Pairs such as 0x9FA5 and 0x9FA6 straddle the end of a range, so a bound that is off by one
    // fails; -1 stands for a character in no range.
    const struct {
        char16_t ch;
        int script;
    } cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x00A0, -1}, {0x00A1, 2},
        {0x0391, 3},  {0x045F, 3},  {0x20B5, 4},  {0x2100, 5},  {0x3000, 6},  {0x3041, 7},  {0x30FE, 8},
        {0x3105, 9},  {0x318E, 10}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12}, {0xD7A3, 12},
        {0xF900, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.script, CharGetScript(c.ch)) << std::hex << int(c.ch);
}

TEST(Char, LettersAndAsciiFolding) {
    for (char16_t ch : {u'A', u'z', char16_t(0x00C0), char16_t(0x0430), char16_t(0x30A2), char16_t(0xAC00),
                        char16_t(0xFF21), char16_t(0xFF5A)})
        EXPECT_TRUE(CharIsLetter(ch)) << std::hex << int(ch);
    for (char16_t ch : {u'0', u'_', char16_t(0x00BF), char16_t(0x0180), char16_t(0x3000), char16_t(0xFF20),
                        char16_t(0xFF3B)})
        EXPECT_FALSE(CharIsLetter(ch)) << std::hex << int(ch);
    EXPECT_EQ(u'a', CharToLowerAscii(u'A'));
    EXPECT_EQ(u'Z', CharToUpperAscii(u'z'));
    // Accented letters pass through unchanged in both directions, since folding covers ASCII only.
    EXPECT_EQ(char16_t(0x00E9), CharToUpperAscii(0x00E9));
    EXPECT_EQ(char16_t(0x00C9), CharToLowerAscii(0x00C9));
    // '@' is 0x40, one below 'A', and would change if the lower bound were too wide.
    EXPECT_EQ(u'@', CharToLowerAscii(u'@'));
}

// Whether the C library's converter can write the character in the code page.
bool Encodes(iconv_t cd, char16_t ch) {
    // Low byte first, to match the UTF-16LE the descriptors are opened with.
    char in[2] = {char(ch & 0xFF), char(ch >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 2, outLeft = sizeof(out);
    // Null buffers put the descriptor back in its initial state, so an earlier failed character
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
}

TEST(Char, CjkWeightsMatchTheCodePagesOfTheCLibrary) {
    iconv_t gb2312 = iconv_open("GB2312", "UTF-16LE");
    iconv_t korean = iconv_open("EUC-KR", "UTF-16LE");
    ASSERT_NE(iconv_t(-1), gb2312);
    ASSERT_NE(iconv_t(-1), korean);
    int counts[8] = {};
    int mismatches = 0;
    for (uint32_t ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        const uint8_t weight = CharGetCjkWeight(char16_t(ch));
        for (int bit = 0; bit < 8; ++bit)
            counts[bit] += (weight >> bit) & 1;
        // Mismatches are summed, which gives one failure instead of thousands.
        mismatches += Encodes(gb2312, char16_t(ch)) != bool(weight & CJK_SIMPLIFIED);
        mismatches += Encodes(korean, char16_t(ch)) != bool(weight & CJK_KOREAN);
        EXPECT_NE(bool(weight & CJK_SIMPLIFIED), bool(weight & CJK_SIMPLIFIED_EXT));
    }
    iconv_close(gb2312);
    iconv_close(korean);
    EXPECT_EQ(0, mismatches);
    // Bits 6 and 7 add up to 6763 + 14139 = 20902, the size of the whole range 0x4E00 to 0x9FA5.
    EXPECT_EQ(6763, counts[6]);
    EXPECT_EQ(14139, counts[7]);
    EXPECT_EQ(4620, counts[0]);
    EXPECT_EQ(3390, counts[3]);
    EXPECT_EQ(0, counts[5]);
    EXPECT_EQ(0, CharGetCjkWeight(0x4DFF));
    EXPECT_EQ(0, CharGetCjkWeight(0x9FA6));
    EXPECT_EQ(0, CharGetCjkWeight(u'A'));
}

}  // namespace
