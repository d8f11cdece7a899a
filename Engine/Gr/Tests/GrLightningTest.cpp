// Lightning: firing periods, ageing, the bolt ribbon's vertices and indices, and every fill
// writing exactly the counts it reports.
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Tests/GrEffectFill.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

struct BoltVertex {
    Vec3 p;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(BoltVertex) == 24);

// A seed whose first draw is 0, so that a source added right after seeding starts at timer 0.
uint32_t SeedOfZeroPhase() {
    for (uint32_t seed = 1;; ++seed)
        if (CRandom(seed).Rand() == 0)
            return seed;
}

class GrLightning : public ::testing::Test {
protected:
    void TearDown() override {
        for (HGrLightning effect : m_effects)
            GrLightningClose(effect);
    }
    HGrLightning Create(uint32_t segments, float lifeMin = 10, float lifeMax = 10, float flicker = 0,
                        float scroll = 0, uint32_t flags = 0) {
        const float life[2] = {lifeMin, lifeMax};
        HGrLightning effect = GrLightningCreate(0, life, flicker, segments, scroll, 2.0f, 0.25f, 0.5f, flags);
        m_effects.push_back(effect);
        return effect;
    }
    // One source at the origin with timer 0 and one target at (4, 0, 0), both points.
    uint32_t AddPair(HGrLightning effect, float period) {
        const float none[2] = {0, 0};
        GrLightningAddTarget(effect, GR_LIGHTNING_SHAPE_BALL, none, {4, 0, 0});
        GrEffectSeed(SeedOfZeroPhase());
        return GrLightningAddSource(effect, GR_LIGHTNING_SHAPE_BALL, period, none, {0, 0, 0}, 1);
    }
    static CGrDynasetBase* Object(HGrLightning effect) {
        return static_cast<CGrDynasetBase*>(IGrIdFromHandle(effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    }
    // Fills exact-size buffers; checks the counts and that every index is below the vertex count.
    static void Fill(HGrLightning effect, std::vector<BoltVertex>* vertices, std::vector<uint16_t>* indices,
                     uint32_t flags = 0) {
        CGrDynasetBase* object = Object(effect);
        const uint32_t vertexCount = object->GetVertexCount(), indexCount = object->GetIndexCount();
        vertices->assign(vertexCount, {});
        indices->assign(indexCount, 0);
        GrMatrix identity, view;
        GrMatrixSetIdentity(&identity);
        GrMatrixSetIdentity(&view);
        view.m[2][3] = 10;  // the eye 10 units along -z
        uint32_t transformed = 7;
        object->OutputVertices(vertexCount, vertices->data(), object->GetFvf(), indexCount, indices->data(),
                               &identity, &view, &transformed, flags);
        EXPECT_EQ(transformed, 0u);
        for (uint16_t index : *indices)
            ASSERT_LT(index, vertexCount);
    }
    std::vector<HGrLightning> m_effects;
};

TEST_F(GrLightning, PeriodsFireOnTheTimerAndLongFramesCountAsOneSecond) {
    struct Case {
        float period, dt;
        uint32_t bolts;
    } cases[] = {{0.1f, 0.35f, 3}, {0.1f, 0.05f, 0}, {0.5f, 5.0f, 1}, {0.25f, 5.0f, 3}};
    for (const Case& c : cases) {
        HGrLightning effect = Create(3);
        AddPair(effect, c.period);
        EXPECT_EQ(GrLightningUpdate(effect, c.dt, ~0u, ~0u), c.bolts ? 1u : 0u);
        EXPECT_EQ(Object(effect)->GetVertexCount(), c.bolts * 8) << c.period << " " << c.dt;
    }
    // Periods are at least 0.01, when added and when set: a second fires at most 100 bolts.
    HGrLightning fast = Create(1);
    AddPair(fast, 0);
    const float none[2] = {0, 0};
    GrLightningSetSource(fast, 0, GR_LIGHTNING_SHAPE_BALL, 0, none, {0, 0, 0}, 1);
    GrLightningUpdate(fast, 1, ~0u, ~0u);
    EXPECT_LE(Object(fast)->GetVertexCount(), 100u * 4);
    EXPECT_GE(Object(fast)->GetVertexCount(), 99u * 4);
    // Masks: a disabled target or source fires nothing.
    HGrLightning masked = Create(1);
    AddPair(masked, 0.1f);
    EXPECT_EQ(GrLightningUpdate(masked, 0.5f, ~0u, 0), 0u);
    EXPECT_EQ(GrLightningUpdate(masked, 0.5f, 0, ~0u), 0u);
}

// A source added with a huge period starts with a huge timer; set to a short period, the timer is
// too large for the period to move it: the step still ends, firing a bounded number of bolts.
TEST_F(GrLightning, AShortPeriodUnderAHugeTimerStillEndsTheStep) {
    HGrLightning effect = Create(1);
    const float none[2] = {0, 0};
    GrLightningAddTarget(effect, GR_LIGHTNING_SHAPE_BALL, none, {4, 0, 0});
    GrEffectSeed(12345);
    GrLightningAddSource(effect, GR_LIGHTNING_SHAPE_BALL, 1e30f, none, {0, 0, 0}, 1);
    GrLightningSetSource(effect, 0, GR_LIGHTNING_SHAPE_BALL, 0, none, {0, 0, 0}, 1);
    EXPECT_EQ(GrLightningUpdate(effect, 0.5f, ~0u, ~0u), 1u);
    EXPECT_LE(Object(effect)->GetVertexCount(), GR_LIGHTNING_MAX_FIRES_PER_STEP * 4);
}

TEST_F(GrLightning, BoltsLiveUntilTheirAgePassesTheirLifetime) {
    HGrLightning effect = Create(2, 0.5f, 0.5f);
    AddPair(effect, 0.75f);
    ASSERT_EQ(GrLightningUpdate(effect, 1.0f, ~0u, ~0u), 1u);  // fires one at 0.75
    EXPECT_EQ(Object(effect)->GetVertexCount(), 6u);
    EXPECT_EQ(GrLightningUpdate(effect, 0.5f, ~0u, 0), 1u);   // age 0.5 = lifetime: kept
    EXPECT_EQ(GrLightningUpdate(effect, 0.25f, ~0u, 0), 0u);  // beyond: removed
    EXPECT_EQ(Object(effect)->GetVertexCount(), 0u);
    EXPECT_EQ(GrLightningUpdate(effect, 1.0f, ~0u, ~0u), 1u);  // fires again with the pooled buffer
}

TEST_F(GrLightning, OneSegmentBoltIsFourVerticesAndTwoTrianglesWithUAlongTheLength) {
    HGrLightning effect = Create(1);
    AddPair(effect, 0.5f);
    GrLightningUpdate(effect, 0.75f, ~0u, ~0u);
    std::vector<BoltVertex> v;
    std::vector<uint16_t> idx;
    Fill(effect, &v, &idx);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // No scroll, no flicker, no random offset: u runs from 0 to L / textureLength (4 / 2).
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[3].u, 2);
    EXPECT_FLOAT_EQ(v[1].u, 1);
    EXPECT_FLOAT_EQ(v[1].v, 0);
    EXPECT_FLOAT_EQ(v[2].v, 1);
    EXPECT_FLOAT_EQ(v[0].p.x, 0);
    EXPECT_FLOAT_EQ(v[3].p.x, 4);
    // The ribbon's two inner vertices lie halfWidth either side of the centre line.
    EXPECT_NEAR(std::hypot(v[1].p.x - v[2].p.x, v[1].p.y - v[2].p.y, v[1].p.z - v[2].p.z), 0.5f, 0.01f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    Fill(effect, &v, &idx, GR_EFFECT_HALVE_COLORS);
    EXPECT_EQ(v[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrLightning, ZeroSegmentsDrawAsOneAndBoltsStopBeforeSixteenBitIndicesWrap) {
    HGrLightning none = Create(0);
    AddPair(none, 0.5f);
    GrLightningUpdate(none, 0.75f, ~0u, ~0u);
    std::vector<BoltVertex> v;
    std::vector<uint16_t> idx;
    Fill(none, &v, &idx);
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(idx.size(), 6u);

    HGrLightning big = Create(1000);  // 2002 vertices a bolt
    AddPair(big, 0.01f);
    GrLightningUpdate(big, 1, ~0u, ~0u);
    EXPECT_EQ(Object(big)->GetVertexCount(), 32u * 2002);
    Fill(big, &v, &idx);
}

// Fills through the back end's callbacks, with a device and a view.
class GrLightningFill : public GrTest::GrModelFixture {};

TEST_F(GrLightningFill, SeededRandomUpdatesFillExactlyTheReportedCounts) {
    std::mt19937 rng(5);
    for (uint32_t trial = 0; trial < 20; ++trial) {
        GrEffectSeed(trial + 1);
        const float life[2] = {0.1f, 0.1f + float(rng() % 100) / 100};
        HGrLightning effect = GrLightningCreate(0, life, float(rng() % 20), 1 + rng() % 9, float(rng() % 3),
                                                2.0f, 0.25f, 0.5f, trial & 1);
        const float range[2] = {float(rng() % 2), 1.5f};
        for (uint32_t t = 0; t < 1 + rng() % 5; ++t)
            GrLightningAddTarget(effect, rng() % 3, range,
                                 {float(rng() % 9), float(rng() % 9), float(rng() % 9)});
        for (uint32_t s = 0; s < 1 + rng() % 4; ++s)
            GrLightningAddSource(effect, rng() % 3, 0.01f + float(rng() % 30) / 100, range, {0, 0, 0}, rng());
        const float times[3] = {0, 0.05f, 0.5f};
        const uint32_t colors[3] = {0xFF0000FF, 0x8000FF00, 0x00FF0000};
        GrLightningSetColorRamp(effect, 3, times, colors);
        const CGrIdObject* object = IGrIdFromHandle(effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET);
        for (uint32_t frame = 0; frame < 30; ++frame) {
            GrLightningUpdate(effect, float(rng() % 100) / 400, rng(), rng());
            if (frame % 7 == 3)
                GrLightningSetTarget(effect, 0, GR_LIGHTNING_SHAPE_RING, range, {1, 2, 3});
            std::vector<GrTest::EffectVertex> v;
            std::vector<uint16_t> idx;
            GrTest::FillThroughCallbacks(object, frame & 1 ? GR_EFFECT_HALVE_COLORS : 0, &v, &idx);
            for (const GrTest::EffectVertex& vertex : v)
                ASSERT_TRUE(std::isfinite(vertex.p.x) && std::isfinite(vertex.p.y) &&
                            std::isfinite(vertex.p.z));
        }
        GrLightningClose(effect);
    }
}

}  // namespace
