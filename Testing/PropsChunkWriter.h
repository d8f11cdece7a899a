// Props chunks for tests and fuzz corpora, written from the chunk's tables in either stage, and
// the collision data files whose outlines the bloat places.
#pragma once

#include "Testing/MapWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct PropsBloatedProp {
    uint16_t name = 0;
    std::array<float, 3> position{};
    std::array<float, 3> up{0, 0, -1};
    std::array<float, 3> forward{0, 1, 0};
    float scale = 1.0f;
    float radius = 0.0f;
    uint8_t flags = 0;
    std::vector<std::array<float, 2>> footprint;
};

struct PropsStrippedProp {
    uint16_t name = 0;
    std::array<float, 3> position{};
    // Pitch, the second angle and heading, in steps of 2 pi / 256; the scale byte.
    uint8_t a = 0, d = 0, g = 0;
    uint8_t scale = 128;
    uint8_t flags = 0;
    std::vector<std::array<int16_t, 2>> footprint;
};

// A collision point of the bloated chunk (24 bytes).
struct PropsPointRecord {
    float x = 0, y = 0, z = 0;
    uint32_t obstacle = 0, flags = 0;
    uint16_t portal = 0, farSide = 0;
};

struct PropsChunkWriter {
    uint32_t magic = 0x39583392;
    uint8_t version = 17;
    // The bloated stage's props, or the stripped stage's.
    std::vector<PropsBloatedProp> props;
    std::vector<PropsStrippedProp> stripped;
    std::vector<PropsPointRecord> points;
    std::vector<uint16_t> owners;
    std::vector<std::array<float, 2>> portals;
    // {key, prop index}
    std::vector<std::array<uint16_t, 2>> keys;
    bool writeTextures = false;
    // {prop index, string index}
    std::vector<std::array<uint16_t, 2>> textures;
    bool writeEnd = true;

    Bytes SaveBloated() const;
    Bytes SaveStripped() const;
};

// One 16-byte outline point of a model's collision data.
struct PropsOutlineFixture {
    uint8_t obstacle = 0, flags = 0, portal = 0, farSide = 0;
    float x = 0, y = 0, z = 0;
};
// A collision data file (chunk 4004 with the outline, chunk 4007 with {kind, a, b, c} records).
Bytes PropsCollisionFile(const std::vector<PropsOutlineFixture>& outline,
                         const std::vector<std::array<float, 4>>& records);

}  // namespace Testing
