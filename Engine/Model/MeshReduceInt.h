// Working pieces shared by the mesh adjacency, the mesh reduction (and the plain form its tests
// compare with) and the cloth expansion.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Model/MeshReduce.h"

#include <cmath>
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

// ---- What the reductions share: the plain reducer of the tests and the public calls' reducer ----

constexpr float INF = HUGE_VALF;

// The table square roots take positive values only.
inline float FastSqrt(float x) {
    if (!(x > 0.0f))
        return 0.0f;
    MathFastSqrt(&x);
    return x;
}

inline void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// {aa, ab, ac, ad, bb, bc, bd, cc, cd, dd, weight}
inline void AddPlane(float* q, float a, float b, float c, float d, float weight, float scale) {
    const float x = weight * scale;
    q[0] += x * a * a;
    q[1] += x * a * b;
    q[2] += x * a * c;
    q[3] += x * a * d;
    q[4] += x * b * b;
    q[5] += x * b * c;
    q[6] += x * b * d;
    q[7] += x * c * c;
    q[8] += x * c * d;
    q[9] += x * d * d;
    q[10] += weight;
}

// What the collapse checks read of a vertex comes first, in one cache line.
struct Vertex {
    float pos[3];
    float uv[2];
    uint32_t locked;
    int32_t group;  // offset of {n, members} in the group table, or -1
    int32_t ringHead, ringTail;
    float quadric[11];
    float tex[4];
};

// The hash chain's fields first, where a lookup reads them.
template <class Priority>
struct EdgeT {
    uint32_t key = 0;
    int32_t bucketNext = -1;
    int32_t useHead = -1, useTail = -1;
    // Flags and the live mark share a word, so that an edge of the fast queue fills half a cache
    // line: the edges popped from the queue lie anywhere in the array.
    uint16_t flags = 0;
    bool live = false;
    int32_t collapseVertex = -1;
    uint32_t visit = 0;
    Priority prio;
};

// The steps every reduction takes on the input it is given: a whole number of triangles, indices
// inside the vertices and an adjacency of the same triangles.
inline void CheckReduceInput(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                             const MeshAdjacency& adj) {
    ASSERT(indexCount % 3 == 0);
    ASSERT(adj.positionAdj.Count() == indexCount && adj.vertexAdj.Count() == indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT(indices[i] < vertexCount);
}

template <class Reducer>
void RunReducer(Reducer& reducer, uint32_t lockCount, const uint16_t* locks, bool countMode, uint32_t budget,
                float maxError, TArray<uint16_t>* out) {
    reducer.Lock(lockCount, locks);
    reducer.Reduce(countMode, budget, maxError);
    reducer.Output(out);
}

// A count reduction's budget: each collapse takes two triangles.
inline uint32_t CountBudget(uint32_t indexCount, uint32_t targetTriangles) {
    const uint32_t triangles = indexCount / 3;
    return targetTriangles < triangles ? (triangles - targetTriangles) / 2 : 0;
}

}  // namespace MeshReduceDetail
