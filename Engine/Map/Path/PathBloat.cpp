/*
 * Turns the stripped path chunk and the map's sources into the bloated path chunk. The header,
 * start points and expected checksum are read first; then the ground tracer splits the terrain
 * into triangles, floods them from the start points and chains the edge of the flooded area into
 * walls for plane 0. The point records add walls, portals and seeds by plane, and PathBuildChunk
 * writes the result. A failure on the way logs a line and returns false, and the output array is
 * not touched before that last step.
 */
#include "Engine/Map/Path/PathBloat.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Services/MsRead.h"
#include "Engine/Services/Geometry2d.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace PathBloatDetail {

constexpr float TILE = 96.0f;
constexpr double PI = 3.14159265358979323846;
// Keeps triangle numbers well inside 32 bits: 8192 corners make 8193 tiles a side with the ring,
// and 8193 * 8193 * 2 is 134250498.
constexpr uint32_t GRID_LIMIT = 8192;  // corners per side

// Blocked triangles stop the flood unless their tile is also a start tile. Steep ones are entered
// only from a similar slope. The near-start mark does not affect the flood; it pins corners when
// walls are merged.
enum : uint32_t {
    TRI_BLOCKED = 1,
    TRI_STEEP = 2,
    TRI_REACHED = 4,
    TRI_START = 16,
    TRI_NEAR_START = 32,
};

// The angle is the tilt from the horizontal in radians, compared with the limits that Trace sets.
struct Tri {
    float angle;
    uint32_t flags;
};

// The ground's triangles over the terrain with one blocked ring of tiles around it.
class CGroundTracer {
public:
    // Holds a reference, so the sources must outlive the tracer.
    CGroundTracer(const PathBloatSources& sources) : m_src(sources) {}
    bool Trace(const std::vector<Vec2>& starts, std::vector<PathBuildSegment>* segments);

private:
    // Two triangles per tile, row by row. In a grid 10 tiles wide, column 3, row 2, k 1 is 47;
    // Across undoes this with 47 / 2 = 23, then 23 % 10 = 3 and 23 / 10 = 2.
    uint32_t Index(uint32_t column, uint32_t row, uint32_t k) const {
        return (row * m_tilesX + column) * 2 + k;
    }
    bool Blocked(uint32_t tri) const {
        return (m_tris[tri].flags & TRI_BLOCKED) && !(m_tris[tri].flags & TRI_START);
    }
    void Classify();
    void MarkTiles(int64_t column, int64_t row, int64_t radius, uint32_t flags);
    bool TileOf(float x, float y, int64_t* column, int64_t* row) const;
    void Flood(uint32_t first);
    // The neighbour across edge e (0 the diagonal, 1 the horizontal edge, 2 the vertical one), or -1.
    int64_t Across(uint32_t tri, uint32_t e) const;
    bool Chain(std::vector<PathBuildSegment>* segments);

    const PathBloatSources& m_src;
    uint32_t m_tilesX = 0, m_tilesY = 0;
    float m_left = 0, m_top = 0;  // the grid's top-left corner
    double m_steep = 0, m_blocked = 0, m_step = 0;
    std::vector<Tri> m_tris;
};

// Rows count downwards from m_top. The range test is written so that a coordinate that is not a
// number fails it, and it comes before the casts to integers.
bool CGroundTracer::TileOf(float x, float y, int64_t* column, int64_t* row) const {
    const float c = std::floor((x - m_left) / TILE), r = std::floor((m_top - y) / TILE);
    if (!(c >= 0 && r >= 0 && c < float(m_tilesX) && r < float(m_tilesY)))
        return false;
    *column = int64_t(c);
    *row = int64_t(r);
    return true;
}

// Radius 0 marks one tile, radius 2 a block of 5 by 5. The coordinates are signed so that a block
// reaching over the grid's edge can be clipped. Flags are only added, so overlapping blocks do no
// harm.
void CGroundTracer::MarkTiles(int64_t column, int64_t row, int64_t radius, uint32_t flags) {
    for (int64_t r = row - radius; r <= row + radius; ++r)
        for (int64_t c = column - radius; c <= column + radius; ++c)
            if (c >= 0 && r >= 0 && c < int64_t(m_tilesX) && r < int64_t(m_tilesY))
                for (uint32_t k = 0; k < 2; ++k)
                    m_tris[Index(uint32_t(c), uint32_t(r), k)].flags |= flags;
}

void CGroundTracer::Classify() {
    const uint32_t w = m_src.gridWidth;
    auto height = [&](uint32_t i, uint32_t j) { return m_src.heights[size_t(j) * w + i]; };
    for (uint32_t r = 0; r < m_tilesY; ++r) {
        for (uint32_t c = 0; c < m_tilesX; ++c) {
            if (r == 0 || c == 0 || r == m_tilesY - 1 || c == m_tilesX - 1) {
                for (uint32_t k = 0; k < 2; ++k)
                    m_tris[Index(c, r, k)] = Tri{float(PI / 2), TRI_BLOCKED};
                continue;
            }
            // The ring shifts the tiles by one against the heights: tile (1, 1) has its top-left
            // corner at height (0, 0).
            const uint32_t i = c - 1, j = r - 1;
            const float tl = height(i, j), tr = height(i + 1, j), bl = height(i, j + 1),
                        br = height(i + 1, j + 1);
            // Corners (x right, y down the rows, height): triangle 0 TL TR BL, triangle 1 TR BR BL.
            const float corners[2][3][3] = {{{0, 0, tl}, {TILE, 0, tr}, {0, TILE, bl}},
                                            {{TILE, 0, tr}, {TILE, TILE, br}, {0, TILE, bl}}};
            for (uint32_t k = 0; k < 2; ++k) {
                const float(*p)[3] = corners[k];
                const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], double(p[1][2]) - p[0][2]};
                const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], double(p[2][2]) - p[0][2]};
                // The cross product of two edges is the triangle's normal, and its vertical share
                // gives the tilt. With tl and bl at 0 and tr at 96 the normal is (-9216, 0, 9216),
                // which is 45 degrees.
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                Tri& tri = m_tris[Index(c, r, k)];
                // Heights that are infinite or not a number end up here and block the triangle.
                if (!(len > 0) || !std::isfinite(len)) {
                    tri = Tri{float(PI / 2), TRI_BLOCKED};
                    continue;
                }
                tri.angle = float(std::acos(std::fmin(1.0, std::fabs(n[2]) / len)));
                tri.flags = 0;
                // With this map flag, a triangle whose first corner is at height 0 or more stays
                // open however steep it is; the angle stored above still serves the flood's
                // comparison.
                if ((m_src.mapFlags & 1) && p[0][2] >= 0)
                    continue;
                if ((p[0][2] > 40 && p[1][2] > 40 && p[2][2] > 40) || tri.angle > m_blocked)
                    tri.flags = TRI_BLOCKED;
                else if (tri.angle > m_steep)
                    tri.flags = TRI_STEEP;
            }
        }
    }
}

// The neighbour is the other triangle of its tile, hence 1 - k, and crossing the same edge again
// leads back. In a grid 10 wide, triangle 47 has 66 across edge 1, and 66 has 47.
int64_t CGroundTracer::Across(uint32_t tri, uint32_t e) const {
    const uint32_t tile = tri / 2, k = tri % 2;
    const int64_t c = tile % m_tilesX, r = tile / m_tilesX;
    int64_t nc = c, nr = r;
    if (e == 0)
        return int64_t(tile * 2 + (1 - k));
    if (e == 1)
        nr = k == 0 ? r - 1 : r + 1;  // triangle 0's top edge, triangle 1's bottom edge
    else
        nc = k == 0 ? c - 1 : c + 1;  // triangle 0's left edge, triangle 1's right edge
    if (nc < 0 || nr < 0 || nc >= int64_t(m_tilesX) || nr >= int64_t(m_tilesY))
        return -1;
    return int64_t(Index(uint32_t(nc), uint32_t(nr), 1 - k));
}

// Breadth-first, marking triangles as they are queued so that none is queued twice. The caller
// must pass a triangle that is not blocked.
void CGroundTracer::Flood(uint32_t first) {
    std::vector<uint32_t> queue{first};
    m_tris[first].flags |= TRI_REACHED;
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t cur = queue[head];
        for (uint32_t e = 0; e < 3; ++e) {
            const int64_t n = Across(cur, e);
            if (n < 0 || Blocked(uint32_t(n)) || (m_tris[n].flags & TRI_REACHED))
                continue;
            // The slope test depends on the side it is entered from. With a step of 15 degrees, a
            // steep triangle of 32 is refused from one of 10 but entered from one of 20. A refusal
            // leaves no mark, so another neighbour can still reach it.
            if ((m_tris[n].flags & TRI_STEEP) && !(std::fabs(m_tris[n].angle - m_tris[cur].angle) < m_step))
                continue;
            m_tris[n].flags |= TRI_REACHED;
            queue.push_back(uint32_t(n));
        }
    }
}

// Chains the edges between reached and other triangles into closed loops (walkable on the left),
// and merges runs of their points into walls.
bool CGroundTracer::Chain(std::vector<PathBuildSegment>* segments) {
    const uint32_t cornersX = m_tilesX + 1;
    struct Edge {
        uint32_t from, to;
        bool used;
    };
    std::vector<Edge> edges;
    std::unordered_map<uint32_t, std::vector<uint32_t>> leaving;
    // Corners that merging must keep as wall ends. They are collected before the reached test
    // below, so unreached triangles near a start or portal pin theirs too.
    std::vector<bool> fixed(size_t(cornersX) * (m_tilesY + 1), false);
    for (uint32_t tri = 0; tri < m_tris.size(); ++tri) {
        const uint32_t tile = tri / 2, k = tri % 2;
        const uint32_t c = tile % m_tilesX, r = tile / m_tilesX;
        const uint32_t tl = r * cornersX + c, tr = tl + 1, bl = tl + cornersX, br = bl + 1;
        if (m_tris[tri].flags & TRI_NEAR_START)
            for (uint32_t corner : {tl, tr, bl, br})
                fixed[corner] = true;
        if (!(m_tris[tri].flags & TRI_REACHED))
            continue;
        // Counter-clockwise with y up: triangle 0 TL BL TR, triangle 1 TR BL BR; edge e's neighbour.
        const uint32_t loop[3] = {k == 0 ? tl : tr, bl, k == 0 ? tr : br};
        // Lists the edges in the order of the loop above: triangle 0 runs down its left edge, up
        // the diagonal and back along the top, which is 2, 0, 1.
        const uint32_t across[3] = {k == 0 ? 2u : 0u, k == 0 ? 0u : 1u, k == 0 ? 1u : 2u};
        for (uint32_t s = 0; s < 3; ++s) {
            // An edge between two reached triangles is no wall. The grid's rim counts as
            // unreached, so the outline also closes where a start tile opens the blocked ring.
            const int64_t n = Across(tri, across[s]);
            if (n >= 0 && (m_tris[n].flags & TRI_REACHED))
                continue;
            leaving[loop[s]].push_back(uint32_t(edges.size()));
            edges.push_back(Edge{loop[s], loop[(s + 1) % 3], false});
        }
    }
    auto point = [&](uint32_t corner) {
        return Vec2{m_left + float(corner % cornersX) * TILE, m_top - float(corner / cornersX) * TILE};
    };
    for (size_t e0 = 0; e0 < edges.size(); ++e0) {
        if (edges[e0].used)
            continue;
        std::vector<uint32_t> loop;
        uint32_t e = uint32_t(e0);
        // Follows edges from corner to corner until one ends where the loop began. Where two
        // outlines touch in a corner, several edges leave it and the first unused one is taken.
        // Each edge is used once, so the outlines come apart into separate loops.
        for (;;) {
            edges[e].used = true;
            loop.push_back(edges[e].from);
            if (edges[e].to == edges[e0].from)
                break;
            const auto next = leaving.find(edges[e].to);
            uint32_t found = UINT32_MAX;
            if (next != leaving.end())
                for (uint32_t candidate : next->second)
                    if (!edges[candidate].used) {
                        found = candidate;
                        break;
                    }
            if (found == UINT32_MAX) {
                LogMsg(LOG_ERROR, "Path: ground boundary is not closed (No adjacent edge)");
                return false;
            }
            e = found;
        }
        // Runs of at most seven points become one wall while every point they skip lies on the
        // chord or beyond it (the walkable side never grows), the chord is at most 136 units and the
        // skipped points stray at most 300 units in all; points near a start are kept.
        const size_t n = loop.size();
        // The place where the walk begins always remains a wall end, so it is put on a corner that
        // has to stay anyway, if the loop has one.
        size_t begin = 0;
        for (size_t k = 0; k < n; ++k)
            if (fixed[loop[k]]) {
                begin = k;
                break;
            }
        size_t i = 0;
        while (i < n) {
            const Vec2 a = point(loop[(begin + i) % n]);
            // A single edge is always accepted; the loop below only tries to lengthen it and keeps
            // the last chord that passed.
            size_t best = i + 1;
            for (size_t j = i + 2; j <= n && j - i <= 6; ++j) {
                const Vec2 b = point(loop[(begin + j) % n]);
                const double cx = b.x - a.x, cy = b.y - a.y;
                // 18496 is 136 squared. A tile's diagonal squared is 18432 and passes, while two
                // tiles in a straight line give 36864 and stay two walls.
                if (cx * cx + cy * cy > 18496.0)
                    break;
                const double len = std::sqrt(cx * cx + cy * cy);
                bool ok = len > 0;
                double stray = 0;
                for (size_t m = i + 1; m < j && ok; ++m) {
                    const uint32_t corner = loop[(begin + m) % n];
                    const Vec2 p = point(corner);
                    // Positive means the skipped point is on the walkable left of the chord. From
                    // (0, 0) to (96, -96), skipping (0, -96) gives -9216 and is allowed, straying
                    // 9216 / 135.8, about 68 units. Skipping (96, 0) gives +9216 and is refused.
                    const double side = cx * (p.y - a.y) - cy * (p.x - a.x);
                    ok = !fixed[corner] && side <= 0;
                    stray += std::fabs(side) / (len > 0 ? len : 1);
                }
                if (!ok || stray > 300.0)
                    break;
                best = j;
            }
            const Vec2 b = point(loop[(begin + best) % n]);
            if (a.x != b.x || a.y != b.y)
                segments->push_back(PathBuildSegment{a.x, a.y, b.x, b.y});
            i = best;
        }
    }
    return true;
}

bool CGroundTracer::Trace(const std::vector<Vec2>& starts, std::vector<PathBuildSegment>* segments) {
    const uint32_t w = m_src.gridWidth, h = m_src.gridHeight;
    // The product is taken in 64 bits and must match the number of heights, because Classify
    // indexes them without further checks.
    if (w < 2 || h < 2 || w > GRID_LIMIT || h > GRID_LIMIT || uint64_t(w) * h != m_src.heights.size()) {
        LogMsg(LOG_ERROR, "Path: terrain grid of %u x %u corners has %u heights", w, h,
               uint32_t(m_src.heights.size()));
        return false;
    }
    // Map types from 2 up allow steeper ground, 40 and 45 degrees instead of 30 and 35, but a
    // smaller change of slope between triangles, 10 instead of 15.
    const bool steepTypes = m_src.mapType >= 2;
    m_steep = (steepTypes ? 40.0 : 30.0) * PI / 180;
    m_blocked = (steepTypes ? 45.0 : 35.0) * PI / 180;
    m_step = (steepTypes ? 10.0 : 15.0) * PI / 180;
    // w corners span w - 1 tiles, plus one ring tile on either side. The origin below moves out by
    // one tile to match.
    m_tilesX = w - 1 + 2;
    m_tilesY = h - 1 + 2;
    m_left = m_src.mapRect.x0 - TILE;
    m_top = m_src.mapRect.y1 + TILE;
    m_tris.assign(size_t(m_tilesX) * m_tilesY * 2, Tri{0, 0});
    Classify();

    const std::vector<Vec2>& portals = m_src.portalPoints;
    CGridWalker walker;
    walker.Init(Rect{m_left, m_top - float(m_tilesY) * TILE, m_left + float(m_tilesX) * TILE, m_top},
                m_tilesX, m_tilesY);
    // Points come in pairs, one portal each. The tiles under the line become start tiles, so
    // blocked terrain there does not stop the flood, and corners up to two tiles away are pinned.
    // The guard bounds the number of steps along a line.
    for (size_t i = 0; i + 1 < portals.size(); i += 2) {
        if (!walker.Start(portals[i], portals[i + 1]))
            continue;
        for (uint32_t guard = 0; guard < 2 * (m_tilesX + m_tilesY) + 2; ++guard) {
            if (walker.CellX() < m_tilesX && walker.CellY() < m_tilesY) {
                MarkTiles(walker.CellX(), walker.CellY(), 2, TRI_NEAR_START);
                MarkTiles(walker.CellX(), walker.CellY(), 0, TRI_START | TRI_NEAR_START);
            }
            if (!walker.Step())
                break;
        }
    }
    // All starts are marked before the first flood, because a flood may cross the tile of a later
    // start only if that tile is already marked.
    for (const Vec2& s : starts) {
        int64_t c, r;
        if (!TileOf(s.x, s.y, &c, &r))
            continue;
        MarkTiles(c, r, 2, TRI_NEAR_START);
        MarkTiles(c, r, 0, TRI_START | TRI_NEAR_START);
    }
    for (const Vec2& s : starts) {
        int64_t c, r;
        if (!TileOf(s.x, s.y, &c, &r))
            continue;
        // Position within the tile from its top-left corner, in fractions. The diagonal is where
        // the two add up to 1: (0.25, 0.5) is in triangle 0, (0.75, 0.5) in triangle 1.
        const float fx = (s.x - (m_left + float(c) * TILE)) / TILE,
                    fy = ((m_top - float(r) * TILE) - s.y) / TILE;
        const uint32_t tri = Index(uint32_t(c), uint32_t(r), fx + fy > 1.0f ? 1 : 0);
        if (!Blocked(tri) && !(m_tris[tri].flags & TRI_REACHED))
            Flood(tri);
    }
    return Chain(segments);
}

bool Fail(const char* what) {
    LogMsg(LOG_ERROR, "Path: bloat failed: %s", what);
    return false;
}

// The walls, portals and seeds of the point records, by plane.
bool GatherPoints(const PathBloatSources& src, std::vector<PathBuildPlane>* planes) {
    const std::vector<PathBuildPoint>& points = src.points;
    // A record is one point, and its line runs to the record directly after it. Seeds and outline
    // ends start no line.
    for (size_t i = 0; i < points.size(); ++i) {
        const PathBuildPoint& a = points[i];
        if (!std::isfinite(a.x) || !std::isfinite(a.y))
            return Fail("point not finite");
        // Plane 0 exists beforehand, and a new number must be the next free one: with three
        // planes, 3 adds a plane and 4 fails.
        if (a.plane >= planes->size()) {
            if (a.plane != planes->size())
                return Fail("a gap in the plane numbers");
            planes->emplace_back();
        }
        PathBuildPlane& plane = (*planes)[a.plane];
        if (a.flags & PATH_POINT_SEED) {
            plane.seeds.push_back(PathBuildSeed{a.x, a.y});
            continue;
        }
        if (a.flags & PATH_POINT_OUTLINE_END)
            continue;
        if (i + 1 >= points.size()) {
            LogMsg(LOG_ERROR, "Path: last point record at (%g, %g) does not end its line; dropped",
                   double(a.x), double(a.y));
            break;
        }
        const PathBuildPoint& b = points[i + 1];
        if (!std::isfinite(b.x) || !std::isfinite(b.y))
            return Fail("point not finite");
        if (a.x == b.x && a.y == b.y) {
            LogMsg(LOG_DEBUG, "Degenerate pathing segment at (%g, %g)", double(a.x), double(a.y));
            continue;
        }
        PathBuildSegment segment{a.x, a.y, b.x, b.y};
        // The line from (0, 0) to (0, 96) counts as reversed, so its forward flag sets bit 2
        // instead of bit 1. At equal y the larger x counts as the start.
        if (a.flags & PATH_POINT_PORTAL) {
            // Stored from the larger y: the pass bits follow the orientation.
            const bool reversed = b.y > a.y || (b.y == a.y && b.x > a.x);
            uint8_t sides = 0;
            if (a.flags & PATH_POINT_PORTAL_FORWARD)
                sides |= reversed ? 2 : 1;
            if (a.flags & PATH_POINT_PORTAL_REVERSE)
                sides |= reversed ? 1 : 2;
            // The index has to fit 16 bits, and 0xFFFF itself is never given out.
            if (plane.portals.size() >= 0xFFFF)
                return Fail("too many portals in a plane");
            segment.portal = uint16_t(plane.portals.size());
            plane.portals.push_back(PathBuildPortal{a.otherPlane, a.pairId, sides});
        }
        plane.segments.push_back(segment);
    }
    return true;
}

}  // namespace PathBloatDetail

// Appends the ground's walls. It returns true with nothing added when no start lies on the grid,
// so callers have to check for an empty result.
bool PathTraceGround(const PathBloatSources& sources, const std::vector<Vec2>& starts,
                     std::vector<PathBuildSegment>* segments) {
    PathBloatDetail::CGroundTracer tracer(sources);
    return tracer.Trace(starts, segments);
}

bool PathBloat(const PathBloatSources& sources, uint32_t bytes, const void* stripped, MsProgress* progress,
               TArray<uint8_t>* out) {
    using namespace PathBloatDetail;
    ASSERT(stripped || !bytes);
    ASSERT(out);
    const uint8_t* cursor = static_cast<const uint8_t*>(stripped);
    const uint8_t* end = cursor + bytes;
    uint32_t signature, sequence;
    uint8_t version;
    if (!MapRead::Field(&cursor, end, &signature) || !MapRead::Field(&cursor, end, &version) ||
        !MapRead::Field(&cursor, end, &sequence) || signature != PATH_SIGNATURE || version != PATH_VERSION)
        return Fail("wrong stripped header");
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return Fail("unfinished save");
    PathBuildInput input;
    input.sequence = sequence;
    uint16_t startCount;
    // The length is checked for all points at once, 8 bytes each, so the reads in the loop below
    // cannot run short.
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, PATH_TAG_STARTS, nullptr) ||
        !MapRead::Field(&cursor, end, &startCount) || uint64_t(end - cursor) < uint64_t(startCount) * 8)
        return Fail("start points truncated");
    for (uint32_t i = 0; i < startCount; ++i) {
        Vec2 p;
        MapRead::Field(&cursor, end, &p.x);
        MapRead::Field(&cursor, end, &p.y);
        input.starts.push_back(p);
    }
    uint8_t ignored;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, PATH_TAG_CHECKSUM, nullptr) ||
        !MapRead::Field(&cursor, end, &input.expectedChecksum) || !MapRead::Field(&cursor, end, &ignored) ||
        !MsChunkRead(MAP_STAGE_STRIP, &cursor, end, PATH_TAG_END, nullptr))
        return Fail("stripped chunk truncated");

    // Each Begin needs its End on every way out, which is why the early return below ends the
    // stage itself and the later End comes before the test of ok.
    if (progress)
        progress->Begin(0.2f);
    std::vector<PathBuildSegment> ground;
    std::vector<PathBuildPlane> planes(1);
    for (const Vec2& s : input.starts) {
        // The limit keeps a quarter of the coordinate in 16 bits: 131071 / 4 is 32767. A value
        // that is not a number fails too.
        if (!(s.x < 131071.0f && s.x > -131071.0f && s.y < 131071.0f && s.y > -131071.0f)) {
            if (progress)
                progress->End();
            return Fail("start point beyond 131071");
        }
        // Rounded, divided by 4 toward zero and kept in 16 bits, then scaled back.
        const int16_t x = int16_t(int32_t(std::round(s.x)) / 4), y = int16_t(int32_t(std::round(s.y)) / 4);
        // A start at x 10.6 becomes 11, then 2, and seeds at 8; -10.6 seeds at -8. The tracer
        // still gets the unrounded starts.
        planes[0].seeds.push_back(PathBuildSeed{double(x) * 4, double(y) * 4});
    }
    if (sources.portalPoints.size() % 2)
        LogMsg(LOG_ERROR, "Path: odd number of portal points; the last is dropped");
    bool ok = PathTraceGround(sources, input.starts, &ground);
    if (ok && ground.empty())
        ok = Fail("no ground walls (no start point on walkable ground)");
    if (ok) {
        // Mixes the order of the ground walls with a fixed seed, so the same walls are mixed the
        // same way each time. The test for empty ground above keeps n from being 0 in the modulo.
        CRandom random(0);
        const uint32_t n = uint32_t(ground.size());
        for (uint32_t i = n; i-- > 0;)
            std::swap(ground[i], ground[random.Unsigned() % n]);
        // Comes before GatherPoints, which appends to plane 0; assigning afterwards would discard
        // those walls.
        planes[0].segments = ground;
        ok = GatherPoints(sources, &planes);
    }
    if (progress)
        progress->End();
    if (!ok)
        return false;
    // The prop table needs a plane for each of its entries: five entries with four planes fail,
    // while extra planes are accepted.
    if (planes.size() < sources.propPlanes.size()) {
        LogMsg(
            LOG_ERROR,
            "This map has %u pathable props but only %u pathing maps were built. This can happen when there "
            "are props that have nothing but degenerate pathing segments.",
            uint32_t(sources.propPlanes.size()), uint32_t(planes.size()));
        return false;
    }
    input.planes = std::move(planes);
    input.propTable = sources.propPlanes;
    // Without props the table still gets one entry, for the ground plane.
    if (input.propTable.empty())
        input.propTable.push_back(0);
    input.mapRect = sources.mapRect;
    input.obstacles = sources.placements;
    if (progress)
        progress->Begin(0.8f);
    ok = PathBuildChunk(input, out);
    if (progress)
        progress->End();
    return ok;
}
