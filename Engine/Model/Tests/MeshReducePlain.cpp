// The mesh reduction step by step as written, without the queue and the layout the public calls use:
// the reference their output is compared with, to the bit.
#include "Engine/Model/Tests/MeshReducePlain.h"
#include "Engine/Model/MeshReduceInt.h"

#include "Base/Rtl/PriQ.h"
#include "Engine/Gr/GrFvf.h"

#include <cstring>

namespace MeshReduceDetail {
namespace {

// Shrinks an indexed triangle mesh by collapsing edges, cheapest first. The reducer's constructor
// links corners into a ring per vertex and a use list per edge, and sums plane quadrics and
// texture statistics per vertex. Lock has to come before Reduce, because costs read the locked
// flag. Reduce prices the live edges, queues them, then takes the lowest, collapses it with its
// copies at shared positions and lets Merge price the edges around the kept vertex again. Output
// writes the surviving triangles. Queue, hash table and lists refer to edges by their slot in one
// array, which must not move.
class CEdgePriority : public CBasePriority {
public:
    // The comparison is strict, so equal costs rank neither way and their order follows from the
    // sequence of inserts and removals. Reordering those calls can change the result on ties.
    static bool GoesBefore(const CEdgePriority& a, const CEdgePriority& b) { return a.m_value < b.m_value; }
    float m_value = 0.0f;
};

using PlainEdge = EdgeT<CEdgePriority>;

// The reduction's queue over the generic heap: edges leave it from the middle when they fall empty
// or change cost.
class CPlainQueue {
public:
    using Edge = PlainEdge;
    // Keeps the bare pointer: the heap stores addresses of elements and Top subtracts this base,
    // so the array must keep its size and place afterwards.
    void Init(Edge* edges, uint32_t) { m_edges = edges; }
    uint32_t Count() const { return m_queue.Count(); }
    bool Linked(int32_t edge) const;
    void Insert(int32_t edge);
    void Remove(int32_t edge);
    int32_t Top() const;
    void Pop() { m_queue.Pop(); }

private:
    Edge* m_edges = nullptr;
    TPriQ<Edge, CEdgePriority> m_queue{&Edge::prio};
};

// The link state sits in the edge's own priority member, so no search of the heap is needed.
bool CPlainQueue::Linked(int32_t edge) const {
    return m_edges[edge].prio.IsLinked();
}

void CPlainQueue::Insert(int32_t edge) {
    m_queue.Insert(&m_edges[edge]);
}

// The edge must be linked, since its priority member supplies the heap position to remove.
void CPlainQueue::Remove(int32_t edge) {
    m_queue.Remove(m_edges[edge].prio.Index());
}

// Turns the heap's element pointer back into a slot number. The queue must not be empty.
int32_t CPlainQueue::Top() const {
    return int32_t(m_queue.Top() - m_edges);
}

// The reduction step by step as written: the reference form of the public calls' reduction below.
class CMeshReducer {
    using Queue = CPlainQueue;
    using Edge = typename Queue::Edge;

public:
    CMeshReducer(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                 const uint16_t* indices, const MeshAdjacency& adj, float borderWeight, float seamWeight);
    void Lock(uint32_t count, const uint16_t* locks);
    void Reduce(bool countMode, uint32_t budget, float maxError);
    void Output(TArray<uint16_t>* out) const;

private:
    int32_t FindOrAddEdge(uint32_t a, uint32_t b);
    void AddUse(int32_t edge, int32_t use);
    void RemoveUse(int32_t use);
    void RingAppend(int32_t v, int32_t corner);
    void RingRemove(int32_t corner);
    // The edges of one vertex land in neighbouring buckets, and so do those of vertices numbered
    // close together, which are mostly close on the surface.
    uint32_t Bucket(uint32_t key) const {
        // The smaller vertex number picks a run of eight buckets and the top three bits of the
        // product pick one of them: smaller end 5 gives buckets 40 to 47 in a table of 64 or more.
        // The mask needs a power of two as bucket count.
        return ((key >> 16 << 3) + ((key & 0xFFFF) * 0x9E3779B1u >> 29)) & (m_buckets.Count() - 1);
    }
    const float* Pos(int32_t v) const { return m_vertices.Ptr()[v].pos; }
    int32_t CornerVertex(int32_t corner) const { return m_corners.Ptr()[corner].vertex; }
    // Steps within one triangle and wraps at its end: 3, 4, 5, then 3 again. A directed edge is
    // named by its first corner, so this also finds the edge's second end.
    static int32_t NextCorner(int32_t c) { return c % 3 == 2 ? c - 2 : c + 1; }
    static int32_t PrevCorner(int32_t c) { return c % 3 == 0 ? c + 2 : c - 1; }
    void Requeue(int32_t edge);
    void Shape(int32_t t, float* out) const;
    void Cost(Edge& e);
    float RemovalCost(const float* q, const float* u, const Vertex& target) const;
    bool CheckMove(int32_t a, int32_t b);
    // Without texture coordinates both sums in CheckMove stay 0 and its texture test passes.
    float TexArea(int32_t v0, int32_t v1, int32_t v2) const { return m_hasTex ? UvArea(v0, v1, v2) : 0.0f; }
    float UvArea(int32_t v0, int32_t v1, int32_t v2) const;
    void Collapse(Edge& e, int32_t v);
    void Merge(int32_t a, int32_t b);

    bool m_hasTex;
    uint32_t m_triangleCount;
    TArray<Vertex> m_vertices;
    // A vertex's group field is the offset of its run's count, or -1. With {2, 25, 3, 2, 26, 8},
    // vertices 25 and 3 have group 0, and 26 and 8 have group 3.
    TArray<uint16_t> m_groups;  // runs {n, members}
    // Per corner: its vertex and its neighbours in that vertex's ring, and as the first end of a
    // directed edge, that edge and its neighbours in the edge's list of uses. The walks read
    // several of these at once, so they lie together (a triangle's corners in 72 bytes).
    struct Corner {
        int32_t vertex, next, prev;
        int32_t useEdge, useNext, usePrev;
    };
    TArray<Corner> m_corners;
    // Dead triangles keep their place and are only marked here, so corner numbers stay valid and c
    // / 3 is the triangle throughout.
    TArray<uint8_t> m_alive;
    TArray<uint32_t> m_triVisit;
    // Filled by the constructor for the constraint planes and not updated as vertices merge; Shape
    // works out current normals.
    TArray<float> m_triNormal;  // unit normal and area per triangle
    TArray<Edge> m_edges;
    TArray<int32_t> m_buckets;
    // Head of the list of freed slots, chained through bucketNext, which a slot outside the hash
    // table doesn't need.
    int32_t m_freeEdge = -1;
    // Number of slots ever handed out. Loops over edges run to here and must skip slots that are
    // not live.
    uint32_t m_edgesMade = 0;
    // One counter stamps both triangles and edges. It is raised before each use, so the initial
    // stamp 0 matches no pass and nothing has to be cleared.
    uint32_t m_visit = 0;
    Queue m_queue;
    // Shared by Collapse and Merge. Collapse is done with its list before it calls Merge, which
    // overwrites it.
    TArray<int32_t> m_scratch;
};

CMeshReducer::CMeshReducer(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, const MeshAdjacency& adj, float borderWeight,
                           float seamWeight) {
    const uint32_t stride = GrFvfGetVertexSize(format);
    // Texture coordinates come last in a vertex, so the size without the texture bits is their
    // offset: for a position and one pair, 12 in a stride of 20.
    const uint32_t texOffset = GrFvfGetVertexSize(format & ~0xFF00u);
    m_hasTex = (format & 0x100) != 0;
    m_triangleCount = indexCount / 3;
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);

    m_vertices.SetCount(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        Vertex& r = m_vertices.Ptr()[v];
        // Quadrics and statistics are built by adding, so they have to start at zero; the locked
        // flag starts clear too.
        memset(&r, 0, sizeof(r));
        memcpy(r.pos, bytes + size_t(v) * stride, 12);
        if (m_hasTex)
            memcpy(r.uv, bytes + size_t(v) * stride + texOffset, 8);
        r.group = -1;
        r.ringHead = r.ringTail = -1;
    }
    // Shared groups; a vertex stays in the first group that names it.
    const uint16_t* runs = adj.sharedGroups.Ptr();
    for (uint32_t at = 0; at < adj.sharedGroups.Count();) {
        const uint32_t n = runs[at];
        // A run that claims more members than the array has left ends the scan.
        if (at + 1 + n > adj.sharedGroups.Count())
            break;
        const int32_t offset = int32_t(m_groups.Count());
        // The count starts at 0 and rises with each member accepted. Out-of-range or already
        // grouped vertices are dropped, so a run may end up shorter than its source, even empty.
        m_groups.Add(0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t v = runs[at + 1 + i];
            if (v < vertexCount && m_vertices.Ptr()[v].group < 0) {
                m_vertices.Ptr()[v].group = offset;
                m_groups.Add(v);
                ++m_groups.Ptr()[offset];
            }
        }
        at += 1 + n;
    }

    const uint32_t uses = m_triangleCount * 3;
    m_corners.SetCount(uses);
    m_alive.SetCount(m_triangleCount);
    m_triVisit.SetCount(m_triangleCount);
    m_triNormal.SetCount(m_triangleCount * 4);
    // Live edges never outnumber the edge uses; one more while a use moves between edges.
    m_edges.SetCount(uses + 1);
    m_queue.Init(m_edges.Ptr(), m_edges.Count());
    // Doubles up to at least two buckets per edge use, keeping chains short and the count a power
    // of two for Bucket: 20 triangles have 60 uses and get 128 buckets.
    uint32_t buckets = 16;
    while (buckets < uses * 2)
        buckets <<= 1;
    m_buckets.SetCount(buckets);
    for (uint32_t i = 0; i < buckets; ++i)
        m_buckets.Ptr()[i] = -1;

    for (uint32_t t = 0; t < m_triangleCount; ++t) {
        m_alive.Ptr()[t] = 1;
        m_triVisit.Ptr()[t] = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t c = int32_t(3 * t + k);
            m_corners.Ptr()[c].vertex = indices[c];
            RingAppend(indices[c], c);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t c = int32_t(3 * t + k);
            const int32_t e = FindOrAddEdge(indices[c], indices[NextCorner(c)]);
            // Flag 0x02 marks a border, with no triangle across even by position. Flag 0x04 marks
            // a seam, where the neighbour by position is not the neighbour by vertex number. One
            // use is enough to mark the whole edge.
            if (adj.positionAdj.Ptr()[c] == -1)
                m_edges.Ptr()[e].flags |= 0x02;
            if (adj.vertexAdj.Ptr()[c] != adj.positionAdj.Ptr()[c])
                m_edges.Ptr()[e].flags |= 0x04;
            AddUse(e, c);
        }
        const float* p0 = m_vertices.Ptr()[indices[3 * t]].pos;
        const float* p1 = m_vertices.Ptr()[indices[3 * t + 1]].pos;
        const float* p2 = m_vertices.Ptr()[indices[3 * t + 2]].pos;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float n[3];
        Cross(e1, e2, n);
        const float lenSq = Dot(n, n);
        float* tn = m_triNormal.Ptr() + 4 * t;
        // Zeroed before the test below, so a triangle without area keeps area 0 and the constraint
        // loop passes over it. Its corners and edges are already linked and still take part in
        // collapses.
        memset(tn, 0, 16);
        // A triangle without area has no plane (its normal would not be a number).
        if (!(lenSq > 0.0f) || !std::isfinite(lenSq))
            continue;
        float inv = lenSq;
        MathFastInvSqrt(&inv);
        tn[0] = n[0] * inv;
        tn[1] = n[1] * inv;
        tn[2] = n[2] * inv;
        // The cross product's length is twice the area: legs of 1 and 1 give length 1 and area
        // 0.5. The area weights the triangle's plane, so large faces count for more.
        tn[3] = 0.5f * std::sqrt(lenSq);
        const float d = -Dot(tn, p0);
        for (uint32_t k = 0; k < 3; ++k)
            AddPlane(m_vertices.Ptr()[indices[3 * t + k]].quadric, tn[0], tn[1], tn[2], d, tn[3], 1.0f);
    }
    // Has to run before the constraint planes are added, so that what they put into the quadric
    // does not reach the texture weight.
    if (m_hasTex) {
        for (Vertex& r : m_vertices) {
            const float w = r.quadric[10];
            r.tex[0] = w;
            r.tex[1] = w * r.uv[0];
            r.tex[2] = w * r.uv[1];
            // With the weight, weighted u and v and this sum of squares, the weighted squared
            // distance to any texture point follows without the original vertices. RemovalCost
            // relies on that after sums are merged.
            r.tex[3] = w * (r.uv[0] * r.uv[0] + r.uv[1] * r.uv[1]);
        }
    }
    // Constraint planes along borders and seams keep them from drifting.
    for (uint32_t i = 0; i < m_edgesMade; ++i) {
        const Edge& e = m_edges.Ptr()[i];
        if (!e.live || !(e.flags & 0x06))
            continue;
        const int32_t a = CornerVertex(e.useHead), b = CornerVertex(NextCorner(e.useHead));
        const float* pa = m_vertices.Ptr()[a].pos;
        const float* pb = m_vertices.Ptr()[b].pos;
        const float ev[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float scale = ((e.flags & 0x02) ? borderWeight : 0.0f) + ((e.flags & 0x04) ? seamWeight : 0.0f);
        // Each use adds a plane through the edge at right angles to its triangle. Sliding along
        // the edge stays in that plane and costs nothing; moving sideways off it does.
        for (int32_t u = e.useHead; u >= 0; u = m_corners.Ptr()[u].useNext) {
            const float* tn = m_triNormal.Ptr() + 4 * (u / 3);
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
            AddPlane(m_vertices.Ptr()[a].quadric, cn[0], cn[1], cn[2], d, tn[3], scale);
            AddPlane(m_vertices.Ptr()[b].quadric, cn[0], cn[1], cn[2], d, tn[3], scale);
        }
    }
    // Members of a shared group share one quadric and one set of statistics.
    for (uint32_t at = 0; at < m_groups.Count(); at += 1 + m_groups.Ptr()[at]) {
        const uint32_t n = m_groups.Ptr()[at];
        // Summed over the whole run first and written back afterwards, so no member reads a total
        // that already includes another's.
        float q[11] = {}, s[4] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const Vertex& r = m_vertices.Ptr()[m_groups.Ptr()[at + 1 + i]];
            for (uint32_t j = 0; j < 11; ++j)
                q[j] += r.quadric[j];
            for (uint32_t j = 0; j < 4; ++j)
                s[j] += r.tex[j];
        }
        for (uint32_t i = 0; i < n; ++i) {
            Vertex& r = m_vertices.Ptr()[m_groups.Ptr()[at + 1 + i]];
            memcpy(r.quadric, q, sizeof(q));
            memcpy(r.tex, s, sizeof(s));
        }
    }
}

// Vertex numbers past the end are ignored. Locking after Reduce has priced the edges would leave
// priorities that still plan to remove the vertex.
void CMeshReducer::Lock(uint32_t count, const uint16_t* locks) {
    for (uint32_t i = 0; i < count; ++i)
        if (locks[i] < m_vertices.Count())
            m_vertices.Ptr()[locks[i]].locked = 1;
}

// The smaller number goes in the upper 16 bits, so both directions share a key: (7, 3) and (3, 7)
// give 0x00030007. A new edge has no use yet, and the caller must add one before anything reads
// its ends through useHead.
int32_t CMeshReducer::FindOrAddEdge(uint32_t a, uint32_t b) {
    const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
    const uint32_t bucket = Bucket(key);
    for (int32_t e = m_buckets.Ptr()[bucket]; e >= 0; e = m_edges.Ptr()[e].bucketNext)
        if (m_edges.Ptr()[e].key == key)
            return e;
    int32_t e = m_freeEdge;
    // Freed slots go first; this keeps the number of slots within the array sized at construction.
    // RemoveUse has already taken such a slot off the queue.
    if (e >= 0) {
        m_freeEdge = m_edges.Ptr()[e].bucketNext;
    } else {
        ASSERT(m_edgesMade < m_edges.Count());
        e = int32_t(m_edgesMade++);
    }
    Edge& r = m_edges.Ptr()[e];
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

// Appends at the tail, so the oldest use stays at the head. Cost and Reduce take the edge's first
// and second end from that head, so the order decides which vertex goes on equal costs. The use
// must not be in another edge's list.
void CMeshReducer::AddUse(int32_t edge, int32_t use) {
    Edge& e = m_edges.Ptr()[edge];
    m_corners.Ptr()[use].useEdge = edge;
    m_corners.Ptr()[use].usePrev = e.useTail;
    m_corners.Ptr()[use].useNext = -1;
    if (e.useTail >= 0)
        m_corners.Ptr()[e.useTail].useNext = use;
    else
        e.useHead = use;
    e.useTail = use;
}

// Unlinks the use and frees the edge once its last use is gone. After that the slot can be handed
// out again, so callers must read what they need from the edge first.
void CMeshReducer::RemoveUse(int32_t use) {
    const int32_t edge = m_corners.Ptr()[use].useEdge;
    Edge& e = m_edges.Ptr()[edge];
    const int32_t prev = m_corners.Ptr()[use].usePrev, next = m_corners.Ptr()[use].useNext;
    (prev >= 0 ? m_corners.Ptr()[prev].useNext : e.useHead) = next;
    (next >= 0 ? m_corners.Ptr()[next].usePrev : e.useTail) = prev;
    m_corners.Ptr()[use].useEdge = -1;
    if (e.useHead >= 0)
        return;
    // The edge fell empty: out of the table and the queue, onto the free list.
    const uint32_t bucket = Bucket(e.key);
    // Follows the links themselves rather than the edges, so the bucket's head needs no special
    // case. The loop has no end test: a live edge must be in its bucket.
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

// Leaves the corner's vertex field to the caller. Ring order sets the order in which Merge prices
// and queues edges, so appending elsewhere could change ties.
void CMeshReducer::RingAppend(int32_t v, int32_t corner) {
    Vertex& r = m_vertices.Ptr()[v];
    m_corners.Ptr()[corner].prev = r.ringTail;
    m_corners.Ptr()[corner].next = -1;
    if (r.ringTail >= 0)
        m_corners.Ptr()[r.ringTail].next = corner;
    else
        r.ringHead = corner;
    r.ringTail = corner;
}

// Finds the ring through the corner's vertex field, so it must be called before that field is
// changed, as Merge does.
void CMeshReducer::RingRemove(int32_t corner) {
    Vertex& r = m_vertices.Ptr()[CornerVertex(corner)];
    const int32_t prev = m_corners.Ptr()[corner].prev, next = m_corners.Ptr()[corner].next;
    (prev >= 0 ? m_corners.Ptr()[prev].next : r.ringHead) = next;
    (next >= 0 ? m_corners.Ptr()[next].prev : r.ringTail) = prev;
}

void CMeshReducer::Requeue(int32_t edge) {
    if (m_queue.Linked(edge))
        m_queue.Remove(edge);
    m_queue.Insert(edge);
}

// Prices replacing both ends by target, given their summed quadric q and texture statistics u. The
// result is the mean of a geometric and a texture error, weighted by w and uw.
float CMeshReducer::RemovalCost(const float* q, const float* u, const Vertex& target) const {
    const float w = q[10], uw = u[0];
    const float denom = uw + w;
    // No weight on either side means no plane to stray from, so the removal is free. The negated
    // test also catches a weight that is not a number.
    if (!(denom > 0.0f))
        return 0.0f;
    const float x = target.pos[0], y = target.pos[1], z = target.pos[2];
    // Evaluates the symmetric 4 x 4 plane form at the target; mixed terms count twice because half
    // the matrix is stored.
    const float e = q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y +
                    2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
    // Root mean square distance to the planes: weight 1 each at distances 3 and 4 gives e = 25, w
    // = 2 and about 3.54. The absolute value covers a sum that rounding takes just below zero.
    const float geometric = w > 0.0f ? FastSqrt(std::fabs(e) / w) : 0.0f;
    float texture = 0.0f;
    if (m_hasTex && uw > 0.0f) {
        const float tu = target.uv[0], tv = target.uv[1];
        // Weighted squared texture distance from the sums alone: weight 2 at (1, 0) has sums {2,
        // 2, 0, 2}, and target (0, 0) gives 0 - 0 + 2 = 2.
        const float te = uw * (tu * tu + tv * tv) - 2 * (tu * u[1] + tv * u[2]) + u[3];
        texture = FastSqrt(uw * FastSqrt(te / uw) * 1.4142135f / 6.2831855f);
    }
    return (uw * texture + w * geometric) / denom;
}

// Prices removing either end onto the other and keeps the cheaper, noting the vertex to remove.
// The edge needs at least one use. It sets the value but not the queue position, so a linked edge
// has to be requeued.
void CMeshReducer::Cost(Edge& e) {
    const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
    const Vertex& vr = m_vertices.Ptr()[r];
    const Vertex& vs = m_vertices.Ptr()[s];
    float q[11], u[4] = {};
    for (uint32_t j = 0; j < 11; ++j)
        q[j] = vr.quadric[j] + vs.quadric[j];
    // Without texture coordinates the statistics stay nothing.
    if (m_hasTex)
        for (uint32_t j = 0; j < 4; ++j)
            u[j] = vr.tex[j] + vs.tex[j];
    // A locked end can't be removed, so that direction costs infinity. With both ends locked the
    // edge itself is infinite, and Reduce stops on reaching it.
    const float costR = vr.locked ? INF : RemovalCost(q, u, vs);
    const float costS = vs.locked ? INF : RemovalCost(q, u, vr);
    int32_t removed, kept;
    // Strictly greater, so on equal costs the second vertex of the first use goes.
    if (costS > costR) {
        e.prio.m_value = costR;
        removed = r, kept = s;
    } else {
        e.prio.m_value = costS;
        removed = s, kept = r;
    }
    e.collapseVertex = removed;
    // Four times nothing (or infinity) is the same: the checks cannot change the priority.
    if (e.prio.m_value == INF || e.prio.m_value == 0.0f)
        return;
    bool ok = CheckMove(removed, kept);
    const int32_t group = m_vertices.Ptr()[removed].group;
    if (group >= 0) {
        // The other vertices at the removed position would move too, so each must pass the check;
        // the first failure ends the loop.
        for (uint32_t i = 0; ok && i < m_groups.Ptr()[group]; ++i) {
            const int32_t member = m_groups.Ptr()[group + 1 + i];
            if (member != removed)
                ok = CheckMove(member, kept);
        }
    }
    // A failed check delays the collapse rather than forbidding it: a cost of 0.5 becomes 2.
    if (!ok)
        e.prio.m_value *= 4.0f;
}

// Half base times height, the base running from the first to the third point: (0, 0), (1, 0), (0,
// 1) has base 1, height 1 and area 0.5. Dividing by the base and multiplying it back looks
// redundant, but cancelling it could change the last bits.
float CMeshReducer::UvArea(int32_t v0, int32_t v1, int32_t v2) const {
    const float* t0 = m_vertices.Ptr()[v0].uv;
    const float* t1 = m_vertices.Ptr()[v1].uv;
    const float* t2 = m_vertices.Ptr()[v2].uv;
    const float dx = t2[0] - t0[0], dy = t2[1] - t0[1];
    const float base = FastSqrt(dx * dx + dy * dy);
    if (!(base > 0.0f))
        return 0.0f;
    const float height = std::fabs(dx * (t1[1] - t0[1]) - dy * (t1[0] - t0[0])) / base;
    return 0.5f * base * height;
}

// Fills five floats: the unnormalized normal, its length (twice the area) and the texture area.
void CMeshReducer::Shape(int32_t t, float* out) const {
    int32_t v[3];
    const float* p[3];
    for (int32_t k = 0; k < 3; ++k) {
        v[k] = CornerVertex(3 * t + k);
        p[k] = Pos(v[k]);
    }
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    Cross(e1, e2, out);
    out[3] = FastSqrt(Dot(out, out));
    out[4] = TexArea(v[0], v[1], v[2]);
}

// Tries moving vertex a onto b over a's ring without changing the mesh. It fails if a remaining
// triangle turns over or gets too thin, or if the texture area shrinks too far.
bool CMeshReducer::CheckMove(int32_t a, int32_t b) {
    const uint32_t mark = ++m_visit;
    float oldArea = 0.0f, oldTex = 0.0f, newTex = 0.0f;
    for (int32_t c = m_vertices.Ptr()[a].ringHead; c >= 0; c = m_corners.Ptr()[c].next) {
        const int32_t t = c / 3;
        // A triangle that names the vertex at two corners is in the ring twice and must count
        // once.
        if (m_triVisit.Ptr()[t] == mark)
            continue;
        m_triVisit.Ptr()[t] = mark;
        int32_t v[3];
        for (int32_t k = 0; k < 3; ++k)
            v[k] = CornerVertex(3 * t + k);
        float shape[5];
        Shape(t, shape);
        const float* n = shape;
        oldArea += shape[3];
        oldTex += shape[4];
        for (int32_t k = 0; k < 3; ++k)
            if (v[k] == a)
                v[k] = b;
        // A triangle holding both ends vanishes in the collapse. It has no new normal to test, but
        // its texture area has already gone into the old sum.
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
            continue;
        const float* p[3];
        for (int32_t k = 0; k < 3; ++k)
            p[k] = Pos(v[k]);
        float e1[3], e2[3];
        for (int32_t k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        float m[3];
        Cross(e1, e2, m);
        if (FastSqrt(Dot(m, m)) < 0.001f && oldArea >= 0.001f)
            return false;
        // The dot product of old and new normal must be clearly positive: a turn of 90 degrees or
        // more fails, and so does a tiny triangle. Written negated so that a value that is not a
        // number fails as well.
        if (!(Dot(n, m) >= 0.001f))
            return false;
        newTex += TexArea(v[0], v[1], v[2]);
    }
    // Fails when less than 60 percent of the texture area is left: from 1.0, 0.5 fails and 0.7
    // passes. Two zero sums pass.
    return !(0.6f * oldTex > newTex);
}

void CMeshReducer::Collapse(Edge& e, int32_t v) {
    // Both ends are read now, because removing the triangles below empties the use list and frees
    // the edge.
    const int32_t r = CornerVertex(e.useHead), s = CornerVertex(NextCorner(e.useHead));
    const int32_t q = v == r ? s : r;
    m_scratch.Clear();
    // The list is copied first, since RemoveUse unlinks the very uses being walked.
    for (int32_t u = e.useHead; u >= 0; u = m_corners.Ptr()[u].useNext)
        m_scratch.Add(u / 3);
    for (int32_t t : m_scratch) {
        // A triangle such as (a, b, a) uses the same edge twice and so is listed twice; the second
        // time it is already gone.
        if (!m_alive.Ptr()[t])
            continue;
        for (int32_t k = 0; k < 3; ++k) {
            RemoveUse(3 * t + k);
            RingRemove(3 * t + k);
        }
        m_alive.Ptr()[t] = 0;
    }
    // An edge whose ends became one vertex only takes its triangles away.
    if (v != q)
        Merge(v, q);
}

// Moves everything at a onto b: corners, edges, quadric and statistics. The two must differ, or
// b's sums would be added to themselves; both callers test for that.
void CMeshReducer::Merge(int32_t a, int32_t b) {
    m_scratch.Clear();
    for (int32_t c = m_vertices.Ptr()[a].ringHead; c >= 0; c = m_corners.Ptr()[c].next)
        m_scratch.Add(c);
    for (int32_t c : m_scratch) {
        RingRemove(c);
        m_corners.Ptr()[c].vertex = b;
        RingAppend(b, c);
    }
    // Starts only once every corner is renamed, because a triangle may name the vertex twice and a
    // half-renamed one would give a wrong key. Only the edge that starts at the corner and the one
    // that ends there can change.
    for (int32_t c : m_scratch) {
        const int32_t touched[2] = {c, PrevCorner(c)};
        for (int32_t use : touched) {
            const int32_t edge = FindOrAddEdge(CornerVertex(use), CornerVertex(NextCorner(use)));
            // The edge found may already exist: a-x and b-x become one edge with both sets of
            // uses. It equals the current edge when this use was already moved through another
            // corner.
            if (edge != m_corners.Ptr()[use].useEdge) {
                RemoveUse(use);
                AddUse(edge, use);
            }
        }
    }
    Vertex& va = m_vertices.Ptr()[a];
    Vertex& vb = m_vertices.Ptr()[b];
    for (uint32_t j = 0; j < 11; ++j)
        vb.quadric[j] += va.quadric[j];
    for (uint32_t j = 0; j < 4; ++j)
        vb.tex[j] += va.tex[j];
    // The kept vertex's quadric has changed, so each edge around it needs a new cost. The stamp
    // lists an edge once though several corners reach it.
    const uint32_t mark = ++m_visit;
    m_scratch.Clear();
    for (int32_t c = vb.ringHead; c >= 0; c = m_corners.Ptr()[c].next) {
        const int32_t touched[2] = {c, PrevCorner(c)};
        for (int32_t use : touched) {
            Edge& e = m_edges.Ptr()[m_corners.Ptr()[use].useEdge];
            if (e.visit != mark) {
                e.visit = mark;
                m_scratch.Add(m_corners.Ptr()[use].useEdge);
            }
        }
    }
    for (int32_t edge : m_scratch) {
        Edge& e = m_edges.Ptr()[edge];
        Cost(e);
        Requeue(edge);
    }
}

// In count mode the budget limits the number of collapses and maxError is not read; in error mode
// it is the other way round.
void CMeshReducer::Reduce(bool countMode, uint32_t budget, float maxError) {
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
        // Strictly below the bound, so a maximum error of 0 collapses nothing.
        if (!countMode && !(top->prio.m_value < maxError))
            break;
        m_queue.Pop();
        // The cheapest edge costs infinity, so no edge still queued can do better.
        if (top->prio.m_value == INF)
            break;
        const int32_t r = CornerVertex(top->useHead), s = CornerVertex(NextCorner(top->useHead));
        // The vertex to remove is stored by number, so it holds even if another use has since
        // become the first and swapped r and s.
        const bool removeFirst = top->collapseVertex == r;
        const int32_t removed = removeFirst ? r : s, kept = removeFirst ? s : r;
        // Vertices of one position go together: every edge between the two ends' groups.
        copies.Clear();
        const int32_t gr = m_vertices.Ptr()[r].group, gs = m_vertices.Ptr()[s].group;
        if (gr < 0 && gs < 0) {
            copies.Add(topIndex);
            copies.Add(removed);
        } else {
            // An end without a group counts as a run of one. For a seam edge 3-8 with copies 25
            // and 26, four keys are tried and the edges 3-8 and 25-26 are found.
            const uint32_t nr = gr < 0 ? 1 : m_groups.Ptr()[gr], ns = gs < 0 ? 1 : m_groups.Ptr()[gs];
            for (uint32_t i = 0; i < nr; ++i) {
                const uint32_t a = gr < 0 ? uint32_t(r) : m_groups.Ptr()[gr + 1 + i];
                for (uint32_t j = 0; j < ns; ++j) {
                    const uint32_t b = gs < 0 ? uint32_t(s) : m_groups.Ptr()[gs + 1 + j];
                    const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
                    const uint32_t bucket = Bucket(key);
                    // Looks the key up by hand because FindOrAddEdge would create the pairs that
                    // don't exist.
                    for (int32_t e = m_buckets.Ptr()[bucket]; e >= 0; e = m_edges.Ptr()[e].bucketNext) {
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
        // The copies collapse together, so they go at the price of the dearest. With copies at 0.2
        // and 0.5 the edge re-enters at 0.5 and cheaper edges get their turn first.
        if (highest > top->prio.m_value) {
            top->prio.m_value = highest;
            m_queue.Insert(topIndex);
            continue;
        }
        for (uint32_t i = 0; i < copies.Count(); i += 2) {
            Edge& e = m_edges.Ptr()[copies[i]];
            const int32_t v = copies[i + 1];
            // An earlier copy may have taken this one's triangles or moved its ends.
            if (!e.live || m_vertices.Ptr()[v].locked)
                continue;
            // The ends are read afresh because a slot freed by an earlier copy may already hold a
            // different edge.
            const int32_t er = CornerVertex(e.useHead), es = CornerVertex(NextCorner(e.useHead));
            if (v != er && v != es)
                continue;
            if (m_queue.Linked(copies[i]))
                m_queue.Remove(copies[i]);
            Collapse(e, v);
        }
        const int32_t group = m_vertices.Ptr()[removed].group;
        if (group >= 0) {
            const int32_t keptGroup = m_vertices.Ptr()[kept].group;
            // Members at the removed position with no edge to the kept one would stay behind and
            // tear the surface. Each goes to the vertex of the kept position nearest in texture
            // space.
            for (uint32_t i = 0; i < m_groups.Ptr()[group]; ++i) {
                const int32_t member = m_groups.Ptr()[group + 1 + i];
                const float* mu = m_vertices.Ptr()[member].uv;
                int32_t best = kept;
                float bestDist = 0.0f;
                for (int32_t j = -1; j < (keptGroup < 0 ? 0 : int32_t(m_groups.Ptr()[keptGroup])); ++j) {
                    const int32_t candidate = j < 0 ? kept : m_groups.Ptr()[keptGroup + 1 + j];
                    const float* cu = m_vertices.Ptr()[candidate].uv;
                    const float d = (mu[0] - cu[0]) * (mu[0] - cu[0]) + (mu[1] - cu[1]) * (mu[1] - cu[1]);
                    // The kept vertex is tried first and only a strictly nearer one replaces it.
                    // Without texture coordinates all distances are 0 and it wins.
                    if (j < 0 || d < bestDist) {
                        best = candidate;
                        bestDist = d;
                    }
                }
                // If both ends belong to one group, a member can find itself as the nearest and
                // must not be merged into itself.
                if (best != member && !m_vertices.Ptr()[member].locked)
                    Merge(member, best);
            }
        }
        // Counts one for the whole set of copies, however many edges went.
        ++collapses;
    }
}

// Appends without clearing the array. Triangles keep their input order and each its corner order,
// so winding carries over.
void CMeshReducer::Output(TArray<uint16_t>* out) const {
    for (uint32_t t = 0; t < m_triangleCount; ++t)
        if (m_alive.Ptr()[t])
            for (uint32_t k = 0; k < 3; ++k)
                out->Add(uint16_t(m_corners.Ptr()[3 * t + k].vertex));
}

void PlainReduceRun(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                    const uint16_t* indices, uint32_t lockCount, const uint16_t* locks,
                    const MeshAdjacency& adj, bool countMode, uint32_t budget, float maxError,
                    float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    // Comes before the constructor, which uses the indices and adjacency entries as subscripts
    // with no range test of its own.
    CheckReduceInput(vertexCount, indexCount, indices, adj);
    CMeshReducer reducer(format, vertexCount, vertices, indexCount, indices, adj, borderWeight, seamWeight);
    RunReducer(reducer, lockCount, locks, countMode, budget, maxError, out);
}

}  // namespace

// Error mode; the budget of 0 passed here is not read.
void PlainReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, float maxError,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    PlainReduceRun(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, locks, adjacency,
                   false, 0, maxError, borderWeight, seamWeight, out);
}

// Count mode: CountBudget turns the target into the number of collapses at which Reduce stops, and
// the error bound of 0 is not read.
void PlainReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                        const uint16_t* locks, const MeshAdjacency& adjacency, uint32_t targetTriangles,
                        float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    PlainReduceRun(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, locks, adjacency,
                   true, CountBudget(indexCount, targetTriangles), 0.0f, borderWeight, seamWeight, out);
}

}  // namespace MeshReduceDetail
