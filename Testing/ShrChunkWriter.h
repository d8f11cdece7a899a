// Shore chunks for tests and fuzz corpora: the bloated chunk's header, chain records and end
// sub-chunk, with each count and the end replaceable to make broken chunks.
#pragma once

#include "Testing/MapWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Testing {

struct ShrChainFixture {
    uint32_t flags = 0;  // bit 0: a loop
    float height = 0.0f;
    float opacity = 1.0f;
    float waveRate = 0.0f;
    std::vector<std::array<float, 2>> points;
    uint32_t texture = 0;  // index into the chunk's name list
    // Written in place of the point count when set.
    std::optional<uint32_t> pointCount;
};

struct ShrChunkWriter {
    uint32_t signature = 0x53484F52;
    uint32_t version = 3;
    std::vector<ShrChainFixture> chains;
    // Written in place of the chain count when set.
    std::optional<uint32_t> chainCount;
    bool writeEnd = true;
    uint8_t endTag = 255;
    uint32_t endBytes = 0;

    Bytes Save() const;
};

}  // namespace Testing
