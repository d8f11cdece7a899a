/*
 * Computes SHA-1 and SHA-256 over messages that arrive in pieces: one init, any number of updates,
 * one final. An update first tops up a partly filled block, then hashes whole blocks straight from
 * the caller's memory and keeps the remainder; final adds the padding and the bit length. Full
 * blocks go through Sha1Blocks or Sha256Blocks, which choose between processor instructions and
 * the portable loops. SHA-1 keeps its running state in the caller's digest buffer, so the same
 * buffer must go to all three calls, while SHA-256 keeps it in Sha256Info until Sha256Final writes
 * the digest.
 */
#include "Base/Crypt/Sha.h"

#include "Base/Crypt/ShaInt.h"
#include "Base/Os/Assert.h"

#include <cstring>

namespace {

// n must be 1 to 31; 0 would shift by 32, which is undefined.
inline uint32_t ShaRol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t ShaRor(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

inline uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---------------------------------------------------------------------------------------------
// SHA-1

// One SHA-1 step; f is the round's selection of b, c and d, k its constant.
#define SHA1_STEP(a, b, c, d, e, f, k, wt)        \
    do {                                          \
        (e) += ShaRol((a), 5) + (f) + (k) + (wt); \
        (b) = ShaRol((b), 30);                    \
    } while (0)

// Five parity steps (rounds 20-39 and 60-79 differ only in their constant k).
#define SHA1_PARITY_PASS(t, k)                                            \
    do {                                                                  \
        SHA1_STEP(a, b, c, d, e, b ^ c ^ d, (k), Sha1Expand(w, (t)));     \
        SHA1_STEP(e, a, b, c, d, a ^ b ^ c, (k), Sha1Expand(w, (t) + 1)); \
        SHA1_STEP(d, e, a, b, c, e ^ a ^ b, (k), Sha1Expand(w, (t) + 2)); \
        SHA1_STEP(c, d, e, a, b, d ^ e ^ a, (k), Sha1Expand(w, (t) + 3)); \
        SHA1_STEP(b, c, d, e, a, c ^ d ^ e, (k), Sha1Expand(w, (t) + 4)); \
    } while (0)

// Keeps just the last 16 schedule words in a ring. Modulo 16, t + 13, t + 8 and t + 2 are t - 3, t
// - 8 and t - 14, and slot t still holds word t - 16 until it is overwritten. So each t from 16 up
// must be expanded exactly once and in rising order.
inline uint32_t Sha1Expand(uint32_t* w, int t) {
    w[t & 15] = ShaRol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    return w[t & 15];
}

}  // namespace

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
    for (; blocks; --blocks, data += SHA_BLOCK_BYTES) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // Five steps per pass with the names rotated instead of the values.
        for (int t = 0; t < 20; t += 5) {
            // Only the pass at t = 15 meets both cases: W(0) reads w[15], and W(1) to W(4) expand
            // words 16 to 19.
            const auto W = [&](int i) { return t + i < 16 ? w[t + i] : Sha1Expand(w, t + i); };
            // ((c ^ d) & b) ^ d picks c where a bit of b is set and d where it is clear.
            SHA1_STEP(a, b, c, d, e, ((c ^ d) & b) ^ d, 0x5A827999u, W(0));
            SHA1_STEP(e, a, b, c, d, ((b ^ c) & a) ^ c, 0x5A827999u, W(1));
            SHA1_STEP(d, e, a, b, c, ((a ^ b) & e) ^ b, 0x5A827999u, W(2));
            SHA1_STEP(c, d, e, a, b, ((e ^ a) & d) ^ a, 0x5A827999u, W(3));
            SHA1_STEP(b, c, d, e, a, ((d ^ e) & c) ^ e, 0x5A827999u, W(4));
        }
        for (int t = 20; t < 40; t += 5)
            SHA1_PARITY_PASS(t, 0x6ED9EBA1u);
        for (int t = 40; t < 60; t += 5) {
            SHA1_STEP(a, b, c, d, e, (b & c) | ((b | c) & d), 0x8F1BBCDCu, Sha1Expand(w, t));
            SHA1_STEP(e, a, b, c, d, (a & b) | ((a | b) & c), 0x8F1BBCDCu, Sha1Expand(w, t + 1));
            SHA1_STEP(d, e, a, b, c, (e & a) | ((e | a) & b), 0x8F1BBCDCu, Sha1Expand(w, t + 2));
            SHA1_STEP(c, d, e, a, b, (d & e) | ((d | e) & a), 0x8F1BBCDCu, Sha1Expand(w, t + 3));
            SHA1_STEP(b, c, d, e, a, (c & d) | ((c | d) & e), 0x8F1BBCDCu, Sha1Expand(w, t + 4));
        }
        for (int t = 60; t < 80; t += 5)
            SHA1_PARITY_PASS(t, 0xCA62C1D6u);
        // Five steps bring the rotated names back to their starting roles, so a to e line up with
        // state[0] to state[4] here.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#undef SHA1_PARITY_PASS
#undef SHA1_STEP

namespace {

// The processor's SHA instructions where it has them; they give the same words.
void Sha1Blocks(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
    if (ShaExtAvailable())
        Sha1BlocksExt(state, data, blocks);
    else
        Sha1BlocksPortable(state, data, blocks);
}

void Sha256Blocks(uint32_t state[8], const uint8_t* data, uint32_t blocks) {
    if (ShaExtAvailable())
        Sha256BlocksExt(state, data, blocks);
    else
        Sha256BlocksPortable(state, data, blocks);
}

// Converts between the digest's little-endian bytes and the words the block functions use, once
// per call however many blocks follow. Going byte by byte also lets digest have any alignment.
void Sha1DigestBlocks(uint8_t* digest, const uint8_t* data, uint32_t blocks) {
    uint32_t state[5];
    for (int i = 0; i < 5; ++i)
        state[i] = LoadLe32(digest + 4 * i);
    Sha1Blocks(state, data, blocks);
    for (int i = 0; i < 5; ++i)
        StoreLe32(digest + 4 * i, state[i]);
}

// ---------------------------------------------------------------------------------------------
// SHA-256

}  // namespace

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* data, uint32_t blocks) {
    for (; blocks; --blocks, data += SHA_BLOCK_BYTES) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBe32(data + 4 * i);
        // Each word needs those 16, 15, 7 and 2 places back, so the array must fill upwards.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = ShaRor(w[i - 15], 7) ^ ShaRor(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = ShaRor(w[i - 2], 17) ^ ShaRor(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = ShaRor(e, 6) ^ ShaRor(e, 11) ^ ShaRor(e, 25);
            const uint32_t ch = (e & f) ^ (~e & g);
            const uint32_t t1 = h + s1 + ch + SHA256_K[i] + w[i];
            const uint32_t s0 = ShaRor(a, 2) ^ ShaRor(a, 13) ^ ShaRor(a, 22);
            const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = s0 + maj;
            // The words shift from h down to a so that each is copied before it is replaced; e
            // takes the old d before d becomes c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

void ShaInit(ShaInfo* shsInfo, uint8_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    static constexpr uint32_t INITIAL[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (int i = 0; i < 5; ++i)
        StoreLe32(digest + 4 * i, INITIAL[i]);
    // data needs no clearing: bytes past the count are written before a block is hashed.
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
}

void ShaUpdate(ShaInfo* shsInfo, uint8_t* digest, const void* buffer, uint32_t bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    const uint8_t* src = static_cast<const uint8_t*>(buffer);
    // The fill level comes from the bit count as it stood before this call: after 70 bytes countLo
    // is 560, and 70 & 63 means 6 bytes wait in data.
    uint32_t used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);
    // bytes is widened before the shift because 2^29 bytes or more exceed 32 bits once counted in
    // bits; the 64-bit sum also carries into countHi.
    const uint64_t bits = (uint64_t(shsInfo->countHi) << 32 | shsInfo->countLo) + (uint64_t(bytes) << 3);
    shsInfo->countLo = uint32_t(bits);
    shsInfo->countHi = uint32_t(bits >> 32);

    if (!bytes)
        return;
    if (used) {
        // With 60 bytes held and 100 arriving, 4 complete the block, 64 are hashed from src and 32
        // stay in data, which matches 160 & 63 on the next call.
        const uint32_t take = bytes < SHA_BLOCK_BYTES - used ? bytes : SHA_BLOCK_BYTES - used;
        memcpy(shsInfo->data + used, src, take);
        used += take;
        src += take;
        bytes -= take;
        if (used < SHA_BLOCK_BYTES)
            return;
        Sha1DigestBlocks(digest, shsInfo->data, 1);
    }
    if (bytes >= SHA_BLOCK_BYTES) {
        Sha1DigestBlocks(digest, src, bytes / SHA_BLOCK_BYTES);
        src += bytes & ~(SHA_BLOCK_BYTES - 1);
        bytes &= SHA_BLOCK_BYTES - 1;
    }
    if (bytes)
        memcpy(shsInfo->data, src, bytes);
}

void ShaFinal(ShaInfo* shsInfo, uint8_t* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    uint32_t used = (shsInfo->countLo >> 3) & (SHA_BLOCK_BYTES - 1);
    // used is at most 63 here, since a block is hashed as soon as it is full, so the marker byte
    // fits.
    shsInfo->data[used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte message gives used = 56 and fits one block; 56
    // bytes give 57 and need a second block for zeros and length.
    if (used > SHA_BLOCK_BYTES - 8) {
        memset(shsInfo->data + used, 0, SHA_BLOCK_BYTES - used);
        Sha1DigestBlocks(digest, shsInfo->data, 1);
        used = 0;
    }
    memset(shsInfo->data + used, 0, SHA_BLOCK_BYTES - 8 - used);
    // The length goes in most significant byte first, as SHA-1 defines it, even though the digest
    // bytes are stored the other way round.
    StoreBe32(shsInfo->data + 56, shsInfo->countHi);
    StoreBe32(shsInfo->data + 60, shsInfo->countLo);
    Sha1DigestBlocks(digest, shsInfo->data, 1);
}

void Sha256Init(Sha256Info* info) {
    static constexpr uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    ASSERT(info);
    info->bitCount = 0;
    info->buffered = 0;
    memcpy(info->state, INITIAL, sizeof(INITIAL));
}

void Sha256Update(Sha256Info* info, const void* buffer, uint32_t bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    const uint8_t* src = static_cast<const uint8_t*>(buffer);
    if (!bytes)
        return;
    info->bitCount += uint64_t(bytes) << 3;
    if (info->buffered) {
        const uint32_t room = SHA_BLOCK_BYTES - info->buffered;
        const uint32_t take = bytes < room ? bytes : room;
        memcpy(info->buffer + info->buffered, src, take);
        info->buffered += take;
        src += take;
        bytes -= take;
        if (info->buffered < SHA_BLOCK_BYTES)
            return;
        Sha256Blocks(info->state, info->buffer, 1);
        // Must be reset here: when the data ends exactly at the block's end, the last branch is
        // skipped and 64 would stay behind.
        info->buffered = 0;
    }
    if (bytes >= SHA_BLOCK_BYTES) {
        Sha256Blocks(info->state, src, bytes / SHA_BLOCK_BYTES);
        src += bytes & ~(SHA_BLOCK_BYTES - 1);
        bytes &= SHA_BLOCK_BYTES - 1;
    }
    if (bytes) {
        memcpy(info->buffer, src, bytes);
        info->buffered = bytes;
    }
}

void Sha256Final(Sha256Info* info, uint8_t* digest) {
    ASSERT(info);
    ASSERT(digest);
    uint32_t used = info->buffered;
    info->buffer[used++] = 0x80;
    if (used > SHA_BLOCK_BYTES - 8) {
        memset(info->buffer + used, 0, SHA_BLOCK_BYTES - used);
        Sha256Blocks(info->state, info->buffer, 1);
        used = 0;
    }
    memset(info->buffer + used, 0, SHA_BLOCK_BYTES - 8 - used);
    StoreBe32(info->buffer + 56, uint32_t(info->bitCount >> 32));
    StoreBe32(info->buffer + 60, uint32_t(info->bitCount));
    Sha256Blocks(info->state, info->buffer, 1);
    // The state is left as it ended, so another message needs Sha256Init first.
    info->buffered = 0;
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, info->state[i]);
}
