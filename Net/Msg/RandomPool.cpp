// The process's random pool and the login digests.
#include "Net/Msg/RandomPool.h"

#include "Base/Crypt/Crypt.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

// Rotates left by one bit: 0x80000001 becomes 0x00000003.
uint32_t Rol1(uint32_t x) {
    return (x << 1) | (x >> 31);
}

// Shared by all threads; read and changed only under PoolLock.
uint32_t s_pool[5];

// A local static is built on first use, so the pool also works when called during start-up
// initialisation.
CCritSect& PoolLock() {
    static CCritSect s_lock;
    return s_lock;
}

void GatherEntropy(RandomPoolEntropy* entropy) {
    entropy->tickMs = OsGetTickMs();
    entropy->fileTimeLow = uint32_t(OsGetFileTime());
    entropy->ioCounter5 = IoPerfGet(5);
    entropy->ioCounter4 = IoPerfGet(4);
    if (OsSysGetrandom(entropy->system, sizeof(entropy->system)) != 0) {
        // Zeros leave the pool unchanged in the XOR step; the clocks and counters are still mixed
        // in.
        std::memset(entropy->system, 0, sizeof(entropy->system));
        LOG_THROTTLED(LOG_ERROR, "RandomPoolFill - system random source failed");
    }
}

}  // namespace

// Folds the system bytes, the buffer and the clocks into the pool, hashes the pool, XORs the hash
// over the buffer and then feeds it back into the pool.
void RandomPoolMix(uint32_t pool[5], const RandomPoolEntropy& entropy, uint32_t bytes, uint8_t* buffer) {
    ASSERT(bytes);
    ASSERT(buffer);
    // The larger length makes both loops cover pool and buffer fully. A 4-byte buffer is folded in
    // five times, and each of its bytes then takes five hash bytes.
    const uint32_t m = bytes > RANDOM_POOL_BYTES ? bytes : RANDOM_POOL_BYTES;
    uint8_t poolBytes[RANDOM_POOL_BYTES];
    std::memcpy(poolBytes, pool, sizeof(poolBytes));
    for (uint32_t k = 0; k < RANDOM_POOL_BYTES; ++k)
        poolBytes[k] ^= entropy.system[k];
    for (uint32_t k = 0; k < m; ++k)
        poolBytes[k % RANDOM_POOL_BYTES] ^= buffer[k % bytes];
    std::memcpy(pool, poolBytes, sizeof(poolBytes));

    pool[0] ^= entropy.tickMs;
    // The order matters: words 1 and 3 take the rotated word 0 as it stands after each change.
    pool[1] ^= Rol1(pool[0]);
    pool[2] ^= entropy.fileTimeLow;
    pool[3] ^= Rol1(pool[0]);
    pool[0] ^= uint32_t(entropy.ioCounter5);
    pool[1] ^= Rol1(pool[0]);
    pool[2] ^= uint32_t(entropy.ioCounter4);
    pool[3] ^= Rol1(pool[0]);

    uint8_t h[RANDOM_POOL_BYTES];
    CryptHash(CRYPT_SHA1, h, RANDOM_POOL_BYTES, pool);
    for (uint32_t k = 0; k < m; ++k)
        buffer[k % bytes] ^= h[k % RANDOM_POOL_BYTES];
    uint32_t hw[5];
    // Feeding the hash back makes the next call start from a changed pool.
    std::memcpy(hw, h, sizeof(hw));
    for (int i = 0; i < 5; ++i)
        pool[i] ^= hw[i];
    OsMemZero(poolBytes, sizeof(poolBytes));
    OsMemZero(h, sizeof(h));
}

void RandomPoolFill(uint32_t bytes, void* buffer) {
    if (!bytes)
        return;
    ASSERT(buffer);
    RandomPoolEntropy entropy;
    // Gathered before the lock is taken, so other threads do not wait for the system calls.
    GatherEntropy(&entropy);
    {
        CCritSectScope scope(PoolLock());
        RandomPoolMix(s_pool, entropy, bytes, static_cast<uint8_t*>(buffer));
    }
    OsMemZero(&entropy, sizeof(entropy));
}

// The old content of value is read as well, so the caller must set it first.
void RandomPoolGetDword(uint32_t* value) {
    ASSERT(value);
    RandomPoolFill(sizeof(*value), value);
}

void PasswordDigest(const char16_t* accountName, const char16_t* password,
                    uint8_t digest[PASSWORD_DIGEST_BYTES]) {
    ASSERT(accountName);
    ASSERT(password);
    ASSERT(digest);
    // Room for both parts at their longest: 100 + 1 + 63 + 1 = 165 characters.
    char16_t text[PASSWORD_MAX_CHARS + 1 + PASSWORD_NAME_MAX_CHARS + 1];
    const uint32_t a = StrCopyLen(text, password, PASSWORD_MAX_CHARS + 1);
    // The name overwrites the password's terminator. Password "Secret" and name "Bob" give
    // "Secretbob", 9 characters or 18 bytes to hash; the password keeps its case.
    const uint32_t b = StrCopyLen(text + a, accountName, PASSWORD_NAME_MAX_CHARS + 1);
    StrLower(text + a, PASSWORD_NAME_MAX_CHARS + 1);
    CryptHash(CRYPT_SHA1, digest, (a + b) * uint32_t(sizeof(char16_t)), text);
    OsMemZero(text, sizeof(text));
}

void PasswordProof(uint32_t clientNonce, uint32_t value, const uint8_t digest[PASSWORD_DIGEST_BYTES],
                   uint8_t proof[PASSWORD_DIGEST_BYTES]) {
    ASSERT(digest);
    ASSERT(proof);
    // Nonce at 0, value at 4, digest at 8: 28 bytes in all.
    uint8_t data[8 + PASSWORD_DIGEST_BYTES];
    std::memcpy(data, &clientNonce, 4);
    std::memcpy(data + 4, &value, 4);
    std::memcpy(data + 8, digest, PASSWORD_DIGEST_BYTES);
    CryptHash(CRYPT_SHA1, proof, sizeof(data), data);
    OsMemZero(data, sizeof(data));
}
