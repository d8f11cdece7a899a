// Point-in-polygon against Boost.Geometry, the centroid, and the grid walker against a
// double-precision oracle of the cells a segment passes through.
#include "Engine/Services/Geometry2d.h"
#include "Testing/Testing.h"

#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;

TEST(PointInPolygonTest, SquareEdgesFollowTheCrossingRule) {
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        Vec2 point;
        bool inside;
    } cases[] = {
        {{5, 5}, true},     {{-1, 5}, false},    {{11, 5}, false}, {{5, -1}, false},
        {{5, 11}, false},   {{0, 5}, true},      {{10, 5}, false},  // left edge in, right edge out
        {{5, 0}, true},     {{5, 10}, false},                       // half-open in y
        {{0.05f, 5}, true}, {{9.95f, 5}, false},                    // within 1 of the right edge's line
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, PointInPolygon(c.point, square, 4)) << c.point.x << "," << c.point.y;
    // The same square clockwise winds the other way round, and is still inside.
    const Vec2 clockwise[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_TRUE(PointInPolygon(Vec2{5, 5}, clockwise, 4));
    EXPECT_FALSE(PointInPolygon(Vec2{5, 5}, clockwise, 0));
}

TEST(PointInPolygonTest, CrossProductsBeyondTheIntegerRangeStillCount) {
    // 200000-unit sides make cross products near 2e10.
    const Vec2 square[] = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
    EXPECT_TRUE(PointInPolygon(Vec2{0, 0}, square, 4));
    EXPECT_TRUE(PointInPolygon(Vec2{99000, -99000}, square, 4));
    EXPECT_FALSE(PointInPolygon(Vec2{0, 150000}, square, 4));
}

// Random star-shaped (so simple) polygons of either orientation, points well off every edge line.
TEST(PointInPolygonTest, MatchesBoostGeometryOnRandomSimplePolygons) {
    std::mt19937 rng(1036);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint32_t compared = 0, insideCount = 0;
    for (int poly = 0; poly < 200; ++poly) {
        const uint32_t n = 3 + rng() % 14;
        std::vector<float> angles(n);
        for (float& a : angles)
            a = unit(rng) * 6.2831853f;
        std::sort(angles.begin(), angles.end());
        if (rng() & 1)
            std::reverse(angles.begin(), angles.end());
        const float cx = (unit(rng) - 0.5f) * 4000, cy = (unit(rng) - 0.5f) * 4000;
        std::vector<Vec2> points(n);
        BgPolygon ring;
        for (uint32_t i = 0; i < n; ++i) {
            const float r = 50 + unit(rng) * 1500;
            points[i] = {std::round(cx + r * std::cos(angles[i])), std::round(cy + r * std::sin(angles[i]))};
            bg::append(ring.outer(), BgPoint(points[i].x, points[i].y));
        }
        bg::correct(ring);
        if (!bg::is_valid(ring))
            continue;
        for (int k = 0; k < 50; ++k) {
            const Vec2 p = {cx + (unit(rng) - 0.5f) * 3200, cy + (unit(rng) - 0.5f) * 3200};
            bool nearLine = false;
            for (uint32_t i = 0; i < n; ++i) {
                const Vec2& a = points[i];
                const Vec2& b = points[(i + 1) % n];
                const double c = double(b.x - a.x) * (p.y - a.y) - double(p.x - a.x) * (b.y - a.y);
                nearLine |= std::fabs(c) < 16.0 || p.y == a.y;
            }
            if (nearLine)
                continue;
            const bool want = bg::within(BgPoint(p.x, p.y), ring);
            ASSERT_EQ(want, PointInPolygon(p, points.data(), n))
                << "polygon " << poly << " point " << p.x << "," << p.y;
            ++compared;
            insideCount += want;
        }
    }
    EXPECT_GT(compared, 5000u);
    EXPECT_GT(insideCount, 1000u);
}

TEST(PointsCentroidTest, MeanAndLargestSquaredDistance) {
    const Vec2 two[] = {{0, 0}, {2, 0}};
    Vec2 centre;
    float radius;
    PointsCentroid(two, 2, &centre, &radius);
    EXPECT_EQ(1.0f, centre.x);
    EXPECT_EQ(0.0f, centre.y);
    EXPECT_EQ(1.0f, radius);
    const Vec2 three[] = {{0, 0}, {6, 0}, {0, 3}};
    PointsCentroid(three, 3, &centre, &radius);
    EXPECT_EQ(2.0f, centre.x);
    EXPECT_EQ(1.0f, centre.y);
    EXPECT_EQ(17.0f, radius);  // (6, 0): 16 + 1
    PointsCentroid(three, 0, &centre, &radius);
    EXPECT_EQ(0.0f, centre.x);
    EXPECT_EQ(0.0f, radius);
}

using CellList = std::vector<std::pair<uint32_t, uint32_t>>;

CellList Walk(CGridWalker& walker, bool started) {
    CellList cells;
    if (!started)
        return cells;
    do {
        cells.emplace_back(walker.CellX(), walker.CellY());
        if (cells.size() > 10000)
            break;
    } while (walker.Step());
    return cells;
}

// A 10 x 10 grid of 100-unit cells over (0, 0)..(1000, 1000); row 0 is y 900..1000.
class GridWalkerTest : public ::testing::Test {
protected:
    void SetUp() override { m_walker.Init(Rect{0, 0, 1000, 1000}, 10, 10); }
    CellList Segment(Vec2 from, Vec2 to) { return Walk(m_walker, m_walker.Start(from, to)); }
    CGridWalker m_walker;
};

TEST_F(GridWalkerTest, ZeroLengthSegmentGivesItsCellInsideAndNothingOutside) {
    EXPECT_EQ((CellList{{2, 6}}), Segment({250, 350}, {250, 350}));
    EXPECT_EQ(CellList{}, Segment({-5, 350}, {-5, 350}));
    EXPECT_EQ(CellList{}, Segment({250, 1000}, {250, 1000}));  // the top edge lies outside
}

TEST_F(GridWalkerTest, SegmentFromOutsideStartsAtTheEntryCell) {
    ASSERT_TRUE(m_walker.Start({-200, 150}, {250, 150}));
    EXPECT_EQ(0u, m_walker.CellX());
    EXPECT_EQ(8u, m_walker.CellY());
    EXPECT_FLOAT_EQ(250.0f, m_walker.Remaining());
    EXPECT_FLOAT_EQ(0.0f, m_walker.Point().x);
    EXPECT_EQ((CellList{{0, 8}, {1, 8}, {2, 8}}), Walk(m_walker, true));
    // Missing the rectangle, or ending before it.
    EXPECT_EQ(CellList{}, Segment({-200, 150}, {-200, 900}));
    EXPECT_EQ(CellList{}, Segment({-200, 150}, {-10, 150}));
    // Through the whole grid and out the other side.
    EXPECT_EQ(10u, Segment({-50, 550}, {1200, 550}).size());
}

TEST_F(GridWalkerTest, DiagonalThroughACornerMovesVerticallyFirst) {
    EXPECT_EQ((CellList{{1, 8}, {1, 7}, {2, 7}, {2, 6}, {3, 6}}), Segment({150, 150}, {350, 350}));
    EXPECT_EQ((CellList{{3, 6}, {3, 7}, {2, 7}, {2, 8}, {1, 8}}), Segment({350, 350}, {150, 150}));
    Rect cell;
    m_walker.GetCellRect(&cell);
    EXPECT_EQ(100.0f, cell.x0);
    EXPECT_EQ(100.0f, cell.y0);
    EXPECT_EQ(200.0f, cell.x1);
    EXPECT_EQ(200.0f, cell.y1);
}

TEST_F(GridWalkerTest, WindowWalkStopsAtTheWindow) {
    // A window of cells x 2..4, rows 4..6 (y 300..600); the ray runs right along y 450.
    const Rect window = {200, 300, 500, 600};
    EXPECT_EQ((CellList{{2, 5}, {3, 5}, {4, 5}}),
              Walk(m_walker, m_walker.StartInWindow({250, 450}, {1, 0}, window)));
    // From outside the rectangle the ray enters at the edge; that cell lies outside the window.
    EXPECT_EQ(CellList{}, Walk(m_walker, m_walker.StartInWindow({-50, 450}, {1, 0}, window)));
    // Upwards from inside the window: rows 6, 5, 4 and out.
    EXPECT_EQ((CellList{{3, 6}, {3, 5}, {3, 4}}),
              Walk(m_walker, m_walker.StartInWindow({350, 310}, {0, 1}, window)));
    // After a window walk a segment walk is unlimited by the window again.
    EXPECT_EQ(10u, Segment({950, 5}, {950, 995}).size());
}

// Every cell the segment crosses with some length, in order along it; cells it only grazes (less
// than a small tolerance inside) may or may not be listed.
TEST_F(GridWalkerTest, RandomSegmentsMatchDoublePrecisionOracle) {
    std::mt19937 rng(1050);
    std::uniform_real_distribution<double> coord(-300.0, 1300.0);
    constexpr double EPS = 1e-2;
    for (int n = 0; n < 3000; ++n) {
        const double ax = coord(rng), ay = coord(rng);
        const double bx = (n % 5 == 0) ? ax + (coord(rng) - 500) / 50 : coord(rng);
        const double by = (n % 5 == 0) ? ay + (coord(rng) - 500) / 50 : coord(rng);
        const Vec2 from = {float(ax), float(ay)}, to = {float(bx), float(by)};
        // Oracle: for each cell, the segment's parameter interval inside it (Liang-Barsky).
        struct Hit {
            double t0, length;
            uint32_t x, y;
        };
        std::vector<Hit> hits;
        const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        for (uint32_t cy = 0; cy < 10; ++cy) {
            for (uint32_t cx = 0; cx < 10; ++cx) {
                const double x0 = cx * 100.0, x1 = x0 + 100, y1 = 1000.0 - cy * 100.0, y0 = y1 - 100;
                double t0 = 0, t1 = 1;
                const double p[4] = {-dx, dx, -dy, dy};
                const double q[4] = {from.x - x0, x1 - from.x, from.y - y0, y1 - from.y};
                bool miss = false;
                for (int i = 0; i < 4 && !miss; ++i) {
                    if (p[i] == 0) {
                        miss = q[i] < 0;
                    } else {
                        const double r = q[i] / p[i];
                        if (p[i] < 0)
                            t0 = std::max(t0, r);
                        else
                            t1 = std::min(t1, r);
                    }
                }
                if (!miss && t0 <= t1)
                    hits.push_back({t0, (t1 - t0) * len, cx, cy});
            }
        }
        const CellList walked = Segment(from, to);
        // The walked cells follow the segment's order and each is one the segment touches.
        double lastT = -1;
        for (const auto& cell : walked) {
            auto it = std::find_if(hits.begin(), hits.end(),
                                   [&](const Hit& h) { return h.x == cell.first && h.y == cell.second; });
            ASSERT_NE(hits.end(), it) << "segment " << n << " cell " << cell.first << "," << cell.second;
            ASSERT_GE(it->t0 + EPS / std::max(len, 1.0), lastT) << "segment " << n;
            lastT = it->t0;
        }
        // Every cell crossed by more than the tolerance is walked.
        for (const Hit& h : hits) {
            if (h.length > EPS && len > 0) {
                ASSERT_NE(walked.end(), std::find(walked.begin(), walked.end(), std::make_pair(h.x, h.y)))
                    << "segment " << n << " misses cell " << h.x << "," << h.y;
            }
        }
    }
}

}  // namespace
