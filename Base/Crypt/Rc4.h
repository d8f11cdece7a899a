// The RC4 stream cipher: key schedule and keystream. Enciphering and deciphering are the same call.
#pragma once

#include <cstdint>

struct Rc4State {
    uint32_t i;  // 8-bit indexes, each in its own word
    uint32_t j;
    uint8_t s[256];
};

// The key bytes repeat every bytes bytes over the 256 schedule steps; bytes must be at least 1.
void Rc4Init(Rc4State* state, uint32_t bytes, const void* data);
// dst = src XOR the next bytes of the keystream; dst may be src.
void Rc4Process(Rc4State* state, void* dst, const void* src, uint32_t bytes);
