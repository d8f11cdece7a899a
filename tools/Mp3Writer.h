// A small MPEG-1 layer III writer for the tools' placeholder sounds, so that what the local server
// serves plays through the game's own MP3 decoder. Mono only, long blocks only, no scale factors
// and no bit reservoir: each granule takes the finest global quantiser whose Huffman-coded lines
// fit its half of the frame, coded with one table pair (the 16 x 16 table with escape bits, the
// escape width chosen per granule, and no quadruple region). It is made to be right, not to sound
// as good as the bit rate allows.
#pragma once

#include <cstdint>
#include <string>

// Result codes of Mp3WriteMono.
enum Mp3WriteResult : uint32_t {
    MP3_WRITE_OK = 0,
    MP3_WRITE_NO_SAMPLES,   // nothing to encode
    MP3_WRITE_TOO_LONG,     // more samples than MP3_WRITE_MAX_SAMPLES
    MP3_WRITE_BAD_RATE,     // not 32000, 44100 or 48000 Hz
    MP3_WRITE_BAD_BITRATE,  // not one of the layer's bit rates from 32 to 320 kbit/s
};

// About 20 minutes at 48 kHz; far beyond any placeholder sound.
constexpr uint32_t MP3_WRITE_MAX_SAMPLES = 1u << 26;

// Encodes count 16-bit mono samples at sampleRate into whole frames of kbps kbit/s and appends them
// to *out. The decoded sound starts 1057 samples late (the two filter banks' delay), and the
// encoder adds the frames that bring out the whole input. On failure *out is left alone and
// *error (when given) says why.
Mp3WriteResult Mp3WriteMono(const int16_t* samples, uint32_t count, uint32_t sampleRate, uint32_t kbps,
                            std::string* out, std::string* error = nullptr);

// Samples by which the decoded sound lags the input.
constexpr uint32_t MP3_WRITE_DELAY = 1057;
