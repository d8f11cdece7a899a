/*
 * Converts between Windows-1252 bytes and UTF-16 units, one unit per byte. The two
 * single-character functions hold the mapping, direct where both sides share a value and through
 * s_high for 0x80 to 0x9F. The string functions and the plain-text branch of TextToWide run each
 * character through them.
 */
#include "Base/Rtl/Ansi.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"

#include <cstring>

namespace {

// 0x80-0x9F; the rest of the code page equals Latin-1.
constexpr char16_t s_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t AnsiCharToWide(char ch) {
    // char may be signed, so without the cast a byte such as 0x80 would be negative and miss the
    // table range.
    const uint8_t byte = uint8_t(ch);
    return (byte >= 0x80 && byte < 0xA0) ? s_high[byte - 0x80] : char16_t(byte);
}

char AnsiCharFromWide(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    // The index found gives the byte: 0x20AC sits at 0 and becomes 0x80, 0x0178 at 31 and becomes
    // 0x9F.
    for (uint32_t i = 0; i < arrsize(s_high); ++i) {
        if (s_high[i] == ch)
            return char(0x80 + i);
    }
    return '?';
}

uint32_t AnsiToWideN(char16_t* dst, const char* src, uint32_t srcBytes, uint32_t dstChars) {
    ASSERT(dst || !dstChars);
    ASSERT(src || !srcBytes);
    if (!dstChars)
        return 0;
    uint32_t count = 0;
    // The bounds are tested before src is read, and count + 1 keeps room for the terminator:
    // dstChars 4 takes "hel" from "hello".
    for (; count < srcBytes && count + 1 < dstChars && src[count]; ++count)
        dst[count] = AnsiCharToWide(src[count]);
    dst[count] = 0;
    return count;
}

uint32_t AnsiToWide(char16_t* dst, const char* src, uint32_t dstChars) {
    ASSERT(src);
    // The byte limit is out of the way here, so src must be terminated unless dstChars ends the
    // loop first.
    return AnsiToWideN(dst, src, 0xFFFFFFFF, dstChars);
}

uint32_t WideToAnsi(char* dst, const char16_t* src, uint32_t dstChars) {
    ASSERT(dst || !dstChars);
    ASSERT(src);
    if (!dstChars)
        return 0;
    uint32_t count = 0;
    for (; count + 1 < dstChars && src[count]; ++count)
        dst[count] = AnsiCharFromWide(src[count]);
    dst[count] = 0;
    return count;
}

char16_t* TextToWide(const void* data, uint32_t bytes, uint32_t* textBytes) {
    ASSERT(data || !bytes);
    ASSERT(textBytes);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // The size test comes first, so empty data is never read and yields just the mark.
    const bool unicode = bytes >= 2 && in[0] == 0xFF && in[1] == 0xFE;
    const bool swapped = bytes >= 2 && in[0] == 0xFE && in[1] == 0xFF;
    // Units including the mark, before the terminator.
    const uint32_t units = (unicode || swapped) ? bytes / 2 : bytes + 1;
    char16_t* text = static_cast<char16_t*>(ALLOC((size_t(units) + 1) * sizeof(char16_t)));
    if (unicode) {
        MemCopy(text, in, size_t(units) * 2);
    } else if (swapped) {
        // The mark is swapped along with the text: 0xFE, 0xFF becomes 0xFEFF.
        for (uint32_t i = 0; i < units; ++i)
            text[i] = char16_t((in[2 * i] << 8) | in[2 * i + 1]);
    } else {
        text[0] = UNICODE_BOM;
        for (uint32_t i = 0; i < bytes; ++i)
            text[i + 1] = AnsiCharToWide(char(in[i]));
    }
    text[units] = 0;
    *textBytes = units * 2;
    return text;
}
