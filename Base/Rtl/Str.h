// Strings: zero-terminated UTF-16 text (char16_t, one unit per character, no surrogate handling)
// and the narrow twins (names ending in A) for byte text at the system boundary.
//
// Every count of a destination is in characters and includes the terminator; a bounded writer
// leaves the destination terminated whenever that count is above zero, and cutting text short is
// never an error. A maximum count of 0xFFFFFFFF (-1 as unsigned) means unbounded. Narrow text
// compares and hashes as signed bytes.
//
// Format strings use the Windows conventions, the same in every module: in a wide format %s takes
// a wide string and %S a narrow one, in a narrow format the reverse (%hs is always narrow, %ls and
// %ws always wide; %c and %C likewise). %ld and %lu are 32-bit; %I64d, %lld and %llu are 64-bit;
// %Iu and %zu are pointer-sized; %p prints a pointer as 16 upper-case hex digits. Narrow text met
// through a wide format (and wide text through a narrow one) is converted as UTF-8.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

template <class T>
class TArray;

// ---- Length, search, comparison ----
uint32_t StrLen(const char16_t* str);
uint32_t StrLenA(const char* str);
uint32_t StrBytes(const char16_t* str);  // including the terminator
uint32_t StrBytesA(const char* str);

// First ch among the first maxChars characters; the terminator is among them, so ch 0 finds it.
const char16_t* StrChr(const char16_t* str, char16_t ch, uint32_t maxChars);
const char* StrChrA(const char* str, char ch, uint32_t maxChars);
// Last ch before the terminator.
const char16_t* StrRChr(const char16_t* str, char16_t ch);
const char* StrRChrA(const char* str, char ch);

// -1, 0 or 1 at the first difference within maxChars; StrCmpI folds only A-Z.
int StrCmp(const char16_t* a, const char16_t* b, uint32_t maxChars);
int StrCmpA(const char* a, const char* b, uint32_t maxChars);
int StrCmpI(const char16_t* a, const char16_t* b, uint32_t maxChars);
int StrCmpIA(const char* a, const char* b, uint32_t maxChars);

const char16_t* StrStr(const char16_t* str, const char16_t* sub);
const char* StrStrA(const char* str, const char* sub);
const char16_t* StrStrI(const char16_t* str, const char16_t* sub);
const char* StrStrIA(const char* str, const char* sub);

// ---- Copying ----
void StrCopy(char16_t* dst, const char16_t* src, uint32_t dstChars);
void StrCopyA(char* dst, const char* src, uint32_t dstChars);
uint32_t StrCopyLen(char16_t* dst, const char16_t* src, uint32_t dstChars);  // characters copied
void StrCat(char16_t* dst, const char16_t* src, uint32_t dstChars);
void StrCatA(char* dst, const char* src, uint32_t dstChars);
// A MemAlloc'd copy; the caller frees it with MemFree.
char16_t* StrDup(const char16_t* src);
char* StrDupA(const char* src);

// ---- Case ----
char16_t CharToLower(char16_t ch);  // A-Z and Latin-1 capitals except 0xD7, 0xD8, 0xDE
void StrLower(char16_t* str, uint32_t maxChars);
// Returns the position of the terminator written into dst.
char16_t* StrCopyLower(char16_t* dst, const char16_t* src, uint32_t dstChars);

// ---- Hash of string-keyed tables ----
uint32_t StrHash(const char16_t* str, uint32_t maxChars);
uint32_t StrHashA(const char* str, uint32_t maxChars);
uint32_t StrHashI(const char16_t* str, uint32_t maxChars);  // a-z folded to A-Z first

// ---- Bounded formatting ----
// Returns the characters written without the terminator; text that does not fit is cut at
// dstChars - 1 characters. dstChars 0 writes nothing and returns 0.
int StrPrintf(char16_t* dst, uint32_t dstChars, const char16_t* format, ...);
int StrPrintfA(char* dst, uint32_t dstChars, const char* format, ...);
int StrPrintfV(char16_t* dst, uint32_t dstChars, const char16_t* format, va_list args);
int StrPrintfAV(char* dst, uint32_t dstChars, const char* format, va_list args);

// Appends formatted text to a character array, replacing a terminator at its end and ending
// with one. One call appends at most STR_PRINTF_ARRAY_MAX_CHARS - 1 characters; longer text is
// cut there.
constexpr uint32_t STR_PRINTF_ARRAY_MAX_CHARS = 1u << 20;
void StrPrintfArray(TArray<char16_t>* array, const char16_t* format, ...);
void StrPrintfArrayA(TArray<char>* array, const char* format, ...);
void StrPrintfArrayV(TArray<char16_t>* array, const char16_t* format, va_list args);
void StrPrintfArrayAV(TArray<char>* array, const char* format, va_list args);

// The formatter under the functions above: stores at most dstChars characters of the text (adding
// no terminator of its own) and returns the length of the whole text, so a caller can size a
// buffer. Unknown conversions are copied as they stand and take no argument; %n stores nothing.
size_t StrFormatV(char16_t* dst, size_t dstChars, const char16_t* format, va_list args);
size_t StrFormatAV(char* dst, size_t dstChars, const char* format, va_list args);

// ---- Tokens ----
// Next token at *cursor, separated by any of separators. A double quote that is itself a
// separator opens a quoted token that runs to the next double quote. Characters beyond
// dstChars - 1 are dropped but passed over. False at the end of the text.
bool StrToken(const char16_t** cursor, char16_t* dst, uint32_t dstChars, const char16_t* separators);
// The same, into an empty array (the token and its terminator).
bool StrTokenArray(const char16_t** cursor, TArray<char16_t>* array, const char16_t* separators);

// ---- Numbers ----
// The C library's strtoul, strtol and wcstod rules at the stated widths: leading blanks, a sign,
// base 0 takes "0x" as hexadecimal and a leading 0 as octal; out-of-range values clamp to the
// type's limit (an unsigned result clamps to 0xFFFFFFFF, a negated one wraps as strtoul does).
// *end (when end is not null) is left after the last character used, or at str when none was.
uint32_t StrToUnsigned(const char16_t* str, const char16_t** end, int base);
uint32_t StrToUnsignedA(const char* str, const char** end, int base);
int32_t StrToInt(const char16_t* str, const char16_t** end, int base);
int32_t StrToIntA(const char* str, const char** end, int base);
int64_t StrToInt64A(const char* str, const char** end, int base);
float StrToFloat(const char16_t* str, const char16_t** end);
// Decimal digits, the leading ones when cut; returns the digits written.
uint32_t StrFromUnsigned64A(char* dst, uint32_t dstChars, uint64_t value);
char16_t HexDigit(uint32_t value);  // "0123456789ABCDEF"[value & 15]

// ---- UTF-8 ----
// Each unit encodes by itself (a surrogate becomes its own 3-byte sequence). Stops before a
// character that would not fit with the terminator; returns bytes written without it.
uint32_t StrWideToUtf8(char* dst, const char16_t* src, uint32_t dstBytes);
// Bytes StrWideToUtf8 needs for the first maxChars characters of src, terminator included.
uint32_t StrUtf8Bytes(const char16_t* src, uint32_t maxChars);
// One- to three-byte sequences only. Stray continuation bytes, four-byte and longer leads,
// overlong forms and sequences broken by a non-continuation byte produce nothing. Returns the
// characters written without the terminator.
uint32_t StrUtf8ToWide(char16_t* dst, const char* src, uint32_t dstChars);
uint32_t StrUtf8ToWideN(char16_t* dst, const char* src, uint32_t dstChars, uint32_t srcBytes);

// ---- GUID text ----
struct Guid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; returns the characters written.
int GuidToString(const Guid& guid, uint32_t dstChars, char16_t* dst);
// 32 hex digits after an optional "0x", '-' anywhere between them; anything else zeroes the GUID
// and fails. Text after the 32nd digit is ignored.
bool GuidFromString(Guid* guid, const char16_t* text);
// The 16-byte form of files and messages: each field little-endian, in field order.
void GuidToBytes(const Guid& guid, uint8_t (&bytes)[16]);
void GuidFromBytes(Guid* guid, const uint8_t (&bytes)[16]);
