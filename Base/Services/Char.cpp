/*
 * Classifies UTF-16 units against fixed tables. Script lookup is a binary search over sorted
 * ranges, the letter test a linear scan, and the CJK weight a direct index by distance from the
 * first ideograph. No function keeps state, so calls may come in any order.
 */
#include "Base/Services/Char.h"

#include "Base/Os/Assert.h"

namespace {

struct CharRange {
    char16_t first;
    char16_t last;
};

// Must stay ascending and free of overlaps, because CharGetScript searches by the last member; a
// range's position here is the script number returned.
constexpr CharRange s_scripts[CHAR_SCRIPTS] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

constexpr CharRange s_letters[] = {
    {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

constexpr char16_t CJK_FIRST = 0x4E00;
constexpr char16_t CJK_LAST = 0x9FA5;

#include "Base/Services/CjkWeights.inc"
static_assert(sizeof(s_cjkWeights) == CJK_LAST - CJK_FIRST + 1);

}  // namespace

int CharGetScript(char16_t ch) {
    uint32_t lo = 0, hi = CHAR_SCRIPTS;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_scripts[mid].last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search stops at the first range ending at or after ch, which may still begin above it:
    // 0x0080 lands on range 2, starting at 0x00A1, and gives -1.
    return (lo < CHAR_SCRIPTS && ch >= s_scripts[lo].first) ? int(lo) : -1;
}

bool CharIsLetter(char16_t ch) {
    for (const CharRange& range : s_letters) {
        if (ch >= range.first && ch <= range.last)
            return true;
    }
    return false;
}

char16_t CharToLowerAscii(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
}

char16_t CharToUpperAscii(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
}

uint8_t CharGetCjkWeight(char16_t ch) {
    return (ch >= CJK_FIRST && ch <= CJK_LAST) ? s_cjkWeights[ch - CJK_FIRST] : 0;
}
