// Tokens, and formatting into growable character arrays.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

namespace {

// StrChr finds the terminator when asked for 0, so without the test of ch the end of the text
// would pass for a separator and the skipping loop in NextToken would run beyond it.
bool IsSeparator(char16_t ch, const char16_t* separators) {
    return ch && StrChr(separators, ch, 0xFFFFFFFF) != nullptr;
}

// Walks one token, handing each character to store; shared by the buffer and array forms.
template <class Store>
bool NextToken(const char16_t** cursor, const char16_t* separators, Store&& store) {
    ASSERT(cursor);
    ASSERT(*cursor);
    ASSERT(separators);
    const char16_t* p = *cursor;
    bool quoted = false;
    // Leading separators are skipped up to the first double quote, if that is a separator. With
    // space and quote as separators, the text "a b" c, quotes included, yields a b and then c.
    while (IsSeparator(*p, separators)) {
        if (*p++ == u'"') {
            quoted = true;
            break;
        }
    }
    uint32_t taken = 0;
    for (; *p; ++p, ++taken) {
        if (quoted ? (*p == u'"') : IsSeparator(*p, separators))
            break;
        store(*p);
    }
    // The closing quote is consumed here; left in place, it would open a quoted token on the next
    // call. An unclosed quote simply runs to the end of the text.
    if (quoted && *p == u'"')
        ++p;
    *cursor = p;
    // An empty pair of quotes is a token of no characters and still counts as success.
    return taken || quoted;
}

constexpr uint32_t FIRST_ROOM = 128;

size_t FormatInto(char16_t* dst, size_t dstChars, const char16_t* format, va_list args) {
    return StrFormatV(dst, dstChars, format, args);
}
size_t FormatInto(char* dst, size_t dstChars, const char* format, va_list args) {
    return StrFormatAV(dst, dstChars, format, args);
}

template <class CharT>
void PrintfArray(TArray<CharT>* dest, const CharT* format, va_list args) {
    ASSERT(dest);
    ASSERT(format);
    uint32_t count = dest->Count();
    if (count && !(*dest)[count - 1])
        --count;  // append to the text, not after its terminator
    // The formatter reports the whole length, so a text that does not fit the first room is
    // formatted once more with enough room; the room never grows past the cap, whatever the text.
    uint32_t room = FIRST_ROOM;
    uint32_t written;
    for (;;) {
        dest->SetCount(count + room);
        // Formatting uses up a va_list, so each pass gets its own copy and args stays usable for a
        // second one.
        va_list pass;
        va_copy(pass, args);
        size_t length = FormatInto(dest->Ptr() + count, room, format, pass);
        va_end(pass);
        // Strictly less, because the terminator needs a place too: 128 characters do not fit a
        // room of 128, and the next pass uses 256.
        if (length < room) {
            written = uint32_t(length);
            break;
        }
        if (room >= STR_PRINTF_ARRAY_MAX_CHARS) {
            written = room - 1;
            break;
        }
        // Thirteen doublings of 128 land exactly on the cap of 2^20, so room never exceeds it.
        while (room <= length && room < STR_PRINTF_ARRAY_MAX_CHARS)
            room *= 2;
    }
    dest->SetCountFewer(count + written + 1);
    (*dest)[count + written] = 0;
    ASSERT(!dest->Top());
}

}  // namespace

void StrPrintfArrayV(TArray<char16_t>* array, const char16_t* format, va_list args) {
    PrintfArray(array, format, args);
}

void StrPrintfArrayAV(TArray<char>* array, const char* format, va_list args) {
    PrintfArray(array, format, args);
}

void StrPrintfArray(TArray<char16_t>* array, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfArray(array, format, args);
    va_end(args);
}

void StrPrintfArrayA(TArray<char>* array, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfArray(array, format, args);
    va_end(args);
}

bool StrTokenArray(const char16_t** cursor, TArray<char16_t>* destArray, const char16_t* separators) {
    ASSERT(destArray);
    ASSERT(!destArray->Count());
    bool result = NextToken(cursor, separators, [&](char16_t ch) { destArray->Add(ch); });
    // Added even when no token was found, so the array then holds just a terminator. It must be
    // emptied before the next call.
    destArray->Add(0);
    return result;
}

bool StrToken(const char16_t** cursor, char16_t* dst, uint32_t dstChars, const char16_t* separators) {
    ASSERT(dst);
    uint32_t offset = 0;
    bool result = NextToken(cursor, separators, [&](char16_t ch) {
        // Characters that do not fit are dropped while NextToken keeps advancing: "hello" into 4
        // characters stores "hel", and the cursor still ends after the "o".
        if (offset + 1 < dstChars)
            dst[offset++] = ch;
    });
    uint32_t chars = dstChars;
    // The test above keeps offset at most dstChars - 1, so this holds for every dstChars above
    // zero; a count of 0 is not allowed.
    ASSERT(offset < chars);
    dst[offset] = 0;
    return result;
}
