// Cube-map and occluder chunks for tests and fuzz corpora: header, one sub-chunk of records and
// the end tag, with the counts, sizes and tags replaceable to make broken chunks.
#pragma once

#include "Testing/MapWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Testing {

struct CubeMapSampleFixture {
    float x = 0, y = 0, z = 0;
    uint32_t flags = 0;
    Bytes image;  // a DDS cube image, or anything
    // Written in place of the image's byte count when set.
    std::optional<uint32_t> dataBytes;
};

struct CubeMapChunkWriter {
    uint32_t signature = 0x45425543;
    uint32_t version = 2;
    std::vector<CubeMapSampleFixture> samples;
    std::optional<uint16_t> sampleCount;
    uint8_t samplesTag = 0;
    bool writeEnd = true;
    uint8_t endTag = 255;

    Bytes Save() const;
};

struct OccluderFixture {
    uint32_t value = 0;
    std::vector<std::array<float, 3>> points;
    std::optional<uint8_t> pointCount;
};

struct OccludersChunkWriter {
    uint32_t signature = 0x46554342;
    uint32_t version = 1;
    std::vector<OccluderFixture> occluders;
    std::optional<uint16_t> occluderCount;
    uint8_t occludersTag = 0;
    bool writeEnd = true;
    uint8_t endTag = 255;

    Bytes Save() const;
};

// A quad of side 2 h in the plane z = 0 around (x, y).
OccluderFixture OccluderQuad(float x, float y, float h, uint32_t value = 0);

}  // namespace Testing
