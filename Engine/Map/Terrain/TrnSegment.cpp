/*
 * Intersects segments with the full-resolution ground and drapes map lines over the drawn
 * triangles. Both jobs walk the map's chunks from the start of the line with a CGridWalker. For a
 * segment, SegmentTest asks ChunkTest about each chunk on the way, which walks that chunk's cells
 * and tests two triangles in each. For a line, TrnGetLineVertices brings each chunk up to date,
 * then a Drape finds the triangle under the current point and steps from triangle to triangle. The
 * draped points gather in one static scratch array and are thinned into the caller's list at the
 * end.
 */
#include "Engine/Map/Terrain/TrnSegment.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Services/Geometry2d.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace TrnSegmentDetail {

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// u has unit length once SegmentTest has scaled it, and stays zero for a zero-length segment,
// which PlaneTest then does not reject by direction.
struct Segment {
    Vec3 s, e, u;
};

// A surface is met only from its upper side; a segment lying in it meets it at its start.
bool PlaneTest(const Vec3& n, float d, const Segment& seg, float* f) {
    if (Dot(n, seg.u) > 0.0f)
        return false;
    // Signed distances of both ends from the plane. With s = 3 and e = -1 the crossing is at 3 /
    // (3 - -1) = 0.75. Equal values get past the sign test only when both are zero, and then the
    // start is the hit.
    const float s = Dot(n, seg.s) + d, e = Dot(n, seg.e) + d;
    if ((s > 0.0f && e > 0.0f) || (s < 0.0f && e < 0.0f))
        return false;
    *f = s == e ? 0.0f : s / (s - e);
    return *f >= 0.0f;
}

// The order of p, q and apex sets which side is the upper one: z grows downward, so callers must
// pick an order whose normal has negative z. The length of n cancels out of the fraction, so the
// precision of the inverse root does not move the hit.
bool TrianglePlane(const Vec3& p, const Vec3& q, const Vec3& apex, const Vec3& through, const Segment& seg,
                   float* f) {
    Vec3 n = Cross(Sub(p, apex), Sub(q, apex));
    float scale = Dot(n, n);
    MathFastInvSqrt(&scale);
    n = Vec3{n.x * scale, n.y * scale, n.z * scale};
    return PlaneTest(n, -Dot(n, through), seg, f);
}

// Returns the first hit along the cell walk, so the nearest-hit result depends on the walker
// visiting cells in order from the segment's start. The fraction is measured on the whole segment,
// not on the part inside the chunk, which lets SegmentTest compare it with the plane's.
bool ChunkTest(const CTerrain* terrain, uint32_t cx, uint32_t cy, const Segment& seg, float* fraction) {
    const TrnChunkBounds b = TrnMapGetChunkBounds(terrain, cx, cy);
    auto overlaps = [](float s, float e, float lo, float hi) {
        return std::max(std::min(s, e), lo) <= std::min(std::max(s, e), hi);
    };
    // The ranges are closed, so touching counts as overlap. This keeps a level segment or a flat
    // chunk with zmin equal to zmax in the test.
    if (!overlaps(seg.s.x, seg.e.x, b.x0, b.x1) || !overlaps(seg.s.y, seg.e.y, b.y0, b.y1) ||
        !overlaps(seg.s.z, seg.e.z, b.zmin, b.zmax))
        return false;
    CGridWalker cells;
    cells.Init(Rect{b.x0, b.y0, b.x1, b.y1}, 32, 32);
    if (!cells.Start(Vec2{seg.s.x, seg.s.y}, Vec2{seg.e.x, seg.e.y}))
        return false;
    const auto& h = terrain->mapMgr.heightGrid;
    // A segment crosses at most 64 cells of a chunk; the bound only guards against float drift.
    for (uint32_t guard = 0; guard < 128; ++guard) {
        Rect r;
        cells.GetCellRect(&r);
        // Grid rows run opposite to world y: row y lies on the cell's upper edge r.y1 and row y +
        // 1 on r.y0. The + 1 vertices of a chunk's last cells are the first vertices of its
        // neighbour.
        const uint32_t x = cx * 32 + cells.CellX(), y = cy * 32 + cells.CellY();
        const Vec3 A{r.x0, r.y1, h.Cell(x, y)}, B{r.x1, r.y1, h.Cell(x + 1, y)},
            C{r.x0, r.y0, h.Cell(x, y + 1)}, D{r.x1, r.y0, h.Cell(x + 1, y + 1)};
        float f;
        auto at = [&](float t) {
            return Vec3{seg.s.x + t * (seg.e.x - seg.s.x), seg.s.y + t * (seg.e.y - seg.s.y), 0.0f};
        };
        if (TrianglePlane(C, A, B, A, seg, &f)) {
            const Vec3 H = at(f);
            // Triangle ABC is the half of the cell on A's side of the diagonal from C to B. In a
            // cell from (0, 0) to (96, 96), the point (30, 60) gives -36 >= -66 and belongs here.
            // The comparison relies on square cells.
            if (H.x >= r.x0 && H.y <= r.y1 && H.y - r.y1 >= H.x - r.x1) {
                *fraction = f;
                return true;
            }
        }
        // The other half, on D's side of the same diagonal. Points on the diagonal satisfy both
        // tests, so no gap is left between the triangles.
        if (TrianglePlane(C, B, D, B, seg, &f)) {
            const Vec3 H = at(f);
            if (H.x <= r.x1 && H.y >= r.y0 && H.y - r.y0 <= H.x - r.x0) {
                *fraction = f;
                return true;
            }
        }
        if (!cells.Step())
            break;
    }
    return false;
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// 0: the segment never enters the map; 1: no hit; 2: a hit at *fraction.
uint32_t SegmentTest(const CTerrain* terrain, const Vec3& start, const Vec3& end, float* fraction) {
    // The dimensions must be positive before the casts to unsigned below, and non-finite ends are
    // refused before they reach the walker.
    if (!Finite(start) || !Finite(end) || terrain->chunkDims.x <= 0 || terrain->chunkDims.y <= 0)
        return 0;
    const Rect& m = terrain->mapRect;
    CGridWalker chunks;
    chunks.Init(m, uint32_t(terrain->chunkDims.x), uint32_t(terrain->chunkDims.y));
    if (!chunks.Start(Vec2{start.x, start.y}, Vec2{end.x, end.y}))
        return 0;
    Segment seg{start, end, Sub(end, start)};
    float len2 = Dot(seg.u, seg.u);
    // A zero-length segment keeps u at zero instead of taking the inverse root of zero.
    if (len2 > 0.0f) {
        MathFastInvSqrt(&len2);
        seg.u = Vec3{seg.u.x * len2, seg.u.y * len2, seg.u.z * len2};
    }
    bool havePlane = false;
    float f0 = 0.0f;
    // The normal (0, 0, -1) points up, so the plane is met only by a segment going down or lying
    // in it. From z = -10 to z = 30 the distances are 10 and -30, giving f = 0.25. The hit counts
    // only inside the map rectangle, whose far edges are excluded.
    if (terrain->flags & 0x1) {
        float f;
        if (PlaneTest(Vec3{0.0f, 0.0f, -1.0f}, 0.0f, seg, &f)) {
            const float x = start.x + f * (end.x - start.x), y = start.y + f * (end.y - start.y);
            if (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1) {
                havePlane = true;
                f0 = f;
            }
        }
    }
    // Caps the walk above the number of chunks a straight line can cross: a 16 by 16 map allows 68
    // steps.
    const uint32_t guardMax = 2 * uint32_t(terrain->chunkDims.x + terrain->chunkDims.y) + 4;
    for (uint32_t guard = 0; guard < guardMax; ++guard) {
        float f;
        if (ChunkTest(terrain, chunks.CellX(), chunks.CellY(), seg, &f)) {
            *fraction = havePlane && f0 < f ? f0 : f;
            return 2;
        }
        if (!chunks.Step())
            break;
    }
    *fraction = havePlane ? f0 : 0.0f;
    // A plane hit still counts when no triangle was hit. When both exist, the loop above has
    // already returned the smaller fraction.
    return havePlane ? 2 : 1;
}

// ---- Draping ----

struct Tri {
    // A triangle's identity within one chunk: the leaf box of the quadtree and the node in that
    // box's triangle tree. Step compares these to tell whether it has moved on.
    uint32_t box;
    uint16_t node;
    bool operator==(const Tri&) const = default;
};

// Walks one chunk. x0 to y1 are its world rectangle, and activeBoxMap must be non-null before
// Locate or Step is called. The points go to out, which the caller owns.
struct Drape {
    const CTerrain* terrain;
    const TrnChunk* chunk;
    float x0, y0, x1, y1;
    TArray<Vec3>* out;

    // Boxes share one vertex table laid out at chunk scale, and this is the right shift that
    // shrinks it to the box. The box size must be a power of two.
    uint32_t Shift(uint32_t box) const {
        return CHUNK_SIZE_LOG2 - uint32_t(std::countr_zero(uint32_t(s_boxInfo[box].size)));
    }
    // The node's vertex v in cells of the chunk.
    TrnGridPoint Cell(uint32_t box, uint16_t v) const {
        // With a shift of 2, a table x of 16 in a box starting at cell 8 gives 8 + (16 >> 2) = 12.
        const TrnBoxInfo& info = s_boxInfo[box];
        const uint32_t shift = Shift(box);
        return TrnGridPoint{uint8_t(info.x + (s_vertexOrder[v].x >> shift)),
                            uint8_t(info.y + (s_vertexOrder[v].y >> shift))};
    }
    Vec3 World(const TrnGridPoint& p) const {
        return Vec3{x0 + XY_DIST * float(p.x), y1 - XY_DIST * float(p.y),
                    terrain->mapMgr.heightGrid.Cell(chunk->coordX * 32 + p.x, chunk->coordY * 32 + p.y)};
    }
    // Measures from the chunk's upper left corner with y pointing down, as the grid rows do.
    // Clamping to the 3072-unit side keeps a point that drifted slightly outside within the root
    // box.
    Vec2 Local(const Vec2& c) const {
        return Vec2{std::clamp(c.x - x0, 0.0f, 3072.0f), std::clamp(y1 - c.y, 0.0f, 3072.0f)};
    }

    bool BoxHolds(uint32_t box, const Vec2& l) const {
        const TrnBoxInfo& info = s_boxInfo[box];
        const float h = l.x - float(info.x) * XY_DIST, v = l.y - float(info.y) * XY_DIST,
                    m = float(info.size) * XY_DIST;
        return h >= 0.0f && v >= 0.0f && h <= m && v <= m;
    }
    // The closed triangle, in the chunk's local cell units.
    bool NodeHolds(uint32_t box, uint16_t node, const Vec2& l) const {
        Vec2 p[3];
        for (uint32_t i = 0; i < 3; ++i) {
            const TrnGridPoint g = Cell(box, s_nodeTri[node][i]);
            p[i] = Vec2{float(g.x) * XY_DIST, float(g.y) * XY_DIST};
        }
        // The sign of c tells on which side of an edge the point lies. Accepting all three as
        // non-negative or all three as non-positive makes the test independent of winding, and a
        // zero counts for both, so edge points are inside.
        uint32_t pos = 0, neg = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const Vec2& a = p[i];
            const Vec2& b = p[(i + 1) % 3];
            const float c = (b.x - a.x) * (l.y - a.y) - (b.y - a.y) * (l.x - a.x);
            pos += c >= 0.0f;
            neg += c <= 0.0f;
        }
        return pos == 3 || neg == 3;
    }

    // Descends two trees: first the quadtree of boxes to the leaf holding the point, then the
    // binary tree of triangles in that leaf. A point on a shared edge is held by several
    // candidates, and the first one popped wins.
    Tri Locate(const Vec2& c) const {
        const Vec2 l = Local(c);
        const TrnChunkBox* map = chunk->activeBoxMap;
        uint32_t leaf = 0;
        if (TrnChunkBoxIsSplit(map, 0)) {
            uint16_t stack[64];
            uint32_t depth = 0;
            for (uint32_t k = 1; k <= 4; ++k)
                stack[depth++] = uint16_t(k);
            bool found = false;
            while (depth && !found) {
                const uint16_t b = stack[--depth];
                if (!BoxHolds(b, l))
                    continue;
                // Boxes from TRN_SPLIT_BOXES on are leaves by definition, so the split flag is not
                // read for them.
                if (b >= TRN_SPLIT_BOXES || !TrnChunkBoxIsSplit(map, b)) {
                    leaf = b;
                    found = true;
                } else {
                    // The children of box b are 4b + 1 to 4b + 4, so box 1 splits into 5 to 8.
                    for (uint32_t k = 1; k <= 4; ++k)
                        stack[depth++] = uint16_t(4 * b + k);
                }
            }
            TRN_ASSERT(found, "found");
        }
        // Nodes 0 and 1 are the two triangles that make up the box, and node n splits into 2n + 2
        // and 2n + 3: node 0 into 2 and 3, node 1 into 4 and 5. A node whose children would pass
        // the box's node count is a leaf.
        const uint32_t nodes = TrnBoxNodeCount(s_boxInfo[leaf].size);
        uint16_t stack[64];
        uint32_t depth = 0;
        stack[depth++] = 0;
        stack[depth++] = 1;
        while (depth) {
            const uint16_t n = stack[--depth];
            if (!NodeHolds(leaf, n, l))
                continue;
            if (2u * n + 2 >= nodes || !TrnChunkBoxIsNodeSplit(map, leaf, n))
                return Tri{leaf, n};
            stack[depth++] = uint16_t(2 * n + 3);
            stack[depth++] = uint16_t(2 * n + 2);
        }
        // Reached when rounding leaves the point outside every triangle tried; the box's first
        // triangle stands in, so the caller still has a valid node.
        return Tri{leaf, 0};
    }

    struct Range {
        float lo, hi;
    };
    // t is the position along the triangle's edge and s the position along the remaining line,
    // both from 0 to 1. A plain crossing has lo equal to hi; only a line running along the edge
    // gives a real range.
    struct Met {
        bool met;
        Range t, s;
    };

    // Solves V + t E = C + s R in the map plane. For V = (0, 0), E = (10, 0), C = (4, -5) and R =
    // (0, 10), det is 100, t is 40 / 100 = 0.4 and s is 50 / 100 = 0.5. A zero R also has det 0
    // and takes the parallel branch.
    static Met Edge(const Vec3& V, const Vec3& E, const Vec2& C, const Vec2& R) {
        const float det = E.x * R.y - E.y * R.x;
        const float wx = V.x - C.x, wy = V.y - C.y;
        if (det != 0.0f) {
            const float t = (wy * R.x - R.y * wx) / det, s = (E.x * wy - wx * E.y) / det;
            const bool in = t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f;
            return Met{in, {t, t}, {s, s}};
        }
        // Parallel: met only when the line runs along the edge.
        float tA, tB;
        // Divides by whichever edge component is non-zero. tA and tB place the line's start and
        // end on the edge, after checking that the line lies within 0.0001 units of it.
        if (E.x != 0.0f) {
            const float y = V.y + (C.x - V.x) * E.y / E.x;
            if (std::fabs(C.y - y) > 0.0001f)
                return Met{false, {}, {}};
            tA = (C.x - V.x) / E.x;
            tB = (C.x + R.x - V.x) / E.x;
        } else {
            TRN_ASSERT(E.y != 0.0f, "seg1Ray.y");
            const float x = V.x + (C.y - V.y) * E.x / E.y;
            if (std::fabs(C.x - x) > 0.0001f)
                return Met{false, {}, {}};
            tA = (C.y - V.y) / E.y;
            tB = (C.y + R.y - V.y) / E.y;
        }
        // t = tA + s (tB - tA) along the line; clip both to [0, 1].
        float sLo = 0.0f, sHi = 1.0f;
        // With tA = -0.5 and tB = 1.5 the line covers the edge for s from 0.25 to 0.75. When tA
        // equals tB there is nothing to divide by, and the single point must lie on the edge
        // itself.
        if (tB != tA) {
            float s0 = (0.0f - tA) / (tB - tA), s1 = (1.0f - tA) / (tB - tA);
            if (s0 > s1)
                std::swap(s0, s1);
            sLo = std::max(sLo, s0);
            sHi = std::min(sHi, s1);
        } else if (tA < 0.0f || tA > 1.0f) {
            return Met{false, {}, {}};
        }
        if (sLo > sHi)
            return Met{false, {}, {}};
        float t0 = tA + sLo * (tB - tA), t1 = tA + sHi * (tB - tA);
        if (t0 > t1)
            std::swap(t0, t1);
        return Met{true, {std::clamp(t0, 0.0f, 1.0f), std::clamp(t1, 0.0f, 1.0f)}, {sLo, sHi}};
    }

    // One triangle of the walk; false when the chunk is finished.
    bool Step(Tri* cur, Vec2* C, Vec2* R) {
        Vec3 v[3];
        for (uint32_t i = 0; i < 3; ++i)
            v[i] = World(Cell(cur->box, s_nodeTri[cur->node][i]));
        const Vec3 e[3] = {Sub(v[1], v[0]), Sub(v[2], v[1]), Sub(v[0], v[2])};
        int32_t entry = -1, exit = -1;
        Met met[3];
        // The entry is the edge met earliest along the line and the exit the one met last. When
        // the line starts inside the triangle and leaves it, both are the same edge. The strict
        // comparisons leave ties with the higher-numbered edge.
        for (int32_t i = 2; i >= 0; --i) {
            met[i] = Edge(v[i], e[i], *C, *R);
            if (!met[i].met)
                continue;
            if (entry < 0 || met[i].s.lo < met[entry].s.lo)
                entry = i;
            if (exit < 0 || met[i].s.hi > met[exit].s.hi)
                exit = i;
        }
        // No edge is met, so the rest of the line ends inside this triangle. Its end point is
        // added at the height of the triangle's plane, or at the first vertex's height when the
        // plane has no usable z.
        if (entry < 0) {
            const Vec2 Z{C->x + R->x, C->y + R->y};
            const Vec3 n = Cross(e[0], e[1]);
            const float z =
                n.z != 0.0f ? v[0].z - (n.x * (Z.x - v[0].x) + n.y * (Z.y - v[0].y)) / n.z : v[0].z;
            out->Add(Vec3{Z.x, Z.y, z});
            *R = Vec2{0, 0};
            return false;
        }
        const float ta = met[entry].t.lo;
        out->Add(
            Vec3{v[entry].x + ta * e[entry].x, v[entry].y + ta * e[entry].y, v[entry].z + ta * e[entry].z});
        // C moves to the exit and R shrinks to what is left: leaving at s = 0.25 of 40 units
        // leaves 30. C and R must change together, since C + R is the end of the line.
        const float tb = met[exit].t.hi;
        *C = Vec2{v[exit].x + tb * e[exit].x, v[exit].y + tb * e[exit].y};
        const float s = met[exit].s.hi;
        *R = Vec2{R->x * (1.0f - s), R->y * (1.0f - s)};
        // One unit on, into the next triangle.
        float len2 = R->x * R->x + R->y * R->y;
        // Without this step C would stay on the shared edge, where Locate could return the
        // triangle just left.
        if (len2 > 0.0f) {
            MathFastInvSqrt(&len2);
            const Vec2 u{R->x * len2, R->y * len2};
            *C = Vec2{C->x + u.x, C->y + u.y};
            *R = Vec2{R->x - u.x, R->y - u.y};
        }
        if (C->x < x0 || C->x > x1 || C->y < y0 || C->y > y1)
            return false;
        const Tri next = Locate(*C);
        // Still the same triangle after the extra unit: jumping to the end and zeroing R makes the
        // caller's length test stop, so the walk cannot circle in one triangle.
        if (!(next == *cur)) {
            *cur = next;
            return true;
        }
        *C = Vec2{C->x + R->x, C->y + R->y};
        *R = Vec2{0, 0};
        return true;
    }
};

// One array serves every draping call, so calls must not overlap.
TArray<Vec3>& LineScratch() {
    static TArray<Vec3> s_scratch;
    return s_scratch;
}

}  // namespace TrnSegmentDetail

void TrnSegmentFreeScratch() {
    TrnSegmentDetail::LineScratch().Destroy();
}

bool TrnIntersectSegment(CTerrain* terrain, const Vec3& origin, const Vec3& direction, float* length) {
    TRN_ASSERT(terrain, "terrain");
    ASSERT(length);
    // The length counts multiples of direction, so it is a distance only for a unit vector. A
    // length of 50000 is cut to 40000, and a hit at 0.25 then reports 10000.
    const float l = std::min(*length, TRN_SEGMENT_MAX_LENGTH);
    const Vec3 end{origin.x + direction.x * l, origin.y + direction.y * l, origin.z + direction.z * l};
    float f = 0.0f;
    if (TrnSegmentDetail::SegmentTest(terrain, origin, end, &f) != 2)
        return false;
    *length = f * l;
    return true;
}

bool TrnIntersectSegmentPoints(CTerrain* terrain, const Vec3& start, const Vec3& end, float* fraction) {
    TRN_ASSERT(terrain, "terrain");
    ASSERT(fraction);
    return TrnSegmentDetail::SegmentTest(terrain, start, end, fraction) == 2;
}

// Non-finite ends skip the walk and go straight to the two-point fallback.
bool TrnGetLineVertices(CTerrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* lineVertices) {
    using namespace TrnSegmentDetail;
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    TRN_ASSERT(lineVertices, "lineVertices");
    bool walked = false;
    CGridWalker chunks;
    const bool finite =
        std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y);
    if (finite && terrain->chunkDims.x > 0 && terrain->chunkDims.y > 0) {
        chunks.Init(terrain->mapRect, uint32_t(terrain->chunkDims.x), uint32_t(terrain->chunkDims.y));
        walked = chunks.Start(from, to);
    }
    if (walked) {
        TArray<Vec3>& scratch = LineScratch();
        scratch.Clear();
        // The line starts where the walker enters the map, which differs from the given start when
        // that lies outside.
        const Vec2 P = chunks.Point();
        float z = 0.0f;
        TrnQueryRenderedAltitude(terrain, Circle{P.x, P.y, 0.0f}, &z);
        scratch.Add(Vec3{P.x, P.y, z});
        Vec2 dir{to.x - from.x, to.y - from.y};
        const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        if (length > 0.0f)
            dir = Vec2{dir.x / length, dir.y / length};
        const uint32_t guardMax = 2 * uint32_t(terrain->chunkDims.x + terrain->chunkDims.y) + 4;
        for (uint32_t guard = 0; guard < guardMax; ++guard) {
            const uint32_t cx = chunks.CellX(), cy = chunks.CellY();
            TRN_ASSERT(cx < terrain->chunkGrid.m_gridDimsX, "coord.x < m_gridDims.x");
            TRN_ASSERT(cy < terrain->chunkGrid.m_gridDimsY, "coord.y < m_gridDims.y");
            const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, cx, cy);
            // The update must come before activeBoxMap is read, because the walk has to follow the
            // triangulation as it stands afterwards. A chunk without a record or box map adds no
            // points, and the line runs straight across it.
            if (chunk)
                TrnUpdateForQuery(terrain, chunk, 3);
            if (chunk && chunk->activeBoxMap) {
                Drape drape{terrain,
                            chunk,
                            chunk->originX,
                            chunk->originY - 3072.0f,
                            chunk->originX + 3072.0f,
                            chunk->originY,
                            &scratch};
                Vec2 C = chunks.Point();
                // The remainder reaches to the end of the whole line, not of the chunk; Step stops
                // once C leaves the chunk's rectangle.
                Vec2 R{dir.x * chunks.Remaining(), dir.y * chunks.Remaining()};
                Tri cur = drape.Locate(C);
                uint32_t steps = 0;
                bool goOn;
                // Stops when less than about 3.2 units remain, as the test is on the squared
                // length. The step count comes last in the condition, so it reaches its limit only
                // if the walk would have gone on.
                do {
                    goOn = drape.Step(&cur, &C, &R);
                } while (goOn && R.x * R.x + R.y * R.y >= 10.0f && ++steps < TRN_LINE_MAX_STEPS);
                if (steps >= TRN_LINE_MAX_STEPS)
                    LogMsg(LOG_ERROR, "Terrain line ended after %u steps in chunk (%u, %u).",
                           TRN_LINE_MAX_STEPS, cx, cy);
            }
            if (!chunks.Step())
                break;
        }
        const uint32_t count = scratch.Count();
        if (count <= 2) {
            lineVertices->Append(scratch.Ptr(), count);
        } else {
            // A point is dropped when its successor lies within 0.1 on all three axes, so the
            // later point of a close pair survives. The last point is always kept.
            for (uint32_t i = 0; i + 1 < count; ++i) {
                const Vec3& p = scratch[i];
                const Vec3& q = scratch[i + 1];
                if (std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f || std::fabs(p.z - q.z) > 0.1f)
                    lineVertices->Add(p);
            }
            lineVertices->Add(scratch[count - 1]);
        }
    }
    // The count includes points the list held before the call, so the fallback replaces the
    // contents only when the total is under two. It can apply even when the result is true.
    if (lineVertices->Count() < 2) {
        lineVertices->Clear();
        lineVertices->Add(Vec3{from.x, from.y, 0.0f});
        lineVertices->Add(Vec3{to.x, to.y, 0.0f});
    }
    return walked;
}
