// Unpredictable bytes for key-exchange seeds and login nonces, and the login digests: the 20-byte
// password digest that the client keeps in place of the password, and the one-time proof.
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_POOL_BYTES = 20;
constexpr uint32_t PASSWORD_DIGEST_BYTES = 20;
constexpr uint32_t PASSWORD_MAX_CHARS = 100;
constexpr uint32_t PASSWORD_NAME_MAX_CHARS = 63;

// Mixes the buffer's content into the pool, then XORs random bytes over it (pass it zeroed).
// Any length; 0 does nothing.
void RandomPoolFill(uint32_t bytes, void* buffer);
void RandomPoolGetDword(uint32_t* value);

// SHA-1 over the password (at most 100 characters) followed by the account name (at most 63,
// A-Z lower-cased), as UTF-16LE without separator.
void PasswordDigest(const char16_t* accountName, const char16_t* password,
                    uint8_t digest[PASSWORD_DIGEST_BYTES]);
// SHA-1 over the nonce and the value (each 32-bit little-endian) and the digest.
void PasswordProof(uint32_t clientNonce, uint32_t value, const uint8_t digest[PASSWORD_DIGEST_BYTES],
                   uint8_t proof[PASSWORD_DIGEST_BYTES]);

// The inputs of one mixing step besides the buffer: clocks, I/O counters and system random bytes.
struct RandomPoolEntropy {
    uint32_t tickMs;
    uint32_t fileTimeLow;
    int32_t ioCounter5;
    int32_t ioCounter4;
    uint8_t system[RANDOM_POOL_BYTES];  // zero when the system source failed
};
// One step on a given pool (five words); RandomPoolFill runs it under its lock on the process's
// pool. n must be non-zero.
void RandomPoolMix(uint32_t pool[5], const RandomPoolEntropy& entropy, uint32_t bytes, uint8_t* buffer);
