// Overlay meshes under circles and quads, over drawn and full-resolution chunks, and the surface
// normals under a point or a disc.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include "Base/Rtl/Handle.h"
#include "Testing/GrRecorder.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// 2 x 2 chunks from (1000, 2000) to (7144, 8144); vertex (c, r) at (1000 + 96 c, 8144 - 96 r).
struct OverlayFixture {
    // Declared before the terrain so that it is built first. Members are destroyed after the
    // destructor body has run, so it is still alive while TrnDestroy works.
    Testing::PropScope scope;
    CTerrain* terrain = TrnCreateEmpty(Rect{1000, 2000, 7144, 8144}, 0);
    HGrGeoset geoset = nullptr;
    // The 7 is neither of the values the tests expect, 0 or 1, so a build that left changed
    // unwritten would show.
    uint32_t fingerprint = 0, changed = 7;

    // The window's far ends are exclusive: 0 to 2 each way takes in the four chunks. Shapes are
    // looked up inside this window, so a test can shut chunks out by narrowing it.
    OverlayFixture() { terrain->update.viewRect = TrnChunkRect{0, 0, 2, 2}; }
    ~OverlayFixture() {
        // The geoset belongs to the fixture between builds. It is null when nothing has been built
        // yet or when the last shape came out empty.
        if (geoset)
            HandleClose(reinterpret_cast<HandleRec*>(geoset));
        TrnDestroy(terrain);
    }
    // Gives a reference into the terrain's own grid, so a height written here is what the next
    // build or query reads. Both indices run from 0 to 64, one more than the 64 cells a side.
    float& H(uint32_t c, uint32_t r) { return terrain->mapMgr.heightGrid.Cell(c, r); }
    // Heights spread around -200 by up to the amplitude either way. The seed fixes the engine's
    // sequence, so a failing case comes back on the next run.
    void Random(uint32_t seed, float amplitude) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-amplitude, amplitude);
        for (uint32_t r = 0; r <= 64; ++r)
            for (uint32_t c = 0; c <= 64; ++c)
                H(c, r) = -200.0f + u(rng);
    }
    // The leading :: is needed because inside the struct this method's name hides the type Circle.
    // The same geoset, fingerprint and changed go into each call, so each build is compared with
    // the one before it.
    bool Circle(float x, float y, float r) {
        return TrnBuildCircleGeometry(terrain, ::Circle{x, y, r}, &geoset, &fingerprint, &changed);
    }
    std::vector<Vec3> Vertices() const { return Testing::GrGeosetPositionsForTest(geoset); }
    // A chunk drawn as its two root triangles (no box split).
    void CoarseChunk(uint32_t x, uint32_t y) {
        // The origin is set before the box map is cleared, which turns a chunk that was still at
        // full resolution into a drawn one. A drawn chunk gives its boxes' triangles, here two
        // with legs of 3072 units, instead of its cells.
        TrnChunk* chunk = TrnChunkGet(&terrain->chunkGrid, x, y);
        TrnChunkSetOrigin(chunk, x, y, terrain->mapRect);
        TrnChunkBoxClear(&chunk->boxMap);
    }
};

using TriKey = std::tuple<float, float, float, float, float, float>;
// Corner order counts: (A, B, C) and (B, A, C) are different keys, so looking one up also checks
// the order in which the mesh lists its corners. Heights are left out, as they are compared
// separately.
TriKey Key(const Vec3& a, const Vec3& b, const Vec3& c) {
    return {a.x, a.y, b.x, b.y, c.x, c.y};
}

TEST(TrnOverlay, CircleOverFullResolutionTakesEveryCellItTouchesInWorldPositions) {
    OverlayFixture f;
    f.Random(3, 150.0f);
    // The circle spans y 4790 to 5310 and so crosses the seam between the chunk rows at y = 8144 -
    // 3072 = 5072. Its columns, about 19.2 to 24.6, stay in the left chunks.
    const float cx = 3100.0f, cy = 5050.0f, r = 260.0f;
    ASSERT_TRUE(f.Circle(cx, cy, r));
    EXPECT_EQ(f.changed, 1u);
    const std::vector<Vec3> v = f.Vertices();
    ASSERT_EQ(v.size() % 3, 0u);
    std::set<TriKey> got;
    for (size_t i = 0; i < v.size(); i += 3) {
        got.insert(Key(v[i], v[i + 1], v[i + 2]));
        for (size_t k = 0; k < 3; ++k) {
            // World positions on the grid, heights from it.
            const float col = (v[i + k].x - 1000.0f) / 96.0f, row = (8144.0f - v[i + k].y) / 96.0f;
            // Exact comparison works because grid positions are whole numbers that a float holds
            // exactly, and a multiple of 96 divided by 96 leaves no remainder. A vertex off the
            // grid would give a fraction.
            ASSERT_EQ(col, std::floor(col));
            ASSERT_EQ(row, std::floor(row));
            EXPECT_EQ(v[i + k].z, f.H(uint32_t(col), uint32_t(row)));
        }
    }
    // Every cell triangle with a vertex well inside the circle is there; full-resolution cells are
    // taken by the circle's bounding square, so nothing lies beyond its corners and a cell.
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint32_t col = 0; col < 64; ++col) {
            auto P = [&](uint32_t c, uint32_t rr) {
                return Vec3{1000.0f + 96.0f * c, 8144.0f - 96.0f * rr, f.H(c, rr)};
            };
            const Vec3 A = P(col, row), B = P(col + 1, row), C = P(col, row + 1), D = P(col + 1, row + 1);
            // The margin of one unit keeps vertices that lie almost on the rim out of the demand,
            // where rounding could decide either way.
            auto inside = [&](const Vec3& p) { return std::hypot(p.x - cx, p.y - cy) < r - 1.0f; };
            if (inside(A) || inside(B) || inside(C)) {
                EXPECT_TRUE(got.count(Key(A, B, C))) << col << "," << row;
            }
            // The cell is cut along B to C, so B and C count for both triangles, while A counts
            // for the first and D for the second.
            if (inside(D) || inside(B) || inside(C)) {
                EXPECT_TRUE(got.count(Key(D, B, C))) << col << "," << row;
            }
        }
    }
    // With r = 260 the limit is 356 * sqrt(2), about 503 units from the centre.
    for (const Vec3& p : v)
        EXPECT_LT(std::hypot(p.x - cx, p.y - cy), (r + 96.0f) * std::sqrt(2.0f));
}

TEST(TrnOverlay, FingerprintSkipsAnUnchangedMeshAndEmptyShapesNullTheGeoset) {
    OverlayFixture f;
    f.Random(4, 80.0f);
    ASSERT_TRUE(f.Circle(4000.0f, 4000.0f, 150.0f));
    const HGrGeoset first = f.geoset;
    const uint32_t print = f.fingerprint;
    EXPECT_NE(print, 0u);
    // Same circle over the same heights: the stored fingerprint matches, so the old handle stays
    // and changed is written as 0.
    ASSERT_TRUE(f.Circle(4000.0f, 4000.0f, 150.0f));
    EXPECT_EQ(f.changed, 0u);
    EXPECT_EQ(f.geoset, first);
    // The heights under it change: a new geoset.
    f.H(31, 43) += 5.0f;
    // Vertex (31, 43) lies at (3976, 4016), about 29 units from the centre, so its height is part
    // of the mesh. The circle itself is the same as before; the height alone must alter the
    // fingerprint.
    ASSERT_TRUE(f.Circle(4000.0f, 4000.0f, 150.0f));
    EXPECT_EQ(f.changed, 1u);
    EXPECT_NE(f.fingerprint, print);
    // Radius 0, a circle off the map, and chunks outside the update's window give nothing.
    const float empties[][3] = {{4000, 4000, 0}, {-5000, 4000, 100}, {4000, 4000, -3}, {NAN, 4000, 50}};
    for (const auto& e : empties) {
        // A real mesh is built before each empty shape, so that there is a geoset to drop and a
        // nonzero fingerprint to reset. Without it the null and 0 below could be left over from
        // the previous case.
        ASSERT_TRUE(f.Circle(4000.0f, 4000.0f, 150.0f));
        f.changed = 9;
        EXPECT_FALSE(f.Circle(e[0], e[1], e[2]));
        EXPECT_EQ(f.geoset, nullptr);
        EXPECT_EQ(f.fingerprint, 0u);
        // Losing the mesh counts as a change, although the call returns false. The 9 set above
        // shows that the 1 was written by this call.
        EXPECT_EQ(f.changed, 1u);
    }
    f.terrain->update.viewRect = TrnChunkRect{1, 1, 2, 2};
    // This circle lies on the map, around column 5 and row 6 of chunk (0, 0), which the narrowed
    // window leaves out. The next one, around column 52 and row 53, is in chunk (1, 1) and still
    // gets its mesh.
    EXPECT_FALSE(f.Circle(1500.0f, 7500.0f, 150.0f));
    EXPECT_TRUE(f.Circle(6000.0f, 3000.0f, 150.0f));
}

TEST(TrnOverlay, BuiltAndUnbuiltChunksMakeOneMesh) {
    OverlayFixture f;
    f.Random(5, 60.0f);
    f.CoarseChunk(0, 0);
    // On the seam between chunk (0, 0), drawn as two triangles, and chunk (1, 0) at full resolution.
    ASSERT_TRUE(f.Circle(4072.0f, 7000.0f, 120.0f));
    const std::vector<Vec3> v = f.Vertices();
    size_t coarse = 0, fine = 0;
    for (size_t i = 0; i < v.size(); i += 3) {
        // The second and third corners are the ends of the triangle's diagonal, so their distance
        // in x is its leg: 3072 for a root triangle, 96 for a cell.
        const float span = std::fabs(v[i + 1].x - v[i + 2].x);
        if (span == 3072.0f) {
            ++coarse;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LE(v[i + k].x, 4072.0f);
        } else {
            EXPECT_EQ(span, 96.0f);
            EXPECT_GE(std::fmin(v[i].x, std::fmin(v[i + 1].x, v[i + 2].x)), 4072.0f);
            ++fine;
        }
    }
    // The centre is at fx = 1 and fy = 1144 / 3072 = 0.37 of the root box, past the diagonal fx +
    // fy = 1. The diagonal is about 809 units away, far more than the radius of 120.
    EXPECT_EQ(coarse, 1u);  // the circle lies in the root's lower-right half only
    EXPECT_GT(fine, 4u);
}

TEST(TrnOverlay, QuadTakesTheCellsItCoversAndTheVertexLimitCutsLargeShapes) {
    OverlayFixture f;
    f.Random(6, 40.0f);
    // A rotated square around cell (20, 20)'s centre, well inside its two triangles' cell.
    const float mx = 1000.0f + 96.0f * 20.5f, my = 8144.0f - 96.0f * 20.5f;
    // The corners are 10 units from the centre, where the cell's edges are 48 away. The centre
    // lies on the cell's diagonal, so the quad overlaps both triangles and no neighbouring cell.
    TrnQuad quad{{{mx - 10, my}, {mx, my + 10}, {mx + 10, my}, {mx, my - 10}}};
    ASSERT_TRUE(TrnBuildQuadGeometry(f.terrain, quad, &f.geoset, &f.fingerprint, &f.changed));
    const std::vector<Vec3> v = f.Vertices();
    ASSERT_EQ(v.size(), 6u);  // both triangles of the one cell
    TrnQuad bad = quad;
    // One corner that is not a number is enough to make the whole quad empty. The build after it
    // shows that a good quad works again from that state.
    bad.corners[2].y = NAN;
    EXPECT_FALSE(TrnBuildQuadGeometry(f.terrain, bad, &f.geoset, &f.fingerprint, &f.changed));
    ASSERT_TRUE(TrnBuildQuadGeometry(f.terrain, quad, &f.geoset, &f.fingerprint, &f.changed));
    for (const Vec3& p : v) {
        // Half a cell is 48 units; the extra one allows for rounding. The vector is a copy taken
        // from the first build, so the later builds do not alter it.
        EXPECT_NEAR(p.x, mx, 49.0f);
        EXPECT_NEAR(p.y, my, 49.0f);
    }
    // Over the whole map: 8192 triangles would be found; whole triangles up to 16383 vertices stay.
    Testing::LogCapture log;
    // The map's corners are 3072 * sqrt(2), about 4344 units from its centre, so the circle covers
    // it whole. The 8192 triangles would need 24576 vertices; 16383 is 5461 whole triangles. The
    // cut is logged and the call still succeeds.
    ASSERT_TRUE(f.Circle(4072.0f, 5072.0f, 6000.0f));
    EXPECT_EQ(f.Vertices().size(), 16383u);
    EXPECT_TRUE(log.Contains("Terrain overlay cut at 16383 vertices."));
}

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;

using Corners = std::set<std::pair<float, float>>;
// Unlike Key, a set forgets the order of the corners, so a drawn triangle matches its cell
// triangle whichever corner it starts from.
Corners CornersOf(const Vec3& a, const Vec3& b, const Vec3& c) {
    return Corners{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
}

// Needs at least one point. Boost's default polygon is closed and clockwise, so the first point is
// repeated and correct() turns the ring if needed; a ring the wrong way round would have a
// negative area and spoil the overlap test.
BgPolygon Polygon(const std::vector<BgPoint>& points) {
    BgPolygon out;
    for (const BgPoint& p : points)
        bg::append(out.outer(), p);
    bg::append(out.outer(), points.front());
    bg::correct(out);
    return out;
}

// Checks both directions: each returned triangle must touch the outer shape, and each cell
// triangle that clearly overlaps the inner shape must have been returned.
TEST(TrnOverlay, DrawnTrianglesMeetTheShapeAndEveryOverlappedOneIsThereAsBoostGeometrySays) {
    OverlayFixture f;
    f.Random(8, 100.0f);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            TrnChunk* chunk = TrnChunkGet(&f.terrain->chunkGrid, x, y);
            TrnChunkSetOrigin(chunk, x, y, f.terrain->mapRect);
            // A filled box map splits the chunk down to single cells, so the drawn mesh can be
            // compared with the cell triangles below.
            TrnChunkBoxFill(&chunk->boxMap);
        }
    }
    // Centres may lie up to 200 units off the map, yet each round asserts that a mesh was built. A
    // new seed or wider ranges could break that: a circle at x = 800 with radius 20 ends at 820,
    // short of the map's edge at 1000.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> px(800.0f, 7300.0f), py(1800.0f, 8300.0f), size(20.0f, 700.0f),
        turn(0.0f, 6.2831853f);
    for (int round = 0; round < 40; ++round) {
        const float cx = px(rng), cy = py(rng), r = size(rng);
        // Circles: inside a circumscribed 128-gon to meet it, through an inscribed one to overlap it.
        const bool circle = round % 2 == 0;
        BgPolygon outer, inner;
        if (circle) {
            std::vector<BgPoint> out, in;
            // Pushes the corners out until the polygon's sides touch the circle: 1 / cos(pi / 128)
            // is about 1.0003, or 0.2 units at radius 700.
            const double grow = 1.0 / std::cos(3.14159265358979 / 128);
            for (int k = 0; k < 128; ++k) {
                const double a = 2 * 3.14159265358979 * k / 128;
                out.emplace_back(cx + r * grow * std::cos(a), cy + r * grow * std::sin(a));
                in.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
            }
            outer = Polygon(out);
            inner = Polygon(in);
            ASSERT_TRUE(f.Circle(cx, cy, r));
        } else {
            const float a = turn(rng), w = r, h = size(rng) * 0.5f, c = std::cos(a), sn = std::sin(a);
            TrnQuad quad;
            const float u[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
            std::vector<BgPoint> corners;
            for (int k = 0; k < 4; ++k) {
                quad.corners[k] = Vec2{cx + c * u[k][0] - sn * u[k][1], cy + sn * u[k][0] + c * u[k][1]};
                // The corners are read back from the quad, so Boost works on the same rounded
                // floats as the code under test.
                corners.emplace_back(quad.corners[k].x, quad.corners[k].y);
            }
            // A quad is already a polygon, so one shape serves as both bounds.
            outer = inner = Polygon(corners);
            ASSERT_TRUE(TrnBuildQuadGeometry(f.terrain, quad, &f.geoset, &f.fingerprint, &f.changed));
        }
        const std::vector<Vec3> v = f.Vertices();
        for (size_t i = 0; i < v.size(); i += 3) {
            const BgPolygon t =
                Polygon({{v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y}, {v[i + 2].x, v[i + 2].y}});
            EXPECT_TRUE(bg::intersects(t, outer)) << round << " triangle " << i / 3;
        }
        // The returned triangles by their corner sets.
        std::set<Corners> returned;
        for (size_t i = 0; i < v.size(); i += 3)
            returned.insert(CornersOf(v[i], v[i + 1], v[i + 2]));
        bg::model::box<BgPoint> bounds;
        bg::envelope(inner, bounds);
        for (uint32_t row = 0; row < 64; ++row) {
            for (uint32_t col = 0; col < 64; ++col) {
                auto P = [&](uint32_t c, uint32_t rr) {
                    return Vec3{1000.0f + 96.0f * c, 8144.0f - 96.0f * rr, f.H(c, rr)};
                };
                const Vec3 A = P(col, row), B = P(col + 1, row), C = P(col, row + 1), D = P(col + 1, row + 1);
                // C holds the cell's smallest x and y and B its largest, so these two corners are
                // enough to skip cells outside the shape's bounds before the costly intersection.
                if (C.x > bounds.max_corner().x() || B.x < bounds.min_corner().x() ||
                    C.y > bounds.max_corner().y() || B.y < bounds.min_corner().y())
                    continue;
                for (const auto& tri : {std::array<Vec3, 3>{A, B, C}, std::array<Vec3, 3>{D, B, C}}) {
                    const BgPolygon t =
                        Polygon({{tri[0].x, tri[0].y}, {tri[1].x, tri[1].y}, {tri[2].x, tri[2].y}});
                    std::vector<BgPolygon> common;
                    bg::intersection(t, inner, common);
                    double area = 0;
                    for (const BgPolygon& p : common)
                        area += bg::area(p);
                    // Overlaps of up to one square unit are not demanded, since float rounding may
                    // decide those slivers either way.
                    if (area > 1.0) {
                        EXPECT_TRUE(returned.count(CornersOf(tri[0], tri[1], tri[2])))
                            << round << " cell " << col << "," << row;
                    }
                }
            }
        }
    }
}

TEST(TrnNormal, FlatGroundRadiusThresholdDiagonalAndEdges) {
    OverlayFixture f;
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = -50.0f;
    Vec3 n{};
    // Radii on both sides of one cell's width, 96, where the query changes from the triangle under
    // the centre to the vertices of the disc.
    for (float radius : {0.0f, 50.0f, 95.0f, 96.0f, 700.0f}) {
        TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{3000.0f, 5000.0f, radius}, &n});
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_NEAR(n.z, -1.0f, 0.01f);
    }
    // A slope in x only around column 20; its vertex normals lean the same way.
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = c == 21 ? -140.0f : -50.0f;
    // Centre in cell (20, 20): radius 95 takes that cell's triangle, 96 the disc's vertices.
    const float x = 1000.0f + 96.0f * 20.0f + 10.0f, y = 8144.0f - 96.0f * 20.0f - 10.0f;
    Vec3 point{}, disc{};
    TrnQueryPointNormal(f.terrain, Vec2{x, y}, &point);
    TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{x, y, 95.0f}, &n});
    EXPECT_EQ(n.x, point.x);
    EXPECT_EQ(n.z, point.z);
    // With hA = -50 and hB = -140 the normal before scaling is (-8640, 0, -9216), which gives x of
    // about -0.68.
    EXPECT_LT(point.x, -0.5f);  // hB above hA: leaning towards -x
    TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{x, y, 96.0f}, &disc});
    // Three vertices are within 96 units, and the two in column 20 lean towards -x while the one
    // in column 21 is level. The blend gives x of about -0.37.
    EXPECT_NE(disc.x, point.x);
    // The disc's vertex normals from their four neighbours, weighted 1 - d^2 / r^2.
    for (float radius : {96.0f, 300.0f}) {
        double sum[3] = {0, 0, 0};
        // The outermost vertices are skipped because they lack a neighbour on one side. The
        // largest disc reaches little more than three cells from column 20, so none of them
        // matters.
        for (uint32_t r = 1; r < 64; ++r) {
            for (uint32_t c = 1; c < 64; ++c) {
                const double vx = 1000.0 + 96.0 * c - x, vy = 8144.0 - 96.0 * r - y;
                const double w = 1.0 - (vx * vx + vy * vy) / (double(radius) * radius);
                if (w < 0)
                    continue;
                // Cross product of the spans between opposite neighbours, each 192 units long,
                // hence -192 * 192 in z. Rows count downwards in y, so the y part takes r - 1
                // minus r + 1.
                const double n[3] = {192.0 * (f.H(c + 1, r) - f.H(c - 1, r)),
                                     192.0 * (f.H(c, r - 1) - f.H(c, r + 1)), -36864.0};
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; ++k)
                    sum[k] += w * n[k] / len;
            }
        }
        const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{x, y, radius}, &disc});
        // The fast inverse square root is good to about 8 bits.
        EXPECT_NEAR(disc.x, sum[0] / len, 0.01) << radius;
        EXPECT_NEAR(disc.y, sum[1] / len, 0.01) << radius;
        EXPECT_NEAR(disc.z, sum[2] / len, 0.01) << radius;
    }
    // fx + fy = 96 lies in (A, B, C); just beyond, in (B, D, C).
    const float cx0 = 1000.0f + 96.0f * 20.0f, cy1 = 8144.0f - 96.0f * 20.0f;
    f.H(20, 21) = 0.0f;  // C
    Vec3 onDiagonal{}, beyond{};
    TrnQueryPointNormal(f.terrain, Vec2{cx0 + 40.0f, cy1 - 56.0f}, &onDiagonal);
    TrnQueryPointNormal(f.terrain, Vec2{cx0 + 40.5f, cy1 - 56.0f}, &beyond);
    // Squared length of the (A, B, C) normal with hA = -50, hB = -140 and hC = 0. The terms are
    // multiples of 1024, so the float sum 182624256 is exact, and the same approximate inverse
    // root then allows exact comparison.
    float s = 96.0f * 96.0f * (-90.0f) * (-90.0f) + 96.0f * 96.0f * 50.0f * 50.0f + 9216.0f * 9216.0f;
    MathFastInvSqrt(&s);
    EXPECT_EQ(onDiagonal.x, 96.0f * (-140.0f + 50.0f) * s);  // (A, B, C): 96 (hB - hA)
    EXPECT_EQ(onDiagonal.y, 96.0f * (-50.0f - 0.0f) * s);    // 96 (hA - hC)
    // Past the diagonal the y slope runs along column 21, where both heights are -140, so y is 0
    // there and not 96 * -50 scaled.
    EXPECT_NE(beyond.y, onDiagonal.y);
    // Off the map and at its far edges the nearest cell answers; a disc whose vertices all lie on
    // or outside its rim falls back to the point.
    Vec3 corner{}, off{}, rim{};
    // The map's last corner is vertex (64, 64), but the last cell is (63, 63), so the cell index
    // has to be held back by one. The far point below ends in the same cell.
    TrnQueryPointNormal(f.terrain, Vec2{7144.0f, 2000.0f}, &corner);
    TrnQueryPointNormal(f.terrain, Vec2{99999.0f, -99999.0f}, &off);
    EXPECT_EQ(corner.z, off.z);
    EXPECT_NEAR(corner.z, -1.0f, 0.01f);
    TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{99999.0f, 5000.0f, 200.0f}, &off});
    EXPECT_NEAR(off.z, -1.0f, 0.01f);
    TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{x, y, NAN}, &rim});
    TrnQueryPointNormal(f.terrain, Vec2{x, y}, &point);
    EXPECT_EQ(rim.x, point.x);
    const float vx = 1000.0f + 96.0f * 20.0f, vy = 8144.0f - 96.0f * 20.0f;
    // The centre of cell (20, 20) is 48 * sqrt(2), about 67.9 units from its four corners, which
    // is the radius. Their weights 1 - d^2 / r^2 come to nothing, leaving no sum to normalise.
    TrnQueryNormal(TrnNormalQuery{f.terrain, Circle{vx + 48.0f, vy - 48.0f, 96.0f * std::sqrt(0.5f)}, &rim});
    TrnQueryPointNormal(f.terrain, Vec2{vx + 48.0f, vy - 48.0f}, &point);
    EXPECT_EQ(rim.y, point.y);
    EXPECT_ASSERT(TrnQueryNormal(TrnNormalQuery{nullptr, Circle{0, 0, 1}, &n}), "terrainPtr");
}

}  // namespace
