// The plain form of the mesh reduction, which the tests and the benchmark compare the public calls'
// output with.
#pragma once

#include "Engine/Model/MeshReduce.h"

namespace MeshReduceDetail {

void PlainReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, float maxError,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out);
void PlainReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, uint32_t targetTriangles,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out);

}  // namespace MeshReduceDetail
