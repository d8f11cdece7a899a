// Mesh adjacency and mesh reduction: the neighbourhood of an indexed triangle list (welded positions,
// the triangle across every edge by vertex numbers and by positions) and coarser index lists over
// the same vertices made by half-edge collapses, cheapest first.
//
// Every call keeps its working state in its own objects, so reductions may run on several threads
// at once.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct MeshAdjacency {
    // For index 3t + k: the triangle across edge k of triangle t, or -1.
    TArray<int32_t> vertexAdj;
    TArray<int32_t> positionAdj;
    // Runs {n, n vertex numbers} of the welded positions that two or more vertices share.
    TArray<uint16_t> sharedGroups;
};

// 1 when some directed edge between welded positions occurs in two triangles, else 0. Every index
// must lie below the vertex count.
uint32_t MeshReduceAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                             uint32_t indexCount, const uint16_t* indices, float weldDistance,
                             MeshAdjacency* result);

// Collapse while the cheapest collapse costs less than maxError; the surviving triangles are
// appended to out in input order. vertexFormat is a graphics vertex format.
void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                       const MeshAdjacency& adjacency, float maxError, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out);
// At most (triangles - targetTriangles) / 2 collapses; none when the target is not below the
// triangle count.
void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                       const MeshAdjacency& adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, TArray<uint16_t>* out);
