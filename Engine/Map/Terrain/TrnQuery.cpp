/*
 * Answers altitude, normal, vertex and light map queries on the terrain. Altitude queries shift
 * triangles so that the disc's centre is the origin, then keep the smallest z met, since smaller z
 * is higher ground. TrnQueryAltitude tests full-resolution cells, while TrnQueryRenderedAltitude
 * walks the box and triangle trees of existing chunks and uses cells for the others. Both take
 * their ranges from TrnCircleToVertexRect and leave the contact test to TrnDiscTestTriangle. The
 * remaining functions convert between world positions and grid indices, with rows counted down
 * from the map's top edge.
 */
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Os/Assert.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Starting value for the minimum searches: the first real height replaces it.
constexpr float INF = std::numeric_limits<float>::infinity();

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Finds where an edge meets the circle of radius r around the origin and lowers zEdge to the
// smallest z there. s is the start and e the direction, not the end point. zEdge is left alone
// when nothing is met.
bool EdgeTest(const Vec3& s, const Vec3& e, float r, float* zEdge) {
    const float r2 = r * r;
    const Vec3 t{s.x + e.x, s.y + e.y, s.z + e.z};
    // Both ends inside means the whole edge is inside, and as z is linear along it, the smaller
    // end value is the minimum.
    if (s.x * s.x + s.y * s.y < r2 && t.x * t.x + t.y * t.y < r2) {
        *zEdge = std::fmin(*zEdge, std::fmin(s.z, t.z));
        return true;
    }
    // Coefficients of a t² + b t + c = 0, which is |s + t e|² = r² in the ground plane. For s =
    // (-5, 0, 0), e = (10, 0, 10) and r = 3 they are 100, -100 and 16; the roots 0.8 and 0.2 give
    // z 8 and 2, so zEdge becomes 2.
    const float a = e.x * e.x + e.y * e.y, b = 2.0f * (s.x * e.x + s.y * e.y), c = s.x * s.x + s.y * s.y - r2;
    const float disc = b * b - 4.0f * a * c;
    // The edge's line passes the circle without touching it.
    if (disc < 0.0f)
        return false;
    const float q = std::sqrt(disc);
    float t1, t2;
    // No extent in the plane, so dividing by 2a is impossible. What remains is b t + c = 0; the
    // sign choice makes the divisor -2b, giving t = -c / b. If b is 0 too, the quotient is
    // infinite or NaN and fails the range check. The -1 keeps the second root out of range.
    if (a == 0.0f) {
        const float qq = b > 0.0f ? -q : q;
        t1 = 2.0f * c / (qq - b);
        t2 = -1.0f;
    } else {
        t1 = (q - b) / (2.0f * a);
        t2 = (-b - q) / (2.0f * a);
    }
    bool met = false;
    for (float t0 : {t1, t2}) {
        // Roots beyond 0..1 belong to the edge's extension, not to the edge itself.
        if (t0 >= 0.0f && t0 <= 1.0f) {
            *zEdge = std::fmin(*zEdge, s.z + t0 * e.z);
            met = true;
        }
    }
    return met;
}

// Whether point q lies inside the (clockwise) triangle.
bool Inside(const Vec3 p[3], float qx, float qy) {
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % 3];
        const float ex = b.x - a.x, ey = b.y - a.y, dx = qx - a.x, dy = qy - a.y;
        // A positive cross product puts the point left of the edge, which is outside for clockwise
        // corners. Points on an edge count as inside.
        if (ex * dy - ey * dx > 0.0f)
            return false;
    }
    return true;
}

float Height(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.heightGrid.Cell(x, y);
}

// Both triangles of every cell of the chunk inside the cell rectangle.
bool GridTestChunk(const CTerrain* terrain, uint32_t cx, uint32_t cy, const TrnVertexRect& cells,
                   const Circle& c, uint32_t mode, float* altitude, Vec3* normalSum) {
    bool found = false;
    // Cuts the cell range down to this chunk, so a caller looping over chunks tests each cell
    // once. With cells 20 to 40, chunk 1 handles 32 to 40 and chunk 0 handles 20 to 32.
    const uint32_t x0 = std::max(cx * 32, cells.x0), x1 = std::min(cx * 32 + 32, cells.x1);
    const uint32_t y0 = std::max(cy * 32, cells.y0), y1 = std::min(cy * 32 + 32, cells.y1);
    const Rect& m = terrain->mapRect;
    for (uint32_t r = y0; r < y1; ++r) {
        for (uint32_t col = x0; col < x1; ++col) {
            // x and y are relative to the disc's centre, as the triangle test expects, while z
            // stays a world height.
            auto corner = [&](uint32_t i, uint32_t j) {
                return Vec3{m.x0 + XY_DIST * float(i) - c.x, m.y1 - XY_DIST * float(j) - c.y,
                            Height(terrain, i, j)};
            };
            const Vec3 a = corner(col, r), b = corner(col + 1, r), cc = corner(col, r + 1),
                       d = corner(col + 1, r + 1);
            // The corners go clockwise, as Inside requires. The |= evaluates both calls regardless
            // of the first result, which matters because each may lower the altitude.
            found |= TrnDiscTestTriangle(a, b, cc, c.radius, mode, altitude, normalSum);
            found |= TrnDiscTestTriangle(b, d, cc, c.radius, mode, altitude, normalSum);
        }
    }
    return found;
}

bool Finite(const Circle& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.radius);
}

}  // namespace

// Tests a triangle, given relative to the disc's centre, against a disc of radius r. With mode 0
// it reports contact alone; the mode bits add work on the two outputs, so a pointer may be null
// when its bit is clear. Outputs accumulate over calls: altitude is only ever lowered and
// normalSum added to, and a miss changes neither.
bool TrnDiscTestTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, float r, uint32_t mode,
                         float* altitude, Vec3* normalSum) {
    const Vec3 p[3] = {p0, p1, p2};
    float zEdge = INF;
    bool met = false;
    for (uint32_t i = 0; i < 3; ++i)
        met |= EdgeTest(p[i], Sub(p[(i + 1) % 3], p[i]), r, &zEdge);
    bool whole = false;
    // EdgeTest also reports an edge with both ends in the disc, so a triangle wholly within it
    // arrives with met set. With no edge met, the usual cases are a disc lying within the triangle
    // or one apart from it, and the centre point tells them apart.
    if (!met) {
        for (const Vec3& v : p)
            whole |= v.x * v.x + v.y * v.y < r * r;
        if (whole) {
            if (mode & TRN_DISC_ALTITUDE)
                *altitude = std::fmin(*altitude, std::fmin(p0.z, std::fmin(p1.z, p2.z)));
        } else if (!Inside(p, 0.0f, 0.0f)) {
            return false;
        }
    }
    if ((mode & TRN_DISC_ALTITUDE) && !whole) {
        *altitude = std::fmin(*altitude, zEdge);
        Vec3 n = Cross(Sub(p2, p1), Sub(p0, p1));
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = Vec3{n.x / len, n.y / len, n.z / len};
        const float d = -(n.x * p0.x + n.y * p0.y + n.z * p0.z);
        // A level triangle has no slope direction and h would be 0, so that case takes the height
        // of p0 instead.
        if (n.x != 0.0f || n.y != 0.0f) {
            const float h = std::sqrt(n.x * n.x + n.y * n.y);
            // On a tilted plane the extreme heights over the disc lie on the rim, along the
            // normal's horizontal part and opposite to it. For a unit normal (-0.6, 0, -0.8)
            // through the origin and r = 10, the candidates are z = 7.5 at x = -10 and z = -7.5 at
            // x = 10; the second is higher ground and is taken.
            const float qx = r * n.x / h, qy = r * n.y / h;
            const float za = -(n.x * qx + n.y * qy + d) / n.z, zb = -(-n.x * qx - n.y * qy + d) / n.z;
            const bool first = za < zb;
            const float sx = first ? qx : -qx, sy = first ? qy : -qy, z = first ? za : zb;
            // The rim point counts only where the triangle really covers it. With no edge met the
            // disc lies within the triangle, so no check is needed.
            if (!met || Inside(p, sx, sy))
                *altitude = std::fmin(*altitude, z);
        } else {
            *altitude = std::fmin(*altitude, p0.z);
        }
    }
    if (mode & TRN_DISC_NORMAL) {
        // Each normal is scaled to unit length before it is added, so triangles count equally
        // whatever their area or their overlap with the disc.
        const Vec3 n = Cross(Sub(p2, p1), Sub(p0, p1));
        float scale = n.x * n.x + n.y * n.y + n.z * n.z;
        MathFastInvSqrt(&scale);
        normalSum->x += n.x * scale;
        normalSum->y += n.y * scale;
        normalSum->z += n.z * scale;
    }
    return true;
}

// Turns a circle into half-open ranges of cells and of chunks, clipped to the map. Returns false
// with both outputs untouched when the circle misses the map.
bool TrnCircleToVertexRect(const CTerrain* terrain, const Circle& circle, TrnVertexRect* cells,
                           TrnVertexRect* chunks) {
    const Rect& m = terrain->mapRect;
    // A radius under 1 is raised so that a point still spans some area. The altitude queries apply
    // the same minimum to their own copy, which keeps range and triangle tests in agreement.
    const float r = circle.radius < 1.0f ? 1.0f : circle.radius;
    const float X0 = std::fmax(circle.x - r, m.x0), X1 = std::fmin(circle.x + r, m.x1);
    const float Y0 = std::fmax(circle.y - r, m.y0), Y1 = std::fmin(circle.y + r, m.y1);
    if (!(X0 < X1 && Y0 < Y1))
        return false;
    // On a map starting at x 0, a circle at x 1000 with radius 100 spans 900 to 1100: floor(9.4) =
    // 9 and ceil(11.5) = 12, so cells 9 to 11. For the chunk range the end is rounded up: 12 gives
    // 43 >> 5 = 1, and 33 would give 2.
    cells->x0 = MathFloorToUnsigned((X0 - m.x0) / XY_DIST);
    // The larger world y gives the smaller row.
    cells->y0 = MathFloorToUnsigned((m.y1 - Y1) / XY_DIST);
    cells->x1 = MathCeilToUnsigned((X1 - m.x0) / XY_DIST);
    cells->y1 = MathCeilToUnsigned((m.y1 - Y0) / XY_DIST);
    *chunks = TrnVertexRect{cells->x0 >> 5, cells->y0 >> 5, (cells->x1 + 31) >> 5, (cells->y1 + 31) >> 5};
    return true;
}

bool TrnQueryAltitude(const TrnAltitudeQuery& query) {
    ASSERT(query.terrain);
    const CTerrain* terrain = query.terrain;
    Circle c = query.circle;
    TrnVertexRect cells, chunks;
    // Non-finite game data misses instead of failing the radius check.
    if (!Finite(c) || (ASSERT(c.radius >= 0), false) || !TrnCircleToVertexRect(terrain, c, &cells, &chunks)) {
        *query.altitude = 0.0f;
        return false;
    }
    c.radius = c.radius < 1.0f ? 1.0f : c.radius;
    // The normal is optional; without it the triangle test never touches the sum.
    const uint32_t mode = TRN_DISC_ALTITUDE | (query.normal ? TRN_DISC_NORMAL : 0);
    float altitude = INF;
    Vec3 sum{0, 0, 0};
    bool found = false;
    for (uint32_t cy = chunks.y0; cy < chunks.y1; ++cy)
        for (uint32_t cx = chunks.x0; cx < chunks.x1; ++cx)
            found |= GridTestChunk(terrain, cx, cy, cells, c, mode, &altitude, &sum);
    if (query.normal) {
        if (found) {
            // Each term has a negative z, because the cells are wound clockwise, so the sum cannot
            // cancel out to zero.
            float scale = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
            MathFastInvSqrt(&scale);
            *query.normal = Vec3{sum.x * scale, sum.y * scale, sum.z * scale};
        } else {
            *query.normal = Vec3{0, 0, 0};
        }
    }
    // With this flag, ground below level 0 (z > 0) is answered as a flat surface at 0 facing up.
    // It also covers a search that found no triangle, since altitude is then still infinite: the
    // query returns true with 0.
    if ((terrain->flags & 0x1) && altitude > 0.0f) {
        *query.altitude = 0.0f;
        if (query.normal)
            *query.normal = Vec3{0.0f, 0.0f, -1.0f};
        return true;
    }
    *query.altitude = found ? altitude : 0.0f;
    return found;
}

namespace {

// Walks one leaf box's bintree: split triangles by contact, unsplit ones for the altitude.
bool WalkLeafTriangles(const CTerrain* terrain, const TrnChunk* chunk, uint32_t box, const Circle& c,
                       float* altitude) {
    const TrnBoxInfo& info = s_boxInfo[box];
    // Scales table positions, which span a whole chunk, down to this box: in a chunk of 32 cells a
    // box of 16 halves them.
    const uint32_t shift = CHUNK_SIZE_LOG2 - uint32_t(std::countr_zero(uint32_t(info.size)));
    // The box's top left corner in the map-wide height grid.
    const uint32_t gx = chunk->coordX * 32 + info.x, gy = chunk->coordY * 32 + info.y;
    const Rect& m = terrain->mapRect;
    auto vertex = [&](uint16_t v) {
        const uint32_t x = gx + (s_vertexOrder[v].x >> shift), y = gy + (s_vertexOrder[v].y >> shift);
        return Vec3{m.x0 + XY_DIST * float(x) - c.x, m.y1 - XY_DIST * float(y) - c.y, Height(terrain, x, y)};
    };
    uint16_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    bool found = false;
    while (depth) {
        const uint16_t n = stack[--depth];
        const Vec3 p0 = vertex(s_nodeTri[n][0]), p1 = vertex(s_nodeTri[n][1]), p2 = vertex(s_nodeTri[n][2]);
        if (TrnChunkBoxIsNodeSplit(chunk->activeBoxMap, box, n)) {
            // Mode 0, because a split triangle is not drawn itself and its height must not count.
            // Contact depends on x and y alone, so the different heights of its children cannot
            // make this test skip them wrongly.
            if (TrnDiscTestTriangle(p0, p1, p2, c.radius, 0, altitude, nullptr)) {
                stack[depth++] = uint16_t(2 * n + 3);
                stack[depth++] = uint16_t(2 * n + 2);
            }
        } else {
            found |= TrnDiscTestTriangle(p0, p1, p2, c.radius, TRN_DISC_ALTITUDE, altitude, nullptr);
        }
    }
    return found;
}

// Descends the chunk's box tree with the disc, taking covered boxes whole, skipping those out of
// reach and passing unsplit ones to WalkLeafTriangles. The chunk must have been updated
// beforehand, since its box map is read as it stands.
bool WalkChunk(const CTerrain* terrain, const TrnChunk* chunk, const Circle& c, float* altitude) {
    const TrnChunkBox* map = chunk->activeBoxMap;
    uint16_t stack[64];
    uint32_t depth = 0;
    bool found = false;
    // An unsplit chunk is a single leaf, box 0, so there is no box walk.
    if (!TrnChunkBoxIsSplit(map, 0))
        return WalkLeafTriangles(terrain, chunk, 0, c, altitude);
    for (uint32_t k = 4; k >= 1; --k)
        stack[depth++] = uint16_t(k);
    const float r2 = c.radius * c.radius;
    while (depth) {
        const uint16_t b = stack[--depth];
        const TrnBoxInfo& info = s_boxInfo[b];
        const float x0 = chunk->originX + XY_DIST * float(info.x) - c.x;
        const float y0 = chunk->originY - XY_DIST * float(info.y) - c.y;
        const float w = XY_DIST * float(info.size);
        // The box hangs down from its top left corner, hence y0 - w for the lower edge.
        const float xs[2] = {x0, x0 + w}, ys[2] = {y0, y0 - w};
        uint32_t inside = 0;
        for (float x : xs)
            for (float y : ys)
                inside += x * x + y * y < r2;
        // A disc is convex, so four corners inside mean that the whole box is inside.
        if (inside == 4) {
            // Covered: the box's highest sample is the answer for all of it.
            float peak;
            const uint32_t gx = chunk->coordX * 32 + info.x, gy = chunk->coordY * 32 + info.y;
            // A box of one cell takes the highest of its own four corners rather than a stored
            // peak.
            if (info.size == 1) {
                peak = std::fmin(std::fmin(Height(terrain, gx, gy), Height(terrain, gx + 1, gy)),
                                 std::fmin(Height(terrain, gx, gy + 1), Height(terrain, gx + 1, gy + 1)));
            } else {
                // The peak is stored as a vertex table index. Its position is relative to the
                // chunk, so unlike in the leaf walk neither the shift nor the box offset applies.
                const uint16_t v = reinterpret_cast<const uint16_t*>(chunk->m_peakField)[b];
                peak = Height(terrain, chunk->coordX * 32 + s_vertexOrder[v].x,
                              chunk->coordY * 32 + s_vertexOrder[v].y);
            }
            *altitude = std::fmin(*altitude, peak);
            found = true;
            continue;
        }
        // Compares the box with the disc's bounding square. Boxes that touch just the square's
        // corners get through and are rejected later by the triangle tests. A corner inside the
        // disc already proves contact.
        if (!inside && !(x0 < c.radius && x0 + w > -c.radius && y0 > -c.radius && y0 - w < c.radius))
            continue;
        if (TrnChunkBoxIsSplit(map, b)) {
            for (uint32_t k = 4; k >= 1; --k)
                stack[depth++] = uint16_t(4 * b + k);
        } else {
            found |= WalkLeafTriangles(terrain, chunk, b, c, altitude);
        }
    }
    return found;
}

}  // namespace

// Like TrnQueryAltitude, but measured on the triangles of each chunk's current level of detail,
// and without a normal. It may update chunks on the way, so the terrain is not const.
bool TrnQueryRenderedAltitude(CTerrain* terrain, const Circle& circle, float* altitude) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    Circle c = circle;
    TrnVertexRect cells, chunks;
    if (!Finite(c) || (TRN_ASSERT(c.radius >= 0, "circle.radius >= 0"), false) ||
        !TrnCircleToVertexRect(terrain, c, &cells, &chunks)) {
        *altitude = 0.0f;
        return false;
    }
    c.radius = c.radius < 1.0f ? 1.0f : c.radius;
    // Both stacks are taken before the loops and given back in reverse order after them. A return
    // added in between would skip the release.
    TrnStackAlloc(0);
    TrnStackAlloc(1);
    float result = INF;
    bool found = false;
    for (uint32_t cy = chunks.y0; cy < chunks.y1; ++cy) {
        for (uint32_t cx = chunks.x0; cx < chunks.x1; ++cx) {
            const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, cx, cy);
            if (!chunk) {
                // No chunk here, so its part of the cell range is tested at full resolution.
                found |= GridTestChunk(terrain, cx, cy, cells, c, TRN_DISC_ALTITUDE, &result, nullptr);
                continue;
            }
            // Has to precede WalkChunk, which reads the box map this call may change.
            TrnUpdateForQuery(terrain, chunk, 3);
            found |= WalkChunk(terrain, chunk, c, &result);
        }
    }
    TrnStackFree(1);
    TrnStackFree(0);
    // Same rule as in TrnQueryAltitude: ground below level 0, or no triangle found, is answered
    // with 0 and true.
    if ((terrain->flags & 0x1) && result > 0.0f) {
        *altitude = 0.0f;
        return true;
    }
    *altitude = found ? result : 0.0f;
    return found;
}

// Element 0 is a chunk, 32 cells of 96 units or 3072 a side, and element 1 a single cell.
void TrnGetElementSize(TrnElementSize* out, uint32_t element) {
    switch (element) {
        case 0:
            *out = TrnElementSize{3072.0f, 3072.0f};
            break;
        case 1:
            *out = TrnElementSize{96.0f, 96.0f};
            break;
        default:
            ASSERT_NO_CASE(element);
    }
}

// The ends are exclusive: 64 cells have 65 vertices, numbered 0 to 64.
void TrnGetVertexRect(TrnVertexRect* out, const CTerrain* terrain) {
    *out = TrnVertexRect{0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

// Finds the nearest grid vertex, accepting positions up to half a cell outside the map. An offset
// of 143 gives vertex 1 and 145 gives vertex 2. coord is not written on failure.
bool TrnGetVertexCoord(const CTerrain* terrain, const Vec2& position, TrnVertexCoord* coord) {
    ASSERT(coord);
    const float dx = position.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - position.y;
    // The negated form also turns away a NaN position.
    if (!(dx >= -48.0f && dy >= -48.0f && dx < float(terrain->dims.x) * 96.0f + 48.0f &&
          dy < float(terrain->dims.y) * 96.0f + 48.0f))
        return false;
    // Exactly 48 units outside rounds half a cell away from the grid: clamp to the edge vertex.
    const int32_t x = MathRoundToInt(dx / 96.0f), y = MathRoundToInt(dy / 96.0f);
    coord->x = uint32_t(std::clamp<int32_t>(x, 0, int32_t(terrain->dims.x)));
    coord->y = uint32_t(std::clamp<int32_t>(y, 0, int32_t(terrain->dims.y)));
    return true;
}

// Moves the rectangle so that its centre sits on a multiple of 96, then converts it to a vertex
// range with exclusive ends. Because the centre snaps first, the extent in vertices does not
// flicker as the rectangle slides.
bool TrnGetVertexRectOfWorldRect(const CTerrain* terrain, const Rect& w, uint32_t alignment,
                                 TrnVertexRect* out, TrnVertexCoord* centreVertex,
                                 TrnVertexCoord* vertexCount) {
    ASSERT(terrain);
    ASSERT(out);
    TRN_ASSERT(w.x1 >= w.x0, "worldRect.x1 >= worldRect.x0");
    TRN_ASSERT(w.y1 >= w.y0, "worldRect.y1 >= worldRect.y0");
    TRN_ASSERT(std::popcount(alignment) == 1, "MathBitCount(alignment) == 1");
    const Rect& m = terrain->mapRect;
    const float hx = (w.x1 - w.x0) / 2.0f, hy = (w.y1 - w.y0) / 2.0f;
    const float cx = float(MathRoundToInt((w.x0 + hx) / 96.0f)) * 96.0f;
    const float cy = float(MathRoundToInt((w.y0 + hy) / 96.0f)) * 96.0f;
    if (vertexCount) {
        // Counted before clipping and alignment, so it can exceed the size of out, and it is
        // filled in even when the function returns false. A width of 960 centred on 0 gives 5 -
        // (-5) + 1 = 11.
        vertexCount->x = uint32_t(MathRoundToInt((cx + hx) / 96.0f) - MathRoundToInt((cx - hx) / 96.0f) + 1);
        vertexCount->y = uint32_t(MathRoundToInt((cy + hy) / 96.0f) - MathRoundToInt((cy - hy) / 96.0f) + 1);
    }
    const float X0 = std::fmax(cx - hx, m.x0), X1 = std::fmin(cx + hx, m.x1);
    const float Y0 = std::fmax(cy - hy, m.y0), Y1 = std::fmin(cy + hy, m.y1);
    // A rectangle beside the map has nothing to round: empty, not a negative vertex.
    if (!(X0 <= X1 && Y0 <= Y1)) {
        *out = TrnVertexRect{0, 0, 0, 0};
        return false;
    }
    out->x0 = MathRoundToUnsigned((X0 - m.x0) / 96.0f);
    out->y0 = MathRoundToUnsigned((m.y1 - Y1) / 96.0f);
    out->x1 = MathRoundToUnsigned((X1 - m.x0) / 96.0f) + 1;
    out->y1 = MathRoundToUnsigned((m.y1 - Y0) / 96.0f) + 1;
    if (alignment > 1) {
        // Works because the alignment is a power of two: with 4 the mask is 3, so a start of 5
        // drops to 4 and an end of 10 rises to 12. The end is then held to dims.
        const uint32_t mask = alignment - 1;
        out->x0 &= ~mask;
        out->y0 &= ~mask;
        out->x1 = std::min((out->x1 + mask) & ~mask, terrain->dims.x);
        out->y1 = std::min((out->y1 + mask) & ~mask, terrain->dims.y);
    }
    if (centreVertex) {
        // Taken from the snapped centre, not from the clipped range, so it may lie outside out.
        centreVertex->x = uint32_t(MathRoundToInt((cx - m.x0) / 96.0f));
        centreVertex->y = uint32_t(MathRoundToInt((m.y1 - cy) / 96.0f));
    }
    // Alignment can leave nothing: on 64 cells, a range holding just vertex 64 has its end capped
    // at 64 and comes out empty.
    return out->x0 < out->x1 && out->y0 < out->y1;
}

void TrnQueryPointNormal(const CTerrain* terrain, const Vec2& point, Vec3* normal) {
    ASSERT(terrain);
    const Rect& m = terrain->mapRect;
    const float fx = point.x - m.x0, fy = m.y1 - point.y;
    const int64_t chunkX = MathFloorToInt(fx / 3072.0f), chunkY = MathFloorToInt(fy / 3072.0f);
    const float chunkLeft = float(chunkX) * 3072.0f, chunkTop = float(chunkY) * 3072.0f;
    int64_t col = chunkX * 32 + MathFloorToInt((fx - chunkLeft) / 96.0f);
    int64_t row = chunkY * 32 + MathFloorToInt((fy - chunkTop) / 96.0f);
    // Kept within the last cell, since the heights are also read at c + 1 and r + 1. The indices
    // are signed up to here so that positions left of or above the map clamp to 0 instead of
    // wrapping.
    col = std::clamp<int64_t>(col, 0, terrain->dims.x ? terrain->dims.x - 1 : 0);
    row = std::clamp<int64_t>(row, 0, terrain->dims.y ? terrain->dims.y - 1 : 0);
    const float cx = fx - float(col) * 96.0f, cy = fy - float(row) * 96.0f;
    const uint32_t c = uint32_t(col), r = uint32_t(row);
    const float hA = Height(terrain, c, r), hB = Height(terrain, c + 1, r);
    const float hC = Height(terrain, c, r + 1), hD = Height(terrain, c + 1, r + 1);
    Vec3 n = cx + cy > 96.0f ? Vec3{96.0f * (hD - hC), 96.0f * (hB - hD), -9216.0f}
                             : Vec3{96.0f * (hB - hA), 96.0f * (hA - hC), -9216.0f};
    float scale = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastInvSqrt(&scale);
    *normal = Vec3{n.x * scale, n.y * scale, n.z * scale};
}

// Reports whether the light map is fully opaque (alpha 255) at a position. Positions off the map
// and chunks without a light map give false.
bool TrnTestLightAlpha(const CTerrain* terrain, const Vec2& position) {
    const Rect& m = terrain->mapRect;
    if (!(position.x >= m.x0 && position.x < m.x1 && position.y >= m.y0 && position.y < m.y1))
        return false;
    // In units of chunks: the whole part names the chunk and the fraction is the texture
    // coordinate within it.
    const float fx = (position.x - m.x0) / 3072.0f, fy = (m.y1 - position.y) / 3072.0f;
    const float cx = std::floor(fx), cy = std::floor(fy);
    const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, uint32_t(cx), uint32_t(cy));
    if (!chunk || !chunk->handles[TRN_SLOT_LIGHT_MAP])
        return false;
    // Counts the other way from texLevel: 0 samples level 2, 1 samples level 1, and 2 or more
    // samples level 0.
    const uint32_t level = chunk->texLevel >= 2 ? 0u : uint32_t(2 - chunk->texLevel);
    const auto texture = reinterpret_cast<HGrTexture>(chunk->handles[TRN_SLOT_LIGHT_MAP]);
    return GrTextureSampleAlpha(texture, fx - cx, fy - cy, level) == 255;
}

// x and y are cell coordinates, so cell 70 belongs to chunk 2. The level is set to 0 for an absent
// chunk as well, so the returned handle has to be checked to tell the two apart.
HGrTexture TrnGetChunkLightMap(const CTerrain* terrain, uint32_t x, uint32_t y, int32_t* level) {
    TRN_ASSERT(terrain, "terrainPtr");
    TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    TRN_ASSERT(x < terrain->dims.x && y < terrain->dims.y,
               "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, x / 32, y / 32);
    if (level)
        *level = chunk ? chunk->texLevel : 0;
    if (!chunk || !chunk->handles[TRN_SLOT_LIGHT_MAP])
        return nullptr;
    // Hands out a duplicate, which the caller must close; the chunk keeps its own handle.
    return reinterpret_cast<HGrTexture>(HandleDuplicate(chunk->handles[TRN_SLOT_LIGHT_MAP]));
}
