/*
 * Checks the random pool and the password digests against results worked out independently with
 * OpenSSL's SHA-1. The helpers bring OpenSSL's output into the program's byte order, so whole
 * digests can be compared as strings. The pool is tested through its public fills and through a
 * single mixing step with fixed inputs, the only way to get a repeatable result.
 */
#include "Net/Msg/RandomPool.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

namespace {

// SHA-1 by OpenSSL in the program's digest byte order (each state word little-endian).
std::string Sha1Words(const void* data, size_t bytes) {
    uint8_t standard[SHA_DIGEST_LENGTH];
    SHA1(static_cast<const uint8_t*>(data), bytes, standard);
    std::string out(20, 0);
    // Reverses the bytes within each group of four: k = 0 takes byte 3, k = 3 takes byte 0 and k =
    // 5 takes byte 6.
    for (int k = 0; k < 20; ++k)
        out[k] = char(standard[(k & ~3) + 3 - (k & 3)]);
    return out;
}

std::string Digest(const char16_t* name, const char16_t* password) {
    uint8_t digest[PASSWORD_DIGEST_BYTES];
    PasswordDigest(name, password, digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
}

uint32_t Rol1(uint32_t x) {
    return x << 1 | x >> 31;
}

TEST(RandomPool, ConsecutiveFillsDifferAndZeroBytesIsANoOp) {
    uint8_t a[20] = {}, b[20] = {};
    RandomPoolFill(sizeof(a), a);
    RandomPoolFill(sizeof(b), b);
    EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
    RandomPoolFill(0, nullptr);
    uint32_t x = 0, y = 0;
    RandomPoolGetDword(&x);
    RandomPoolGetDword(&y);
    EXPECT_NE(x, y);
    // Beyond 20 bytes the hash repeats over a zeroed buffer.
    uint8_t big[45] = {};
    RandomPoolFill(sizeof(big), big);
    // Compares bytes 0 to 19 with 20 to 39; the size of 45 also makes the fill end inside a block.
    EXPECT_EQ(0, std::memcmp(big, big + 20, 20));
}

// One step against OpenSSL's SHA-1: a 4-byte fill XORs each byte with hash bytes k, k+4 ... k+16.
TEST(RandomPool, MixingStepFoldsTheHashOverTheBuffer) {
    RandomPoolEntropy entropy = {};
    entropy.tickMs = 0x11223344;
    entropy.fileTimeLow = 0x55667788;
    entropy.ioCounter5 = 5;
    entropy.ioCounter4 = 4;
    for (int k = 0; k < 20; ++k)
        entropy.system[k] = uint8_t(k * 7);
    uint32_t pool[5] = {0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505};
    uint8_t buffer[4] = {0xAA, 0xBB, 0xCC, 0xDD};

    // The expected values are computed first, on a copy, because RandomPoolMix changes both pool
    // and buffer in place.
    uint32_t expectPool[5];
    std::memcpy(expectPool, pool, sizeof(pool));
    // A byte view of the same five words, so the byte steps and the word steps work on one state.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(expectPool);
    for (int k = 0; k < 20; ++k)
        bytes[k] ^= entropy.system[k] ^ buffer[k % 4];
    expectPool[0] ^= entropy.tickMs;
    // The order matters: each rotation takes word 0 as just changed by the line before, so the
    // tick count and later the 5 spread into words 1 and 3.
    expectPool[1] ^= Rol1(expectPool[0]);
    expectPool[2] ^= entropy.fileTimeLow;
    expectPool[3] ^= Rol1(expectPool[0]);
    expectPool[0] ^= 5;
    expectPool[1] ^= Rol1(expectPool[0]);
    expectPool[2] ^= 4;
    expectPool[3] ^= Rol1(expectPool[0]);
    const std::string h = Sha1Words(expectPool, 20);
    uint8_t expectBuffer[4];
    for (int k = 0; k < 4; ++k)
        expectBuffer[k] = uint8_t(buffer[k] ^ h[k] ^ h[k + 4] ^ h[k + 8] ^ h[k + 12] ^ h[k + 16]);
    // The hash also goes back into the pool, after the buffer has used it, so the next step starts
    // from a different state.
    for (int k = 0; k < 20; ++k)
        bytes[k] ^= uint8_t(h[k]);

    RandomPoolMix(pool, entropy, 4, buffer);
    EXPECT_EQ(0, std::memcmp(expectBuffer, buffer, 4));
    EXPECT_EQ(0, std::memcmp(expectPool, pool, 20));
}

TEST(PasswordDigest, HashesPasswordThenLowerCasedNameAsUtf16) {
    // Password and name are joined with no separator and no terminator: 11 characters, 22 bytes.
    const std::u16string text = u"Secret1maya";
    EXPECT_EQ(Sha1Words(text.data(), text.size() * 2), Digest(u"Maya", u"Secret1"));
    EXPECT_EQ(Digest(u"MAYA", u"Secret1"), Digest(u"maya", u"Secret1"));
    EXPECT_NE(Digest(u"maya", u"SECRET1"), Digest(u"maya", u"Secret1"));
    // Only A-Z are folded.
    EXPECT_NE(Digest(u"\u00C4sa", u"pw"), Digest(u"\u00E4sa", u"pw"));

    // Both inputs exceed what is hashed: of 150 password characters 100 count, and of 70 name
    // characters 63.
    const std::u16string longPassword(150, u'p');
    const std::u16string longName(70, u'N');
    const std::u16string used = std::u16string(100, u'p') + std::u16string(63, u'n');
    EXPECT_EQ(Sha1Words(used.data(), used.size() * 2), Digest(longName.c_str(), longPassword.c_str()));
}

TEST(PasswordDigest, ProofHashesNonceValueAndDigest) {
    uint8_t digest[20];
    for (int k = 0; k < 20; ++k)
        digest[k] = uint8_t(k + 1);
    uint8_t proof[20];
    PasswordProof(0x01020304, 0xA0B0C0D0, digest, proof);
    // Both numbers go in low byte first, followed by the 20 digest bytes as they are: 4 + 4 + 20 =
    // 28.
    const uint8_t data[28] = {4, 3, 2, 1,  0xD0, 0xC0, 0xB0, 0xA0, 1,  2,  3,  4,  5,  6,
                              7, 8, 9, 10, 11,   12,   13,   14,   15, 16, 17, 18, 19, 20};
    EXPECT_EQ(Sha1Words(data, sizeof(data)), std::string(reinterpret_cast<char*>(proof), 20));
}

}  // namespace
