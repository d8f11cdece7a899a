// Particle clouds: emission timing, motion under constant acceleration, obstacles, ramps, the
// quad and triangle geometry, sorting, and every fill writing exactly the counts it reports.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Tests/GrEffectFill.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const float kZero[2] = {0, 0};
const float kOne[2] = {1, 1};

class GrCloud : public GrTest::GrModelFixture {
protected:
    void TearDown() override {
        for (HGrCloud cloud : m_clouds)
            GrCloudClose(cloud);
        GrTest::GrModelFixture::TearDown();
    }
    HGrCloud Create(float lifeMin, float lifeMax, uint32_t flags = 0, float scale = 0, Vec3 accel = {0, 0, 0},
                    float drag = 0) {
        const float life[2] = {lifeMin, lifeMax};
        HGrCloud cloud = GrCloudCreate(0, scale, {0, 0, 0}, accel, drag, life, 0, nullptr, flags);
        m_clouds.push_back(cloud);
        return cloud;
    }
    // An emitter with no spread: every particle starts on the emitter's path with velocity v.
    static uint32_t Emitter(HGrCloud cloud, float period, Vec3 v, uint32_t shape = GR_CLOUD_SHAPE_BALL) {
        return GrCloudAddEmitter(cloud, shape, period, kZero, v, kZero, kZero, kZero, kOne);
    }
    static void Place(HGrCloud cloud, uint32_t emitter, Vec3 at) {
        GrMatrix m;
        GrMatrixSetIdentity(&m);
        m.m[0][3] = at.x;
        m.m[1][3] = at.y;
        m.m[2][3] = at.z;
        GrTransformLoad(GR_TRANSFORM_WORLD, &m);
        GrCloudSetEmitterTransform(cloud, emitter);
    }
    static uint32_t Update(HGrCloud cloud, float dt) {
        const uint32_t on[4] = {1, 1, 1, 1};
        return GrCloudUpdate(cloud, dt, 0, 4, on);
    }
    static CGrDynasetBase* Object(HGrCloud cloud) {
        return static_cast<CGrDynasetBase*>(IGrIdFromHandle(cloud, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    }
    // Fills with identity conversion and view matrices.
    static void Fill(HGrCloud cloud, std::vector<GrTest::EffectVertex>* v, std::vector<uint16_t>* idx,
                     uint32_t flags = 0) {
        CGrDynasetBase* object = Object(cloud);
        v->assign(object->GetVertexCount(), {});
        idx->assign(object->GetIndexCount(), 0);
        GrMatrix identity;
        GrMatrixSetIdentity(&identity);
        uint32_t transformed = 0;
        object->OutputVertices(uint32_t(v->size()), v->data(), object->GetFvf(), uint32_t(idx->size()),
                               idx->data(), &identity, &identity, &transformed, flags);
        EXPECT_EQ(transformed, 1u);
    }
    // Particle positions of a scale-0 triangle cloud: each particle's three corners coincide with it.
    static std::vector<Vec3> Positions(HGrCloud cloud) {
        std::vector<GrTest::EffectVertex> v;
        std::vector<uint16_t> idx;
        Fill(cloud, &v, &idx);
        std::vector<Vec3> out;
        for (size_t i = 0; i < v.size(); i += 3)
            out.push_back(v[i].p);
        return out;
    }
    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloud, WithoutDragAnySplitOfTimeLandsOnTheClosedForm) {
    const Vec3 v0{3, -1, 2}, a{0.5f, -9.8f, 4};
    const std::vector<std::vector<float>> splits = {
        {2.0f}, {0.5f, 1.5f}, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {1.3f, 0.3f, 0.4f}};
    for (const std::vector<float>& split : splits) {
        HGrCloud cloud = Create(1000, 1000, 0, 0, a);
        Emitter(cloud, 100, v0);
        float t = 0;
        for (float dt : split) {
            Update(cloud, dt);
            t += dt;
        }
        const std::vector<Vec3> p = Positions(cloud);
        ASSERT_EQ(p.size(), 1u);
        const float want[3] = {v0.x * t + a.x * t * t / 2, v0.y * t + a.y * t * t / 2,
                               v0.z * t + a.z * t * t / 2};
        const float got[3] = {p[0].x, p[0].y, p[0].z};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << split.size();
    }
}

TEST_F(GrCloud, ReleasesAreSpreadOverTheFrameAndAgedByTheRestOfIt) {
    // Period 0.5, dt 1, the timer starting at the period: releases at the frame's start (aged 1),
    // middle (aged 0.5) and end (u = 1, not aged).
    HGrCloud cloud = Create(10, 10);
    Emitter(cloud, 0.5f, {1, 0, 0});
    EXPECT_EQ(Update(cloud, 1), 1u);
    std::vector<Vec3> p = Positions(cloud);
    ASSERT_EQ(p.size(), 3u);
    std::vector<float> xs{p[0].x, p[1].x, p[2].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 0.5f, 1}));

    // A period longer than the frame releases nothing until the timer reaches it.
    HGrCloud slow = Create(10, 10);
    Emitter(slow, 1, {0, 0, 0});
    EXPECT_EQ(Update(slow, 0.4f), 1u);  // the first release: the timer starts at the period
    EXPECT_EQ(Update(slow, 0.4f), 1u);
    EXPECT_EQ(Object(slow)->GetVertexCount(), 3u);
    Update(slow, 0.4f);
    EXPECT_EQ(Object(slow)->GetVertexCount(), 6u);

    // After a long pause the periods older than the longest life are dropped, not released:
    // timer 0.25 + 8 less round(7.25 / 0.25) periods is 1, four releases.
    HGrCloud paused = Create(1, 1);
    Emitter(paused, 0.25f, {0, 0, 0});
    Update(paused, 8);
    EXPECT_EQ(Object(paused)->GetVertexCount(), 4u * 3);
}

TEST_F(GrCloud, AMovingEmitterReleasesAlongTheHermitePath) {
    // Still for the first frame (three releases at 0), then moved to x = 2: P0 = 0, P1 = 2, T0 = 0,
    // T1 = 2, so point(u) = -2u^3 + 4u^2: 0.75 at the frame's middle, 2 at its end.
    HGrCloud cloud = Create(10, 10);
    const uint32_t e = Emitter(cloud, 0.5f, {0, 0, 0});
    Place(cloud, e, {0, 0, 0});
    Update(cloud, 1);
    Place(cloud, e, {2, 0, 0});
    Update(cloud, 1);
    const std::vector<Vec3> p = Positions(cloud);
    std::vector<float> xs;
    for (const Vec3& q : p)
        xs.push_back(q.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 0, 0, 0.75f, 2}));
}

TEST_F(GrCloud, AParticleLivesWhileItsAgeIsAtMostItsLifetime) {
    HGrCloud cloud = Create(1, 1, 0, 1);  // scale 1: the bound reaches 1.5 around the particles
    Emitter(cloud, 0.75f, {0, 0, 0});
    EXPECT_EQ(Update(cloud, 0.5f), 1u);  // released at the frame's start, aged 0.5
    EXPECT_FLOAT_EQ(GrCloudRemoveEmitters(cloud), 0.5f);
    EXPECT_EQ(Update(cloud, 0.5f), 1u);  // age 1 = lifetime: still there
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 3u);
    EXPECT_NEAR(Object(cloud)->m_bound.m_boxExtent.x, 1.5f, 1e-6f);
    EXPECT_EQ(Update(cloud, 0.25f), 0u);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 0u);
    // The bound starts from the first particle before it moves, so the frame it dies in still
    // holds it; the next frame, with no particles, gives the empty bound.
    EXPECT_EQ(Update(cloud, 0.25f), 0u);
    EXPECT_EQ(Object(cloud)->m_bound.m_sphereRadius, 0);
    EXPECT_EQ(Update(cloud, 0), 0u);
}

// A particle scale from a model file may be any float: one too large to pad the box by, or no
// number at all, leaves the empty bound; a large but usable one pads as usual.
TEST_F(GrCloud, AScaleTooLargeToPadByGivesTheEmptyBound) {
    struct Case {
        float scale, extent;
    };
    for (const Case& c : {Case{6e5f, 9e5f}, Case{3.3e35f, 0}, Case{-HUGE_VALF, 0}, Case{NAN, 0}}) {
        SCOPED_TRACE(c.scale);
        HGrCloud cloud = Create(10, 10, 0, c.scale);
        Emitter(cloud, 0.75f, {0, 0, 0});
        EXPECT_EQ(Update(cloud, 0.5f), 1u);
        EXPECT_EQ(Object(cloud)->GetVertexCount(), 3u);
        EXPECT_EQ(Object(cloud)->m_bound.m_boxExtent.x, c.extent);
    }
}

TEST_F(GrCloud, ObstaclesActOnlyOnCrossingsFromOutside) {
    struct Case {
        uint32_t type;
        float factor;
        float start;  // emitter height; the particle moves down at 2 per second
        size_t count;
        float z1, z2;  // heights after the first and second second
    };
    const Case cases[] = {
        {GR_CLOUD_OBSTACLE_BOUNCE, 0, 1, 1, 1, 3},   {GR_CLOUD_OBSTACLE_DAMP, 0.5f, 1, 1, -0.5f, -1.5f},
        {GR_CLOUD_OBSTACLE_STICK, 0, 1, 1, 0, 0},    {GR_CLOUD_OBSTACLE_KILL, 0, 1, 0, 0, 0},
        {GR_CLOUD_OBSTACLE_BOUNCE, 0, 0, 1, -2, -4},  // on the plane at the start: passes
    };
    for (const Case& c : cases) {
        HGrCloud cloud = Create(100, 100);
        const uint32_t e = Emitter(cloud, 100, {0, 0, -2});
        Place(cloud, e, {0, 0, c.start});
        const float plane[4] = {0, 0, 1, 0};
        GrCloudSetObstacles(cloud, 1, plane, &c.type, &c.factor);
        Update(cloud, 1);
        std::vector<Vec3> p = Positions(cloud);
        ASSERT_EQ(p.size(), c.count) << c.type;
        if (!c.count)
            continue;
        EXPECT_FLOAT_EQ(p[0].z, c.z1) << c.type;
        Update(cloud, 1);
        p = Positions(cloud);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_FLOAT_EQ(p[0].z, c.z2) << c.type;
    }
}

TEST_F(GrCloud, ParticleStorageIsReservedPerEmitter) {
    HGrCloud cloud = Create(1, 2);    // longest life 2
    Emitter(cloud, 0.5f, {0, 0, 0});  // trunc(4) + 1
    EXPECT_GE(IGrCloudGetReserved(cloud), 5u);
    Emitter(cloud, 0.001f, {0, 0, 0});  // 2001, held to 128
    EXPECT_EQ(IGrCloudGetReserved(cloud), 133u);
}

TEST_F(GrCloud, RampLengthsFollowTheLongestLife) {
    struct Case {
        float life;
        uint32_t n;
        float rate;
    };
    const float times[2] = {0, 1};
    const float scales[2] = {1, 3};
    for (const Case& c : {Case{10, 256, 25.5f}, Case{1, 61, 60}, Case{0.5f, 31, 60}}) {
        HGrCloud cloud = Create(c.life / 2, c.life);
        GrCloudSetScaleRamp(cloud, 2, times, scales);
        uint32_t colors = 0, sizes = 0;
        float rate = 0;
        IGrCloudGetRamps(cloud, &colors, &sizes, &rate);
        EXPECT_EQ(sizes, c.n);
        EXPECT_EQ(colors, c.n);  // the one-entry colour table is stretched
        EXPECT_FLOAT_EQ(rate, c.rate);
    }
}

TEST_F(GrCloud, RampsColourAndSizeParticlesByAge) {
    // Lifetime 1: 60 entries per second. Colour from alpha 0 to 255 over the first second, scale
    // from 1 to 3; a particle aged 0.5 sits in the middle of both.
    HGrCloud cloud = Create(1, 1, GR_CLOUD_QUAD_GEOMETRY, 5);
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0x00FF0000, 0xFFFF0000};
    const float scales[2] = {1, 3};
    GrCloudSetColorRamp(cloud, 2, times, colors);
    GrCloudSetScaleRamp(cloud, 2, times, scales);
    Emitter(cloud, 0.75f, {0, 0, 0});
    Update(cloud, 0.5f);
    std::vector<GrTest::EffectVertex> v;
    std::vector<uint16_t> idx;
    Fill(cloud, &v, &idx);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color, 0x7FFF0000u);
    // Camera-facing corners of side s = 2 around the particle at the origin (the draw's scale, 1,
    // comes from the fast square root).
    EXPECT_NEAR(v[0].p.x, -1, 0.01f);
    EXPECT_NEAR(v[0].p.y, 1, 0.01f);
    EXPECT_NEAR(v[2].p.x, 1, 0.01f);
    EXPECT_NEAR(v[2].p.y, -1, 0.01f);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].u, uv[2 * k]);
        EXPECT_EQ(v[k].v, uv[2 * k + 1]);
    }
    // Halved colours on the draw's flag.
    Fill(cloud, &v, &idx, GR_EFFECT_HALVE_COLORS);
    EXPECT_EQ(v[0].color, (0x7FFF0000u >> 1) & 0x7F7F7F7F);

    // A one-key colour ramp without a scale ramp: one colour at every age.
    HGrCloud plain = Create(1, 1);
    const uint32_t one = 0x80402010;
    GrCloudSetColorRamp(plain, 1, times, &one);
    uint32_t n = 0, s = 0;
    float rate = 1;
    IGrCloudGetRamps(plain, &n, &s, &rate);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(rate, 0);
}

TEST_F(GrCloud, TrianglesCoverTheSquareAndFlatQuadsLieInThePlane) {
    HGrCloud tri = Create(10, 10, 0, 2);
    Emitter(tri, 5, {0, 0, 0});
    Update(tri, 0.1f);
    std::vector<GrTest::EffectVertex> v;
    std::vector<uint16_t> idx;
    Fill(tri, &v, &idx);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(idx.empty());
    const float uv[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
    const Vec3 corner[3] = {{0, 3, 0}, {2, -1, 0}, {-2, -1, 0}};  // e = 2
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v[k].u, uv[2 * k]);
        EXPECT_EQ(v[k].v, uv[2 * k + 1]);
        EXPECT_NEAR(v[k].p.x, corner[k].x, 0.02f);
        EXPECT_NEAR(v[k].p.y, corner[k].y, 0.02f);
    }

    HGrCloud flat = Create(10, 10, GR_CLOUD_FLAT, 2);
    Emitter(flat, 0.01f, {0, 0, 0});
    Update(flat, 0.1f);
    Fill(flat, &v, &idx);
    ASSERT_GE(v.size(), 40u);  // FLAT implies quads
    ASSERT_EQ(v.size() % 4, 0u);
    for (size_t i = 0; i < v.size(); i += 4) {
        const Vec3 c = v[i].p;  // the particle sits at the origin: corners at distance 1, at right angles
        EXPECT_FLOAT_EQ(v[i].p.z, 0);
        EXPECT_NEAR(c.x * c.x + c.y * c.y, 1, 0.01f);
        EXPECT_NEAR(v[i].p.x + v[i + 2].p.x, 0, 1e-6f);
        EXPECT_NEAR(c.x * v[i + 1].p.x + c.y * v[i + 1].p.y, 0, 1e-6f);
    }
}

TEST_F(GrCloud, FlipbookFramesFollowAgeAndAnEmptyOneIsIgnored) {
    HGrCloud cloud = Create(10, 10);
    GrCloudSetFlipbook(cloud, 2, 2, 0, 0, 10);
    EXPECT_EQ(Object(cloud)->GetIndexCount(), 0u);
    Emitter(cloud, 5, {0, 0, 0});
    Update(cloud, 0.1f);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 3u);  // still triangles
    GrCloudSetFlipbook(cloud, 2, 2, 1, 3, 10);       // frames of cells 1, 2, 3
    std::vector<GrTest::EffectVertex> v;
    std::vector<uint16_t> idx;
    Fill(cloud, &v, &idx);
    ASSERT_EQ(v.size(), 4u);
    // Age 0.1 at 10 per second: r = 1, frame (1 + 1) mod 3 = 2, cell 3: right column, bottom row.
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[0].v, 0.5f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
}

TEST_F(GrCloud, SortBitsOrderBackToFront) {
    // Emitters run from the last down, so the particle at z = 1 comes first in the array.
    HGrCloud cloud = Create(10, 10);
    Place(cloud, Emitter(cloud, 5, {0, 0, 0}), {0, 0, 5});
    Place(cloud, Emitter(cloud, 5, {0, 0, 0}), {0, 0, 1});
    Update(cloud, 0.1f);
    EXPECT_EQ(Positions(cloud)[0].z, 1);  // array order
    std::vector<GrTest::EffectVertex> v;
    std::vector<uint16_t> idx;
    Fill(cloud, &v, &idx, 0x20000);
    EXPECT_EQ(v[0].p.z, 5);  // decreasing depth along the view's z
    EXPECT_EQ(v[3].p.z, 1);
}

TEST_F(GrCloud, QuadCloudsStopReleasingBeforeSixteenBitIndicesWrap) {
    HGrCloud cloud = Create(10, 10, GR_CLOUD_QUAD_GEOMETRY);
    Emitter(cloud, 1e-4f, {0, 0, 0});
    Update(cloud, 2);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 4u * GR_CLOUD_MAX_QUAD_PARTICLES);
    std::vector<GrTest::EffectVertex> v;
    std::vector<uint16_t> idx;
    Fill(cloud, &v, &idx);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 65535);
}

TEST_F(GrCloud, OneStepReleasesAtMostItsBoundAndEnds) {
    // A long-lived cloud with the shortest period, stepped far beyond what it may release at once.
    HGrCloud cloud = Create(1e4f, 1e4f);
    Emitter(cloud, GR_CLOUD_MIN_EMITTER_PERIOD, {0, 0, 0});
    Update(cloud, 1000);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 3u * GR_CLOUD_MAX_EMISSIONS_PER_STEP);
    Update(cloud, 1000);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 6u * GR_CLOUD_MAX_EMISSIONS_PER_STEP);
}

TEST_F(GrCloud, ModelShapesReleaseFromTheModelsVertices) {
    HGrCloud cloud = Create(10, 10);
    const uint32_t e = Emitter(cloud, 0.01f, {0, 0, 0}, GR_CLOUD_SHAPE_MODEL);
    HGrModel model = Model(Geoset({{5, 0, 0}, {6, 0, 0}, {5, 7, 0}}, {0, 1, 2}), Material(1));
    const uint32_t submodel = 0;
    GrCloudSetEmitterModel(cloud, e, model, 1, &submodel);
    GrCloudSetEmitterModel(cloud, 9, model, 1, &submodel);  // past the emitters: ignored
    Update(cloud, 0.1f);
    GrCloudRemoveEmitters(cloud);  // releases the model before the fixture closes it
    const std::vector<Vec3> p = Positions(cloud);
    ASSERT_GE(p.size(), 10u);
    for (const Vec3& q : p) {
        const bool onVertex = (q.x == 5 && q.y == 0) || (q.x == 6 && q.y == 0) || (q.x == 5 && q.y == 7);
        EXPECT_TRUE(onVertex) << q.x << " " << q.y;
    }
}

TEST_F(GrCloud, BadCallsAssert) {
    const float backwards[2] = {2, 1};
    EXPECT_ASSERT(Create(0, 1), "particleLifetime.min > 0");
    EXPECT_ASSERT(Create(2, 1), "range.min <= range.max");
    HGrCloud cloud = Create(1, 1);
    EXPECT_ASSERT(GrCloudAddEmitter(cloud, 0, 0, kZero, {}, kZero, kZero, kZero, kOne),
                  "period >= GR_CLOUD_MIN_EMITTER_PERIOD");
    EXPECT_ASSERT(GrCloudAddEmitter(cloud, 0, 7.3e-41f, kZero, {}, kZero, kZero, kZero, kOne),
                  "period >= GR_CLOUD_MIN_EMITTER_PERIOD");
    EXPECT_ASSERT(GrCloudAddEmitter(cloud, 0, 1, backwards, {}, kZero, kZero, kZero, kOne),
                  "range.min <= range.max");
    const uint32_t e = GrCloudAddEmitter(cloud, 9, 1, kZero, {}, kZero, kZero, kZero, kOne);
    (void)e;
    EXPECT_ASSERT(Update(cloud, 1), "No valid case for switch variable 'emitter->shape'");
}

// Fills through the back end's callbacks after seeded random updates of every geometry kind.
TEST_F(GrCloud, SeededRandomUpdatesFillExactlyTheReportedCounts) {
    std::mt19937 rng(11);
    for (uint32_t trial = 0; trial < 16; ++trial) {
        GrEffectSeed(trial + 1);
        const float flagsOf[4] = {0, GR_CLOUD_QUAD_GEOMETRY, GR_CLOUD_FLAT, 0};
        HGrCloud cloud = Create(0.2f, 0.2f + float(rng() % 100) / 50, uint32_t(flagsOf[trial % 4]),
                                0.5f + float(rng() % 4), {0, 0, -9.8f}, float(rng() % 3) / 4);
        for (uint32_t n = 0; n < 1 + rng() % 3; ++n) {
            const float size[2] = {float(rng() % 2), 1.5f}, inherit[2] = {0, 1}, radial[2] = {0, 2},
                        random[2] = {float(rng() % 2), 3}, mass[2] = {0.5f, 2};
            const uint32_t e = GrCloudAddEmitter(cloud, rng() % 5, 0.005f + float(rng() % 20) / 200, size,
                                                 {0, 0, 5}, inherit, radial, random, mass);
            Place(cloud, e, {float(rng() % 9), float(rng() % 9), float(rng() % 9)});
        }
        const float planes[8] = {0, 0, 1, 1, 1, 0, 0, -6};
        const uint32_t types[2] = {trial % 4, (trial + 1) % 4};
        const float factors[2] = {0.3f, 0.5f};
        GrCloudSetObstacles(cloud, 2, planes, types, factors);
        const float times[3] = {0, 0.5f, 1};
        const uint32_t colors[3] = {0xFF0000FF, 0x8000FF00, 0x00FF0000};
        const float scales[3] = {1, 2, 0.5f};
        GrCloudSetColorRamp(cloud, 3, times, colors);
        if (trial & 1)
            GrCloudSetScaleRamp(cloud, 3, times, scales);
        if (trial % 3 == 0)
            GrCloudSetFlipbook(cloud, 4, 2, 1, 6, 12);
        const CGrIdObject* object = Object(cloud);
        for (uint32_t frame = 0; frame < 30; ++frame) {
            for (uint32_t e = 0; e < 3; ++e)
                Place(cloud, e, {float(rng() % 9), float(rng() % 9), float(rng() % 9)});
            const uint32_t enabled[3] = {uint32_t(rng() & 1), 1, uint32_t(rng() & 1)};
            GrCloudUpdate(cloud, float(rng() % 100) / 400, 0, 3, enabled);
            std::vector<GrTest::EffectVertex> v;
            std::vector<uint16_t> idx;
            const uint32_t flags = (frame & 1 ? GR_EFFECT_HALVE_COLORS : 0) | (frame & 2 ? 0x40000 : 0);
            GrTest::FillThroughCallbacks(object, flags, &v, &idx, 1);
            for (const GrTest::EffectVertex& vertex : v)
                ASSERT_TRUE(std::isfinite(vertex.p.x) && std::isfinite(vertex.p.y) &&
                            std::isfinite(vertex.p.z));
        }
    }
}

}  // namespace
