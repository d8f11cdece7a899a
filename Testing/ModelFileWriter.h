// Run-time model files for tests, fuzz corpora and benchmarks, written from the model file
// format's own field tables: the geometry, skeleton and camera chunks and the string lists, in a
// container of type 2 or 5. Every count in a header is derived from the sections unless a patch
// overrides it; hooks cut a chunk, patch a field, append bytes or leave a chunk empty.
#pragma once

#include "Testing/MapWriter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Testing {

struct ModelLight {
    uint8_t kind = 0;
    uint8_t r = 255, g = 255, b = 255;
    float intensity = 1, nearRange = 0, farRange = 100;
    float vector[3] = {};
};

// Key tracks of a light animation, times in seconds.
struct ModelLightAnim {
    uint32_t lightId = 1;
    uint32_t value = 0;
    std::vector<float> colorTimes;
    std::vector<uint8_t> colors;  // three per key
    std::vector<float> times[3];  // intensity, near and far range
    std::vector<float> values[3];
};

struct ModelTexLayer {
    uint16_t flags = 0;
    int8_t array = 0;
    uint32_t transformHash = 0;
    uint8_t op = 0;
    uint8_t file = 0;
    uint8_t mode = 0;
};

struct ModelLayeredMtlDesc {
    uint8_t flags = 0;
    uint8_t blend = 0;
    uint32_t value = 0;
    uint8_t pixelShader = 0;
    std::vector<ModelTexLayer> layers;
};

struct ModelBinaryMtlDesc {
    uint8_t flags = 0;
    uint8_t amatIndex = 0;
    uint32_t value = 0;
    struct Texture {
        uint16_t flags = 0;
        uint8_t reference = 0;
        uint8_t mode = 0;
    };
    std::vector<Texture> textures;
    struct Constant {
        uint32_t value0 = 0, value1 = 0;
        std::string name;
    };
    std::vector<Constant> constants;
    std::vector<std::pair<uint32_t, uint32_t>> transforms;
};

struct ModelGeosetDesc {
    uint16_t material = 0;
    uint16_t packedFlag = 0;
    std::vector<uint16_t> indices[3];  // a level equal in count to the one above is not written
    uint32_t modelFvf = 0x1;
    Bytes vertices;  // vertex count follows from the format's size
    uint32_t vertexCount = 0;
    std::vector<uint32_t> groupSizes = {1};
    std::vector<uint32_t> transforms = {0};
    std::vector<uint32_t> seams;  // three words each
};

// A geoset of one triangle, (0, 0, 0), (10, 0, 0), (0, 10, 0), at every level of detail: a model that
// loads and draws when its shape does not matter.
inline ModelGeosetDesc OneTriangleGeoset() {
    ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[2] = set.indices[0];
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    set.vertices.resize(sizeof positions);
    std::memcpy(set.vertices.data(), positions, sizeof positions);
    return set;
}

struct ModelCollisionDesc {
    std::vector<uint16_t> indices;
    std::vector<float> positions;  // three per vertex
};

// A particle cloud and its emitters; every emitter of the group takes the group's emitter values.
struct ModelEmitterGroupDesc {
    int32_t combine = -1;
    uint32_t material = 0;
    std::vector<uint8_t> emitterActionPoints;  // one emitter per entry
    uint32_t kind = 0;                         // the emitters' kind
    float scale = 1;
    uint32_t scaleHash = 0;
    float lifetime[2] = {1, 2};
    float period = 0.05f;
    float mass[2] = {1, 1};
    uint32_t flipbook[4] = {};  // cells x, cells y, start, count
    float fps = 0;
};

// One streak of a streak group: its ends, directions and timing.
struct ModelStreakDesc {
    uint8_t flags = 0;
    uint8_t group = 0;
    uint32_t points[2] = {0, 0};
    float life = 1, period = 0.1f, textureScale = 1;
    uint32_t colorHash = 0;
};

// A lightning record with its bolt sources and targets.
struct ModelLightningDesc {
    uint32_t flags = 0;
    uint32_t material = 0;
    float lifetime[2] = {0.1f, 0.2f};
    uint32_t segments = 4;
    float halfWidth = 2, amplitude = 1;
    uint32_t sources = 1, targets = 1;
};

// A run-time cloth record: a square of four vertices in two triangles, the first two locked.
Bytes ModelClothSquare(uint8_t flags = 0, uint32_t material = 0, uint8_t rigidness = 8);

struct ModelCylinder {
    uint32_t slot;
    float radius, top, bottom;
};

struct ModelBoneDesc {
    float rest[3] = {};
    uint32_t flags = 0;
    uint16_t positionKeys = 0, rotationKeys = 0, scaleKeys = 0;
    // Three factors for each of the first scale keys, keyed 1000 units apart; further keys are zeros.
    std::vector<float> scaleValues;
    // A quaternion {x, y, z, w} for each of the first rotation keys, at the times given (units,
    // ascending); further keys are zeros.
    std::vector<int32_t> rotationTimes;
    std::vector<float> rotationValues;
};

struct ModelSequenceDesc {
    uint8_t source = 0;
    uint32_t id = 0;
    int32_t start = 0, end = 100000;
    uint8_t firstEvent = 0, endEvent = 0;
    int32_t loopOffset = 0;
    float value = 0;
};

struct ModelLinkPointDesc {
    uint32_t key = 0;
    float position[3] = {};
    uint32_t bone = 0;
    uint32_t visTrack = 0;
};

struct ModelCameraDesc {
    uint32_t id = 0;
    float position[3] = {};
    float orientation[4] = {0, 0, 0, 1};
    float fov = 1;
    std::vector<float> times[3];   // seconds
    std::vector<float> values[3];  // 3, 4 and 1 floats per key
};

class ModelFileWriter {
public:
    // Geometry chunk 4000.
    bool geometry = true;
    uint32_t geometryVersion = 38;
    uint32_t skeletonIdentity = 0, visibilityIdentity = 0;
    uint32_t texModes = 0;
    uint32_t classFlags = 0;
    std::vector<ModelLight> lights;
    std::vector<ModelLightAnim> lightAnims;
    std::vector<ModelLayeredMtlDesc> layered;
    std::vector<ModelBinaryMtlDesc> binary;
    uint32_t clothCount = 0;
    Bytes cloth;  // present when clothCount or bytes
    std::vector<ModelLightningDesc> lightnings;
    std::vector<ModelGeosetDesc> geosets;
    std::vector<ModelCollisionDesc> collision;
    std::vector<int32_t> streakGroups;  // combine index of each group
    uint32_t streakCount = 0;           // streaks written past those described: all-zero records
    std::vector<ModelStreakDesc> streaks;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> visLists;
    std::vector<ModelEmitterGroupDesc> emitterGroups;
    std::vector<uint32_t> emitterKinds;  // one 20-byte record each

    // Skeleton chunk 4001.
    bool skeleton = true;
    uint32_t skeletonVersion = 38;
    uint32_t skeletonFlags = 0;
    uint32_t skeletonClassFlags = 0;
    float impostorDistance = 0;
    float skeletonScale = 0;  // 0: none stored
    int32_t field30 = 0;
    std::vector<ModelCylinder> cylinders;
    std::vector<ModelLinkPointDesc> linkPoints;
    std::vector<ModelBoneDesc> bones = {ModelBoneDesc()};
    std::vector<std::vector<uint32_t>> visTracks;  // key times
    std::vector<uint32_t> eventTimes;              // units
    std::vector<uint8_t> eventIds;
    std::vector<ModelSequenceDesc> sequences = {ModelSequenceDesc()};
    std::vector<uint32_t> records16;  // value count of each record
    // Deformer records, after those: {word, sequence id, index, count} and the deformer numbers.
    struct Deformer {
        uint32_t word = 0, sequence = 0, index = 0;
        std::vector<uint32_t> numbers;
    };
    std::vector<Deformer> deformers;
    uint32_t soundEvents = 0, soundRecords = 0;
    std::vector<std::vector<uint32_t>> soundRows;  // 12-byte records {file index, word, event id} after those
    std::vector<std::pair<uint16_t, uint16_t>> texTransforms;  // translation and scale key counts
    std::vector<uint32_t> texTransformHashes;                  // the hash each one drives (0 past the list)
    std::vector<uint32_t> keyTracks[5];  // key counts: 8-byte tables 1-3, 5-byte, 20-byte
    std::vector<uint32_t> keyHashes[5];  // each track's hash (0 past those given)
    uint32_t linkKey = 0;                // the key of the parent's point the model hangs under
    uint32_t paired = 0;                 // zero-filled spawn events past those described
    struct Spawn {
        uint32_t time, done, name;
    };
    std::vector<Spawn> spawns;
    struct Sound {
        uint32_t sequence;  // at or past the sequence count: ambient
        uint32_t time, path;
        float parameter;
        int16_t offset[3];
    };
    std::vector<Sound> sounds;  // sound events after the zero-filled ones

    std::vector<ModelCameraDesc> cameras;
    bool camerasChunk = false;
    uint32_t cameraVersion = 1;

    std::vector<std::u16string> texPaths, soundPaths, sourcePaths, amatPaths, spawnPaths;

    // Hooks, applied to the built chunk in this order.
    struct Patch {
        uint32_t chunk;
        uint32_t offset;
        uint32_t size;  // 1, 2 or 4
        uint32_t value;
    };
    std::vector<Patch> patches;
    struct Cut {
        uint32_t chunk;
        uint32_t keep;  // bytes kept
    };
    std::vector<Cut> cuts;
    std::vector<std::pair<uint32_t, Bytes>> appends;
    std::vector<uint32_t> emptied;  // chunks written with zero bytes
    // Further chunks, written last as they stand (a plain model's collision data, for one).
    std::vector<std::pair<uint32_t, Bytes>> chunks;

    Bytes GeometryChunk() const;
    Bytes SkeletonChunk() const;
    Bytes CamerasChunk() const;
    static Bytes StringList(const std::vector<std::u16string>& strings);
    // Where each geometry section starts (lights, light animations, layered, binary, cloth,
    // lightnings, geosets, collision, streaks, visibility lists, emitters, end).
    std::vector<uint32_t> GeometrySectionStarts() const;

    Bytes Save(uint8_t type = 2) const;
    // Writes a plain file; false when it cannot.
    bool WriteFile(const std::string& path, uint8_t type = 2) const;

private:
    Bytes Finish(uint32_t chunk, Bytes bytes) const;
    Bytes BuildGeometry(std::vector<uint32_t>* starts) const;
    // The geometry chunk's parts, each appended in file order.
    void PutGeometryHeader(Bytes& out) const;
    void PutLights(Bytes& out) const;
    void PutLightAnims(Bytes& out) const;
    void PutLayeredMaterials(Bytes& out) const;
    void PutBinaryMaterials(Bytes& out) const;
    void PutCloth(Bytes& out) const;
    void PutLightnings(Bytes& out) const;
    void PutGeosets(Bytes& out) const;
    void PutCollision(Bytes& out) const;
    void PutStreaks(Bytes& out) const;
    void PutVisLists(Bytes& out) const;
    void PutEmitters(Bytes& out) const;
};

// A small model with every section the reader knows, each with a count of at least one: texture,
// material, sound and no source lists, one light and light animation, layered and binary materials,
// cloth, a lightning, a geoset, a collision layer, streaks, a visibility list, emitters, and a
// skeleton with a link point, tracks, events, one sequence and every key table.
ModelFileWriter ModelSample();

// The vertex size of a model vertex format.
uint32_t ModelFvfBytes(uint32_t modelFvf);

}  // namespace Testing
