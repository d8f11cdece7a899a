// The program's cipher and digest service: every call names its algorithm by number.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"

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

// RC4 keys are handle objects; release them with CryptKeyClose (the last handle frees the key).
HANDLE_DECLARE(HCryptKey);

// A key over bytes of key data (at least 1); algorithm must be CRYPT_RC4.
HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* keyData);
// out becomes bytes long and receives src XOR the key's next keystream bytes; the same call
// enciphers and deciphers. src may be out's own data only when out already holds bytes bytes.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* out, uint32_t bytes, const void* src);
void CryptKeyClose(HCryptKey key);

// Folds bytes of data (at least 1) into CRYPT_DERIVED_KEY_BYTES of key material for
// CryptKeyCreate; algorithm must be CRYPT_RC4.
void CryptDeriveKey(uint32_t algorithm, uint32_t bytes, const void* data, TArray<uint8_t>* out);
