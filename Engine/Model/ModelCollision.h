// Collision layers of model instances (position-only meshes in model space, numbered from 1) and
// the collision data file that the expansion writes beside a model file (stream 11).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"

#include <cstdint>

constexpr uint32_t MODEL_STREAM_COLLISION = 11;
constexpr uint32_t MODEL_CHUNK_COLLISION_RECORDS = 4004;
constexpr uint32_t MODEL_CHUNK_COLLISION_CYLINDERS = 4007;
constexpr uint32_t MODEL_CHUNK_COLLISION_PLANES = 4011;
constexpr uint32_t MODEL_CHUNK_COLLISION_CLASS = 4012;

struct ModelCollisionRecord {
    uint8_t bytes[16];
};

// Replaces *geoset by the world-space triangles of the layer that lie within radius of the
// vertical line through point, unless they hash to *checksum. 1 when the geoset was replaced or
// cleared (also stored in *changed), 0 when it stays.
uint32_t ModelGetCollisionGeoset(HModel model, const Vec3& point, uint32_t layer, float radius,
                                 HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed);
// 1 and the 1-based layer of the first layer that the segment hits (*distance its hit), else 0 and
// layer 0. Every layer is tested from the caller's distance.
uint32_t ModelCollisionTestSegment(HModel model, const Vec3& start, const Vec3& end, float radius,
                                   float* distance, uint32_t* layer);
// 1 and the height of the layer below point, else 0 (also for layer 0 or past the layers).
uint32_t ModelCollisionQueryHeight(HModel model, const Vec3& point, uint32_t layer, float radius,
                                   float* height);

// The model's collision data file, open for reading; an archive model whose stream is missing is
// expanded again once. Null (logged) when it cannot be opened.
HFile ModelLoadCollision(const char16_t* fileName, uint32_t* error);
// Chunks 4012, 4004 and 4007; every output may be null. Absent, short or other-version chunks
// leave their outputs alone (the class flags become 0).
void ModelCollisionReadInfo(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                            TArray<ModelCollisionRecord>* records, TArray<ModelCollisionRecord>* cylinders);
// Chunk 4011: per plane group its flag value, its plane count and its planes (4 floats each).
void ModelCollisionReadPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<ModelCollisionRecord>* planes);
// The same over a whole collision file in memory.
void ModelCollisionParseInfo(uint32_t bytes, const void* data, uint32_t* skeletonClassFlags,
                             uint32_t* geometryClassFlags, TArray<ModelCollisionRecord>* records,
                             TArray<ModelCollisionRecord>* cylinders);
void ModelCollisionParsePlanes(uint32_t bytes, const void* data, TArray<uint32_t>* flags,
                               TArray<uint32_t>* planeCounts, TArray<ModelCollisionRecord>* planes);
