// CRC-32 of stored blocks (the reflected IEEE 802.3 polynomial, as zlib computes it).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC-32: start from 0, and pass a previous result to go on over further data.
uint32_t Crc32(uint32_t crc, const void* data, size_t bytes);
