// Streaks: the worked updates (drops, skips, ageing, head stamps), fading, texture u, and fills
// writing exactly the counts they report.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Tests/GrEffectFill.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

struct TrailVertex {
    Vec3 p;
    uint32_t color;
    float u, v;
};

class GrStreak : public ::testing::Test {
protected:
    void SetUp() override { m_effect = GrStreakCreate(0); }
    void TearDown() override { GrStreakClose(m_effect); }
    CGrDynasetBase* Object() const {
        return static_cast<CGrDynasetBase*>(IGrIdFromHandle(m_effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    }
    void Update(uint32_t emitter, float dt, const Vec3& a = {0, 0, 0}, const Vec3& va = {0, 0, 0}) {
        GrStreakUpdateEmitter(m_effect, emitter, dt, a, va, {a.x, a.y + 1, a.z}, va);
    }
    void Fill(std::vector<TrailVertex>* v, std::vector<uint16_t>* idx, uint32_t flags = 0) {
        CGrDynasetBase* object = Object();
        v->assign(object->GetVertexCount(), {});
        idx->assign(object->GetIndexCount(), 0);
        GrMatrix identity;
        GrMatrixSetIdentity(&identity);
        uint32_t transformed = 1;
        object->OutputVertices(uint32_t(v->size()), v->data(), object->GetFvf(), uint32_t(idx->size()),
                               idx->data(), &identity, &identity, &transformed, flags);
        EXPECT_EQ(transformed, 0u);
        for (uint16_t index : *idx)
            EXPECT_LT(index, v->size());
    }
    // Per segment (vertex pairs): life from the alpha of a 0xFF colour, and u.
    std::vector<uint32_t> Alphas() {
        std::vector<TrailVertex> v;
        std::vector<uint16_t> idx;
        Fill(&v, &idx);
        std::vector<uint32_t> out;
        for (size_t i = 0; i < v.size(); i += 2)
            out.push_back(v[i].color >> 24);
        return out;
    }
    HGrStreak m_effect = nullptr;
};

TEST_F(GrStreak, WorkedUpdates) {
    // lifeTime 2, period 0.5: dt 0.25 leaves the first point; another 0.25 drops one at F = 1.
    uint32_t e = GrStreakAddEmitter(m_effect, 2, 0.5f, 1, GR_STREAK_FIXED_TEXTURE);
    Update(e, 0.25f);
    std::vector<TrailVertex> v;
    std::vector<uint16_t> idx;
    Fill(&v, &idx);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(idx.empty());
    EXPECT_FLOAT_EQ(v[0].u, 0.25f / 2);  // stamp 0.25
    Update(e, 0.25f, {1, 0, 0});
    Fill(&v, &idx);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(idx.size(), 12u);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}));
    EXPECT_EQ(Alphas(), (std::vector<uint32_t>{uint32_t(0.875f * 255), 255, 255}));
    EXPECT_FLOAT_EQ(v[2].u, 0.5f / 2);  // the drop: stamp 0.5
    EXPECT_FLOAT_EQ(v[2].p.x, 1);       // at F = 1: the current position
    EXPECT_FLOAT_EQ(v[4].u, 0.5f / 2);  // the head: stamp total + accumulator = 0.5

    // lifeTime 1, period 0.25 (a ring of 7): dt 0.625 drops at F = 0.4 and 0.8, accumulator 0.125.
    uint32_t f = GrStreakAddEmitter(m_effect, 1, 0.25f, 1, GR_STREAK_FIXED_TEXTURE);
    Update(f, 0);
    Update(f, 0.625f, {10, 0, 0});
    // Emitter f's segments: first point (aged 0.625), drops at lives 1 - 0.375 and 1 - 0.125, head.
    auto alphas = Alphas();
    ASSERT_EQ(alphas.size(), 3u + 4u);
    EXPECT_EQ(
        std::vector<uint32_t>(alphas.begin() + 3, alphas.end()),
        (std::vector<uint32_t>{uint32_t(0.375f * 255), uint32_t(0.625f * 255), uint32_t(0.875f * 255), 255}));
    Fill(&v, &idx);
    // Along the curve from the last position (0) to the current one (10) with no earlier motion.
    auto curve = [](float t) {
        float h = 0.75f * t * t - 0.25f * t * t * t;
        return (h + t / 2) * 10;
    };
    EXPECT_NEAR(v[8].p.x, curve(0.4f), 1e-5);
    EXPECT_NEAR(v[10].p.x, curve(0.8f), 1e-5);
    EXPECT_FLOAT_EQ(v[12].u, 0.5f + 0.125f);  // head stamp total + accumulator
}

TEST_F(GrStreak, LongStepsSkipDeadDropsAndHeadsKeepTheTotal) {
    // dt 3 with lifeTime 1, period 0.25: eight drops skipped, four made with lives 0.25 to 1.
    uint32_t e = GrStreakAddEmitter(m_effect, 1, 0.25f, 1, GR_STREAK_FIXED_TEXTURE);
    Update(e, 3);
    EXPECT_EQ(Alphas(), (std::vector<uint32_t>{63, 127, 191, 255, 255}));
    std::vector<TrailVertex> v;
    std::vector<uint16_t> idx;
    Fill(&v, &idx);
    EXPECT_FLOAT_EQ(v[8].u, 1);  // head stamp 1
    EXPECT_FLOAT_EQ(v[6].u, 1);  // the last drop's stamp: total 1
    // dt 0 never drops: the trail keeps its points and a head.
    uint32_t still = GrStreakAddEmitter(m_effect, 1, 0.25f, 1, 0);
    for (int i = 0; i < 5; ++i)
        Update(still, 0);
    EXPECT_EQ(Object()->GetVertexCount(), 2u * (5 + 2));
    // By distance: a point that stands still neither drops, ages nor moves anything.
    uint32_t byDistance = GrStreakAddEmitter(m_effect, 1, 0.25f, 1, GR_STREAK_BY_DISTANCE);
    Update(byDistance, 0.5f, {0, 0, 0}, {1, 0, 0});
    Update(byDistance, 5.0f, {0, 0, 0}, {1, 0, 0});
    Fill(&v, &idx);
    EXPECT_FLOAT_EQ(v[v.size() - 4].p.x, 0);
    EXPECT_EQ(v[v.size() - 4].color >> 24, 255u);
}

// Periods and lives from a model file far below the step: the skip of dead drops cannot be done
// exactly in floats (these steps leave 1.2e-10, an overflow to -infinity, 1.7 periods over), yet
// every update ends, keeps its trail within the ring and drops again on the next step.
TEST_F(GrStreak, PeriodsFarBelowTheStepStillEndEveryUpdate) {
    struct Case {
        float life, period, dt;
    };
    for (const Case& c : {Case{1.02857e-38f, 1.09285e-38f, 0.00189558882f},
                          Case{1.02857e-38f, 1.09285e-38f, 40}, Case{1e-6f, 1e-7f, 1.80346251f}}) {
        SCOPED_TRACE(testing::Message() << c.life << " " << c.period << " " << c.dt);
        GrStreakClose(m_effect);
        m_effect = GrStreakCreate(0);
        const uint32_t e = GrStreakAddEmitter(m_effect, c.life, c.period, 1, 0);
        ASSERT_NE(e, GR_STREAK_INVALID_EMITTER);
        const size_t ring = size_t(std::ceil(double(c.life) / c.period)) + 3;
        for (int step = 0; step < 3; ++step) {
            Update(e, c.dt);
            std::vector<TrailVertex> v;
            std::vector<uint16_t> idx;
            Fill(&v, &idx);
            EXPECT_GE(v.size(), step ? 4u : 2u);  // the first point, then a head beside it
            EXPECT_LE(v.size(), 2 * ring);
        }
    }
}

TEST_F(GrStreak, ColoursFadeHalveAndUMeasuresBackFromTheHead) {
    uint32_t e = GrStreakAddEmitter(m_effect, 1, 0.5f, 2, 0);
    GrStreakSetEmitterColor(m_effect, e, 0xFF204060);
    Update(e, 0);
    Update(e, 0.5f);  // first point at life 0.5, a drop and a head
    std::vector<TrailVertex> v;
    std::vector<uint16_t> idx;
    Fill(&v, &idx);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].color, 0x7F204060u);  // alpha 127 at life 0.5
    EXPECT_FLOAT_EQ(v[4].u, 1);          // the head: 1
    EXPECT_FLOAT_EQ(v[0].u, 1 - 0.5f * 2);
    Fill(&v, &idx, GR_EFFECT_HALVE_COLORS);
    EXPECT_EQ(v[0].color, (0x7F204060u >> 1) & 0x7F7F7F7F);
    uint32_t solid = GrStreakAddEmitter(m_effect, 1, 0.5f, 2, GR_STREAK_NO_FADE);
    Update(solid, 0);
    Update(solid, 0.5f);
    Fill(&v, &idx);
    EXPECT_EQ(v[6].color >> 24, 255u);
}

TEST_F(GrStreak, RingsStayWithinSixteenBitIndicesAndNeverOverrun) {
    EXPECT_NE(GrStreakAddEmitter(m_effect, 1000, 0.0625f, 1, 0), GR_STREAK_INVALID_EMITTER);  // 16003
    EXPECT_NE(GrStreakAddEmitter(m_effect, 1000, 0.0625f, 1, 0), GR_STREAK_INVALID_EMITTER);  // 32006
    Testing::LogCapture log;
    EXPECT_EQ(GrStreakAddEmitter(m_effect, 1000, 0.0625f, 1, 0), GR_STREAK_INVALID_EMITTER);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(GrStreakAddEmitter(m_effect, 1, 0.25f, 1, 0), GR_STREAK_INVALID_EMITTER);  // 7 more fit
}

// Fills through the back end's callbacks, with a device and a view.
class GrStreakFill : public GrTest::GrModelFixture {};

TEST_F(GrStreakFill, SeededRandomUpdatesFillExactlyTheReportedCountsAndBoundTheTrail) {
    std::mt19937 rng(3);
    HGrStreak effect = GrStreakCreate(0);
    std::vector<uint32_t> emitters;
    for (uint32_t i = 0; i < 6; ++i)
        emitters.push_back(GrStreakAddEmitter(effect, 0.2f + float(rng() % 30) / 10,
                                              0.05f + float(rng() % 10) / 20, float(rng() % 4), rng() & 7));
    const CGrDynasetBase* object =
        static_cast<CGrDynasetBase*>(IGrIdFromHandle(effect, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    for (uint32_t frame = 0; frame < 200; ++frame) {
        for (uint32_t e : emitters) {
            const Vec3 a{float(rng() % 7), float(rng() % 7), 0}, va{1, 0, float(rng() % 3)};
            GrStreakUpdateEmitter(effect, e, float(rng() % 100) / 50, a, va, {a.x, a.y + 1, a.z}, va);
        }
        GrStreakUpdateBounds(effect);
        std::vector<GrTest::EffectVertex> v;
        std::vector<uint16_t> idx;
        GrTest::FillThroughCallbacks(object, frame & 1 ? GR_EFFECT_HALVE_COLORS : 0, &v, &idx);
        ASSERT_EQ(idx.size() % 6, 0u);
    }
    EXPECT_GT(object->m_bound.m_sphereRadius, 0.0f);
    GrStreakClose(effect);
}

}  // namespace
