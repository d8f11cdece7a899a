/*
 * Expands packed cloth records into the layout the model uses and checks that a cloth mesh hangs
 * together. For each record, Parse bounds-checks the header and blocks and leaves pointers into
 * the packed bytes, ExpandRecord derives the springs, dense lock weights and an optional coarse
 * level, and WriteExpanded appends the result. Building the coarse level renumbers the vertices,
 * so whatever is keyed by vertex number is either built afterwards or mapped through newIndex.
 * Locked vertices keep the lowest numbers throughout, and several tests rely on that. Records are
 * appended as they are expanded, so a failure can leave earlier ones in the output.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MeshReduce.h"
#include "Engine/Model/MeshReduceInt.h"
#include "Engine/Model/ModelBloatInt.h"

#include <cmath>
#include <cstring>

namespace ModelBloatClothDetail {

using namespace ModelBloatShared;
using MeshReduceDetail::CKeyMap;

constexpr uint32_t PACKED_HEADER = 31;
constexpr uint32_t CLOTH_HEADER = 46;
// Set by the packed record, or during expansion when each vertex is locked or the coarse mesh
// fails validation. It is written out with the other flags.
constexpr uint8_t CLOTH_NO_COARSE = 0x02;
// With this bit the values block holds one float per vertex; without it, one per locked vertex.
constexpr uint8_t CLOTH_SOFT_LOCK = 0x40;

// WriteExpanded copies arrays of these as raw bytes at 4 bytes each, so the size and field order
// are part of the output layout.
struct Spring {
    uint16_t a, b;
};

// The position must be the first 12 bytes of a vertex, whatever texture sets follow it in the
// stride.
const float* Position(const TArray<uint8_t>& vertices, uint32_t stride, uint32_t v) {
    return reinterpret_cast<const float*>(vertices.Ptr() + size_t(v) * stride);
}

// Half the length of the cross product of two sides. For (0,0,0), (2,0,0), (0,3,0) the product is
// (0,0,6) and the area 3. The result is never negative, whatever the winding.
float TriangleArea(const float* p0, const float* p1, const float* p2) {
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Edges in first-insertion order, then the springs of those with an unlocked end; false when a
// spring has no usable rest length.
bool BuildSprings(uint32_t vertexCount, uint32_t stride, const TArray<uint8_t>& vertices,
                  const TArray<uint16_t>& indices, bool bend, uint32_t lockCount, TArray<Spring>* springs,
                  TArray<float>* lengths) {
    springs->Clear();
    lengths->Clear();
    if (!indices.Count())
        return true;
    // Gives the neighbour across each triangle side, which the bend pass below looks up as
    // vertexAdj[3 * t + k].
    MeshAdjacency adj;
    MeshReduceAdjacency(stride, vertexCount, vertices.Ptr(), indices.Count(), indices.Ptr(), 0.1f, &adj);
    TArray<Spring> edges;
    CKeyMap seen;
    // A triangle adds at most three sides and three bend pairs, six keys for three indices, hence
    // two per index.
    seen.Init(indices.Count() * 2);
    auto add = [&](uint16_t a, uint16_t b) {
        // Ordering the ends makes both triangles on a side produce the same key: (7,3) and (3,7)
        // both become 0x00030007, and the second is not added.
        const uint16_t lo = a < b ? a : b, hi = a < b ? b : a;
        if (seen.Insert((uint32_t(lo) << 16) | hi, 0))
            edges.Add({lo, hi});
    };
    const uint16_t* idx = indices.Ptr();
    for (uint32_t t = 0; t < indices.Count() / 3; ++t) {
        const uint16_t* tri = idx + 3 * t;
        for (uint32_t k = 0; k < 3; ++k)
            add(tri[k], tri[(k + 1) % 3]);
        if (!bend)
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            // A negative entry marks a side with no neighbour, so a border side gets no bend pair.
            const int32_t across = adj.vertexAdj[3 * t + k];
            if (across < 0)
                continue;
            const uint16_t a = tri[k], b = tri[(k + 1) % 3], opposite = tri[(k + 2) % 3];
            const uint16_t* other = idx + 3 * across;
            // Picks the neighbour's corner that is off the shared side. For triangles (0,1,2) and
            // (2,1,3) the shared side is 1-2, opposite is 0, and the pair added is 0-3. A
            // neighbour with the same three vertices adds nothing.
            for (uint32_t j = 0; j < 3; ++j)
                if (other[j] != a && other[j] != b && other[j] != opposite) {
                    add(opposite, other[j]);
                    break;
                }
        }
    }
    for (const Spring& e : edges) {
        // Two locked ends need no spring. The test works by number alone because locked vertices
        // come first, and it precedes the length check so that coincident locked vertices do not
        // reject the record.
        if (e.a < lockCount && e.b < lockCount)
            continue;
        const float* p = Position(vertices, stride, e.a);
        const float* q = Position(vertices, stride, e.b);
        const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negation so that a NaN length, which fails both comparisons, is rejected
        // along with tiny and infinite ones.
        if (!(dist > 1e-3f && dist < HUGE_VALF))
            return false;
        springs->Add(e);
        lengths->Add(dist);
    }
    // The expanded header stores each level's spring count in 16 bits.
    return springs->Count() <= 0xFFFF;
}

// Counts and block pointers of one packed record. The pointers refer to the packed bytes and own
// nothing, so that buffer must outlive the record. Blocks follow a 31-byte header and may be
// unaligned, which is why multi-byte elements are read with memcpy.
struct Record {
    uint32_t a0, a1, copied;
    uint8_t flags;
    float mass;
    uint8_t rigidness, bend, texSets;
    uint32_t vertexCount, indexCount, lockCount, rows, weightCount;
    const uint8_t *blockA, *values, *vertices, *indices, *rowData, *weights;
};

// On success the cursor stands just past the record, where the next one begins. On failure it may
// have stopped partway, and the caller gives up.
bool Parse(ModelReadShared::Cursor& c, Record* r) {
    if (!c.Has(PACKED_HEADER))
        return false;
    const uint64_t h = c.pos;
    r->a0 = c.U32(h);
    r->a1 = c.U32(h + 4);
    r->copied = c.U32(h + 8);
    r->flags = c.U8(h + 12);
    r->mass = c.F32(h + 13);
    r->rigidness = c.U8(h + 17);
    r->bend = c.U8(h + 18);
    r->texSets = c.U8(h + 19);
    r->vertexCount = c.U16(h + 20);
    r->indexCount = c.U32(h + 22);
    r->lockCount = c.U16(h + 26);
    r->rows = c.U8(h + 28);
    r->weightCount = c.U16(h + 29);
    c.pos += PACKED_HEADER;
    // A lock count above the vertex count would make the unsigned differences v - l wrap later.
    // Equality is allowed and means that no vertex is free.
    if (r->texSets > GR_FVF_TEXCOORD_MAX || r->lockCount > r->vertexCount || !r->indexCount ||
        r->indexCount % 3 || !r->vertexCount)
        return false;
    const uint64_t values = (r->flags & CLOTH_SOFT_LOCK) ? r->vertexCount : r->lockCount;
    // A vertex is a 12-byte position and 8 bytes per texture set, so two sets give a stride of 28.
    const uint64_t stride = 12 + 8 * uint64_t(r->texSets);
    // Block sizes in file order, computed in 64 bits so that large header counts cannot wrap
    // before the bounds check. The order must match the pointer list below.
    const uint64_t sizes[6] = {(uint64_t(r->a0) + r->a1) * 4, values * 4,
                               stride * r->vertexCount,       uint64_t(r->indexCount) * 2,
                               uint64_t(r->rows) * 36,        uint64_t(r->weightCount) * 3};
    const uint8_t** blocks[6] = {&r->blockA, &r->values, &r->vertices, &r->indices, &r->rowData, &r->weights};
    for (int i = 0; i < 6; ++i) {
        if (!c.Has(sizes[i]))
            return false;
        *blocks[i] = c.data + c.pos;
        c.pos += sizes[i];
    }
    // Later steps use these indices to address vertices without checking them again.
    for (uint32_t i = 0; i < r->indexCount; ++i) {
        uint16_t v;
        memcpy(&v, r->indices + size_t(i) * 2, 2);
        if (v >= r->vertexCount)
            return false;
    }
    for (uint32_t i = 0; i < r->weightCount; ++i) {
        uint16_t v;
        memcpy(&v, r->weights + size_t(i) * 3, 2);
        // A weight may name only an unlocked vertex. ExpandRecord subtracts the lock count from
        // its new number, which would wrap for a locked one.
        if (v < r->lockCount || v >= r->vertexCount)
            return false;
    }
    return true;
}

// A record on its way to the expanded form: its vertices renumbered for the coarse level, and what
// the coarse level and the dropped vertices' transition need.
struct Expansion {
    uint32_t stride = 0;
    TArray<uint8_t> vertices;
    // The full list comes from the record; the reduced one stays empty unless a coarse level is
    // built. Both end up in the new numbering.
    TArray<uint16_t> full, reduced;
    TArray<float> values;
    TArray<uint32_t> newIndex;  // old number -> new number
    // One more than the highest number the coarse triangles use, so the vertices from here on are
    // the dropped ones.
    uint32_t coarseVertices = 0;
    // Three weights per dropped vertex, in step with transitionVertices: vertex d has its entries
    // at 3 * (d - coarseVertices).
    TArray<float> barycentric;
    TArray<uint16_t> transitionVertices;
};

// Locked vertices keep their numbers; the coarse level uses a prefix of the rest, then the full
// level's, then the vertices no triangle uses, in their order. Vertices, indices and (for a soft
// lock) values move to the new numbers.
void Renumber(const Record& r, bool soft, Expansion* e) {
    const uint32_t v = r.vertexCount, l = r.lockCount, stride = e->stride;
    // UINT32_MAX marks a vertex not yet numbered. With six vertices, two locks, reduced (0,4,5)
    // and full (0,1,3), (3,4,5), vertices 0 and 1 stay, 4 and 5 become 2 and 3, 3 becomes 4, and
    // the unused 2 becomes 5.
    for (uint32_t i = 0; i < v; ++i)
        e->newIndex[i] = i < l ? i : UINT32_MAX;
    uint32_t next = l;
    for (const TArray<uint16_t>* list : {&e->reduced, &e->full})
        for (uint16_t i : *list)
            if (e->newIndex[i] == UINT32_MAX)
                e->newIndex[i] = next++;
    for (uint32_t i = 0; i < v; ++i)
        if (e->newIndex[i] == UINT32_MAX)
            e->newIndex[i] = next++;
    // Copied through a second buffer because moving in place would overwrite vertices that have
    // yet to be moved.
    TArray<uint8_t> moved;
    moved.SetCount(v * stride);
    for (uint32_t i = 0; i < v; ++i)
        memcpy(moved.Ptr() + size_t(e->newIndex[i]) * stride, e->vertices.Ptr() + size_t(i) * stride, stride);
    e->vertices = static_cast<TArray<uint8_t>&&>(moved);
    // The index lists are rewritten only now, since the numbering loops above read them by old
    // number.
    for (uint16_t& i : e->full)
        i = uint16_t(e->newIndex[i]);
    e->coarseVertices = 0;
    for (uint16_t& i : e->reduced) {
        i = uint16_t(e->newIndex[i]);
        if (i + 1u > e->coarseVertices)
            e->coarseVertices = i + 1u;
    }
    // Without a soft lock the values belong to the locked vertices alone, whose numbers do not
    // change.
    if (soft) {
        TArray<float> reordered;
        reordered.SetCount(v);
        for (uint32_t i = 0; i < v; ++i)
            reordered[e->newIndex[i]] = e->values[i];
        e->values = static_cast<TArray<float>&&>(reordered);
    }
}

// Each dropped vertex follows the coarse triangle whose barycentric reconstruction is nearest.
void FollowCoarseTriangles(uint32_t vertexCount, Expansion* e) {
    const TArray<uint16_t>& reduced = e->reduced;
    for (uint32_t d = e->coarseVertices; d < vertexCount; ++d) {
        const float* p = Position(e->vertices, e->stride, d);
        // The fallback when no triangle qualifies: full weight on the first corner of the first
        // coarse triangle, or on vertex 0 if there are none.
        float best = HUGE_VALF, weights[3] = {1, 0, 0};
        uint16_t corners[3] = {reduced.Count() ? reduced[0] : uint16_t(0),
                               reduced.Count() ? reduced[1] : uint16_t(0),
                               reduced.Count() ? reduced[2] : uint16_t(0)};
        for (uint32_t t = 0; t + 3 <= reduced.Count(); t += 3) {
            const float* pa = Position(e->vertices, e->stride, reduced[t]);
            const float* pb = Position(e->vertices, e->stride, reduced[t + 1]);
            const float* pc = Position(e->vertices, e->stride, reduced[t + 2]);
            // Each area is that of the triangle facing one corner, so its share of the sum is that
            // corner's weight. For corners (0,0), (4,0), (0,4) and p (1,1) the areas are 4, 2, 2,
            // the weights 0.5, 0.25, 0.25, and the point is rebuilt exactly. Outside the triangle
            // the unsigned areas add up to too much, and the rebuilt point misses p.
            const float a = TriangleArea(p, pb, pc), b = TriangleArea(p, pc, pa), c = TriangleArea(p, pa, pb);
            const float s = a + b + c;
            // The sum is zero when p and the corners lie on one line; dividing by it would spoil
            // the weights. The negation skips NaN as well.
            if (!(s > 0.0f))
                continue;
            float dist = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float rec = a / s * pa[k] + b / s * pb[k] + c / s * pc[k];
                dist += (rec - p[k]) * (rec - p[k]);
            }
            // The strict comparison keeps the earliest triangle on a tie.
            if (dist < best) {
                best = dist;
                weights[0] = a / s;
                weights[1] = b / s;
                weights[2] = c / s;
                corners[0] = reduced[t];
                corners[1] = reduced[t + 1];
                corners[2] = reduced[t + 2];
            }
        }
        e->barycentric.Append(weights, 3);
        e->transitionVertices.Append(corners, 3);
    }
}

// The coarse level: the full mesh reduced to half its triangles with the locked vertices kept.
void BuildCoarseLevel(const Record& r, bool soft, Expansion* e) {
    const uint32_t v = r.vertexCount, l = r.lockCount;
    const uint32_t grFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(r.texSets);
    MeshAdjacency adj;
    // The reduction works on the old numbers. Renumber must follow it and come before
    // FollowCoarseTriangles, which takes the dropped vertices to be one range at the end.
    MeshReduceAdjacency(e->stride, v, e->vertices.Ptr(), e->full.Count(), e->full.Ptr(), 0.1f, &adj);
    TArray<uint16_t> locks;
    for (uint32_t i = 0; i < l; ++i)
        locks.Add(uint16_t(i));
    // Three indices make a triangle, so dividing by 6 asks for half of them: 600 indices are 200
    // triangles and the target is 100.
    MeshReduceToCount(grFvf, v, e->vertices.Ptr(), e->full.Count(), e->full.Ptr(), locks.Count(), locks.Ptr(),
                      adj, e->full.Count() / 6, 100.0f, 100.0f, &e->reduced);
    Renumber(r, soft, e);
    FollowCoarseTriangles(v, e);
}

// The expanded record: its header, then its blocks in their order.
void WriteExpanded(const Record& r, const Expansion& e, uint8_t flags, const TArray<float>& lockWeights,
                   const TArray<Spring> (&springs)[2], const TArray<float> (&lengths)[2],
                   TArray<uint8_t>* out) {
    const uint32_t v = r.vertexCount, l = r.lockCount;
    // An offset rather than a pointer, because the buffer may move when it grows and already holds
    // earlier records.
    const uint32_t at = out->Count();
    out->SetCount(at + CLOTH_HEADER);
    memset(out->Ptr() + at, 0, CLOTH_HEADER);
    Put32(out, at, r.a0);
    Put32(out, at + 4, r.a1);
    Put32(out, at + 8, r.copied);
    out->Ptr()[at + 12] = flags;
    // The mass sits at an odd offset, so it is copied bytewise.
    memcpy(out->Ptr() + at + 13, &r.mass, 4);
    out->Ptr()[at + 17] = r.rigidness;
    out->Ptr()[at + 18] = r.bend;
    out->Ptr()[at + 19] = r.texSets;
    Put16(out, at + 20, uint16_t(v));
    Put32(out, at + 22, e.full.Count());
    Put32(out, at + 26, l);
    Put32(out, at + 30, r.rows);
    // Packed weights are a sparse list, the expanded ones a dense array. With 100 vertices, 10
    // locks and 3 packed weights, 90 floats are written; with no packed weights, none.
    const uint32_t weightCount = r.weightCount ? v - l : 0;
    Put16(out, at + 34, uint16_t(weightCount));
    Put16(out, at + 36, uint16_t(springs[0].Count()));
    Put16(out, at + 38, uint16_t(springs[1].Count()));
    Put16(out, at + 40, uint16_t(e.coarseVertices));
    Put32(out, at + 42, e.reduced.Count());
    Append(out, r.blockA, (uint64_t(r.a0) + r.a1) * 4);
    Append(out, e.values.Ptr(), uint64_t(e.values.Count()) * 4);
    Append(out, e.vertices.Ptr(), e.vertices.Count());
    Append(out, e.full.Ptr(), uint64_t(e.full.Count()) * 2);
    Append(out, r.rowData, uint64_t(r.rows) * 36);
    if (weightCount)
        Append(out, lockWeights.Ptr(), uint64_t(weightCount) * 4);
    // Each level's springs come directly before their lengths, full level first. Without a coarse
    // level the second pair is empty.
    for (int level = 0; level < 2; ++level) {
        Append(out, springs[level].Ptr(), uint64_t(springs[level].Count()) * 4);
        Append(out, lengths[level].Ptr(), uint64_t(lengths[level].Count()) * 4);
    }
    Append(out, e.reduced.Ptr(), uint64_t(e.reduced.Count()) * 2);
    Append(out, e.barycentric.Ptr(), uint64_t(e.barycentric.Count()) * 4);
    Append(out, e.transitionVertices.Ptr(), uint64_t(e.transitionVertices.Count()) * 2);
}

// Expands one parsed record. The coarse level comes first because it may renumber the vertices,
// which the lock weights and springs depend on.
bool ExpandRecord(const Record& r, TArray<uint8_t>* out) {
    const uint32_t v = r.vertexCount, l = r.lockCount;
    const bool soft = (r.flags & CLOTH_SOFT_LOCK) != 0;
    uint8_t flags = r.flags;
    // With each vertex locked there is nothing left for a coarse level to simplify.
    if (v == l)
        flags |= CLOTH_NO_COARSE;
    const bool coarse = !(flags & CLOTH_NO_COARSE);

    Expansion e;
    e.stride = 12 + 8 * uint32_t(r.texSets);
    e.vertices.Append(r.vertices, v * e.stride);
    e.full.SetCount(r.indexCount);
    memcpy(e.full.Ptr(), r.indices, size_t(r.indexCount) * 2);
    const uint32_t valueCount = soft ? v : l;
    e.values.SetCount(valueCount);
    if (valueCount)
        memcpy(e.values.Ptr(), r.values, size_t(valueCount) * 4);
    e.newIndex.SetCount(v);
    // The identity mapping lets the weight loop below use newIndex whether or not a coarse level
    // renumbers anything.
    for (uint32_t i = 0; i < v; ++i)
        e.newIndex[i] = i;
    e.coarseVertices = v;
    if (coarse)
        BuildCoarseLevel(r, soft, &e);

    // Weights of the unlocked vertices by their number less L; 0 without one.
    TArray<float> lockWeights;
    lockWeights.SetCount(v - l);
    for (float& w : lockWeights)
        w = 0.0f;
    for (uint32_t i = 0; i < r.weightCount; ++i) {
        uint16_t vertex;
        memcpy(&vertex, r.weights + size_t(i) * 3, 2);
        // Bytes map to 0 through 1, so 51 gives 0.2. Unlocked vertices are numbered from l upward,
        // which keeps the subtraction in range; if a vertex is listed twice, the last weight
        // holds.
        lockWeights[e.newIndex[vertex] - l] = float(r.weights[i * 3 + 2]) / 255.0f;
    }

    TArray<Spring> springs[2];
    TArray<float> lengths[2];
    if (!BuildSprings(v, e.stride, e.vertices, e.full, r.bend != 0, l, &springs[0], &lengths[0]))
        return false;
    if (coarse) {
        if (!BuildSprings(e.coarseVertices, e.stride, e.vertices, e.reduced, r.bend != 0, l, &springs[1],
                          &lengths[1]))
            return false;
        // An unfit coarse mesh does not fail the record. Its data is dropped and the flag set,
        // while the full level goes out in the new vertex order. A bad spring length above, by
        // contrast, does fail the record.
        if (!MdlClothValidate(e.coarseVertices, e.reduced.Count(), e.reduced.Ptr(), l)) {
            springs[1].Clear();
            lengths[1].Clear();
            e.reduced.Clear();
            e.barycentric.Clear();
            e.transitionVertices.Clear();
            flags |= CLOTH_NO_COARSE;
        }
    }
    WriteExpanded(r, e, flags, lockWeights, springs, lengths, out);
    return true;
}

}  // namespace ModelBloatClothDetail

using namespace ModelBloatClothDetail;

// The header holds the packed byte count and then the record count.
bool MdlDecompCloth(const uint8_t header[8], const uint8_t* packed, TArray<uint8_t>* out) {
    const uint32_t bytes = Read32(header), count = Read32(header + 4);
    ModelReadShared::Cursor c{packed, bytes};
    for (uint32_t i = 0; i < count; ++i) {
        Record r;
        if (!Parse(c, &r) || !ExpandRecord(r, out))
            return false;
    }
    // Bytes left over after the last record count as an error.
    return c.pos == c.size;
}

// Accepts a mesh only if each locked vertex is used by a triangle and each edge can be reached
// from a locked vertex along other edges. A flood from the locks marks the edges, and one left
// unmarked fails the mesh.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                      uint32_t lockCount) {
    if (!indexCount || !indices || indexCount % 3 || !lockCount)
        return false;
    TArray<uint8_t> used;
    used.SetCount(vertexCount);
    memset(used.Ptr(), 0, vertexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount)
            return false;
        used[indices[i]] = 1;
    }
    for (uint32_t i = 0; i < lockCount; ++i)
        if (i >= vertexCount || !used[i])
            return false;
    // Ordered edges, each once, chained at both ends.
    struct Edge {
        uint16_t a, b;
        // next[0] continues the chain of edges at a and next[1] the chain at b; -1 ends a chain.
        int32_t next[2];
        bool marked;
    };
    TArray<Edge> edges;
    TArray<int32_t> head;
    head.SetCount(vertexCount);
    for (int32_t& h : head)
        h = -1;
    CKeyMap seen;
    seen.Init(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        // The following corner of the same triangle, wrapping at the third: index 4 pairs with 5,
        // and 5 with 3.
        const uint16_t a = indices[i], b = indices[i - i % 3 + (i % 3 + 1) % 3];
        if (!seen.Insert((uint32_t(a) << 16) | b, 0))
            continue;
        const int32_t e = int32_t(edges.Count());
        // The new edge goes in front of both chains, so the old heads must be read before they are
        // replaced below.
        edges.Add({a, b, {head[a], head[b]}, false});
        head[a] = e;
        head[b] = e;
    }
    TArray<uint8_t> visited;
    visited.SetCount(vertexCount);
    memset(visited.Ptr(), 0, vertexCount);
    TArray<uint16_t> stack;
    for (uint32_t lock = 0; lock < lockCount; ++lock) {
        if (visited[lock])
            continue;
        // Marked when pushed rather than when popped, so a vertex enters the stack at most once.
        visited[lock] = 1;
        stack.Add(uint16_t(lock));
        while (stack.Count()) {
            const uint16_t v = stack.Top();
            stack.DeleteOrdered(stack.Count() - 1);
            for (int32_t e = head[v]; e >= 0;) {
                Edge& edge = edges[uint32_t(e)];
                // An edge lies on two chains; the link to follow depends on which end v is.
                const int32_t next = edge.next[edge.a == v ? 0 : 1];
                if (!edge.marked) {
                    edge.marked = true;
                    const uint16_t other = edge.a == v ? edge.b : edge.a;
                    if (!visited[other]) {
                        visited[other] = 1;
                        stack.Add(other);
                    }
                }
                e = next;
            }
        }
    }
    // With vertex 0 as the only lock and triangles (0,1,2) and (3,4,5), the flood never reaches
    // the second triangle, and edge (3,4) is the one reported.
    for (const Edge& e : edges)
        if (!e.marked) {
            LogMsg(LOG_ERROR, "Cloth edge (%u, %u) is not connected to a locked vertex.", uint32_t(e.a),
                   uint32_t(e.b));
            return false;
        }
    return true;
}
