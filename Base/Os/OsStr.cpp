/*
 * Converts text between UTF-16 and UTF-8 one character at a time. Both converters work out a
 * character's size in the target encoding and write it only if it fits whole with one element left
 * for the terminator. The byte count walks its source by the same surrogate rules as the
 * wide-to-narrow conversion, so the two must change together.
 */
#include "Base/Os/OsStr.h"

#include "Base/Os/Assert.h"

#include <cstddef>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 character at s; sets *length to the bytes it takes (at least 1).
char32_t DecodeUtf8(const unsigned char* s, uint32_t* length) {
    const unsigned char c = s[0];
    *length = 1;
    if (c < 0x80)
        return c;
    uint32_t count;
    char32_t value;
    // The smallest value that needs this many bytes; a smaller result is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    char32_t minimum;
    if ((c & 0xE0) == 0xC0) {
        count = 2;
        value = c & 0x1F;
        minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        count = 3;
        value = c & 0x0F;
        minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        count = 4;
        value = c & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte, or F8 and above, is consumed alone: the length stays 1, so
        // the caller still advances.
        return REPLACEMENT;
    }
    for (uint32_t i = 1; i < count; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *length = i;  // the valid start counts as one bad character; also stops at the end
            return REPLACEMENT;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *length = count;
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return REPLACEMENT;
    return value;
}

}  // namespace

uint32_t OsStrWideToAnsi(char* dest, const char16_t* source, uint32_t destChars) {
    ASSERT(dest != NULL);
    ASSERT(destChars != (unsigned)-1);
    if (!destChars)
        return 0;
    uint32_t written = 0;
    for (const char16_t* s = source; s && *s;) {
        char32_t c = *s++;
        // s already points at the next unit, at worst the terminator, which is no low surrogate,
        // so this never reads past the end. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = REPLACEMENT;
        char bytes[4];
        uint32_t n;
        if (c < 0x80) {
            bytes[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = char(0xF0 | (c >> 18));
            bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        // destChars is at least 1 here, so the subtraction cannot wrap. With destChars 4, an "a"
        // followed by a three-byte character stops at 1 + 3 > 3 and leaves "a".
        if (written + n > destChars - 1)
            break;
        for (uint32_t i = 0; i < n; ++i)
            dest[written++] = bytes[i];
    }
    dest[written] = 0;
    return written;
}

uint32_t OsStrWideToAnsiBytes(const char16_t* source) {
    uint32_t bytes = 0;
    for (const char16_t* s = source; s && *s; ++s) {
        const bool pair = *s >= 0xD800 && *s <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF;
        if (pair) {
            bytes += 4;
            ++s;
        } else {
            // A lone surrogate falls in the last case: 3 bytes, the size of the U+FFFD written for
            // it.
            bytes += *s < 0x80 ? 1 : *s < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

uint32_t OsStrAnsiToWide(char16_t* dest, const char* source, uint32_t destChars) {
    ASSERT(dest != NULL);
    ASSERT(destChars != (unsigned)-1);
    if (!destChars)
        return 0;
    uint32_t written = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    while (s && *s) {
        uint32_t length;
        const char32_t c = DecodeUtf8(s, &length);
        const uint32_t units = c >= 0x10000 ? 2 : 1;
        if (written + units > destChars - 1)
            break;
        if (units == 2) {
            dest[written++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            dest[written++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            dest[written++] = char16_t(c);
        }
        s += length;
    }
    dest[written] = 0;
    return written;
}
