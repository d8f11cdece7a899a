/*
 * Copies the terrain triangles under a circle or a quad into a geoset, and reads surface normals
 * and vertex positions from the height grid. Both builders wrap their outline in a Shape with a
 * bounding rectangle and hand it to Build, which visits the chunks inside the map and the view
 * window. A Collector walks each chunk's boxes and triangles and appends hits to one shared
 * scratch array; the array's hash then decides whether the geoset is replaced. The normal queries
 * skip that machinery, and the disc version falls back on the point version. Heights grow
 * downwards, so normals facing the sky have a negative z.
 */
#include "Engine/Map/Terrain/TrnOverlay.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace TrnOverlayDetail {

// One array serves each build and is created on the first call. Build clears it on entry, so its
// contents last until the next build, and two builds must not run at the same time.
TArray<Vec3>& Scratch() {
    static TArray<Vec3> s_scratch;
    return s_scratch;
}

// The shape under test, in world positions.
struct Shape {
    // Selects the live member: c when true, q when false. The builders leave the other one zeroed.
    bool circle;
    Circle c;
    // Corners in ring order, either winding; edge i runs from q[i] to q[(i + 1) & 3]. The
    // same-side test in InsidePolygon fits a convex ring.
    Vec2 q[4];

    bool Box(float x0, float y0, float x1, float y1) const;
    bool Triangle(const Vec3& a, const Vec3& b, const Vec3& cc) const;
};

// Strictly on the same side of every edge of the polygon, either winding.
bool InsidePolygon(const Vec2* p, uint32_t n, float x, float y) {
    uint32_t pos = 0, neg = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % n];
        // The two halves of a cross product. A point on an edge's line gives l == r and raises
        // neither counter, so it counts as outside. For the square (0,0) (2,0) (2,2) (0,2) and the
        // point (1,1), each of the four edges has l < r, so neg reaches 4.
        const float l = (b.y - a.y) * (x - a.x), r = (y - a.y) * (b.x - a.x);
        pos += l > r;
        neg += l < r;
    }
    return pos == n || neg == n;
}

// A parametric clip of the segment a + t d, t in [0, 1], against the box.
bool SegmentCrossesBox(const Vec2& a, const Vec2& b, float x0, float y0, float x1, float y1) {
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y}, lo[2] = {x0, y0}, hi[2] = {x1, y1};
    for (uint32_t k = 0; k < 2; ++k) {
        // Parallel to this axis: the division below would be by zero, so the fixed coordinate is
        // checked against the slab instead. A segment of zero length takes this path twice and
        // becomes a point-in-box test.
        if (d[k] == 0.0f) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        float ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        // Narrows the part of the segment that lies in both slabs. From (0,0) to (4,2) with a box
        // of x 1..3 and y 0..1, x leaves 0.25..0.75 and y leaves 0.25..0.5, a crossing. With y
        // 1.6..2 the start becomes 0.8, past 0.75, a miss. Mere contact (t0 == t1) counts as a
        // crossing.
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    return true;
}

// A coarse filter for the box walks. The circle is tested as its bounding square, so a box near a
// corner of that square passes though the circle misses it; Leaf sorts this out per triangle,
// while FullResolution keeps such cells. Touching is no overlap here: a circle at x 100 with
// radius 50 against a box from x 150 gives 50 < 50, false.
bool Shape::Box(float x0, float y0, float x1, float y1) const {
    if (circle) {
        const float r = c.radius;
        return std::max(x0 - c.x, -r) < std::min(x1 - c.x, r) &&
               std::max(y0 - c.y, -r) < std::min(y1 - c.y, r);
    }
    // A quad lying within the box is caught here too, because the clip accepts a segment that is
    // wholly inside.
    for (uint32_t i = 0; i < 4; ++i)
        if (SegmentCrossesBox(q[i], q[(i + 1) & 3], x0, y0, x1, y1))
            return true;
    // With no edge in the box, the box is either entirely inside the quad or entirely outside, so
    // one corner settles it.
    return InsidePolygon(q, 4, x1, y1);
}

// The exact test, in the ground plane; z plays no part. The cheap vertex test comes first and the
// edge crossings last.
bool Shape::Triangle(const Vec3& a, const Vec3& b, const Vec3& cc) const {
    const Vec2 t[3] = {{a.x, a.y}, {b.x, b.y}, {cc.x, cc.y}};
    if (circle) {
        const float r2 = c.radius * c.radius;
        for (const Vec2& v : t) {
            const float dx = v.x - c.x, dy = v.y - c.y;
            if (dx * dx + dy * dy < r2)
                return true;
        }
        // Catches a circle that lies within the triangle and so touches neither its vertices nor
        // its edges.
        if (InsidePolygon(t, 3, c.x, c.y))
            return true;
        for (uint32_t i = 0; i < 3; ++i) {
            // The intersection helpers take a start point and a direction, not two end points.
            const Vec2 d{t[(i + 1) % 3].x - t[i].x, t[(i + 1) % 3].y - t[i].y};
            float t1, t2;
            if (MathSegmentCircleIntersect2(c, t[i], d, &t1, &t2))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec2 qd{q[(i + 1) & 3].x - q[i].x, q[(i + 1) & 3].y - q[i].y};
        for (uint32_t j = 0; j < 3; ++j) {
            const Vec2 td{t[(j + 1) % 3].x - t[j].x, t[(j + 1) % 3].y - t[j].y};
            if (MathSegmentsIntersect2(q[i], qd, t[j], td))
                return true;
        }
    }
    // Without crossing edges the two outlines are nested or apart, so one point of each, tested
    // against the other, is enough.
    return InsidePolygon(t, 3, q[0].x, q[0].y) || InsidePolygon(q, 4, t[0].x, t[0].y);
}

// Gathers triangles for one build. The pointers are borrowed from Build and live as long as its
// call. Once full is set, the walks and Build's chunk loops stop.
struct Collector {
    const CTerrain* terrain;
    const Shape* shape;
    TArray<Vec3>* out;
    bool full = false;  // the vertex limit was reached

    // Columns and rows count from the chunk's top left corner, so y falls as row grows. Heights
    // come from the map-wide grid: column 5 of chunk 2 is grid column 69, and column 32 is the
    // first column of the next chunk, which gives neighbours a common edge.
    Vec3 Vertex(const TrnChunk* chunk, uint32_t col, uint32_t row) const {
        return Vec3{chunk->originX + XY_DIST * float(col), chunk->originY - XY_DIST * float(row),
                    terrain->mapMgr.heightGrid.Cell(chunk->coordX * 32 + col, chunk->coordY * 32 + row)};
    }
    void Add(const Vec3& a, const Vec3& b, const Vec3& c) {
        // Checked for a whole triangle, so the mesh is never cut inside one. The limit of 16383 is
        // exactly 5461 triangles; a mesh of just that size is not reported as cut, since full is
        // set only when a further triangle arrives.
        if (out->Count() + 3 > TRN_OVERLAY_MAX_VERTICES) {
            full = true;
            return;
        }
        out->Add(a);
        out->Add(b);
        out->Add(c);
    }
    // The box position counts down from the chunk's top edge, so the box spans y1 - w to y1.
    bool BoxOverlaps(const TrnChunk* chunk, uint32_t box) const {
        const TrnBoxInfo& info = s_boxInfo[box];
        const float x0 = chunk->originX + XY_DIST * float(info.x),
                    y1 = chunk->originY - XY_DIST * float(info.y);
        const float w = XY_DIST * float(info.size);
        return shape->Box(x0, y1 - w, x0 + w, y1);
    }

    // Walks the triangle tree of one unsplit box, where node n has the children 2n + 2 and 2n + 3.
    // A node the shape misses is dropped with everything below it; a hit that is not split goes
    // into the mesh.
    void Leaf(const TrnChunk* chunk, uint32_t box) {
        const TrnBoxInfo& info = s_boxInfo[box];
        // Vertex table positions span a whole chunk, and the shift scales them to the box. In a
        // chunk of 32 cells a box of 8 gets a shift of 5 - 3 = 2, so (16, 32) becomes (4, 8). The
        // size has to be a power of two.
        const uint32_t shift = CHUNK_SIZE_LOG2 - uint32_t(std::countr_zero(uint32_t(info.size)));
        auto vertex = [&](uint16_t v) {
            return Vertex(chunk, info.x + (s_vertexOrder[v].x >> shift),
                          info.y + (s_vertexOrder[v].y >> shift));
        };
        uint16_t stack[64];
        uint32_t depth = 0;
        // Pushed in reverse so that node 0 is handled first. The visiting order must stay fixed,
        // because Build hashes the vertices in the order they were added.
        stack[depth++] = 1;
        stack[depth++] = 0;
        while (depth && !full) {
            const uint16_t n = stack[--depth];
            const Vec3 p0 = vertex(s_nodeTri[n][0]), p1 = vertex(s_nodeTri[n][1]),
                       p2 = vertex(s_nodeTri[n][2]);
            if (!shape->Triangle(p0, p1, p2))
                continue;
            if (TrnChunkBoxIsNodeSplit(chunk->activeBoxMap, box, n)) {
                stack[depth++] = uint16_t(2 * n + 3);
                stack[depth++] = uint16_t(2 * n + 2);
            } else {
                Add(p0, p1, p2);
            }
        }
    }

    // Collects a built chunk at its current level of detail. Box 0 is the whole chunk and box b
    // has the children 4b + 1 to 4b + 4, so box 4 leads to 17..20.
    void Drawn(const TrnChunk* chunk) {
        const TrnChunkBox* map = chunk->activeBoxMap;
        if (!TrnChunkBoxIsSplit(map, 0)) {
            Leaf(chunk, 0);
            return;
        }
        uint16_t stack[64];
        uint32_t depth = 0;
        for (uint32_t k = 4; k >= 1; --k)
            stack[depth++] = uint16_t(k);
        while (depth && !full) {
            const uint16_t b = stack[--depth];
            if (!BoxOverlaps(chunk, b))
                continue;
            // Boxes numbered from TRN_SPLIT_BOXES upwards are taken as leaves without asking the
            // map.
            if (b < TRN_SPLIT_BOXES && TrnChunkBoxIsSplit(map, b)) {
                for (uint32_t k = 4; k >= 1; --k)
                    stack[depth++] = uint16_t(4 * b + k);
            } else {
                Leaf(chunk, b);
            }
        }
    }

    // Collects a chunk that has no box map, down to single cells. It reads just the coordinates
    // and the origin of the chunk, which is why Build can pass one with nothing else filled in.
    void FullResolution(const TrnChunk* chunk) {
        uint16_t stack[64];
        uint32_t depth = 0;
        for (uint32_t k = 4; k >= 1; --k)
            stack[depth++] = uint16_t(k);
        while (depth && !full) {
            const uint16_t b = stack[--depth];
            if (!BoxOverlaps(chunk, b))
                continue;
            const TrnBoxInfo& info = s_boxInfo[b];
            if (info.size >= 2) {
                for (uint32_t k = 4; k >= 1; --k)
                    stack[depth++] = uint16_t(4 * b + k);
                continue;
            }
            // The cell is cut from its top right to its bottom left corner, the same diagonal that
            // TrnQueryPointNormal uses.
            const Vec3 a = Vertex(chunk, info.x, info.y), bb = Vertex(chunk, info.x + 1, info.y),
                       c = Vertex(chunk, info.x, info.y + 1), d = Vertex(chunk, info.x + 1, info.y + 1);
            Add(a, bb, c);
            Add(d, bb, c);
        }
    }
};

// The bounds must enclose the shape, since they alone choose the chunks to visit; the shape is
// then tested inside those chunks.
bool Build(CTerrain* terrain, const Shape& shape, Rect bounds, HGrGeoset* geoset, uint32_t* fingerprint,
           uint32_t* changed) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT(geoset && fingerprint && changed);
    TArray<Vec3>& scratch = Scratch();
    scratch.Clear();
    const Rect& m = terrain->mapRect;
    // Non-finite shapes (fmax and fmin would drop a NaN) give no geometry.
    const bool finiteShape = std::isfinite(bounds.x0) && std::isfinite(bounds.y0) &&
                             std::isfinite(bounds.x1) && std::isfinite(bounds.y1);
    bounds = Rect{std::fmax(bounds.x0, m.x0), std::fmax(bounds.y0, m.y0), std::fmin(bounds.x1, m.x1),
                  std::fmin(bounds.y1, m.y1)};
    if (finiteShape && bounds.x1 > bounds.x0 && bounds.y1 > bounds.y0) {
        // The window never reaches past the grid, but a stale one must not index beyond it.
        const TrnChunkRect w{terrain->update.viewRect.x0, terrain->update.viewRect.y0,
                             std::min(terrain->update.viewRect.x1, uint32_t(terrain->chunkDims.x)),
                             std::min(terrain->update.viewRect.y1, uint32_t(terrain->chunkDims.y))};
        // A chunk is 32 cells of 96 units, 3072 in all. Offsets of 4000 to 7000 from the left edge
        // give floor 1 and ceiling 3, so chunks 1 and 2. Rows count from the top edge, hence
        // bounds.y1 yields the first row. Where the view window lies elsewhere, start reaches end
        // and the loops do nothing.
        const uint32_t cx0 = std::max(MathFloorToUnsigned((bounds.x0 - m.x0) / 3072.0f), w.x0);
        const uint32_t cy0 = std::max(MathFloorToUnsigned((m.y1 - bounds.y1) / 3072.0f), w.y0);
        const uint32_t cx1 = std::min(MathCeilToUnsigned((bounds.x1 - m.x0) / 3072.0f), w.x1);
        const uint32_t cy1 = std::min(MathCeilToUnsigned((m.y1 - bounds.y0) / 3072.0f), w.y1);
        Collector collect{terrain, &shape, &scratch};
        TrnChunk fake{};
        for (uint32_t cy = cy0; cy < cy1 && !collect.full; ++cy) {
            for (uint32_t cx = cx0; cx < cx1 && !collect.full; ++cx) {
                const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, cx, cy);
                if (chunk)
                    TrnUpdateForQuery(terrain, chunk, 3);
                // The box map is read after the update above, which may change it; keep that
                // order.
                if (chunk && chunk->activeBoxMap) {
                    collect.Drawn(chunk);
                } else {
                    fake.coordX = cx;
                    fake.coordY = cy;
                    TrnChunkSetOrigin(&fake, cx, cy, m);
                    collect.FullResolution(&fake);
                }
            }
        }
        // A cut mesh is still built and reported as held.
        if (collect.full)
            LogMsg(LOG_ERROR, "Terrain overlay cut at %u vertices.", TRN_OVERLAY_MAX_VERTICES);
    }
    const uint32_t count = scratch.Count();
    if (!count) {
        if (*geoset)
            HandleClose(reinterpret_cast<HandleRec*>(*geoset));
        *geoset = nullptr;
        *fingerprint = 0;
        *changed = 1;
        return false;
    }
    const uint32_t print = HashBytes(scratch.Ptr(), count * uint32_t(sizeof(Vec3))) ^ count;
    // The handle is checked as well as the hash, so a caller whose geoset is null gets a mesh even
    // if the fingerprint matches.
    if (*geoset && print == *fingerprint) {
        *changed = 0;
        return true;
    }
    *fingerprint = print;
    if (*geoset)
        HandleClose(reinterpret_cast<HandleRec*>(*geoset));
    // The index buffer is padded to an even length: 9 vertices give 10 entries, 0 to 8 and a spare
    // 0, while the count passed on stays 9. The vertex limit keeps each index within 16 bits. The
    // buffer is not freed here, as GR_GEOSET_OWN_INDICES goes along with it.
    const uint32_t even = (count + 1) & ~1u;
    uint16_t* indices = static_cast<uint16_t*>(ALLOC(even * sizeof(uint16_t)));
    for (uint32_t i = 0; i < even; ++i)
        indices[i] = uint16_t(i < count ? i : 0);
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, scratch.Ptr(), count, indices, GR_GEOSET_OWN_INDICES);
    *changed = 1;
    return true;
}

}  // namespace TrnOverlayDetail

void TrnOverlayFreeScratch() {
    TrnOverlayDetail::Scratch().Destroy();
}

bool TrnBuildCircleGeometry(CTerrain* terrain, const Circle& circle, HGrGeoset* geoset, uint32_t* fingerprint,
                            uint32_t* changed) {
    TrnOverlayDetail::Shape shape{true, circle, {}};
    const float r = circle.radius;
    // A zero (or bad) radius gives an empty bounding square.
    const Rect bounds =
        r > 0.0f ? Rect{circle.x - r, circle.y - r, circle.x + r, circle.y + r} : Rect{0, 0, 0, 0};
    // An infinite radius or a non-finite centre ends up in the bounds, where Build's finite check
    // turns it into no geometry.
    return TrnOverlayDetail::Build(terrain, shape, bounds, geoset, fingerprint, changed);
}

bool TrnBuildQuadGeometry(CTerrain* terrain, const TrnQuad& quad, HGrGeoset* geoset, uint32_t* fingerprint,
                          uint32_t* changed) {
    TrnOverlayDetail::Shape shape{false, {}, {}};
    Rect bounds{quad.corners[0].x, quad.corners[0].y, quad.corners[0].x, quad.corners[0].y};
    for (uint32_t i = 0; i < 4; ++i) {
        shape.q[i] = quad.corners[i];
        bounds.x0 = std::fmin(bounds.x0, quad.corners[i].x);
        bounds.y0 = std::fmin(bounds.y0, quad.corners[i].y);
        bounds.x1 = std::fmax(bounds.x1, quad.corners[i].x);
        bounds.y1 = std::fmax(bounds.y1, quad.corners[i].y);
    }
    // The fmin and fmax above ignore a NaN, so one bad corner would leave finite bounds made from
    // the others. Spoiling the whole rectangle makes Build reject the quad.
    for (const Vec2& c : quad.corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            bounds = Rect{NAN, NAN, NAN, NAN};
    return TrnOverlayDetail::Build(terrain, shape, bounds, geoset, fingerprint, changed);
}

namespace {

// MathFastInvSqrt turns the squared length into its inverse root in place. The vector must not be
// zero; callers pass one with a fixed z or check the sum first.
void Normalize(const Vec3& v, Vec3* out) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastInvSqrt(&scale);
    *out = Vec3{v.x * scale, v.y * scale, v.z * scale};
}

}  // namespace

void TrnQueryPointNormal(const CTerrain* terrain, const Vec2& point, Vec3* normal) {
    ASSERT(terrain && normal);
    const Rect& m = terrain->mapRect;
    // Clamped into the map so that the far edges read the last cell, not past the grid.
    const float lx =
        std::isfinite(point.x) ? std::clamp(point.x - m.x0, 0.0f, float(terrain->dims.x) * XY_DIST) : 0.0f;
    const float ly =
        std::isfinite(point.y) ? std::clamp(m.y1 - point.y, 0.0f, float(terrain->dims.y) * XY_DIST) : 0.0f;
    // On the far edge the division gives one chunk too many. With 64 cells, lx = 6144 gives chunk
    // 2, held to 1, and then column 32, held to 31, which leaves fx at 96, the right side of the
    // last cell.
    const uint32_t chunkX = std::min(MathFloorToUnsigned(lx / 3072.0f), uint32_t(terrain->chunkDims.x - 1));
    const uint32_t chunkY = std::min(MathFloorToUnsigned(ly / 3072.0f), uint32_t(terrain->chunkDims.y - 1));
    const float chunkX0 = float(chunkX) * 3072.0f, chunkTop = float(chunkY) * 3072.0f;
    const uint32_t col = std::min(MathFloorToUnsigned((lx - chunkX0) / XY_DIST), 31u);
    const uint32_t row = std::min(MathFloorToUnsigned((ly - chunkTop) / XY_DIST), 31u);
    const float fx = lx - (chunkX0 + XY_DIST * float(col)), fy = ly - (chunkTop + XY_DIST * float(row));
    const uint32_t x = chunkX * 32 + col, y = chunkY * 32 + row;
    const auto& h = terrain->mapMgr.heightGrid;
    const float hA = h.Cell(x, y), hB = h.Cell(x + 1, y), hC = h.Cell(x, y + 1), hD = h.Cell(x + 1, y + 1);
    // The cross product of two cell edges, 96 units long in the plane, hence z = -(96 * 96). Past
    // the diagonal the triangle B, D, C applies, otherwise A, B, C. With hA = hC = 0 and hB = -96
    // the ground rises towards +x and the result (-9216, 0, -9216) leans towards -x.
    const Vec3 n = fx + fy > XY_DIST ? Vec3{96.0f * (hD - hC), 96.0f * (hB - hD), -9216.0f}
                                     : Vec3{96.0f * (hB - hA), 96.0f * (hA - hC), -9216.0f};
    Normalize(n, normal);
}

void TrnQueryNormal(const TrnNormalQuery& query) {
    CTerrain* terrain = query.terrain;
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT(query.normal);
    const Circle& c = query.circle;
    const Vec2 centre{c.x, c.y};
    // A negative or non-finite radius from game data acts as a point.
    if (!(c.radius >= XY_DIST) || !std::isfinite(c.radius) || !std::isfinite(c.x) || !std::isfinite(c.y)) {
        TrnQueryPointNormal(terrain, centre, query.normal);
        return;
    }
    const Rect& m = terrain->mapRect;
    const float r = c.radius;
    const float X0 = std::fmax(c.x - r, m.x0), X1 = std::fmin(c.x + r, m.x1);
    const float Y0 = std::fmax(c.y - r, m.y0), Y1 = std::fmin(c.y + r, m.y1);
    if (!(X0 < X1 && Y0 < Y1)) {
        TrnQueryPointNormal(terrain, centre, query.normal);
        return;
    }
    const uint32_t dx = terrain->dims.x, dy = terrain->dims.y;
    // Starts at 1 because the slope below reads the neighbours x - 1 and y - 1.
    const uint32_t x0 = std::max(MathFloorToUnsigned((X0 - m.x0) / XY_DIST), 1u);
    const uint32_t y0 = std::max(MathFloorToUnsigned((m.y1 - Y1) / XY_DIST), 1u);
    uint32_t x1 = std::min(MathCeilToUnsigned((X1 - m.x0) / XY_DIST), dx);
    uint32_t y1 = std::min(MathCeilToUnsigned((m.y1 - Y0) / XY_DIST), dy);
    if (x1 == dx)
        --x1;
    if (y1 == dy)
        --y1;
    const auto& h = terrain->mapMgr.heightGrid;
    Vec3 sum{0, 0, 0};
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const float vx = m.x0 + XY_DIST * float(x) - c.x, vy = m.y1 - XY_DIST * float(y) - c.y;
            // The weight is 1 at the centre and falls to 0 at the rim: with radius 192, a vertex
            // 96 away gets 1 - 9216 / 36864 = 0.75.
            const float w = 1.0f - (vx * vx + vy * vy) / (r * r);
            if (w < 0.0f)
                continue;
            Vec3 n;
            // The slope is taken across both neighbours, 192 units apart, so z is -(192 * 192).
            // Row y - 1 lies at the larger world y, which sets the order of the second difference.
            Normalize(Vec3{192.0f * (h.Cell(x + 1, y) - h.Cell(x - 1, y)),
                           192.0f * (h.Cell(x, y - 1) - h.Cell(x, y + 1)), -36864.0f},
                      &n);
            sum.x += w * n.x;
            sum.y += w * n.y;
            sum.z += w * n.z;
        }
    }
    // Nothing counted (every vertex on or outside the rim): the zero sum has no direction.
    if (sum.x == 0.0f && sum.y == 0.0f && sum.z == 0.0f) {
        TrnQueryPointNormal(terrain, centre, query.normal);
        return;
    }
    // The sum is not divided by the total weight, since only its direction matters.
    Normalize(sum, query.normal);
}

bool TrnGetVertices(const CTerrain* terrain, const TrnVertexRect& rect, TArray<Vec3>* vertices) {
    TRN_ASSERT(terrain, "terrain");
    TRN_ASSERT(vertices, "vertexRect");
    // The ends are exclusive, and a map of dims cells has dims + 1 vertices along each axis.
    const uint32_t x1 = std::min(rect.x1, terrain->dims.x + 1), y1 = std::min(rect.y1, terrain->dims.y + 1);
    // Must come before the reservation: the unsigned differences there would wrap for an empty or
    // reversed rectangle.
    if (rect.x0 >= x1 || rect.y0 >= y1)
        return false;
    const Rect& m = terrain->mapRect;
    vertices->ReserveAdd((x1 - rect.x0) * (y1 - rect.y0));
    for (uint32_t y = rect.y0; y < y1; ++y)
        for (uint32_t x = rect.x0; x < x1; ++x)
            vertices->Add(Vec3{m.x0 + XY_DIST * float(x), m.y1 - XY_DIST * float(y),
                               terrain->mapMgr.heightGrid.Cell(x, y)});
    return true;
}
