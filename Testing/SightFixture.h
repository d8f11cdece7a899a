// Fixtures of the line-of-sight layer: model collision files holding convex solids, random convex
// solids, and bloated sight chunks assembled from hand-made blocks.
#pragma once

#include "Base/Services/Riff.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace Testing {

using SightPlane = std::array<float, 4>;  // a x + b y + c z + d <= 0 inside

// A convex solid of a collision file; kind 0..4 gives the flags 12, 13, 14, 4 and 8.
struct SightSolid {
    uint32_t kind = 4;
    std::vector<SightPlane> planes;
};

inline std::vector<SightPlane> SightBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {{1, 0, 0, -x1}, {-1, 0, 0, x0}, {0, 1, 0, -y1}, {0, -1, 0, y0}, {0, 0, 1, -z1}, {0, 0, -1, z0}};
}

inline void SightPut(std::vector<uint8_t>* out, const void* value, size_t bytes) {
    const uint8_t* at = static_cast<const uint8_t*>(value);
    out->insert(out->end(), at, at + bytes);
}
inline void SightPutU32(std::vector<uint8_t>* out, uint32_t value) {
    SightPut(out, &value, 4);
}
inline void SightPutF32(std::vector<uint8_t>* out, float value) {
    SightPut(out, &value, 4);
}

// A model collision file (container type 2) whose plane chunk holds the solids.
inline std::vector<uint8_t> SightCollisionFile(const std::vector<SightSolid>& solids) {
    std::vector<uint8_t> chunk;
    SightPutU32(&chunk, 1);
    SightPutU32(&chunk, uint32_t(solids.size()));
    for (const SightSolid& solid : solids) {
        SightPutU32(&chunk, solid.kind);
        SightPutU32(&chunk, uint32_t(solid.planes.size()));
        for (const SightPlane& plane : solid.planes)
            SightPut(&chunk, plane.data(), 16);
    }
    HRiff riff = RiffCreate(2);
    TArray<uint8_t>* out = RiffChunkWriteBegin(riff, 4011);
    out->Append(chunk.data(), uint32_t(chunk.size()));
    RiffChunkWriteEnd(riff, 4011);
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::vector<uint8_t>(saved.begin(), saved.end());
}

// A bloated sight chunk around three blocks.
inline std::vector<uint8_t> SightChunk(const std::vector<uint8_t>& nodes,
                                       const std::vector<uint8_t>& placements,
                                       const std::vector<uint8_t>& models) {
    std::vector<uint8_t> out;
    SightPut(&out, "THGS", 4);
    SightPutU32(&out, 2);
    const std::vector<uint8_t>* blocks[3] = {&nodes, &placements, &models};
    for (uint8_t tag = 0; tag < 3; ++tag) {
        out.push_back(tag);
        SightPutU32(&out, uint32_t(blocks[tag]->size()));
        out.insert(out.end(), blocks[tag]->begin(), blocks[tag]->end());
    }
    out.push_back(255);
    SightPutU32(&out, 0);
    return out;
}

inline std::vector<uint8_t> SightWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        SightPutU32(&out, w);
    return out;
}

inline uint32_t SightBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// One placements-block record: model offset, world-to-model rows, key.
inline void SightPutPlacement(std::vector<uint8_t>* out, uint32_t model, const float rows[3][4],
                              uint32_t key) {
    SightPutU32(out, model);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            SightPutF32(out, rows[r][c]);
    SightPutU32(out, key);
}

// A random bounded convex solid around center: a randomly turned octahedron's eight planes (which
// close it) at distances radius .. 1.5 radius, and up to extra further planes, some of which may
// not touch the solid.
inline std::vector<SightPlane> SightRandomSolid(std::mt19937& random, const float center[3], float radius,
                                                uint32_t extra) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), reach(1.0f, 1.5f);
    auto turn = [&](float v[3], float angle, uint32_t axis) {
        const float c = std::cos(angle), s = std::sin(angle);
        const uint32_t a = (axis + 1) % 3, b = (axis + 2) % 3;
        const float va = v[a] * c - v[b] * s, vb = v[a] * s + v[b] * c;
        v[a] = va, v[b] = vb;
    };
    const float angles[3] = {unit(random) * 3.1f, unit(random) * 3.1f, unit(random) * 3.1f};
    std::vector<SightPlane> planes;
    auto add = [&](float n[3]) {
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (uint32_t k = 0; k < 3; ++k)
            n[k] /= length;
        const float d = -(n[0] * center[0] + n[1] * center[1] + n[2] * center[2]) - radius * reach(random);
        planes.push_back({n[0], n[1], n[2], d});
    };
    for (uint32_t corner = 0; corner < 8; ++corner) {
        float n[3] = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        for (uint32_t axis = 0; axis < 3; ++axis)
            turn(n, angles[axis], axis);
        add(n);
    }
    for (uint32_t i = 0; i < extra; ++i) {
        float n[3] = {unit(random), unit(random), unit(random)};
        if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 0.01f)
            n[0] = 1.0f;
        add(n);
    }
    return planes;
}

}  // namespace Testing
