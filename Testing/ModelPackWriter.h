// Packed model files (the content download's form) written from small generated meshes and
// skeletons: the two delta codes, packed normals, texture-coordinate runs, packed geosets, cloth
// and skeletons, and the container around them. Model tests, fuzz corpora and benchmarks use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Testing/ModelFileWriter.h"

namespace Testing {

using Bytes = std::vector<uint8_t>;

// Little-endian appends.
void PackBytes(Bytes* out, const void* data, size_t bytes);
void PackU32(Bytes* out, uint32_t v);
void PackU16(Bytes* out, uint16_t v);
void PackF32(Bytes* out, float v);

// The signed delta code of one word after previous.
void EncodeSignedDelta(Bytes* out, uint16_t value, uint16_t previous);
// The unsigned delta-delta code of a non-decreasing sequence.
void EncodeDeltaDelta(Bytes* out, const std::vector<uint32_t>& values);

// A unit vector as {a, b}: x in a, y in the low 15 bits of b, the sign of z in bit 15.
void PackNormal(Bytes* out, const float n[3]);

// One vertex of a packed geoset: position, unit normal, texture coordinates.
struct PackedVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
// A packed geoset of the vertices and triangles given, one texture set, one group on transform 0
// and, when given, one seam record.
Bytes PackedMesh(const std::vector<PackedVertex>& vertices, const std::vector<uint16_t>& indices,
                 uint32_t flags, uint32_t seamVertex = 0xFFFFFFFFu);

// A packed geoset of an n x n grid of quads in z = 0 with normal (0, 0, -1), one texture set
// (u = x / 4, v = y / 4 + 1), one group on transform 0 and, when given, one seam record.
Bytes PackedGrid(uint32_t n, uint32_t flags, uint32_t seamVertex = 0xFFFFFFFFu);

// A packed geoset of a box standing on the ground: a square of 2 halfWidth, height high (up is
// -z), its top and four sides, each side's texture running 0..1.
Bytes PackedBox(float halfWidth, float height);

// Packed geometry chunk 3000: one layered material, the geosets and, when given, one cloth record;
// the class flags are 0x1234 and the level bounds those given.
Bytes PackedGeometry(const std::vector<Bytes>& geosets, float bound1, float bound2, const Bytes& cloth = {});
// The same whose one layered material draws the texture layers given, laid out as the model file
// stores them with texModes; a layer's file index names an entry of the texture-name list (chunk
// 3003, PackedTexNames).
Bytes PackedGeometryTextured(const std::vector<Bytes>& geosets, const std::vector<ModelTexLayer>& layers,
                             uint32_t texModes);

struct SoundRecord {
    uint32_t time, sequence;
    uint8_t occurrence, path;
};

// Packed skeleton chunk 3001: one cylinder, one bone with two position keys and the rotation keys
// given (angle words), two events, two sequences (ids ascending; the first spans both events) and,
// when given, sound records.
Bytes PackedSkeleton(const std::vector<std::array<uint16_t, 3>>& rotations,
                     const std::vector<SoundRecord>& sounds, std::array<uint32_t, 2> sequenceIds = {11, 12});
// The same with any number of sequences, each a second long (the two events on the first).
Bytes PackedSkeletonSequences(const std::vector<std::array<uint16_t, 3>>& rotations,
                              const std::vector<SoundRecord>& sounds,
                              const std::vector<uint32_t>& sequenceIds);
// A second-long sequence of the packed skeleton with its own events: {event id, time in 1e-5 s
// from its start}, in time order.
struct PackedSequence {
    uint32_t id;
    std::vector<std::pair<uint8_t, uint32_t>> events;
};
// The same with each sequence's events (at most 255 in all) and, when given, sound slot rows
// {sound path index, 0, slot id} (ascending ids) after the sound records: the files a model names
// for its footsteps and strikes; headerFlags joins the header's flags (0x1: a composited skeleton,
// which takes geometry files); links are the link points {key, x, y, z} on the one bone, where
// linked models hang; cylinder is the first bounding cylinder {radius, top, bottom}.
struct PackedLinkPoint {
    uint32_t key;
    float x, y, z;
};
Bytes PackedSkeletonEvents(const std::vector<std::array<uint16_t, 3>>& rotations,
                           const std::vector<SoundRecord>& sounds,
                           const std::vector<PackedSequence>& sequences,
                           const std::vector<std::array<uint32_t, 3>>& slots = {}, uint32_t headerFlags = 0,
                           const std::vector<PackedLinkPoint>& links = {},
                           const std::array<float, 3>& cylinder = {20.0f, 40.0f, 0.0f});

// A container of a type holding the chunks in order.
Bytes PackContainer(uint32_t type, const std::vector<std::pair<uint32_t, Bytes>>& chunks);

Bytes PackWords(std::initializer_list<uint32_t> words);

// A packed cloth record: an n x n grid of quads hanging in the x-z plane, vertices 0 to locked - 1
// locked (the top row by default), one texture set, bend springs, lock weights when weights is set.
Bytes PackedCloth(uint32_t n, uint8_t flags, bool weights, uint32_t locked = 0xFFFFFFFFu);

// Chunk 3003: the version word and a list of one texture name.
Bytes PackedTexNames();
// The same with the names given (archive paths name archive files).
Bytes PackedTexNames(const std::vector<std::u16string>& names);
// Chunk 3004: the version word and the sound paths.
Bytes PackedSoundNames(const std::vector<std::u16string>& paths);

}  // namespace Testing
