// Environment chunks for tests and fuzz corpora, written from the chunk's tables: eight group
// tables of raw rows, the global record, local records, tags and optional polygons.
#pragma once

#include "Testing/MapWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Testing {

constexpr uint16_t ENV_NO_NAME = 0xffff;

// Rows, field by field as stored; colours are {blue, green, red}.
Bytes EnvCloudRow(uint8_t opacity, uint8_t alphaFade, uint32_t height, uint8_t scale, uint8_t speed,
                  uint16_t texture = ENV_NO_NAME);
Bytes EnvPostProcRow(uint8_t intensity, uint8_t saturation, uint8_t tintAmount, std::array<uint8_t, 3> tint);
Bytes EnvFogRow(std::array<uint8_t, 3> color, uint32_t start, uint32_t end, int32_t hazeStart,
                int32_t hazeEnd);
Bytes EnvLightRow(std::array<uint8_t, 3> dual, uint8_t dualIntensity, std::array<uint8_t, 3> sun,
                  uint8_t sunIntensity);
Bytes EnvExtraRow(uint16_t name);
// 15 bytes, or 16 with hazeOffset when minor >= 1.
Bytes EnvSkyRow(uint32_t minor, uint8_t innerDomeScale, std::array<uint16_t, 4> textures, uint8_t hazeHeight,
                uint16_t rotate1, uint16_t rotate2, uint8_t sunSpriteSize, uint8_t hazeOffset = 0);
Bytes EnvWaterRow(uint8_t mode, uint8_t flags, float level, std::array<float, 9> values, uint32_t color0,
                  uint32_t color1, uint16_t texture0 = ENV_NO_NAME, uint16_t texture1 = ENV_NO_NAME);
Bytes EnvWindRow(uint8_t azimuth, uint8_t elevation, uint8_t gust, uint8_t speed);

struct EnvChunkWriter {
    struct Local {
        std::array<uint16_t, 8> groups{};
        int32_t x = 0, y = 0;
        uint32_t inner = 0, outer = 0;
    };
    struct Tag {
        uint16_t tag;
        uint16_t record;  // 0xffff: the global record
        uint8_t flags;
    };
    struct Polygon {
        uint16_t record;
        std::vector<std::array<float, 2>> points;
    };

    uint32_t signature = 0x92991030;
    uint32_t minor = 0;
    // Per group (clouds, post-processing, fog, light, extra name, sky, water, wind) its rows.
    std::array<std::vector<Bytes>, 8> tables;
    std::array<uint16_t, 8> global{};
    uint8_t sunAngle = 0;
    std::vector<Local> locals;
    std::vector<Tag> tags;
    bool writePolygons = false;
    std::vector<Polygon> polygons;

    // Every table one row (zeros, no names; water mode 0), the global record on row 0.
    static EnvChunkWriter OneRowEach(uint32_t minor = 0);
    Bytes Save() const;
};

// The chunk's name list: each name zero-terminated, then an empty name.
std::u16string EnvNameList(const std::vector<std::u16string>& names);

}  // namespace Testing
