// Length, search, comparison, copying, case and hashing of wide and narrow strings.
#include "Base/Rtl/Str.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cstring>

namespace {

// Narrow text compares and hashes as signed bytes.
inline int32_t Unit(char c) {
    // The cast fixes the sign whatever the platform's plain char is: byte 0xE9 becomes -23 and
    // sorts before 'A'.
    return static_cast<signed char>(c);
}
inline int32_t Unit(char16_t c) {
    return c;
}

template <class CharT>
inline CharT FoldUpperToLower(CharT c) {
    return (c >= 'A' && c <= 'Z') ? CharT(c + ('a' - 'A')) : c;
}

template <class CharT>
uint32_t Length(const CharT* str) {
    ASSERT(str);
    const CharT* p = str;
    while (*p)
        ++p;
    return uint32_t(p - str);
}

template <class CharT>
const CharT* FindChar(const CharT* str, CharT ch, uint32_t maxChars) {
    ASSERT(str);
    // The match is tested before the terminator, which is how a search for 0 succeeds; nothing
    // after the terminator is read.
    for (uint32_t i = 0; i < maxChars; ++i) {
        if (str[i] == ch)
            return str + i;
        if (!str[i])
            break;
    }
    return nullptr;
}

template <class CharT>
const CharT* FindLastChar(const CharT* str, CharT ch) {
    ASSERT(str);
    const CharT* found = nullptr;
    // The loop stops before comparing the terminator, so a search for 0 gives null here, unlike in
    // FindChar.
    for (; *str; ++str)
        if (*str == ch)
            found = str;
    return found;
}

template <bool FOLD, class CharT>
int Compare(const CharT* a, const CharT* b, uint32_t maxChars) {
    ASSERT(a);
    ASSERT(b);
    for (uint32_t i = 0; i < maxChars; ++i) {
        // Folding goes to lower case, which also decides the order: '_' (0x5F) sorts before a
        // folded 'A' (0x61) but after a plain 'A' (0x41).
        CharT ca = FOLD ? FoldUpperToLower(a[i]) : a[i];
        CharT cb = FOLD ? FoldUpperToLower(b[i]) : b[i];
        if (ca != cb)
            return Unit(ca) > Unit(cb) ? 1 : -1;
        // Both characters are equal here, so a zero means that both strings ended together.
        if (!ca)
            break;
    }
    // Reached when the strings match up to the limit; a maxChars of 0 gives 0 without reading
    // either string.
    return 0;
}

template <class CharT>
uint32_t Copy(CharT* dst, const CharT* src, uint32_t dstChars) {
    // No room is settled before the asserts, so dst and src may be null in that case.
    if (!dstChars)
        return 0;
    ASSERT(dst);
    ASSERT(src);
    uint32_t i = 0;
    // Testing i + 1 keeps one place for the terminator: "hello" into 4 characters stores "hel" and
    // returns 3.
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return i;
}

template <class CharT>
void Concat(CharT* dst, const CharT* src, uint32_t dstChars) {
    if (!dstChars)
        return;
    ASSERT(dst);
    uint32_t used = 0;
    while (used < dstChars && dst[used])
        ++used;
    // No terminator was found within the room, so there is no end to append at; the last character
    // is given up to terminate the text and src is ignored.
    if (used == dstChars) {
        dst[dstChars - 1] = 0;
        return;
    }
    // Copying starts on the old terminator, and the room left counts it: "ab" in a buffer of 5
    // leaves 3, so appending "xyz" gives "abxy".
    Copy(dst + used, src, dstChars - used);
}

template <class CharT>
CharT* Duplicate(const CharT* src) {
    // Widening to size_t first keeps the + 1 and the multiplication from wrapping at 32 bits.
    size_t bytes = (size_t(Length(src)) + 1) * sizeof(CharT);
    auto* copy = static_cast<CharT*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    std::memcpy(copy, src, bytes);
    return copy;
}

template <bool FOLD, class CharT>
const CharT* FindString(const CharT* str, const CharT* sub) {
    ASSERT(str);
    ASSERT(sub);
    // An empty sub matches at the start even when str is empty too, a case the loop below would
    // never enter.
    if (!*sub)
        return str;
    for (; *str; ++str) {
        uint32_t i = 0;
        // This cannot run past the end of str: its terminator differs from the non-zero sub[i] and
        // breaks the loop.
        for (; sub[i]; ++i) {
            CharT a = FOLD ? FoldUpperToLower(str[i]) : str[i];
            CharT b = FOLD ? FoldUpperToLower(sub[i]) : sub[i];
            if (a != b)
                break;
        }
        if (!sub[i])
            return str;
    }
    return nullptr;
}

constexpr uint32_t s_hashMix[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

template <bool FOLD, class CharT>
uint32_t Hash(const CharT* str, uint32_t maxChars) {
    ASSERT(str);
    uint32_t h = 0xE2C15C9D;
    uint32_t acc = 0x2170A28A;
    uint32_t result = 0x325D1EAE;
    for (uint32_t i = 0; i < maxChars && str[i]; ++i) {
        CharT c = str[i];
        // Folding is to upper case here but to lower case in Compare. Both join the same A-Z and
        // a-z pairs, so strings equal under StrCmpI also get equal StrHashI values. Changing the
        // letters folded in one place needs the same change in the other.
        if (FOLD && c >= 'a' && c <= 'z')
            c = CharT(c - ('a' - 'A'));
        // The table index is the low four bits of the new h: the current character's low bits,
        // with the previous character's lowest bit mixed into bit 3. For a first character 'A'
        // (0x41) the shifted start value ends in 8, and 8 ^ 1 picks entry 9. Narrow characters
        // above 0x7F are sign-extended, so they also flip the upper bits.
        h = (h << 3) ^ uint32_t(Unit(c));
        acc += s_hashMix[h & 15];
        result ^= acc + h;
    }
    // An empty string, or a maxChars of 0, returns the starting value of result.
    return result;
}

}  // namespace

uint32_t StrLen(const char16_t* str) {
    return Length(str);
}
uint32_t StrLenA(const char* str) {
    return Length(str);
}
uint32_t StrBytes(const char16_t* str) {
    return (Length(str) + 1) * sizeof(char16_t);
}
uint32_t StrBytesA(const char* str) {
    return Length(str) + 1;
}

const char16_t* StrChr(const char16_t* str, char16_t ch, uint32_t maxChars) {
    return FindChar(str, ch, maxChars);
}
const char* StrChrA(const char* str, char ch, uint32_t maxChars) {
    return FindChar(str, ch, maxChars);
}
const char16_t* StrRChr(const char16_t* str, char16_t ch) {
    return FindLastChar(str, ch);
}
const char* StrRChrA(const char* str, char ch) {
    return FindLastChar(str, ch);
}

int StrCmp(const char16_t* a, const char16_t* b, uint32_t maxChars) {
    return Compare<false>(a, b, maxChars);
}
int StrCmpA(const char* a, const char* b, uint32_t maxChars) {
    return Compare<false>(a, b, maxChars);
}
int StrCmpI(const char16_t* a, const char16_t* b, uint32_t maxChars) {
    return Compare<true>(a, b, maxChars);
}
int StrCmpIA(const char* a, const char* b, uint32_t maxChars) {
    return Compare<true>(a, b, maxChars);
}

const char16_t* StrStr(const char16_t* str, const char16_t* sub) {
    return FindString<false>(str, sub);
}
const char* StrStrA(const char* str, const char* sub) {
    return FindString<false>(str, sub);
}
const char16_t* StrStrI(const char16_t* str, const char16_t* sub) {
    return FindString<true>(str, sub);
}
const char* StrStrIA(const char* str, const char* sub) {
    return FindString<true>(str, sub);
}

void StrCopy(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    Copy(dst, src, dstChars);
}
void StrCopyA(char* dst, const char* src, uint32_t dstChars) {
    Copy(dst, src, dstChars);
}
// A result of dstChars - 1 can mean either an exact fit or cut text; the count alone does not tell
// them apart.
uint32_t StrCopyLen(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    return Copy(dst, src, dstChars);
}
void StrCat(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    Concat(dst, src, dstChars);
}
void StrCatA(char* dst, const char* src, uint32_t dstChars) {
    Concat(dst, src, dstChars);
}
char16_t* StrDup(const char16_t* src) {
    return Duplicate(src);
}
char* StrDupA(const char* src) {
    return Duplicate(src);
}

char16_t CharToLower(char16_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return char16_t(ch + 0x20);
    return ch;
}

// Folds A-Z only, so 0xC9 stays as it is, while CharToLower turns it into 0xE9.
void StrLower(char16_t* str, uint32_t maxChars) {
    ASSERT(str);
    // maxChars counts the terminator, so the character in the last place is left unchanged.
    for (uint32_t i = 0; i + 1 < maxChars && str[i]; ++i)
        str[i] = FoldUpperToLower(str[i]);
}

char16_t* StrCopyLower(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    // With no room nothing is written, so the returned pointer does not point at a terminator in
    // this case.
    if (!dstChars)
        return dst;
    ASSERT(dst);
    ASSERT(src);
    uint32_t i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = FoldUpperToLower(src[i]);
    dst[i] = 0;
    // Callers can append from here, or subtract dst to get the length.
    return dst + i;
}

uint32_t StrHash(const char16_t* str, uint32_t maxChars) {
    return Hash<false>(str, maxChars);
}
uint32_t StrHashA(const char* str, uint32_t maxChars) {
    return Hash<false>(str, maxChars);
}
uint32_t StrHashI(const char16_t* str, uint32_t maxChars) {
    return Hash<true>(str, maxChars);
}

char16_t HexDigit(uint32_t value) {
    // The mask keeps the index inside the 16 digits: 0x1F gives 'F'.
    return u"0123456789ABCDEF"[value & 15];
}
