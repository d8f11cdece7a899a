/*
 * Serves hashing, enciphering and key derivation by passing each algorithm number on to the SHA
 * and RC4 code. A digest runs init, one update per buffer and final within a single call, so
 * nothing is kept between digests. A cipher key does keep state: its handle leads to a CCryptKey
 * whose RC4 state moves on with each CryptKeyProcess until CryptKeyClose. CryptDeriveKey yields 20
 * bytes that can serve CryptKeyCreate as key data.
 */
#include "Base/Crypt/Crypt.h"

#include "Base/Crypt/Rc4.h"
#include "Base/Crypt/Sha.h"
#include "Base/Os/Assert.h"

namespace {

// The object behind an HCryptKey: the RC4 state.
class CCryptKey : public CHandleObject {
public:
    CCryptKey(uint32_t bytes, const void* data) { Rc4Init(&m_state, bytes, data); }

    virtual void Process(TArray<uint8_t>* out, uint32_t bytes, const void* src) {
        out->SetCount(bytes);
        // The pointer is taken after SetCount because resizing can move the storage.
        Rc4Process(&m_state, out->Ptr(), src, bytes);
    }
    virtual bool IsValid() const { return true; }

private:
    Rc4State m_state;
};

constexpr THandleKind<HCryptKey, CCryptKey> s_keyHandles{"HCryptKey", HandleKey("cryp")};

// Constants of the key-folding mix; keys derived with other values would not match.
constexpr uint32_t DERIVE_CONSTANTS[5] = {0x3C8D2E17, 0x91A4F06B, 0x5E27B3D9, 0xC6F1084A, 0x0B7D5A93};

inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

void CryptHashBuffers(uint32_t algorithm, void* digest, uint32_t count, const uint32_t sizes[],
                      const void* const buffers[]) {
    uint8_t* out = static_cast<uint8_t*>(digest);
    switch (algorithm) {
        case CRYPT_SHA1: {
            ShaInfo info;
            // The running SHA-1 state lives in out from here on, so digest must not overlap a
            // buffer still to be read.
            ShaInit(&info, out);
            for (uint32_t k = 0; k < count; ++k)
                ShaUpdate(&info, out, buffers[k], sizes[k]);
            ShaFinal(&info, out);
            break;
        }
        case CRYPT_SHA256: {
            Sha256Info info;
            Sha256Init(&info);
            for (uint32_t k = 0; k < count; ++k)
                Sha256Update(&info, buffers[k], sizes[k]);
            Sha256Final(&info, out);
            break;
        }
        default:
            ASSERT_NO_CASE(algorithm);
    }
}

void CryptHash(uint32_t algorithm, void* digest, uint32_t bytes, const void* data) {
    CryptHashBuffers(algorithm, digest, 1, &bytes, &data);
}

HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* keyData) {
    switch (algorithm) {
        case CRYPT_RC4:
            return s_keyHandles.Create(new (__FILE__, __LINE__) CCryptKey(bytes, keyData));
        default:
            ASSERT_NO_CASE(algorithm);
    }
}

// Successive calls continue one keystream: 10 bytes and then 6 give the same output as 16 at once,
// so data must be deciphered in the order it was enciphered.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* out, uint32_t bytes, const void* src) {
    CCryptKey* object = s_keyHandles.Get(key);
    ASSERT(object);
    object->Process(out, bytes, src);
}

void CryptKeyClose(HCryptKey key) {
    s_keyHandles.Close(key);
}

void CryptDeriveKey(uint32_t algorithm, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    switch (algorithm) {
        case CRYPT_RC4:
            break;
        default:
            ASSERT_NO_CASE(algorithm);
    }
    ASSERT(bytes);
    ASSERT(data);
    out->SetCount(CRYPT_DERIVED_KEY_BYTES);
    uint8_t* key = out->Ptr();
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // Short data repeats to fill the key, 3 bytes giving key[19] = src[1]. The next loop XORs any
    // excess in, so of 25 bytes the last five land on key[0] to key[4].
    for (uint32_t k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k)
        key[k] = src[k % bytes];
    for (uint32_t k = CRYPT_DERIVED_KEY_BYTES; k < bytes; ++k)
        key[k % CRYPT_DERIVED_KEY_BYTES] ^= src[k];

    uint32_t w[5];
    for (int k = 0; k < 5; ++k)
        w[k] = uint32_t(key[4 * k]) | uint32_t(key[4 * k + 1]) << 8 | uint32_t(key[4 * k + 2]) << 16 |
               uint32_t(key[4 * k + 3]) << 24;
    uint32_t a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    // Each step puts a new t in a and moves the older ones along, so after five steps a to e hold
    // the five t values, the first one in e.
    for (int r = 0; r < 5; ++r) {
        const uint32_t t = Rol(a, 5) + ((b & c) | (~b & d)) + e + DERIVE_CONSTANTS[r];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    w[0] += a;
    w[1] += b;
    w[2] += c;
    w[3] += d;
    w[4] += e;
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 4; ++i)
            key[4 * k + i] = uint8_t(w[k] >> (8 * i));
}
