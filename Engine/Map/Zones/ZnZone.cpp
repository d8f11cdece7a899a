// Zone polygons: a small tree over each zone's edges answers whether a point or a circle lies in
// the zone and how a segment crosses it; a bitmap of 192-unit squares, two bits each, tells cells
// wholly inside from cells on the boundary and cells outside.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>

namespace {

// Adds zones to a shared population and answers where points, circles, segments and cells lie
// against them. ZnZoneAdd appends the outline, grows a tree whose nodes are edges, then computes
// the coverage bitmap through that tree or takes over stored bits. A walk that runs out of nodes
// on a positive side ends inside the zone, on a negative side outside. Zones refer to vertices,
// nodes and coverage by index, because those shared arrays can move as they grow. The two stacks
// are shared scratch, so calls using the same one must not overlap.
constexpr float ZN_SPLIT_MIN = 0.0001f;
constexpr float ZN_SPLIT_MAX = 0.9999f;

// Positive to the right of the edge with y pointing up, zero on its line: for a node at (0, 0)
// with direction (10, 0), the point (5, -2) gives 20. As positive means inside, an outline must
// run with the zone on its right.
float ZnBspSide(const ZnBspNode& n, const Vec2& p) {
    return (p.x - n.x) * n.dy - (p.y - n.y) * n.dx;
}

// A child of -1 marks a side without further edges. Adding can move the array, so no reference to
// a node may be kept across this call.
int32_t ZnBspNewNode(CZones* zones, const ZnSegment& s) {
    return int32_t(zones->pop.bspNodes.Add(ZnBspNode{s.origin.x, s.origin.y, s.dir.x, s.dir.y, -1, -1}));
}

// Where the segment's line crosses the node's line, as a fraction of the segment, when it splits
// the segment clear of its ends.
bool ZnBspSplitAt(const ZnBspNode& n, const ZnSegment& s, float* t) {
    float t2;
    if (!MathLineIntersect2(s.origin, s.dir, Vec2{n.x, n.y}, Vec2{n.dx, n.dy}, t, &t2))
        return false;
    // A cut almost at an end would leave a sliver, so it is refused and the caller sends the whole
    // segment to one side.
    return *t > ZN_SPLIT_MIN && *t < ZN_SPLIT_MAX;
}

// Both pieces keep the direction and with it the inside: (0, 0) + (10, 0) cut at 0.4 gives (0, 0)
// + (4, 0) and (4, 0) + (6, 0).
void ZnBspSplitPieces(const ZnSegment& s, float t, ZnSegment* first, ZnSegment* second) {
    const Vec2 cut = {s.origin.x + t * s.dir.x, s.origin.y + t * s.dir.y};
    *first = ZnSegment{s.origin, Vec2{cut.x - s.origin.x, cut.y - s.origin.y}};
    *second = ZnSegment{cut, Vec2{s.origin.x + s.dir.x - cut.x, s.origin.y + s.dir.y - cut.y}};
}

// Carries the segment down from an existing root until it hangs as a new node. Where a node's line
// cuts it, each piece becomes a child at once if that side is free, or waits on the stack.
void ZnBspInsert(CZones* zones, int32_t root, const ZnSegment& segment) {
    TArray<ZnBspItem>& stack = zones->pop.buildStack;
    TArray<ZnBspNode>& nodes = zones->pop.bspNodes;
    stack.Add(ZnBspItem{root, segment});
    while (stack.Count()) {
        ZnBspItem item = stack.Pop();
        int32_t node = item.node;
        const ZnSegment s = item.segment;
        for (;;) {
            float t;
            if (ZnBspSplitAt(nodes[uint32_t(node)], s, &t)) {
                ZnSegment first, second;
                ZnBspSplitPieces(s, t, &first, &second);
                const bool firstNegative = ZnBspSide(nodes[uint32_t(node)], s.origin) < 0.0f;
                const ZnSegment& negative = firstNegative ? first : second;
                const ZnSegment& positive = firstNegative ? second : first;
                if (nodes[uint32_t(node)].negative < 0) {
                    // Kept in a local first, because the new node can move the array and the slot
                    // to write must be looked up afterwards.
                    const int32_t added = ZnBspNewNode(zones, negative);
                    nodes[uint32_t(node)].negative = added;
                } else {
                    stack.Add(ZnBspItem{nodes[uint32_t(node)].negative, negative});
                }
                if (nodes[uint32_t(node)].positive < 0) {
                    const int32_t added = ZnBspNewNode(zones, positive);
                    nodes[uint32_t(node)].positive = added;
                } else {
                    stack.Add(ZnBspItem{nodes[uint32_t(node)].positive, positive});
                }
                break;
            }
            // The midpoint decides because an end may lie on the node's line. A segment along the
            // line gives 0 and goes to the negative side.
            const Vec2 mid = {s.origin.x + 0.5f * s.dir.x, s.origin.y + 0.5f * s.dir.y};
            const bool negativeSide = ZnBspSide(nodes[uint32_t(node)], mid) <= 0.0f;
            const int32_t child =
                negativeSide ? nodes[uint32_t(node)].negative : nodes[uint32_t(node)].positive;
            if (child < 0) {
                const int32_t added = ZnBspNewNode(zones, s);
                if (negativeSide)
                    nodes[uint32_t(node)].negative = added;
                else
                    nodes[uint32_t(node)].positive = added;
                break;
            }
            node = child;
        }
    }
}

// Edge i starts at vertex i and the last one closes the outline. With four vertices, edges 0 to 2
// go in shuffled and edge 3 last. v stays valid, as only the node and stack arrays grow here.
void ZnZoneBuildBsp(CZones* zones, IZones::Zone* zone) {
    ASSERT(zone->vertexCount > 2);
    const Vec2* v = zones->pop.vertices.Ptr() + zone->firstVertex;
    const uint32_t n = zone->vertexCount;
    auto edge = [v, n](uint32_t i) {
        const Vec2& a = v[i];
        const Vec2& b = v[i + 1 < n ? i + 1 : 0];
        return ZnSegment{a, Vec2{b.x - a.x, b.y - a.y}};
    };
    // A fixed shuffle keeps the tree of a zone the same on every build while avoiding the
    // degenerate chains that edges in outline order give.
    TArray<uint32_t> order(32);
    order.SetCount(n - 1);
    for (uint32_t i = 0; i + 1 < n; ++i)
        order[i] = i;
    CRandom random(0);
    for (uint32_t j = 0; j + 1 < n; ++j) {
        const uint32_t k = random.Unsigned() % (n - 1);
        const uint32_t swap = order[j];
        order[j] = order[k];
        order[k] = swap;
    }
    zone->bspRoot = ZnBspNewNode(zones, edge(order[0]));
    for (uint32_t i = 1; i + 1 < n; ++i)
        ZnBspInsert(zones, zone->bspRoot, edge(order[i]));
    ZnBspInsert(zones, zone->bspRoot, edge(n - 1));
    zones->pop.buildStack.Destroy();
}

// The first of four entries takes the top two bits, as ZnZoneSquare expects: entry 5 goes to byte
// 1 with shift 4. value must not exceed 3, or it would spill into a neighbour.
void ZnCoveragePut(TArray<uint8_t>* coverage, uint32_t offset, uint32_t entry, uint32_t value) {
    const uint32_t shift = 6 - 2 * (entry & 3);
    uint8_t& byte = (*coverage)[offset + entry / 4];
    byte = uint8_t((byte & ~(3u << shift)) | (value << shift));
}

// Needs the finished tree, which classifies the four sides of each square. It writes 3 for inside,
// 1 for boundary and 0 for outside; 2 is not used.
void ZnZoneComputeCoverage(CZones* zones, IZones::Zone* zone) {
    const Rect& map = zones->map.mapRect;
    const Rect b = ZnZoneBounds(zone->vertexCount, zones->pop.vertices.Ptr() + zone->firstVertex);
    auto clampX = [&map](float x) { return x < map.x0 ? map.x0 : x > map.x1 ? map.x1 : x; };
    auto clampY = [&map](float y) { return y < map.y0 ? map.y0 : y > map.y1 ? map.y1 : y; };
    ZnCellRect r;
    r.x0 = MathFloorToInt(clampX(b.x0) / ZN_SQUARE);
    r.y0 = MathFloorToInt(clampY(b.y0) / ZN_SQUARE);
    r.x1 = MathCeilToInt(clampX(b.x1) / ZN_SQUARE);
    r.y1 = MathCeilToInt(clampY(b.y1) / ZN_SQUARE);
    // Rounding the width up to a multiple of four makes each row whole bytes: 3 to 9 is six wide
    // and becomes 3 to 11, two bytes a row.
    r.x1 = r.x0 + (r.x1 - r.x0 + 3) / 4 * 4;
    zone->coverageRect = r;
    TArray<uint8_t>& coverage = zones->pop.coverage;
    zone->coverageOffset = coverage.Count();
    const uint32_t width = uint32_t(r.x1 - r.x0);
    const uint32_t bytes = width * uint32_t(r.y1 - r.y0) / 4;
    uint8_t* fill = coverage.New(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        fill[i] = 0;

    uint32_t entry = 0;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x, ++entry) {
            const float X = ZN_SQUARE * float(x), Y = ZN_SQUARE * float(y);
            const ZnSegment edges[4] = {{{X, Y}, {ZN_SQUARE, 0}},
                                        {{X, Y + ZN_SQUARE}, {ZN_SQUARE, 0}},
                                        {{X, Y + ZN_SQUARE}, {0, -ZN_SQUARE}},
                                        {{X + ZN_SQUARE, Y + ZN_SQUARE}, {0, -ZN_SQUARE}}};
            uint32_t value = 0;
            bool all = true, stopped = false;
            for (const ZnSegment& e : edges) {
                bool anyInside, allInside;
                ZnZoneClassifySegment(zones, zone, e, &anyInside, &allInside);
                if (anyInside && !allInside) {
                    value = 1;
                    stopped = true;
                    break;
                }
                all = all && allInside;
            }
            // No side is cut here, but whole sides may still differ; then the corner decides
            // between boundary and outside.
            if (!stopped)
                value = all ? 3 : ZnZoneContainsPoint(zones, zone, Vec2{X, Y}) ? 1 : 0;
            ZnCoveragePut(&coverage, zone->coverageOffset, entry, value);
        }
    }
}

}  // namespace

Rect ZnZoneBounds(uint32_t vertexCount, const Vec2* vertices) {
    ASSERT(vertexCount);
    Rect r = {vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (uint32_t i = 1; i < vertexCount; ++i) {
        r.x0 = vertices[i].x < r.x0 ? vertices[i].x : r.x0;
        r.y0 = vertices[i].y < r.y0 ? vertices[i].y : r.y0;
        r.x1 = vertices[i].x > r.x1 ? vertices[i].x : r.x1;
        r.y1 = vertices[i].y > r.y1 ? vertices[i].y : r.y1;
    }
    return r;
}

// The order matters: the tree reads the vertices and the coverage reads the tree. A negative
// coverageOffset asks for a computed bitmap; otherwise offset and rectangle must describe bits in
// pop.coverage. The partition learns of the zone only through ZnZoneInsert.
IZones::Zone* ZnZoneAdd(CZones* zones, uint32_t defId, uint32_t vertexCount, const Vec2* vertices,
                        uint32_t seed, float altitude, int64_t coverageOffset,
                        const ZnCellRect& coverageRect) {
    ZnZonePop& pop = zones->pop;
    void* memory = pop.zoneAlloc.Alloc(sizeof(IZones::Zone), "IZones::Zone");
    IZones::Zone* zone = new (memory) IZones::Zone();
    zone->def = nullptr;
    zone->seed = seed;
    zone->altitude = altitude;
    zone->vertexCount = vertexCount;
    zone->firstVertex = pop.vertices.Append(vertices, vertexCount);
    zone->bspRoot = -1;
    ZnZoneBuildBsp(zones, zone);
    if (coverageOffset < 0) {
        ZnZoneComputeCoverage(zones, zone);
    } else {
        zone->coverageOffset = uint32_t(coverageOffset);
        zone->coverageRect = coverageRect;
    }
    // A defId of 0 means no def. ZnZonesClear gives back the reference taken here.
    if (defId) {
        zone->def = ZnDefFind(zones, defId);
        ASSERT(zone->def);
        ZnDefAddRef(zone->def);
    }
    pop.zones.Add(zone);
    return zone;
}

void ZnZoneInsert(CZones* zones, IZones::Zone* zone) {
    const Rect b = ZnZoneBounds(zone->vertexCount, zones->pop.vertices.Ptr() + zone->firstVertex);
    zones->pop.partition.InsertRect(zone, b);
}

void ZnZonesClear(CZones* zones) {
    ZnZonePop& pop = zones->pop;
    ZnDefPurge(zones);
    for (IZones::Zone* zone : pop.zones) {
        if (zone->def)
            ZnDefRelease(zone->def);
        // Taken out before the memory is freed, so the partition keeps no pointer to a dead zone.
        if (pop.partition.IsCreated())
            pop.partition.Remove(zone);
        zone->~Zone();
        pop.zoneAlloc.Free(zone);
    }
    pop.zones.Clear();
}

// Shrinks the reserves to the used counts. The arrays may move, which zones do not notice since
// they hold indices.
void ZnZonesTrim(CZones* zones) {
    ZnZonePop& pop = zones->pop;
    pop.bspNodes.SetAlloc(pop.bspNodes.Count(), pop.bspNodes.Count());
    pop.coverage.SetAlloc(pop.coverage.Count(), pop.coverage.Count());
    pop.vertices.SetAlloc(pop.vertices.Count(), pop.vertices.Count());
}

// Follows a single path down the tree, which must have been built. A point on an edge's line takes
// the negative side, so one exactly on the outline of a convex zone counts as outside.
bool ZnZoneContainsPoint(CZones* zones, const IZones::Zone* zone, const Vec2& point) {
    const TArray<ZnBspNode>& nodes = zones->pop.bspNodes;
    int32_t index = zone->bspRoot;
    for (;;) {
        const ZnBspNode& n = nodes[uint32_t(index)];
        if (ZnBspSide(n, point) <= 0.0f) {
            if (n.negative < 0)
                return false;
            index = n.negative;
        } else {
            if (n.positive < 0)
                return true;
            index = n.positive;
        }
    }
}

// Works like ZnZoneContainsPoint, except that both sides must hold where the circle reaches a
// node's line, and a missing child there means false. Radius 0 reaches no line and gives the point
// test's answer.
bool ZnZoneContainsCircle(CZones* zones, const IZones::Zone* zone, const Vec2& point, float radius) {
    const TArray<ZnBspNode>& nodes = zones->pop.bspNodes;
    TArray<int32_t>& stack = zones->pop.indexStack;
    stack.Clear();
    stack.Add(zone->bspRoot);
    const float radiusSq = radius * radius;
    while (stack.Count()) {
        int32_t index = stack.Pop();
        while (index >= 0) {
            const ZnBspNode& n = nodes[uint32_t(index)];
            const float px = point.x - n.x, py = point.y - n.y;
            float recip = n.dx * n.dx + n.dy * n.dy;
            MathFastRecip(&recip);
            // u is not limited to the edge, so the distance is to its whole line. For a node at
            // (0, 0) with direction (10, 0) and the point (4, -3), u is 0.4 and the squared
            // distance 9: radius 2 stays clear, radius 4 does not.
            const float u = (py * n.dy + px * n.dx) * recip;
            const float ex = px - u * n.dx, ey = py - u * n.dy;
            if (ex * ex + ey * ey < radiusSq) {
                if (n.positive < 0 || n.negative < 0) {
                    stack.Clear();
                    return false;
                }
                stack.Add(n.positive);
                stack.Add(n.negative);
                break;
            }
            if (ZnBspSide(n, point) <= 0.0f) {
                if (n.negative < 0) {
                    stack.Clear();
                    return false;
                }
                index = n.negative;
            } else {
                // A missing child here is -1 and ends the inner loop: this region is inside, and
                // the next stacked one follows.
                index = n.positive;
            }
        }
    }
    return true;
}

// Each piece that reaches an end of the tree corrects one of the two starting answers. Wholly
// inside gives true and true, a crossing true and false, wholly outside false and false. It clears
// the stack that ZnBspInsert uses, so it must not run during a build.
void ZnZoneClassifySegment(CZones* zones, const IZones::Zone* zone, const ZnSegment& segment, bool* anyInside,
                           bool* allInside) {
    const TArray<ZnBspNode>& nodes = zones->pop.bspNodes;
    TArray<ZnBspItem>& stack = zones->pop.buildStack;
    *anyInside = false;
    *allInside = true;
    stack.Clear();
    stack.Add(ZnBspItem{zone->bspRoot, segment});
    auto reach = [&](int32_t child, bool positive, const ZnSegment& piece) {
        if (child >= 0)
            stack.Add(ZnBspItem{child, piece});
        else if (positive)
            *anyInside = true;
        else
            *allInside = false;
    };
    while (stack.Count()) {
        // Copied, because reach can grow the stack while s is still in use.
        const ZnBspItem item = stack.Pop();
        int32_t index = item.node;
        const ZnSegment& s = item.segment;
        for (;;) {
            const ZnBspNode& n = nodes[uint32_t(index)];
            const float sa = ZnBspSide(n, s.origin);
            const float sb = ZnBspSide(n, Vec2{s.origin.x + s.dir.x, s.origin.y + s.dir.y});
            float t;
            // An end on the line is no crossing. Without a split the origin's side decides for the
            // whole piece.
            if (((sa < 0.0f && sb > 0.0f) || (sa > 0.0f && sb < 0.0f)) && ZnBspSplitAt(n, s, &t)) {
                ZnSegment first, second;
                ZnBspSplitPieces(s, t, &first, &second);
                const bool firstNegative = sa < 0.0f;
                reach(n.negative, false, firstNegative ? first : second);
                reach(n.positive, true, firstNegative ? second : first);
                break;
            }
            if (sa <= 0.0f) {
                if (n.negative < 0) {
                    *allInside = false;
                    break;
                }
                index = n.negative;
            } else {
                if (n.positive < 0) {
                    *anyInside = true;
                    break;
                }
                index = n.positive;
            }
        }
    }
    stack.Destroy();
}

// Squares beyond the rectangle count as outside. With a rectangle 8 wide starting at (3, 2),
// square (5, 3) is entry 10, found in byte 2 with shift 2.
uint32_t ZnZoneSquare(CZones* zones, const IZones::Zone* zone, int32_t x, int32_t y) {
    const ZnCellRect& r = zone->coverageRect;
    if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1)
        return 0;
    const uint64_t entry =
        uint64_t(int64_t(y) - r.y0) * uint64_t(int64_t(r.x1) - r.x0) + uint64_t(int64_t(x) - r.x0);
    const uint8_t byte = zones->pop.coverage[uint32_t(zone->coverageOffset + entry / 4)];
    return (byte >> (6 - 2 * (entry & 3))) & 3u;
}

bool ZnZoneCoverageFits(const ZnCellRect& r, uint64_t offset, uint64_t coverageBytes) {
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return false;
    const uint64_t width = uint64_t(int64_t(r.x1) - r.x0), height = uint64_t(int64_t(r.y1) - r.y0);
    if (width % 4)
        return false;
    // Comparing offset first keeps the subtraction from wrapping, and the product stays below
    // 2^62. A rectangle 8 wide and 3 high needs 6 bytes; an empty one needs none.
    return offset <= coverageBytes && width / 4 * height <= coverageBytes - offset;
}

uint32_t ZnZoneCellCover(CZones* zones, const IZones::Zone* zone, uint32_t level, int32_t cellX,
                         int32_t cellY) {
    int64_t x0, y0, x1, y1;
    // Two level-0 cells share a square along each axis, and the shift rounds down for negative
    // cells too: -1 gives -1. From level 1 on, a cell spans 2^(level - 1) squares, so cell -1 of
    // level 3 covers squares -4 up to 0.
    if (level == 0) {
        x0 = cellX >> 1;
        y0 = cellY >> 1;
        x1 = x0 + 1;
        y1 = y0 + 1;
    } else {
        const int64_t s = int64_t(1) << (level - 1);
        x0 = int64_t(cellX) * s;
        y0 = int64_t(cellY) * s;
        x1 = x0 + s;
        y1 = y0 + s;
    }
    const ZnCellRect& r = zone->coverageRect;
    const int64_t cx0 = x0 > r.x0 ? x0 : r.x0, cy0 = y0 > r.y0 ? y0 : r.y0;
    const int64_t cx1 = x1 < r.x1 ? x1 : r.x1, cy1 = y1 < r.y1 ? y1 : r.y1;
    if (cx0 >= cx1 || cy0 >= cy1)
        return 0;
    bool anyInside = false;
    for (int64_t y = cy0; y < cy1; ++y) {
        for (int64_t x = cx0; x < cx1; ++x) {
            const uint32_t value = ZnZoneSquare(zones, zone, int32_t(x), int32_t(y));
            if (value == 1)
                return 1;
            anyInside = anyInside || value == 3;
        }
    }
    if (!anyInside)
        return 0;
    // The part of a cell beyond the rectangle is outside the zone, so such a cell is at most on
    // the boundary, even if the squares read were inside.
    return cx0 == x0 && cy0 == y0 && cx1 == x1 && cy1 == y1 ? 3 : 1;
}
