/*
 * Checks the program's hashing, RC4 and key derivation against published vectors, OpenSSL and
 * relations that the results must satisfy. Small helpers wrap the calls so that they return byte
 * vectors, which a test can compare in one expectation. The hash tests cover whole digests, the
 * block functions and split input; the RC4 tests start at the raw state and move up to key
 * handles. Random data comes from generators with fixed seeds, so a failure repeats on the next
 * run. Misuse tests expect the text of the failed assertion, so rewording a checked condition
 * breaks them.
 */
#include "Base/Crypt/Crypt.h"
#include "Base/Crypt/Rc4.h"
#include "Base/Crypt/Sha.h"
#include "Base/Crypt/ShaInt.h"
#include "Testing/Testing.h"

// The low-level RC4 calls are the only peer for the raw keystream; they are deprecated, not gone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace CryptTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits per step. On a space the pointer goes back by one, so the loop's advance of two
// ends just past the space: "01 02" gives 1 and 2. A lone last digit is dropped.
Bytes Hex(const char* hex) {
    Bytes out;
    for (; hex[0] && hex[1]; hex += 2) {
        if (*hex == ' ')
            --hex;
        else
            out.push_back(uint8_t(std::stoi(std::string(hex, 2), nullptr, 16)));
    }
    return out;
}

// Sizes the buffer before the call, since CryptHash gets a bare pointer and no length for it. An
// algorithm other than SHA-1 gets the SHA-256 size.
Bytes Digest(uint32_t algorithm, const void* data, uint32_t bytes) {
    Bytes d(algorithm == CRYPT_SHA1 ? SHA1_DIGEST_BYTES : SHA256_DIGEST_BYTES);
    CryptHash(algorithm, d.data(), bytes, data);
    return d;
}

Bytes OpenSslDigest(const EVP_MD* md, const void* data, size_t bytes) {
    Bytes d(EVP_MD_get_size(md));
    unsigned len = 0;
    EXPECT_EQ(1, EVP_Digest(data, bytes, d.data(), &len, md, nullptr));
    return d;
}

// The program's SHA-1 digest is the standard digest with each 4-byte group reversed.
Bytes SwapWords(Bytes d) {
    // Bytes 0 1 2 3 become 3 2 1 0; a 20-byte digest is five such groups.
    for (size_t i = 0; i + 4 <= d.size(); i += 4) {
        std::swap(d[i], d[i + 3]);
        std::swap(d[i + 1], d[i + 2]);
    }
    return d;
}

TEST(CryptHash, StandardVectorsForAbc) {
    const Bytes sha1 = Digest(CRYPT_SHA1, "abc", 3);
    // The standard SHA-1 digest of "abc" as five words. The loop below takes the lowest byte
    // first, so the stored bytes 36 3E 99 A9 read back as 0xA9993E36, which pins the byte order as
    // well as the value.
    const uint32_t words[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};
    for (int k = 0; k < 5; ++k) {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= uint32_t(sha1[4 * k + i]) << (8 * i);
        EXPECT_EQ(words[k], w) << k;
    }
    // SHA-256 is compared byte for byte, without the reversal that SHA-1 needs.
    EXPECT_EQ(Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
              Digest(CRYPT_SHA256, "abc", 3));
}

TEST(CryptHash, MatchesOpenSslOnEveryPaddingLength) {
    std::mt19937 rng(7);
    Bytes data(70000);
    for (auto& b : data)
        b = uint8_t(rng());
    std::vector<uint32_t> lengths;
    // SHA padding adds one byte and an 8-byte length, so 55 bytes still fit one 64-byte block and
    // 56 need a second. Lengths 0 to 130 cross that edge after 55 and 119, and the block edge at
    // 64 and 128.
    for (uint32_t n = 0; n <= 130; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {1000, 4095, 4096, 65537, 70000});
    for (uint32_t n : lengths) {
        EXPECT_EQ(SwapWords(OpenSslDigest(EVP_sha1(), data.data(), n)), Digest(CRYPT_SHA1, data.data(), n))
            << n;
        EXPECT_EQ(OpenSslDigest(EVP_sha256(), data.data(), n), Digest(CRYPT_SHA256, data.data(), n)) << n;
    }
}

// The instruction forms against the portable ones from random chaining states (not only the
// initial one) over runs of blocks at every start within a vector register.
TEST(CryptHash, InstructionBlocksMatchThePortableBlocks) {
    // Without the instructions the program runs the portable rounds, which the OpenSSL comparison
    // above covers; the instruction forms cannot be run on such a processor at all.
    if (!ShaExtAvailable())
        GTEST_SKIP() << "this processor has no SHA instructions";
    std::mt19937 rng(3);
    // Room for the largest case: 39 blocks from offset 15 end at byte 2511 of 2576.
    Bytes data(64 * 40 + 16);
    for (auto& b : data)
        b = uint8_t(rng());
    for (uint32_t offset : {0u, 1u, 7u, 15u}) {
        for (uint32_t blocks : {0u, 1u, 2u, 3u, 39u}) {
            uint32_t s1[5], s1Ext[5], s256[8], s256Ext[8];
            for (uint32_t& w : s1)
                w = uint32_t(rng());
            for (uint32_t& w : s256)
                w = uint32_t(rng());
            // Both forms update the state in place, so each needs its own copy of the same start.
            std::memcpy(s1Ext, s1, sizeof(s1));
            std::memcpy(s256Ext, s256, sizeof(s256));
            Sha1BlocksPortable(s1, data.data() + offset, blocks);
            Sha1BlocksExt(s1Ext, data.data() + offset, blocks);
            Sha256BlocksPortable(s256, data.data() + offset, blocks);
            Sha256BlocksExt(s256Ext, data.data() + offset, blocks);
            EXPECT_EQ(0, std::memcmp(s1, s1Ext, sizeof(s1))) << offset << " " << blocks;
            EXPECT_EQ(0, std::memcmp(s256, s256Ext, sizeof(s256))) << offset << " " << blocks;
        }
    }
}

TEST(CryptHashBuffers, EqualsTheDigestOfTheConcatenation) {
    std::mt19937 rng(11);
    Bytes data(300);
    for (auto& b : data)
        b = uint8_t(rng());
    // Splits that land inside, at and across block boundaries, with empty pieces.
    const std::vector<std::vector<uint32_t>> splits = {
        {300}, {0, 300}, {1, 299}, {63, 1, 236}, {64, 0, 64, 172}, {55, 9, 100, 136}, {150, 150, 0}};
    for (uint32_t algorithm : {CRYPT_SHA1, CRYPT_SHA256}) {
        // One call over all 300 bytes is the reference. The sizes in each split add up to 300, so
        // the running offset ends at the end of the data.
        const Bytes whole = Digest(algorithm, data.data(), 300);
        for (const auto& split : splits) {
            std::vector<const void*> buffers;
            uint32_t offset = 0;
            for (uint32_t size : split) {
                // An empty piece is passed as a null pointer, so the call must accept null where
                // the size is 0.
                buffers.push_back(size ? data.data() + offset : nullptr);
                offset += size;
            }
            Bytes d(whole.size());
            CryptHashBuffers(algorithm, d.data(), uint32_t(split.size()), split.data(), buffers.data());
            EXPECT_EQ(whole, d) << algorithm << " split " << split.size();
        }
    }
}

// An RC4 id and an unknown number both fail as values without a case. Null input is refused here
// because the size is 3; the condition lets it pass when the size is 0.
TEST(CryptHash, RefusesOtherAlgorithmsAndMissingArguments) {
    uint8_t d[32];
    EXPECT_ASSERT(CryptHash(CRYPT_RC4, d, 3, "abc"), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptHash(7, d, 3, "abc"), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptHash(CRYPT_SHA1, d, 3, nullptr), "buffer || !bytes");
    EXPECT_ASSERT(CryptHash(CRYPT_SHA1, nullptr, 3, "abc"), "digest");
    ShaInfo info;
    EXPECT_ASSERT(ShaInit(nullptr, d), "shsInfo");
    EXPECT_ASSERT(ShaFinal(&info, nullptr), "digest");
}

// RC4 XORs its keystream onto the input, so zero bytes come out as the keystream itself. The first
// call runs over a throwaway buffer to move the state on by offset bytes. Both calls work in
// place, so Rc4Process must allow input and output to be the same memory.
Bytes Rc4Stream(const Bytes& key, uint32_t offset, uint32_t bytes) {
    Rc4State state;
    Rc4Init(&state, uint32_t(key.size()), key.data());
    Bytes skip(offset), out(bytes);
    Rc4Process(&state, skip.data(), skip.data(), offset);
    Rc4Process(&state, out.data(), out.data(), bytes);
    return out;
}

TEST(Rc4, KeystreamMatchesPublishedVectors) {
    struct Vector {
        const char* key;
        uint32_t offset;
        const char* stream;
    };
    // The offset counts keystream bytes: the row at 16 continues the one at 0, and the row at 4096
    // checks the state after its 8-bit index has wrapped 16 times.
    const Vector vectors[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const Vector& v : vectors) {
        const Bytes stream = Hex(v.stream);
        EXPECT_EQ(stream, Rc4Stream(Hex(v.key), v.offset, uint32_t(stream.size())))
            << v.key << " @" << v.offset;
    }
}

TEST(Rc4, MatchesOpenSslForKeysOfEveryLength) {
    std::mt19937 rng(3);
    Bytes text(5000);
    for (auto& b : text)
        b = uint8_t(rng());
    // RC4's key setup takes 256 steps and repeats shorter keys. Lengths 255, 256 and 300 lie
    // around that bound; at 300 the last 44 bytes have no effect in OpenSSL, so they must have
    // none here.
    for (uint32_t keyBytes : {1u, 5u, 16u, 20u, 255u, 256u, 300u}) {
        Bytes key(keyBytes);
        for (auto& b : key)
            b = uint8_t(rng());
        RC4_KEY ref;
        RC4_set_key(&ref, int(keyBytes), key.data());
        Bytes expected(text.size());
        RC4(&ref, text.size(), text.data(), expected.data());

        Rc4State state;
        Rc4Init(&state, keyBytes, key.data());
        Bytes out(text.size());
        // In uneven pieces, so the indexes carry across calls.
        uint32_t done = 0;
        // The pieces add up to the 5000 bytes of text. The empty one must leave the state as it
        // is, and 1 + 255 brings the index to its wrap at 256.
        for (uint32_t piece : {0u, 1u, 255u, 256u, 3000u, 1488u}) {
            Rc4Process(&state, out.data() + done, text.data() + done, piece);
            done += piece;
        }
        EXPECT_EQ(expected, out) << keyBytes;
    }
}

// Each call moves the key's keystream on by the size of the text, so the order of calls on a
// handle decides the result.
Bytes Process(HCryptKey key, const Bytes& text) {
    TArray<uint8_t> out;
    CryptKeyProcess(key, &out, uint32_t(text.size()), text.data());
    return Bytes(out.begin(), out.end());
}

// Each handle keeps its own position: b starts at 0 although it has the same key bytes, and calls
// on a do not move it.
TEST(CryptKey, KeysFromTheSameBytesShareOneKeystreamThatAdvances) {
    const Bytes key = Hex("0102030405");
    const HCryptKey a = CryptKeyCreate(CRYPT_RC4, uint32_t(key.size()), key.data());
    const HCryptKey b = CryptKeyCreate(CRYPT_RC4, uint32_t(key.size()), key.data());
    const Bytes zeros(16);
    // Enciphering zeros shows the keystream itself.
    EXPECT_EQ(Hex("b2396305f03dc027ccc3524a0a1118a8"), Process(a, zeros));
    // The second call goes on at byte 16 instead of giving the first 16 bytes again.
    EXPECT_EQ(Hex("6982944f18fc82d589c403a47a0d0919"), Process(a, zeros));

    // Enciphering with one key and deciphering with the other restores the text, across calls.
    const Bytes text(reinterpret_cast<const uint8_t*>("The same call enciphers and deciphers."),
                     reinterpret_cast<const uint8_t*>("The same call enciphers and deciphers.") + 38);
    const Bytes c1 = Process(a, text);
    // Key a had given out 32 bytes before the text, so b has to drop the same 32 first; otherwise
    // the two keystreams would not line up.
    Process(b, zeros);
    Process(b, zeros);
    EXPECT_NE(text, c1);
    EXPECT_EQ(text, Process(b, c1));

    TArray<uint8_t> out;
    // The stale count shows that a call with no input empties the output instead of leaving it
    // alone.
    out.SetCount(99);
    CryptKeyProcess(a, &out, 0, nullptr);
    EXPECT_EQ(0u, out.Count());
    CryptKeyClose(a);
    CryptKeyClose(b);
}

TEST(CryptKey, MisuseAsserts) {
    const uint8_t key[1] = {7};
    EXPECT_ASSERT(CryptKeyCreate(CRYPT_SHA1, 1, key), "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptKeyCreate(CRYPT_RC4, 0, key), "bytes");
    EXPECT_ASSERT(CryptKeyCreate(CRYPT_RC4, 1, nullptr), "data");
    // A handle of another kind is refused by the key check.
    struct COther : CHandleObject {};
    COther* object = new COther;
    HandleRec* other = HandleCreate(object, "HOther", HandleKey("othr"), nullptr, nullptr);
    TArray<uint8_t> out;
    char text[128];
    // The expected text holds the object's address, so it has to be built at run time.
    snprintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%016llX)",
             HandleKey("cryp"), HandleKey("othr"), (unsigned long long)(uintptr_t)object);
    // The cast gets past the compiler's check of handle types, so that the run-time comparison of
    // access keys is what refuses the handle.
    EXPECT_ASSERT(CryptKeyProcess(reinterpret_cast<HCryptKey>(other), &out, 1, key), std::string(text));
    HandleClose(other);
}

Bytes Derive(const Bytes& data) {
    TArray<uint8_t> out;
    CryptDeriveKey(CRYPT_RC4, uint32_t(data.size()), data.data(), &out);
    return Bytes(out.begin(), out.end());
}

TEST(CryptDeriveKey, FoldsTheDataIntoTwentyBytesBeforeMixing) {
    // 7 bytes repeat to fill 20; the same 20 bytes given directly derive the same key.
    const Bytes seven = Hex("01020304050607");
    // Seven bytes fill 20 as 7 + 7 + 6, so the last byte taken is 06.
    Bytes repeated;
    for (int k = 0; k < 20; ++k)
        repeated.push_back(seven[k % 7]);
    EXPECT_EQ(Derive(repeated), Derive(seven));
    EXPECT_EQ(CRYPT_DERIVED_KEY_BYTES, Derive(seven).size());

    // 45 bytes: bytes 20-39 and 40-44 are XORed onto 0-19 and 0-4.
    std::mt19937 rng(5);
    Bytes data(45);
    for (auto& b : data)
        b = uint8_t(rng());
    Bytes folded(data.begin(), data.begin() + 20);
    // The same folding done by hand: k = 20 lands on byte 0 and k = 44 on byte 4.
    for (int k = 20; k < 45; ++k)
        folded[k % 20] ^= data[k];
    EXPECT_EQ(Derive(folded), Derive(data));

    // The mix changes the folded bytes and spreads a one-bit change.
    EXPECT_NE(folded, Derive(data));
    // Byte 44 folds onto byte 4, so the mix sees inputs that differ in one bit. Without mixing,
    // just one of the 20 output bytes would differ; the test asks for at least 4.
    Bytes flipped = data;
    flipped[44] ^= 1;
    const Bytes a = Derive(data), b = Derive(flipped);
    int differing = 0;
    for (size_t k = 0; k < a.size(); ++k)
        differing += a[k] != b[k];
    EXPECT_GE(differing, 4);
}

// The test above compares derived keys with each other, so it could still pass if the mix changed
// as a whole; this fixed value would not.
TEST(CryptDeriveKey, OutputIsPinned) {
    // Texts enciphered under derived keys can only be read while the mix stays the same.
    EXPECT_EQ(Hex("ff01f07acba3f5d086a54edfa57f8f5424b3106e"), Derive(Bytes{'a', 'b', 'c'}));
}

// SHA-256 is valid for CryptHash but not here, and empty data is refused, as it has nothing to
// repeat up to 20 bytes.
TEST(CryptDeriveKey, RefusesOtherAlgorithmsAndEmptyData) {
    TArray<uint8_t> out;
    EXPECT_ASSERT(CryptDeriveKey(CRYPT_SHA256, 3, "abc", &out),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CryptDeriveKey(CRYPT_RC4, 0, "abc", &out), "bytes");
}

}  // namespace

}  // namespace CryptTestLocal
