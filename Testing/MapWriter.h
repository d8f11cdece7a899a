// Map files for tests and fuzz corpora, written from the map formats' own tables: the chunked
// container, chunk ids per kind and stage, dependency lists, and the chunks the map core reads
// itself. Corruption options break a chosen field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

using Bytes = std::vector<uint8_t>;

// Little-endian appends.
void PutU8(Bytes* out, uint8_t value);
void PutU16(Bytes* out, uint16_t value);
void PutU32(Bytes* out, uint32_t value);
void PutF32(Bytes* out, float value);
void PutText(Bytes* out, const std::u16string& text);  // with its terminator

// The id of a chunk kind's data in a stage, and of its dependency list.
uint32_t MapChunkDataId(uint32_t kind, uint32_t stage);
uint32_t MapChunkDependencyId(uint32_t kind, uint32_t stage);

class MapWriter {
public:
    // Adds or replaces a chunk.
    MapWriter& Chunk(uint32_t id, const Bytes& bytes);
    MapWriter& Data(uint32_t kind, uint32_t stage, const Bytes& bytes) {
        return Chunk(MapChunkDataId(kind, stage), bytes);
    }
    MapWriter& Dependencies(uint32_t kind, uint32_t stage, const std::vector<std::u16string>& names) {
        return Chunk(MapChunkDependencyId(kind, stage), DependencyList(names));
    }
    MapWriter& Remove(uint32_t id);
    // The container: "fflh", the type byte, then every chunk in the order added.
    Bytes Save(uint8_t containerType) const;

    static Bytes DependencyList(const std::vector<std::u16string>& names, uint32_t signature = 0x29939830,
                                uint8_t version = 1);

private:
    std::vector<std::pair<uint32_t, Bytes>> m_chunks;
};

// ---- Chunks of the map core ----
Bytes MapHeaderChunk(uint32_t version = 3, uint32_t signature = 0x39871124);
struct MapParamsFixture {
    float rect[4] = {-3072.0f, -3072.0f, 3072.0f, 3072.0f};
    uint32_t flags = 0x03000020;
    uint32_t guid[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    uint32_t signature = 0x5943EEEF;
    uint8_t format = 2;
};
// The record with its GUID scrambled for the file name it will be read under.
Bytes MapParamsChunk(const MapParamsFixture& params, const std::u16string& filename);
// The scrambling key of a file name (the case-folded string hash of the name from its second
// character, doubled, XOR that of the whole name).
uint32_t MapParamsKey(const std::u16string& filename);

struct MapMissionFixture {
    float eye[3] = {1, 2, -3};
    float target[3] = {4, 5, 6};
    struct Start {
        int32_t x, y;
        int8_t angle;
        uint32_t value;
    };
    std::vector<Start> lists[2];
    std::vector<std::pair<float, float>> points;
};
Bytes MapMissionChunk(const MapMissionFixture& mission);

struct MapLightFixture {
    int32_t x, y, z;
    uint32_t nearRange, farRange;
    uint8_t color[3];
    uint8_t code;
};
Bytes MapLightChunk(const std::vector<MapLightFixture>& lights, uint8_t version = 2);

// VisData: per cell (x + cellsX * y) either no record or base, scale and the run-length codes.
struct MapVisCellFixture {
    bool present = false;
    float base = 0, scale = 1;
    Bytes codes;
};
Bytes MapVisDataChunk(uint32_t cellsX, uint32_t cellsY, const std::vector<MapVisCellFixture>& cells,
                      float allowance = 10.0f);

struct CollOutlineFixture {
    struct Point {
        int32_t x, y;
        uint8_t flags;
    };
    std::vector<Point> points;
};
// totalPoints 0 writes the real total.
Bytes CollisionChunk(const std::vector<CollOutlineFixture>& outlines, uint32_t totalPoints = 0,
                     uint8_t version = 0);

struct LocEntryFixture {
    float x, y;
    uint32_t a, b;
};
// Sub-chunks of (tag, entries); an end tag 255 follows unless endTag is false.
Bytes LocationsChunk(const std::vector<std::pair<uint8_t, std::vector<LocEntryFixture>>>& lists,
                     bool endTag = true);

// A whole client map in the bloated stage (container type 3) that the map core can load with the
// layers faked: header, parameters, mission, light, collision, locations and a payload of a few
// bytes for every other kind of the client list. stage 1 writes the stripped form (container
// type 1) that a bloat converts.
Bytes MapClientFixture(const std::u16string& filename, uint32_t stage = 2);

}  // namespace Testing
