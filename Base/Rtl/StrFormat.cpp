// The project's printf-style formatter, for narrow and wide output, with the Windows meanings of
// the string conversions and length modifiers. Floating-point digits come from std::to_chars, so
// they are correctly rounded and independent of the C library's locale.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrUtf8Codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr int NO_PRECISION = -1;
constexpr int MAX_FIELD = 0x7FFFFFFF;

// Digits of a double stop changing after 1074 places behind the point; more precision only adds
// zeros, which are written without asking to_chars for them.
constexpr int MAX_EXACT_PRECISION = 1100;
constexpr size_t FLOAT_BUFFER = 1500;  // 309 integer digits, the point, MAX_EXACT_PRECISION digits

// Collects output, storing what fits and counting all of it.
template <class CharT>
class CSink {
public:
    CSink(CharT* dst, size_t dstChars) : m_dst(dst), m_cap(dst ? dstChars : 0) {}

    void Put(CharT ch) {
        if (m_length < m_cap)
            m_dst[m_length] = ch;
        ++m_length;
    }
    void Fill(CharT ch, size_t count) {
        if (size_t stored = Room(count))
            std::fill_n(m_dst + m_length, stored, ch);
        m_length += count;
    }
    // ASCII text, as every number is.
    void PutAscii(const char* text, size_t count) {
        size_t stored = Room(count);
        for (size_t i = 0; i < stored; ++i)
            m_dst[m_length + i] = CharT(static_cast<unsigned char>(text[i]));
        m_length += count;
    }
    void PutSame(const CharT* text, size_t count) {
        if (size_t stored = Room(count))
            std::copy_n(text, stored, m_dst + m_length);
        m_length += count;
    }
    size_t Length() const { return m_length; }

private:
    // How many of count characters still fit.
    size_t Room(size_t count) const { return m_length < m_cap ? std::min(count, m_cap - m_length) : 0; }

    CharT* m_dst;
    size_t m_cap;
    size_t m_length = 0;
};

enum ELength { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_BIG_L, LEN_I32, LEN_I64, LEN_PTR, LEN_W };

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = NO_PRECISION;
    ELength length = LEN_NONE;
};

// Space before and after a field of the given size, as the width and '-' flag ask.
template <class CharT>
void PadLeft(CSink<CharT>& out, const Spec& spec, size_t size) {
    if (!spec.left && size_t(spec.width) > size)
        out.Fill(CharT(' '), spec.width - size);
}
template <class CharT>
void PadRight(CSink<CharT>& out, const Spec& spec, size_t size) {
    if (spec.left && size_t(spec.width) > size)
        out.Fill(CharT(' '), spec.width - size);
}

// A number as sign or prefix, leading zeros and body, within the field width. Zero padding goes
// between the prefix and the body.
template <class CharT>
void PutNumber(CSink<CharT>& out, const Spec& spec, const char* prefix, size_t zeros, const char* body,
               size_t bodyLength, size_t trailingZeros, size_t trailingZerosAt, bool zeroPad) {
    size_t prefixLength = std::strlen(prefix);
    size_t size = prefixLength + zeros + bodyLength + trailingZeros;
    if (zeroPad && !spec.left && size_t(spec.width) > size) {
        zeros += spec.width - size;
        size = spec.width;
    }
    PadLeft(out, spec, size);
    out.PutAscii(prefix, prefixLength);
    out.Fill(CharT('0'), zeros);
    out.PutAscii(body, trailingZerosAt);
    out.Fill(CharT('0'), trailingZeros);
    out.PutAscii(body + trailingZerosAt, bodyLength - trailingZerosAt);
    PadRight(out, spec, size);
}

// Digits of value ending at end; a constant base keeps the division cheap.
template <unsigned BASE>
char* PutDigits(char* end, uint64_t value, const char* digitSet) {
    do {
        *--end = digitSet[value % BASE];
        value /= BASE;
    } while (value);
    return end;
}

template <class CharT>
void FormatInteger(CSink<CharT>& out, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned,
                   unsigned base, bool upper) {
    char digits[24];
    char* end = digits + sizeof(digits);
    char* p = end;
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    bool nonZero = magnitude != 0;
    if (magnitude || spec.precision != 0) {
        if (base == 10)
            p = PutDigits<10>(p, magnitude, digitSet);
        else if (base == 16)
            p = PutDigits<16>(p, magnitude, digitSet);
        else
            p = PutDigits<8>(p, magnitude, digitSet);
    }
    size_t count = size_t(end - p);
    size_t zeros = spec.precision > 0 && size_t(spec.precision) > count ? spec.precision - count : 0;
    // '#' with octal forces a leading zero digit, not a prefix.
    if (spec.alt && base == 8 && !zeros && (count == 0 || *p != '0'))
        zeros = 1;

    char prefix[3] = {};
    if (isSigned && negative)
        prefix[0] = '-';
    else if (isSigned && spec.plus)
        prefix[0] = '+';
    else if (isSigned && spec.space)
        prefix[0] = ' ';
    else if (spec.alt && base == 16 && nonZero) {
        prefix[0] = '0';
        prefix[1] = upper ? 'X' : 'x';
    }
    PutNumber(out, spec, prefix, zeros, p, count, 0, count, spec.zero && spec.precision == NO_PRECISION);
}

// Removes trailing zeros of the fraction and a point left bare, before any exponent.
size_t StripFraction(char* text, size_t length) {
    char* point = static_cast<char*>(std::memchr(text, '.', length));
    if (!point)
        return length;
    char* exponent = static_cast<char*>(std::memchr(text, 'e', length));
    char* fractionEnd = exponent ? exponent : text + length;
    char* keep = fractionEnd;
    while (keep > point + 1 && keep[-1] == '0')
        --keep;
    if (keep == point + 1)
        keep = point;
    size_t tail = size_t(text + length - fractionEnd);
    std::memmove(keep, fractionEnd, tail);
    return size_t(keep - text) + tail;
}

void AsciiUpper(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = char(text[i] - ('a' - 'A'));
}

// Puts a point into text before position at, when the text has none.
size_t ForcePoint(char* text, size_t length, size_t at) {
    if (std::memchr(text, '.', length))
        return length;
    std::memmove(text + at + 1, text + at, length - at);
    text[at] = '.';
    return length + 1;
}

// The decimal exponent of to_chars' scientific form ("1.5e+07").
int ReadExponent(const char* text, size_t length) {
    const char* p = static_cast<const char*>(std::memchr(text, 'e', length));
    ASSERT(p);
    bool negative = *++p == '-';
    int exponent = 0;
    for (++p; p < text + length; ++p)
        exponent = exponent * 10 + (*p - '0');
    return negative ? -exponent : exponent;
}

size_t ExponentPosition(const char* text, size_t length) {
    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
    if (!e)
        e = static_cast<const char*>(std::memchr(text, 'p', length));
    return e ? size_t(e - text) : length;
}

template <class CharT>
void FormatFloat(CSink<CharT>& out, const Spec& spec, double value, char conversion) {
    bool upper = conversion >= 'A' && conversion <= 'Z';
    char kind = char(conversion | 0x20);
    char prefix[4] = {};
    size_t prefixLength = 0;
    if (std::signbit(value))
        prefix[prefixLength++] = '-';
    else if (spec.plus)
        prefix[prefixLength++] = '+';
    else if (spec.space)
        prefix[prefixLength++] = ' ';
    value = std::fabs(value);

    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        PutNumber(out, spec, prefix, 0, text, 3, 0, 3, false);
        return;
    }

    char body[FLOAT_BUFFER + 8];
    char* bodyEnd = body + FLOAT_BUFFER;
    size_t length = 0;
    size_t extraZeros = 0;
    int precision = spec.precision == NO_PRECISION ? 6 : spec.precision;

    auto produce = [&](std::chars_format format, int digits) {
        int exact = std::min(digits, MAX_EXACT_PRECISION);
        extraZeros = size_t(digits - exact);
        length = size_t(std::to_chars(body, bodyEnd, value, format, exact).ptr - body);
    };

    switch (kind) {
        case 'f':
            produce(std::chars_format::fixed, precision);
            break;
        case 'e':
            produce(std::chars_format::scientific, precision);
            break;
        case 'g': {
            // %g picks %e or %f by the exponent the value has once rounded to its significant
            // digits, then drops trailing zeros unless '#' keeps them.
            int significant = precision == 0 ? 1 : precision;
            int exponent = 0;
            if (value != 0) {
                produce(std::chars_format::scientific, significant - 1);
                exponent = ReadExponent(body, length);
            }
            if (significant > exponent && exponent >= -4)
                produce(std::chars_format::fixed, significant - 1 - exponent);
            else
                produce(std::chars_format::scientific, significant - 1);
            if (!spec.alt) {
                length = StripFraction(body, length);
                extraZeros = 0;
            }
            break;
        }
        case 'a':
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = 'x';
            length = size_t((spec.precision == NO_PRECISION
                                 ? std::to_chars(body, bodyEnd, value, std::chars_format::hex)
                                 : std::to_chars(body, bodyEnd, value, std::chars_format::hex,
                                                 std::min(spec.precision, MAX_EXACT_PRECISION)))
                                .ptr -
                            body);
            extraZeros =
                spec.precision > MAX_EXACT_PRECISION ? size_t(spec.precision - MAX_EXACT_PRECISION) : 0;
            break;
        default:
            ASSERT_NO_CASE(kind);
    }
    size_t zerosAt = ExponentPosition(body, length);
    if (spec.alt) {
        length = ForcePoint(body, length, zerosAt);
        zerosAt = ExponentPosition(body, length);
    }
    if (upper) {
        AsciiUpper(body, length);
        AsciiUpper(prefix, prefixLength);
    }
    PutNumber(out, spec, prefix, 0, body, length, extraZeros, zerosAt, spec.zero);
}

// A string argument of the output's own width.
template <class CharT>
void FormatSame(CSink<CharT>& out, const Spec& spec, const CharT* text) {
    size_t length = 0;
    size_t limit = spec.precision == NO_PRECISION ? SIZE_MAX : size_t(spec.precision);
    while (length < limit && text[length])
        ++length;
    PadLeft(out, spec, length);
    out.PutSame(text, length);
    PadRight(out, spec, length);
}

// A narrow string in wide output: decoded as UTF-8, precision counting wide units.
void FormatOther(CSink<char16_t>& out, const Spec& spec, const char* text) {
    size_t limit = spec.precision == NO_PRECISION ? SIZE_MAX : size_t(spec.precision);
    size_t length = 0;
    if (limit)
        StrUtf8::Decode(text, 0xFFFFFFFF, [&](char16_t) { return ++length < limit; });
    PadLeft(out, spec, length);
    size_t left = length;
    if (left)
        StrUtf8::Decode(text, 0xFFFFFFFF, [&](char16_t ch) {
            out.Put(ch);
            return --left != 0;
        });
    PadRight(out, spec, length);
}

// A wide string in narrow output: encoded as UTF-8, precision counting bytes and never splitting
// a character.
void FormatOther(CSink<char>& out, const Spec& spec, const char16_t* text) {
    size_t limit = spec.precision == NO_PRECISION ? SIZE_MAX : size_t(spec.precision);
    size_t length = 0;
    const char16_t* end = text;
    for (; *end && length + StrUtf8::EncodedLength(*end) <= limit; ++end)
        length += StrUtf8::EncodedLength(*end);
    PadLeft(out, spec, length);
    char bytes[3];
    for (const char16_t* p = text; p != end; ++p)
        out.PutAscii(bytes, StrUtf8::Encode(*p, bytes));
    PadRight(out, spec, length);
}

// A character of the other width: a wide one in narrow output is UTF-8; a narrow byte in wide
// output is taken as its own code (the bytes of a UTF-8 sequence cannot be decoded one by one).
void PutOtherChar(CSink<char>& out, const Spec& spec, char16_t ch) {
    char bytes[3];
    uint32_t length = StrUtf8::Encode(ch, bytes);
    PadLeft(out, spec, length);
    out.PutAscii(bytes, length);
    PadRight(out, spec, length);
}
void PutOtherChar(CSink<char16_t>& out, const Spec& spec, char ch) {
    PadLeft(out, spec, 1);
    out.Put(char16_t(static_cast<unsigned char>(ch)));
    PadRight(out, spec, 1);
}

template <class CharT>
int ReadNumber(const CharT*& p) {
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min<int64_t>(value * 10 + (*p - '0'), MAX_FIELD);
        ++p;
    }
    return int(value);
}

template <class CharT>
const CharT* ParseSpec(const CharT* p, Spec& spec, va_list& args) {
    for (;; ++p) {
        if (*p == '-')
            spec.left = true;
        else if (*p == '+')
            spec.plus = true;
        else if (*p == ' ')
            spec.space = true;
        else if (*p == '#')
            spec.alt = true;
        else if (*p == '0')
            spec.zero = true;
        else
            break;
    }
    if (*p == '*') {
        int width = va_arg(args, int);
        if (width < 0) {
            spec.left = true;
            width = width == INT32_MIN ? MAX_FIELD : -width;
        }
        spec.width = width;
        ++p;
    } else {
        spec.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            int precision = va_arg(args, int);
            spec.precision = precision < 0 ? NO_PRECISION : precision;
            ++p;
        } else {
            spec.precision = ReadNumber(p);
        }
    }
    switch (*p) {
        case 'h':
            ++p;
            spec.length = *p == 'h' ? (++p, LEN_HH) : LEN_H;
            break;
        case 'l':
            ++p;
            spec.length = *p == 'l' ? (++p, LEN_LL) : LEN_L;
            break;
        case 'L':
            ++p;
            spec.length = LEN_BIG_L;
            break;
        case 'w':
            ++p;
            spec.length = LEN_W;
            break;
        case 'z':
        case 't':
        case 'j':
            ++p;
            spec.length = LEN_PTR;
            break;
        case 'I':
            ++p;
            if (p[0] == '6' && p[1] == '4') {
                p += 2;
                spec.length = LEN_I64;
            } else if (p[0] == '3' && p[1] == '2') {
                p += 2;
                spec.length = LEN_I32;
            } else {
                spec.length = LEN_PTR;
            }
            break;
    }
    return p;
}

// Integer arguments by length modifier; 'l' means 32 bits, as format strings written for Windows'
// 32-bit long expect.
int64_t SignedArg(const Spec& spec, va_list& args) {
    switch (spec.length) {
        case LEN_HH:
            return static_cast<signed char>(va_arg(args, int));
        case LEN_H:
            return static_cast<short>(va_arg(args, int));
        case LEN_LL:
        case LEN_BIG_L:
        case LEN_I64:
            return va_arg(args, long long);
        case LEN_PTR:
            return va_arg(args, ptrdiff_t);
        default:
            return va_arg(args, int);
    }
}
uint64_t UnsignedArg(const Spec& spec, va_list& args) {
    switch (spec.length) {
        case LEN_HH:
            return static_cast<unsigned char>(va_arg(args, unsigned));
        case LEN_H:
            return static_cast<unsigned short>(va_arg(args, unsigned));
        case LEN_LL:
        case LEN_BIG_L:
        case LEN_I64:
            return va_arg(args, unsigned long long);
        case LEN_PTR:
            return va_arg(args, size_t);
        default:
            return va_arg(args, unsigned);
    }
}

template <class CharT>
const CharT* NullText();
template <>
const char* NullText<char>() {
    return "(null)";
}
template <>
const char16_t* NullText<char16_t>() {
    return u"(null)";
}

template <class CharT>
size_t Format(CharT* dst, size_t dstChars, const CharT* format, va_list callerArgs) {
    ASSERT(format);
    using OtherT = std::conditional_t<sizeof(CharT) == 1, char16_t, char>;
    // A list of our own, so that it can be handed on by reference and the caller's stays as it was.
    va_list args;
    va_copy(args, callerArgs);
    CSink<CharT> out(dst, dstChars);
    const CharT* p = format;
    while (*p) {
        if (*p != '%') {
            const CharT* run = p;
            while (*p && *p != '%')
                ++p;
            out.PutSame(run, size_t(p - run));
            continue;
        }
        const CharT* start = p++;
        Spec spec;
        p = ParseSpec(p, spec, args);
        CharT conversion = *p;
        if (conversion)
            ++p;
        // Which width a %c or %s argument has: the output's own for c and s, the other for C and
        // S, whatever 'h' (narrow) or 'l' and 'w' (wide) say.
        bool wideArg = (conversion == 'c' || conversion == 's') == (sizeof(CharT) == 2);
        if (spec.length == LEN_H)
            wideArg = false;
        else if (spec.length == LEN_L || spec.length == LEN_W)
            wideArg = true;
        bool sameArg = wideArg == (sizeof(CharT) == 2);

        switch (conversion) {
            case '%':
                out.Put(CharT('%'));
                break;
            case 'd':
            case 'i': {
                int64_t value = SignedArg(spec, args);
                uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
                FormatInteger(out, spec, magnitude, value < 0, true, 10, false);
                break;
            }
            case 'u':
                FormatInteger(out, spec, UnsignedArg(spec, args), false, false, 10, false);
                break;
            case 'o':
                FormatInteger(out, spec, UnsignedArg(spec, args), false, false, 8, false);
                break;
            case 'x':
            case 'X':
                FormatInteger(out, spec, UnsignedArg(spec, args), false, false, 16, conversion == 'X');
                break;
            case 'p': {
                Spec pointer = spec;
                pointer.precision = int(2 * sizeof(void*));
                pointer.alt = pointer.plus = pointer.space = false;
                auto value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                FormatInteger(out, pointer, value, false, false, 16, true);
                break;
            }
            case 'c':
            case 'C': {
                int value = va_arg(args, int);
                if (sameArg) {
                    PadLeft(out, spec, 1);
                    out.Put(CharT(value));
                    PadRight(out, spec, 1);
                } else {
                    PutOtherChar(out, spec, OtherT(value));
                }
                break;
            }
            case 's':
            case 'S': {
                const void* text = va_arg(args, const void*);
                if (!text)
                    FormatSame(out, spec, NullText<CharT>());
                else if (sameArg)
                    FormatSame(out, spec, static_cast<const CharT*>(text));
                else
                    FormatOther(out, spec, static_cast<const OtherT*>(text));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // 'L' takes the caller's long double, printed at double precision as on the
                // platform the formats were written for.
                double value =
                    spec.length == LEN_BIG_L ? double(va_arg(args, long double)) : va_arg(args, double);
                FormatFloat(out, spec, value, char(conversion));
                break;
            }
            case 'n':
                // Writing through an argument is never wanted; the pointer is only consumed.
                (void)va_arg(args, void*);
                break;
            default:
                out.PutSame(start, size_t(p - start));
                break;
        }
    }
    va_end(args);
    return out.Length();
}

template <class CharT>
int BoundedPrintf(CharT* dst, uint32_t dstChars, const CharT* format, va_list args) {
    if (!dstChars)
        return 0;
    ASSERT(dst);
    size_t length = Format(dst, dstChars, format, args);
    if (length < dstChars) {
        dst[length] = 0;
        return int(std::min<size_t>(length, INT32_MAX));
    }
    // Cut, never left unterminated.
    dst[dstChars - 1] = 0;
    return int(std::min<uint32_t>(dstChars - 1, INT32_MAX));
}

}  // namespace

size_t StrFormatV(char16_t* dst, size_t dstChars, const char16_t* format, va_list args) {
    return Format(dst, dstChars, format, args);
}

size_t StrFormatAV(char* dst, size_t dstChars, const char* format, va_list args) {
    return Format(dst, dstChars, format, args);
}

int StrPrintfV(char16_t* dst, uint32_t dstChars, const char16_t* format, va_list args) {
    return BoundedPrintf(dst, dstChars, format, args);
}

int StrPrintfAV(char* dst, uint32_t dstChars, const char* format, va_list args) {
    return BoundedPrintf(dst, dstChars, format, args);
}

int StrPrintf(char16_t* dst, uint32_t dstChars, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = BoundedPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* dst, uint32_t dstChars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = BoundedPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}
