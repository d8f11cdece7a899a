// The water's built-in shader materials drawn by the GL ES back end on llvmpipe: with solid
// textures and set constants, every pixel of the surface has the colour its formula gives.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapMaterials.h"
#include "Engine/Map/Water/MapWaterInt.h"
#include "Testing/ImageFiles.h"
#include "Testing/Testing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t SIZE = 64;
constexpr uint32_t BACKGROUND = 0xFF203040;
constexpr uint32_t FOG = 0xFF60A0E0;

float Byte(uint32_t color, uint32_t shift) {
    return float((color >> shift) & 0xff) / 255.0f;
}

class MapWaterMesaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::GrCoreResetForTest();
        static void* const s_egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        static void* const s_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(s_egl && s_gles) << "libEGL.so.1 and libGLESv2.so.2 must be installed";
        m_previous = GlDdiBind();
        GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
        m_device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SIZE);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SIZE);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // Looking along +y at the surface, one world unit per pixel.
        const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        if (m_model)
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
        DdiBindBackEnd(GR_INTERFACE_GL, m_previous);
        Testing::GrTransformResetForTest();
    }
    HGrTexture Solid(uint32_t color) {
        m_textures.push_back(GrTextureCreateColor(color));
        return m_textures.back();
    }
    // A quad in the plane y = 0 covering the picture, facing the camera from either side; drawn
    // until the material is ready, then captured.
    std::vector<uint32_t> Draw(HGrMaterial material,
                               const std::vector<std::pair<const char*, Vec4>>& constants) {
        const float v[4][6] = {
            {-40, 0, -40, 0, -1, 0}, {40, 0, -40, 0, -1, 0}, {-40, 0, 40, 0, -1, 0}, {40, 0, 40, 0, -1, 0}};
        return DrawGeometry(material, constants, 0x5, &v[0][0]);
    }
    // The same quad in vertex format 265 (position, colour, one texture coordinate) at one (u, v).
    std::vector<uint32_t> DrawSky(HGrMaterial material,
                                  const std::vector<std::pair<const char*, Vec4>>& constants, float texV) {
        float v[4][6] = {{-40, 0, -40, 0, 0.5f, texV},
                         {40, 0, -40, 0, 0.5f, texV},
                         {-40, 0, 40, 0, 0.5f, texV},
                         {40, 0, 40, 0, 0.5f, texV}};
        for (auto& vertex : v) {
            const uint32_t white = 0xffffffffu;
            memcpy(&vertex[3], &white, 4);
        }
        return DrawGeometry(material, constants, 265, &v[0][0]);
    }
    std::vector<uint32_t> DrawGeometry(HGrMaterial material,
                                       const std::vector<std::pair<const char*, Vec4>>& constants,
                                       uint32_t fvf, const float* vertices) {
        const uint16_t index[12] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
        HGrGeoset geoset =
            GrGeosetCreate(4, fvf, const_cast<float*>(vertices), 12, const_cast<uint16_t*>(index), 0);
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
        HandleClose(reinterpret_cast<HandleRec*>(material));
        GrModelSetTransform(m_model, 0);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &m_lookup);
        GrModelSetTextureTransform(m_model, 0);
        // Transform 3: the glint's lookup.
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &m_glint);
        GrModelSetTextureTransform(m_model, 3);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        for (int tries = 0; tries < 200; ++tries) {
            for (const auto& c : constants)
                GrDeviceSetConstant(m_device, GrMaterialConstantGetId(c.first), &c.second.x);
            GrModelSetFrustumCurrent(m_model);
            GrDeviceClear(m_device, 3, BACKGROUND);
            GrDeviceRender(m_device, 1, &m_model, 0);
            GrDeviceFlush(m_device);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            if (pixels[SIZE * SIZE / 2 + SIZE / 2] != BACKGROUND)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pixels;
    }
    // Capability 0x200 added to what GL reports (it never sets it), so that the back end takes
    // materials whose passes name programs; undone by the returned scope's end.
    struct ProgramCaps {
        explicit ProgramCaps(HGrDevice device)
            : device(device), caps(GrDeviceGetMetric(device, GR_METRIC_CAPS)) {
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps | 0x200u);
        }
        ~ProgramCaps() {
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
            for (HGrMaterialProgram program : programs)
                HandleClose(reinterpret_cast<HandleRec*>(program));
        }
        HGrMaterialProgram Create(MapProgram which) {
            programs.push_back(MapProgramCreate(which));
            return programs.back();
        }
        HGrDevice device;
        uint32_t caps;
        std::vector<HGrMaterialProgram> programs;
    };
    // A shader material of one pass drawing `count` textures through a built-in vertex and pixel
    // program, as the water and the sky make theirs when the device takes programs.
    static HGrMaterial ShaderMaterial(ProgramCaps* caps, MapProgram vertex, MapProgram pixel, uint32_t count,
                                      const HGrTexture* textures, uint32_t sortCode, uint32_t sortFlags) {
        HGrMaterialProgram vs = caps->Create(vertex), ps = caps->Create(pixel);
        if (!vs || !ps)
            return nullptr;
        const uint32_t flags[5] = {}, blend = 0;
        const int32_t arrays[5] = {}, transforms[5] = {-1, -1, -1, -1, -1};
        return GrMaterialCreateShader(1, &ps, &vs, &count, textures, flags, arrays, transforms, &blend,
                                      sortCode, sortFlags);
    }
    // Technique 3 or 4 as its material image or, with `caps` made, as its programs drawn directly,
    // each made as the water makes it: the glint's set takes the model's transform 3 over the
    // view-space position.
    HGrMaterial WaterMaterial(uint32_t technique, const HGrTexture* t, std::optional<ProgramCaps>* caps) {
        const uint32_t count = technique == 4 ? 5 : 4;
        if (caps) {
            caps->emplace(m_device);
            HGrMaterialProgram vs = (*caps)->Create(MAP_PROGRAM_WATER_VS),
                               ps = (*caps)->Create(technique == 4 ? MAP_PROGRAM_WATER4_PS
                                                                   : MAP_PROGRAM_WATER3_PS);
            const uint32_t flags[5] = {0, 0, 0, 0, 0x800}, blend = 0;
            const int32_t arrays[5] = {0, 0, 0, 0, -1}, transforms[5] = {-1, -1, -1, -1, 3};
            return GrMaterialCreateShader(1, &ps, &vs, &count, t, flags, arrays, transforms, &blend, 0, 5);
        }
        uint32_t bytes = 0;
        const uint8_t* image = MapWaterMaterialImage(technique, &bytes);
        const uint32_t glint = 3;
        return image ? GrMaterialCreateFromData(bytes, image, count, t, technique == 4 ? 1 : 0, &glint, 0)
                     : nullptr;
    }
    // The largest channel difference from the expected colour (0..1 channels) over the picture.
    static uint32_t MaxDiff(const std::vector<uint32_t>& pixels, const float want[3]) {
        uint32_t worst = 0;
        for (uint32_t p : pixels)
            for (uint32_t c = 0; c < 3; ++c) {
                const int got = int((p >> (16 - 8 * c)) & 0xff);
                const int expected = int(lroundf(want[c] * 255.0f));
                worst = std::max(worst, uint32_t(std::abs(got - expected)));
            }
        return worst;
    }

    HGrDevice m_device = nullptr;
    HGrModel m_model = nullptr;
    GrMatrix m_lookup = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    GrMatrix m_glint = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    GlExecuteProc m_previous = nullptr;
    std::vector<HGrTexture> m_textures;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(MapWaterMesaTest, TechniquesThreeAndFourShadeByTheirFormula) {
    m_glint = MapWaterScreenLookup();
    const uint32_t reflection = 0xFF4080C0, fresnel = 0x80FFFFFF, pattern = 0xFF604020, specular = 0xFF999999;
    const Vec4 absorption = {0.2f, 0.7f, 0.5f, 0.75f}, fresnelScale = {0.9f, 0.9f, 0.9f, 0.9f},
               patternColor = {0.5f, 0.25f, 1.0f, 0.5f}, specularColor = {0.3f, 0.1f, 0.0f, 1.0f};
    // Each technique as its material image and as its programs drawn directly.
    for (const bool programs : {false, true})
        for (uint32_t technique : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "technique " << technique << " programs " << programs);
            const HGrTexture t[5] = {Solid(0xFF808080), Solid(reflection), Solid(fresnel), Solid(pattern),
                                     Solid(specular)};
            std::optional<ProgramCaps> caps;
            HGrMaterial material = WaterMaterial(technique, t, programs ? &caps : nullptr);
            ASSERT_NE(nullptr, material);
            const std::vector<uint32_t> pixels = Draw(material, {{"waterAbsorption", absorption},
                                                                 {"waterFresnel", fresnelScale},
                                                                 {"waterPattern", patternColor},
                                                                 {"waterSpecularColor", specularColor}});
            // The documented formula, channel by channel (red, green, blue).
            const float f = std::min(1.0f, std::max(0.0f, Byte(fresnel, 24) * fresnelScale.x));
            const float absorb[3] = {absorption.x, absorption.y, absorption.z};
            const float tint[3] = {patternColor.x, patternColor.y, patternColor.z};
            const float glint[3] = {specularColor.x, specularColor.y, specularColor.z};
            float want[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t shift = 16 - 8 * c;
                float v = f * absorb[c] + (1.0f - f) * Byte(reflection, shift) +
                          Byte(pattern, shift) * tint[c] * patternColor.w;
                if (technique == 4)
                    v += Byte(specular, 16) * glint[c];
                want[c] = std::min(1.0f, v);
            }
            EXPECT_LE(MaxDiff(pixels, want), 2u) << std::hex << pixels[SIZE * SIZE / 2];
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
            m_model = nullptr;
        }
}

// Technique 4's glint is looked up through transform 3 over the view-space position: centred on
// a point, the glint texture's middle lands where the point is on the screen, in both the material
// image and the programs. The glint texture has a red level per quarter; nothing else adds colour.
TEST_F(MapWaterMesaTest, TheGlintFollowsThePointItIsCentredOn) {
    const uint32_t reds[4] = {0x40, 0x80, 0xC0, 0xFF};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, nullptr);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t texel = 0xFF000000u | reds[(y / 2) * 2 + x / 2] << 16;
            memcpy(bits[0] + 4 * (y * 4 + x), &texel, 4);
        }
    m_textures.push_back(
        GrTextureCreate(bits, GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    const HGrTexture glint = m_textures.back();
    const Vec4 zero = {0, 0, 0, 0}, red = {1, 0, 0, 0};
    // The screen's middle, and a point 16 units right and down of it (a quarter of the picture).
    for (const Vec3 point : {Vec3{0, 0, 0}, Vec3{16, 0, 16}}) {
        for (const bool programs : {false, true}) {
            SCOPED_TRACE(testing::Message() << "point " << point.x << " programs " << programs);
            const HGrTexture t[5] = {Solid(0xFF808080), Solid(0xFF000000), Solid(0x00FFFFFF),
                                     Solid(0xFF000000), glint};
            std::optional<ProgramCaps> caps;
            HGrMaterial material = WaterMaterial(4, t, programs ? &caps : nullptr);
            ASSERT_NE(nullptr, material);
            m_glint = MapWaterGlintLookup(point, 1.0f);
            float centre[2];
            ASSERT_TRUE(MapWaterProjectToScreen(point, centre));
            const std::vector<uint32_t> pixels = Draw(material, {{"waterAbsorption", zero},
                                                                 {"waterFresnel", zero},
                                                                 {"waterPattern", zero},
                                                                 {"waterSpecularColor", red}});
            // Texture coordinates are the screen position less the centre plus 0.5, wrapped: the
            // pixels whose coordinates lie mid-way into a quarter of the texture (0.25 or 0.75 on
            // each axis) show that quarter's red, whatever the filter.
            auto pixelAt = [](float u, float c) {
                const float s = u + c - 0.5f;
                return uint32_t(std::lround((s - std::floor(s)) * SIZE - 0.5f)) % SIZE;
            };
            for (const float v : {0.25f, 0.75f})
                for (const float u : {0.25f, 0.75f}) {
                    const uint32_t px = pixelAt(u, centre[0]), py = pixelAt(v, centre[1]);
                    const float want[3] = {float(reds[(v > 0.5f ? 2 : 0) + (u > 0.5f ? 1 : 0)]) / 255.0f, 0,
                                           0};
                    EXPECT_LE(MaxDiff({pixels[py * SIZE + px]}, want), 2u)
                        << px << " " << py << " " << std::hex << pixels[py * SIZE + px];
                }
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
            m_model = nullptr;
        }
    }
}

// The reflection layer of techniques 1 and 2 reads the view-space position through the screen
// lookup, divided by w: each quarter of the picture shows the colour of that quarter of the
// texture, left to right and top to bottom.
TEST_F(MapWaterMesaTest, TheReflectionIsSampledWhereEachPixelIsOnTheScreen) {
    const uint32_t texels[4] = {0xFFC02010, 0xFF10C020, 0xFF2010C0, 0xFFC0C010};
    // 4 x 4 (the smallest texture) in 2 x 2 blocks of one colour each.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, nullptr);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            memcpy(bits[0] + 4 * (y * 4 + x), &texels[(y / 2) * 2 + x / 2], 4);
    m_textures.push_back(
        GrTextureCreate(bits, GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        if (perspective) {
            // The quad at 500 in front of the eye fills a 64 x 64 view there.
            const GrRect far = {-64, -64, 64, 64};
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 1000.0f);
        }
        const uint32_t op = 0, flags = 0x1800;
        const int32_t array = -1, transform = 0;
        HGrMaterial material = GrMaterialCreate(1, &m_textures.back(), &op, &flags, &array, &transform, 0, 5);
        ASSERT_NE(nullptr, material);
        m_lookup = MapWaterScreenLookup();
        const std::vector<uint32_t> pixels = Draw(material, {});
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t x = (q & 1) ? 3 * SIZE / 4 : SIZE / 4, y = (q & 2) ? 3 * SIZE / 4 : SIZE / 4;
            float want[3];
            for (uint32_t c = 0; c < 3; ++c)
                want[c] = Byte(texels[q], 16 - 8 * c);
            EXPECT_LE(MaxDiff({pixels[y * SIZE + x]}, want), 2u)
                << q << " " << std::hex << pixels[y * SIZE + x];
        }
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
    }
}

// The channels an 8-bit colour keeps through RGB 565, widened back by bit replication.
uint32_t Through565(uint32_t c) {
    const uint32_t r = (c >> 19) & 31, g = (c >> 10) & 63, b = (c >> 3) & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Without vertex and pixel programs the sky takes its fixed path: the dome shows its base texture,
// converted to 16 bits; the sun sprite stands where the sun is.
TEST_F(MapWaterMesaTest, TheFixedPathSkyShowsItsBaseTextureAndTheSunSprite) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    ASSERT_EQ(0u, GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
    Testing::TempDir dir;
    auto tga = [&dir](const char* name, uint32_t color) {
        Testing::CByteBuilder b = Testing::TgaHeader(2, 8, 8, 32, 0x28);
        for (uint32_t i = 0; i < 64; ++i)
            b.Le32(color);
        const std::string path = dir.File(name);
        Testing::WriteFileBytes(path, b.Get());
        return Testing::Wide(path);
    };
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
TEST_F(MapWaterMesaTest, TheFixedPathSkyBlendsItsCloudLayerOverItsBase) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    Testing::TempDir dir;
    auto tga = [&dir](const char* name, uint32_t color) {
        Testing::CByteBuilder b = Testing::TgaHeader(2, 8, 8, 32, 0x28);
        for (uint32_t i = 0; i < 64; ++i)
            b.Le32(color);
        const std::string path = dir.File(name);
        Testing::WriteFileBytes(path, b.Get());
        return Testing::Wide(path);
    };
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

// The environment's fog reaches the stage shaders and the water's programs: a surface 500 units
// from the eye is wholly the fog's colour past the fog's end and half of it midway between start
// and end.
TEST_F(MapWaterMesaTest, TheEnvironmentsFogShadesLayerMaterials) {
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
        std::vector<uint32_t> pixels = Draw(material, {});
        // The water's programs (drawn directly) fog by the same ramp: technique 3 with its
        // reflection alone (fresnel alpha 0, no pattern), the reflection the surface's colour.
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
        const HGrTexture t[4] = {Solid(0xFF808080), Solid(surface), Solid(0x00FFFFFF), Solid(0xFF000000)};
        std::optional<ProgramCaps> caps;
        HGrMaterial water = WaterMaterial(3, t, &caps);
        ASSERT_NE(nullptr, water);
        const Vec4 zero = {0, 0, 0, 0};
        const std::vector<uint32_t> waterPixels =
            Draw(water, {{"waterAbsorption", zero}, {"waterFresnel", zero}, {"waterPattern", zero}});
        pixels.push_back(waterPixels[SIZE * SIZE / 2 + SIZE / 2]);
        // The default fog, stored blue, green, red: (0x80, 0x80, 0x60) is red 0x60.
        const float fog[3] = {float(g.fogColor[2]) / 255.0f, float(g.fogColor[1]) / 255.0f,
                              float(g.fogColor[0]) / 255.0f};
        float want[3];
        for (uint32_t i = 0; i < 3; ++i)
            want[i] = c.fog * fog[i] + (1 - c.fog) * Byte(surface, 16 - 8 * i);
        EXPECT_LE(MaxDiff({pixels[SIZE * SIZE / 2 + SIZE / 2]}, want), 2u)
            << std::hex << pixels[SIZE * SIZE / 2 + SIZE / 2];
        EXPECT_LE(MaxDiff({pixels.back()}, want), 2u) << "water " << std::hex << pixels.back();
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
        EnvDestroy(env);
    }
}

TEST_F(MapWaterMesaTest, SkyDomesBlendTheirLayersByTheirFormula) {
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
