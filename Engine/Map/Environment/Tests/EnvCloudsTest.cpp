// The cloud planes' drawing on the recording back end: the disc, the terrain masks, the models of
// the two heaviest planes, their per-frame transforms and colours, and the mask's fallback.
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Engine/Map/Environment/EnvClouds.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/LogCapture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Testing::EnvChunkWriter;

const Rect CLOUD_MAP_RECT = {-6144, -6144, 6144, 6144};

// Heights of a terrain of w x h vertices: the ground rises 100 units per vertex toward +x.
struct CloudSlope : IEnvCloudTerrain {
    uint32_t w, h;
    CloudSlope(uint32_t width, uint32_t height) : w(width), h(height) {}
    void VertexDims(uint32_t* width, uint32_t* height) override {
        *width = w;
        *height = h;
    }
    float VertexZ(uint32_t x, uint32_t) override { return -100.0f * float(x); }
};

// The sampler's coordinate of texel t of a side of n texels.
float TexelAt(uint32_t t, uint32_t n) {
    return std::fmin(1.0f, (float(t) + 0.25f) / float(n - 1));
}

TEST(EnvCloudDisc, RingsFadeToTheRimAndTrianglesWindOneWay) {
    EnvCloudVertex v[ENV_CLOUD_DISC_VERTICES];
    uint16_t idx[ENV_CLOUD_DISC_INDICES];
    EnvCloudsMakeDisc(v, idx);
    EXPECT_EQ(0xffffffffu, v[0].color);
    EXPECT_EQ(0xffffffffu, v[1].color);               // ring 0 sits at the centre
    EXPECT_EQ(0xbfffffffu, v[1 + 24 * 3].color);      // t = 1/2: (1 - 1/4) x 255 = 191
    EXPECT_EQ(0x00ffffffu, v[1 + 24 * 6 + 5].color);  // the rim
    EXPECT_FLOAT_EQ(28072.0f, v[1 + 24 * 6].x);
    EXPECT_FLOAT_EQ(0.5f, v[1 + 24 * 6].u);
    EXPECT_NEAR(v[1 + 24 * 6].x, v[1 + 24 * 6 + 23].x, 0.01f);  // the ring closes on itself
    EXPECT_NEAR(0.0f, v[1 + 24 * 6 + 23].y, 0.01f);
    uint32_t positive = 0, negative = 0;
    for (uint32_t i = 0; i < ENV_CLOUD_DISC_INDICES; i += 3) {
        ASSERT_LT(idx[i], ENV_CLOUD_DISC_VERTICES);
        ASSERT_LT(idx[i + 1], ENV_CLOUD_DISC_VERTICES);
        ASSERT_LT(idx[i + 2], ENV_CLOUD_DISC_VERTICES);
        const EnvCloudVertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        positive += cross > 1.0f;
        negative += cross < -1.0f;
    }
    EXPECT_EQ(0u, negative * positive) << positive << " / " << negative;
    // The fan and one triangle of each quad between rings 0 and 1 lie on ring 0, at the centre.
    EXPECT_EQ(6u * 23u * 2u - 23u, positive + negative);
}

class EnvClouds : public GrTest::GrModelFixture {
protected:
    void TearDown() override {
        for (CEnvironment* env : m_envs)
            EnvDestroy(env);
        GrModelFixture::TearDown();
    }
    CEnvironment* Load(const EnvChunkWriter& w, const std::u16string& names) {
        const Testing::Bytes chunk = w.Save();
        CEnvironment* env = EnvLoad(CLOUD_MAP_RECT, uint32_t(chunk.size()), chunk.data(), names.data(),
                                    uint32_t(names.size()), nullptr);
        if (env)
            m_envs.push_back(env);
        return env;
    }
    // Two local planes reaching the origin with weight 1 each: row 1 at 1000 (opacity 0.5, fade 0.5,
    // masked), row 2 at 2000 (opacity 255/256, no fade: never masked).
    CEnvironment* TwoPlanes() {
        EnvChunkWriter w = EnvChunkWriter::OneRowEach();
        w.tables[0] = {Testing::EnvCloudRow(0, 0, 0, 0, 0), Testing::EnvCloudRow(128, 128, 1000, 16, 0, 0),
                       Testing::EnvCloudRow(255, 0, 2000, 0, 0, 1)};
        w.locals.push_back({{1}, 0, 0, 10, 20});
        w.locals.push_back({{2}, 0, 0, 10, 20});
        CEnvironment* env = Load(w, Testing::EnvNameList({u"low.dds", u"high.dds"}));
        CloudSlope slope(17, 17);
        EnvCloudsBuildMasks(env, CLOUD_MAP_RECT, &slope);
        return env;
    }
    // Draws at eye; the models by record index.
    std::vector<HGrModel> Draw(CEnvironment* env, const Vec3& eye, std::vector<int32_t>* records = nullptr) {
        TArray<HGrModel> list;
        EnvCloudsAddRenderModels(env, eye, &list);
        std::vector<HGrModel> out(list.begin(), list.end());
        if (records) {
            records->clear();
            for (uint32_t i = 0; i < out.size(); ++i)
                records->push_back(env->cloudSelect[i].index);
        }
        return out;
    }
    static uint32_t Stages(HGrModel model) { return Testing::GrSubmodelShaderIdForTest(model, 0); }
    std::vector<CEnvironment*> m_envs;
};

TEST_F(EnvClouds, MasksFadeTheGroundUnderTheirPlaneAndPadToPowersOfTwo) {
    CEnvironment* env = TwoPlanes();
    ASSERT_NE(nullptr, env);
    const EnvCloudDraw* draw = EnvCloudsGetDraw(env);
    ASSERT_NE(nullptr, draw);
    // Only row 1 has a fade: one mask, for 1000.
    EXPECT_EQ(1000.0f, env->cloudMaskHeights[0]);
    ASSERT_NE(nullptr, draw->alphaTextures[0]);
    EXPECT_EQ(nullptr, draw->alphaTextures[1]);
    // H 1000, fade 0.5: T 1000, so texel u (altitude 200 u) has alpha 1 - 0.2 u.
    for (uint32_t u = 0; u < 8; ++u) {
        const float expected = 255.0f * std::fmax(0.0f, 1.0f - 0.2f * float(u));
        const float got = float(GrTextureSampleAlpha(draw->alphaTextures[0], TexelAt(u, 8), 0.5f, 0));
        EXPECT_NEAR(expected, got, 20.0f) << u;
    }
    EXPECT_EQ(1.0f, draw->maskExtent.x);

    // 13 x 9 vertices: 6 x 4 texels padded to 8 x 4; the map covers three quarters across.
    CloudSlope odd(13, 9);
    EnvCloudsBuildMasks(env, CLOUD_MAP_RECT, &odd);
    draw = EnvCloudsGetDraw(env);
    EXPECT_EQ(0.75f, draw->maskExtent.x);
    EXPECT_EQ(1.0f, draw->maskExtent.y);
    EXPECT_NEAR(0.0f, float(GrTextureSampleAlpha(draw->alphaTextures[0], TexelAt(7, 8), 0.5f, 0)), 20.0f);
}

TEST_F(EnvClouds, TheTwoPlanesDrawAtTheirHeightsWithTheirWeightedAlpha) {
    CEnvironment* env = TwoPlanes();
    EnvUpdate(env, nullptr, 0.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    // With a device the update itself makes the models, between frames.
    ASSERT_NE(nullptr, EnvCloudsGetDraw(env));
    EXPECT_NE(nullptr, EnvCloudsGetDraw(env)->models[1]);
    EXPECT_FALSE(env->cloudRebuild);
    std::vector<int32_t> records;
    const Vec3 eye = {100, 200, -3000};
    std::vector<HGrModel> models = Draw(env, eye, &records);
    ASSERT_EQ(2u, models.size());
    const EnvCloudDraw* draw = EnvCloudsGetDraw(env);
    for (uint32_t i = 0; i < 2; ++i) {
        const bool low = records[i] == 0;
        // |3000 - H| / 500 >= 1; alpha = opacity x weight 0.5 x 255
        EXPECT_EQ(low ? 0x3fffffffu : 0x7fffffffu, Testing::GrSubmodelColorForTest(models[i], 0)) << i;
        EXPECT_EQ(low ? 1u : 0u, draw->hasMask[i]);
        GrModelGetTransform(models[i], 0);
        EXPECT_EQ(low ? -1000.0f : -2000.0f, GrTransformGet(GR_TRANSFORM_WORLD)->m[2][3]);
        GrMatrix m;
        ASSERT_TRUE(Testing::GrModelTextureTransformForTest(models[i], 0, &m));
        const float scale = low ? 1.9375f : 1.0f;  // 1 + 16 x 15 / 256
        EXPECT_FLOAT_EQ(scale, m.m[0][0]);
        EXPECT_FLOAT_EQ(100.0f / ENV_CLOUD_TEXTURE_UNITS * scale, m.m[0][3]);
        EXPECT_FLOAT_EQ(200.0f / ENV_CLOUD_TEXTURE_UNITS * scale, m.m[1][3]);
        if (low) {
            // The mask covers the whole map: 56144 / 12288 across, flipped in y.
            ASSERT_TRUE(Testing::GrModelTextureTransformForTest(models[i], 1, &m));
            EXPECT_FLOAT_EQ(ENV_CLOUD_TEXTURE_UNITS / 12288.0f, m.m[0][0]);
            EXPECT_FLOAT_EQ(-ENV_CLOUD_TEXTURE_UNITS / 12288.0f, m.m[1][1]);
            EXPECT_FLOAT_EQ((100.0f + 6144.0f) / 12288.0f, m.m[0][3]);
            EXPECT_FLOAT_EQ(1.0f - (200.0f + 6144.0f) / 12288.0f, m.m[1][3]);
        }
    }

    // Nearer the low plane its alpha falls with the square of the distance: 250 / 500 -> 1/4.
    models = Draw(env, Vec3{0, 0, -1250}, &records);
    ASSERT_EQ(2u, models.size());
    for (uint32_t i = 0; i < 2; ++i) {
        if (records[i] == 0) {
            EXPECT_EQ(0x0fffffffu, Testing::GrSubmodelColorForTest(models[i], 0));
        }
    }

    // An eye in the first plane's height hides it and every plane after it.
    const int32_t first = env->cloudSelect[0].index;
    models = Draw(env, Vec3{0, 0, first == 0 ? -1000.0f : -2000.0f});
    EXPECT_TRUE(models.empty());
}

TEST_F(EnvClouds, ModelsFollowTheSelectionAndAFadeButNotEveryFrame) {
    CEnvironment* env = TwoPlanes();
    EnvUpdate(env, nullptr, 0.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    const std::vector<HGrModel> first = Draw(env, Vec3{0, 0, -5000});
    ASSERT_EQ(2u, first.size());
    EnvUpdate(env, nullptr, 0.5f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(first, Draw(env, Vec3{0, 0, -5000}));

    // Away from both records only the global record's plane is left, and it has no texture.
    EnvUpdate(env, nullptr, 0.5f, Vec3{5000, 0, 0}, Vec3{1, 0, 0});
    EXPECT_TRUE(Draw(env, Vec3{5000, 0, -5000}).empty());
    EXPECT_EQ(nullptr, EnvCloudsGetDraw(env)->models[0]);

    // Back again the models are made anew; a fade rebuilds them with the same selection.
    EnvUpdate(env, nullptr, 0.5f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    const std::vector<HGrModel> again = Draw(env, Vec3{0, 0, -5000});
    ASSERT_EQ(2u, again.size());
    env->cloudKey.Clear();
    env->cloudKey.Add(ENV_SELECT_REBUILD);
    EnvUpdate(env, nullptr, 0.5f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    const std::vector<HGrModel> faded = Draw(env, Vec3{0, 0, -5000});
    ASSERT_EQ(2u, faded.size());
    EXPECT_NE(again[0], faded[0]);
}

TEST_F(EnvClouds, ARefusedMaskMaterialFallsBackToTheUnmaskedOne) {
    rec.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
    CEnvironment* env = TwoPlanes();
    EnvUpdate(env, nullptr, 0.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    std::vector<int32_t> records;
    const std::vector<HGrModel> models = Draw(env, Vec3{0, 0, -5000}, &records);
    ASSERT_EQ(2u, models.size());
    const EnvCloudDraw* draw = EnvCloudsGetDraw(env);
    EXPECT_EQ(0u, draw->hasMask[0]);
    EXPECT_EQ(0u, draw->hasMask[1]);
    GrMatrix m;
    for (HGrModel model : models)
        EXPECT_FALSE(Testing::GrModelTextureTransformForTest(model, 1, &m));
    // Both planes now share the two-stage material's program.
    EXPECT_EQ(Stages(models[0]), Stages(models[1]));
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_VALIDATE_MATERIAL).size());
}

TEST_F(EnvClouds, TheSixthHeightGetsNoMaskAndIsDrawnUnmasked) {
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    w.tables[0] = {Testing::EnvCloudRow(0, 0, 0, 0, 0)};
    for (uint32_t h = 1; h <= 7; ++h)
        w.tables[0].push_back(Testing::EnvCloudRow(255, 128, 1000 * h, 0, 0, 0));
    for (uint16_t row = 1; row <= 7; ++row)
        w.locals.push_back({{row}, int32_t(row) * 1000 - 3500, 0, 10, 20});
    CEnvironment* env = Load(w, Testing::EnvNameList({u"c.dds"}));
    ASSERT_NE(nullptr, env);
    Testing::LogCapture log;
    CloudSlope slope(9, 9);
    EnvCloudsBuildMasks(env, CLOUD_MAP_RECT, &slope);
    EXPECT_TRUE(log.Contains("Maps can have a maximum of 5 cloud alpha textures."));
    EXPECT_EQ(2u, log.Count(LOG_PERF));  // rows 6 and 7
    const EnvCloudDraw* draw = EnvCloudsGetDraw(env);
    for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i)
        EXPECT_NE(nullptr, draw->alphaTextures[i]) << i;
    EnvUpdate(env, nullptr, 0.0f, Vec3{2500, 0, 0}, Vec3{1, 0, 0});  // row 6 alone
    ASSERT_EQ(1u, Draw(env, Vec3{2500, 0, -9000}).size());
    EXPECT_EQ(0u, EnvCloudsGetDraw(env)->hasMask[0]);
    EnvUpdate(env, nullptr, 0.0f, Vec3{1500, 0, 0}, Vec3{1, 0, 0});  // row 5
    ASSERT_EQ(1u, Draw(env, Vec3{1500, 0, -9000}).size());
    EXPECT_EQ(1u, EnvCloudsGetDraw(env)->hasMask[0]);
}

TEST_F(EnvClouds, AMapsEnvironmentMakesItsMasksFromItsTerrainAtLoad) {
    CMapLayers layers;
    CTerrain* terrain = ::TrnCreateEmpty(CLOUD_MAP_RECT, 0);
    ASSERT_NE(nullptr, terrain);
    EnvChunkWriter w = EnvChunkWriter::OneRowEach();
    w.tables[0] = {Testing::EnvCloudRow(255, 128, 1000, 0, 0, 0)};
    const std::u16string names = Testing::EnvNameList({u"c.dds"});
    const Testing::Bytes chunk = w.Save();
    CEnvironment* env =
        layers.EnvLoad(CLOUD_MAP_RECT, uint32_t(chunk.size()), chunk.data(), names.data(), terrain, nullptr);
    ASSERT_NE(nullptr, env);
    m_envs.push_back(env);
    const EnvCloudDraw* draw = EnvCloudsGetDraw(env);
    ASSERT_NE(nullptr, draw);
    ASSERT_NE(nullptr, draw->alphaTextures[0]);
    // 128 cells: 129 vertices, 64 texels. An empty terrain's ground stands 100 up: with H 1000
    // and T 1000 the alpha is 1 - 100 / 1000, 229 of 255.
    EXPECT_EQ(1.0f, draw->maskExtent.x);
    EXPECT_EQ(229u, GrTextureSampleAlpha(draw->alphaTextures[0], 0.5f, 0.5f, 0));
    // Without a terrain nothing is made before the first draw.
    CEnvironment* bare =
        layers.EnvLoad(CLOUD_MAP_RECT, uint32_t(chunk.size()), chunk.data(), names.data(), nullptr, nullptr);
    ASSERT_NE(nullptr, bare);
    m_envs.push_back(bare);
    EXPECT_EQ(nullptr, EnvCloudsGetDraw(bare));
    ::TrnDestroy(terrain);
}

}  // namespace
