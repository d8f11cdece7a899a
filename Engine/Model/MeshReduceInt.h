// Working pieces shared by the mesh adjacency, the mesh reduction and the cloth expansion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Model/MeshReduce.h"

#include <cstdint>

namespace MeshReduceDetail {

// Open-addressing map from a 64-bit key to a non-negative value, sized once for a known number of
// keys; the first value stored under a key stays.
class CKeyMap {
public:
    void Init(uint32_t expected);
    int32_t Find(uint64_t key) const;
    // False (and nothing stored) when the key is present.
    bool Insert(uint64_t key, int32_t value);

private:
    // Key and value side by side: a probe touches one cache line.
    struct SlotData {
        uint64_t key;
        int32_t value;
    };
    uint32_t Slot(uint64_t key) const;
    TArray<SlotData> m_slots;
    uint32_t m_mask = 0;
};

// MeshReduceAdjacency; keyMapsOnly finds every directed edge through the key maps, as it does for
// meshes with fans, where the usual way looks among the corners of each edge's end.
uint32_t Adjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, float weldDistance, bool keyMapsOnly, MeshAdjacency* result);

// The reduction step by step as written, without the queue and triangle caches that the public
// calls use; their output is the same to the bit.
void PlainReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, float maxError,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out);
void PlainReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, uint32_t targetTriangles,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out);

}  // namespace MeshReduceDetail
