// The program's cipher and digest service: every call names its algorithm by number.
#pragma once

#include <cstdint>

// Algorithm numbers.
constexpr uint32_t CRYPT_SHA1 = 0;    // 20-byte digest: the five state words, each little-endian
constexpr uint32_t CRYPT_SHA256 = 1;  // 32-byte digest in the standard byte order
constexpr uint32_t CRYPT_RC4 = 2;     // stream cipher

constexpr uint32_t CRYPT_DERIVED_KEY_BYTES = 20;

// The digest of count buffers taken as one message.
void CryptHashBuffers(uint32_t algorithm, void* digest, uint32_t count, const uint32_t sizes[],
                      const void* const buffers[]);
void CryptHash(uint32_t algorithm, void* digest, uint32_t bytes, const void* data);
