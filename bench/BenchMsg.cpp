// The message layer: packing and unpacking throughput (a heartbeat, a 4 KB string, a structure of
// 128 items), its stream cipher and digests against OpenSSL, the connection's set-up cost (two
// 512-bit exponentiations) against OpenSSL's BN_mod_exp, and a count of allocations on the data
// path through a counting allocator. Prints the ratios (ours / peer) and the count.
#include "Base/Crypt/BigNum.h"
#include "Base/Crypt/Crypt.h"
#include "Net/Msg/MsgInt.h"
#include "Net/Msg/RandomPool.h"
#include "Testing/MsgSample.h"
#include "bench/BenchCountingAlloc.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PROTOCOL = 0x46;
constexpr uint8_t KEY[MSG_SESSION_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
// Only its address matters: as an owner it tells the sending registration from the one made under
// a null owner.
const int s_mirror = 0;

// Accepts each message without looking at it, so the unpack runs time the message layer and no
// handler work.
bool Handle(const void*, void*) {
    return true;
}

// A write procedure that only counts. The param must point to a uint64_t, whereas Keep below
// expects a std::string.
bool Discard(void* param, const void*, uint32_t bytes) {
    *static_cast<uint64_t*>(param) += bytes;
    return true;
}

bool Keep(void* param, const void* data, uint32_t bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

// Sets up both ends of the protocol in one process. The null owner gets the client's send table
// and the receive rows; the mirror owner gets a send table built from those same rows, so whatever
// it sends has a matching row on the other side. The mirror has no receive rows and can only send.
void Register() {
    static const Testing::MsgSampleRecvRows rows(&Handle);
    MsgChannelRegister(PROTOCOL, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), rows.rows, arrsize(rows.rows));
    MsgSendDef mirror[arrsize(rows.rows)];
    for (uint32_t i = 0; i < arrsize(mirror); ++i)
        mirror[i] = {rows.rows[i].cmds, rows.rows[i].count};
    MsgChannelRegister(PROTOCOL, &s_mirror, mirror, arrsize(mirror), nullptr, 0);
}

// The three messages of the throughput runs, in the values form of the server's end.
struct Sample {
    std::u16string text = std::u16string(2047, u'w');  // 4 KB on the wire
    std::vector<uintptr_t> heartbeat{30};
    // The zero is a place for the string's address, filled in by the constructor. As the address
    // points into this object's own text, a copied Sample would still refer to the original's
    // string.
    std::vector<uintptr_t> longString{28, 0};
    // Message number, item count, then the items 0 to 127, making 130 values in all.
    std::vector<uintptr_t> items{29, 128};
    Sample() {
        longString[1] = uintptr_t(text.c_str());
        for (uint32_t k = 0; k < 128; ++k)
            items.push_back(k);
    }
    // 0 and 1 pick the first two messages and anything else the third. The order must match NAMES,
    // which the same benchmark argument indexes.
    const std::vector<uintptr_t>& Get(int which) const {
        return which == 0 ? heartbeat : which == 1 ? longString : items;
    }
};
const char* const NAMES[] = {"heartbeat", "string4k", "items128"};

// Starts the cipher directly with the fixed key, so no key exchange takes place. The owner selects
// the registration: the mirror's to send, null to receive. The caller destroys the connection.
CMsgConn* Keyed(const void* owner, MsgWriteProc write, void* param) {
    CMsgConn* mc = MsgConnCreateServer(PROTOCOL, owner, write, param);
    MsgConnStartCipher(mc, KEY);
    return mc;
}

void BM_Pack(benchmark::State& state) {
    const Sample sample;
    const std::vector<uintptr_t>& values = sample.Get(int(state.range(0)));
    uint64_t written = 0;
    CMsgConn* mc = Keyed(&s_mirror, &Discard, &written);
    for (auto _ : state)
        MsgConnSend(mc, values.data(), uint32_t(values.size()));
    // Pushes out what is still buffered, so the byte count read on the next line covers all the
    // messages sent.
    MsgConnFlush(mc);
    state.SetBytesProcessed(int64_t(written));
    state.SetLabel(NAMES[state.range(0)]);
    MsgConnDestroy(mc, false, 0);
}

void BM_Unpack(benchmark::State& state) {
    const Sample sample;
    const std::vector<uintptr_t>& values = sample.Get(int(state.range(0)));
    // One enciphered stream of a batch of messages, fed to a fresh connection per batch.
    constexpr uint32_t BATCH = 256;
    // The stream is prepared before timing starts, so the loop measures receiving only, plus
    // making and destroying the connection.
    std::string wire;
    CMsgConn* writer = Keyed(&s_mirror, &Keep, &wire);
    for (uint32_t k = 0; k < BATCH; ++k)
        MsgConnSend(writer, values.data(), uint32_t(values.size()));
    MsgConnFlush(writer);
    MsgConnDestroy(writer, false, 0);
    uint64_t bytes = 0;
    for (auto _ : state) {
        // The cipher's state moves on with each byte, so the recorded stream can be deciphered
        // only from a freshly keyed connection; feeding it to the same one twice would yield
        // garbage.
        CMsgConn* mc = Keyed(nullptr, &Discard, &bytes);
        // Feeds the stream in pieces of the socket's read size, the last one holding the
        // remainder, so a message may be split across two calls.
        for (size_t at = 0; at < wire.size(); at += IO_SOCKET_READ_BYTES) {
            const uint32_t chunk = uint32_t(std::min<size_t>(IO_SOCKET_READ_BYTES, wire.size() - at));
            if (!MsgConnReceive(mc, wire.data() + at, chunk, nullptr))
                state.SkipWithError("stream refused");
        }
        MsgConnDestroy(mc, false, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * wire.size()));
    state.SetItemsProcessed(int64_t(state.iterations() * BATCH));
    state.SetLabel(NAMES[state.range(0)]);
}

// Sending and receiving on keyed connections allocate nothing.
void BM_DataPathAllocations(benchmark::State& state) {
    const Sample sample;
    std::string wire;
    // Room taken up front, so that Keep's appends do not allocate and get counted. The clear in
    // each round keeps this capacity.
    wire.reserve(1 << 20);
    // Both connections last for all rounds, so their cipher states must stay in step: the reader
    // has to take in all the bytes the writer produced, in order.
    CMsgConn* writer = Keyed(&s_mirror, &Keep, &wire);
    CMsgConn* reader = Keyed(nullptr, &Discard, &wire);
    uint64_t allocations = 0;
    for (auto _ : state) {
        wire.clear();
        const uint64_t before = BenchAllocationCount();
        for (int which = 0; which < 3; ++which)
            MsgConnSend(writer, sample.Get(which).data(), uint32_t(sample.Get(which).size()));
        // The flush must come before the receive, so that the bytes of all three messages are in
        // wire when the reader is handed it.
        MsgConnFlush(writer);
        MsgConnReceive(reader, wire.data(), uint32_t(wire.size()), nullptr);
        allocations += BenchAllocationCount() - before;
    }
    // A total over all rounds, not an average, so a single allocation anywhere still shows.
    state.counters["allocations"] = double(allocations);
    std::printf("data-path allocations over %llu rounds: %llu\n", (unsigned long long)state.iterations(),
                (unsigned long long)allocations);
    MsgConnDestroy(writer, false, 0);
    MsgConnDestroy(reader, false, 0);
}

void BM_Cipher_Ours(benchmark::State& state) {
    std::vector<uint8_t> piece(MSG_SEND_BUFFER_BYTES, 0x5A);
    MsgCipher cipher;
    // The key is set up once outside the loop, and the key stream then runs on from round to
    // round. The peer does the same with the same key and buffer size, and both work in place.
    MsgCipherInit(&cipher, sizeof(KEY), KEY);
    for (auto _ : state) {
        MsgCipherProcess(&cipher, piece.data(), piece.data(), uint32_t(piece.size()));
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * piece.size()));
}

void BM_Cipher_Peer(benchmark::State& state) {
    std::vector<uint8_t> piece(MSG_SEND_BUFFER_BYTES, 0x5A);
    RC4_KEY key;
    RC4_set_key(&key, sizeof(KEY), KEY);
    for (auto _ : state) {
        RC4(&key, piece.size(), piece.data(), piece.data());
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * piece.size()));
}

// The login proof: SHA-1 over 28 bytes.
void BM_Proof_Ours(benchmark::State& state) {
    uint8_t digest[20] = {1}, proof[20];
    uint32_t nonce = 0;
    for (auto _ : state) {
        // The changing nonce gives each round a new input. The 28 bytes are two 4-byte numbers and
        // the 20-byte digest.
        PasswordProof(++nonce, 7, digest, proof);
        benchmark::DoNotOptimize(proof);
    }
}

void BM_Proof_Peer(benchmark::State& state) {
    uint8_t data[28] = {1}, proof[20];
    uint32_t nonce = 0;
    for (auto _ : state) {
        ++nonce;
        // Only the nonce is refreshed. The other bytes differ from those of our run, but SHA-1's
        // work depends on the length alone, and 28 bytes plus padding fit in one 64-byte block.
        std::memcpy(data, &nonce, 4);
        SHA1(data, sizeof(data), proof);
        benchmark::DoNotOptimize(proof);
    }
}

// A connection's set-up: x from the seed, the shared secret and the public value.
void BM_SetUp_Ours(benchmark::State& state) {
    uint32_t bytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
    uint8_t seed[MSG_KEY_SEED_BYTES] = {7};
    uint8_t publicValue[64], secret[20];
    uint32_t publicBytes;
    for (auto _ : state) {
        // A different seed each round; the byte wraps from 255 to 0, so the 256 seeds repeat.
        ++seed[0];
        MsgKeyExchangeCompute(bytes, params, seed, publicValue, &publicBytes, secret);
        benchmark::DoNotOptimize(secret);
    }
}

void BM_SetUp_Peer(benchmark::State& state) {
    uint32_t bytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&bytes);
    // The parameters are stored low byte first and BN_bin2bn reads high byte first, so the bytes
    // are reversed. The local buffer limits n to 64.
    auto load = [](const uint8_t* le, int n) {
        uint8_t be[64];
        for (int k = 0; k < n; ++k)
            be[k] = le[n - 1 - k];
        return BN_bin2bn(be, n, nullptr);
    };
    // The modulus fills bytes 8 to 71 and the server's value bytes 72 to 135, so the block must
    // hold at least 136 bytes.
    BIGNUM* p = load(params + 8, 64);
    BIGNUM* s = load(params + 72, 64);
    BIGNUM* g = BN_new();
    BN_set_word(g, 2);
    BIGNUM* x = BN_new();
    BIGNUM* k = BN_new();
    BIGNUM* a = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        // A fresh random exponent of up to 512 bits each round, drawn inside the timed loop, as
        // deriving x from the seed is part of our run.
        BN_rand(x, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        // The shared secret is s to the power x and the public value 2 to the power x, both modulo
        // p: the two exponentiations of a set-up.
        BN_mod_exp(k, s, x, p, ctx);
        BN_mod_exp(a, g, x, p, ctx);
        benchmark::DoNotOptimize(a);
    }
    BN_CTX_free(ctx);
    for (BIGNUM* n : {p, s, g, x, k, a})
        BN_free(n);
}

// The argument runs over 0, 1 and 2 and selects both the message and its label.
BENCHMARK(BM_Pack)->DenseRange(0, 2);
BENCHMARK(BM_Unpack)->DenseRange(0, 2);
BENCHMARK(BM_DataPathAllocations);
BENCHMARK(BM_Cipher_Ours);
BENCHMARK(BM_Cipher_Peer);
BENCHMARK(BM_Proof_Ours);
BENCHMARK(BM_Proof_Peer);
BENCHMARK(BM_SetUp_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetUp_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any benchmark runs, since Keyed creates connections for a protocol that
    // must already be registered.
    Register();
    return BenchRunWithRatios(argc, argv);
}
