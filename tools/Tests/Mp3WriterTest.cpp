// The tools' MP3 writer, decoded by libmpg123 and by the sound core's own decoder.
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndInt.h"
#include "Testing/Mpg123Peer.h"
#include "Testing/Testing.h"
#include "tools/Mp3Writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// A sine with 10 ms fades at both ends, as the tools make their tones.
std::vector<int16_t> Sine(double hz, uint32_t rate, double seconds, double amplitude) {
    const uint32_t n = uint32_t(seconds * rate);
    std::vector<int16_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double edge = std::fmin(1.0, std::fmin(t, seconds - t) * 100.0);
        out[i] = int16_t(std::lround(std::sin(TWO_PI * hz * t) * amplitude * edge));
    }
    return out;
}

std::vector<int16_t> Noise(uint32_t n, double amplitude) {
    std::vector<int16_t> out(n);
    uint32_t state = 0x2468ACE;
    for (int16_t& s : out) {
        state = state * 1664525u + 1013904223u;
        s = int16_t(std::lround((double(state >> 8) / double(1 << 24) * 2.0 - 1.0) * amplitude));
    }
    return out;
}

// The sinusoid of a frequency that fits samples [from, to) best: its amplitude, and the energy of
// the rest against it in dB.
struct Fit {
    double amplitude;
    double snrDb;
};
template <typename Sample>
Fit FitSine(const std::vector<Sample>& x, double scale, double hz, uint32_t rate, size_t from, size_t to) {
    double s = 0, c = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = TWO_PI * hz * double(i) / rate;
        s += double(x[i]) * scale * std::sin(w);
        c += double(x[i]) * scale * std::cos(w);
    }
    const double n = double(to - from);
    s *= 2 / n;
    c *= 2 / n;
    double signal = 0, rest = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = TWO_PI * hz * double(i) / rate;
        const double fit = s * std::sin(w) + c * std::cos(w);
        signal += fit * fit;
        rest += (double(x[i]) * scale - fit) * (double(x[i]) * scale - fit);
    }
    return {std::sqrt(s * s + c * c), 10 * std::log10(signal / std::fmax(rest, 1e-9))};
}

uint32_t FrameBytes(uint32_t rate, uint32_t kbps) {
    return 144 * kbps * 1000 / rate;
}

TEST(Mp3Writer, TonesComeOutOfBothDecodersAtTheirFrequencyAndLevel) {
    Mp3Startup();
    struct Row {
        double hz;
        uint32_t rate, kbps;
        double amplitude, seconds;
        double minSnrDb;  // of the library's output against the fitted sine
    };
    // Low and high subbands, odd ones among them (frequency-inverted in the filter bank); quiet,
    // loud and full-scale tones; a bit rate that leaves a long tone little room.
    const Row rows[] = {
        {220, 44100, 128, 6000, 0.5, 60},   {1000, 44100, 128, 6000, 0.3, 60},
        {3150, 48000, 96, 12000, 0.3, 60},  {5000, 32000, 64, 32767, 0.2, 60},
        {11000, 44100, 128, 3000, 0.2, 55}, {440, 48000, 32, 20000, 0.4, 45},
        {180, 44100, 128, 6000, 0.08, 30},  // the footstep: a short window to fit over
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.hz << " Hz at " << row.rate << " Hz, " << row.kbps << " kbit/s");
        const std::vector<int16_t> input = Sine(row.hz, row.rate, row.seconds, row.amplitude);
        std::string mp3 = "keep";
        ASSERT_EQ(MP3_WRITE_OK, Mp3WriteMono(input.data(), uint32_t(input.size()), row.rate, row.kbps, &mp3));
        ASSERT_EQ("keep", mp3.substr(0, 4));
        mp3.erase(0, 4);
        const uint32_t frameBytes = FrameBytes(row.rate, row.kbps);
        ASSERT_EQ(0u, mp3.size() % frameBytes);
        const uint32_t frames = uint32_t(mp3.size() / frameBytes);

        const Testing::Mpg123Decoded peer = Testing::Mpg123Decode(mp3);
        ASSERT_TRUE(peer.ok);
        EXPECT_EQ(row.rate, peer.rate);
        EXPECT_EQ(1u, peer.channels);
        EXPECT_EQ(int64_t(frames), peer.frames);
        ASSERT_EQ(size_t(frames) * 1152, peer.pcm.size());
        // The whole tone comes out, lagging by the stated delay.
        ASSERT_GE(peer.pcm.size(), input.size() + MP3_WRITE_DELAY);
        const size_t from = MP3_WRITE_DELAY + input.size() / 5, to = MP3_WRITE_DELAY + input.size() * 4 / 5;
        const Fit fit = FitSine(peer.pcm, 32768.0, row.hz, row.rate, from, to);
        EXPECT_NEAR(row.amplitude, fit.amplitude, row.amplitude * 0.02);
        EXPECT_GE(fit.snrDb, row.minSnrDb);
        // Everything the tone had comes out: its energy, wherever the coding noise spread it.
        double in = 0, out = 0;
        for (int16_t v : input)
            in += double(v) * v;
        for (float v : peer.pcm)
            out += double(v) * 32768.0 * double(v) * 32768.0;
        EXPECT_NEAR(1.0, out / in, 0.02);

        // The sound core decodes the same samples.
        TArray<uint8_t> pcm;
        WAVEFORMATEX format{};
        ASSERT_TRUE(SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &pcm, &format));
        EXPECT_EQ(row.rate, format.nSamplesPerSec);
        EXPECT_EQ(1u, format.nChannels);
        std::vector<int16_t> ours(pcm.Count() / 2);
        std::memcpy(ours.data(), pcm.Ptr(), ours.size() * 2);
        ASSERT_EQ(peer.pcm.size(), ours.size());
        int32_t worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int32_t expected =
                int32_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, peer.pcm[i] * 32767.0))));
            worst = std::max(worst, std::abs(expected - ours[i]));
        }
        EXPECT_LE(worst, 2);
    }
}

TEST(Mp3Writer, NoiseComesOutLateByTheStatedDelay) {
    // Noise correlates with itself at one lag only.
    const std::vector<int16_t> input = Noise(4410, 12000);
    std::string mp3;
    ASSERT_EQ(MP3_WRITE_OK, Mp3WriteMono(input.data(), uint32_t(input.size()), 44100, 128, &mp3));
    const Testing::Mpg123Decoded peer = Testing::Mpg123Decode(mp3);
    ASSERT_TRUE(peer.ok);
    ASSERT_GE(peer.pcm.size(), input.size() + 2000);
    uint32_t best = 0;
    double bestSum = 0;
    for (uint32_t lag = 0; lag < 2000; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < input.size(); ++i)
            sum += double(input[i]) * peer.pcm[i + lag];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    EXPECT_EQ(MP3_WRITE_DELAY, best);
}

TEST(Mp3Writer, NoiseAtTheLowestRateFillsEveryFrameAndStillDecodes) {
    // Full-scale noise wants far more bits than 32 kbit/s give: every granule must coarsen until it
    // fits its frame, with no frame longer than the rest.
    const std::vector<int16_t> input = Noise(24000, 32767);
    std::string mp3;
    ASSERT_EQ(MP3_WRITE_OK, Mp3WriteMono(input.data(), uint32_t(input.size()), 48000, 32, &mp3));
    const uint32_t frameBytes = FrameBytes(48000, 32);
    ASSERT_EQ(0u, mp3.size() % frameBytes);
    for (size_t at = 0; at < mp3.size(); at += frameBytes) {
        ASSERT_EQ(0xFF, uint8_t(mp3[at])) << at;
        ASSERT_EQ(0xFB, uint8_t(mp3[at + 1])) << at;
    }
    const Testing::Mpg123Decoded peer = Testing::Mpg123Decode(mp3);
    ASSERT_TRUE(peer.ok);
    EXPECT_EQ(int64_t(mp3.size() / frameBytes), peer.frames);
    double energy = 0;
    for (float v : peer.pcm)
        energy += double(v) * v;
    EXPECT_GT(energy, 1.0);
    TArray<uint8_t> pcm;
    WAVEFORMATEX format{};
    ASSERT_TRUE(SndDecodeWhole(mp3.data(), uint32_t(mp3.size()), &pcm, &format));
    EXPECT_EQ(peer.pcm.size() * 2, pcm.Count());
}

TEST(Mp3Writer, BadRequestsAreRefusedWithTheirCodeAndLeaveTheOutputAlone) {
    const std::vector<int16_t> input = Sine(440, 44100, 0.05, 1000);
    const uint32_t n = uint32_t(input.size());
    const struct {
        const int16_t* samples;
        uint32_t count, rate, kbps;
        Mp3WriteResult result;
    } rows[] = {
        {input.data(), 0, 44100, 128, MP3_WRITE_NO_SAMPLES},
        {nullptr, n, 44100, 128, MP3_WRITE_NO_SAMPLES},
        {input.data(), MP3_WRITE_MAX_SAMPLES + 1, 44100, 128, MP3_WRITE_TOO_LONG},
        {input.data(), n, 22050, 128, MP3_WRITE_BAD_RATE},
        {input.data(), n, 0, 128, MP3_WRITE_BAD_RATE},
        {input.data(), n, 44100, 0, MP3_WRITE_BAD_BITRATE},
        {input.data(), n, 44100, 8, MP3_WRITE_BAD_BITRATE},
        {input.data(), n, 44100, 129, MP3_WRITE_BAD_BITRATE},
        {input.data(), n, 44100, 384, MP3_WRITE_BAD_BITRATE},
    };
    for (const auto& row : rows) {
        std::string out = "unchanged";
        std::string error;
        EXPECT_EQ(row.result, Mp3WriteMono(row.samples, row.count, row.rate, row.kbps, &out, &error))
            << row.count << " " << row.rate << " " << row.kbps;
        EXPECT_EQ("unchanged", out);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
