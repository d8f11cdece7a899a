// Vertex formats: the 32-bit word that describes every vertex array, the layout it implies, and
// conversion between formats, optionally through a palette of matrices chosen per vertex.
#pragma once

#include "Engine/Gr/GrTransform.h"

#include <cstdint>

constexpr uint32_t GR_FVF_POSITION = 0x1;
constexpr uint32_t GR_FVF_GROUP = 0x2;  // 32-bit group index; its low byte picks the matrix or plane
constexpr uint32_t GR_FVF_NORMAL = 0x4;
constexpr uint32_t GR_FVF_DIFFUSE = 0x8;
constexpr uint32_t GR_FVF_TANGENT = 0x10;
constexpr uint32_t GR_FVF_BITANGENT = 0x20;
constexpr uint32_t GR_FVF_TANGENT_FRAME = 0x40;  // packed normal, tangent and bitangent words
constexpr uint32_t GR_FVF_TEXCOORD_MASK = 0xFF00;
constexpr uint32_t GR_FVF_TEXCOORD_MAX = 8;

constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t count) {
    return ((1u << count) - 1) << 8;
}
uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf);

uint32_t GrFvfGetVertexSize(uint32_t fvf);
void GrFvfMake(bool withNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
               uint32_t* vertexSize);
// A unit vector in one word: x in bits 16-23, y in 8-15, z in 0-7; -1, 0, +1 give 0, 128, 255.
uint32_t GrFvfPackVector(float x, float y, float z);

// Converts count vertices into dest from vertex destFirst on. matrices is the palette (52-byte
// GrMatrix records), needed when anything is transformed; dropping the group always transforms.
void ConvertFvf(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, uint32_t transform);
void GrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                  const GrMatrix* matrices);
// out[i] = plane . (position, 1), the plane picked by the group's low byte (plane 0 without one).
void GrFvfComputeDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                           const float (*planes)[4]);
void GrFvfTransformTexCoords(void* vertices, uint32_t firstVertex, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix* matrix);

// The conversion without the specialised kernels (for tests and benchmarks that compare them).
void IGrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, uint32_t transform);
// The registered kernels' triples, in registration order.
struct GrFvfKernelKey {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;
};
uint32_t IGrFvfKernelCount();
GrFvfKernelKey IGrFvfKernelKey(uint32_t index);
// Whether ConvertFvf has a kernel for the triple.
bool IGrFvfHasKernel(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
