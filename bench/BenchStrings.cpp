// Strings and CRC-32 against their peers: Crc32 against zlib's crc32, the UTF-8 conversions
// against iconv, and StrPrintfA against snprintf. Every pair checks that both give the same
// result, and the program ends with the time ratio of each pair (ours / peer).
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Str.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Times checksums, text conversions and formatting, each on input built before the timed loop.
// Random input comes from fixed seeds, so both halves of a pair, and every run, work on the same
// bytes. The CRC and conversion checks sit in the _Ours halves alone, while Format compares the
// two outputs whichever half it times. A mismatch is reported through SkipWithError, so that half
// yields an error instead of a time.
std::vector<uint8_t> RandomBytes(size_t size) {
    std::mt19937 random(1);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

void Crc32_Ours(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    // Both sides start from 0, so the results can be compared directly, with no inversion before
    // or after.
    if (Crc32(0, data.data(), data.size()) != uint32_t(crc32(0, data.data(), uInt(data.size()))))
        state.SkipWithError("Crc32 differs from zlib");
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
void Crc32_Peer(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// The sizes are 64 bytes, 64 KiB and 1 MiB; both halves need the same list, or a size is left
// without its counterpart.
BENCHMARK(Crc32_Ours)->Arg(64)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(Crc32_Peer)->Arg(64)->Arg(64 << 10)->Arg(1 << 20);

// Text of one-, two- and three-byte characters, as chat and file names mix them.
std::string MixedUtf8(size_t characters) {
    // Four pieces take one byte, two take two and two take three, so a character averages 1.75
    // bytes and 4096 of them about 7 KB. Each is a single UTF-16 unit, which lets the callers use
    // TEXT_CHARS as the unit count; a four-byte character here would break their buffer sizes and
    // checks.
    const char* pieces[] = {"a", "b", " ", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xE6\x97\xA5", "z"};
    std::string text;
    std::mt19937 random(2);
    for (size_t i = 0; i < characters; ++i)
        text += pieces[random() % 8];
    return text;
}

// iconv from one encoding to another; returns the bytes written.
size_t Iconv(iconv_t cd, const void* src, size_t srcBytes, void* dst, size_t dstBytes) {
    // iconv moves the pointers and counts it is given, so it works on local copies and the caller
    // can pass the same buffers again on each pass.
    char* in = static_cast<char*>(const_cast<void*>(src));
    char* out = static_cast<char*>(dst);
    size_t left = dstBytes;
    iconv(cd, &in, &srcBytes, &out, &left);
    return dstBytes - left;
}

constexpr size_t TEXT_CHARS = 4096;

void Utf8ToWide_Ours(benchmark::State& state) {
    std::string text = MixedUtf8(TEXT_CHARS);
    std::vector<char16_t> wide(TEXT_CHARS + 1);
    std::vector<char16_t> peer(TEXT_CHARS + 1);
    // Naming the byte order keeps iconv from putting a byte order mark first, which would shift
    // every unit in the comparison.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    Iconv(cd, text.data(), text.size(), peer.data(), TEXT_CHARS * 2);
    iconv_close(cd);
    // The expected count leaves out the terminator, though the capacity passed includes it. The
    // comparison covers 8192 bytes, two for each unit.
    if (StrUtf8ToWide(wide.data(), text.c_str(), TEXT_CHARS + 1) != TEXT_CHARS ||
        std::memcmp(wide.data(), peer.data(), TEXT_CHARS * 2) != 0)
        state.SkipWithError("UTF-8 decoding differs from iconv");
    for (auto _ : state)
        benchmark::DoNotOptimize(StrUtf8ToWide(wide.data(), text.c_str(), TEXT_CHARS + 1));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
void Utf8ToWide_Peer(benchmark::State& state) {
    std::string text = MixedUtf8(TEXT_CHARS);
    std::vector<char16_t> wide(TEXT_CHARS + 1);
    // Opened once outside the loop, so that only the conversion is timed.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, text.data(), text.size(), wide.data(), TEXT_CHARS * 2));
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(Utf8ToWide_Ours);
BENCHMARK(Utf8ToWide_Peer);

void WideToUtf8_Ours(benchmark::State& state) {
    std::string text = MixedUtf8(TEXT_CHARS);
    std::vector<char16_t> wide(TEXT_CHARS + 1);
    StrUtf8ToWide(wide.data(), text.c_str(), TEXT_CHARS + 1);
    std::vector<char> utf8(text.size() + 1);
    // The check is a round trip: the wide text came from StrUtf8ToWide, so encoding it must give
    // back the original bytes. The text holds no zero byte, so comparing it with a C string covers
    // all of it.
    if (StrWideToUtf8(utf8.data(), wide.data(), uint32_t(utf8.size())) != text.size() || text != utf8.data())
        state.SkipWithError("UTF-8 encoding does not give the text back");
    for (auto _ : state)
        benchmark::DoNotOptimize(StrWideToUtf8(utf8.data(), wide.data(), uint32_t(utf8.size())));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
void WideToUtf8_Peer(benchmark::State& state) {
    std::string text = MixedUtf8(TEXT_CHARS);
    std::vector<char16_t> wide(TEXT_CHARS + 1);
    StrUtf8ToWide(wide.data(), text.c_str(), TEXT_CHARS + 1);
    std::vector<char> utf8(text.size() + 1);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    // The source length is in bytes, two for each UTF-16 unit, and leaves out the terminator.
    for (auto _ : state)
        benchmark::DoNotOptimize(Iconv(cd, wide.data(), TEXT_CHARS * 2, utf8.data(), utf8.size()));
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(WideToUtf8_Ours);
BENCHMARK(WideToUtf8_Peer);

// A log line's worth of conversions, and a float-heavy line.
#define LOG_LINE_ARGS "Connection %s:%u closed after %d ms (%08x)", "game-server", 6112u, -1534, 0xBEEFu
// 1024.0625 is exact in binary and lies halfway between two results at three decimals, so the
// comparison also covers how ties are rounded.
#define FLOAT_LINE_ARGS "pos %.3f %.3f %.3f scale %g dist %e", 12.5, -0.125, 1024.0625, 0.75, 1234.5678

// OURS is fixed at compile time, so the choice of function costs nothing in the loop; floats is a
// run-time argument, and both halves test it alike.
template <bool OURS>
void Format(benchmark::State& state, bool floats) {
    char ours[256];
    char peer[256];
    if (floats) {
        StrPrintfA(ours, sizeof(ours), FLOAT_LINE_ARGS);
        std::snprintf(peer, sizeof(peer), FLOAT_LINE_ARGS);
    } else {
        StrPrintfA(ours, sizeof(ours), LOG_LINE_ARGS);
        std::snprintf(peer, sizeof(peer), LOG_LINE_ARGS);
    }
    if (std::strcmp(ours, peer) != 0)
        state.SkipWithError("StrPrintfA differs from snprintf");
    for (auto _ : state) {
        if (OURS)
            benchmark::DoNotOptimize(floats ? StrPrintfA(ours, sizeof(ours), FLOAT_LINE_ARGS)
                                            : StrPrintfA(ours, sizeof(ours), LOG_LINE_ARGS));
        else
            benchmark::DoNotOptimize(floats ? std::snprintf(ours, sizeof(ours), FLOAT_LINE_ARGS)
                                            : std::snprintf(ours, sizeof(ours), LOG_LINE_ARGS));
        // Makes the compiler assume that memory is read here, so the writes to the buffer cannot
        // be dropped as unused.
        benchmark::ClobberMemory();
    }
}
void PrintfLogLine_Ours(benchmark::State& state) {
    Format<true>(state, false);
}
void PrintfLogLine_Peer(benchmark::State& state) {
    Format<false>(state, false);
}
void PrintfFloats_Ours(benchmark::State& state) {
    Format<true>(state, true);
}
void PrintfFloats_Peer(benchmark::State& state) {
    Format<false>(state, true);
}
BENCHMARK(PrintfLogLine_Ours);
BENCHMARK(PrintfLogLine_Peer);
BENCHMARK(PrintfFloats_Ours);
BENCHMARK(PrintfFloats_Peer);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
