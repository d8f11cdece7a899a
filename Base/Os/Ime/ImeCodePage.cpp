// Code pages of the input languages, their lead bytes and conversion, through the C library's
// character-set converter.
#include "Base/Os/Ime/Ime.h"

#include <iconv.h>
#include <cerrno>
#include <cstring>

namespace {

// Picks the code page of an input language and uses iconv for what depends on that code page.
// ImeCodePageFromLanguage gives the number, which the other two functions turn into a converter
// name here, with unlisted numbers becoming CP1252. ImeBuildLeadBytes probes single bytes to learn
// which begin a longer character, and ImeAnsiToWide converts a byte string to UTF-16 units. Both
// open their own converter and close it before returning.
const char* ImeCodePageName(uint32_t codePage) {
    switch (codePage) {
        case 950:
            return "CP950";
        case 936:
            return "CP936";
        case 932:
            return "CP932";
        case 949:
            return "CP949";
        default:
            return "CP1252";
    }
}

}  // namespace

uint32_t ImeCodePageFromLanguage(uint16_t languageId) {
    // The low 10 bits are the primary language, the rest the sublanguage: 0x0804 gives primary 4
    // and sub 2, so 936, while 0x0404 gives sub 1, so 950.
    const uint32_t primary = languageId & 0x3FF, sub = languageId >> 10;
    switch (primary) {
        case 0x04:
            // Taiwan, Hong Kong and Macao write Traditional; the PRC and Singapore Simplified.
            return sub == 2 || sub == 4 ? 936 : sub == 1 || sub == 3 || sub == 5 ? 950 : 1252;
        case 0x11:
            return 932;
        case 0x12:
            return 949;
        default:
            return 1252;
    }
}

void ImeBuildLeadBytes(uint32_t codePage, bool table[256]) {
    memset(table, 0, 256 * sizeof(bool));
    if (codePage == 1252)
        return;
    iconv_t cd = iconv_open("UTF-16LE", ImeCodePageName(codePage));
    if (cd == iconv_t(-1))
        return;
    for (uint32_t b = 0x80; b < 0x100; ++b) {
        char in[1] = {char(b)};
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof(out);
        // Resets the converter, so that an incomplete byte from the previous round cannot join
        // this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A byte that starts a character needing more bytes leaves the input incomplete.
        table[b] = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) && errno == EINVAL;
    }
    iconv_close(cd);
}

uint32_t ImeAnsiToWide(uint32_t codePage, const char* bytes, uint32_t count, char16_t* wide, uint32_t chars) {
    if (!chars || !count)
        return 0;
    iconv_t cd = iconv_open("UTF-16LE", ImeCodePageName(codePage));
    if (cd == iconv_t(-1))
        return 0;
    uint32_t units = 0;
    char* inPtr = const_cast<char*>(bytes);
    size_t inLeft = count;
    while (inLeft && units < chars) {
        char out[8];
        char* outPtr = out;
        size_t outLeft = sizeof(out);
        // One character at a time, so that nothing is written past the caller's room.
        size_t take = 1;
        size_t result = size_t(-1);
        // Lengthens the attempt while iconv reports an incomplete character; after a success, take
        // is the character's length in bytes.
        for (; take <= inLeft && take <= 4; ++take) {
            char* tryPtr = inPtr;
            size_t tryLeft = take;
            outPtr = out;
            outLeft = sizeof(out);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            result = iconv(cd, &tryPtr, &tryLeft, &outPtr, &outLeft);
            if (result != size_t(-1) || errno != EINVAL)
                break;
        }
        const size_t produced = sizeof(out) - outLeft;
        if (result == size_t(-1) || produced < 2) {
            // An unconvertible byte costs one replacement character and one byte of input, so the
            // loop moves on and can find the next character.
            wide[units++] = 0xFFFD;
            ++inPtr;
            --inLeft;
            continue;
        }
        for (size_t i = 0; i + 1 < produced && units < chars; i += 2)
            wide[units++] = char16_t(uint8_t(out[i]) | uint8_t(out[i + 1]) << 8);
        inPtr += take;
        inLeft -= take;
    }
    iconv_close(cd);
    return units;
}
