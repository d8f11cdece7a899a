// Altitude and normal queries against double-precision references and the tile data, and the
// world-to-vertex conversions.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/Testing.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// 2 x 2 chunks from (1000, 2000) to (7144, 8144); vertex (c, r) at (1000 + 96 c, 8144 - 96 r).
struct QueryFixture {
    // The terrain is created without building its chunks. Tests of drawn data set up the chunks
    // they need themselves.
    CTerrain* terrain = TrnCreateEmpty(Rect{1000, 2000, 7144, 8144}, 0);
    ~QueryFixture() { TrnDestroy(terrain); }
    float& H(uint32_t c, uint32_t r) { return terrain->mapMgr.heightGrid.Cell(c, r); }
    void Random(uint32_t seed, float amplitude) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-amplitude, amplitude);
        for (uint32_t r = 0; r <= 64; ++r)
            for (uint32_t c = 0; c <= 64; ++c)
                H(c, r) = -200.0f + u(rng);
    }
    // The normal may be null when a test wants the altitude alone. The result tells whether the
    // disc found ground, not whether the altitude is nonzero.
    bool Query(float x, float y, float radius, float* altitude, Vec3* normal) {
        return TrnQueryAltitude(TrnAltitudeQuery{terrain, Circle{x, y, radius}, altitude, normal});
    }
};

TEST(TrnQuery, FlatGroundMissesAndRadiusZero) {
    QueryFixture f;
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = -250.0f;
    float altitude = 1.0f;
    Vec3 normal{};
    EXPECT_TRUE(f.Query(3000.5f, 5000.5f, 0.0f, &altitude, &normal));  // radius 0 acts as 1
    EXPECT_EQ(altitude, -250.0f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.z, -1.0f, 0.01f);
    EXPECT_TRUE(f.Query(3000.0f, 5000.0f, 500.0f, &altitude, nullptr));
    EXPECT_EQ(altitude, -250.0f);
    // Misses: outside, and non-finite game data; the normal is untouched.
    const Circle misses[] = {
        {0, 0, 5}, {99999, 5000, 10}, {NAN, 5000, 1}, {3000, INFINITY, 1}, {3000, 5000, NAN}};
    for (const Circle& c : misses) {
        // Both outputs start with marker values: on a miss the altitude must be overwritten with
        // 0, while the normal must keep its 9.
        altitude = 7.0f;
        normal = Vec3{9, 9, 9};
        EXPECT_FALSE(f.Query(c.x, c.y, c.radius, &altitude, &normal));
        EXPECT_EQ(altitude, 0.0f);
        EXPECT_EQ(normal.x, 9.0f);
    }
    // Lower ground than z = 0 with flag 0x1 reports 0 and straight up.
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = 40.0f;
    // Smaller z is higher ground, so 40 lies below the level z = 0. With the flag set, that level
    // is reported in place of the ground.
    f.terrain->flags |= 0x1;
    EXPECT_TRUE(f.Query(3000.0f, 5000.0f, 10.0f, &altitude, &normal));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(normal.z, -1.0f);
    // A negative radius is a caller's error and asserts, unlike the NAN radius above, which is an
    // ordinary miss.
    EXPECT_ASSERT(f.Query(3000.0f, 5000.0f, -1.0f, &altitude, nullptr), "c.radius >= 0");
}

// The plane of a cell's triangle at the lowest point (smallest z) of a circle, in double precision.
double OracleDiscInTriangle(QueryFixture& f, uint32_t c, uint32_t r, bool upper, double cx, double cy,
                            double radius) {
    auto P = [&](uint32_t i, uint32_t j) {
        return std::array<double, 3>{1000.0 + 96.0 * i, 8144.0 - 96.0 * j, double(f.H(i, j))};
    };
    // The cell is cut from (c + 1, r) to (c, r + 1). The upper triangle starts at A, the lower one
    // at B, and both end at C.
    const auto a = upper ? P(c, r) : P(c + 1, r), b = upper ? P(c + 1, r) : P(c + 1, r + 1), d = P(c, r + 1);
    // z = z0 + gx (x - x0) + gy (y - y0)
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = d[0] - a[0], vy = d[1] - a[1], vz = d[2] - a[2];
    // In both triangles nz comes to -96 * 96 = -9216 whatever the heights are, so the divisions
    // below cannot meet a zero.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double gx = -nx / nz, gy = -ny / nz;
    const double zc = a[2] + gx * (cx - a[0]) + gy * (cy - a[1]);
    // On a plane the smallest z on the circle lies straight against the slope, the radius times
    // the slope's length below the centre's height. A slope of 0.5 and a radius of 4 take off 2.
    return zc - radius * std::sqrt(gx * gx + gy * gy);
}

TEST(TrnQuery, DiscInsideOneSlopingTriangleTakesTheLowestPointOfTheCircle) {
    QueryFixture f;
    f.Random(3, 150.0f);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 300; ++i) {
        const uint32_t c = 1 + uint32_t(u(rng) * 60), r = 1 + uint32_t(u(rng) * 60);
        // A point well inside the upper-left triangle (A, B, C) of the cell: fx + fy < 1.
        const double fx = 0.15 + 0.3 * u(rng), fy = 0.15 + 0.3 * u(rng) * (1.0 - fx);
        const double cx = 1000.0 + 96.0 * (c + fx), cy = 8144.0 - 96.0 * (r + fy);
        const double radius = 1.0 + 6.0 * u(rng);
        float altitude;
        ASSERT_TRUE(f.Query(float(cx), float(cy), float(radius), &altitude, nullptr));
        EXPECT_NEAR(altitude, OracleDiscInTriangle(f, c, r, true, cx, cy, radius),
                    1e-3 * std::max(1.0, std::abs(double(altitude))))
            << c << "," << r;
    }
}

TEST(TrnQuery, AVertexInsideTheDiscCountsOnlyThroughItsEdges) {
    // A spike at a vertex whose edges all reach beyond the disc: the crossings count, the spike not.
    QueryFixture f;
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = 0.0f;
    f.H(10, 10) = -960.0f;
    float altitude;
    // This is exactly vertex (10, 10), the spike. The radius of 48 is less than the shortest edge,
    // so no edge lies wholly inside the disc.
    const float x = 1000.0f + 960.0f, y = 8144.0f - 960.0f;
    // Along a row or column the ground at 48 units is half way back, at -480. Along the diagonal,
    // 135.8 units long, it has covered just 0.354 of the way and is still at about -620.6, the
    // smaller z.
    ASSERT_TRUE(f.Query(x, y, 48.0f, &altitude, nullptr));
    // The nearest crossing is on a cell diagonal, 48 units along its 96 sqrt 2.
    EXPECT_NEAR(altitude, -960.0 * (1.0 - 48.0 / (96.0 * std::sqrt(2.0))), 0.01);
    EXPECT_GT(altitude, -960.0f);
}

TEST(TrnQuery, RenderedAltitudeOnAFilledBoxMapEqualsTheFullGrid) {
    QueryFixture f;
    f.Random(9, 300.0f);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            TrnChunk* chunk = TrnChunkGet(&f.terrain->chunkGrid, x, y);
            TrnChunkSetOrigin(chunk, x, y, f.terrain->mapRect);
            TrnChunkBoxFill(&chunk->boxMap);
            // The peaks are taken from the heights as they stand, so this has to come after
            // Random.
            TrnChunkComputePeaks(f.terrain, chunk);
        }
    }
    std::mt19937 rng(10);
    // The ranges reach 100 to 156 units past the map's edges, so some discs may miss and the two
    // queries must agree on that too.
    std::uniform_real_distribution<float> px(900.0f, 7300.0f), py(1900.0f, 8300.0f), pr(0.0f, 700.0f);
    for (int i = 0; i < 400; ++i) {
        // Values in braces are evaluated from left to right, so x, y and radius are drawn in a
        // fixed order.
        const Circle c{px(rng), py(rng), pr(rng)};
        float full, rendered;
        const bool a = f.Query(c.x, c.y, c.radius, &full, nullptr);
        const bool b = TrnQueryRenderedAltitude(f.terrain, c, &rendered);
        ASSERT_EQ(a, b) << c.x << "," << c.y << "," << c.radius;
        // This also runs after a miss, where both queries have written an altitude of 0 and the
        // difference is 0.
        EXPECT_NEAR(rendered, full, 1e-4f * std::max(1.0f, std::abs(full)))
            << c.x << "," << c.y << "," << c.radius;
    }
    float altitude = 5.0f;
    EXPECT_FALSE(TrnQueryRenderedAltitude(f.terrain, Circle{NAN, 0, 1}, &altitude));
    EXPECT_EQ(altitude, 0.0f);
}

TEST(TrnQuery, PeaksAndHeightRangeFollowTheSamples) {
    QueryFixture f;
    f.Random(11, 500.0f);
    TrnChunk* chunk = TrnChunkGet(&f.terrain->chunkGrid, 1, 0);
    TrnChunkSetOrigin(chunk, 1, 0, f.terrain->mapRect);
    TrnChunkComputePeaks(f.terrain, chunk);
    // The field is read as one 16-bit vertex index for each box.
    const uint16_t* peaks = reinterpret_cast<const uint16_t*>(chunk->m_peakField);
    float lo = 1e30f, hi = -1e30f;
    // Chunk (1, 0) owns columns 32 to 64 and rows 0 to 32, both ends included. Column 32 is shared
    // with the chunk to its left.
    for (uint32_t r = 0; r <= 32; ++r)
        for (uint32_t c = 32; c <= 64; ++c) {
            lo = std::min(lo, f.H(c, r));
            hi = std::max(hi, f.H(c, r));
        }
    EXPECT_EQ(chunk->heightMin, lo);
    EXPECT_EQ(chunk->heightMax, hi);
    for (uint32_t b : {0u, 3u, 17u, 100u, 340u}) {
        const TrnBoxInfo& info = s_boxInfo[b];
        float best = 1e30f;
        // A box of size n has n + 1 vertices a side. Its position is relative to the chunk, hence
        // the 32 added to the column and nothing to the row.
        for (uint32_t j = 0; j <= info.size; ++j)
            for (uint32_t i = 0; i <= info.size; ++i)
                best = std::min(best, f.H(32 + info.x + i, info.y + j));
        // The peak goes through the vertex order table to a grid point of the chunk. The heights
        // are compared rather than the positions, so with equal heights either vertex would do.
        const TrnGridPoint p = s_vertexOrder[peaks[b]];
        EXPECT_EQ(f.H(32 + p.x, p.y), best) << b;
    }
    // Flat: one height, every normal straight (0, 0, -2).
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = -3.0f;
    // Changing heights does not refresh the stored range, so it is computed again before the
    // check.
    TrnChunkComputePeaks(f.terrain, chunk);
    EXPECT_EQ(chunk->heightMax, chunk->heightMin);
    const Vec3 n = TrnSampleNormal(f.terrain, 64, 64);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    // Sample normals are not scaled to unit length; z stays at -2 whatever the slope.
    EXPECT_EQ(n.z, -2.0f);
}

TEST(TrnQuery, SampleNormalsTakeTheSampleItselfOffTheGrid) {
    QueryFixture f;
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = float(c * c) + 3.0f * float(r);
    // The differences are right minus left, 11 * 11 - 9 * 9 = 40, and upper minus lower row, 27 -
    // 33 = -6. The part of the height that does not vary cancels.
    const Vec3 mid = TrnSampleNormal(f.terrain, 10, 10);
    EXPECT_EQ(mid.x, (121.0f - 81.0f) / 96.0f);
    EXPECT_EQ(mid.y, (27.0f - 33.0f) / 96.0f);
    // Vertex (64, 0) has no right and no upper neighbour, so its own height stands in for both: 64
    // * 64 - 63 * 63 = 127, and 0 - 3.
    const Vec3 edge = TrnSampleNormal(f.terrain, 64, 0);
    EXPECT_EQ(edge.x, (4096.0f - 3969.0f) / 96.0f);
    EXPECT_EQ(edge.y, (0.0f - 3.0f) / 96.0f);
}

TEST(TrnQuery, ChunkVerticesOfBothForms) {
    QueryFixture f;
    f.Random(12, 400.0f);
    TrnChunk* chunk = TrnChunkGet(&f.terrain->chunkGrid, 1, 1);
    TrnChunkSetOrigin(chunk, 1, 1, f.terrain->mapRect);
    // One vertex for each grid point, 33 * 33 = 1089. The full form below has four for each of the
    // 32 * 32 cells, 4096, with shared corners repeated.
    std::vector<TrnReducedVertex> reduced(1089);
    TrnFillReducedVertices(f.terrain, chunk, reduced.data());
    std::vector<TrnFullVertex> full(4096);
    TrnFillFullVertices(f.terrain, chunk, full.data());
    for (uint32_t r = 0; r <= 32; ++r)
        for (uint32_t c = 0; c <= 32; ++c) {
            // Reduced vertices are not stored row by row; the slot table turns row * 33 + column
            // into the place in the buffer.
            const TrnReducedVertex& v = reduced[s_vertexSlot[r * 33 + c]];
            ASSERT_EQ(v.x, 1000.0f + 3072.0f + 96.0f * float(c));
            ASSERT_EQ(v.y, 8144.0f - 3072.0f - 96.0f * float(r));
            ASSERT_EQ(v.z, f.H(32 + c, 32 + r));
            ASSERT_EQ(v.u, s_chunkTexCoords[c]);
            ASSERT_EQ(v.v, s_chunkTexCoords[r]);
            const Vec3 n = TrnSampleNormal(f.terrain, 32 + c, 32 + r);
            ASSERT_EQ(v.nx, n.x);
            ASSERT_EQ(v.nz, -2.0f);
        }
    // Cell k's four corners, base coordinates column / 32 and row / 32 exactly.
    const uint32_t k = 5 * 32 + 7;
    const TrnFullVertex& d = full[4 * k + 3];
    EXPECT_EQ(d.x, 1000.0f + 3072.0f + 96.0f * 8);
    EXPECT_EQ(d.y, 8144.0f - 3072.0f - 96.0f * 6);
    EXPECT_EQ(d.z, f.H(32 + 8, 32 + 6));
    EXPECT_EQ(d.u, 8.0f / 32.0f);
    EXPECT_EQ(d.v, 6.0f / 32.0f);
    EXPECT_EQ(d.ny, TrnSampleNormal(f.terrain, 40, 38).y);
}

TEST(TrnQuery, VertexConversions) {
    QueryFixture f;
    TrnElementSize size;
    TrnGetElementSize(&size, 0);
    EXPECT_EQ(size.width, 3072.0f);
    TrnGetElementSize(&size, 1);
    EXPECT_EQ(size.height, 96.0f);
    EXPECT_ASSERT(TrnGetElementSize(&size, 2), "No valid case for switch variable 'element'");
    TrnVertexRect rect;
    TrnGetVertexRect(&rect, f.terrain);
    // The far ends are exclusive: the last vertex is 64.
    EXPECT_EQ(rect.x1, 65u);
    EXPECT_EQ(rect.y1, 65u);

    struct Case {
        float x, y;
        bool ok;
        uint32_t cx, cy;
    };
    // A point may lie half a cell, 48 units, outside the map. At the near edge exactly 48 still
    // counts and is clamped to 0, at the far edge it does not. Inside, 3.5 columns round up to 4
    // and 2.49 rows down to 2.
    const Case cases[] = {
        {1000.0f - 47.0f, 8144.0f, true, 0, 0},
        {1000.0f - 48.0f, 8144.0f + 48.0f, true, 0, 0},  // clamped
        {1000.0f - 48.1f, 8144.0f, false, 0, 0},
        {7144.0f + 47.9f, 2000.0f - 47.9f, true, 64, 64},
        {7144.0f + 48.0f, 5000.0f, false, 0, 0},
        {1000.0f + 96.0f * 3 + 48.0f, 8144.0f - 96.0f * 2 - 47.0f, true, 4, 2},
    };
    for (const Case& k : cases) {
        TrnVertexCoord coord{99, 99};
        EXPECT_EQ(TrnGetVertexCoord(f.terrain, Vec2{k.x, k.y}, &coord), k.ok) << k.x << "," << k.y;
        if (k.ok) {
            EXPECT_EQ(coord.x, k.cx) << k.x;
            EXPECT_EQ(coord.y, k.cy) << k.y;
        }
    }

    TrnVertexCoord centre, count;
    // Alignment works on vertex indices: the exclusive end 65 drops to 64, the nearest multiple of
    // 4 below it.
    ASSERT_TRUE(TrnGetVertexRectOfWorldRect(f.terrain, f.terrain->mapRect, 4, &rect, &centre, &count));
    EXPECT_EQ(rect.x0, 0u);
    EXPECT_EQ(rect.x1, 64u);  // the last column is cut by the alignment
    EXPECT_EQ(rect.y1, 64u);
    ASSERT_TRUE(
        TrnGetVertexRectOfWorldRect(f.terrain, Rect{1100, 7000, 1400, 7300}, 1, &rect, &centre, &count));
    // Centre (1250, 7150) moves to (1248, 7104); half sizes 150.
    EXPECT_EQ(centre.x, 3u);
    EXPECT_EQ(centre.y, 11u);
    EXPECT_EQ(count.x, 5u);  // round(1398 / 96) - round(1098 / 96) + 1
    // The corner moves with the snapped centre: (1098 - 1000) / 96 = 1.02 gives 1. The count above
    // is rounded from world coordinates instead, so its 5 need not equal x1 - x0, which is 4 here.
    EXPECT_EQ(rect.x0, 1u);
    EXPECT_EQ(rect.x1, 5u);
    EXPECT_FALSE(
        TrnGetVertexRectOfWorldRect(f.terrain, Rect{-9000, 0, -8000, 100}, 1, &rect, nullptr, nullptr));
    // The alignment must be a power of two, and 3 has two bits set.
    EXPECT_ASSERT(TrnGetVertexRectOfWorldRect(f.terrain, Rect{0, 0, 1, 1}, 3, &rect, nullptr, nullptr),
                  "MathBitCount(alignment) == 1");
}

}  // namespace

namespace {

// Each cell's triangles by the diagonal from (c + 1, r) to (c, r + 1): a ramp along the columns
// tilts both alike; a bump at one corner tilts only the triangle that holds it.
TEST(TrnQuery, PointNormalTakesTheTriangleUnderThePoint) {
    QueryFixture f;
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = -2.0f * float(c);
    Vec3 n;
    // The ramp falls by 2 for each column, so the normal before scaling is (96 * -2, 0, -9216),
    // giving x of about -0.021.
    const float expectX = -192.0f / std::sqrt(192.0f * 192.0f + 9216.0f * 9216.0f);
    // The first point is 0.5 and 1 units into cell (5, 7), in the upper triangle. The second is 95
    // and 94 units in, past the diagonal where the two add up to 96.
    for (const Vec2 p :
         {Vec2{1000.5f + 96 * 5, 8143.0f - 96 * 7}, Vec2{1095.0f + 96 * 5, 8050.0f - 96 * 7}}) {
        TrnQueryPointNormal(f.terrain, p, &n);
        EXPECT_NEAR(n.x, expectX, 0.005f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_LT(n.z, -0.99f);
    }
    for (uint32_t r = 0; r <= 64; ++r)
        for (uint32_t c = 0; c <= 64; ++c)
            f.H(c, r) = 0.0f;
    f.H(6, 8) = 50.0f;  // corner D of cell (5, 7)
    // At 10 and 10 units the point is in the triangle A, B, C, which does not hold the raised
    // corner and so stays level.
    TrnQueryPointNormal(f.terrain, Vec2{1000.0f + 96 * 5 + 10, 8144.0f - 96 * 7 - 10}, &n);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    // At 90 and 90 units it is in the triangle with D. The normal before scaling is (4800, -4800,
    // -9216), so x and y come to about 0.42 and -0.42.
    TrnQueryPointNormal(f.terrain, Vec2{1000.0f + 96 * 5 + 90, 8144.0f - 96 * 7 - 90}, &n);
    EXPECT_GT(n.x, 0.1f);
    EXPECT_LT(n.y, -0.1f);
}

}  // namespace
