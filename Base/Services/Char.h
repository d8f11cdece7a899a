// Character classes of UTF-16 text: script ranges, letters, ASCII case folding and the CJK
// weights that say which locales' character sets hold an ideograph.
#pragma once

#include <cstdint>

constexpr int CHAR_SCRIPTS = 17;
constexpr int CHAR_SCRIPT_CJK = 11;  // U+4E00-U+9FA5

// Bits of CharGetCjkWeight: the locale sets an ideograph belongs to.
constexpr uint8_t CJK_KOREAN = 0x01;          // KS X 1001 hanja
constexpr uint8_t CJK_KOREAN_BASIC = 0x02;    // no set is filled in for this bit
constexpr uint8_t CJK_JAPANESE_1 = 0x04;      // JIS X 0208 level 1
constexpr uint8_t CJK_JAPANESE_2 = 0x08;      // JIS X 0208 level 2
constexpr uint8_t CJK_TRADITIONAL = 0x10;     // Big5 frequently used characters
constexpr uint8_t CJK_SIMPLIFIED = 0x40;      // GB 2312
constexpr uint8_t CJK_SIMPLIFIED_EXT = 0x80;  // every other ideograph of the range (GBK)

// The script class 0-16, or -1 outside every range.
int CharGetScript(char16_t ch);
bool CharIsLetter(char16_t ch);
char16_t CharToLowerAscii(char16_t ch);
char16_t CharToUpperAscii(char16_t ch);
// 0 outside U+4E00-U+9FA5.
uint8_t CharGetCjkWeight(char16_t ch);
