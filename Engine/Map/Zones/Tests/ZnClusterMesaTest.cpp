// The ground cover's batches drawn by the GL ES back end on llvmpipe through the material the
// batches take on GL (the built-in material files): the light texture's alpha picks between full
// light and ambient light, the wave moves the geometry by the phase's polynomial sine, and the
// light texture follows the block's placement.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace ZnClusterMesaTesting {

constexpr uint32_t SIZE = 64;
constexpr uint32_t BACKGROUND = 0xFF203040;
constexpr uint32_t ATLAS = 0xFFC08040;
constexpr uint32_t MODEL_COLOR = 0xFFFFC080;
const Vec4 AMBIENT = {0.25f, 0.5f, 0.125f, 1.0f}, DIFFUSE_PLUS_AMBIENT = {1.0f, 0.75f, 0.5f, 1.0f};

float Byte(uint32_t color, uint32_t shift) {
    return float((color >> shift) & 0xff) / 255.0f;
}

// The shader's sine: a polynomial in t = 2 pi frac(theta / (2 pi) + 1/4) - pi.
double PolySin(double theta) {
    const double f = theta * double(0.15915494f) + 0.25;
    const double t = (f - std::floor(f)) * double(6.2831855f) + double(-3.1415927f);
    const double s = t * t;
    return ((((s * double(-2.5239851e-07f) + double(2.4760900e-05f)) * s + double(-0.0013888397f)) * s +
             double(0.041666642f)) *
                s +
            -0.5) *
               s +
           1.0;
}

class ZnClusterMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        // Looking along +y at the plane y = 0, one world unit per pixel.
        const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        m_zones = ZnCreate(Rect{-3072, -3072, 3072, 3072}, 0);
        m_zones->map.atlas = GrTextureCreateColor(ATLAS);
    }
    void TearDown() override {
        CloseModel();
        if (m_zones)
            ZnDestroy(m_zones);
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        if (m_device)
            GrDeviceFlush(m_device);
        GlDeviceTest::TearDown();
        Testing::GrTransformResetForTest();
    }
    void CloseModel() {
        if (m_cluster.model)
            HandleClose(reinterpret_cast<HandleRec*>(m_cluster.model));
        m_cluster.model = nullptr;
    }
    HGrTexture Solid(uint32_t color) {
        m_textures.push_back(GrTextureCreateColor(color));
        return m_textures.back();
    }
    // 8 x 8 texels, each quarter one alpha: rows 0-3 (v below 0.5) {a[0] left, a[1] right},
    // rows 4-7 {a[2], a[3]}.
    HGrTexture Quarters(const uint8_t a[4]) {
        std::vector<uint32_t> texels(64);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                texels[y * 8 + x] = uint32_t(a[(y / 4) * 2 + x / 4]) << 24 | 0x00FFFFFF;
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(texels.data())};
        m_textures.push_back(
            GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {8, 8}, 1, GR_TEXTURE_NO_MIP_LEVELS));
        return m_textures.back();
    }
    // One instance of a hand-made swaying quad (x from -halfWidth to halfWidth, z covering the
    // picture, sway weight `sway` on every vertex) placed at (x, y) as a batch places it, with the
    // material the batches take and the light texture placed for a block with the given origin.
    // Drawn until the material is ready, then captured.
    std::vector<uint32_t> Draw(HGrTexture light, float halfWidth, float sway, float x, float y, float originX,
                               float originY, float phase) {
        CloseModel();
        struct Vertex {
            float position[3];
            float normal[3];
            float uv[2];
            float swayWeight[2];
        };
        const float w = halfWidth;
        Vertex v[4] = {{{-w, 0, -40}, {0, -1, 0}, {0, 0}, {0, sway}},
                       {{w, 0, -40}, {0, -1, 0}, {1, 0}, {0, sway}},
                       {{-w, 0, 40}, {0, -1, 0}, {0, 1}, {0, sway}},
                       {{w, 0, 40}, {0, -1, 0}, {1, 1}, {0, sway}}};
        uint16_t index[12] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
        HGrGeoset geoset =
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2), v, 12, index, 0);
        m_cluster = ZnCluster{};
        m_cluster.texOriginX = originX;
        m_cluster.texOriginY = originY;
        HGrMaterial material = ZnClusterMaterial(m_zones, light, &m_cluster, true);
        EXPECT_EQ(m_cluster.flags, CLUSTER_FLAG_ANIMATED | CLUSTER_FLAG_MULTITEXTURED);
        const float rowX[1][4] = {{1, 0, 0, x}}, rowY[1][4] = {{0, 1, 0, y}}, rowZ[1][4] = {{0, 0, 1, 0}};
        const float texX[1][3] = {{1, 0, 0}}, texY[1][3] = {{0, 1, 0}};
        m_cluster.model = GrModelCreateCombined(1, &geoset, material, rowX, rowY, rowZ, texX, texY, 288);
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
        HandleClose(reinterpret_cast<HandleRec*>(material));
        GrModelSetSubmodelColor(m_cluster.model, 0, GrColor(MODEL_COLOR));
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_cluster.model, 0);
        ZnClusterTexturePlacement(&m_cluster);
        const Vec4 afs = {16.0f, 0.2f, 0.0f, phase};
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        for (int tries = 0; tries < 200; ++tries) {
            GrDeviceSetConstant(m_device, GrMaterialConstantGetId("lightAmbient"), &AMBIENT.x);
            GrDeviceSetConstant(m_device, GrMaterialConstantGetId("lightDiffusePlusAmbient"),
                                &DIFFUSE_PLUS_AMBIENT.x);
            GrDeviceSetConstant(m_device, GrMaterialConstantGetId("znAfs"), &afs.x);
            GrModelSetFrustumCurrent(m_cluster.model);
            GrDeviceClear(m_device, 3, BACKGROUND);
            GrDeviceRender(m_device, 1, &m_cluster.model, 0);
            GrDeviceFlush(m_device);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            if (std::count(pixels.begin(), pixels.end(), BACKGROUND) != SIZE * SIZE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pixels;
    }
    // The colour of a texel lit through a light alpha, 0..1 channels (red, green, blue).
    static void Lit(float lightAlpha, float out[3]) {
        const float amb[3] = {AMBIENT.x, AMBIENT.y, AMBIENT.z};
        const float full[3] = {DIFFUSE_PLUS_AMBIENT.x, DIFFUSE_PLUS_AMBIENT.y, DIFFUSE_PLUS_AMBIENT.z};
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t shift = 16 - 8 * c;
            const float base = Byte(ATLAS, shift) * Byte(MODEL_COLOR, shift);
            out[c] = base * full[c] + (base * amb[c] - base * full[c]) * lightAlpha;
        }
    }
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
    // The mean column (pixel centres) of the quad in the middle row.
    static double Centre(const std::vector<uint32_t>& pixels) {
        double sum = 0;
        uint32_t count = 0;
        for (uint32_t x = 0; x < SIZE; ++x)
            if (pixels[(SIZE / 2) * SIZE + x] != BACKGROUND) {
                sum += x + 0.5;
                ++count;
            }
        return count ? sum / count : -1000.0;
    }

    CZones* m_zones = nullptr;
    ZnCluster m_cluster = {};
    std::vector<HGrTexture> m_textures;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(ZnClusterMesaTest, LightAlphaChoosesFullOrAmbientLight) {
    for (const uint32_t alpha : {0u, 255u}) {
        SCOPED_TRACE(alpha);
        const HGrTexture light = Solid(alpha << 24 | 0x00808080);
        const std::vector<uint32_t> pixels = Draw(light, 40, 0, 0, 0, 0, 0, 0);
        float want[3];
        Lit(float(alpha) / 255.0f, want);
        EXPECT_LE(MaxDiff(pixels, want), 2u) << std::hex << pixels[SIZE * SIZE / 2];
    }
}

TEST_F(ZnClusterMesaTest, APhaseMovesTheQuadBySixteenTimesThePolynomialSine) {
    const HGrTexture light = Solid(0x00FFFFFF);
    // Where +x lands on the picture: a still quad moved by 8 units.
    const double still = Centre(Draw(light, 4, 0, 0, 0, 0, 0, 0));
    const double moved = Centre(Draw(light, 4, 0, 8, 0, 0, 0, 0));
    ASSERT_NEAR(std::abs(moved - still), 8.0, 0.5);
    const double perUnit = (moved - still) / 8.0;
    // Wave input: the instance's (x, y); theta = 0.2 x + phase.
    for (const float phase : {0.0f, 0.7f, 1.5707964f, 2.5f, 4.0f, 5.9f}) {
        SCOPED_TRACE(phase);
        const double theta = double(0.2f * 0.0f + phase);
        EXPECT_NEAR(PolySin(theta), std::sin(theta), 1e-4);
        const double centre = Centre(Draw(light, 4, 1, 0, 0, 0, 0, phase));
        EXPECT_NEAR(centre, still + perUnit * 16.0 * PolySin(theta), 0.5);
    }
    // The wave input is the instance's position: a quad at x = 5 sways by the phase + 1.
    const double centre = Centre(Draw(light, 4, 1, 5, 0, 0, 0, 0.5f));
    EXPECT_NEAR(centre, still + perUnit * (5.0 + 16.0 * PolySin(double(0.2f * 5.0f) + 0.5)), 0.5);
}

// The light texture's coordinates: ((x + originX) / 3072, 1 - (y + originY) / 3072), the origin
// being minus the world corner of the block's terrain chunk. Each quarter of the light texture gives its own
// lighting; a placement with v unflipped, or the two textures swapped, reads another quarter.
TEST_F(ZnClusterMesaTest, TheLightTextureFollowsTheBlocksPlacement) {
    const uint8_t alphas[4] = {0, 255, 170, 85};
    const HGrTexture light = Quarters(alphas);
    struct Case {
        float originX, originY;
        uint32_t quarter;
    } cases[] = {
        {768, 2304, 0},   // u 0.25, v 0.25
        {2304, 2304, 1},  // u 0.75, v 0.25
        {768, 768, 2},    // u 0.25, v 0.75
        {2304, 768, 3},   // u 0.75, v 0.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarter);
        const std::vector<uint32_t> pixels = Draw(light, 40, 0, 0, 0, c.originX, c.originY, 0);
        float want[3];
        Lit(float(alphas[c.quarter]) / 255.0f, want);
        EXPECT_LE(MaxDiff(pixels, want), 2u) << std::hex << pixels[SIZE * SIZE / 2];
    }
}

}  // namespace ZnClusterMesaTesting
