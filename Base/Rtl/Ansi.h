// Windows-1252 ("ANSI") text: the program's one table between narrow text of that code page and
// UTF-16. Bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// characters of the same number, so every byte converts and converts back.
#pragma once

#include <cstdint>

char16_t AnsiCharToWide(char ch);
// '?' for a character the code page lacks.
char AnsiCharFromWide(char16_t ch);

// Bounded conversions: dstChars counts the terminator, the result is always terminated (when
// dstChars is not 0) and the return is the characters written without it.
uint32_t AnsiToWide(char16_t* dst, const char* src, uint32_t dstChars);
uint32_t AnsiToWideN(char16_t* dst, const char* src, uint32_t srcBytes, uint32_t dstChars);
uint32_t WideToAnsi(char* dst, const char16_t* src, uint32_t dstChars);

constexpr char16_t UNICODE_BOM = 0xFEFF;
constexpr char16_t UNICODE_BOM_SWAPPED = 0xFFFE;

// The bytes of a text file as UTF-16 beginning with UNICODE_BOM: data that starts with the mark
// is kept, data that starts with the swapped mark is byte-swapped unit by unit, and anything else
// is Windows-1252 widened behind a new mark. A trailing odd byte of UTF-16 data is dropped.
// Returns a MemAlloc'd, terminated text; *textBytes counts the mark and excludes the terminator.
char16_t* TextToWide(const void* data, uint32_t bytes, uint32_t* textBytes);
