// Incremental SHA-1 and SHA-256. The SHA-1 state lives in the caller's digest: its five words are
// kept least significant byte first, which is the byte order every SHA-1 digest of the program has.
// The SHA-256 digest is the standard big-endian byte string.
#pragma once

#include <cstdint>

constexpr uint32_t SHA1_DIGEST_BYTES = 20;
constexpr uint32_t SHA256_DIGEST_BYTES = 32;
constexpr uint32_t SHA_BLOCK_BYTES = 64;

struct ShaInfo {
    uint32_t countLo;  // message length in bits, low and high words
    uint32_t countHi;
    uint8_t data[SHA_BLOCK_BYTES];
};

void ShaInit(ShaInfo* shsInfo, uint8_t* digest);
void ShaUpdate(ShaInfo* shsInfo, uint8_t* digest, const void* buffer, uint32_t bytes);
void ShaFinal(ShaInfo* shsInfo, uint8_t* digest);

struct Sha256Info {
    uint64_t bitCount;
    uint32_t buffered;
    uint8_t buffer[SHA_BLOCK_BYTES];
    uint32_t state[8];
};

void Sha256Init(Sha256Info* info);
void Sha256Update(Sha256Info* info, const void* buffer, uint32_t bytes);
void Sha256Final(Sha256Info* info, uint8_t* digest);
