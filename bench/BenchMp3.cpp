// Decoding speed of the MP3 decoder against libmpg123, like with like: the program's lane path
// against libmpg123's default processor-tuned decoder, and the plain scalar path against its
// generic C decoder; on 120 s of 192 kbit/s joint stereo made by lame at start-up. Prints the
// ratios at the end.
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string s_mp3;

void Put(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char(v >> (8 * i) & 0xFF));
}

// Tones with vibrato, a sweep and noise, as music-like as a formula gets, encoded by lame.
bool MakeFile() {
    const uint32_t rate = 44100, seconds = 120, frames = rate * seconds;
    char dir[] = "/tmp/benchmp3XXXXXX";
    if (!mkdtemp(dir))
        return false;
    const std::string wav = std::string(dir) + "/in.wav", mp3 = std::string(dir) + "/out.mp3";
    {
        std::ofstream out(wav, std::ios::binary);
        out.write("RIFF", 4);
        Put(out, 36 + frames * 4, 4);
        out.write("WAVEfmt ", 8);
        Put(out, 16, 4);
        Put(out, 1, 2);
        Put(out, 2, 2);
        Put(out, rate, 4);
        Put(out, rate * 4, 4);
        Put(out, 4, 2);
        Put(out, 16, 2);
        out.write("data", 4);
        Put(out, frames * 4, 4);
        uint32_t noise = 1;
        for (uint32_t i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            for (int ch = 0; ch < 2; ++ch) {
                double v = 0;
                for (int h = 1; h <= 6; ++h)
                    v += 0.1 / h *
                         std::sin(2 * M_PI * (ch ? 330 : 220) * h * (1 + 0.01 * std::sin(31 * t)) * t);
                v += 0.1 * std::sin(2 * M_PI * (200 + 80 * std::fmod(t, 60.0)) * std::fmod(t, 60.0));
                noise = noise * 1664525u + 1013904223u;
                v += 0.05 * (double(noise >> 8) / (1 << 24) - 0.5);
                Put(out, uint32_t(int32_t(std::lround(v * 32767))) & 0xFFFF, 2);
            }
        }
    }
    const std::string command = "lame --quiet -t -m j -b 192 '" + wav + "' '" + mp3 + "'";
    const bool ok = std::system(command.c_str()) == 0;
    std::ifstream in(mp3, std::ios::binary);
    s_mp3.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return ok && !s_mp3.empty();
}

void Decode(benchmark::State& state, uint32_t lanes) {
    Mp3Startup();
    const uint32_t chosen = Mp3SetLaneWidth(lanes);
    auto stream = std::make_unique<Mp3Stream>();
    std::vector<uint8_t> pcm(MP3_FRAME_PCM_BYTES);
    uint64_t bytes = 0;
    for (auto _ : state) {
        Mp3Open(stream.get(), s_mp3.data(), uint32_t(s_mp3.size()), nullptr);
        for (;;) {
            uint8_t* dst = pcm.data();
            uint32_t room = uint32_t(pcm.size());
            if (Mp3Decode(stream.get(), &dst, &room) != 1)
                break;
            bytes += pcm.size() - room;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["pcm_MB"] = double(bytes) / state.iterations() / 1e6;
    Mp3SetLaneWidth(chosen);
}

// The widest lane kernels the processor runs, as the program decodes.
void Mp3Lanes_Ours(benchmark::State& state) {
    Decode(state, 8);
}
// The plain scalar path the lane kernels match bit for bit.
void Mp3Plain_Ours(benchmark::State& state) {
    Decode(state, 0);
}

void Peer(benchmark::State& state, const char* decoder) {
    int err = 0;
    mpg123_handle* mh = mpg123_new(decoder, &err);
    if (!mh) {
        state.SkipWithError("libmpg123 has no such decoder");
        return;
    }
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> pcm(1 << 16);
    uint64_t bytes = 0;
    for (auto _ : state) {
        mpg123_open_feed(mh);
        mpg123_feed(mh, reinterpret_cast<const unsigned char*>(s_mp3.data()), s_mp3.size());
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(mh, pcm.data(), pcm.size(), &done);
            bytes += done;
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["pcm_MB"] = double(bytes) / state.iterations() / 1e6;
    mpg123_delete(mh);
}

// The generic C decoder, the peer of the plain path.
void Mp3Plain_Peer(benchmark::State& state) {
    Peer(state, "generic");
}
// The decoder libmpg123 picks for the processor, the peer of the lane path.
void Mp3Lanes_Peer(benchmark::State& state) {
    Peer(state, nullptr);
}

}  // namespace

BENCHMARK(Mp3Lanes_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Mp3Lanes_Peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Mp3Plain_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Mp3Plain_Peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!MakeFile()) {
        std::fprintf(stderr, "BenchMp3: could not make the test file with lame\n");
        return 1;
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lane path against the tuned peer, the plain path against the generic one; then what the
    // lanes gain over the plain path.
    reporter.PrintPairs();
    reporter.PrintRatio("Mp3Lanes_Ours/min_time:2.000", "Mp3Plain_Ours/min_time:2.000");
    benchmark::Shutdown();
    return 0;
}
