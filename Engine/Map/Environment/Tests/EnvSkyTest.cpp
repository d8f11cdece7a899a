// The sky on the recording graphics back end: its dome, the shader and fixed paths, the blend of
// two records, the sun sprite, haze and the inner dome's scale.
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Water/MapWater.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/ImageFiles.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const Rect SKY_MAP_RECT = {-6144, -6144, 6144, 6144};
constexpr uint32_t SHADER_CAPS = 0x2000000u | 0x8000u;

struct DomeVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

TEST(EnvSkyDomeTest, TheDomeHasElevenRingsOfTwentyFourPoints) {
    void* vertices;
    uint16_t* indices;
    EnvSkyDomeGeometry(1000.0f, &vertices, &indices);
    const DomeVertex* v = static_cast<const DomeVertex*>(vertices);
    // The horizon ring at full radius, the seam point repeating the first with u 0 against 1.
    EXPECT_NEAR(1000.0f, v[0].x, 1e-3f);
    EXPECT_EQ(0.0f, v[0].z);
    EXPECT_EQ(1.0f, v[0].u);
    EXPECT_NEAR(v[0].x, v[23].x, 1e-3f);
    EXPECT_NEAR(v[0].y, v[23].y, 1e-3f);
    EXPECT_EQ(0.0f, v[23].u);
    EXPECT_EQ(0xff010101u, v[0].color);  // v 1: the darkest grey is 1, not 0
    // The top ring: a point at the zenith (z points down).
    EXPECT_NEAR(0.0f, v[240].x, 1e-3f);
    EXPECT_EQ(-1000.0f, v[240].z);
    const uint32_t top = uint32_t(255.0f * (1 - 0.001953f) * (1 - 0.001953f));
    EXPECT_EQ(0xff000000u | top << 16 | top << 8 | top, v[240].color);
    uint32_t highest = 0;
    for (uint32_t i = 0; i < ENV_SKY_DOME_INDICES; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    EXPECT_EQ(ENV_SKY_DOME_VERTICES - 1, highest);
    MemFree(vertices);
    MemFree(indices);
}

TEST(EnvSkyDomeTest, HazeAndInnerDomeScales) {
    EnvParams b{};
    b.hazeOffset = 0.25f;
    float haze[4];
    EnvSkyHazeScale(b, haze);
    EXPECT_EQ(1e8f, haze[0]);
    EXPECT_EQ(-0.25f, haze[1]);
    b.hazeHeight = 0.5f;
    EnvSkyHazeScale(b, haze);
    EXPECT_EQ(4.0f, haze[0]);
    EXPECT_EQ(0.975f, EnvSkyInnerScale(1.0f));
    EXPECT_EQ(0.5f, EnvSkyInnerScale(0.0f));
    EXPECT_EQ(0.5f, EnvSkyInnerScale(-3.0f));
    EXPECT_EQ(0.75f, EnvSkyInnerScale(0.5f));
}

class EnvSkyModelTest : public ::testing::Test {
protected:
    void Start(uint32_t caps) {
        m_device = GrDeviceCreate(m_rec.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1920);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 1080);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        m_env = EnvCreate(SKY_MAP_RECT);
    }
    void TearDown() override {
        if (m_env)
            EnvDestroy(m_env);
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    // A local circle record overriding the sky around a point, weight 1 inside 100 units.
    void AddSkyRecord(float x, const char16_t* base, const char16_t* inner) {
        EnvRecord* r = new EnvRecord;
        r->params = EnvGetGlobal(m_env);
        EnvParamsAcquireNames(&r->params);
        r->params.x = x;
        r->params.y = 0;
        r->params.innerSq = 100.0f * 100.0f;
        r->params.outerSq = 200.0f * 200.0f;
        r->params.overrides = ENV_OVERRIDE_SKY;
        EnvNameRelease(r->params.skyTexture0);
        r->params.skyTexture0 = EnvNameAcquire(base);
        EnvNameRelease(r->params.skyTexture2);
        r->params.skyTexture2 = inner ? EnvNameAcquire(inner) : nullptr;
        r->index = int32_t(m_env->envArray.Count());
        m_env->envArray.Add(r);
        m_env->partition.InsertCircle(r, r->params.x, r->params.y, 200.0f);
    }
    void Update(float x) { EnvUpdate(m_env, nullptr, 0.1f, Vec3{x, 0, 0}, Vec3{0, 1, 0}); }
    MapModelList Models() {
        MapModelList models;
        EnvAddRenderModels(m_env, Vec3{0, 0, 0}, &models);
        return models;
    }

    Testing::FakeClock m_clock;
    Testing::GrRecorder m_rec{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    CEnvironment* m_env = nullptr;
};

TEST_F(EnvSkyModelTest, TheShaderPathDrawsAnInnerDomeOnlyWhenARecordHasItsTexture) {
    Start(SHADER_CAPS);
    AddSkyRecord(0.0f, u"base.dds", u"inner.dds");
    EXPECT_EQ(0u, Models().Count());  // nothing before the first update
    Update(5000.0f);                  // the global record alone: no inner texture
    ASSERT_EQ(1u, m_env->skyCreated);
    EXPECT_EQ(1u, m_env->skyUseShaders);
    ASSERT_NE(nullptr, m_env->skyInnerDome);
    EXPECT_EQ(0u, m_env->skyHasInner);
    EXPECT_EQ(1u, Models().Count());
    Update(0.0f);  // the record takes over
    EXPECT_EQ(1u, m_env->skyHasInner);
    const MapModelList models = Models();
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(m_env->skyInnerDome, models[1]);
    // The haze constant of a height of 0.
    uint32_t count = 0;
    const float* values = nullptr;
    IGrDeviceGetConstants(Testing::GrDeviceIdForTest(m_device), &count, &values);
    const uint32_t haze = GrMaterialConstantGetId("skyHazeScale");
    ASSERT_LT(haze, count);
    EXPECT_EQ(1e8f, values[4 * haze]);
    // The cache holds the base textures of the global record (none) and the record.
    ASSERT_EQ(1u, m_env->skyTextures.Count());
    EXPECT_EQ(m_env->skyTextures[0].name, EnvNameAcquire(u"base.dds"));
    EnvNameRelease(u"base.dds");
}

TEST_F(EnvSkyModelTest, TheFixedPathShowsTwoRecordsByTheDomeColour) {
    Start(0);
    AddSkyRecord(0.0f, u"a.dds", nullptr);
    AddSkyRecord(150.0f, u"b.dds", nullptr);
    Update(75.0f);  // inside both inner circles: weight 1 each
    EXPECT_EQ(0u, m_env->skyUseShaders);
    EXPECT_EQ(nullptr, m_env->skyInnerDome);
    ASSERT_EQ(2u, m_env->skySelect.Count());
    const uint32_t b = 255u - uint32_t(floorf(0.5f * 255.0f));
    EXPECT_EQ(b << 24 | b << 16 | b << 8 | b, Testing::GrSubmodelColorForTest(m_env->skyDome, 0));
    // No layer op blends a second base by the dome colour: the heaviest record's base alone.
    GrMaterialStage stages[8];
    uint32_t count = 8, passFlags = 0, targets = 0;
    bool last = false;
    ASSERT_TRUE(IGrMaterialGetPass(Testing::GrSubmodelShaderIdForTest(m_env->skyDome, 0), 0, &count, stages,
                                   &passFlags, &targets, &last));
    EXPECT_EQ(2u, count);  // base, the pass's end
    EXPECT_TRUE(last);
}

TEST_F(EnvSkyModelTest, TheFixedPathScrollsItsCloudLayersOnly) {
    Start(0);
    EnvParams& g = m_env->envGlobal.params;
    g.skyTexture1 = EnvNameAcquire(u"cloud.dds");
    Update(5000.0f);
    ASSERT_EQ(0u, m_env->skyUseShaders);
    GrMaterialStage stages[8];
    uint32_t count = 8, passFlags = 0, targets = 0;
    bool last = false;
    ASSERT_TRUE(IGrMaterialGetPass(Testing::GrSubmodelShaderIdForTest(m_env->skyDome, 0), 0, &count, stages,
                                   &passFlags, &targets, &last));
    ASSERT_EQ(3u, count);  // base, cloud, the pass's end
    EXPECT_EQ(-1, stages[0].texTransform);
    EXPECT_EQ(0, stages[1].texTransform);
    // The scroll reaches the dome's texture transform 0 when the sky is drawn.
    m_env->skyRotate1 = 0.25f * 6.28318531f;
    Models();
    GrMatrix m;
    ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m_env->skyDome, 0, &m));
    EXPECT_FLOAT_EQ(0.25f, m.m[0][3]);
}

TEST_F(EnvSkyModelTest, ProgramsWhereTheDeviceTakesThemElseMaterialDataOrLayers) {
    Start(SHADER_CAPS | 0x200u);
    Update(5000.0f);
    EXPECT_EQ(2u, m_env->skyMaterialPath);
    // A device that refuses the program material gets the layers.
    m_rec.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
    EnvSkyInvalidate(m_env);
    Update(5000.0f);
    EXPECT_EQ(0u, m_env->skyMaterialPath);
    m_rec.failTypes.clear();
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x07B3C1F1u);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    EnvSkyInvalidate(m_env);
    Update(5000.0f);
    EXPECT_EQ(1u, m_env->skyMaterialPath);
}

TEST_F(EnvSkyModelTest, TheEnvironmentHandsItsBlendToTheWater) {
    Start(0x07B3C1F1u);
    CMapWater* water = MapWaterCreate();
    EnvParams& g = m_env->envGlobal.params;
    g.waterLevel = 250.0f;
    g.waterValues[0] = 0.0f;  // no waves: the surface is the level's z
    EnvUpdate(m_env, water, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(1u, EnvGetWaterFlag(m_env));  // the default record's technique needs a reflection
    EXPECT_EQ(-250.0f, MapWaterGetSurface(water));
    // A pattern name reaches the water; both colours clear draw nothing and need no reflection.
    g.waterTexture0 = EnvNameAcquire(u"sea.dds");
    g.waterColor0 &= 0x00ffffffu;
    g.waterColor1 &= 0x00ffffffu;
    EnvUpdate(m_env, water, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(0u, EnvGetWaterFlag(m_env));
    MapModelList models;
    MapWaterAddRenderModel(water, &models);
    EXPECT_EQ(0u, models.Count());
    EnvDestroy(m_env);
    m_env = nullptr;
    MapWaterFree(water);
}

TEST_F(EnvSkyModelTest, WithoutShadersBaseTexturesAreConvertedToSixteenBits) {
    Start(0);
    Testing::TempDir dir;
    Testing::CByteBuilder b = Testing::TgaHeader(2, 8, 8, 32, 0x28);
    for (uint32_t i = 0; i < 64; ++i)
        b.Le32(0xFF336699u);
    const std::string path = dir.File("base.tga");
    Testing::WriteFileBytes(path, b.Get());
    const std::u16string name = Testing::Wide(path);
    EXPECT_TRUE(EnvSkyAddTexture(m_env, name.c_str()));
    EXPECT_TRUE(EnvSkyAddTexture(m_env, u"missing.tga"));  // the placeholder stands in
    EXPECT_TRUE(EnvSkyAddTexture(m_env, name.c_str()));    // already there
    EXPECT_FALSE(EnvSkyAddTexture(m_env, nullptr));
    ASSERT_EQ(2u, m_env->skyTextures.Count());
    uint32_t format = 99, bits = 0;
    ASSERT_TRUE(
        DdiTextureGetFormat(Testing::GrTextureIdForTest(m_env->skyTextures[0].texture), 0, &format, &bits));
    EXPECT_EQ(GR_FORMAT_RGB_565, format);
}

TEST_F(EnvSkyModelTest, TheSunSpriteNeedsATextureAndASize) {
    Start(SHADER_CAPS);
    EnvParams& g = m_env->envGlobal.params;
    g.sunSpriteSize = 0.5f;
    Update(5000.0f);
    EXPECT_EQ(nullptr, m_env->skySprite);  // no texture
    g.sunSpriteTexture = EnvNameAcquire(u"sun.dds");
    Update(5000.0f);
    ASSERT_NE(nullptr, m_env->skySprite);
    EXPECT_EQ(m_env->skySprite, Models()[Models().Count() - 1]);
    g.sunSpriteSize = 0.0f;
    Update(5000.0f);
    EXPECT_EQ(nullptr, m_env->skySprite);
}

}  // namespace
