// Segment intersection with the full-resolution ground against Embree and a double-precision
// reference, and
// the polyline draped over drawn chunks.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnSegment.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/Testing.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

// 2 x 2 chunks from (1000, 2000) to (7144, 8144); vertex (c, r) at (1000 + 96 c, 8144 - 96 r).
struct SegmentFixture {
    CTerrain* terrain = TrnCreateEmpty(Rect{1000, 2000, 7144, 8144}, 0);
    ~SegmentFixture() { TrnDestroy(terrain); }
    float& H(uint32_t c, uint32_t r) { return terrain->mapMgr.heightGrid.Cell(c, r); }
    template <class F>
    void Fill(F height) {
        for (uint32_t r = 0; r <= 64; ++r)
            for (uint32_t c = 0; c <= 64; ++c)
                H(c, r) = height(c, r);
        TrnMapUpdateHeightRanges(&terrain->mapMgr, 0, 0, 2, 2);
    }
    bool Points(const Vec3& s, const Vec3& e, float* f) {
        return TrnIntersectSegmentPoints(terrain, s, e, f);
    }
};

// The first crossing, from above, of the segment with any cell triangle, in double precision.
std::optional<double> Reference(SegmentFixture& fx, const Vec3& s, const Vec3& e) {
    std::optional<double> best;
    auto P = [&](uint32_t c, uint32_t r) {
        return std::array<double, 3>{1000.0 + 96.0 * c, 8144.0 - 96.0 * r, double(fx.H(c, r))};
    };
    const double d[3] = {double(e.x) - s.x, double(e.y) - s.y, double(e.z) - s.z};
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            const std::array<double, 3> tris[2][3] = {{P(c, r), P(c + 1, r), P(c, r + 1)},
                                                      {P(c + 1, r), P(c + 1, r + 1), P(c, r + 1)}};
            for (const auto& t : tris) {
                // Moeller-Trumbore over the closed triangle.
                const double e1[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
                const double e2[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
                const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                                     d[0] * e2[1] - d[1] * e2[0]};
                const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
                if (std::fabs(det) < 1e-12)
                    continue;
                const double tv[3] = {s.x - t[0][0], s.y - t[0][1], s.z - t[0][2]};
                const double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
                const double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                                     tv[0] * e1[1] - tv[1] * e1[0]};
                const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
                const double f = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
                // Up is -z: a hit counts when the segment goes down through the surface.
                const double nz = e1[0] * e2[1] - e1[1] * e2[0];
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], nz};
                const double sign = nz < 0 ? 1.0 : -1.0;  // orient n upwards (negative z)
                if (sign * (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) > 0)
                    continue;
                if (u >= 0 && v >= 0 && u + v <= 1 && f >= 0 && f <= 1 && (!best || f < *best))
                    best = f;
            }
        }
    }
    return best;
}

TEST(TrnSegment, FlatGroundCrossingsFromAboveBelowAlongAndTheLengthCap) {
    SegmentFixture f;
    f.Fill([](uint32_t, uint32_t) { return -100.0f; });
    float fraction = 9.0f;
    EXPECT_TRUE(f.Points(Vec3{3000, 5000, -300}, Vec3{3000, 5000, 100}, &fraction));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    EXPECT_TRUE(f.Points(Vec3{2000, 3000, -300}, Vec3{6000, 7000, 100}, &fraction));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // From below it passes; the map was crossed, so the fraction is 0.
    fraction = 9.0f;
    EXPECT_FALSE(f.Points(Vec3{3000, 5000, 100}, Vec3{3000, 5000, -300}, &fraction));
    EXPECT_EQ(fraction, 0.0f);
    // Lying in the ground: a hit at the start.
    fraction = 9.0f;
    EXPECT_TRUE(f.Points(Vec3{2000, 5000, -100}, Vec3{5000, 5000, -100}, &fraction));
    EXPECT_EQ(fraction, 0.0f);
    // Off the map: untouched.
    fraction = 9.0f;
    EXPECT_FALSE(f.Points(Vec3{0, 0, -300}, Vec3{500, 500, 100}, &fraction));
    EXPECT_EQ(fraction, 9.0f);
    EXPECT_FALSE(f.Points(Vec3{NAN, 0, -300}, Vec3{500, 500, 100}, &fraction));
    EXPECT_EQ(fraction, 9.0f);
    // Only the first 40000 units of a longer segment count.
    float length = 100000.0f;
    EXPECT_TRUE(TrnIntersectSegment(f.terrain, Vec3{3000, 5000, -39000}, Vec3{0, 0, 1}, &length));
    EXPECT_NEAR(length, 38900.0f, 0.01f);
    length = 100000.0f;
    EXPECT_FALSE(TrnIntersectSegment(f.terrain, Vec3{3000, 5000, -41000}, Vec3{0, 0, 1}, &length));
    EXPECT_EQ(length, 100000.0f);
}

TEST(TrnSegment, WaterPlaneFlagCatchesGroundBelowZero) {
    SegmentFixture f;
    f.Fill([](uint32_t, uint32_t) { return 50.0f; });
    f.terrain->flags |= 0x1;
    float fraction = 9.0f;
    EXPECT_TRUE(f.Points(Vec3{3000, 5000, -100}, Vec3{3000, 5000, 100}, &fraction));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // Beside the map the plane does not count.
    EXPECT_FALSE(f.Points(Vec3{900, 5000, -100}, Vec3{900, 5000, 100}, &fraction));
    f.terrain->flags = 0;
    EXPECT_TRUE(f.Points(Vec3{3000, 5000, -100}, Vec3{3000, 5000, 100}, &fraction));
    EXPECT_FLOAT_EQ(fraction, 0.75f);
}

TEST(TrnSegment, RandomSegmentsAgreeWithTheReference) {
    SegmentFixture f;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> hu(-300.0f, 0.0f);
    f.Fill([&](uint32_t, uint32_t) { return hu(rng); });
    std::uniform_real_distribution<float> px(800.0f, 7300.0f), py(1800.0f, 8300.0f), pz(-400.0f, 100.0f);
    uint32_t hits = 0;
    for (int i = 0; i < 300; ++i) {
        // From above the highest ground to below the lowest, and random ones.
        const bool through = i % 2 == 0;
        const Vec3 s{px(rng), py(rng), through ? -400.0f : pz(rng)};
        const Vec3 e{s.x + (px(rng) - s.x) * 0.2f, s.y + (py(rng) - s.y) * 0.2f, through ? 100.0f : pz(rng)};
        float got = -1.0f;
        const bool hit = f.Points(s, e, &got);
        const std::optional<double> want = Reference(f, s, e);
        const double length = std::sqrt(double(e.x - s.x) * (e.x - s.x) + double(e.y - s.y) * (e.y - s.y) +
                                        double(e.z - s.z) * (e.z - s.z));
        if (want.has_value() != hit) {
            // Only a grazing touch may differ: within a cell edge's rounding of the surface.
            ASSERT_LT(std::fabs(want.value_or(got) * length - (hit ? got : *want) * length), 1.0) << i;
            continue;
        }
        if (hit) {
            ++hits;
            EXPECT_NEAR(got * length, *want * length, std::max(1e-3 * length, 1e-2)) << i;
        }
    }
    EXPECT_GT(hits, 100u);
}

TEST(TrnSegment, SegmentsThroughTheGroundMeetItWhereEmbreeDoes) {
    SegmentFixture f;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> hu(-500.0f, 0.0f);
    f.Fill([&](uint32_t, uint32_t) { return hu(rng); });
    // The full-resolution mesh: (A, B, C) and (B, D, C) of every cell.
    RTCDevice device = rtcNewDevice(nullptr);
    ASSERT_NE(nullptr, device);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vb = static_cast<float*>(
        rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 65 * 65));
    for (uint32_t r = 0; r <= 64; ++r) {
        for (uint32_t c = 0; c <= 64; ++c) {
            float* v = vb + 3 * (r * 65 + c);
            v[0] = 1000.0f + 96.0f * float(c);
            v[1] = 8144.0f - 96.0f * float(r);
            v[2] = f.H(c, r);
        }
    }
    uint32_t* ib = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, 64 * 64 * 2));
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            const uint32_t a = r * 65 + c, b = a + 1, cc = a + 65, d = cc + 1;
            uint32_t* t = ib + 6 * (r * 64 + c);
            t[0] = a, t[1] = b, t[2] = cc, t[3] = b, t[4] = d, t[5] = cc;
        }
    }
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(scene, mesh);
    rtcReleaseGeometry(mesh);
    rtcCommitScene(scene);
    std::uniform_real_distribution<float> px(700.0f, 7400.0f), py(1700.0f, 8400.0f),
        spread(-3000.0f, 3000.0f);
    uint32_t hits = 0, misses = 0;
    for (int i = 0; i < 1000; ++i) {
        // From above the highest ground to below the lowest.
        const Vec3 s{px(rng), py(rng), -600.0f};
        const Vec3 e{s.x + spread(rng), s.y + spread(rng), 100.0f};
        const float dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit ray{};
        ray.ray.org_x = s.x, ray.ray.org_y = s.y, ray.ray.org_z = s.z;
        ray.ray.dir_x = dx / length, ray.ray.dir_y = dy / length, ray.ray.dir_z = dz / length;
        ray.ray.tnear = 0.0f;
        ray.ray.tfar = length;
        ray.ray.mask = 0xFFFFFFFF;
        ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &ray);
        float fraction = -1.0f;
        const bool hit = f.Points(s, e, &fraction);
        const bool peerHit = ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        ASSERT_EQ(peerHit, hit) << i;
        if (!hit) {
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_NEAR(fraction * length, ray.ray.tfar, 1e-3f * length) << i;
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    EXPECT_GT(hits, 500u);
    EXPECT_GT(misses, 10u);
}

// A chunk record whose box map is filled (full resolution) or left as one box.
void MakeRecord(SegmentFixture& f, uint32_t x, uint32_t y, bool fill) {
    TrnChunk* chunk = TrnChunkGet(&f.terrain->chunkGrid, x, y);
    TrnChunkSetOrigin(chunk, x, y, f.terrain->mapRect);
    if (fill)
        TrnChunkBoxFill(&chunk->boxMap);
    else
        TrnChunkBoxClear(&chunk->boxMap);
}

TEST(TrnDrape, LinesFollowThePlaneOfTheDrawnTriangles) {
    SegmentFixture f;
    // A plane: every drawn triangle lies in it, whatever the detail.
    f.Fill(
        [](uint32_t c, uint32_t r) { return -100.0f + 0.25f * float(c) * 96.0f - 0.5f * float(r) * 96.0f; });
    auto plane = [](float x, float y) { return -100.0f + 0.25f * (x - 1000.0f) - 0.5f * (8144.0f - y); };
    MakeRecord(f, 0, 0, true);
    MakeRecord(f, 1, 0, false);
    const Vec2 from{1500.0f, 7800.0f}, to{6500.0f, 5900.0f};
    TArray<Vec3> line;
    line.Add(Vec3{1, 2, 3});  // appended to, not replaced
    ASSERT_TRUE(TrnGetLineVertices(f.terrain, from, to, &line));
    ASSERT_GT(line.Count(), 40u);
    EXPECT_EQ(line[0].x, 1.0f);
    EXPECT_EQ(line[1].x, from.x);
    EXPECT_EQ(line[1].y, from.y);
    const float dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
    float last = -1.0f;
    for (uint32_t i = 1; i < line.Count(); ++i) {
        const Vec3& p = line[i];
        // The first point is the rendered altitude: the highest ground within one unit.
        EXPECT_NEAR(p.z, plane(p.x, p.y), i == 1 ? 0.6f : 0.05f) << i;
        // On the line, in order along it.
        EXPECT_NEAR(((p.x - from.x) * dy - (p.y - from.y) * dx) / len, 0.0f, 0.05f) << i;
        // Thinned: each point but the last differs from the next by more than 0.1 somewhere.
        if (i + 1 < line.Count()) {
            const Vec3& q = line[i + 1];
            EXPECT_TRUE(std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f ||
                        std::fabs(p.z - q.z) > 0.1f)
                << i;
        }
        const float along = ((p.x - from.x) * dx + (p.y - from.y) * dy) / len;
        EXPECT_GE(along, last - 1.1f) << i;
        last = along;
    }
    EXPECT_NEAR(line[line.Count() - 1].x, to.x, 1e-3f);
    EXPECT_NEAR(line[line.Count() - 1].y, to.y, 1e-3f);
    // Where the line leaves the drawn chunks it ends: chunks without a record add nothing.
    line.Clear();
    ASSERT_TRUE(TrnGetLineVertices(f.terrain, from, Vec2{6500.0f, 3000.0f}, &line));
    EXPECT_GT(line[line.Count() - 1].y, 5072.0f - 2.0f);
    EXPECT_LT(line[line.Count() - 1].y, 5072.0f + 2.0f);
}

TEST(TrnDrape, ACoarseChunkIsFollowedOverItsTwoRootTrianglesNotTheGrid) {
    SegmentFixture f;
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> hu(-300.0f, 0.0f);
    f.Fill([&](uint32_t, uint32_t) { return hu(rng); });
    MakeRecord(f, 0, 0, false);
    // Chunk (0, 0) spans x 1000..4072 and y 5072..8144; its corners A, B (top), C, D (bottom).
    const float hA = f.H(0, 0), hB = f.H(32, 0), hC = f.H(0, 32), hD = f.H(32, 32);
    auto drawn = [&](float x, float y) {
        const float u = (x - 1000.0f) / 3072.0f, v = (8144.0f - y) / 3072.0f;
        return u + v <= 1.0f ? hA + u * (hB - hA) + v * (hC - hA)
                             : hD + (1.0f - u) * (hC - hD) + (1.0f - v) * (hB - hD);
    };
    TArray<Vec3> line;
    ASSERT_TRUE(TrnGetLineVertices(f.terrain, Vec2{1300.0f, 6000.0f}, Vec2{3900.0f, 7000.0f}, &line));
    // The start, where the line crosses the root's diagonal, and the end.
    ASSERT_EQ(line.Count(), 3u);
    for (uint32_t i = 1; i < 3; ++i)
        EXPECT_NEAR(line[i].z, drawn(line[i].x, line[i].y), 0.05f) << i;
    EXPECT_NEAR((line[1].x - 1000.0f) / 3072.0f + (8144.0f - line[1].y) / 3072.0f, 1.0f, 1e-3f);
    EXPECT_EQ(line[2].x, 3900.0f);
}

TEST(TrnDrape, EmptyWalksFallBackToTheTwoEnds) {
    SegmentFixture f;
    f.Fill([](uint32_t c, uint32_t r) { return -float(c + r); });
    TArray<Vec3> line;
    // No record under the line.
    EXPECT_TRUE(TrnGetLineVertices(f.terrain, Vec2{1500, 3000}, Vec2{6000, 4000}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[0].x, 1500.0f);
    EXPECT_EQ(line[0].z, 0.0f);
    EXPECT_EQ(line[1].y, 4000.0f);
    EXPECT_EQ(line[1].z, 0.0f);
    // Beside the map.
    line.Clear();
    EXPECT_FALSE(TrnGetLineVertices(f.terrain, Vec2{0, 0}, Vec2{500, 100}, &line));
    EXPECT_EQ(line.Count(), 2u);
    // Length 0 in a drawn chunk: the rendered altitude and the triangle's plane, both kept.
    MakeRecord(f, 0, 1, true);
    line.Clear();
    const Vec2 p{1000.0f + 96.0f * 3.25f, 8144.0f - 96.0f * 40.5f};
    EXPECT_TRUE(TrnGetLineVertices(f.terrain, p, p, &line));
    ASSERT_EQ(line.Count(), 2u);
    float altitude = 0.0f;
    TrnQueryRenderedAltitude(f.terrain, Circle{p.x, p.y, 0.0f}, &altitude);
    EXPECT_EQ(line[0].z, altitude);
    EXPECT_EQ(line[1].x, p.x);
    EXPECT_NEAR(line[1].z, -(3.25f + 40.5f), 1e-3f);
}

}  // namespace
