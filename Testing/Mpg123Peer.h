// libmpg123 as the peer decoder of MP3 streams: the sound core's decoder and the tools' MP3 writer
// are both checked against what it makes of a stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct Mpg123Decoded {
    bool ok = false;  // the whole stream read without an error
    uint32_t rate = 0;
    uint32_t channels = 0;
    int64_t frames = 0;      // frames decoded
    std::vector<float> pcm;  // interleaved, +-1.0
};

// Decodes the whole stream in feed mode, at its own rate and channel count, to floats. Gapless
// handling is off, so every frame's samples come out, the encoder's delay and padding included.
Mpg123Decoded Mpg123Decode(const std::string& mp3);

}  // namespace Testing
