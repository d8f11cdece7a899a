// Test helpers of the MP3 decoder: signals and WAV files made in the test, MP3 files made from them
// by the lame encoder, and decoding by this decoder and by libmpg123 for comparison.
#pragma once

#include "Testing/Testing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Mp3Test {

enum class Signal {
    Music,   // tones with vibrato and a little noise, different in each channel
    Bursts,  // silence broken by sharp noise bursts, which make the encoder switch to short blocks
};

// 16-bit interleaved samples, peak about half of full scale.
std::vector<int16_t> MakeSignal(Signal kind, uint32_t rate, uint32_t channels, double seconds);
std::string WavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels);

// Encodes the samples with lame and the given switches; returns the MP3 bytes (empty on failure).
std::string Encode(const Testing::TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate,
                   uint32_t channels, const std::string& lameArgs);

struct Decoded {
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t frames = 0;
    uint32_t shortGranules = 0;  // granule channels with short blocks
    uint32_t mixedGranules = 0;
    uint32_t midSideFrames = 0;
    uint32_t crcFrames = 0;
    uint32_t reservoirFrames = 0;  // frames whose main data begins in an earlier frame
};
// Decodes with this decoder, frame by frame with exactly one frame of room.
Decoded DecodeOurs(const std::string& mp3);
// Decodes with libmpg123 (gapless handling off) to floats in +-1.0.
std::vector<float> DecodePeer(const std::string& mp3, uint32_t* rate, uint32_t* channels);

// Decodes with the plain scalar filter bank, then with each lane width this processor runs (4, and 8
// with AVX2), and returns every width whose samples differ from the plain path's in any bit.
// *widths (when given) receives the widths that ran.
std::vector<uint32_t> LaneWidthsDifferingFromPlain(const std::string& mp3,
                                                   std::vector<uint32_t>* widths = nullptr);

struct Comparison {
    double snrDb = 0;
    int32_t maxDiff = 0;
    size_t samples = 0;
};
// Compares with the peer's floats x 32767, rounded to nearest and clamped to 16 bits.
Comparison Compare(const std::vector<int16_t>& ours, const std::vector<float>& peer);

}  // namespace Mp3Test
