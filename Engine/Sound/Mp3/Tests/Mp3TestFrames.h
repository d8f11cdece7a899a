// A small layer III frame writer for tests: frames with chosen block types, scale factors, stereo
// modes and quantised lines, which lame rarely or never writes (intensity stereo, mixed blocks).
// Main data always starts in its own frame (main_data_begin 0).
#pragma once

#include <cstdint>
#include <string>

namespace Mp3Test {

struct GranuleSpec {
    uint32_t globalGain = 180;
    uint32_t scalefacCompress = 0;
    uint32_t windowSwitching = 0;
    uint32_t blockType = 0;
    uint32_t mixed = 0;
    uint32_t subblockGain[3] = {};
    uint32_t scalefacScale = 0;
    uint32_t preflag = 0;  // MPEG-1 only; MPEG-2 takes it from scalefac_compress
    uint32_t sfLong[22] = {};
    uint32_t sfShort[3][13] = {};
    int32_t values[576] = {};  // quantised lines in transmitted order, |value| <= 8206
};

struct FrameSpec {
    uint32_t id = 1;  // 1 MPEG-1, 0 MPEG-2 or 2.5
    uint32_t mpeg25 = 0;
    uint32_t sampleRateIndex = 0;
    uint32_t bitrateIndex = 14;
    uint32_t mode = 1;
    uint32_t modeExtension = 0;
    uint32_t crc = 0;
    GranuleSpec gr[2][2];  // [granule][channel]
};

// The frame's bytes, or an empty string when its main data does not fit into the frame.
std::string BuildFrame(const FrameSpec& spec);

// Granule count and channel count of a frame.
inline uint32_t Granules(const FrameSpec& s) {
    return s.id ? 2 : 1;
}
inline uint32_t Channels(const FrameSpec& s) {
    return s.mode == 3 ? 1 : 2;
}

}  // namespace Mp3Test
