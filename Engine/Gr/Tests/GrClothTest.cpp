// Cloth: the fixed step, teleports, constraints and colliders, levels of detail, normals, the fill's
// vertices and counts, and refusal of broken arrays from model files.
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Position then one (u, v) pair.
struct ClothIn {
    Vec3 p;
    float u, v;
};

class GrCloth : public GrTest::GrModelFixture {
protected:
    void TearDown() override {
        GrClothEnable(1);
        for (HGrCloth cloth : m_cloths)
            GrClothClose(cloth);
        GrTest::GrModelFixture::TearDown();
    }
    // A cloth with the given vertices, the first lockCount locked to transform 0, in a model whose
    // transform 0 is the identity.
    HGrCloth Make(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices,
                  uint32_t lockCount, uint32_t flags = 0) {
        std::vector<ClothIn> in;
        for (const Vec3& p : positions)
            in.push_back({p, p.x, p.y});
        HGrCloth cloth = GrClothCreate(1, uint32_t(in.size()), in.data(), uint32_t(indices.size()),
                                       indices.data(), lockCount, nullptr, 1, nullptr, 0, nullptr, flags);
        EXPECT_NE(cloth, nullptr);
        m_cloths.push_back(cloth);
        HGrGeoset geometry = reinterpret_cast<HGrGeoset>(cloth);
        HGrMaterial material = Material(1);
        m_model = Placed(Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr)));
        return cloth;
    }
    void SetAnchor(const GrMatrix& m) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoad(GR_TRANSFORM_WORLD, &m);
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    void Update(HGrCloth cloth, float dt, Vec3 accel = {0, 0, 0}, uint32_t iterations = 1) {
        GrClothUpdate(cloth, dt, iterations, m_model, 0, accel, 1);
    }
    static std::vector<Vec3> Positions(HGrCloth cloth, float* timer = nullptr) {
        uint32_t count = 0;
        float t = 0;
        const Vec3* p = IGrClothGetPositions(cloth, &count, &t);
        if (timer)
            *timer = t;
        return std::vector<Vec3>(p, p + count);
    }
    static CGrDynasetBase* Object(HGrCloth cloth) {
        return static_cast<CGrDynasetBase*>(IGrIdFromHandle(cloth, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
    }
    // Fills into buffers of exactly the reported sizes; 8 floats per vertex (one texture set).
    static void Fill(HGrCloth cloth, std::vector<float>* v, std::vector<uint16_t>* idx) {
        CGrDynasetBase* object = Object(cloth);
        v->assign(size_t(object->GetVertexCount()) * 8, 0);
        idx->assign(object->GetIndexCount(), 0);
        GrMatrix identity;
        GrMatrixSetIdentity(&identity);
        uint32_t transformed = 0;
        object->OutputVertices(object->GetVertexCount(), v->data(), object->GetFvf(), uint32_t(idx->size()),
                               idx->data(), &identity, &identity, &transformed, 0);
        EXPECT_EQ(transformed, 1u);
        for (uint16_t i : *idx)
            EXPECT_LT(i, object->GetVertexCount());
    }
    // Two locked vertices on top, two free ones hanging below.
    HGrCloth Strip(uint32_t flags = 0) {
        return Make({{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {1, -1, 0}}, {0, 2, 1, 1, 2, 3}, 2, flags);
    }
    static GrMatrix Translation(Vec3 t) {
        GrMatrix m;
        GrMatrixSetIdentity(&m);
        m.m[0][3] = t.x;
        m.m[1][3] = t.y;
        m.m[2][3] = t.z;
        return m;
    }
    std::vector<HGrCloth> m_cloths;
    HGrModel m_model = nullptr;
};

TEST_F(GrCloth, OneStepAtMostPerUpdateAndTheFirstStepsAtZeroTime) {
    HGrCloth cloth = Strip();
    const Vec3 down{0, 0, -900};  // one unit per step squared
    float timer = 0;
    Update(cloth, 0, down);
    EXPECT_NEAR(Positions(cloth, &timer)[2].z, -1, 1e-5f);
    EXPECT_FLOAT_EQ(timer, GR_CLOTH_STEP);
    EXPECT_EQ(Positions(cloth)[0].z, 0);  // locked
    Update(cloth, 0.1f, down);            // one step, not three; the rest of the frame is dropped
    EXPECT_NEAR(Positions(cloth, &timer)[2].z, -2, 1e-5f);
    EXPECT_EQ(timer, 0);
    Update(cloth, 1e-9f, down);  // below 1e-8: nothing
    EXPECT_NEAR(Positions(cloth)[2].z, -2, 1e-5f);
    Update(cloth, 0.01f, down);  // timer at 0: steps, now moving one unit per step
    EXPECT_NEAR(Positions(cloth, &timer)[2].z, -4, 1e-5f);
    EXPECT_NEAR(timer, GR_CLOTH_STEP - 0.01f, 1e-7f);
    Update(cloth, 0.01f, down);
    EXPECT_NEAR(Positions(cloth)[2].z, -4, 1e-5f);

    // The switch: no simulation and no vertices while off.
    GrClothEnable(0);
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 0u);
    EXPECT_EQ(Object(cloth)->GetIndexCount(), 0u);
    Update(cloth, 1, down);
    EXPECT_NEAR(Positions(cloth)[2].z, -4, 1e-5f);
    GrClothEnable(1);
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 4u);
}

TEST_F(GrCloth, JumpsBeyondFortyUnitsMoveTheClothRigidly) {
    struct Case {
        float jump;
        bool rigid;
    };
    for (const Case& c : {Case{40.01f, true}, Case{40, false}}) {
        HGrCloth cloth = Strip();
        Update(cloth, 0, {0, 0, 0}, 0);
        SetAnchor(Translation({c.jump, 0, 0}));
        Update(cloth, 1, {0, 0, 0}, 0);
        const float x = Positions(cloth)[2].x;
        if (c.rigid) {
            EXPECT_FLOAT_EQ(x, c.jump) << c.jump;
            Update(cloth, 1, {0, 0, 0}, 0);  // left at rest
            EXPECT_FLOAT_EQ(Positions(cloth)[2].x, c.jump);
        } else {
            // Drag: the anchor's velocity over one step is subtracted (fast square root: within 1%).
            EXPECT_NEAR(x, -1.3333f, 0.02f);
        }
    }
}

TEST_F(GrCloth, CollidersPushFreePointsOut) {
    struct Case {
        uint32_t type;
        Vec3 center, axis;
        float radius;
        Vec3 point, want;
    };
    const Case cases[] = {
        // Sphere: first-order radius factor r / ((r^2 + u) / 2r) = 1.6 at u = 0.25.
        {GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, {0, 0, 1}, 1, {0.5f, 0, 0}, {0.8f, 0, 0}},
        {GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, {0, 0, 1}, 1, {1, 0, 0}, {1, 0, 0}},  // on the surface
        {GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 0}, {0, 0, 0}},  // radius 0: nothing
        // Cylinder from the origin along z: t = 0 is still pushed, t < 0 is not.
        {GR_CLOTH_COLLIDER_CYLINDER, {0, 0, 0}, {0, 0, 2}, 1, {0.5f, 0, 0}, {0.8f, 0, 0}},
        {GR_CLOTH_COLLIDER_CYLINDER, {0, 0, 0}, {0, 0, 2}, 1, {0.5f, 0, -1}, {0.5f, 0, -1}},
        {GR_CLOTH_COLLIDER_CYLINDER, {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 1}, {0, 0, 1}},
        // Plane through (0, 0, 1) facing +z.
        {GR_CLOTH_COLLIDER_PLANE, {0, 0, 1}, {0, 0, 1}, 0, {3, 0, -2}, {3, 0, 1}},
        {GR_CLOTH_COLLIDER_PLANE, {0, 0, 1}, {0, 0, 1}, 0, {3, 0, 2}, {3, 0, 2}},
    };
    for (const Case& c : cases) {
        HGrCloth cloth = Make({{50, 50, 50}, c.point}, {}, 1);
        GrClothAddCollider(cloth, c.type, 0, c.center, c.axis, c.radius);
        Update(cloth, 0);
        const Vec3 p = Positions(cloth)[1];
        // The axis is made unit length by the table inverse square root: within a few percent.
        EXPECT_NEAR(p.x, c.want.x, 0.03f) << c.type << " r " << c.radius;
        EXPECT_NEAR(p.y, c.want.y, 0.03f) << c.type;
        EXPECT_NEAR(p.z, c.want.z, 0.03f) << c.type;
    }
}

TEST_F(GrCloth, ConstraintsPullTowardsTheirRestLength) {
    struct Case {
        float rest;
        float start;  // the free vertex's x; the locked one sits at 0
        float want;
    };
    // Stretched to 2 with rest 1: k = 0.5 g (L - r) with L = (r^2 + d^2) / 2r and g = 2r / F,
    // so the free end moves by 0.5 * 0.4 * 1.5 * 2 = 0.6 (approximately, through table reciprocals).
    for (const Case& c : {Case{1, 1, 1}, Case{1, 2, 1.4f}, Case{0, 2, 2}}) {
        HGrCloth cloth = Make({{0, 0, 0}, {c.start, 0, 0}}, {}, 1);
        const uint16_t pair[2] = {0, 1};
        ASSERT_TRUE(GrClothSetConstraints(cloth, 0, 1, pair, &c.rest));
        Update(cloth, 0);
        const Vec3 p = Positions(cloth)[1];
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_NEAR(p.x, c.want, 0.02f) << c.rest << " " << c.start;
    }
}

TEST_F(GrCloth, ABoneScaledToNothingSkipsTheUpdate) {
    HGrCloth cloth = Strip();
    GrMatrix zero{};
    zero.flags = GR_MATRIX_SCALE;  // a bone scaled to 0
    SetAnchor(zero);
    float timer = 1;
    Update(cloth, 0, {0, 0, -900});
    EXPECT_EQ(Positions(cloth, &timer)[2].z, 0);
    EXPECT_EQ(timer, 0);
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    SetAnchor(identity);
    Update(cloth, 0, {0, 0, -900});  // still the first update
    EXPECT_NEAR(Positions(cloth)[2].z, -1, 1e-5f);
}

// The bound is kept in the anchor's own space, whatever the anchor does to it: a bone's scale keys
// may stretch each axis by its own factor, turned or not. Placed at rest by its first update, the
// strip's bound is its own box (x 0..1, y -1..0, z 0) again.
TEST_F(GrCloth, TheBoundReturnsToTheAnchorsSpaceUnderAnyScale) {
    struct Case {
        const char* name;
        float rows[3][4];
    };
    const Case cases[] = {
        {"none", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {"uniform, moved", {{2, 0, 0, 5}, {0, 2, 0, -3}, {0, 0, 2, 7}}},
        {"stretched, moved", {{2, 0, 0, 5}, {0, 3, 0, -3}, {0, 0, 4, 7}}},
        {"stretched and turned a quarter", {{0, -3, 0, 1}, {2, 0, 0, 2}, {0, 0, 0.5f, 3}}},
        {"squeezed along one axis", {{1, 0, 0, 0}, {0, 1e-3f, 0, 0}, {0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrMatrix anchor;
        GrMatrixFromRows(&anchor, c.rows[0], c.rows[1], c.rows[2]);
        HGrCloth cloth = Strip();
        SetAnchor(anchor);
        Update(cloth, 0, {0, 0, 0}, 0);
        const GrBound& bound = Object(cloth)->m_bound;
        EXPECT_NEAR(bound.centre.x, 0.5f, 1e-5f);
        EXPECT_NEAR(bound.centre.y, -0.5f, 1e-5f);
        EXPECT_NEAR(bound.centre.z, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(bound.m_boxExtent.x), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(bound.m_boxExtent.y), 0.5f, 1e-5f);
        EXPECT_NEAR(bound.m_boxExtent.z, 0.0f, 1e-5f);
    }
}

TEST_F(GrCloth, LevelsOfDetailDropAndRebuildVertices) {
    HGrCloth cloth = Strip();
    const uint16_t idx[3] = {0, 2, 1};
    const float weights[3] = {0.5f, 0.5f, 0};
    const uint16_t sources[3] = {1, 2, 0};
    EXPECT_FALSE(GrClothAddLod(cloth, 1, 3, idx, weights, sources));  // below the locked vertices
    const uint16_t far[3] = {1, 7, 0};
    EXPECT_FALSE(GrClothAddLod(cloth, 3, 3, idx, weights, far));
    ASSERT_TRUE(GrClothAddLod(cloth, 3, 3, idx, weights, sources));
    EXPECT_FALSE(GrClothAddLod(cloth, 3, 3, idx, weights, sources));  // only one extra level
    GrClothSetLod(cloth, 5);                                          // clamped to level 1
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 3u);
    EXPECT_EQ(Object(cloth)->GetIndexCount(), 3u);
    Update(cloth, 0);
    GrClothSetLod(cloth, 0);
    const std::vector<Vec3> p = Positions(cloth);
    ASSERT_EQ(p.size(), 4u);
    // Vertex 3 rebuilt halfway between vertices 1 and 2.
    EXPECT_FLOAT_EQ(p[3].x, 0.5f);
    EXPECT_FLOAT_EQ(p[3].y, -0.5f);
    float timer = 1;
    Positions(cloth, &timer);
    EXPECT_EQ(timer, 0);
}

TEST_F(GrCloth, TwoSidedClothDrawsBackFacesWithNegatedNormals) {
    HGrCloth cloth = Strip(GR_CLOTH_TWO_SIDED | GR_CLOTH_NORMALIZE);
    EXPECT_EQ(Object(cloth)->GetFvf(), 0x105u);
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 8u);
    EXPECT_EQ(Object(cloth)->GetIndexCount(), 12u);
    Update(cloth, 0);
    Update(cloth, 0.1f);  // t = 1: the normals of the latest step
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Fill(cloth, &v, &idx);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 5, 6, 4, 7, 6, 5}));
    for (uint32_t i = 0; i < 4; ++i) {
        const float* front = &v[i * 8];
        const float* back = &v[(i + 4) * 8];
        // Front triangles only: the normals are unit length along z, and the back copies negated.
        EXPECT_NEAR(std::fabs(front[5]), 1, 2e-3f) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(back[k], front[k]);
            EXPECT_EQ(back[3 + k], 0 - front[3 + k]);
        }
        EXPECT_EQ(front[6], back[6]);  // u
    }
}

TEST_F(GrCloth, FillInterpolatesBetweenTheTwoLatestSteps) {
    HGrCloth cloth = Strip();
    Update(cloth, 0);
    Update(cloth, 0.1f, {0, 0, -900});  // timer 0: t = 1, the current positions
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Fill(cloth, &v, &idx);
    EXPECT_NEAR(v[2 * 8 + 2], -1, 1e-5f);
    EXPECT_NEAR(v[0 * 8 + 2], 0, 1e-6f);  // locked: skinned by its group
    Update(cloth, 0.02f, {0, 0, -900});   // a step: timer 0.0133, t = 0.6 between -1 and -3
    Fill(cloth, &v, &idx);
    EXPECT_NEAR(v[2 * 8 + 2], -1 - 0.6f * 2, 1e-4f);
}

TEST_F(GrCloth, SoftLockBlendsSimulatedAndSkinnedPoints) {
    // Every vertex has a group; weights 0 and 1 for the two free vertices.
    const std::vector<Vec3> pos{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {1, -1, 0}};
    std::vector<ClothIn> in;
    for (const Vec3& p : pos)
        in.push_back({p, 0, 0});
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    const uint32_t groups[4] = {0, 0, 0, 0};
    HGrCloth cloth = GrClothCreate(1, 4, in.data(), 6, indices, 2, groups, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(cloth, nullptr);
    m_cloths.push_back(cloth);
    HGrGeoset geometry = reinterpret_cast<HGrGeoset>(cloth);
    HGrMaterial material = Material(1);
    m_model = Placed(Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr)));
    const float weights[2] = {0, 1};
    {
        Testing::LogCapture log;
        EXPECT_FALSE(GrClothSetSoftLock(cloth, 2, weights));  // groups only for the locked vertices
    }
    GrClothClose(cloth);
    m_cloths.pop_back();

    cloth = Make(pos, {0, 2, 1, 1, 2, 3}, 2, GR_CLOTH_SOFT_LOCK);
    ASSERT_TRUE(GrClothSetSoftLock(cloth, 2, weights));
    Update(cloth, 0);
    Update(cloth, 0.1f, {0, 0, -900});  // the free vertices fall one unit
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Fill(cloth, &v, &idx);
    EXPECT_NEAR(v[2 * 8 + 2], -1, 1e-5f);  // weight 0: simulated
    EXPECT_EQ(v[3 * 8 + 2], 0);            // weight 1: where the skeleton puts it
    EXPECT_EQ(v[3 * 8 + 0], 1);
}

TEST_F(GrCloth, WritersLayOutOneToFourTextureSets) {
    for (uint32_t sets = 1; sets <= 4; ++sets) {
        const uint32_t stride = 3 + 2 * sets;  // floats in
        std::vector<float> in(3 * stride);
        for (uint32_t i = 0; i < 3; ++i) {
            in[i * stride] = float(i);
            for (uint32_t k = 0; k < 2 * sets; ++k)
                in[i * stride + 3 + k] = float(100 * i + k);
        }
        const uint16_t tri[3] = {0, 1, 2};
        HGrCloth cloth =
            GrClothCreate(sets, 3, in.data(), 3, tri, 1, nullptr, 1, nullptr, 0, nullptr, GR_CLOTH_TWO_SIDED);
        ASSERT_NE(cloth, nullptr);
        m_cloths.push_back(cloth);
        CGrDynasetBase* object = Object(cloth);
        EXPECT_EQ(object->GetFvf(), 5u | (((1u << sets) - 1) << 8));
        const uint32_t outStride = 6 + 2 * sets;
        std::vector<float> out(size_t(object->GetVertexCount()) * outStride);
        std::vector<uint16_t> idx(object->GetIndexCount());
        GrMatrix identity;
        GrMatrixSetIdentity(&identity);
        uint32_t transformed = 0;
        object->OutputVertices(object->GetVertexCount(), out.data(), object->GetFvf(), uint32_t(idx.size()),
                               idx.data(), &identity, &identity, &transformed, 0);
        for (uint32_t copy = 0; copy < 2; ++copy)
            for (uint32_t i = 0; i < 3; ++i)
                for (uint32_t k = 0; k < 2 * sets; ++k)
                    EXPECT_EQ(out[(copy * 3 + i) * outStride + 6 + k], float(100 * i + k)) << sets;
    }
}

TEST_F(GrCloth, BrokenArraysFailWithALogLine) {
    std::vector<ClothIn> in(4);
    const uint16_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 4};
    const uint32_t groups[2] = {0, 3};
    std::vector<ClothIn> big(40000);
    struct Case {
        const char* what;
        uint32_t texSets, vertexCount;
        const ClothIn* vertices;
        const uint16_t* indices;
        uint32_t lockCount;
        const uint32_t* vertGroups;
        uint32_t flags;
    };
    const Case cases[] = {
        {"no texture set", 0, 4, in.data(), good, 2, nullptr, 0},
        {"five texture sets", 5, 4, in.data(), good, 2, nullptr, 0},
        {"index past the vertices", 1, 4, in.data(), bad, 2, nullptr, 0},
        {"lock count past the vertices", 1, 4, in.data(), good, 5, nullptr, 0},
        {"no locked vertex", 1, 4, in.data(), good, 0, nullptr, 0},
        {"vertex group past the transforms", 1, 4, in.data(), good, 2, groups, 0},
        {"two-sided beyond 16-bit indices", 1, 40000, big.data(), good, 2, nullptr, GR_CLOTH_TWO_SIDED},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(GrClothCreate(c.texSets, c.vertexCount, c.vertices, 3, c.indices, c.lockCount, c.vertGroups,
                                1, nullptr, 0, nullptr, c.flags),
                  nullptr)
            << c.what;
        EXPECT_TRUE(log.Contains("GrClothCreate()")) << c.what;
    }

    HGrCloth cloth = Strip();
    const uint16_t pairs[2] = {0, 9};
    const float rest = 1;
    Testing::LogCapture log;
    EXPECT_FALSE(GrClothSetConstraints(cloth, 0, 1, pairs, &rest));
    const uint16_t fine[2] = {0, 2};
    EXPECT_FALSE(GrClothSetConstraints(cloth, 1, 1, fine, &rest));  // no level 1
    EXPECT_FALSE(GrClothSetConstraints(cloth, 2, 1, fine, &rest));
    const float weights[1] = {0.5f};
    EXPECT_FALSE(GrClothSetSoftLock(cloth, 1, weights));  // two free vertices
    EXPECT_TRUE(log.Contains("GrClothSetConstraints()"));
    EXPECT_TRUE(log.Contains("GrClothSetSoftLock()"));
}

TEST_F(GrCloth, SeededRandomUpdatesStayFiniteAndFillExactlyTheReportedCounts) {
    std::mt19937 rng(3);
    for (uint32_t trial = 0; trial < 8; ++trial) {
        const uint32_t w = 4 + rng() % 5, h = 3 + rng() % 5;
        std::vector<Vec3> grid;
        std::vector<uint16_t> tris, pairs;
        std::vector<float> rest;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                grid.push_back({float(x), 0, -float(y)});
        for (uint32_t y = 0; y + 1 < h; ++y)
            for (uint32_t x = 0; x + 1 < w; ++x) {
                const uint16_t a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w),
                               d = uint16_t(c + 1);
                tris.insert(tris.end(), {a, c, b, b, c, d});
                pairs.insert(pairs.end(), {a, b, a, c});
                rest.insert(rest.end(), {1, 1});
            }
        HGrCloth cloth = Make(grid, tris, w, trial & 3);
        ASSERT_TRUE(GrClothSetConstraints(cloth, 0, uint32_t(rest.size()), pairs.data(), rest.data()));
        GrClothAddCollider(cloth, rng() % 3, 0, {2, -2, -2}, {0, 1, 0.5f}, 1.5f);
        for (uint32_t frame = 0; frame < 40; ++frame) {
            if (frame % 9 == 4)
                SetAnchor(Translation({float(rng() % 60), 0, 0}));
            Update(cloth, float(rng() % 60) / 1000, {float(rng() % 100), 0, -980}, 1 + rng() % 8);
            std::vector<float> v;
            std::vector<uint16_t> idx;
            Fill(cloth, &v, &idx);
            for (float f : v)
                ASSERT_TRUE(std::isfinite(f));
        }
    }
}

}  // namespace
