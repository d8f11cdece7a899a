/*
 * Makes test signals, has them encoded, decodes the result with two decoders and measures how far
 * they differ. Samples from MakeSignal can go through Encode to DecodeOurs and DecodePeer, whose
 * outputs Compare takes. LaneWidthsDifferingFromPlain needs no peer: it runs DecodeOurs once per
 * filter bank width and expects identical samples. That width is a setting outside the stream, so
 * the function puts the earlier one back when it is done.
 */
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Testing/Mpg123Peer.h"
#include "Testing/SoundSystem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace Mp3Test {

namespace {

// A small deterministic generator, so every run encodes the same signal.
struct Noise {
    uint32_t state = 0x1234567;
    double Next() {
        // Unsigned overflow is intended and gives the modulus 2^32. The low 8 bits are dropped
        // below because they repeat with short periods in such a generator.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24) * 2.0 - 1.0;
    }
};

}  // namespace

std::vector<int16_t> MakeSignal(Signal kind, uint32_t rate, uint32_t channels, double seconds) {
    const uint32_t frames = uint32_t(seconds * rate);
    std::vector<int16_t> out(size_t(frames) * channels);
    Noise noise;
    const double twoPi = 2.0 * M_PI;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            double v = 0;
            if (kind == Signal::Music) {
                const double base = ch ? 330.0 : 220.0;
                const double vibrato = 1.0 + 0.01 * std::sin(twoPi * 5.0 * t);
                for (int h = 1; h <= 6; ++h)
                    v += 0.12 / h * std::sin(twoPi * base * h * vibrato * t + h + ch);
                // The phase grows with t squared, so the pitch heard is 500 + 6000 * t Hz: 6500 Hz
                // after one second.
                v += 0.15 * std::sin(twoPi * (500.0 + 3000.0 * t) * t);  // a sweep
                v += 0.03 * noise.Next();
            } else {
                // 30 ms bursts every 250 ms on a quiet tone.
                const double phase = std::fmod(t, 0.25);
                v = 0.05 * std::sin(twoPi * 440.0 * t);
                if (phase < 0.03)
                    v += 0.45 * noise.Next();
            }
            // The amplitudes add up to about 0.47 for Music and 0.50 for Bursts, so the conversion
            // to 16 bits cannot overflow.
            out[size_t(i) * channels + ch] = int16_t(std::lround(v * 32767.0));
        }
    }
    return out;
}

std::string WavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels) {
    return Testing::WavBytes(samples, rate, channels);
}

std::string Encode(const Testing::TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate,
                   uint32_t channels, const std::string& lameArgs) {
    return Testing::LameMp3(dir, samples, rate, channels, lameArgs);
}

Decoded DecodeOurs(const std::string& mp3) {
    Mp3Startup();
    Decoded result;
    auto stream = std::make_unique<Mp3Stream>();
    WAVEFORMATEX format{};
    // A file that does not open gives an empty result with rate 0.
    if (!Mp3Open(stream.get(), mp3.data(), uint32_t(mp3.size()), &format))
        return result;
    result.rate = format.nSamplesPerSec;
    result.channels = format.nChannels;
    const uint32_t frameBytes = Mp3GetFrameBytes(format.nSamplesPerSec, format.nChannels, 2);
    std::vector<uint8_t> frame(frameBytes);
    for (;;) {
        uint8_t* dst = frame.data();
        uint32_t room = frameBytes;
        const int rc = Mp3Decode(stream.get(), &dst, &room);
        // The end of the data and an error both stop the loop here; the frames decoded so far are
        // kept.
        if (rc != 1)
            break;
        ++result.frames;
        const size_t at = result.pcm.size();
        // What is left of the room tells how much was written: 4608 bytes with none left are 2304
        // samples.
        result.pcm.resize(at + (frameBytes - room) / 2);
        std::memcpy(result.pcm.data() + at, frame.data(), frameBytes - room);
        // The side information in the stream still describes the frame just decoded, so it is read
        // before the next call. A stereo MPEG-1 frame can add 4 to the granule counts.
        for (uint32_t gr = 0; gr < stream->granules; ++gr)
            for (uint32_t ch = 0; ch < stream->channels; ++ch) {
                const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
                if (g.window_switching_flag && g.block_type == 2)
                    (g.mixed_block_flag ? result.mixedGranules : result.shortGranules) += 1;
            }
        if (stream->header.mode == 1 && (stream->header.modeExtension & 2))
            ++result.midSideFrames;
        result.crcFrames += stream->headerLen == 6;
        result.reservoirFrames += stream->side.main_data_begin > 0;
    }
    return result;
}

std::vector<float> DecodePeer(const std::string& mp3, uint32_t* rate, uint32_t* channels) {
    Testing::Mpg123Decoded decoded = Testing::Mpg123Decode(mp3);
    *rate = decoded.rate;
    *channels = decoded.channels;
    // Moved explicitly, because returning a member of a local object would copy it.
    return std::move(decoded.pcm);
}

Comparison Compare(const std::vector<int16_t>& ours, const std::vector<float>& peer) {
    Comparison c;
    // Only the common length is compared; a caller that cares about missing samples must check the
    // lengths itself.
    c.samples = ours.size() < peer.size() ? ours.size() : peer.size();
    double signal = 0, noise = 0;
    for (size_t i = 0; i < c.samples; ++i) {
        double ref = std::nearbyint(double(peer[i]) * 32767.0);
        ref = ref > 32767 ? 32767 : ref < -32768 ? -32768 : ref;
        const double d = double(ours[i]) - ref;
        signal += ref * ref;
        noise += d * d;
        const int32_t ad = int32_t(std::fabs(d));
        if (ad > c.maxDiff)
            c.maxDiff = ad;
    }
    // 200 stands for no difference at all, and also for empty input, where log10 would have
    // nothing to work on.
    c.snrDb = noise > 0 ? 10.0 * std::log10(signal / noise) : 200.0;
    return c;
}

std::vector<uint32_t> LaneWidthsDifferingFromPlain(const std::string& mp3, std::vector<uint32_t>* widths) {
    Mp3Startup();
    // Selects the plain path and keeps the width that was set before, for the restore at the end.
    const uint32_t chosen = Mp3SetLaneWidth(0);
    const Decoded plain = DecodeOurs(mp3);
    std::vector<uint32_t> differing;
    for (uint32_t width : {4u, 8u}) {
        // The second call answers the width the first one set: 8 becomes 4 without AVX2.
        Mp3SetLaneWidth(width);
        if (Mp3SetLaneWidth(width) != width)
            continue;
        const Decoded lanes = DecodeOurs(mp3);
        if (widths)
            widths->push_back(width);
        if (lanes.pcm != plain.pcm || lanes.frames != plain.frames)
            differing.push_back(width);
    }
    Mp3SetLaneWidth(chosen);
    return differing;
}

}  // namespace Mp3Test
