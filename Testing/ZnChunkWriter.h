// Zones chunks for tests and fuzz corpora, bloated or stripped, written from the chunk's tables:
// definitions by layer, the cluster texture table, zones with their polygons, the coverage bytes.
// The dependency list the loader takes with a bloated chunk names every variant in order.
#pragma once

#include "Testing/MapWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct ZnChunkWriter {
    struct Layer {
        uint32_t fadeClass = 1;
        float radius = 20.0f;
        float clearance = 0.0f;
        float density = 1.0f;
        float scale = 0.0f;
        uint8_t pattern = 0;
        // one entry per variant
        std::vector<std::u16string> names;
        std::vector<float> cumulative;
        std::vector<uint32_t> flags;
    };
    struct Def {
        uint32_t id = 0;
        std::u16string name = u"def";
        std::vector<Layer> layers;
        // written as the record's variant total when not negative, in place of the layers' sum
        int64_t variantTotal = -1;
    };
    struct Texture {
        uint32_t nameIndex;
        uint8_t sizeClass;
    };
    struct Zone {
        uint32_t defId = 0;
        uint8_t seed = 0;
        // bloated: the altitude; stripped: the 16-bit code
        float altitude = 0.0f;
        uint16_t altitudeCode = 32768;
        std::vector<std::array<float, 2>> vertices;
        uint32_t coverageOffset = 0;
        std::array<int32_t, 4> coverageRect{};
    };

    uint32_t magic = 0x59220320;
    uint32_t version = 10;
    std::vector<Def> defs;
    std::vector<Texture> textures;
    std::vector<Zone> zones;
    Bytes coverage;

    Bytes SaveBloated() const;
    Bytes SaveStripped() const;
    // Every variant's name in definition, layer and variant order, each zero-terminated, then an
    // empty name.
    std::u16string Dependencies() const;

    // A layer of count variants "<prefix>N.mdl", cumulative evenly spread, flags 0.
    static Layer MakeLayer(float radius, uint32_t count, const std::u16string& prefix);
};

}  // namespace Testing
