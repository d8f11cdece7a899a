/*
 * Turns plain path fixtures into chunk bytes, either bloated, with a size after each tag, or
 * stripped, without sizes. PathChunk writes the head and then tagged blocks, and PathPlaneBytes
 * derives each plane's vertices, search nodes and sinks from its trapezoid list, so a trapezoid's
 * position in that list fixes its indices. Neighbour links are written as the fixture holds them,
 * so LinkNeighbours has to run before PathChunk.
 */
#include "Testing/PathWriter.h"

namespace Testing {

namespace {

void PathPutTag(Bytes* out, uint8_t tag, const Bytes& payload, uint32_t sizeField) {
    PutU8(out, tag);
    PutU32(out, sizeField);
    out->insert(out->end(), payload.begin(), payload.end());
}
void PathPutTag(Bytes* out, uint8_t tag, const Bytes& payload) {
    PathPutTag(out, tag, payload, uint32_t(payload.size()));
}

Bytes PathPlaneBytes(const PathPlaneFixture& plane) {
    const uint32_t count = uint32_t(plane.trapezoids.size());
    // Vertices: per trapezoid below-left, above-left, below-right, above-right.
    Bytes vertices, xNodes, yNodes, sinks;
    for (const PathTrapFixture& t : plane.trapezoids) {
        for (float v :
             {t.belowLeft, t.belowY, t.aboveLeft, t.aboveY, t.belowRight, t.belowY, t.aboveRight, t.aboveY})
            PutF32(&vertices, v);
    }
    // Per trapezoid i: Y node 2i (below edge), Y node 2i+1 (above edge), X node 2i (left side),
    // X node 2i+1 (right side), sink i; a miss goes on to Y node 2(i+1).
    for (uint32_t i = 0; i < count; ++i) {
        // A reference carries its kind in the top bits: 0x40000000 + n is Y node n, 0x80000000 + n
        // is sink n, and a bare n is X node n. With four trapezoids, a miss on trapezoid 0 goes to
        // 0x40000002 and a miss on trapezoid 3 ends the search with 0xFFFFFFFF.
        const uint32_t next = i + 1 < count ? 0x40000000 + 2 * (i + 1) : 0xFFFFFFFF;
        PutU32(&yNodes, 4 * i);  // below-left vertex
        PutU32(&yNodes, next);   // larger y: outside
        PutU32(&yNodes, 0x40000000 + 2 * i + 1);
        PutU32(&yNodes, 4 * i + 1);  // above-left vertex
        PutU32(&yNodes, 2 * i);      // larger y: inside
        PutU32(&yNodes, next);
        PutU32(&xNodes, 4 * i);  // left side, below to above
        PutU32(&xNodes, 4 * i + 1);
        PutU32(&xNodes, next);  // left of it: outside
        PutU32(&xNodes, 2 * i + 1);
        PutU32(&xNodes, 4 * i + 2);  // right side, below to above
        PutU32(&xNodes, 4 * i + 3);
        PutU32(&xNodes, 0x80000000 + i);  // left of it: inside
        PutU32(&xNodes, next);
        PutU32(&sinks, i);
    }
    Bytes lists, portals;
    uint32_t listLength = 0;
    for (const PathPortalFixture& p : plane.portals) {
        PutU16(&portals, uint16_t(p.trapezoids.size()));
        // Written before listLength grows, so it names this portal's first list entry: portals of
        // 2 and 3 trapezoids get offsets 0 and 2, and listLength ends at 5.
        PutU16(&portals, uint16_t(listLength));
        PutU16(&portals, p.otherPlane);
        PutU16(&portals, p.pairId);
        PutU8(&portals, p.flags);
        for (uint32_t t : p.trapezoids)
            PutU32(&lists, t);
        listLength += uint32_t(p.trapezoids.size());
    }
    Bytes traps;
    for (const PathTrapFixture& t : plane.trapezoids) {
        for (uint32_t n : {t.below[0], t.below[1], t.above[0], t.above[1]})
            PutU32(&traps, n);
        PutU16(&traps, t.portalLeft);
        PutU16(&traps, t.portalRight);
        for (float v : {t.belowY, t.aboveY, t.belowLeft, t.belowRight, t.aboveLeft, t.aboveRight})
            PutF32(&traps, v);
    }
    Bytes counts;
    // Four trapezoids without portals give 0, 16, 4, 8, 8, 4, 0, 0. The numbers must agree with
    // the blocks filled above, so a change to the nodes per trapezoid has to be made here too.
    for (uint32_t v :
         {0u, 4 * count, count, 2 * count, 2 * count, count, uint32_t(plane.portals.size()), listLength})
        PutU32(&counts, v);
    Bytes out;
    PathPutTag(&out, 0, counts);
    PathPutTag(&out, 11, {}, 0);
    PathPutTag(&out, 1, vertices);
    PathPutTag(&out, 2, traps);
    PathPutTag(&out, 3, {uint8_t(count ? 1 : 2)});
    PathPutTag(&out, 4, xNodes);
    PathPutTag(&out, 5, yNodes);
    PathPutTag(&out, 6, sinks);
    PathPutTag(&out, 10, lists);
    PathPutTag(&out, 9, portals);
    return out;
}

}  // namespace

PathTrapFixture PathBox(float x0, float y0, float x1, float y1) {
    PathTrapFixture t{};
    // y grows downwards, so the larger y1 is the below edge. The corners are not sorted: y0 has to
    // be less than y1.
    t.belowY = y1;
    t.aboveY = y0;
    t.belowLeft = t.aboveLeft = x0;
    t.belowRight = t.aboveRight = x1;
    return t;
}

PathPlaneFixture PathRoomWithBox() {
    PathPlaneFixture plane;
    plane.trapezoids = {PathBox(0, 0, 400, 100), PathBox(0, 100, 100, 200), PathBox(200, 100, 400, 200),
                        PathBox(0, 200, 400, 400)};
    // Trapezoid 0 gets 1 and 2 below it, 1 and 2 get 0 above and 3 below, and 3 gets 1 and 2
    // above.
    plane.LinkNeighbours();
    return plane;
}

void PathPlaneFixture::LinkNeighbours() {
    for (PathTrapFixture& t : trapezoids) {
        uint32_t nb = 0, na = 0;
        for (uint32_t j = 0; j < trapezoids.size(); ++j) {
            const PathTrapFixture& n = trapezoids[j];
            if (&n == &t)
                continue;
            // The edges need exactly equal y, and the strict comparisons leave out trapezoids that
            // meet just at a corner. A side holds two links; further matches are dropped in index
            // order.
            if (n.aboveY == t.belowY && n.aboveLeft < t.belowRight && n.aboveRight > t.belowLeft && nb < 2)
                t.below[nb++] = j;
            if (n.belowY == t.aboveY && n.belowLeft < t.aboveRight && n.belowRight > t.aboveLeft && na < 2)
                t.above[na++] = j;
        }
    }
}

Bytes PathChunk(const PathMapFixture& f) {
    Bytes out;
    PutU32(&out, f.signature);
    PutU32(&out, f.version);
    PutU32(&out, f.sequence);
    PathPutTag(&out, 7, {0, 0});
    Bytes planes;
    PutU32(&planes, uint32_t(f.planes.size()));
    for (const PathPlaneFixture& plane : f.planes) {
        const Bytes bytes = PathPlaneBytes(plane);
        planes.insert(planes.end(), bytes.begin(), bytes.end());
    }
    PathPutTag(&out, 8, planes);
    Bytes props;
    PutU16(&props, uint16_t(f.planes.size()));
    for (const PathPlaneFixture& plane : f.planes)
        PutU16(&props, plane.prop);
    PathPutTag(&out, 12, props);
    Bytes grid;
    PutU16(&grid, f.gridWidth);
    PutU16(&grid, f.gridHeight);
    uint32_t total = 0;
    for (const auto& cell : f.cells)
        total += uint32_t(cell.size());
    PutU16(&grid, uint16_t(total));
    uint32_t first = 0;
    // Grid cells the fixture does not list are written as empty. Cells of 2, 0 and 1 obstacles
    // give the count and offset pairs 2 0, 0 2 and 1 2; a count has to fit in 8 bits.
    for (uint32_t i = 0; i < uint32_t(f.gridWidth) * f.gridHeight; ++i) {
        const uint32_t n = i < f.cells.size() ? uint32_t(f.cells[i].size()) : 0;
        PutU8(&grid, uint8_t(n));
        PutU16(&grid, uint16_t(first));
        first += n;
    }
    for (const auto& cell : f.cells)
        for (const PathObstacleFixture& o : cell) {
            PutF32(&grid, o.x);
            PutF32(&grid, o.y);
            PutF32(&grid, o.radius);
        }
    PathPutTag(&out, 13, grid);
    Bytes checksum;
    PutU32(&checksum, f.expectedChecksum);
    PutU8(&checksum, f.mismatch);
    PathPutTag(&out, 14, checksum);
    PathPutTag(&out, 255, {});
    return out;
}

// Tags carry no size here, so a block's length follows from its layout alone, and the version is
// one byte where PathChunk writes 32 bits. One start point gives 9 + 11 + 6 + 1 = 27 bytes.
Bytes PathStrippedChunk(const std::vector<std::pair<float, float>>& starts, uint32_t checksum,
                        uint32_t signature, uint32_t sequence) {
    Bytes out;
    PutU32(&out, signature);
    PutU8(&out, 12);
    PutU32(&out, sequence);
    PutU8(&out, 7);
    PutU16(&out, uint16_t(starts.size()));
    for (const auto& [x, y] : starts) {
        PutF32(&out, x);
        PutF32(&out, y);
    }
    PutU8(&out, 14);
    PutU32(&out, checksum);
    PutU8(&out, 0);
    PutU8(&out, 255);
    return out;
}

}  // namespace Testing
