// Conversion between the program's UTF-16 text and the system's narrow text, which is UTF-8 on
// this platform. The result is always terminated and a cut never splits a character: a character
// that does not fit whole is left out with everything after it.
#pragma once

#include <cstdint>

// Returns the bytes written without the terminator. A null source converts as empty text.
// Unpaired surrogates become U+FFFD.
uint32_t OsStrWideToAnsi(char* dest, const char16_t* source, uint32_t destChars);
// The bytes OsStrWideToAnsi needs for the whole source, without the terminator.
uint32_t OsStrWideToAnsiBytes(const char16_t* source);
// Returns the UTF-16 units written without the terminator. Malformed bytes become U+FFFD.
uint32_t OsStrAnsiToWide(char16_t* dest, const char* source, uint32_t destChars);
