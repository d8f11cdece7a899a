/*
 * Translates between two packed descriptions of a vertex, and fills or compares vertices laid out
 * by them. ModelFvfMake builds the model word from the wanted components and sizes it by passing
 * it through ModelFvfToGr. The writer and the comparer take the graphics word instead, and find a
 * component's byte offset as the size of a vertex holding just the components stored before it. No
 * state is kept between calls.
 */
#include "Engine/Model/ModelFvf.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrFvf.h"

#include <cmath>
#include <cstring>

// The low four bits keep their places, the texture set bits move up from 4-11 to 8-15, and the two
// vector bits drop from 12-13 to 4-5. So 0x1015 becomes 0x115.
uint32_t ModelFvfToGr(uint32_t modelFvf) {
    return (modelFvf & 0xF) | ((modelFvf & 0xFF0) << 4) | ((modelFvf & 0x3000) >> 8);
}

uint32_t ModelFvfMake(bool normal, bool vector2, bool vector3, bool forceGroup, uint32_t texCoordSets,
                      uint32_t groupCount, uint32_t* vertexSize) {
    ASSERT(texCoordSets <= GR_FVF_TEXCOORD_MAX);
    // One bit per texture set, from bit 4 up: two sets give 3 << 4 = 0x30.
    uint32_t fvf = MODEL_FVF_POSITION | (((1u << texCoordSets) - 1) << 4);
    if (normal)
        fvf |= MODEL_FVF_NORMAL;
    if (vector2)
        fvf |= MODEL_FVF_VECTOR2;
    if (vector3)
        fvf |= MODEL_FVF_VECTOR3;
    if (forceGroup || groupCount > 1)
        fvf |= MODEL_FVF_GROUP;
    if (vertexSize)
        *vertexSize = GrFvfGetVertexSize(ModelFvfToGr(fvf));
    return fvf;
}

namespace ModelFvfDetail {

void WriteComponent(uint8_t* dest, uint32_t destStride, uint32_t destOffset, uint32_t vertexCount,
                    const float* source, uint32_t floats) {
    const uint32_t sourceSize = floats * 4;
    ASSERT(destOffset + sourceSize <= destStride);
    // Widening to size_t before multiplying keeps the offsets of large buffers from wrapping at 32
    // bits.
    for (uint32_t i = 0; i < vertexCount; ++i)
        memcpy(dest + size_t(i) * destStride + destOffset, source + size_t(i) * floats, sourceSize);
}

}  // namespace ModelFvfDetail

void ModelFvfWriteVertices(void* dest, uint32_t grFvf, uint32_t destStride, uint32_t vertexCount,
                           const float* positions, const float* normals, const float* vectors2,
                           const float* vectors3, const float* const* texCoords, uint32_t groupCount,
                           const uint32_t* groupRuns) {
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (grFvf & GR_FVF_POSITION)
        ModelFvfDetail::WriteComponent(out, destStride, 0, vertexCount, positions, 3);
    if (grFvf & GR_FVF_NORMAL)
        ModelFvfDetail::WriteComponent(out, destStride, GrFvfGetVertexSize(grFvf & 0x3), vertexCount, normals,
                                       3);
    const uint32_t texBase = GrFvfGetVertexSize(grFvf & 0xFF);
    // Stops at the first absent set, so texture sets have to be numbered without gaps.
    for (uint32_t i = 0; i < GR_FVF_TEXCOORD_MAX && (grFvf & (0x100u << i)); ++i)
        ModelFvfDetail::WriteComponent(out, destStride, texBase + 8 * i, vertexCount, texCoords[i], 2);
    if (grFvf & GR_FVF_TANGENT)
        ModelFvfDetail::WriteComponent(out, destStride, GrFvfGetVertexSize(grFvf & 0xF), vertexCount,
                                       vectors2, 3);
    if (grFvf & GR_FVF_BITANGENT)
        ModelFvfDetail::WriteComponent(out, destStride, GrFvfGetVertexSize(grFvf & 0x1F), vertexCount,
                                       vectors3, 3);
    if (grFvf & GR_FVF_GROUP) {
        const uint32_t offset = GrFvfGetVertexSize(grFvf & 0x1);
        ASSERT(offset + 4 <= destStride);
        uint32_t index = 0;
        for (uint32_t group = 0; group < groupCount && index < vertexCount; ++group) {
            // The run is cut to the vertices left: runs {3, 2} over four vertices write groups 0,
            // 0, 0, 1. Vertices past the last run keep their old bytes.
            const uint32_t run =
                groupRuns[group] < vertexCount - index ? groupRuns[group] : vertexCount - index;
            for (uint32_t i = 0; i < run; ++i, ++index) {
                ASSERT(index < vertexCount);
                memcpy(out + size_t(index) * destStride + offset, &group, 4);
            }
        }
    }
}

bool ModelFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB) {
    ASSERT(GR_FVF_TEXCOORDS(8) & grFvf);
    const uint8_t* a = static_cast<const uint8_t*>(vertexA);
    const uint8_t* b = static_cast<const uint8_t*>(vertexB);
    // The stride ends the walk, not the set bits, so every whole 8 bytes from the first set on are
    // compared as a pair.
    for (uint32_t offset = GrFvfGetVertexSize(grFvf & 0xFF); offset + 8 <= stride; offset += 8) {
        float ua, va, ub, vb;
        memcpy(&ua, a + offset, 4);
        memcpy(&va, a + offset + 4, 4);
        memcpy(&ub, b + offset, 4);
        memcpy(&vb, b + offset + 4, 4);
        // The negated tests make a NaN coordinate count as different.
        if (!(std::fabs(ua - ub) <= 0.00390625f) || !(std::fabs(va - vb) <= 0.00390625f))
            return false;
    }
    return true;
}
