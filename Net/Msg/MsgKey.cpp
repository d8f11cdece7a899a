// The key exchange over the built-in parameter block, and the stream cipher of the connection.
#include "Base/Crypt/BigNum.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Net/Msg/MsgInt.h"

#include <cstring>

namespace {

// Version 1, generator 2, a 512-bit safe prime and the server's public value; see MakeKeyParams.py.
const uint8_t s_keyParams[MSG_KEY_PARAMS_BYTES] = {
#include "Net/Msg/MsgKeyParams.inc"
};

// Constants of the whitening step; the serving end applies the same step.
constexpr uint32_t WHITEN[5] = {0x4F1BBCDC, 0x8D2A4C8A, 0x3A7D5E19, 0xC2B2AE35, 0x165667B1};

uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

uint32_t KeyLoad32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The number's little-endian bytes (4 per word), at most max of them; returns how many.
uint32_t StoreNumber(const CBigNum& number, uint8_t* dst, uint32_t max) {
    uint32_t bytes;
    const CBigNum::Val* words = number.GetData(&bytes);
    if (bytes > max)
        bytes = max;
    if (bytes)
        std::memcpy(dst, words, bytes);
    return bytes;
}

}  // namespace

const uint8_t* MsgGetKeyExchangeParams(uint32_t* bytes) {
    ASSERT(bytes);
    *bytes = sizeof(s_keyParams);
    return s_keyParams;
}

bool MsgKeyExchangeCompute(uint32_t paramBytes, const void* params, const uint8_t seed[MSG_KEY_SEED_BYTES],
                           uint8_t publicValue[64], uint32_t* publicBytes,
                           uint8_t secret[MSG_SESSION_KEY_BYTES]) {
    *publicBytes = 0;
    std::memset(secret, 0, MSG_SESSION_KEY_BYTES);
    const uint8_t* block = static_cast<const uint8_t*>(params);
    if (paramBytes != MSG_KEY_PARAMS_BYTES || !block || KeyLoad32(block) != MSG_KEY_PARAMS_VERSION)
        return false;
    const CBigNum prime(64, block + 8);
    // An even or tiny modulus is no group at all.
    if (!prime.Count() || !(prime[0] & 1) || (prime.Count() == 1 && prime[0] < 5))
        return false;
    const CBigNum server(64, block + 72);
    const CBigNum generator(KeyLoad32(block + 4));
    CBigNum seedNumber(MSG_KEY_SEED_BYTES, seed);
    CBigNum exponent;
    exponent.Random(512, &seedNumber);
    CBigNum shared;
    shared.ModExp(server, exponent, prime);
    CBigNum mine;
    mine.ModExp(generator, exponent, prime);
    StoreNumber(shared, secret, MSG_SESSION_KEY_BYTES);
    *publicBytes = StoreNumber(mine, publicValue, 64);

    uint32_t bytes;
    if (CBigNum::Val* words = const_cast<CBigNum::Val*>(exponent.GetData(&bytes)))
        OsMemZero(words, bytes);
    if (CBigNum::Val* words = const_cast<CBigNum::Val*>(shared.GetData(&bytes)))
        OsMemZero(words, bytes);
    return true;
}

void MsgCipherInit(MsgCipher* cipher, uint32_t bytes, const void* key) {
    ASSERT(cipher);
    ASSERT(key || !bytes);
    ASSERT(bytes <= MSG_SESSION_KEY_BYTES);
    uint8_t material[MSG_SESSION_KEY_BYTES] = {};
    if (bytes)
        std::memcpy(material, key, bytes);
    uint32_t w[5];
    std::memcpy(w, material, sizeof(w));
    for (int r = 0; r < 5; ++r) {
        w[r] += WHITEN[r];
        w[(r + 1) % 5] ^= Rol(w[r], 5);
        w[(r + 3) % 5] += Rol(w[(r + 1) % 5], 30) ^ w[(r + 2) % 5];
    }
    std::memcpy(material, w, sizeof(w));
    Rc4Init(cipher, sizeof(material), material);
    OsMemZero(material, sizeof(material));
    OsMemZero(w, sizeof(w));
}

void MsgCipherProcess(MsgCipher* cipher, void* dst, const void* src, uint32_t bytes) {
    Rc4Process(cipher, dst, src, bytes);
}
