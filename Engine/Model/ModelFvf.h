// Model vertex formats: the 14-bit word a model file gives each geoset's vertices, its mapping
// onto the graphics core's vertex format, and writing decoded vertex streams into an interleaved
// vertex buffer.
#pragma once

#include <cstdint>

constexpr uint32_t MODEL_FVF_POSITION = 0x1;
constexpr uint32_t MODEL_FVF_GROUP = 0x2;
constexpr uint32_t MODEL_FVF_NORMAL = 0x4;
constexpr uint32_t MODEL_FVF_PASS = 0x8;
constexpr uint32_t MODEL_FVF_TEXCOORD0 = 0x10;
constexpr uint32_t MODEL_FVF_VECTOR2 = 0x1000;
constexpr uint32_t MODEL_FVF_VECTOR3 = 0x2000;

uint32_t ModelFvfToGr(uint32_t modelFvf);
// The model format for the given components and its vertex size in bytes; the group index is
// carried when forced or when more than one group exists.
uint32_t ModelFvfMake(bool normal, bool vector2, bool vector3, bool forceGroup, uint32_t texCoordSets,
                      uint32_t groupCount, uint32_t* vertexSize);
// Fills vertexCount interleaved vertices of grFvf at destStride bytes each. Streams of components
// that the format lacks may be null; texCoords holds one pointer per texture set.
void ModelFvfWriteVertices(void* dest, uint32_t grFvf, uint32_t destStride, uint32_t vertexCount,
                           const float* positions, const float* normals, const float* vectors2,
                           const float* vectors3, const float* const* texCoords, uint32_t groupCount,
                           const uint32_t* groupRuns);
// Whether every texture coordinate of the two vertices lies within 1/256 of the other's.
bool ModelFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB);
