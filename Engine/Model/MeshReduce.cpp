#include "Engine/Model/MeshReduceInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrFvf.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <xmmintrin.h>

namespace {

using namespace MeshReduceDetail;

// The fast queue keeps its own links: the edge holds only its cost.
struct FastPriority {
    float m_value = 0.0f;
};

using FastEdge = EdgeT<FastPriority>;
static_assert(sizeof(FastEdge) == 32);

// The same heap, step for step (so equal costs leave in the same order), over compact entries that
// carry the cost beside the edge number; comparisons never leave the heap's own memory.
class CFastQueue {
public:
    using Edge = FastEdge;
    void Init(Edge* edges, uint32_t edgeCount);
    uint32_t Count() const { return m_heap.Count(); }
    bool Linked(int32_t edge) const { return m_position.Ptr()[edge] >= 0; }
    void Insert(int32_t edge);
    void Remove(int32_t edge) { RemoveAt(uint32_t(m_position.Ptr()[edge])); }
    int32_t Top() const { return m_heap.Ptr()[0].edge; }
    void Pop() { RemoveAt(0); }
    // Asks for the lines that taking an edge out will read: its place, then its entry and children.
    void PrefetchPosition(int32_t edge) const {
        _mm_prefetch(reinterpret_cast<const char*>(m_position.Ptr() + edge), _MM_HINT_T0);
    }
    void PrefetchEntry(int32_t edge) const {
        const int32_t index = m_position.Ptr()[edge];
        if (index < 0)
            return;
        _mm_prefetch(reinterpret_cast<const char*>(m_heap.Ptr() + index), _MM_HINT_T0);
        if (2 * uint32_t(index) + 1 < m_heap.Count())
            _mm_prefetch(reinterpret_cast<const char*>(m_heap.Ptr() + 2 * index + 1), _MM_HINT_T0);
    }

private:
    struct Entry {
        float value;
        int32_t edge;
    };
    void Place(const Entry& entry, uint32_t index) {
        m_heap.Ptr()[index] = entry;
        m_position.Ptr()[entry.edge] = int32_t(index);
    }
    void SiftUp(Entry entry, uint32_t index);
    void SiftDown(Entry entry, uint32_t index);
    void RemoveAt(uint32_t index);

    Edge* m_edges = nullptr;
    TArray<Entry> m_heap;
    TArray<int32_t> m_position;
};

void CFastQueue::Init(FastEdge* edges, uint32_t edgeCount) {
    m_edges = edges;
    m_position.SetCount(edgeCount);
    for (uint32_t i = 0; i < edgeCount; ++i)
        m_position.Ptr()[i] = -1;
    m_heap.SetAlloc(edgeCount, 0);
}

void CFastQueue::Insert(int32_t edge) {
    const Entry entry = {m_edges[edge].prio.m_value, edge};
    const uint32_t index = m_heap.Add(entry);
    SiftUp(entry, index);
}

void CFastQueue::SiftUp(Entry entry, uint32_t index) {
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        if (!(entry.value < m_heap.Ptr()[parent].value))
            break;
        Place(m_heap.Ptr()[parent], index);
        index = parent;
    }
    Place(entry, index);
}

void CFastQueue::SiftDown(Entry entry, uint32_t index) {
    const uint32_t count = m_heap.Count();
    const Entry* heap = m_heap.Ptr();
    for (;;) {
        const uint32_t left = 2 * index + 1;
        if (left >= count)
            break;
        // Which child is smaller cannot be foretold: an added comparison result, not a branch.
        uint32_t child = left;
        if (left + 1 < count)
            child += uint32_t(heap[left + 1].value < heap[left].value);
        if (entry.value < heap[child].value)
            break;
        Place(heap[child], index);
        index = child;
    }
    Place(entry, index);
}

void CFastQueue::RemoveAt(uint32_t index) {
    m_position.Ptr()[m_heap.Ptr()[index].edge] = -1;
    const Entry last = m_heap.Pop();
    if (index == m_heap.Count())
        return;
    if (index > 0 && last.value < m_heap.Ptr()[(index - 1) / 2].value)
        SiftUp(last, index);
    else
        SiftDown(last, index);
}

// out = a + b element by element, eight at a time.
void AddQuadrics(const float* a, const float* b, float* out) {
    const __m128 low = _mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
    const __m128 high = _mm_add_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4));
    _mm_storeu_ps(out, low);
    _mm_storeu_ps(out + 4, high);
    for (uint32_t j = 8; j < 11; ++j)
        out[j] = a[j] + b[j];
}

// FastSqrt(x) < 0.001f without the table: the table root depends only on the top sixteen bits of
// x, so the comparison is one of those bits when the root grows with them, which is found once.
struct CRootLimit {
    uint32_t bits = 0;
    bool monotonic = false;
    CRootLimit() {
        bool crossed = false;
        monotonic = true;
        // One positive value per top half, infinity last; NaNs and values not above zero take the
        // root of zero, as below.
        for (uint32_t high = 0; high <= 0x7F80; ++high) {
            const uint32_t sample = high == 0x7F80 ? 0x7F800000u : (high << 16) | 1;
            const bool below = FastSqrt(std::bit_cast<float>(sample)) < 0.001f;
            if (!below && !crossed) {
                crossed = true;
                bits = high << 16;
            } else if (below && crossed) {
                monotonic = false;
            }
        }
        monotonic = monotonic && crossed;
    }
};
const CRootLimit s_rootLimit;

bool RootBelowMilli(float x) {
    if (!s_rootLimit.monotonic)
        return FastSqrt(x) < 0.001f;
    return !(x > 0.0f) || std::bit_cast<uint32_t>(x) < s_rootLimit.bits;
}

// The public calls' reduction: the plain reducer's steps over a layout made for them. Each
// collapse reads and writes the neighbourhood of one edge that the queue picked anywhere on the
// mesh, so its time goes into fetching that neighbourhood; every record is laid out so that the
// walks touch as few cache lines as they can:
// - 32 bytes per triangle, two to a line: its vertices, the visit mark of the walks, its cross
//   product and length; texture areas and whether it stays apart;
// - each vertex's ring as a run of corner numbers, so that a walk's loads do not wait on each other;
// - one 64-byte line per vertex for the costs: position, lock, group and quadric; texture
//   statistics apart, where meshes without texture coordinates never read them;
// - a corner is 4t + k, so that its triangle and place are a shift and a mask.
template <bool TEX>
class CFastReducer {
    using Edge = FastEdge;

public:
    CFastReducer(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                 const uint16_t* indices, const MeshAdjacency& adj, float borderWeight, float seamWeight);
    void Lock(uint32_t count, const uint16_t* locks);
    void Reduce(bool countMode, uint32_t budget, float maxError);
    void Output(TArray<uint16_t>* out) const;

private:
    struct Tri {
        int32_t v[3];
        uint32_t visit;
        float shape[4];  // cross product of the edges from corner 0, its length
    };
    static_assert(sizeof(Tri) == 32);
    struct VertexCost {
        float pos[3];
        uint32_t locked;
        int32_t group;
        float quadric[11];
    };
    static_assert(sizeof(VertexCost) == 64);
    struct VertexTex {
        float uv[2];
        float tex[4];
    };
    // A vertex's corners in ring order, side by side in the ring pool: the walks load every
    // triangle of a ring at once instead of one link after the other.
    struct Ring {
        uint32_t offset, count, capacity;
    };
    struct Use {
        int32_t edge, next, prev;
    };

    static int32_t NextCorner(int32_t c) { return (c & 3) == 2 ? c - 2 : c + 1; }
    static int32_t PrevCorner(int32_t c) { return (c & 3) == 0 ? c + 2 : c - 1; }
    Tri& TriOf(int32_t c) const { return m_tris[c >> 2]; }
    int32_t CornerVertex(int32_t c) const { return m_tris[c >> 2].v[c & 3]; }
    static int32_t UseIndex(int32_t c) { return c - (c >> 2); }
    uint32_t Bucket(uint32_t key) const {
        return ((key >> 16 << 3) + ((key & 0xFFFF) * 0x9E3779B1u >> 29)) & m_bucketMask;
    }
    // The construction's steps, in order.
    void ReadVertices(uint32_t format, const void* vertices);
    void ReadGroups(const MeshAdjacency& adj);
    void AllocateTopology(const uint16_t* indices);
    void AddTriangles(const uint16_t* indices, const MeshAdjacency& adj, TArray<float>* normals);
    void TextureStatistics();
    void AddEdgePlanes(const TArray<float>& normals, float borderWeight, float seamWeight);
    void ShareGroupQuadrics();
    int32_t FindOrAddEdge(uint32_t a, uint32_t b);
    void AddUse(int32_t edge, int32_t use);
    void RemoveUse(int32_t use);
    void RingReserve(int32_t v, uint32_t count);
    void RingAppend(int32_t v, int32_t corner);
    void RingRemove(int32_t corner);
    void Requeue(int32_t edge);
    void Shape(int32_t t);
    // An edge's cost is its quadric cost, made four times as much when a check of the collapse
    // fails; the checks are needed only where that changes the cost.
    void Cost(Edge& e) {
        QuadricCost(e);
        if (NeedsChecks(e))
            Checks(e);
    }
    void QuadricCost(Edge& e);
    bool NeedsChecks(const Edge& e) const;
    void Checks(Edge& e);
    // e: the quadric's error at the target's position.
    float RemovalCost(const float* q, const float* u, float e, int32_t target) const;
    bool CheckMove(int32_t a, int32_t b);
    float UvArea(int32_t v0, int32_t v1, int32_t v2) const;
    void Collapse(Edge& e, int32_t v);
    void Merge(int32_t a, int32_t b);

    template <class T>
    static T* Lines(TArray<uint8_t>* block, uint32_t count) {
        block->SetCount(count * uint32_t(sizeof(T)) + 64);
        const uintptr_t at = (reinterpret_cast<uintptr_t>(block->Ptr()) + 63) & ~uintptr_t(63);
        return reinterpret_cast<T*>(at);
    }

    uint32_t m_vertexCount;
    uint32_t m_triangleCount;
    TArray<uint8_t> m_triBlock, m_vertexBlock;
    Tri* m_tris;
    VertexCost* m_verts;
    TArray<VertexTex> m_vtex;
    TArray<Ring> m_rings;
    TArray<int32_t> m_ringPool;
    TArray<float> m_pos;
    TArray<uint16_t> m_groups;
    TArray<Use> m_uses;  // per corner 4t + k at 3t + k
    TArray<uint8_t> m_alive;
    TArray<float> m_triTex;  // with texture coordinates: each triangle's texture area
    TArray<Edge> m_edges;
    TArray<int32_t> m_buckets;
    uint32_t m_bucketMask;
    int32_t m_freeEdge = -1;
    uint32_t m_edgesMade = 0;
    uint32_t m_visit = 0;
    CFastQueue m_queue;
    TArray<int32_t> m_scratch;
};

template <bool TEX>
CFastReducer<TEX>::CFastReducer(uint32_t format, uint32_t vertexCount, const void* vertices,
                                uint32_t indexCount, const uint16_t* indices, const MeshAdjacency& adj,
                                float borderWeight, float seamWeight) {
    m_vertexCount = vertexCount;
    m_triangleCount = indexCount / 3;
    ReadVertices(format, vertices);
    ReadGroups(adj);
    AllocateTopology(indices);
    TArray<float> normals;
    normals.SetCount(m_triangleCount * 4);
    AddTriangles(indices, adj, &normals);
    if (TEX)
        TextureStatistics();
    AddEdgePlanes(normals, borderWeight, seamWeight);
    for (uint32_t t = 0; t < m_triangleCount; ++t)
        Shape(int32_t(t));
    ShareGroupQuadrics();
}

// Each vertex's position (and texture coordinates), no group, an empty ring.
template <bool TEX>
void CFastReducer<TEX>::ReadVertices(uint32_t format, const void* vertices) {
    const uint32_t stride = GrFvfGetVertexSize(format);
    const uint32_t texOffset = GrFvfGetVertexSize(format & ~0xFF00u);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    m_verts = Lines<VertexCost>(&m_vertexBlock, m_vertexCount);
    m_rings.SetCount(m_vertexCount);
    m_pos.SetCount(m_vertexCount * 3);
    if (TEX)
        m_vtex.SetCount(m_vertexCount);
    for (uint32_t v = 0; v < m_vertexCount; ++v) {
        VertexCost& r = m_verts[v];
        memset(&r, 0, sizeof(r));
        memcpy(r.pos, bytes + size_t(v) * stride, 12);
        memcpy(m_pos.Ptr() + 3 * v, r.pos, 12);
        r.group = -1;
        m_rings.Ptr()[v] = {0, 0, 0};
        if (TEX) {
            VertexTex& t = m_vtex.Ptr()[v];
            memset(&t, 0, sizeof(t));
            memcpy(t.uv, bytes + size_t(v) * stride + texOffset, 8);
        }
    }
}

// The vertices that share a position, as runs of {count, vertices}; a vertex joins the first
// group that names it, and a run past the end is dropped.
template <bool TEX>
void CFastReducer<TEX>::ReadGroups(const MeshAdjacency& adj) {
    const uint16_t* runs = adj.sharedGroups.Ptr();
    for (uint32_t at = 0; at < adj.sharedGroups.Count();) {
        const uint32_t n = runs[at];
        if (at + 1 + n > adj.sharedGroups.Count())
            break;
        const int32_t offset = int32_t(m_groups.Count());
        m_groups.Add(0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t v = runs[at + 1 + i];
            if (v < m_vertexCount && m_verts[v].group < 0) {
                m_verts[v].group = offset;
                m_groups.Add(v);
                ++m_groups.Ptr()[offset];
            }
        }
        at += 1 + n;
    }
}

// Room for the rings, triangles, corner uses, edges and the edge hash.
template <bool TEX>
void CFastReducer<TEX>::AllocateTopology(const uint16_t* indices) {
    const uint32_t uses = m_triangleCount * 3;
    // Each ring starts with room for its corners and a few more; a ring that outgrows its room
    // moves to the pool's end with twice as much.
    for (uint32_t i = 0; i < uses; ++i)
        ++m_rings.Ptr()[indices[i]].capacity;
    uint32_t poolSize = 0;
    for (uint32_t v = 0; v < m_vertexCount; ++v) {
        Ring& r = m_rings.Ptr()[v];
        r.offset = poolSize;
        r.capacity = r.capacity ? r.capacity + 4 : 0;
        poolSize += r.capacity;
    }
    m_ringPool.SetAlloc(poolSize + poolSize / 2 + 16, poolSize);
    m_tris = Lines<Tri>(&m_triBlock, m_triangleCount);
    m_uses.SetCount(uses);
    m_alive.SetCount(m_triangleCount);
    if (TEX)
        m_triTex.SetCount(m_triangleCount);
    m_edges.SetCount(uses + 1);
    m_queue.Init(m_edges.Ptr(), m_edges.Count());
    uint32_t buckets = 16;
    while (buckets < uses * 2)
        buckets <<= 1;
    m_buckets.SetCount(buckets);
    m_bucketMask = buckets - 1;
    for (uint32_t i = 0; i < buckets; ++i)
        m_buckets.Ptr()[i] = -1;
}

// Each triangle joins its corners' rings and its edges (marked on a border or a seam), and its
// plane, weighted by its area, goes into its corners' quadrics; normals keeps each triangle's
// unit normal and half its doubled area (zero for a degenerate one).
template <bool TEX>
void CFastReducer<TEX>::AddTriangles(const uint16_t* indices, const MeshAdjacency& adj,
                                     TArray<float>* normals) {
    for (uint32_t t = 0; t < m_triangleCount; ++t) {
        Tri& tri = m_tris[t];
        m_alive.Ptr()[t] = 1;
        tri.visit = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            tri.v[k] = indices[3 * t + k];
            RingAppend(indices[3 * t + k], int32_t(4 * t + k));
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t c = 3 * t + k;
            const int32_t e = FindOrAddEdge(indices[c], indices[k == 2 ? c - 2 : c + 1]);
            if (adj.positionAdj.Ptr()[c] == -1)
                m_edges.Ptr()[e].flags |= 0x02;
            if (adj.vertexAdj.Ptr()[c] != adj.positionAdj.Ptr()[c])
                m_edges.Ptr()[e].flags |= 0x04;
            AddUse(e, int32_t(4 * t + k));
        }
        const float* p0 = m_verts[indices[3 * t]].pos;
        const float* p1 = m_verts[indices[3 * t + 1]].pos;
        const float* p2 = m_verts[indices[3 * t + 2]].pos;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float n[3];
        Cross(e1, e2, n);
        const float lenSq = Dot(n, n);
        float* tn = normals->Ptr() + 4 * t;
        memset(tn, 0, 16);
        if (!(lenSq > 0.0f) || !std::isfinite(lenSq))
            continue;
        float inv = lenSq;
        MathFastInvSqrt(&inv);
        tn[0] = n[0] * inv;
        tn[1] = n[1] * inv;
        tn[2] = n[2] * inv;
        tn[3] = 0.5f * std::sqrt(lenSq);
        const float d = -Dot(tn, p0);
        for (uint32_t k = 0; k < 3; ++k)
            AddPlane(m_verts[indices[3 * t + k]].quadric, tn[0], tn[1], tn[2], d, tn[3], 1.0f);
    }
}

// The texture statistics of each vertex, weighted by its quadric's area.
template <bool TEX>
void CFastReducer<TEX>::TextureStatistics() {
    for (uint32_t v = 0; v < m_vertexCount; ++v) {
        VertexTex& r = m_vtex.Ptr()[v];
        const float w = m_verts[v].quadric[10];
        r.tex[0] = w;
        r.tex[1] = w * r.uv[0];
        r.tex[2] = w * r.uv[1];
        r.tex[3] = w * (r.uv[0] * r.uv[0] + r.uv[1] * r.uv[1]);
    }
}

// Border and seam edges hold their place: per triangle on such an edge, the plane through the
// edge upright to the triangle goes into both ends' quadrics with the edge's weight.
template <bool TEX>
void CFastReducer<TEX>::AddEdgePlanes(const TArray<float>& normals, float borderWeight, float seamWeight) {
    for (uint32_t i = 0; i < m_edgesMade; ++i) {
        const Edge& e = m_edges.Ptr()[i];
        if (!e.live || !(e.flags & 0x06))
            continue;
        const int32_t a = CornerVertex(e.useHead), b = CornerVertex(NextCorner(e.useHead));
        const float* pa = m_verts[a].pos;
        const float* pb = m_verts[b].pos;
        const float ev[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float scale = ((e.flags & 0x02) ? borderWeight : 0.0f) + ((e.flags & 0x04) ? seamWeight : 0.0f);
        for (int32_t u = e.useHead; u >= 0; u = m_uses.Ptr()[UseIndex(u)].next) {
            const float* tn = normals.Ptr() + 4 * (u >> 2);
            if (!(tn[3] > 0.0f))
                continue;
            float cn[3];
            Cross(tn, ev, cn);
            const float lenSq = Dot(cn, cn);
            if (!(lenSq > 0.0f))
                continue;
            float inv = lenSq;
            MathFastInvSqrt(&inv);
            cn[0] *= inv;
            cn[1] *= inv;
            cn[2] *= inv;
            const float d = -Dot(cn, pa);
            AddPlane(m_verts[a].quadric, cn[0], cn[1], cn[2], d, tn[3], scale);
            AddPlane(m_verts[b].quadric, cn[0], cn[1], cn[2], d, tn[3], scale);
        }
    }
}

// The vertices of a group share one quadric (and texture statistics): the sum of theirs.
template <bool TEX>
void CFastReducer<TEX>::ShareGroupQuadrics() {
    for (uint32_t at = 0; at < m_groups.Count(); at += 1 + m_groups.Ptr()[at]) {
        const uint32_t n = m_groups.Ptr()[at];
        float q[11] = {}, s[4] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = m_groups.Ptr()[at + 1 + i];
            for (uint32_t j = 0; j < 11; ++j)
                q[j] += m_verts[v].quadric[j];
            if (TEX)
                for (uint32_t j = 0; j < 4; ++j)
                    s[j] += m_vtex.Ptr()[v].tex[j];
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = m_groups.Ptr()[at + 1 + i];
            memcpy(m_verts[v].quadric, q, sizeof(q));
            if (TEX)
                memcpy(m_vtex.Ptr()[v].tex, s, sizeof(s));
        }
    }
}

template <bool TEX>
void CFastReducer<TEX>::Lock(uint32_t count, const uint16_t* locks) {
    for (uint32_t i = 0; i < count; ++i)
        if (locks[i] < m_vertexCount)
            m_verts[locks[i]].locked = 1;
}

template <bool TEX>
int32_t CFastReducer<TEX>::FindOrAddEdge(uint32_t a, uint32_t b) {
    const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
    const uint32_t bucket = Bucket(key);
    Edge* edges = m_edges.Ptr();
    for (int32_t e = m_buckets.Ptr()[bucket]; e >= 0; e = edges[e].bucketNext)
        if (edges[e].key == key)
            return e;
    int32_t e = m_freeEdge;
    if (e >= 0) {
        m_freeEdge = edges[e].bucketNext;
    } else {
        ASSERT(m_edgesMade < m_edges.Count());
        e = int32_t(m_edgesMade++);
    }
    Edge& r = edges[e];
    r.key = key;
    r.useHead = r.useTail = -1;
    r.flags = 0;
    r.collapseVertex = -1;
    r.visit = 0;
    r.live = true;
    r.bucketNext = m_buckets.Ptr()[bucket];
    m_buckets.Ptr()[bucket] = e;
    return e;
}

template <bool TEX>
void CFastReducer<TEX>::AddUse(int32_t edge, int32_t use) {
    Edge& e = m_edges.Ptr()[edge];
    Use* uses = m_uses.Ptr();
    uses[UseIndex(use)] = {edge, -1, e.useTail};
    if (e.useTail >= 0)
        uses[UseIndex(e.useTail)].next = use;
    else
        e.useHead = use;
    e.useTail = use;
}

template <bool TEX>
void CFastReducer<TEX>::RemoveUse(int32_t use) {
    Use* uses = m_uses.Ptr();
    Use& self = uses[UseIndex(use)];
    const int32_t edge = self.edge;
    Edge& e = m_edges.Ptr()[edge];
    const int32_t prev = self.prev, next = self.next;
    (prev >= 0 ? uses[UseIndex(prev)].next : e.useHead) = next;
    (next >= 0 ? uses[UseIndex(next)].prev : e.useTail) = prev;
    self.edge = -1;
    if (e.useHead >= 0)
        return;
    const uint32_t bucket = Bucket(e.key);
    int32_t* link = &m_buckets.Ptr()[bucket];
    while (*link != edge)
        link = &m_edges.Ptr()[*link].bucketNext;
    *link = e.bucketNext;
    if (m_queue.Linked(edge))
        m_queue.Remove(edge);
    e.live = false;
    e.bucketNext = m_freeEdge;
    m_freeEdge = edge;
}

template <bool TEX>
void CFastReducer<TEX>::RingReserve(int32_t v, uint32_t count) {
    Ring& r = m_rings.Ptr()[v];
    if (count <= r.capacity)
        return;
    uint32_t capacity = r.capacity < 4 ? 8 : 2 * r.capacity;
    while (capacity < count)
        capacity *= 2;
    const uint32_t offset = m_ringPool.Count();
    m_ringPool.SetCount(offset + capacity);
    memcpy(m_ringPool.Ptr() + offset, m_ringPool.Ptr() + r.offset, r.count * sizeof(int32_t));
    r.offset = offset;
    r.capacity = capacity;
}

template <bool TEX>
void CFastReducer<TEX>::RingAppend(int32_t v, int32_t corner) {
    RingReserve(v, m_rings.Ptr()[v].count + 1);
    Ring& r = m_rings.Ptr()[v];
    m_ringPool.Ptr()[r.offset + r.count++] = corner;
}

// The ring keeps its order: the walks sum areas in it.
template <bool TEX>
void CFastReducer<TEX>::RingRemove(int32_t corner) {
    Ring& r = m_rings.Ptr()[CornerVertex(corner)];
    int32_t* ring = m_ringPool.Ptr() + r.offset;
    uint32_t i = 0;
    while (ring[i] != corner)
        ++i;
    memmove(ring + i, ring + i + 1, (r.count - i - 1) * sizeof(int32_t));
    --r.count;
}

template <bool TEX>
void CFastReducer<TEX>::Requeue(int32_t edge) {
    if (m_queue.Linked(edge))
        m_queue.Remove(edge);
    m_queue.Insert(edge);
}

template <bool TEX>
float CFastReducer<TEX>::UvArea(int32_t v0, int32_t v1, int32_t v2) const {
    const float* t0 = m_vtex.Ptr()[v0].uv;
    const float* t1 = m_vtex.Ptr()[v1].uv;
    const float* t2 = m_vtex.Ptr()[v2].uv;
    const float dx = t2[0] - t0[0], dy = t2[1] - t0[1];
    const float base = FastSqrt(dx * dx + dy * dy);
    if (!(base > 0.0f))
        return 0.0f;
    const float height = std::fabs(dx * (t1[1] - t0[1]) - dy * (t1[0] - t0[0])) / base;
    return 0.5f * base * height;
}

template <bool TEX>
void CFastReducer<TEX>::Shape(int32_t t) {
    Tri& r = m_tris[t];
    const float* p0 = m_pos.Ptr() + 3 * r.v[0];
    const float* p1 = m_pos.Ptr() + 3 * r.v[1];
    const float* p2 = m_pos.Ptr() + 3 * r.v[2];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    Cross(e1, e2, r.shape);
    r.shape[3] = FastSqrt(Dot(r.shape, r.shape));
    if (TEX)
        m_triTex.Ptr()[t] = UvArea(r.v[0], r.v[1], r.v[2]);
}

template <bool TEX>
bool CFastReducer<TEX>::CheckMove(int32_t a, int32_t b) {
    const uint32_t mark = ++m_visit;
    float oldArea = 0.0f, oldTex = 0.0f, newTex = 0.0f;
    Tri* tris = m_tris;
    const float* pos = m_pos.Ptr();
    constexpr bool hasTex = TEX;
    const Ring& ring = m_rings.Ptr()[a];
    const int32_t* corners = m_ringPool.Ptr() + ring.offset;
    for (uint32_t i = 0; i < ring.count; ++i) {
        Tri& t = tris[corners[i] >> 2];
        if (t.visit == mark)
            continue;
        t.visit = mark;
        const int32_t v0 = t.v[0] == a ? b : t.v[0], v1 = t.v[1] == a ? b : t.v[1],
                      v2 = t.v[2] == a ? b : t.v[2];
        const float* n = t.shape;
        oldArea += n[3];
        if (hasTex)
            oldTex += m_triTex.Ptr()[corners[i] >> 2];
        if (v0 == v1 || v1 == v2 || v2 == v0)
            continue;
        const float* p0 = pos + 3 * v0;
        const float* p1 = pos + 3 * v1;
        const float* p2 = pos + 3 * v2;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float m[3];
        Cross(e1, e2, m);
        if (RootBelowMilli(Dot(m, m)) && oldArea >= 0.001f)
            return false;
        if (!(Dot(n, m) >= 0.001f))
            return false;
        if (hasTex)
            newTex += UvArea(v0, v1, v2);
    }
    return !(0.6f * oldTex > newTex);
}

template <bool TEX>
float CFastReducer<TEX>::RemovalCost(const float* q, const float* u, float e, int32_t target) const {
    const float w = q[10], uw = u[0];
    const float denom = uw + w;
    if (!(denom > 0.0f))
        return 0.0f;
    const float geometric = w > 0.0f ? FastSqrt(std::fabs(e) / w) : 0.0f;
    float texture = 0.0f;
    if (TEX && uw > 0.0f) {
        const float tu = m_vtex.Ptr()[target].uv[0], tv = m_vtex.Ptr()[target].uv[1];
        const float te = uw * (tu * tu + tv * tv) - 2 * (tu * u[1] + tv * u[2]) + u[3];
        texture = FastSqrt(uw * FastSqrt(te / uw) * 1.4142135f / 6.2831855f);
    }
    return (uw * texture + w * geometric) / denom;
}

template <bool TEX>
void CFastReducer<TEX>::QuadricCost(Edge& e) {
    const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
    const VertexCost& vr = m_verts[r];
    const VertexCost& vs = m_verts[s];
    float q[11], u[4] = {};
    AddQuadrics(vr.quadric, vs.quadric, q);
    if (TEX)
        for (uint32_t j = 0; j < 4; ++j)
            u[j] = m_vtex.Ptr()[r].tex[j] + m_vtex.Ptr()[s].tex[j];
    // The quadric's error at both ends at once: lane 0 at s, lane 1 at r, each lane with the
    // products and sums of the plain form in its order.
    const __m128 x = _mm_setr_ps(vs.pos[0], vr.pos[0], 0.0f, 0.0f);
    const __m128 y = _mm_setr_ps(vs.pos[1], vr.pos[1], 0.0f, 0.0f);
    const __m128 z = _mm_setr_ps(vs.pos[2], vr.pos[2], 0.0f, 0.0f);
    const auto k = [](float v) { return _mm_set1_ps(v); };
    __m128 sum = _mm_mul_ps(_mm_mul_ps(k(q[0]), x), x);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(k(2 * q[1]), x), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(k(2 * q[2]), x), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(k(2 * q[3]), x));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(k(q[4]), y), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(k(2 * q[5]), y), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(k(2 * q[6]), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(k(q[7]), z), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(k(2 * q[8]), z));
    sum = _mm_add_ps(sum, k(q[9]));
    float errors[4];
    _mm_storeu_ps(errors, sum);
    const float costR = vr.locked ? INF : RemovalCost(q, u, errors[0], s);
    const float costS = vs.locked ? INF : RemovalCost(q, u, errors[1], r);
    int32_t removed;
    if (costS > costR) {
        e.prio.m_value = costR;
        removed = r;
    } else {
        e.prio.m_value = costS;
        removed = s;
    }
    e.collapseVertex = removed;
}

template <bool TEX>
bool CFastReducer<TEX>::NeedsChecks(const Edge& e) const {
    return !(e.prio.m_value == INF || e.prio.m_value == 0.0f);
}

template <bool TEX>
void CFastReducer<TEX>::Checks(Edge& e) {
    const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
    const int32_t removed = e.collapseVertex, kept = removed == r ? s : r;
    bool ok = CheckMove(removed, kept);
    const int32_t group = m_verts[removed].group;
    if (group >= 0) {
        for (uint32_t i = 0; ok && i < m_groups.Ptr()[group]; ++i) {
            const int32_t member = m_groups.Ptr()[group + 1 + i];
            if (member != removed)
                ok = CheckMove(member, kept);
        }
    }
    if (!ok)
        e.prio.m_value *= 4.0f;
}

template <bool TEX>
void CFastReducer<TEX>::Collapse(Edge& e, int32_t v) {
    const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
    const int32_t q = v == r ? s : r;
    m_scratch.Clear();
    for (int32_t u = e.useHead; u >= 0; u = m_uses.Ptr()[UseIndex(u)].next)
        m_scratch.Add(u >> 2);
    for (int32_t t : m_scratch) {
        if (!m_alive.Ptr()[t])
            continue;
        for (int32_t k = 0; k < 3; ++k) {
            RemoveUse(4 * t + k);
            RingRemove(4 * t + k);
        }
        m_alive.Ptr()[t] = 0;
    }
    if (v != q)
        Merge(v, q);
}

template <bool TEX>
void CFastReducer<TEX>::Merge(int32_t a, int32_t b) {
    // Every corner of a goes to the end of b's ring in a's order, as if moved one by one.
    m_scratch.Clear();
    {
        Ring& ra = m_rings.Ptr()[a];
        m_scratch.Append(m_ringPool.Ptr() + ra.offset, ra.count);
        ra.count = 0;
        RingReserve(b, m_rings.Ptr()[b].count + m_scratch.Count());
        Ring& rb = m_rings.Ptr()[b];
        memcpy(m_ringPool.Ptr() + rb.offset + rb.count, m_scratch.Ptr(), m_scratch.Count() * sizeof(int32_t));
        rb.count += m_scratch.Count();
    }
    for (int32_t c : m_scratch)
        TriOf(c).v[c & 3] = b;
    for (int32_t c : m_scratch)
        Shape(c >> 2);
    for (int32_t c : m_scratch) {
        const int32_t touched[2] = {c, PrevCorner(c)};
        for (int32_t use : touched) {
            const int32_t edge = FindOrAddEdge(CornerVertex(use), CornerVertex(NextCorner(use)));
            if (edge != m_uses.Ptr()[UseIndex(use)].edge) {
                RemoveUse(use);
                AddUse(edge, use);
            }
        }
    }
    VertexCost& va = m_verts[a];
    VertexCost& vb = m_verts[b];
    AddQuadrics(vb.quadric, va.quadric, vb.quadric);
    if (TEX)
        for (uint32_t j = 0; j < 4; ++j)
            m_vtex.Ptr()[b].tex[j] += m_vtex.Ptr()[a].tex[j];
    const uint32_t mark = ++m_visit;
    m_scratch.Clear();
    const Ring& rb = m_rings.Ptr()[b];
    for (uint32_t i = 0; i < rb.count; ++i) {
        const int32_t c = m_ringPool.Ptr()[rb.offset + i];
        const int32_t touched[2] = {c, PrevCorner(c)};
        for (int32_t use : touched) {
            const int32_t edge = m_uses.Ptr()[UseIndex(use)].edge;
            Edge& e = m_edges.Ptr()[edge];
            if (e.visit != mark) {
                e.visit = mark;
                m_scratch.Add(edge);
            }
        }
    }
    // The costs read each neighbour's record and ring: ask for them all before the first is needed.
    for (int32_t edge : m_scratch) {
        const Edge& e = m_edges.Ptr()[edge];
        const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
        const int32_t other = r == b ? s : r;
        _mm_prefetch(reinterpret_cast<const char*>(&m_verts[other]), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(&m_rings.Ptr()[other]), _MM_HINT_T0);
        m_queue.PrefetchPosition(edge);
    }
    // The costs go in steps over all the edges, so that the loads of each step, which wait for
    // those of the step before, are made for every edge at once: the quadric costs (which end a
    // collapse removes), then the removed ends' rings, their triangles, and the checks. Nothing a
    // cost reads is written by another's, and the queue takes the edges in the same order after.
    for (int32_t edge : m_scratch) {
        QuadricCost(m_edges.Ptr()[edge]);
        m_queue.PrefetchEntry(edge);
    }
    const int32_t* pool = m_ringPool.Ptr();
    for (int32_t edge : m_scratch) {
        const Ring& r = m_rings.Ptr()[m_edges.Ptr()[edge].collapseVertex];
        _mm_prefetch(reinterpret_cast<const char*>(pool + r.offset), _MM_HINT_T0);
    }
    for (int32_t edge : m_scratch) {
        const Edge& e = m_edges.Ptr()[edge];
        if (!NeedsChecks(e))
            continue;
        const Ring& r = m_rings.Ptr()[e.collapseVertex];
        for (uint32_t i = 0; i < r.count; ++i)
            _mm_prefetch(reinterpret_cast<const char*>(&m_tris[pool[r.offset + i] >> 2]), _MM_HINT_T0);
    }
    for (int32_t edge : m_scratch) {
        Edge& e = m_edges.Ptr()[edge];
        if (NeedsChecks(e))
            Checks(e);
    }
    for (int32_t edge : m_scratch)
        Requeue(edge);
}

template <bool TEX>
void CFastReducer<TEX>::Reduce(bool countMode, uint32_t budget, float maxError) {
    for (uint32_t i = 0; i < m_edgesMade; ++i) {
        Edge& e = m_edges.Ptr()[i];
        if (!e.live)
            continue;
        Cost(e);
        if (!m_queue.Linked(int32_t(i)))
            m_queue.Insert(int32_t(i));
    }
    TArray<int32_t> copies;
    uint32_t collapses = 0;
    while (m_queue.Count()) {
        if (countMode && collapses >= budget)
            break;
        const int32_t topIndex = m_queue.Top();
        Edge* top = &m_edges.Ptr()[topIndex];
        if (!countMode && !(top->prio.m_value < maxError))
            break;
        m_queue.Pop();
        if (top->prio.m_value == INF)
            break;
        const int32_t r = CornerVertex(top->useHead), s = CornerVertex(NextCorner(top->useHead));
        const bool removeFirst = top->collapseVertex == r;
        const int32_t removed = removeFirst ? r : s, kept = removeFirst ? s : r;
        copies.Clear();
        const int32_t gr = m_verts[r].group, gs = m_verts[s].group;
        if (gr < 0 && gs < 0) {
            copies.Add(topIndex);
            copies.Add(removed);
        } else {
            const uint32_t nr = gr < 0 ? 1 : m_groups.Ptr()[gr], ns = gs < 0 ? 1 : m_groups.Ptr()[gs];
            for (uint32_t i = 0; i < nr; ++i) {
                const uint32_t a = gr < 0 ? uint32_t(r) : m_groups.Ptr()[gr + 1 + i];
                for (uint32_t j = 0; j < ns; ++j) {
                    const uint32_t b = gs < 0 ? uint32_t(s) : m_groups.Ptr()[gs + 1 + j];
                    const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
                    for (int32_t e = m_buckets.Ptr()[Bucket(key)]; e >= 0; e = m_edges.Ptr()[e].bucketNext) {
                        if (m_edges.Ptr()[e].key == key) {
                            copies.Add(e);
                            copies.Add(int32_t(removeFirst ? a : b));
                            break;
                        }
                    }
                }
            }
        }
        float highest = top->prio.m_value;
        for (uint32_t i = 0; i < copies.Count(); i += 2)
            if (m_edges.Ptr()[copies[i]].prio.m_value > highest)
                highest = m_edges.Ptr()[copies[i]].prio.m_value;
        if (highest > top->prio.m_value) {
            top->prio.m_value = highest;
            m_queue.Insert(topIndex);
            continue;
        }
        for (uint32_t i = 0; i < copies.Count(); i += 2) {
            Edge& e = m_edges.Ptr()[copies[i]];
            const int32_t v = copies[i + 1];
            if (!e.live || m_verts[v].locked)
                continue;
            const int32_t er = CornerVertex(e.useHead), es = CornerVertex(NextCorner(e.useHead));
            if (v != er && v != es)
                continue;
            if (m_queue.Linked(copies[i]))
                m_queue.Remove(copies[i]);
            Collapse(e, v);
        }
        const int32_t group = m_verts[removed].group;
        if (group >= 0) {
            const int32_t keptGroup = m_verts[kept].group;
            for (uint32_t i = 0; i < m_groups.Ptr()[group]; ++i) {
                const int32_t member = m_groups.Ptr()[group + 1 + i];
                const float* mu = m_vtex.Count() ? m_vtex.Ptr()[member].uv : nullptr;
                int32_t best = kept;
                float bestDist = 0.0f;
                for (int32_t j = -1; j < (keptGroup < 0 ? 0 : int32_t(m_groups.Ptr()[keptGroup])); ++j) {
                    const int32_t candidate = j < 0 ? kept : m_groups.Ptr()[keptGroup + 1 + j];
                    float d = 0.0f;
                    if (mu) {
                        const float* cu = m_vtex.Ptr()[candidate].uv;
                        d = (mu[0] - cu[0]) * (mu[0] - cu[0]) + (mu[1] - cu[1]) * (mu[1] - cu[1]);
                    }
                    if (j < 0 || d < bestDist) {
                        best = candidate;
                        bestDist = d;
                    }
                }
                if (best != member && !m_verts[member].locked)
                    Merge(member, best);
            }
        }
        ++collapses;
    }
}

template <bool TEX>
void CFastReducer<TEX>::Output(TArray<uint16_t>* out) const {
    for (uint32_t t = 0; t < m_triangleCount; ++t)
        if (m_alive.Ptr()[t])
            for (uint32_t k = 0; k < 3; ++k)
                out->Add(uint16_t(m_tris[t].v[k]));
}

void MeshReduceRun(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                   const MeshAdjacency& adj, bool countMode, uint32_t budget, float maxError,
                   float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    CheckReduceInput(vertexCount, indexCount, indices, adj);
    if (format & 0x100) {
        CFastReducer<true> reducer(format, vertexCount, vertices, indexCount, indices, adj, borderWeight,
                                   seamWeight);
        RunReducer(reducer, lockCount, locks, countMode, budget, maxError, out);
    } else {
        CFastReducer<false> reducer(format, vertexCount, vertices, indexCount, indices, adj, borderWeight,
                                    seamWeight);
        RunReducer(reducer, lockCount, locks, countMode, budget, maxError, out);
    }
}

}  // namespace

void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                       const MeshAdjacency& adjacency, float maxError, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out) {
    MeshReduceRun(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, locks, adjacency,
                  false, 0, maxError, borderWeight, seamWeight, out);
}

void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                       const MeshAdjacency& adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, TArray<uint16_t>* out) {
    MeshReduceRun(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, locks, adjacency, true,
                  CountBudget(indexCount, targetTriangles), 0.0f, borderWeight, seamWeight, out);
}
