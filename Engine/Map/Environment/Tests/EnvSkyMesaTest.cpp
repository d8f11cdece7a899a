// The sky drawn by the GL ES back end on llvmpipe: its built-in domes (as material files and as
// programs drawn directly) by their formulas, the fixed path's layers, and the environment's fog.
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Tests/MapMesaFixture.h"

namespace {

using namespace MapMesaTesting;

class EnvSkyMesaTest : public Fixture {};

// An 8 x 8 32-bit TGA file of one colour in the folder; its path as the environment names it.
std::u16string SolidTga(const Testing::TempDir& dir, const char* name, uint32_t color) {
    Testing::CByteBuilder b = Testing::TgaHeader(2, 8, 8, 32, 0x28);
    for (uint32_t i = 0; i < 64; ++i)
        b.Le32(color);
    const std::string path = dir.File(name);
    Testing::WriteFileBytes(path, b.Get());
    return Testing::Wide(path);
}

// Without vertex and pixel programs the sky takes its fixed path: the dome shows its base texture,
// converted to 16 bits; the sun sprite stands where the sun is.
TEST_F(EnvSkyMesaTest, TheFixedPathSkyShowsItsBaseTextureAndTheSunSprite) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    ASSERT_EQ(0u, GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
    Testing::TempDir dir;
    auto tga = [&dir](const char* name, uint32_t color) { return SolidTga(dir, name, color); };
    const uint32_t skyColor = 0xFF336699, sunColor = 0xFFF0E0A0;
    const std::u16string base = tga("base.tga", skyColor), sun = tga("sun.tga", sunColor);
    CEnvironment* env = EnvCreate(Rect{-6144, -6144, 6144, 6144});
    EnvParams& g = env->envGlobal.params;
    EnvNameRelease(g.skyTexture0);
    g.skyTexture0 = EnvNameAcquire(base.c_str());
    g.sunSpriteTexture = EnvNameAcquire(sun.c_str());
    g.sunSpriteSize = 0.02f;
    EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    ASSERT_EQ(0u, env->skyUseShaders);
    ASSERT_NE(nullptr, env->skySprite);
    MapModelList models;
    EnvAddRenderModels(env, Vec3{0, 0, 0}, &models);
    ASSERT_GE(models.Count(), 2u);

    // Looking from the centre along a direction, a narrow view.
    auto look = [&](const Vec3& dir, HGrModel model) {
        const Vec3 eye{0, 0, 0};
        const Vec3 up = std::fabs(dir.z) > 0.9f ? Vec3{0, 1, 0} : Vec3{0, 0, -1};
        const GrRect far = {-2000, -2000, 2000, 2000};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &dir, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 100000.0f);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        for (int tries = 0; tries < 200; ++tries) {
            GrModelSetFrustumCurrent(model);
            GrDeviceClear(m_device, 3, BACKGROUND);
            GrDeviceRender(m_device, 1, &model, 0);
            GrDeviceFlush(m_device);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            if (pixels[SIZE * SIZE / 2 + SIZE / 2] != BACKGROUND)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pixels;
    };
    // Straight up, the dome's top: the base texture everywhere.
    const uint32_t want = Through565(skyColor);
    const float wantSky[3] = {Byte(want, 16), Byte(want, 8), Byte(want, 0)};
    EXPECT_LE(MaxDiff(look(Vec3{0, 0, -1}, env->skyDome), wantSky), 3u);

    // Toward the sun (the sprite sits at -sunDir x the dome's radius): its texture at the centre,
    // the background well outside its quad.
    const Vec3 d = env->sunDir;
    const std::vector<uint32_t> pixels = look(Vec3{-d.x, -d.y, -d.z}, env->skySprite);
    const uint32_t centre = pixels[SIZE / 2 * SIZE + SIZE / 2];
    EXPECT_NE(BACKGROUND, centre) << std::hex << centre;
    EXPECT_EQ(BACKGROUND, pixels[0]) << std::hex << pixels[0];
    EnvDestroy(env);
    Testing::GrTransformResetForTest();
}

// The fixed path's cloud layer over the base layer: the dome straight up shows the cloud blended
// over the base by the cloud's alpha.
TEST_F(EnvSkyMesaTest, TheFixedPathSkyBlendsItsCloudLayerOverItsBase) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    Testing::TempDir dir;
    auto tga = [&dir](const char* name, uint32_t color) { return SolidTga(dir, name, color); };
    const uint32_t skyColor = 0xFF336699, cloudColor = 0x80F0E0A0;
    const std::u16string base = tga("base.tga", skyColor), cloud = tga("cloud.tga", cloudColor);
    CEnvironment* env = EnvCreate(Rect{-6144, -6144, 6144, 6144});
    EnvParams& g = env->envGlobal.params;
    EnvNameRelease(g.skyTexture0);
    g.skyTexture0 = EnvNameAcquire(base.c_str());
    EnvNameRelease(g.skyTexture1);
    g.skyTexture1 = EnvNameAcquire(cloud.c_str());
    EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    ASSERT_EQ(0u, env->skyUseShaders);
    MapModelList models;
    EnvAddRenderModels(env, Vec3{0, 0, 0}, &models);
    const Vec3 eye{0, 0, 0}, look{0, 0, -1}, up{0, 1, 0};
    const GrRect far = {-2000, -2000, 2000, 2000};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &look, &up);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 100000.0f);
    HGrModel model = env->skyDome;
    std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
    for (int tries = 0; tries < 200; ++tries) {
        GrModelSetFrustumCurrent(model);
        GrDeviceClear(m_device, 3, BACKGROUND);
        GrDeviceRender(m_device, 1, &model, 0);
        GrDeviceFlush(m_device);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        if (pixels[SIZE * SIZE / 2 + SIZE / 2] != BACKGROUND)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const uint32_t b = Through565(skyColor);
    const float a = Byte(cloudColor, 24);
    float want[3];
    for (uint32_t c = 0; c < 3; ++c)
        want[c] = a * Byte(cloudColor, 16 - 8 * c) + (1 - a) * Byte(b, 16 - 8 * c);
    EXPECT_LE(MaxDiff(pixels, want), 3u) << std::hex << pixels[SIZE * SIZE / 2 + SIZE / 2];
    EnvDestroy(env);
    Testing::GrTransformResetForTest();
}

// The environment's fog reaches the stage shaders: a surface 500 units from the eye is wholly the
// fog's colour past the fog's end and half of it midway between start and end.
TEST_F(EnvSkyMesaTest, TheEnvironmentsFogShadesLayerMaterials) {
    const uint32_t surface = 0xFF2040C0;
    struct Case {
        float start, end, fog;
    } const cases[] = {{100, 200, 1.0f}, {400, 600, 0.5f}, {600, 800, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CEnvironment* env = EnvCreate(Rect{-6144, -6144, 6144, 6144});
        EnvParams& g = env->envGlobal.params;
        g.fogStart = c.start;
        g.fogEnd = c.end;
        EnvUpdate(env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
        const uint32_t op = 0;
        HGrTexture texture = Solid(surface);
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        ASSERT_NE(nullptr, material);
        const std::vector<uint32_t> pixels = Draw(material, {});

        // The default fog, stored blue, green, red: (0x80, 0x80, 0x60) is red 0x60.
        const float fog[3] = {float(g.fogColor[2]) / 255.0f, float(g.fogColor[1]) / 255.0f,
                              float(g.fogColor[0]) / 255.0f};
        float want[3];
        for (uint32_t i = 0; i < 3; ++i)
            want[i] = c.fog * fog[i] + (1 - c.fog) * Byte(surface, 16 - 8 * i);
        EXPECT_LE(MaxDiff({pixels[SIZE * SIZE / 2 + SIZE / 2]}, want), 2u)
            << std::hex << pixels[SIZE * SIZE / 2 + SIZE / 2];
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
        EnvDestroy(env);
    }
}

TEST_F(EnvSkyMesaTest, SkyDomesBlendTheirLayersByTheirFormula) {
    const uint32_t base0 = 0xFF2060A0, cloud0 = 0x40FFFFFF, base1 = 0xFFC08000, cloud1 = 0x80004080;
    const float w0 = 0.75f, w1 = 0.25f;
    // Far above the haze (height 0 gives k = 1e8): the layers alone.
    const std::vector<std::pair<const char*, Vec4>> constants = {{"skyBlendWeights0", {0, 0, 0, w0}},
                                                                 {"skyBlendWeights1", {0, 0, 0, w1}},
                                                                 {"skyHazeScale", {1e8f, 0, 0, 0}},
                                                                 {"skyCloudScroll1", {0.25f, 0, 0, 0}},
                                                                 {"skyCloudScroll2", {0.5f, 0, 0, 0}}};
    std::vector<std::pair<const char*, Vec4>> hazed = constants;
    hazed[2].second = {2.5f, -0.1f, 0, 0};
    // The device's fog colour is the haze's; the fog itself, ending well before the dome, never
    // covers the dome.
    GrDeviceSetFog(m_device, GrColor(FOG), 10.0f, 20.0f);
    auto layer = [](uint32_t base, uint32_t cloud, uint32_t c) {
        const float a = Byte(cloud, 24);
        const uint32_t shift = 16 - 8 * c;
        return a * Byte(cloud, shift) + (1.0f - a) * Byte(base, shift);
    };
    // Each dome as its material image and as its programs drawn directly.
    for (const bool programs : {false, true})
        for (uint32_t layers : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "layers " << layers << " programs " << programs);
            const HGrTexture t[4] = {Solid(base0), Solid(cloud0), Solid(base1), Solid(cloud1)};
            std::optional<ProgramCaps> caps;
            if (programs)
                caps.emplace(m_device);
            uint32_t bytes = 0;
            const uint8_t* data = nullptr;
            HGrMaterial material = nullptr;
            // Without haze, and with haze k = 2.5 and offset 0.1: at v = 0.5 the height above the
            // horizon less the offset is 0.4, so the haze is 1 - 0.4^2 x 2.5 = 0.6 of the fog's colour.
            for (const bool haze : {false, true}) {
                const float h = haze ? 0.6f : 0.0f;
                data = MapMaterialData(layers == 1 ? MAP_MATERIAL_SKY1 : MAP_MATERIAL_SKY2, &bytes);
                material = programs ? ShaderMaterial(&*caps, MAP_PROGRAM_SKY_VS,
                                                     layers == 1 ? MAP_PROGRAM_SKY1_PS : MAP_PROGRAM_SKY2_PS,
                                                     2 * layers, t, 192, 3)
                                    : GrMaterialCreateFromData(bytes, data, 2 * layers, t, 0, nullptr, 192);
                ASSERT_NE(nullptr, material);
                const std::vector<uint32_t> pixels = DrawSky(material, haze ? hazed : constants, 0.5f);
                float want[3];
                for (uint32_t c = 0; c < 3; ++c)
                    want[c] = (1 - h) * (layers == 1
                                             ? layer(base0, cloud0, c)
                                             : w0 * layer(base0, cloud0, c) + w1 * layer(base1, cloud1, c)) +
                              h * Byte(FOG, 16 - 8 * c);
                EXPECT_LE(MaxDiff(pixels, want), 2u) << std::hex << pixels[SIZE * SIZE / 2];
                HandleClose(reinterpret_cast<HandleRec*>(m_model));
                m_model = nullptr;
            }

            // The inner dome: its records' textures, blended by the same weights.
            const uint32_t inner0 = 0xFF806040, inner1 = 0xFF20C0E0;
            const HGrTexture ti[2] = {Solid(inner0), Solid(inner1)};
            data = MapMaterialData(layers == 1 ? MAP_MATERIAL_SKY_INNER1 : MAP_MATERIAL_SKY_INNER2, &bytes);
            material =
                programs ? ShaderMaterial(&*caps, MAP_PROGRAM_SKY_INNER_VS,
                                          layers == 1 ? MAP_PROGRAM_SKY_INNER1_PS : MAP_PROGRAM_SKY_INNER2_PS,
                                          layers, ti, 449, 7)
                         : GrMaterialCreateFromData(bytes, data, layers, ti, 0, nullptr, 449);
            ASSERT_NE(nullptr, material);
            const std::vector<uint32_t> innerPixels = DrawSky(material, constants, 0.5f);
            float want[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t shift = 16 - 8 * c;
                want[c] =
                    layers == 1 ? Byte(inner0, shift) : w0 * Byte(inner0, shift) + w1 * Byte(inner1, shift);
            }
            EXPECT_LE(MaxDiff(innerPixels, want), 2u) << std::hex << innerPixels[SIZE * SIZE / 2];
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
            m_model = nullptr;
        }
}

}  // namespace
