// The program's table hash over byte strings: random seeds, and the slot keys of the tables that
// the graphics core and the server connections keep. h starts at HASH_BYTES_SEED and takes each
// byte b in turn as h += T[h >> 24] ^ T[b] ^ (h >> 6), T being one fixed table of 256 distinct
// words that every user of the hash shares.
#pragma once

#include <cstdint>

constexpr uint32_t HASH_BYTES_SEED = 0x325D1EAE;

// A running hash: it holds the value after every step, so it can be continued over further data.
struct CHashBytes {
    uint32_t m_value = HASH_BYTES_SEED;
};

// Continues the hash over count bytes and returns the same object.
CHashBytes* HashBytes(CHashBytes* hash, const void* bytes, uint32_t count);
// The hash of one byte string from the seed.
uint32_t HashBytes(const void* bytes, uint32_t count);
// The table's word at index.
uint32_t HashBytesTable(uint8_t index);
