// Big-number exponentiation, digests and RC4 against GMP and OpenSSL, in one process; prints the
// time ratios (ours / peer) after the table.
#include "Base/Crypt/BigNum.h"
#include "Base/Crypt/Crypt.h"
#include "Base/Crypt/Rc4.h"
#include "Base/Crypt/ShaInt.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <gmp.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Operands shaped like the key exchange: an odd modulus with its top bit set, a base below it and
// an exponent of the modulus's size.
struct ModExpOperands {
    // Words are stored least significant first, so back() is the top word and element 0 the
    // lowest. The conversions for all three libraries rely on this order.
    std::vector<uint32_t> base, exp, mod;

    // The size doubles as the seed, so our code, GMP and OpenSSL receive identical numbers for a
    // given size. It should be a multiple of 32, since the division drops a remainder; 512 gives
    // 16 words.
    explicit ModExpOperands(uint32_t bits) {
        std::mt19937 rng(bits);
        const uint32_t words = bits / 32;
        for (auto* v : {&base, &exp, &mod}) {
            v->resize(words);
            for (auto& w : *v)
                w = uint32_t(rng());
        }
        mod.back() |= 0x80000000;
        mod[0] |= 1;
        // With the modulus's top bit set and this one cleared, the base's top word is at most
        // 0x7FFFFFFF against at least 0x80000000, so the base is smaller whatever the other words
        // hold.
        base.back() &= 0x7FFFFFFF;
        exp.back() |= 0x80000000;
    }
};

void BM_ModExp_Ours(benchmark::State& state) {
    const ModExpOperands ops(uint32_t(state.range(0)));
    // The constructor takes a length in bytes, hence the factor 4. Conversion happens before the
    // loop, and r is reused between iterations.
    CBigNum base(uint32_t(ops.base.size() * 4), ops.base.data());
    CBigNum exp(uint32_t(ops.exp.size() * 4), ops.exp.data());
    CBigNum mod(uint32_t(ops.mod.size() * 4), ops.mod.data());
    CBigNum r;
    for (auto _ : state) {
        r.ModExp(base, exp, mod);
        benchmark::DoNotOptimize(r.Count());
    }
}

void BM_ModExp_Gmp(benchmark::State& state) {
    const ModExpOperands ops(uint32_t(state.range(0)));
    mpz_t base, exp, mod, r;
    mpz_inits(base, exp, mod, r, nullptr);
    // The -1 says that the least significant word comes first; the words are 4 bytes in native
    // byte order with no unused bits.
    mpz_import(base, ops.base.size(), -1, 4, 0, 0, ops.base.data());
    mpz_import(exp, ops.exp.size(), -1, 4, 0, 0, ops.exp.data());
    mpz_import(mod, ops.mod.size(), -1, 4, 0, 0, ops.mod.data());
    for (auto _ : state) {
        mpz_powm(r, base, exp, mod);
        benchmark::DoNotOptimize(r->_mp_size);
    }
    mpz_clears(base, exp, mod, r, nullptr);
}

void BM_ModExp_OpenSsl(benchmark::State& state) {
    const ModExpOperands ops(uint32_t(state.range(0)));
    // The scratch context is shared by all iterations, so its creation is not timed.
    BN_CTX* ctx = BN_CTX_new();
    // Reads the words as a little-endian byte string, which matches the word array only on a
    // little-endian host. A null last argument makes OpenSSL allocate the number, so it is freed
    // below.
    BIGNUM* base =
        BN_lebin2bn(reinterpret_cast<const uint8_t*>(ops.base.data()), int(ops.base.size() * 4), nullptr);
    BIGNUM* exp =
        BN_lebin2bn(reinterpret_cast<const uint8_t*>(ops.exp.data()), int(ops.exp.size() * 4), nullptr);
    BIGNUM* mod =
        BN_lebin2bn(reinterpret_cast<const uint8_t*>(ops.mod.data()), int(ops.mod.size() * 4), nullptr);
    BIGNUM* r = BN_new();
    for (auto _ : state) {
        BN_mod_exp(r, base, exp, mod, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(r);
    BN_free(mod);
    BN_free(exp);
    BN_free(base);
    BN_CTX_free(ctx);
}

// A fixed seed gives both sides of a pair the same bytes.
std::vector<uint8_t> Data(size_t bytes) {
    std::vector<uint8_t> d(bytes);
    std::mt19937 rng(1);
    for (auto& b : d)
        b = uint8_t(rng());
    return d;
}

// 65536 bytes are exactly 1024 blocks of 64. Keep it a multiple of 64, or the portable SHA-256
// benchmark would hash less than it reports.
constexpr size_t STREAM_BYTES = 1 << 16;

template <uint32_t ALGORITHM>
void BM_Hash_Ours(benchmark::State& state) {
    const auto data = Data(STREAM_BYTES);
    // Large enough for both algorithms: SHA-1 writes 20 bytes and SHA-256 writes 32.
    uint8_t digest[32];
    for (auto _ : state) {
        CryptHash(ALGORITHM, digest, uint32_t(data.size()), data.data());
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

template <uint32_t ALGORITHM>
void BM_Hash_OpenSsl(benchmark::State& state) {
    const auto data = Data(STREAM_BYTES);
    // Any algorithm other than CRYPT_SHA1 is measured against SHA-256, so a further instantiation
    // needs its own case here.
    const EVP_MD* md = ALGORITHM == CRYPT_SHA1 ? EVP_sha1() : EVP_sha256();
    uint8_t digest[32];
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, nullptr, md, nullptr);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

// The portable block function alone, for machines without the SHA instructions; compare it with
// OpenSSL run under OPENSSL_ia32cap=":~0x20000000", which hides those instructions from it too.
void BM_Sha256Portable_Ours(benchmark::State& state) {
    const auto data = Data(STREAM_BYTES);
    for (auto _ : state) {
        // The block function updates these words in place, so they are set again in each
        // iteration. No padding block is processed: this covers 1024 blocks, whereas the full
        // digest it is compared with needs 1025.
        uint32_t words[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        Sha256BlocksPortable(words, data.data(), uint32_t(data.size() / 64));
        benchmark::DoNotOptimize(words[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

void BM_Rc4_Ours(benchmark::State& state) {
    auto data = Data(STREAM_BYTES);
    Rc4State key;
    Rc4Init(&key, 16, "0123456789abcdef");
    for (auto _ : state) {
        // Works in place, and the key state is not reset, so each iteration continues the
        // keystream over the previous output. The OpenSSL version does the same, and key setup
        // stays outside both loops.
        Rc4Process(&key, data.data(), data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

void BM_Rc4_OpenSsl(benchmark::State& state) {
    auto data = Data(STREAM_BYTES);
    RC4_KEY key;
    RC4_set_key(&key, 16, reinterpret_cast<const uint8_t*>("0123456789abcdef"));
    for (auto _ : state) {
        RC4(&key, data.size(), data.data(), data.data());
        benchmark::DoNotOptimize(data[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * data.size()));
}

// The arguments are bit sizes and end up in the names as "/512" and "/1024", which main rebuilds
// for its lookups.
BENCHMARK(BM_ModExp_Ours)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExp_Gmp)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExp_OpenSsl)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
// Name replaces the templated function name with a plain one that the PrintRatio calls can use.
BENCHMARK(BM_Hash_Ours<CRYPT_SHA1>)->Name("BM_Sha1_Ours");
BENCHMARK(BM_Hash_OpenSsl<CRYPT_SHA1>)->Name("BM_Sha1_OpenSsl");
BENCHMARK(BM_Hash_Ours<CRYPT_SHA256>)->Name("BM_Sha256_Ours");
BENCHMARK(BM_Hash_OpenSsl<CRYPT_SHA256>)->Name("BM_Sha256_OpenSsl");
BENCHMARK(BM_Sha256Portable_Ours);
BENCHMARK(BM_Rc4_Ours);
BENCHMARK(BM_Rc4_OpenSsl);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* bits : {"512", "1024"}) {
        const std::string ours = std::string("BM_ModExp_Ours/") + bits;
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid during the call.
        reporter.PrintRatio(ours.c_str(), (std::string("BM_ModExp_Gmp/") + bits).c_str());
        reporter.PrintRatio(ours.c_str(), (std::string("BM_ModExp_OpenSsl/") + bits).c_str());
    }
    reporter.PrintRatio("BM_Sha1_Ours", "BM_Sha1_OpenSsl");
    reporter.PrintRatio("BM_Sha256_Ours", "BM_Sha256_OpenSsl");
    // The peer here is the same OpenSSL run as in the line above, using whatever instructions
    // OpenSSL picked for this process.
    reporter.PrintRatio("BM_Sha256Portable_Ours", "BM_Sha256_OpenSsl");
    reporter.PrintRatio("BM_Rc4_Ours", "BM_Rc4_OpenSsl");
    benchmark::Shutdown();
    return 0;
}
