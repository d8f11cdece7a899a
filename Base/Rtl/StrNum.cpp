// Number parsing and printing, and GUID text.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Parses integers, floats and GUIDs from text, prints unsigned integers and GUIDs, and packs GUIDs
// into 16 bytes. Integer entry points share one scan that yields sign, magnitude and overflow,
// which a wrapper per result type clamps to its range. Floats are first rewritten as bare digits
// plus an exponent, which std::from_chars converts. The number parsers report through the optional
// end pointer where the number stopped, or the start of the string if there was none.
template <class CharT>
inline bool IsBlank(CharT ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

template <class CharT>
inline uint32_t DigitValue(CharT ch) {
    if (ch >= '0' && ch <= '9')
        return uint32_t(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return uint32_t(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return uint32_t(ch - 'A' + 10);
    // Larger than any base tested against it, so the terminator and punctuation end every digit
    // loop.
    return 99;
}

// Once overflow is set, magnitude is no longer the number's value, so callers test overflow first.
struct ParsedInteger {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

// The shared strtol/strtoul scan: the magnitude saturates (overflow set) while every digit is
// still passed over.
template <class CharT>
ParsedInteger ScanInteger(const CharT* str, const CharT** end, int base) {
    ASSERT(str);
    ParsedInteger result;
    const CharT* p = str;
    while (IsBlank(*p))
        ++p;
    if (*p == '-' || *p == '+')
        result.negative = *p++ == '-';
    // The prefix counts only if a hex digit follows: "0xg" in base 16 reads as 0 and stops at the
    // x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] | 0x20) == 'x' && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const CharT* digits = p;
    if (base >= 2 && base <= 36) {
        for (uint32_t d; (d = DigitValue(*p)) < uint32_t(base); ++p) {
            // Tests before multiplying, as the product could wrap. In base 10 with magnitude
            // 1844674407370955161, a 5 still fits and gives UINT64_MAX, while a 6 overflows.
            if (result.magnitude > (UINT64_MAX - d) / uint32_t(base))
                result.overflow = true;
            else
                result.magnitude = result.magnitude * uint32_t(base) + d;
        }
    }
    // Without digits the skipped blanks and sign are given back, so end equals str. An unsupported
    // base such as 1 or 37 also ends here.
    if (p == digits) {
        result = {};
        p = str;
    }
    if (end)
        *end = p;
    return result;
}

// A minus sign wraps modulo 2^32, so "-1" gives 4294967295, but a magnitude above 32 bits gives
// UINT32_MAX whatever the sign.
template <class CharT>
uint32_t ParseUnsigned32(const CharT* str, const CharT** end, int base) {
    auto parsed = ScanInteger(str, end, base);
    if (parsed.overflow || parsed.magnitude > UINT32_MAX)
        return UINT32_MAX;
    return parsed.negative ? uint32_t(0 - parsed.magnitude) : uint32_t(parsed.magnitude);
}

template <class IntT, class CharT>
IntT ParseSigned(const CharT* str, const CharT** end, int base) {
    auto parsed = ScanInteger(str, end, base);
    constexpr uint64_t MAX = uint64_t(std::numeric_limits<IntT>::max());
    // The negative side reaches one further: for int32_t, 2147483648 is accepted after a minus and
    // becomes the minimum.
    if (parsed.negative)
        return parsed.overflow || parsed.magnitude > MAX + 1 ? std::numeric_limits<IntT>::min()
                                                             : IntT(0 - parsed.magnitude);
    return parsed.overflow || parsed.magnitude > MAX ? std::numeric_limits<IntT>::max()
                                                     : IntT(parsed.magnitude);
}

// word must be lower-case letters. Text shorter than word fails at its terminator, so nothing
// behind it is read.
template <class CharT>
bool MatchNoCase(const CharT* p, const char* word) {
    for (; *word; ++p, ++word)
        if ((*p | 0x20) != *word)
            return false;
    return true;
}

// Significant digits handed to the converter; beyond them only whether any further digit is
// non-zero matters, and one extra '1' says so.
constexpr int MAX_DECIMAL_DIGITS = 800;
constexpr int MAX_HEX_DIGITS = 32;
constexpr int64_t EXPONENT_LIMIT = 100000;

// Reads a number's mantissa and exponent in the given base into a normalised text of digits and
// an exponent for std::from_chars. Returns the end of the text used, or null when there is no
// digit.
template <class CharT>
const CharT* ScanMantissa(const CharT* p, bool hex, char* out, size_t* outLength, bool* zero) {
    const uint32_t base = hex ? 16 : 10;
    const int maxDigits = hex ? MAX_HEX_DIGITS : MAX_DECIMAL_DIGITS;
    const int64_t step = hex ? 4 : 1;  // exponent units per digit: bits or decimal places
    // The point is dropped from the digits and made up for here: "12.50" becomes 1250e-2, and hex
    // "1.8p3" becomes 18p-1, which is 12.
    int64_t exponent = 0;
    int kept = 0;
    bool sticky = false;
    bool any = false;
    size_t n = 0;
    for (bool fraction = false;; ++p) {
        if (*p == '.' && !fraction) {
            fraction = true;
            continue;
        }
        uint32_t d = DigitValue(*p);
        if (d >= base)
            break;
        any = true;
        // Leading zeros take no room in out but still shift the scale when they follow the point:
        // "0.0012" becomes 12e-4.
        if (kept == 0 && d == 0) {
            exponent -= fraction ? step : 0;
        } else if (kept < maxDigits) {
            out[n++] = char(*p);
            ++kept;
            exponent -= fraction ? step : 0;
        } else {
            // A digit beyond the limit is not stored, so one before the point must raise the
            // exponent instead; one after the point changes nothing.
            exponent += fraction ? 0 : step;
            sticky = sticky || d != 0;
        }
    }
    if (!any)
        return nullptr;
    char mark = hex ? 'p' : 'e';
    if ((*p | 0x20) == mark) {
        const CharT* q = p + 1;
        bool negative = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        // The exponent is taken only if it has a digit, so "1e+" is 1 and ends at the e.
        if (*q >= '0' && *q <= '9') {
            int64_t written = 0;
            // Clamping at each step keeps written from overflowing however many digits there are.
            for (; *q >= '0' && *q <= '9'; ++q)
                written = std::min<int64_t>(written * 10 + (*q - '0'), EXPONENT_LIMIT);
            exponent += negative ? -written : written;
            p = q;
        }
    }
    *zero = kept == 0;
    // Without the extra digit, a value just above a halfway point would look like an exact tie and
    // could round down.
    if (sticky) {
        out[n++] = '1';
        exponent -= step;
    }
    out[n++] = mark;
    n = size_t(std::to_chars(out + n, out + n + 24, exponent).ptr - out);
    *outLength = n;
    return p;
}

template <class CharT>
float ParseFloat(const CharT* str, const CharT** end) {
    ASSERT(str);
    const CharT* p = str;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    double value = 0;
    const CharT* stop = nullptr;
    if (MatchNoCase(p, "inf")) {
        stop = p + (MatchNoCase(p + 3, "inity") ? 8 : 3);
        value = HUGE_VAL;
    } else if (MatchNoCase(p, "nan")) {
        stop = p + 3;
        // The parenthesised part is consumed only when its closing bracket is found; otherwise the
        // number ends right after "nan".
        if (*stop == '(') {
            const CharT* q = stop + 1;
            while (DigitValue(*q) < 36 || *q == '_')
                ++q;
            if (*q == ')')
                stop = q + 1;
        }
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Room for the digits, the sticky '1', the exponent mark and the 24 characters allowed for
        // the exponent.
        char text[MAX_DECIMAL_DIGITS + 32];
        size_t length = 0;
        bool zero = false;
        bool hex = p[0] == '0' && (p[1] | 0x20) == 'x';
        if (hex)
            stop = ScanMantissa(p + 2, true, text, &length, &zero);
        // With no digits after "0x", the text is read again as decimal, giving 0 and ending at the
        // x.
        if (!stop) {
            hex = false;
            stop = ScanMantissa(p, false, text, &length, &zero);
        }
        // For a zero mantissa the text holds no digits to convert; value stays 0 and still
        // receives its sign below.
        if (stop && !zero) {
            auto format = hex ? std::chars_format::hex : std::chars_format::general;
            auto [ptr, ec] = std::from_chars(text, text + length, value, format);
            if (ec == std::errc::result_out_of_range) {
                // Too large or too small for a double: the digits before the exponent say which.
                const char* mark = static_cast<const char*>(std::memchr(text, hex ? 'p' : 'e', length));
                int64_t exponent = 0;
                std::from_chars(mark + 1, text + length, exponent);
                // The sum approximates the number's order of magnitude: "1e400" gives 400 + 1, so
                // infinity, and "1e-400" gives -400 + 1, so zero.
                value = exponent + (mark - text) * (hex ? 4 : 1) > 0 ? HUGE_VAL : 0.0;
            }
        }
    }
    if (!stop) {
        if (end)
            *end = str;
        return 0;
    }
    if (end)
        *end = stop;
    return float(negative ? -value : value);
}

}  // namespace

uint32_t StrToUnsigned(const char16_t* str, const char16_t** end, int base) {
    return ParseUnsigned32(str, end, base);
}
uint32_t StrToUnsignedA(const char* str, const char** end, int base) {
    return ParseUnsigned32(str, end, base);
}
int32_t StrToInt(const char16_t* str, const char16_t** end, int base) {
    return ParseSigned<int32_t>(str, end, base);
}
int32_t StrToIntA(const char* str, const char** end, int base) {
    return ParseSigned<int32_t>(str, end, base);
}
int64_t StrToInt64A(const char* str, const char** end, int base) {
    return ParseSigned<int64_t>(str, end, base);
}
float StrToFloat(const char16_t* str, const char16_t** end) {
    return ParseFloat(str, end);
}

uint32_t StrFromUnsigned64A(char* dst, uint32_t dstChars, uint64_t value) {
    if (!dstChars)
        return 0;
    ASSERT(dst);
    // UINT64_MAX has exactly 20 digits; to_chars adds no terminator.
    char digits[20];
    uint32_t count = uint32_t(std::to_chars(digits, digits + sizeof(digits), value).ptr - digits);
    // A short buffer keeps the leading digits: 12345 with dstChars 4 gives "123" and returns 3.
    count = std::min(count, dstChars - 1);
    std::memcpy(dst, digits, count);
    dst[count] = 0;
    return count;
}

int GuidToString(const Guid& guid, uint32_t dstChars, char16_t* dst) {
    const uint8_t* d = guid.Data4;
    // The full text takes 36 characters plus the terminator.
    return StrPrintf(dst, dstChars, u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1,
                     guid.Data2, guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

// On failure the GUID is left all zero. Dashes are skipped wherever they stand, and scanning stops
// after the 32nd digit, so what follows is not looked at.
bool GuidFromString(Guid* guid, const char16_t* text) {
    ASSERT(guid);
    ASSERT(text);
    *guid = {};
    const char16_t* p = text;
    if (p[0] == '0' && (p[1] | 0x20) == 'x')
        p += 2;
    uint8_t bytes[16] = {};
    for (uint32_t digit = 0; digit < 32; ++p) {
        if (*p == '-')
            continue;
        uint32_t value = DigitValue(*p);
        if (value >= 16)
            return false;
        // The first digit of a pair ends up in the high half: "A5" goes through 0x0A to 0xA5.
        bytes[digit / 2] = uint8_t(bytes[digit / 2] << 4 | value);
        ++digit;
    }
    // Text order puts the most significant byte first, unlike GuidToBytes.
    guid->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return true;
}

// The three integer fields go out low byte first on any host: Data1 0x11223344 becomes 44 33 22
// 11. GuidFromBytes must mirror this order.
void GuidToBytes(const Guid& guid, uint8_t (&bytes)[16]) {
    for (uint32_t i = 0; i < 4; ++i)
        bytes[i] = uint8_t(guid.Data1 >> (8 * i));
    bytes[4] = uint8_t(guid.Data2);
    bytes[5] = uint8_t(guid.Data2 >> 8);
    bytes[6] = uint8_t(guid.Data3);
    bytes[7] = uint8_t(guid.Data3 >> 8);
    memcpy(bytes + 8, guid.Data4, 8);
}

void GuidFromBytes(Guid* guid, const uint8_t (&bytes)[16]) {
    guid->Data1 =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    guid->Data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid->Data3 = uint16_t(bytes[6] | bytes[7] << 8);
    memcpy(guid->Data4, bytes + 8, 8);
}
