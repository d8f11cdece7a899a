// Zone polygons against Boost.Geometry: point-in-zone, the circle test and each coverage square's
// value on random simple polygons; the edge tree's determinism and the cell cover's square ranges.
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/Testing.h"

#include <boost/geometry.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
using ZnBgPoint = bg::model::d2::point_xy<double>;
using ZnBgPolygon = bg::model::polygon<ZnBgPoint>;
using ZnBgLine = bg::model::linestring<ZnBgPoint>;

// The map reaches 64 squares of 192 units each way from the origin. RandomZone puts centres within
// 3000 of it and vertices within 1500 of the centre, so no zone comes near the border.
const Rect ZN_ZONE_MAP = {-12288, -12288, 12288, 12288};

// A star-shaped polygon around a centre, clockwise (interior to the right of each edge), its
// coordinates kept at least 1 unit off the 192-unit square lines.
std::vector<Vec2> RandomZone(std::mt19937* rng, uint32_t count) {
    std::uniform_real_distribution<float> centre(-3000, 3000), radius(150, 1500), jitter(0.2f, 0.8f);
    const float cx = centre(*rng), cy = centre(*rng);
    std::vector<Vec2> v;
    // Each vertex stays within 0.2 to 0.8 of its own angular slot, so neighbours are 0.4 to 1.6
    // slots apart and the angles never change order. The minus sign makes them run clockwise.
    for (uint32_t i = 0; i < count; ++i) {
        const double a = -2 * 3.14159265358979 * (i + jitter(*rng)) / count;
        const float r = radius(*rng);
        Vec2 p = {float(cx + r * std::cos(a)), float(cy + r * std::sin(a))};
        for (float* c : {&p.x, &p.y}) {
            // The distance past the last square line towards zero, the same for both signs. 191.5
            // moves to 193.5 and -192.5 to -190.5, so a single step of 2 clears the line from
            // either side.
            const float off = std::fmod(std::fabs(*c), 192.0f);
            if (off < 1.0f || off > 191.0f)
                *c += 2.0f;
        }
        v.push_back(p);
    }
    return v;
}

// Boost's default polygon is clockwise and closed, so the winding from RandomZone fits as it is
// and only the closing point has to be added.
ZnBgPolygon ToBoost(const std::vector<Vec2>& v) {
    ZnBgPolygon poly;
    for (const Vec2& p : v)
        bg::append(poly.outer(), ZnBgPoint(p.x, p.y));
    bg::append(poly.outer(), ZnBgPoint(v[0].x, v[0].y));
    return poly;
}

ZnBgLine Segment(double x0, double y0, double x1, double y1) {
    ZnBgLine line;
    bg::append(line, ZnBgPoint(x0, y0));
    bg::append(line, ZnBgPoint(x1, y1));
    return line;
}

TEST(ZnZoneTest, PointAndCircleTestsAgreeWithBoostOnRandomZones) {
    std::mt19937 rng(68);
    CZones* zones = ZnCreate(ZN_ZONE_MAP, 0);
    uint32_t inside = 0, circles = 0;
    for (uint32_t n = 0; n < 40; ++n) {
        // 3 to 32 vertices, so triangles and long edge lists both occur.
        const std::vector<Vec2> v = RandomZone(&rng, 3 + n % 30);
        const ZnBgPolygon poly = ToBoost(v);
        // Boost's answers mean something only for a simple, correctly wound outline, so a bad
        // polygon ends the test here.
        ASSERT_TRUE(bg::is_valid(poly)) << n;
        // Boost gives distance 0 for a point inside a polygon, so the distance to the edge is
        // measured against the outline as a line.
        ZnBgLine boundary(poly.outer().begin(), poly.outer().end());
        const IZones::Zone* zone = ZnZoneAdd(zones, 0, uint32_t(v.size()), v.data(), 0, 0, -1, ZnCellRect{});
        const Rect b = ZnZoneBounds(uint32_t(v.size()), v.data());
        // The margin of 100 around the bounds also yields points outside the zone's box.
        std::uniform_real_distribution<float> px(b.x0 - 100, b.x1 + 100), py(b.y0 - 100, b.y1 + 100),
            pr(1, 400);
        for (uint32_t k = 0; k < 300; ++k) {
            const Vec2 p = {px(rng), py(rng)};
            const ZnBgPoint q(p.x, p.y);
            const double edge = bg::distance(q, boundary);
            const bool within = bg::within(q, poly);
            // A point this close to an edge may round to either side in float arithmetic, so it is
            // neither compared nor counted.
            if (edge >= 1e-3) {
                EXPECT_EQ(within, ZnZoneContainsPoint(zones, zone, p)) << n << " " << p.x << "," << p.y;
                inside += within;
            }
            const float r = pr(rng);
            // Only a true answer is checked. The circle test may refuse a circle that would fit,
            // but one it accepts must have its centre inside and its radius clear of the edges,
            // within 1%: for 400 the edge must be at least 396 away.
            if (ZnZoneContainsCircle(zones, zone, p, r)) {
                ++circles;
                EXPECT_TRUE(within) << n;
                // The distance to each line goes through the fast reciprocal.
                EXPECT_GE(edge, r * 0.99) << n;
            }
        }
    }
    // Of 12000 samples enough must land inside, and enough circles be accepted, or the checks
    // above would pass without having tested much.
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(circles, 100u);
    ZnDestroy(zones);
}

TEST(ZnZoneTest, CircleReachingALineWithAMissingChildFails) {
    CZones* zones = ZnCreate(ZN_ZONE_MAP, 0);
    const Vec2 square[] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const IZones::Zone* zone = ZnZoneAdd(zones, 0, 4, square, 0, 0, -1, ZnCellRect{});
    // The centre is 500 from all four sides, so 495 stays clear and 505 crosses each of them by 5.
    EXPECT_TRUE(ZnZoneContainsCircle(zones, zone, Vec2{500, 500}, 495));
    EXPECT_FALSE(ZnZoneContainsCircle(zones, zone, Vec2{500, 500}, 505));
    // The circle ends 9 units short of the zone, so it fails for its place and not for reaching an
    // edge.
    EXPECT_FALSE(ZnZoneContainsCircle(zones, zone, Vec2{-10, 500}, 1));
    // A square's edges lying on the zone's edges classify by the midpoint rule, side 0 negative.
    EXPECT_FALSE(ZnZoneContainsPoint(zones, zone, Vec2{0, 500}));
    ZnDestroy(zones);
}

TEST(ZnZoneTest, CoverageSquaresFollowTheRuleOnBoostsEdgePredicates) {
    std::mt19937 rng(4300);
    CZones* zones = ZnCreate(ZN_ZONE_MAP, 0);
    uint32_t counts[4] = {};
    for (uint32_t n = 0; n < 25; ++n) {
        const std::vector<Vec2> v = RandomZone(&rng, 3 + n % 20);
        const ZnBgPolygon poly = ToBoost(v);
        ASSERT_TRUE(bg::is_valid(poly)) << n;
        const IZones::Zone* zone = ZnZoneAdd(zones, 0, uint32_t(v.size()), v.data(), 0, 0, -1, ZnCellRect{});
        const ZnCellRect& r = zone->coverageRect;
        // A row packs four 2-bit squares to a byte, so its width must be a multiple of four.
        EXPECT_EQ(0, (r.x1 - r.x0) % 4);
        for (int32_t y = r.y0; y < r.y1; ++y) {
            for (int32_t x = r.x0; x < r.x1; ++x) {
                // Square x spans 192x to 192x + 192, so square -2 runs from -384 to -192.
                const double X = 192.0 * x, Y = 192.0 * y;
                const ZnBgLine edges[4] = {Segment(X, Y, X + 192, Y), Segment(X, Y + 192, X + 192, Y + 192),
                                           Segment(X, Y + 192, X, Y), Segment(X + 192, Y + 192, X + 192, Y)};
                uint32_t expected = 0;
                bool all = true, stopped = false;
                // One edge partly in the zone settles the square as 1. Otherwise each edge is
                // wholly in or wholly out.
                for (const ZnBgLine& e : edges) {
                    const bool any = bg::intersects(e, poly), allIn = bg::covered_by(e, poly);
                    if (any && !allIn) {
                        expected = 1;
                        stopped = true;
                        break;
                    }
                    all = all && allIn;
                }
                // Four covered edges give 3, as a zone has no holes. A zone lying inside the
                // square without touching its edges gives 0.
                if (!stopped)
                    expected = all ? 3 : bg::within(ZnBgPoint(X, Y), poly) ? 1 : 0;
                const uint32_t value = ZnZoneSquare(zones, zone, x, y);
                EXPECT_EQ(expected, value) << n << " square " << x << "," << y;
                // The value indexes four counters, so ZnZoneSquare must return 0 to 3.
                ++counts[value];
            }
        }
    }
    // Each of the three outcomes must turn up often enough to count as tested, and 2 must never
    // appear.
    EXPECT_GT(counts[0], 50u);
    EXPECT_GT(counts[1], 50u);
    EXPECT_GT(counts[3], 50u);
    EXPECT_EQ(0u, counts[2]);
    ZnDestroy(zones);
}

TEST(ZnZoneTest, EdgeTreeDependsOnlyOnTheVertices) {
    std::mt19937 rng(7);
    CZones* zones = ZnCreate(ZN_ZONE_MAP, 0);
    const std::vector<Vec2> v = RandomZone(&rng, 40);
    const IZones::Zone* a = ZnZoneAdd(zones, 0, 40, v.data(), 0, 0, -1, ZnCellRect{});
    // The first zone's nodes are the only ones so far, so this is the size of one tree.
    const uint32_t nodes = zones->pop.bspNodes.Count();
    const IZones::Zone* b = ZnZoneAdd(zones, 0, 40, v.data(), 9, 5, -1, ZnCellRect{});
    // The loop indexes both trees, so a differing count has to stop the test first.
    ASSERT_EQ(2 * nodes, zones->pop.bspNodes.Count());
    for (uint32_t i = 0; i < nodes; ++i) {
        const ZnBspNode& p = zones->pop.bspNodes[uint32_t(a->bspRoot) + i];
        const ZnBspNode& q = zones->pop.bspNodes[uint32_t(b->bspRoot) + i];
        // Compared exactly, without a tolerance: the same vertices must give the same bits of tree
        // whatever the other arguments are.
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.dy, q.dy);
        // Child links index the array shared by all zones, so the second tree's are shifted by the
        // size of the first: with 50 nodes, child 3 becomes 53. A negative link is a missing child
        // and stays -1.
        EXPECT_EQ(p.positive < 0 ? -1 : p.positive + int32_t(nodes), q.positive);
        EXPECT_EQ(p.negative < 0 ? -1 : p.negative + int32_t(nodes), q.negative);
    }
    EXPECT_EQ(a->coverageRect.x0, b->coverageRect.x0);
    ZnDestroy(zones);
}

TEST(ZnZoneTest, CellCoverReadsTheSquaresOfItsLevel) {
    CZones* zones = ZnCreate(ZN_ZONE_MAP, 0);
    // Squares -2..1 each way; row y = -2 + j holds values by column.
    const uint32_t values[4][4] = {{0, 3, 1, 3}, {3, 3, 3, 3}, {3, 0, 3, 3}, {1, 3, 3, 3}};
    // One byte per row, the leftmost square in the top two bits: row 0, {0, 3, 1, 3}, becomes
    // 0x37.
    zones->pop.coverage.SetCount(4);
    for (uint32_t j = 0; j < 4; ++j)
        zones->pop.coverage[j] =
            uint8_t(values[j][0] << 6 | values[j][1] << 4 | values[j][2] << 2 | values[j][3]);
    const Vec2 tri[] = {{0, 0}, {0, 10}, {10, 0}};
    // With 0 and a rect in place of -1 and an empty one, the zone uses the bitmap written above,
    // so the triangle has no bearing on the results.
    const IZones::Zone* zone = ZnZoneAdd(zones, 0, 3, tri, 0, 0, 0, ZnCellRect{-2, -2, 2, 2});
    // A level 0 cell is half a square wide and each level doubles that, so level 1 is one square
    // and level 4 is eight. The cover is 3 when all squares of the cell are 3, 0 when none has
    // cover, and 1 for a mix or a range cut by the rect.
    const struct {
        uint32_t level;
        int32_t x, y;
        uint32_t cover;
    } cases[] = {
        {0, -1, -3, 3},  // square (-1, -2) (cx -1 reads square -1, not 0)
        {0, 0, -3, 1},   // square (0, -2)
        {0, -3, -3, 0},  // square (-2, -2)
        {0, 2, 3, 3},    // square (1, 1)
        {1, -1, -1, 3},  // one square at level 1
        {2, 0, -1, 1},   // squares 0..1, -2..-1: 1 and 3, 3 and 3 -> the 1 wins
        {2, -1, 0, 1},   // squares -2..-1, 0..1: holds a 0 and a 1
        {2, 0, 0, 3},    // squares 0..1, 0..1
        {3, -1, -1, 1},  // squares -4..-1: clipped to the rect's corner, a 0 and 3s
        {3, 1, 1, 0},    // squares 4..7: outside the rect
        {4, 0, 0, 1},    // squares 0..7 clipped: all 3 but not the whole range
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cover, ZnZoneCellCover(zones, zone, c.level, c.x, c.y))
            << c.level << " " << c.x << "," << c.y;
    ZnDestroy(zones);
}

}  // namespace
