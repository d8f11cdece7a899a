/*
 * Turns the walls, seed points and portals of the map's planes into trapezoid maps with search
 * trees, and writes them with the obstacle grid and a checksum as a tagged path chunk.
 * PathBuildChunk takes the planes in order and gives each to a fresh CPlaneBuilder, which cuts the
 * walls into pieces that meet at shared vertices, sweeps them into trapezoids, keeps what the
 * seeds reach and writes the result under file numbers. The order of planes matters: the portal
 * extents and pairings gathered from earlier planes decide how later portals are cut, or whether
 * they become plain walls. A build that fails cuts the output back to where it began, so the
 * caller's array holds no half-written plane or chunk.
 */
#include "Engine/Map/Path/PathBuild.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace PathBuildDetail {

// Build coordinates beyond this are not map data.
constexpr double BUILD_COORD_LIMIT = 1.0e7;

struct BVertex {
    double x, y;
};

// A wall piece between two vertices that no other piece crosses; a is the greater end (larger y,
// at equal y larger x).
struct BPiece {
    // Both are indices into m_vertices. Having a as the greater end gives Side the same sign
    // convention for every piece, so a swapped pair would turn left and right around.
    uint32_t a, b;
    // Index into the plane's portals, or PATH_BUILD_NO_PORTAL for a plain wall.
    uint16_t portal;
};

// A region between two walls and the horizontal lines through two vertices. The links hold indices
// into m_traps, because that array grows during the sweep and again while portals are fitted.
struct BTrap {
    int32_t hi = -1, lo = -1;           // vertices; -1 is infinitely far
    int32_t left = -1, right = -1;      // pieces; -1 is unbounded
    // Slot 0 is filled before slot 1, so a set slot 1 means two neighbours. RemoveFlat relies on
    // this and keeps it when it edits the links.
    int32_t hiN[2] = {-1, -1};          // neighbours across the edge at the larger y, left first
    int32_t loN[2] = {-1, -1};          // neighbours across the edge at the smaller y
    int32_t forward = -1;               // where a removed trapezoid's searches lead instead
    // Set by FitPortals; such a side is then written as a plain wall although its piece still
    // names the portal.
    bool noPortal[2] = {false, false};  // left, right side lies outside its portal's partner
    bool alive = true;
    bool reached = false;
};

// The values go into the file as the root's kind, so they are part of the format.
enum : uint8_t { NODE_X = 0, NODE_Y = 1, NODE_SINK = 2 };

// Child 0 is the smaller-x side of a wall or the part above a vertex, child 1 the larger-x side or
// the part below; a sink has no children. Several parents may share one sink, so the tree is
// really a graph without cycles.
struct BNode {
    uint8_t kind;
    uint32_t ref;  // piece (X), vertex (Y), trapezoid (sink)
    int32_t child[2];
};

// The y range a portal covers in its plane, by (plane << 16) | pair id, kept across the planes of
// one chunk so that a portal of a later plane can be fitted to its partner.
struct PortalExtent {
    double lo, hi;
};
using PortalExtents = std::unordered_map<uint32_t, PortalExtent>;
// Plane 2 with pair id 5 gives 0x20005. The pair id has to fit in 16 bits or it would run into the
// plane's half.
uint32_t PortalKey(uint32_t plane, uint32_t pairId) {
    return (plane << 16) | pairId;
}

// Breaking ties by x gives vertices of equal height a strict order, as if the plane were tilted
// slightly: of (3, 10) and (5, 10) the second is greater. The sweep, the Y nodes and the ends of a
// piece all depend on this one order.
bool Greater(const BVertex& p, const BVertex& q) {
    return p.y > q.y || (p.y == q.y && p.x > q.x);
}

// Builds one plane and is then discarded. Build has to succeed first, FitPortals may then cut
// trapezoids at portal ends, and Write comes last because it numbers whatever trapezoids and nodes
// exist by then.
class CPlaneBuilder {
public:
    explicit CPlaneBuilder(uint16_t plane, bool allPairs = false) : m_plane(plane), m_allPairs(allPairs) {}
    bool Build(const PathBuildPlane& input);
    // Fits the portal sides of a plane above the ground to the y extent of their partners.
    void FitPortals(const PathBuildPlane& input, const PortalExtents& partners);
    // On failure the output may already hold part of the plane; WritePlane cuts it off again.
    bool Write(const PathBuildPlane& input, TArray<uint8_t>* out, std::vector<uint32_t>* portalSources,
               std::vector<PortalExtent>* portalExtents);

private:
    bool Fail(const char* what) {
        LogMsg(LOG_ERROR, "Failure: %s (plane %u)", what, uint32_t(m_plane));
        return false;
    }
    // A trapezoid left open to the outside: a seed reached beyond every wall.
    bool FailInfinite() {
        LogMsg(LOG_ERROR, "Failure: Infinite trapezoid bounds");
        return false;
    }
    uint32_t Vertex(double x, double y);
    bool MakePieces(const PathBuildPlane& input);
    bool Sweep();
    // The three arrays grow together so that one index serves them all. Growing may move m_traps,
    // so a reference or pointer to a trapezoid taken before this call must not be used after it.
    int32_t NewTrap(int32_t hi, int32_t left, int32_t right) {
        BTrap t;
        t.hi = hi;
        t.left = left;
        t.right = right;
        m_traps.push_back(t);
        m_trapSink.push_back(-1);
        m_trapEntry.push_back(-1);
        return int32_t(m_traps.size() - 1);
    }
    // Made on first use and then shared by every slab the trapezoid spans, which lets SplitAt
    // redirect all searches for it by changing a single node.
    int32_t Sink(int32_t trap) {
        if (m_trapSink[trap] < 0) {
            m_nodes.push_back(BNode{NODE_SINK, uint32_t(trap), {-1, -1}});
            m_trapSink[trap] = int32_t(m_nodes.size() - 1);
        }
        return m_trapSink[trap];
    }
    int32_t SlabTree(const std::vector<int32_t>& status, const std::vector<int32_t>& gaps, uint32_t lo,
                     uint32_t hi);
    int32_t YTree(const std::vector<uint32_t>& order, const std::vector<int32_t>& slabRoots, uint32_t lo,
                  uint32_t hi);
    // Which side of a piece a point lies: > 0 the larger-x side, < 0 the smaller.
    double Side(const BVertex& p, const BPiece& s) const {
        // With a = (0, 10), b = (0, 0) and p = (3, 5) the result is 0 + 30, so p is on the
        // larger-x side. For a horizontal piece, points of larger y come out negative and so count
        // as the smaller side.
        const BVertex& a = m_vertices[s.a];
        const BVertex& b = m_vertices[s.b];
        return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    }
    bool Flat(const BPiece& s) const {
        return std::fabs(m_vertices[s.a].y - m_vertices[s.b].y) <= PATH_BUILD_TOLERANCE;
    }
    // Follows the forward links left by removals to a living trapezoid, or gives -1 where they
    // end. The guard bounds the walk by the number of trapezoids, so it ends even if the links
    // formed a ring.
    int32_t Resolve(int32_t trap) const {
        for (uint32_t guard = 0; trap >= 0 && !m_traps[trap].alive && guard < m_traps.size(); ++guard)
            trap = m_traps[trap].forward;
        return trap >= 0 && m_traps[trap].alive ? trap : -1;
    }
    int32_t Locate(double x, double y) const;
    void RemoveFlat();
    bool MarkReached(const PathBuildPlane& input);
    double XAt(int32_t piece, int32_t vertex) const;
    bool SplitAt(int32_t trap, int32_t piece, double y);

    // What the file's chunks are written from: the trapezoids kept and their numbers, the
    // portals with the trapezoid sides on them, and the search nodes kept, numbered and ordered.
    struct BPortal {
        // Index into the input's portals. The two halves of a split portal share it, which lets
        // PathBuildChunk trace a written portal back to its definition.
        uint32_t source;
        PathBuildPortal def;
        uint8_t flags;
        // Entries are file numbers of trapezoids, not indices into m_traps.
        std::vector<int32_t> side[2];  // [0] right sides on it, [1] left sides on it
    };
    struct WriteState {
        // Inverse maps: number goes from a trapezoid's index to its file number, with -1 for a
        // dropped one, and alive goes from file number to index.
        std::vector<int32_t> number, alive;
        std::vector<BPortal> portals;
        // Portal numbers by trapezoid file number, PATH_PORTAL_NONE where the side is a plain
        // wall.
        std::vector<uint16_t> portalLeft, portalRight;
        // Two entries per node, children 2n and 2n + 1 of node n, with removed trapezoids already
        // skipped; -1 leads nowhere.
        std::vector<int32_t> kids;
        int32_t root = -1;
        std::vector<uint32_t> fileNumber;
        // Node indices in file order, one list per kind.
        std::vector<int32_t> xs, ys, sinks;
    };
    bool NumberTraps(WriteState* w);
    void CollectPortalSides(const PathBuildPlane& input, WriteState* w) const;
    bool SplitTwoSidedPortals(WriteState* w);
    void OrderPortalSides(WriteState* w, std::vector<uint32_t>* portalSources,
                          std::vector<PortalExtent>* portalExtents) const;
    void ResolveNodes(WriteState* w) const;
    bool NumberNodes(WriteState* w);
    void WritePoints(const PathBuildPlane& input, TArray<uint8_t>* out) const;
    bool WriteTraps(const WriteState& w, TArray<uint8_t>* out);
    void WriteNodes(const WriteState& w, TArray<uint8_t>* out) const;
    bool WritePortals(const WriteState& w, TArray<uint8_t>* out, uint32_t* listLength);

    // Candidate partners of each wall for the crossing tests, in increasing order.
    void PairCandidates(const std::vector<PathBuildSegment>& segs,
                        std::vector<std::vector<uint32_t>>* out) const;

    uint16_t m_plane;
    // Every pair of walls is tested, without the grid that picks the pairs whose boxes may meet.
    bool m_allPairs;
    std::vector<BVertex> m_vertices;
    // Vertex indices by tolerance-sized cell, used by Vertex to find an existing vertex near a
    // position.
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_vertexCells;
    std::vector<BPiece> m_pieces;
    std::vector<BTrap> m_traps;
    // The trapezoid's current sink node, or -1 until Sink makes one.
    std::vector<int32_t> m_trapSink;
    // Where searches led to a trapezoid go once it has been split (its old sink, now a Y node).
    std::vector<int32_t> m_trapEntry;
    std::vector<BNode> m_nodes;
    int32_t m_root = -1;
};

// Builds and writes one plane; sources receives, per written portal, the definition it comes from.
bool WritePlane(uint16_t plane, const PathBuildPlane& input, const PortalExtents& partners,
                TArray<uint8_t>* out, std::vector<uint32_t>* sources, std::vector<PortalExtent>* extents,
                bool allPairs = false);

// Far-apart cells may share a key once their numbers pass 32 bits. That costs a few comparisons
// and nothing else, since Vertex checks the actual coordinates of what it finds.
uint64_t CellKey(int64_t cx, int64_t cy) {
    return (uint64_t(cx) << 32) ^ uint64_t(uint32_t(cy));
}

// The vertex at a position, or a new one; positions within the tolerance are one vertex.
uint32_t CPlaneBuilder::Vertex(double x, double y) {
    // Cells are as wide as the tolerance, so a vertex close enough to match lies in this cell or
    // one of its eight neighbours.
    const int64_t cx = int64_t(std::floor(x / PATH_BUILD_TOLERANCE));
    const int64_t cy = int64_t(std::floor(y / PATH_BUILD_TOLERANCE));
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const auto found = m_vertexCells.find(CellKey(cx + dx, cy + dy));
            if (found == m_vertexCells.end())
                continue;
            // The existing vertex keeps its own position, so the returned vertex can lie slightly
            // off the position asked for. Callers that need the exact place, such as SplitAt, read
            // it back.
            for (uint32_t v : found->second)
                if (std::fabs(m_vertices[v].x - x) < PATH_BUILD_TOLERANCE &&
                    std::fabs(m_vertices[v].y - y) < PATH_BUILD_TOLERANCE)
                    return v;
        }
    }
    m_vertices.push_back(BVertex{x, y});
    m_vertexCells[CellKey(cx, cy)].push_back(uint32_t(m_vertices.size() - 1));
    return uint32_t(m_vertices.size() - 1);
}

// The walls whose boxes may meet each wall's box grown by the tolerance, in increasing order, so
// that the crossing tests run in the same order as over every pair. The walls' boxes go into a grid
// of about one cell per wall; a wall covering many cells is everyone's candidate.
void CPlaneBuilder::PairCandidates(const std::vector<PathBuildSegment>& segs,
                                   std::vector<std::vector<uint32_t>>* out) const {
    const uint32_t n = uint32_t(segs.size());
    out->assign(n, {});
    // With few walls the grid would save little, so every wall is listed for every wall. The list
    // includes the wall itself, which MakePieces skips.
    if (m_allPairs || n < 64) {
        for (std::vector<uint32_t>& list : *out)
            for (uint32_t j = 0; j < n; ++j)
                list.push_back(j);
        return;
    }
    double x0 = segs[0].x0, y0 = segs[0].y0, x1 = x0, y1 = y0;
    for (const PathBuildSegment& s : segs) {
        x0 = std::min({x0, s.x0, s.x1});
        x1 = std::max({x1, s.x0, s.x1});
        y0 = std::min({y0, s.y0, s.y1});
        y1 = std::max({y1, s.y0, s.y1});
    }
    // For 1000 walls the root is about 31.6, so the grid is 32 by 32 cells. The cap of 1024 holds
    // its size to about a million cells.
    const uint32_t side = std::min(1024u, uint32_t(std::ceil(std::sqrt(double(n)))));
    // Walls that all share one x or one y span no width or height; a cell size of 1 then avoids a
    // division by zero.
    const double cellW = x1 > x0 ? (x1 - x0) / side : 1.0, cellH = y1 > y0 ? (y1 - y0) / side : 1.0;
    // Monotonic in the coordinate, so boxes that meet share a cell.
    auto cell = [side](double v, double origin, double size) {
        // Clamping is needed at both ends: a box grown by the tolerance can start below the
        // origin, and the greatest coordinate itself divides to exactly side, one past the last
        // cell.
        const double c = std::floor((v - origin) / size);
        return c < 0 ? 0u : c >= double(side) ? side - 1 : uint32_t(c);
    };
    struct Span {
        uint32_t cx0, cy0, cx1, cy1;
    };
    auto span = [&](double ax0, double ay0, double ax1, double ay1) {
        return Span{cell(ax0, x0, cellW), cell(ay0, y0, cellH), cell(ax1, x0, cellW), cell(ay1, y0, cellH)};
    };
    std::vector<std::vector<uint32_t>> cells(size_t(side) * side);
    std::vector<uint32_t> everywhere;
    for (uint32_t j = 0; j < n; ++j) {
        const PathBuildSegment& o = segs[j];
        const Span sp =
            span(std::min(o.x0, o.x1), std::min(o.y0, o.y1), std::max(o.x0, o.x1), std::max(o.y0, o.y1));
        // With side 32 the limit is 128 cells, so a box of 12 by 11 cells goes on the common list.
        // This bounds the work of filling the grid, because a long diagonal wall is entered by its
        // whole box rather than by the cells it crosses.
        if (uint64_t(sp.cx1 - sp.cx0 + 1) * (sp.cy1 - sp.cy0 + 1) > 4 * uint64_t(side)) {
            everywhere.push_back(j);
            continue;
        }
        for (uint32_t cy = sp.cy0; cy <= sp.cy1; ++cy)
            for (uint32_t cx = sp.cx0; cx <= sp.cx1; ++cx)
                cells[size_t(cy) * side + cx].push_back(j);
    }
    // Holds the last wall that listed j, so a candidate found in several cells is added once and
    // nothing needs clearing between walls. The starting value is no wall's index.
    std::vector<uint32_t> seenBy(n, UINT32_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        const PathBuildSegment& s = segs[i];
        std::vector<uint32_t>& list = (*out)[i];
        list = everywhere;
        for (uint32_t j : everywhere)
            seenBy[j] = i;
        // The box grows by the same tolerance as the box test in MakePieces; a smaller one could
        // miss a wall that touches this one just across a cell border.
        const Span sp =
            span(std::min(s.x0, s.x1) - PATH_BUILD_TOLERANCE, std::min(s.y0, s.y1) - PATH_BUILD_TOLERANCE,
                 std::max(s.x0, s.x1) + PATH_BUILD_TOLERANCE, std::max(s.y0, s.y1) + PATH_BUILD_TOLERANCE);
        for (uint32_t cy = sp.cy0; cy <= sp.cy1; ++cy)
            for (uint32_t cx = sp.cx0; cx <= sp.cx1; ++cx)
                for (uint32_t j : cells[size_t(cy) * side + cx])
                    if (seenBy[j] != i) {
                        seenBy[j] = i;
                        list.push_back(j);
                    }
        // Order decides which crossing creates a vertex first, and with it the vertex numbers and
        // merged positions. Sorting makes them independent of the cell layout.
        std::sort(list.begin(), list.end());
    }
}

// Splits the segments where they cross or touch one another and drops repeated pieces, so that the
// pieces meet only at shared vertices.
bool CPlaneBuilder::MakePieces(const PathBuildPlane& input) {
    const std::vector<PathBuildSegment>& segs = input.segments;
    const uint32_t n = uint32_t(segs.size());
    // Checked before anything else, since later steps turn coordinates into cell numbers and index
    // the portals without testing again.
    for (const PathBuildSegment& s : segs) {
        for (double v : {s.x0, s.y0, s.x1, s.y1})
            if (!std::isfinite(v) || std::fabs(v) > BUILD_COORD_LIMIT)
                return Fail("wall point out of range");
        if (s.portal != PATH_BUILD_NO_PORTAL && s.portal >= input.portals.size())
            return Fail("wall of a missing portal");
    }
    // A point where a segment is cut: t runs from 0 at its start to 1 at its end.
    struct Split {
        double t;
        uint32_t vertex;
    };
    std::vector<std::vector<Split>> splits(n);
    // The vertices of segment i's start and end, at 2i and 2i + 1. Made up front so that the ends
    // take their vertex numbers before any crossing does.
    std::vector<uint32_t> ends(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        ends[2 * i] = Vertex(segs[i].x0, segs[i].y0);
        ends[2 * i + 1] = Vertex(segs[i].x1, segs[i].y1);
    }
    auto addSplit = [&](uint32_t i, uint32_t vertex) {
        const PathBuildSegment& s = segs[i];
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double len2 = dx * dx + dy * dy;
        // The position along the segment is taken from the vertex itself, not from the crossing
        // formula, because Vertex may have returned an older vertex slightly to one side.
        const double t =
            len2 > 0 ? ((m_vertices[vertex].x - s.x0) * dx + (m_vertices[vertex].y - s.y0) * dy) / len2 : 0;
        splits[i].push_back(Split{t, vertex});
    };
    std::vector<std::vector<uint32_t>> candidates;
    PairCandidates(segs, &candidates);
    for (uint32_t i = 0; i < n; ++i) {
        const PathBuildSegment& s = segs[i];
        const double sx0 = std::min(s.x0, s.x1) - PATH_BUILD_TOLERANCE,
                     sx1 = std::max(s.x0, s.x1) + PATH_BUILD_TOLERANCE;
        const double sy0 = std::min(s.y0, s.y1) - PATH_BUILD_TOLERANCE,
                     sy1 = std::max(s.y0, s.y1) + PATH_BUILD_TOLERANCE;
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double len2 = dx * dx + dy * dy;
        // A wall of no length yields no piece of its own, yet its point can still split another
        // wall when that wall's turn comes.
        if (len2 == 0)
            continue;
        const double len = std::sqrt(len2);
        for (uint32_t j : candidates[i]) {
            if (j == i)
                continue;
            const PathBuildSegment& o = segs[j];
            if (std::max(o.x0, o.x1) < sx0 || std::min(o.x0, o.x1) > sx1 || std::max(o.y0, o.y1) < sy0 ||
                std::min(o.y0, o.y1) > sy1)
                continue;
            // An end of the other segment on this one's inside splits this one there.
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t v = ends[2 * j + k];
                const double px = m_vertices[v].x - s.x0, py = m_vertices[v].y - s.y0;
                // On a wall from (0, 0) to (10, 0), the vertex (4, 0) gives t = 0.4 and distance
                // 0, so the wall is cut there. Vertices within the tolerance of either end are
                // left out, as a cut there would only make a sliver.
                const double t = (px * dx + py * dy) / len2;
                const double dist = std::fabs(px * dy - py * dx) / len;
                if (t * len > PATH_BUILD_TOLERANCE && (1 - t) * len > PATH_BUILD_TOLERANCE &&
                    dist < PATH_BUILD_TOLERANCE)
                    addSplit(i, v);
            }
            // A proper crossing splits both, at one shared vertex; each pair once.
            if (j < i)
                continue;
            const double ox = o.x1 - o.x0, oy = o.y1 - o.y0;
            const double olen2 = ox * ox + oy * oy;
            const double denom = dx * oy - dy * ox;
            // Parallel walls have no single crossing. Overlapping ones are already handled by the
            // end test: 0 to 10 and 4 to 14 on one line are cut at 4 and at 10, and their common
            // piece is kept once below.
            if (olen2 == 0 || denom == 0)
                continue;
            const double cx = o.x0 - s.x0, cy = o.y0 - s.y0;
            // Solves for the point both lines share, t along this wall and u along the other. For
            // (0, 0)-(10, 10) and (0, 10)-(10, 0), denom is -200 and both come to 0.5, which gives
            // the vertex (5, 5).
            const double t = (cx * oy - cy * ox) / denom;
            const double u = (cx * dy - cy * dx) / denom;
            const double olen = std::sqrt(olen2);
            // Crossings close to an end of either wall are left to the end test above, so one
            // meeting point does not gain a second vertex beside the first.
            if (t * len > PATH_BUILD_TOLERANCE && (1 - t) * len > PATH_BUILD_TOLERANCE &&
                u * olen > PATH_BUILD_TOLERANCE && (1 - u) * olen > PATH_BUILD_TOLERANCE) {
                const uint32_t v = Vertex(s.x0 + t * dx, s.y0 + t * dy);
                addSplit(i, v);
                addSplit(j, v);
            }
        }
    }
    std::unordered_set<uint64_t> seen;
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<Split>& list = splits[i];
        // The ends stay outside the sort, so the chain runs from the segment's start to its end
        // even if rounding gives an inner split an odd t.
        list.insert(list.begin(), Split{0.0, ends[2 * i]});
        list.push_back(Split{1.0, ends[2 * i + 1]});
        std::stable_sort(list.begin() + 1, list.end() - 1,
                         [](const Split& a, const Split& b) { return a.t < b.t; });
        for (size_t k = 0; k + 1 < list.size(); ++k) {
            uint32_t a = list[k].vertex, b = list[k + 1].vertex;
            // The same vertex can be added more than once, for example when several walls meet at
            // one point of this wall.
            if (a == b)
                continue;
            if (Greater(m_vertices[b], m_vertices[a]))
                std::swap(a, b);
            // The ends are in order by now, so a piece drawn in either direction has one key.
            // Where segments overlap, the earlier one decides the piece's portal, which makes the
            // order of the input's segments significant.
            const uint64_t key = (uint64_t(a) << 32) | b;
            if (!seen.insert(key).second)
                continue;
            m_pieces.push_back(BPiece{a, b, segs[i].portal});
        }
    }
    return true;
}

// Binary tree over the walls of one slab, which run from smaller to larger x; gap k lies just
// before wall k, so there is one gap more than walls. With two walls the root tests wall 1: its
// larger side is gap 2, its smaller side a node on wall 0 between gaps 0 and 1.
int32_t CPlaneBuilder::SlabTree(const std::vector<int32_t>& status, const std::vector<int32_t>& gaps,
                                uint32_t lo, uint32_t hi) {
    if (lo == hi)
        return Sink(gaps[lo]);
    const uint32_t mid = (lo + hi) / 2;
    const int32_t smaller = SlabTree(status, gaps, lo, mid);
    const int32_t larger = SlabTree(status, gaps, mid + 1, hi);
    // Added after its children, so a child's index is below its parent's. ResolveNodes depends on
    // that order.
    m_nodes.push_back(BNode{NODE_X, uint32_t(status[mid]), {smaller, larger}});
    return int32_t(m_nodes.size() - 1);
}

// Halves the list of slabs, which is one longer than the list of vertices. With three vertices the
// root is vertex 1, with slabs 0 and 1 above it and slabs 2 and 3 below.
int32_t CPlaneBuilder::YTree(const std::vector<uint32_t>& order, const std::vector<int32_t>& slabRoots,
                             uint32_t lo, uint32_t hi) {
    if (lo == hi)
        return slabRoots[lo];
    // Slab k lies between vertices k - 1 and k of the order; vertex mid separates slabs mid and mid + 1.
    const uint32_t mid = (lo + hi) / 2;
    const int32_t greater = YTree(order, slabRoots, lo, mid);
    const int32_t lesser = YTree(order, slabRoots, mid + 1, hi);
    m_nodes.push_back(BNode{NODE_Y, order[mid], {greater, lesser}});
    return int32_t(m_nodes.size() - 1);
}

// A sweep from the greatest vertex down: each vertex closes the trapezoids its horizontal line
// bounds and opens the ones below it; each slab between two vertices gets a search tree over the
// walls crossing it.
bool CPlaneBuilder::Sweep() {
    const uint32_t vertexCount = uint32_t(m_vertices.size());
    std::vector<std::vector<int32_t>> starting(vertexCount);
    std::vector<uint32_t> endingCount(vertexCount, 0);
    // Each piece begins at its greater end and finishes at the other, since the sweep runs from
    // large y to small.
    for (uint32_t p = 0; p < m_pieces.size(); ++p) {
        starting[m_pieces[p].a].push_back(int32_t(p));
        endingCount[m_pieces[p].b] += 1;
    }
    std::vector<uint32_t> order;
    // A vertex without pieces, left by a wall of no length, bounds nothing and is passed over
    // here; it keeps its number in m_vertices.
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (!starting[v].empty() || endingCount[v])
            order.push_back(v);
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return Greater(m_vertices[a], m_vertices[b]); });

    // The walls crossing the current slab, from smaller to larger x.
    std::vector<int32_t> status;
    // The open trapezoids between those walls, one more than the walls. The sweep starts with a
    // single one, unbounded on all sides.
    std::vector<int32_t> gaps{NewTrap(-1, -1, -1)};
    std::vector<int32_t> slabRoots{Sink(gaps[0])};
    for (uint32_t v : order) {
        const BVertex& pv = m_vertices[v];
        // The first wall not strictly on v's smaller-x side; the walls ending at v follow it.
        uint32_t lo = 0, hi = uint32_t(status.size());
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (Side(pv, m_pieces[status[mid]]) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        const uint32_t i = lo;
        uint32_t j = i;
        // The walls ending at v have to be neighbours in the order, because no other wall may pass
        // between them without crossing. A count that differs from the expected one means the
        // order is broken, so the plane is refused.
        while (j < status.size() && m_pieces[status[j]].b == v)
            ++j;
        if (j - i != endingCount[v])
            return Fail("walls out of order");
        // Walls i up to j end here, so gaps i through j inclusive close: two ending walls close
        // three trapezoids.
        std::vector<int32_t> closed(gaps.begin() + i, gaps.begin() + j + 1);
        for (int32_t t : closed)
            m_traps[t].lo = int32_t(v);

        std::vector<int32_t> starts = starting[v];
        // All these walls start at v, so comparing their lower ends is enough to order them from
        // smaller to larger x.
        std::sort(starts.begin(), starts.end(), [this](int32_t s, int32_t t) {
            // s lies left of t when t's lower end is on s's larger-x side.
            return Side(m_vertices[m_pieces[t].b], m_pieces[s]) > 0;
        });
        // The nearest walls that pass v on either side; they bound the outermost new trapezoids,
        // and -1 means no wall there.
        const int32_t leftWall = i > 0 ? status[i - 1] : -1;
        const int32_t rightWall = j < status.size() ? status[j] : -1;
        std::vector<int32_t> opened;
        // One more trapezoid than starting walls: with two, the left wall to the first, the first
        // to the second, and the second to the right wall.
        for (size_t k = 0; k <= starts.size(); ++k)
            opened.push_back(NewTrap(int32_t(v), k == 0 ? leftWall : starts[k - 1],
                                     k == starts.size() ? rightWall : starts[k]));

        // Taken only now, because the NewTrap calls above may have moved the array.
        BTrap* c0 = &m_traps[closed.front()];
        BTrap* c1 = &m_traps[closed.back()];
        BTrap* o0 = &m_traps[opened.front()];
        BTrap* o1 = &m_traps[opened.back()];
        // Only the outermost trapezoids get links across v's line. The inner ones are wedges that
        // narrow to a point at v, between two walls that end or start there, and have no edge to
        // cross.
        if (closed.size() == 1 && opened.size() == 1) {
            c0->loN[0] = opened[0];
            o0->hiN[0] = closed[0];
        } else if (closed.size() == 1) {
            c0->loN[0] = opened.front();
            c0->loN[1] = opened.back();
            o0->hiN[0] = closed[0];
            o1->hiN[0] = closed[0];
        } else if (opened.size() == 1) {
            o0->hiN[0] = closed.front();
            o0->hiN[1] = closed.back();
            c0->loN[0] = opened[0];
            c1->loN[0] = opened[0];
        } else {
            c0->loN[0] = opened.front();
            o0->hiN[0] = closed.front();
            c1->loN[0] = opened.back();
            o1->hiN[0] = closed.back();
        }

        status.erase(status.begin() + i, status.begin() + j);
        status.insert(status.begin() + i, starts.begin(), starts.end());
        gaps.erase(gaps.begin() + i, gaps.begin() + j + 1);
        gaps.insert(gaps.begin() + i, opened.begin(), opened.end());
        // Built after the lists have been updated, so it describes the slab just below v. The
        // sinks are shared with earlier slabs wherever a trapezoid goes on.
        slabRoots.push_back(SlabTree(status, gaps, 0, uint32_t(status.size())));
    }
    m_root = YTree(order, slabRoots, 0, uint32_t(order.size()));
    return true;
}

// Walks the search graph with a stack of its own. A point exactly on a wall or vertex puts both
// children on the stack, so if one side leads to a removed region the other is still tried. The
// result is -1 when nothing living is found or the step limit is reached.
int32_t CPlaneBuilder::Locate(double x, double y) const {
    std::vector<int32_t> stack{m_root};
    const BVertex p{x, y};
    for (uint32_t taken = 0; !stack.empty() && taken < PATH_LOCATE_LIMIT; ++taken) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0)
            continue;
        const BNode& node = m_nodes[index];
        if (node.kind == NODE_SINK) {
            const int32_t t = Resolve(int32_t(node.ref));
            if (t >= 0)
                return t;
            continue;
        }
        if (node.kind == NODE_Y) {
            const BVertex& v = m_vertices[node.ref];
            if (Greater(p, v)) {
                stack.push_back(node.child[0]);
            } else if (Greater(v, p)) {
                stack.push_back(node.child[1]);
            } else {
                // The last one pushed is tried first, so the part above the vertex comes before
                // the part below.
                stack.push_back(node.child[1]);
                stack.push_back(node.child[0]);
            }
            continue;
        }
        const double c = Side(p, m_pieces[node.ref]);
        if (c > 0) {
            stack.push_back(node.child[1]);
        } else if (c < 0) {
            stack.push_back(node.child[0]);
        } else {
            // On a wall, the larger-x side is tried first.
            stack.push_back(node.child[0]);
            stack.push_back(node.child[1]);
        }
    }
    return -1;
}

// Drops trapezoids of zero height with at most one neighbour across each edge and no portal side:
// their neighbours meet directly and searches lead on to the one below (or above).
void CPlaneBuilder::RemoveFlat() {
    // Puts one neighbour in another's place and restores the slot order. Replacing 3 by 7 in {3,
    // 7} gives {7, -1}, and replacing 3 by -1 gives the same.
    auto replace = [](int32_t* slots, int32_t from, int32_t to) {
        for (uint32_t k = 0; k < 2; ++k)
            if (slots[k] == from)
                slots[k] = to;
        if (slots[0] == slots[1])
            slots[1] = -1;
        if (slots[0] < 0) {
            slots[0] = slots[1];
            slots[1] = -1;
        }
    };
    // Repeated until nothing changes, because removing one flat trapezoid can leave another with a
    // single neighbour on each edge.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t z = 0; z < int32_t(m_traps.size()); ++z) {
            BTrap& t = m_traps[z];
            // The heights are compared exactly, without a tolerance: only vertices of equal y,
            // which the sweep orders by x, produce these.
            if (!t.alive || t.hi < 0 || t.lo < 0 || m_vertices[t.hi].y != m_vertices[t.lo].y ||
                t.hiN[1] >= 0 || t.loN[1] >= 0)
                continue;
            // A portal side has to stay, since the portal's list is made from the trapezoids that
            // touch it.
            if ((t.left >= 0 && m_pieces[t.left].portal != PATH_BUILD_NO_PORTAL) ||
                (t.right >= 0 && m_pieces[t.right].portal != PATH_BUILD_NO_PORTAL))
                continue;
            // The flat trapezoids on either side of a horizontal wall are what keeps it a wall.
            if ((t.left >= 0 && Flat(m_pieces[t.left])) || (t.right >= 0 && Flat(m_pieces[t.right])))
                continue;
            const int32_t up = t.hiN[0], down = t.loN[0];
            if (up >= 0)
                replace(m_traps[up].loN, z, down);
            if (down >= 0)
                replace(m_traps[down].hiN, z, up);
            t.alive = false;
            // A later removal may take the target as well; Resolve then follows the chain.
            t.forward = down >= 0 ? down : up;
            changed = true;
        }
    }
}

// Floods from the seeds through the links across horizontal edges, which do not lead through
// walls. A seed that falls in no living trapezoid is passed over without an error, and a plane
// where none is found ends up with no trapezoids at all.
bool CPlaneBuilder::MarkReached(const PathBuildPlane& input) {
    std::vector<int32_t> queue;
    for (const PathBuildSeed& seed : input.seeds) {
        if (!std::isfinite(seed.x) || !std::isfinite(seed.y))
            return Fail("seed point not finite");
        const int32_t t = Locate(seed.x, seed.y);
        if (t >= 0 && !m_traps[t].reached) {
            m_traps[t].reached = true;
            queue.push_back(t);
        }
    }
    while (!queue.empty()) {
        const BTrap& t = m_traps[queue.back()];
        queue.pop_back();
        for (int32_t n : {t.hiN[0], t.hiN[1], t.loN[0], t.loN[1]}) {
            if (n >= 0 && m_traps[n].alive && !m_traps[n].reached) {
                m_traps[n].reached = true;
                queue.push_back(n);
            }
        }
    }
    // Unreached trapezoids lead searches nowhere. Those RemoveFlat took out are skipped so that
    // their forward links stay in place.
    for (BTrap& t : m_traps) {
        if (!t.alive || t.reached)
            continue;
        t.alive = false;
        t.forward = -1;
    }
    return true;
}

// The x of a wall at the height of a vertex. For a wall from (0, 10) to (10, 0) and a vertex at y
// = 4 it is 0 + (-6 / -10) * 10 = 6.
double CPlaneBuilder::XAt(int32_t piece, int32_t vertex) const {
    const BPiece& s = m_pieces[piece];
    const BVertex& w = m_vertices[vertex];
    // The wall's own end gives its stored x rather than a computed one, so trapezoids that share
    // the vertex get the same corner.
    if (uint32_t(vertex) == s.a || uint32_t(vertex) == s.b)
        return w.x;
    const BVertex& a = m_vertices[s.a];
    const BVertex& b = m_vertices[s.b];
    const double dy = b.y - a.y;
    // A flat wall has no single x at its height, so the nearest point of the wall is taken; the
    // division below would be by almost nothing.
    if (std::fabs(dy) <= PATH_BUILD_TOLERANCE)
        return std::clamp(w.x, std::min(a.x, b.x), std::max(a.x, b.x));
    return a.x + (w.y - a.y) / dy * (b.x - a.x);
}

// Flat trapezoids go before the reach search, so that the search sees the repaired links and a
// seed in a flat one is led on to a living neighbour.
bool CPlaneBuilder::Build(const PathBuildPlane& input) {
    if (!MakePieces(input) || !Sweep())
        return false;
    RemoveFlat();
    return MarkReached(input);
}

// Cuts a trapezoid horizontally at y through a vertex on the given side: the trapezoid keeps the
// upper part, a new one takes the lower, and its sink becomes a Y node over the two.
bool CPlaneBuilder::SplitAt(int32_t trap, int32_t piece, double y) {
    // The trapezoid has to be closed above and below and own a sink; FitPortals checks the first
    // part before it calls.
    const int32_t old = m_trapSink[trap];
    if (old < 0 || m_nodes[old].kind != NODE_SINK)
        return false;
    const BVertex& a = m_vertices[m_pieces[piece].a];
    const BVertex& b = m_vertices[m_pieces[piece].b];
    const double dy = b.y - a.y;
    if (std::fabs(dy) <= PATH_BUILD_TOLERANCE)
        return false;
    // Adding the vertex may move m_vertices, so a and b are not to be used after this call.
    const uint32_t v = Vertex(a.x + (y - a.y) / dy * (b.x - a.x), y);
    const double vy = m_vertices[v].y;
    // Vertex may have merged with one at a slightly different height, so the height it really has
    // is tested. Both parts must have some height, and a refusal here is also what stops
    // FitPortals from cutting at the same place again.
    if (!(vy < m_vertices[m_traps[trap].hi].y && vy > m_vertices[m_traps[trap].lo].y))
        return false;
    // The new trapezoid is made before the references below are taken, as it may move the array.
    const int32_t lower = NewTrap(int32_t(v), m_traps[trap].left, m_traps[trap].right);
    BTrap& top = m_traps[trap];
    BTrap& bottom = m_traps[lower];
    bottom.lo = top.lo;
    bottom.loN[0] = top.loN[0];
    bottom.loN[1] = top.loN[1];
    bottom.hiN[0] = trap;
    bottom.reached = top.reached;
    bottom.noPortal[0] = top.noPortal[0];
    bottom.noPortal[1] = top.noPortal[1];
    // The neighbours below now touch the lower part, so their links up must name it instead.
    for (int32_t n : {bottom.loN[0], bottom.loN[1]})
        if (n >= 0)
            for (int32_t& up : m_traps[n].hiN)
                if (up == trap)
                    up = lower;
    top.lo = int32_t(v);
    top.loN[0] = lower;
    top.loN[1] = -1;
    // Recorded only for the first cut. If the upper part is cut again, its newer sink becomes a Y
    // node beneath this one, so the first entry still leads to all the parts.
    if (m_trapEntry[trap] < 0)
        m_trapEntry[trap] = old;
    // Cleared so that Sink makes a new node; the old one is about to become the Y node, and
    // whatever points to it then finds both parts.
    m_trapSink[trap] = -1;
    const int32_t topSink = Sink(trap);
    const int32_t bottomSink = Sink(lower);
    m_nodes[old] = BNode{NODE_Y, v, {topSink, bottomSink}};
    return true;
}

// A portal's sides may cover more height than its partner does, so trapezoids are cut at the
// partner's ends and the parts outside lose the portal. The ground is left alone, and only
// partners in planes already built are known.
void CPlaneBuilder::FitPortals(const PathBuildPlane& input, const PortalExtents& partners) {
    if (m_plane == 0)
        return;
    // Trapezoids split off are appended and fitted in turn.
    for (int32_t t = 0; t < int32_t(m_traps.size()); ++t) {
        // After a cut, index t holds the upper part, which is looked at again until no cut is
        // needed.
        for (bool split = true; split;) {
            split = false;
            // Fetched anew on each pass, since SplitAt may move the array; the loop over the sides
            // stops right after a cut for the same reason.
            const BTrap& trap = m_traps[t];
            if (!trap.alive || trap.hi < 0 || trap.lo < 0)
                break;
            const double hi = m_vertices[trap.hi].y, lo = m_vertices[trap.lo].y;
            for (uint32_t s = 0; s < 2 && !split; ++s) {
                const int32_t piece = s ? trap.right : trap.left;
                // MakePieces let through only valid portal numbers and PATH_BUILD_NO_PORTAL, so
                // this range test also skips plain walls.
                if (piece < 0 || trap.noPortal[s] || m_pieces[piece].portal >= input.portals.size())
                    continue;
                const PathBuildPortal& def = input.portals[m_pieces[piece].portal];
                if (def.otherPlane == m_plane)
                    continue;
                const auto found = partners.find(PortalKey(def.otherPlane, def.pairId));
                if (found == partners.end())
                    continue;
                const PortalExtent& e = found->second;
                // With a partner from y 20 to 50, a trapezoid from 10 to 60 is cut at 50, and its
                // top part, 50 to 60, is marked outside. The rest is then cut at 20, which leaves
                // 20 to 50 on the portal and marks 10 to 20 as outside.
                if (hi <= e.lo + PATH_BUILD_TOLERANCE || lo >= e.hi - PATH_BUILD_TOLERANCE)
                    m_traps[t].noPortal[s] = true;
                else if (hi > e.hi + PATH_BUILD_TOLERANCE)
                    split = SplitAt(t, piece, e.hi);
                else if (lo < e.lo - PATH_BUILD_TOLERANCE)
                    split = SplitAt(t, piece, e.lo);
            }
        }
    }
}

// Copied byte by byte because the output position need not be aligned; the value keeps the
// machine's byte order.
void PutU32(TArray<uint8_t>* out, uint32_t v) {
    std::memcpy(out->New(4), &v, 4);
}
void PutU16(TArray<uint8_t>* out, uint16_t v) {
    std::memcpy(out->New(2), &v, 2);
}
void PutF32(TArray<uint8_t>* out, float v) {
    std::memcpy(out->New(4), &v, 4);
}

// The trapezoids that stay, in creation order, with their file numbers; false for one left open.
bool CPlaneBuilder::NumberTraps(WriteState* w) {
    w->number.assign(m_traps.size(), -1);
    for (int32_t t = 0; t < int32_t(m_traps.size()); ++t) {
        if (!m_traps[t].alive)
            continue;
        const BTrap& trap = m_traps[t];
        // Everything written later indexes vertices and pieces by these four without testing, so a
        // trapezoid missing one of them ends the build here.
        if (trap.hi < 0 || trap.lo < 0 || trap.left < 0 || trap.right < 0)
            return FailInfinite();
        w->number[t] = int32_t(w->alive.size());
        w->alive.push_back(t);
    }
    return true;
}

// Each side on a portal wall joins that portal's list for the side.
void CPlaneBuilder::CollectPortalSides(const PathBuildPlane& input, WriteState* w) const {
    // At this point a portal's number is its index in the input, which is why the piece's portal
    // can index the list directly.
    for (uint32_t k = 0; k < input.portals.size(); ++k)
        w->portals.push_back(BPortal{k, input.portals[k], 0, {}});
    w->portalLeft.assign(w->alive.size(), PATH_PORTAL_NONE);
    w->portalRight.assign(w->alive.size(), PATH_PORTAL_NONE);
    for (uint32_t k = 0; k < w->alive.size(); ++k) {
        const BTrap& t = m_traps[w->alive[k]];
        // The trapezoid to the right of a wall has its left side on it, so left sides go into
        // side[1] and right sides into side[0].
        const uint16_t left = t.noPortal[0] ? PATH_BUILD_NO_PORTAL : m_pieces[t.left].portal;
        const uint16_t right = t.noPortal[1] ? PATH_BUILD_NO_PORTAL : m_pieces[t.right].portal;
        if (left != PATH_BUILD_NO_PORTAL) {
            w->portalLeft[k] = left;
            w->portals[left].side[1].push_back(int32_t(k));
        }
        if (right != PATH_BUILD_NO_PORTAL) {
            w->portalRight[k] = right;
            w->portals[right].side[0].push_back(int32_t(k));
        }
    }
}

// A portal inside one plane becomes two halves, one per side; a side bit says which half may be
// crossed. A portal to another plane with both sides here is an error.
bool CPlaneBuilder::SplitTwoSidedPortals(WriteState* w) {
    std::vector<BPortal>& portals = w->portals;
    // Only the original portals are visited; the halves appended below have one side each.
    const size_t defined = portals.size();
    for (size_t p = 0; p < defined; ++p) {
        if (portals[p].side[0].empty() || portals[p].side[1].empty())
            continue;
        if (portals[p].def.otherPlane != m_plane) {
            const BTrap& t = m_traps[w->alive[portals[p].side[0][0]]];
            LogMsg(LOG_ERROR, "Failure: Dual-sided portal singleton at (%f, %f)", m_vertices[t.hi].x,
                   m_vertices[t.hi].y);
            return false;
        }
        BPortal copy{portals[p].source, portals[p].def, 0, {}};
        // The copy takes the left sides, that is the trapezoids to the right of the wall, and the
        // original keeps those to the left.
        copy.side[1].swap(portals[p].side[1]);
        // May wrap when there are too many portals, but the count check after the loop then
        // refuses the plane before the number is written.
        const uint16_t copyNumber = uint16_t(portals.size());
        for (int32_t k : copy.side[1])
            w->portalLeft[k] = copyNumber;
        // A sides value of 1 blocks the copy and 2 blocks the original; other values leave both
        // halves open.
        if (portals[p].def.sides == 1)
            copy.flags = PATH_PORTAL_FLAG_BLOCKED;
        else if (portals[p].def.sides == 2)
            portals[p].flags = PATH_PORTAL_FLAG_BLOCKED;
        portals.push_back(std::move(copy));
    }
    if (portals.size() > 0xFFFF)
        return Fail("too many portals");
    return true;
}

// Per written portal, the definition it comes from and the y extent of its sides; then each side
// list ordered from the top.
void CPlaneBuilder::OrderPortalSides(WriteState* w, std::vector<uint32_t>* portalSources,
                                     std::vector<PortalExtent>* portalExtents) const {
    const std::vector<int32_t>& alive = w->alive;
    portalSources->clear();
    portalExtents->clear();
    for (const BPortal& portal : w->portals) {
        portalSources->push_back(portal.source);
        // Starts inside out, so a portal without any sides keeps lo above hi. PathBuildChunk uses
        // that to tell that it has no extent.
        PortalExtent extent{HUGE_VAL, -HUGE_VAL};
        for (const std::vector<int32_t>& list : portal.side) {
            for (int32_t k : list) {
                extent.lo = std::min(extent.lo, m_vertices[m_traps[alive[k]].lo].y);
                extent.hi = std::max(extent.hi, m_vertices[m_traps[alive[k]].hi].y);
            }
        }
        portalExtents->push_back(extent);
    }
    for (BPortal& portal : w->portals) {
        for (std::vector<int32_t>& list : portal.side) {
            // Greatest upper vertex first. The comparison is the same as Greater, so trapezoids of
            // equal height run from larger to smaller x.
            std::stable_sort(list.begin(), list.end(), [&](int32_t a, int32_t b) {
                const BVertex& va = m_vertices[m_traps[alive[a]].hi];
                const BVertex& vb = m_vertices[m_traps[alive[b]].hi];
                return va.y > vb.y || (va.y == vb.y && va.x > vb.x);
            });
        }
    }
}

// Search nodes: removed trapezoids lead on or to nothing, and nodes leading nowhere go too.
void CPlaneBuilder::ResolveNodes(WriteState* w) const {
    std::vector<int32_t> resolved(m_nodes.size(), -1);
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        const BNode& node = m_nodes[n];
        if (node.kind == NODE_SINK) {
            const int32_t t = Resolve(int32_t(node.ref));
            // Three outcomes: -1 for nothing, the node itself when it is the trapezoid's current
            // sink, or -2 - t when it has to be redirected to trapezoid t. For t = 5 that stores
            // -7, and -2 + 7 gives 5 back.
            resolved[n] = t < 0 ? -1 : m_trapSink[t] == int32_t(n) ? int32_t(n) : -2 - t;
        } else {
            resolved[n] = int32_t(n);
        }
    }
    // Children are made before their parents, so one pass in order settles every node.
    auto target = [&](int32_t child) -> int32_t {
        if (child < 0)
            return -1;
        int32_t r = resolved[child];
        // A trapezoid that was cut is entered through its Y node, so a search that arrives through
        // a removed flat neighbour still picks the right part.
        if (r <= -2)
            r = m_trapEntry[-2 - r] >= 0 ? m_trapEntry[-2 - r] : m_trapSink[-2 - r];
        return r;
    };
    w->kids.assign(2 * m_nodes.size(), -1);
    // The nodes SplitAt added have children of higher index than themselves, but both of those are
    // living, so they never need to be settled as empty.
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        const BNode& node = m_nodes[n];
        if (node.kind == NODE_SINK)
            continue;
        w->kids[2 * n] = target(node.child[0]);
        w->kids[2 * n + 1] = target(node.child[1]);
        // A node with one living child stays; one with none is marked empty before its parents are
        // looked at.
        if (w->kids[2 * n] < 0 && w->kids[2 * n + 1] < 0)
            resolved[n] = -1;
    }
    w->root = target(m_root);
}

// Numbering: a walk from the root with an explicit stack, child 0 pushed first.
bool CPlaneBuilder::NumberNodes(WriteState* w) {
    w->fileNumber.assign(m_nodes.size(), PATH_NODE_NONE);
    std::vector<int32_t> stack;
    if (w->root >= 0)
        stack.push_back(w->root);
    while (!stack.empty()) {
        const int32_t n = stack.back();
        stack.pop_back();
        // Sinks, and entries of trapezoids, can be reached by several paths and get their number
        // at the first visit. Child 1 was pushed last, so its branch is numbered first.
        if (n < 0 || w->fileNumber[n] != PATH_NODE_NONE)
            continue;
        const BNode& node = m_nodes[n];
        if (node.kind == NODE_X) {
            w->fileNumber[n] = uint32_t(w->xs.size());
            w->xs.push_back(n);
        } else if (node.kind == NODE_Y) {
            // Each kind counts from its own base, so a child's number alone tells which list it
            // points into.
            w->fileNumber[n] = PATH_FIRST_Y_NODE + uint32_t(w->ys.size());
            w->ys.push_back(n);
        } else {
            w->fileNumber[n] = PATH_FIRST_SINK_NODE + uint32_t(w->sinks.size());
            w->sinks.push_back(n);
            continue;
        }
        stack.push_back(w->kids[2 * n]);
        stack.push_back(w->kids[2 * n + 1]);
    }
    // A longer list would run into the number range of the next kind.
    if (w->xs.size() >= PATH_FIRST_Y_NODE || w->ys.size() >= PATH_FIRST_Y_NODE)
        return Fail("too many search nodes");
    return true;
}

// Tag 11 (its size field counts two floats per point twice) and the vertices.
void CPlaneBuilder::WritePoints(const PathBuildPlane& input, TArray<uint8_t>* out) const {
    out->Add(uint8_t(PATH_TAG_SEEDS));
    // Three seeds give a size field of 48, followed by 24 bytes of floats.
    PutU32(out, uint32_t(input.seeds.size() * 16));
    for (const PathBuildSeed& seed : input.seeds) {
        PutF32(out, float(seed.x));
        PutF32(out, float(seed.y));
    }
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_VERTICES, 0, &sizeAt, out);
    // All vertices are written, used or not, because trapezoid nodes refer to them by their index
    // here.
    for (const BVertex& v : m_vertices) {
        PutF32(out, float(v.x));
        PutF32(out, float(v.y));
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
}

bool CPlaneBuilder::WriteTraps(const WriteState& w, TArray<uint8_t>* out) {
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_TRAPEZOIDS, 0, &sizeAt, out);
    for (uint32_t k = 0; k < w.alive.size(); ++k) {
        const BTrap& t = m_traps[w.alive[k]];
        for (int32_t nb : {t.hiN[0], t.hiN[1], t.loN[0], t.loN[1]}) {
            // Links to trapezoids that were dropped become PATH_NODE_NONE, the others file
            // numbers.
            const int32_t r = nb >= 0 && m_traps[nb].alive ? w.number[nb] : -1;
            PutU32(out, r < 0 ? PATH_NODE_NONE : uint32_t(r));
        }
        PutU16(out, w.portalLeft[k]);
        PutU16(out, w.portalRight[k]);
        // hi is the edge at the larger y, and it is written first, under the name belowY.
        float belowY = float(m_vertices[t.hi].y), aboveY = float(m_vertices[t.lo].y);
        if (belowY < aboveY)
            belowY = aboveY;
        float bl = float(XAt(t.left, t.hi)), br = float(XAt(t.right, t.hi));
        float al = float(XAt(t.left, t.lo)), ar = float(XAt(t.right, t.lo));
        // The two walls' positions are worked out separately, so where they meet, rounding can put
        // the right corner left of the left one. Such an edge is written with zero width.
        if (br < bl)
            br = bl;
        if (ar < al)
            ar = al;
        for (float f : {belowY, aboveY, bl, br, al, ar}) {
            if (!std::isfinite(f))
                return FailInfinite();
            PutF32(out, f);
        }
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    return true;
}

// The root's kind, then the x nodes, the y nodes and the sinks.
void CPlaneBuilder::WriteNodes(const WriteState& w, TArray<uint8_t>* out) const {
    auto nodeNumber = [&](int32_t n) { return n < 0 ? PATH_NODE_NONE : w.fileNumber[n]; };
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_ROOT, 1, nullptr, out);
    // A plane with nothing left has no root node and is written with the kind of a sink.
    out->Add(uint8_t(w.root < 0 ? uint8_t(NODE_SINK) : m_nodes[w.root].kind));

    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_X_NODES, 0, &sizeAt, out);
    for (int32_t n : w.xs) {
        const BPiece& piece = m_pieces[m_nodes[n].ref];
        // A wall is written as its two vertices; the pieces themselves have no list in the file.
        PutU32(out, piece.a);
        PutU32(out, piece.b);
        PutU32(out, nodeNumber(w.kids[2 * n]));
        PutU32(out, nodeNumber(w.kids[2 * n + 1]));
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_Y_NODES, 0, &sizeAt, out);
    for (int32_t n : w.ys) {
        PutU32(out, m_nodes[n].ref);
        PutU32(out, nodeNumber(w.kids[2 * n]));
        PutU32(out, nodeNumber(w.kids[2 * n + 1]));
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_SINKS, 0, &sizeAt, out);
    // A numbered sink is the current sink of a living trapezoid, as ResolveNodes arranged, so
    // number holds a valid entry here.
    for (int32_t n : w.sinks)
        PutU32(out, uint32_t(w.number[m_nodes[n].ref]));
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
}

// Tag 10 and tag 9: the one filled side of each portal; the lists' total length comes back.
bool CPlaneBuilder::WritePortals(const WriteState& w, TArray<uint8_t>* out, uint32_t* listLength) {
    const std::vector<BPortal>& portals = w.portals;
    std::vector<uint32_t> listStart(portals.size()), listCount(portals.size());
    *listLength = 0;
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_PORTAL_LISTS, 0, &sizeAt, out);
    for (size_t p = 0; p < portals.size(); ++p) {
        // SplitTwoSidedPortals has left at most one side filled; a portal that no trapezoid
        // touches gets an empty list.
        const std::vector<int32_t>& list =
            portals[p].side[0].empty() ? portals[p].side[1] : portals[p].side[0];
        // The start of a list is stored in 16 bits, so it is checked before this portal's entries
        // are added.
        if (list.size() >= PATH_PORTAL_LIST_MAX || *listLength > 0xFFFF)
            return Fail("portal list too long");
        listStart[p] = *listLength;
        listCount[p] = uint32_t(list.size());
        for (int32_t k : list)
            PutU32(out, uint32_t(k));
        *listLength += uint32_t(list.size());
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_PORTALS, 0, &sizeAt, out);
    for (size_t p = 0; p < portals.size(); ++p) {
        PutU16(out, uint16_t(listCount[p]));
        // Lists of 3, 0 and 2 entries start at 0, 3 and 3.
        PutU16(out, uint16_t(listStart[p]));
        PutU16(out, portals[p].def.otherPlane);
        PutU16(out, portals[p].def.pairId);
        out->Add(portals[p].flags);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    return true;
}

bool CPlaneBuilder::Write(const PathBuildPlane& input, TArray<uint8_t>* out,
                          std::vector<uint32_t>* portalSources, std::vector<PortalExtent>* portalExtents) {
    WriteState w;
    // The steps before the output build on one another: sides are listed by trapezoid number,
    // split portals must exist before their sides are ordered, and nodes must be resolved before
    // they are numbered.
    if (!NumberTraps(&w))
        return false;
    CollectPortalSides(input, &w);
    if (!SplitTwoSidedPortals(&w))
        return false;
    OrderPortalSides(&w, portalSources, portalExtents);
    ResolveNodes(&w);
    if (!NumberNodes(&w))
        return false;

    // Tag 0, patched once the counts are known.
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_COUNTS, 32, nullptr, out);
    // Kept as an offset, because the array may move while the rest of the plane is added.
    const uint32_t countsAt = out->Count();
    std::memset(out->New(32), 0, 32);
    WritePoints(input, out);
    if (!WriteTraps(w, out))
        return false;
    WriteNodes(w, out);
    uint32_t listLength = 0;
    if (!WritePortals(w, out, &listLength))
        return false;

    const uint32_t counts[8] = {uint32_t(input.seeds.size()), uint32_t(m_vertices.size()),
                                uint32_t(w.alive.size()),     uint32_t(w.xs.size()),
                                uint32_t(w.ys.size()),        uint32_t(w.sinks.size()),
                                uint32_t(w.portals.size()),   listLength};
    std::memcpy(out->Ptr() + countsAt, counts, 32);
    return true;
}

}  // namespace PathBuildDetail

bool PathBuildPlaneWrite(uint16_t plane, const PathBuildPlane& input, TArray<uint8_t>* out) {
    std::vector<uint32_t> sources;
    std::vector<PathBuildDetail::PortalExtent> extents;
    // Without partner extents no trapezoid is cut at a portal's end, and the sources and extents
    // are thrown away.
    return PathBuildDetail::WritePlane(plane, input, {}, out, &sources, &extents);
}

// As above, but each wall is tested against every other one, so the time grows with the square of
// the wall count.
bool PathBuildPlaneWriteAllPairs(uint16_t plane, const PathBuildPlane& input, TArray<uint8_t>* out) {
    std::vector<uint32_t> sources;
    std::vector<PathBuildDetail::PortalExtent> extents;
    return PathBuildDetail::WritePlane(plane, input, {}, out, &sources, &extents, true);
}

namespace PathBuildDetail {

bool WritePlane(uint16_t plane, const PathBuildPlane& input, const PortalExtents& partners,
                TArray<uint8_t>* out, std::vector<uint32_t>* sources, std::vector<PortalExtent>* extents,
                bool allPairs) {
    ASSERT(out);
    // A new builder for each attempt, so nothing carries over when PathBuildChunk builds a plane
    // again.
    CPlaneBuilder builder(plane, allPairs);
    const uint32_t start = out->Count();
    if (builder.Build(input)) {
        builder.FitPortals(input, partners);
        if (builder.Write(input, out, sources, extents))
            return true;
    }
    out->SetCountFewer(start);
    return false;
}

}  // namespace PathBuildDetail

// Lists every obstacle in each cell its grown box covers. The output is the grid's size and entry
// total, then a count and first index per cell, then the entries cell by cell, row by row from the
// map's larger y edge.
bool PathBuildObstacleGrid(const Rect& mapRect, const std::vector<PathBuildObstacle>& obstacles,
                           TArray<uint8_t>* out) {
    using PathBuildDetail::PutU16;
    const float widthF = std::ceil((mapRect.x1 - mapRect.x0) / PATH_OBSTACLE_CELL);
    const float heightF = std::ceil((mapRect.y1 - mapRect.y0) / PATH_OBSTACLE_CELL);
    // Written as a negated range test so that a width or height that is not a number fails too.
    // The sizes are stored in 16 bits.
    if (!(widthF >= 0.0f && widthF <= 65535.0f && heightF >= 0.0f && heightF <= 65535.0f)) {
        LogMsg(LOG_ERROR, "Path: obstacle grid of %g x %g cells is too large", double(widthF),
               double(heightF));
        return false;
    }
    const uint32_t width = uint32_t(widthF), height = uint32_t(heightF);
    std::vector<std::vector<PathBuildObstacle>> cells(size_t(width) * height);
    bool cellFull = false, gridFull = false;
    uint32_t total = 0;
    for (const PathBuildObstacle& o : obstacles) {
        if (!(o.radius > 0.0f) || !std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.radius))
            continue;
        // The box reaches 100 units beyond the radius, so a radius of 50 covers cells up to 150
        // away; the entry itself keeps the radius of 50.
        const float r = o.radius + 100.0f;
        const float x0 = std::fmax(o.x - r, mapRect.x0), x1 = std::fmin(o.x + r, mapRect.x1);
        const float y0 = std::fmax(o.y - r, mapRect.y0), y1 = std::fmin(o.y + r, mapRect.y1);
        // An obstacle whose box misses the map ends up inside out here and is dropped, so the
        // conversions to unsigned below do not see negative values.
        if (!(x1 > x0 && y1 > y0))
            continue;
        const uint32_t c0 = uint32_t(std::floor((x0 - mapRect.x0) / PATH_OBSTACLE_CELL));
        const uint32_t c1 = std::min(width, uint32_t(std::ceil((x1 - mapRect.x0) / PATH_OBSTACLE_CELL)));
        // Rows count down from y1. A box whose top is 2.5 cells and whose bottom is 4.2 cells
        // below that edge covers rows 2, 3 and 4.
        const uint32_t r0 = uint32_t(std::floor((mapRect.y1 - y1) / PATH_OBSTACLE_CELL));
        const uint32_t r1 = std::min(height, uint32_t(std::ceil((mapRect.y1 - y0) / PATH_OBSTACLE_CELL)));
        for (uint32_t row = r0; row < r1; ++row) {
            for (uint32_t column = c0; column < c1; ++column) {
                std::vector<PathBuildObstacle>& cell = cells[size_t(row) * width + column];
                // The stored counts cannot hold more: the first obstacles stay.
                if (cell.size() >= 255) {
                    cellFull = true;
                    continue;
                }
                // The total and the first indices have 16 bits. Obstacles given earlier win, so
                // their order matters once the grid is full.
                if (total >= 0xFFFF) {
                    gridFull = true;
                    continue;
                }
                cell.push_back(o);
                total += 1;
            }
        }
    }
    if (cellFull)
        LogMsg(LOG_ERROR, "Path: more than 255 obstacles in a cell; the first are kept");
    if (gridFull)
        LogMsg(LOG_ERROR, "Path: more than 65535 obstacle entries; the first are kept");
    PutU16(out, uint16_t(width));
    PutU16(out, uint16_t(height));
    PutU16(out, uint16_t(total));
    uint32_t first = 0;
    // Cells holding 2, 0 and 3 entries get the first indices 0, 2 and 2.
    for (const std::vector<PathBuildObstacle>& cell : cells) {
        out->Add(uint8_t(cell.size()));
        PutU16(out, uint16_t(first));
        first += uint32_t(cell.size());
    }
    for (const std::vector<PathBuildObstacle>& cell : cells) {
        for (const PathBuildObstacle& o : cell) {
            PathBuildDetail::PutF32(out, o.x);
            PathBuildDetail::PutF32(out, o.y);
            PathBuildDetail::PutF32(out, o.radius);
        }
    }
    return true;
}

// Writes the chunk's parts in their fixed order. On failure the output is cut back to its length
// at the call; a checksum that does not match is recorded in the chunk but does not count as a
// failure.
bool PathBuildChunk(const PathBuildInput& input, TArray<uint8_t>* out) {
    using namespace PathBuildDetail;
    ASSERT(out);
    const uint32_t start = out->Count();
    PutU32(out, PATH_SIGNATURE);
    PutU32(out, PATH_VERSION);
    PutU32(out, input.sequence);
    uint32_t sizeAt;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_STARTS, 0, &sizeAt, out);
    // The count has 16 bits, as does that of the prop table below, so either list may hold at most
    // 65535 entries.
    PutU16(out, uint16_t(input.starts.size()));
    for (const Vec2& p : input.starts) {
        PutF32(out, p.x);
        PutF32(out, p.y);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);

    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_PLANES, 0, &sizeAt, out);
    // The checksum covers the data from here, without the tag and size before it.
    const uint32_t planesAt = out->Count();
    PutU32(out, uint32_t(input.planes.size()));
    // (plane << 16) | pair id of every portal so far, and whether its partner has been found.
    std::unordered_map<uint32_t, bool> paired;
    PortalExtents extents;
    for (size_t p = 0; p < input.planes.size(); ++p) {
        // The portals as the load will pair them: one into a plane the map does not have, or one
        // that would pair with a portal already paired, is built again as a plain wall.
        PathBuildPlane plane = input.planes[p];
        const uint32_t planeStart = out->Count();
        // Every failed pairing turns one portal into a wall and builds the plane again, so the
        // loop ends after at most one retry per portal.
        for (;;) {
            std::vector<uint32_t> sources;
            std::vector<PortalExtent> planeExtents;
            if (!WritePlane(uint16_t(p), plane, extents, out, &sources, &planeExtents)) {
                LogMsg(LOG_ERROR, "Failed to build path map for map index %d", int32_t(p));
                out->SetCountFewer(start);
                return false;
            }
            // Pairings are tried on a copy, so that an attempt thrown away leaves no marks on the
            // real table.
            std::unordered_map<uint32_t, bool> trial = paired;
            int64_t conflict = -1;
            for (uint32_t source : sources) {
                const PathBuildPortal& def = plane.portals[source];
                // A portal of plane 3 to plane 0 with pair id 7 looks for plane 0, pair 7. If it
                // is there, both are marked as paired; if not, plane 3, pair 7 is entered as still
                // waiting for a partner.
                const auto partner = trial.find((uint32_t(def.otherPlane) << 16) | def.pairId);
                if (def.otherPlane >= input.planes.size() || (partner != trial.end() && partner->second)) {
                    conflict = source;
                    break;
                }
                const bool found = partner != trial.end();
                if (found)
                    partner->second = true;
                // The second half of a portal inside one plane finds the first half under this
                // same key; the entry already exists then and stays as just marked.
                trial.emplace((uint32_t(p) << 16) | def.pairId, found);
            }
            if (conflict < 0) {
                paired.swap(trial);
                for (size_t k = 0; k < sources.size(); ++k) {
                    const PathBuildPortal& def = plane.portals[sources[k]];
                    // A portal inside its own plane needs no fitting, and one without sides has no
                    // extent to pass on.
                    if (def.otherPlane == p || planeExtents[k].lo > planeExtents[k].hi)
                        continue;
                    // Portals of one plane that share a pair id are merged into one range that
                    // covers them all.
                    PortalExtent& e =
                        extents.emplace(PortalKey(uint32_t(p), def.pairId), planeExtents[k]).first->second;
                    e.lo = std::min(e.lo, planeExtents[k].lo);
                    e.hi = std::max(e.hi, planeExtents[k].hi);
                }
                break;
            }
            LogMsg(
                LOG_ERROR,
                "Path: portal %u of plane %u cannot be paired (missing plane or paired twice); it is a wall",
                uint32_t(conflict), uint32_t(p));
            out->SetCountFewer(planeStart);
            plane.portals.erase(plane.portals.begin() + conflict);
            // The numbers above the erased portal move down by one: with conflict 2, a wall of
            // portal 2 becomes plain, 5 becomes 4 and 1 stays.
            for (PathBuildSegment& segment : plane.segments) {
                if (segment.portal == PATH_BUILD_NO_PORTAL || segment.portal < conflict)
                    continue;
                segment.portal =
                    segment.portal == conflict ? PATH_BUILD_NO_PORTAL : uint16_t(segment.portal - 1);
            }
        }
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    // Taken before more is added. Together with the grid's it forms the checksum; the start points
    // and the prop table are not part of it.
    uint32_t checksum = Crc32(0, out->Ptr() + planesAt, out->Count() - planesAt);

    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_PROPS, 0, &sizeAt, out);
    PutU16(out, uint16_t(input.propTable.size()));
    for (uint16_t prop : input.propTable)
        PutU16(out, prop);
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);

    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_OBSTACLES, 0, &sizeAt, out);
    const uint32_t gridAt = out->Count();
    if (!PathBuildObstacleGrid(input.mapRect, input.obstacles, out)) {
        out->SetCountFewer(start);
        return false;
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeAt, out);
    checksum ^= Crc32(0, out->Ptr() + gridAt, out->Count() - gridAt);

    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_CHECKSUM, 5, nullptr, out);
    // The expected value is written, not the computed one, and the byte after it is 1 when the two
    // differ.
    PutU32(out, input.expectedChecksum);
    out->Add(uint8_t(checksum != input.expectedChecksum ? 1 : 0));
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_TAG_END, 0, nullptr, out);
    return true;
}
