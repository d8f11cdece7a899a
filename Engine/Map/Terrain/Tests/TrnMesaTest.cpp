// A terrain window drawn from above through the graphics core on llvmpipe: the chunks at every
// level meet without cracks, so no pixel of the red background shows through the ground; chunk
// materials of every kind, from material files and from the built-in programs, draw their colours.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnTexMat.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Testing/TestImages.h"

#include <algorithm>
#include <vector>

namespace TrnMesaTest {

class TrnMesa : public GlTest::GlDeviceTest {};

TEST_F(TrnMesa, AWindowAtEveryLevelCoversTheGround) {
    Create(256, 256);
    Testing::GrTransformResetForTest();
    Testing::TestImage image;
    ASSERT_TRUE(Testing::MakeTestImage(Testing::TestImageSpec{"plasma", "-seed 8 plasma:fractal", false}, 97,
                                       97, &image));
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 96; ++x)
            terrain->mapMgr.heightGrid.Cell(x, y) = -24.0f * float(image.argb[y * 97 + x] >> 8 & 0xFF);
    terrain->update.viewRadius = 3;
    TrnSetPref(2, 1);  // level 0 drawn reduced, the rest at levels 1 and 3 with the distances below
    TrnApplyPrefs(terrain);
    g_trnLodFactorRecip = 2.0f;
    const Vec3 camera{1536.0f, 9216.0f - 1536.0f, -3000.0f};
    TrnUpdateView(terrain, camera, nullptr, 1);
    for (uint32_t i = 0; i < 100 && terrain->tasks.taskCount; ++i)
        TrnUpdateFlush(terrain);
    TrnUpdateRun(terrain, 5000);
    std::vector<int32_t> levels;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            levels.push_back(TrnChunkFind(&terrain->chunkGrid, x, y)->texLevel);
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 3, 1, 1, 3, 3, 3, 3}));

    TArray<HGrModel> models;
    TrnCollectModels(terrain, 0, &models);
    ASSERT_EQ(models.Count(), 9u);
    // Straight down from above the middle: the view (half-width 0.38 x depth) stays inside the
    // 3 x 3 chunks even on the lowest ground, so every pixel is footprint.
    const Vec3 eye{4608.0f, 4608.0f, -12000.0f}, target{4608.0f, 4608.0f, 0.0f}, up{0, 1, 0};
    const GrRect farRect{-7600, -7600, 7600, 7600};  // at the far plane, 20000 away
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 20000.0f);
    GrModelSetFrustum(models.Count(), models.Ptr());
    GrDeviceClear(m_device, 7, 0xFFFF0000);
    GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    ASSERT_EQ(width, 256u);
    uint32_t red = 0;
    for (uint32_t p : pixels)
        red += (p & 0xFFFFFF) == 0xFF0000;
    EXPECT_EQ(red, 0u) << "cracks or uncovered ground";
    TrnDestroy(terrain);
    GrDeviceFlush(m_device);
    g_trnLodFactorRecip = 1.0f;
    TrnSetPref(2, 2);
    Testing::GrTransformResetForTest();
}

// Flat ground lit at half strength under a red shadow colour, drawn straight down. On GL's
// capabilities chunks take the built-in material files; the white solid tile under the light map
// (darkness 127 of 255 in red) gives (255, 128, 128) in the plain mode, the black layers add
// nothing to white, and the debug mode shows the light in blue with no layers (the low path's:
// as grey). Shiny chunks add
// the cube map's colour x trnShinyStrength (x a fade and mask of 1 here) in their second pass,
// with normal maps at quality 3 and without below: strength 0 adds nothing.
HGrTexture s_blueCube;
HGrTexture BlueCube(const Vec3&) {
    return s_blueCube;
}

class TrnMesaChunks : public TrnMesa {
protected:
    struct Case {
        uint32_t mode;
        uint32_t quality;
        bool shiny;
        float strength;     // the shader constant
        uint32_t expected;  // RGB
        uint32_t variant = 0;
        uint32_t texQuality = 0;  // when set, the materials' quality apart from the chunks' detail
    };
    void SetUp() override {
        TrnMesa::SetUp();
        Create(96, 96);
        Testing::GrTransformResetForTest();
        m_terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
        m_terrain->update.viewRadius = 3;
        s_blueCube = reinterpret_cast<HGrTexture>(GrTextureCubeCreateColor(0xFF204080, 0));
        g_trnFindCubeMap = BlueCube;
        Light(128);
    }
    void TearDown() override {
        g_trnFindCubeMap = nullptr;
        HandleClose(reinterpret_cast<HandleRec*>(s_blueCube));
        TrnSetPref(2, 2);
        TrnDestroy(m_terrain);
        GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        TrnMesa::TearDown();
    }
    // Every vertex at this intensity, under the red shadow colour.
    void Light(uint8_t intensity) {
        for (uint32_t y = 0; y <= 96; ++y)
            for (uint32_t x = 0; x <= 96; ++x)
                m_terrain->mapMgr.intensityGrid.Cell(x, y) = intensity;
        TrnTexSetShadowColor565(&m_terrain->tex, 0xF800);
    }
    // A new terrain with every vertex at this intensity.
    void Recreate(uint8_t intensity) {
        TrnDestroy(m_terrain);
        GrDeviceFlush(m_device);
        m_terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
        m_terrain->update.viewRadius = 3;
        Light(intensity);
    }
    // Textures the chunks again for the case and draws the middle chunk from above: every pixel
    // on its ground.
    std::vector<uint32_t> Draw(const Case& c) {
        TrnSetPref(2, c.quality);
        TrnApplyPrefs(m_terrain);
        if (c.texQuality)
            TrnTexSetQuality(&m_terrain->tex, c.texQuality);
        TrnTexSetShinyParams(&m_terrain->tex, nullptr, c.strength, 1.0f, 1.0f, 100.0f);
        m_terrain->tex.shinyStrength = c.shiny ? 1.0f : 0.0f;
        TrnSetDisplayMode(m_terrain, c.mode);
        TrnTexSetMaterialVariant(&m_terrain->tex, c.variant);
        TrnUpdateRetextureRect(m_terrain, TrnChunkRect{0, 0, 3, 3}, 1);
        TrnUpdateView(m_terrain, Vec3{4608.0f, 4608.0f, -3000.0f}, nullptr, 1);
        for (uint32_t i = 0; i < 100 && m_terrain->tasks.taskCount; ++i)
            TrnUpdateFlush(m_terrain);
        TrnUpdateRun(m_terrain, 5000);
        TArray<HGrModel> models;
        TrnCollectModels(m_terrain, 0, &models);
        EXPECT_GT(models.Count(), 0u);
        uint32_t full = 0;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                full += TrnChunkFind(&m_terrain->chunkGrid, x, y)->FlagTest(CHUNK_FLAG_FULL_DETAIL);
        // Quality 1 draws every chunk through the low path, the others these nine at full detail.
        EXPECT_EQ(full, c.quality == 1 ? 0u : 9u);
        const Vec3 eye{4608.0f, 4608.0f, -12000.0f}, target{4608.0f, 4608.0f, 0.0f}, up{0, 1, 0};
        const GrRect farRect{-7600, -7600, 7600, 7600};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 20000.0f);
        GrModelSetFrustum(models.Count(), models.Ptr());
        GrDeviceClear(m_device, 7, 0xFF00FF00);
        GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels;
        Capture(&pixels);
        GrDeviceEndFrame(m_device);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return pixels;
    }
    // How many pixels differ from `want` (one colour, or a picture of the same size) by more
    // than 2 in a channel.
    static uint32_t Off(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& want) {
        uint32_t off = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t w = want.size() == 1 ? want[0] : want[i];
            int32_t worst = 0;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int32_t d = int32_t(pixels[i] >> shift & 0xFF) - int32_t(w >> shift & 0xFF);
                worst = std::max(worst, d < 0 ? -d : d);
            }
            off += worst > 2;
        }
        return off;
    }

    CTerrain* m_terrain = nullptr;
};

TEST_F(TrnMesaChunks, ChunksDrawTheirTilesUnderTheirLightMaps) {
    const Case cases[] = {
        {0, 2, false, 0, 0xFF8080},
        {3, 2, false, 0, 0xFFFFFF},
        {4, 2, false, 0, 0x000080},
        {0, 2, true, 0, 0xFF8080},
        {0, 3, true, 0, 0xFF8080},
        {0, 2, true, 0.5f, 0xFFA0C0},
        {0, 3, true, 0.5f, 0xFFA0C0},
        // Material variant 1 doubles the plain pass.
        {0, 2, false, 0, 0xFFFFFF, 1},
        // The low path: each chunk's own colour texture.
        {0, 1, false, 0, 0xFF8080},
        {3, 1, false, 0, 0xFFFFFF},
        {4, 1, false, 0, 0x808080},
        {0, 1, true, 0, 0xFF8080},
        {0, 1, true, 0.5f, 0xFFA0C0},
        {0, 1, false, 0, 0xFFFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.quality << " " << c.shiny << " " << c.strength);
        const std::vector<uint32_t> pixels = Draw(c);
        if (c.mode == 3) {
            // The black layer draws the chunk's triangles as black wires over its colour (the
            // black texture is transparent black): every pixel is the colour or black, some black.
            uint32_t neither = 0, black = 0;
            for (uint32_t p : pixels) {
                const bool isBlack = Off({p}, {0}) == 0;
                black += isBlack;
                neither += !isBlack && Off({p}, {c.expected}) != 0;
            }
            EXPECT_GT(black, 0u);
            EXPECT_LT(neither, pixels.size() / 20);
            continue;
        }
        // Far below the atlas's first level a quadrant's 8.5-texel inset no longer keeps the filter
        // inside its slot: along a few columns of cells the neighbouring empty slot's grey reaches
        // in (the layer material shows the same). Everywhere else within 2.
        EXPECT_LT(Off(pixels, {c.expected}), pixels.size() / 20);
    }
}

// With programs taken as programs (capability 0x200 beside GL's own), the same chunks draw with
// the built-in programs in their shader materials: P128 and P72 like the pass material of the
// full-detail kind and the layer material of the low kind (in full light, which the layer
// material leaves out, and under the half light as the data materials draw it), and the shiny
// passes (P64 with V592 under the normal maps, P28 with V496 without) adding the cube's colour x
// trnShinyStrength over them; strength 0 adds nothing.
TEST_F(TrnMesaChunks, ProgramsInTheirShaderMaterialsDrawLikeThePassAndLayerMaterials) {
    const uint32_t glCaps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    ASSERT_FALSE(glCaps & TRN_CAP_PROGRAMS);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, glCaps | TRN_CAP_PROGRAMS);
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), glCaps | TRN_CAP_PROGRAMS);
    TrnTexResetMaterialKinds();

    // The fixed-function kinds: the high pass material (its validation passes on GL) and the low
    // layer material, which draws the colour texture alone. Both take the vertex colour of the
    // scene's lights: white light straight down (and up, so that either sign of the ground's
    // normal gets it) leaves them their textures.
    auto fixedKinds = [&](const Case& c) {
        TrnTexState& tex = m_terrain->tex;
        tex.programFlags = tex.loProgramFlags = 0;
        tex.passFlags = 1;
        HGrLight lights[2];
        for (uint32_t i = 0; i < 2; ++i) {
            lights[i] = GrLightCreate(GR_LIGHT_DIRECTIONAL, GrLightColor{255, 255, 255}, 1.0f);
            GrLightSetDirection(lights[i], Vec3{0, 0, i ? 1.0f : -1.0f}, false);
        }
        std::vector<uint32_t> pixels = Draw(c);
        for (HGrLight light : lights)
            HandleClose(reinterpret_cast<HandleRec*>(light));
        EXPECT_EQ(tex.passFlags, c.quality == 1 ? 1u : 2u);
        return pixels;
    };
    auto programs = [&](const Case& c) {
        TrnTexState& tex = m_terrain->tex;
        tex.programFlags = tex.loProgramFlags = tex.passFlags = 1;
        std::vector<uint32_t> pixels = Draw(c);
        // The plain shader material was asked for and taken; the shiny ones are not asked.
        if (!c.shiny) {
            EXPECT_EQ(c.quality == 1 ? tex.loProgramFlags : tex.programFlags, 2u);
        }
        return pixels;
    };
    for (const uint8_t intensity : {uint8_t(255), uint8_t(128)}) {
        Recreate(intensity);
        for (uint32_t quality : {2u, 1u}) {
            SCOPED_TRACE(testing::Message() << "intensity " << uint32_t(intensity) << " quality " << quality);
            const Case plain{0, quality, false, 0, intensity == 255 ? 0xFFFFFFu : 0xFF8080u};
            const std::vector<uint32_t> shader = programs(plain);
            EXPECT_LT(Off(shader, {plain.expected}), shader.size() / 20);
            // The pass and layer materials leave the light map's darkness to the vertex colours.
            if (intensity == 255) {
                const std::vector<uint32_t> fixed = fixedKinds(plain);
                EXPECT_LT(Off(shader, fixed), shader.size() / 20);
            }
        }
    }
    // The shiny passes over the plain pass of the same layer flags (each kind takes them at its
    // first creation: from quality 3 on with anisotropic atlas layers, whose filter reaches
    // further into the neighbouring slots): strength 0 leaves every pixel as the plain shader
    // material draws it, strength 0.5 adds half the cube's (0x20, 0x40, 0x80) to every pixel.
    struct Shiny {
        uint32_t quality;
        uint32_t texQuality;
    } const shinyCases[] = {{2, 0}, {3, 0}, {1, 0}, {1, 3}};
    for (const Shiny& c : shinyCases) {
        SCOPED_TRACE(testing::Message() << "shiny " << c.quality << " " << c.texQuality);
        TrnTexResetMaterialKinds();
        const std::vector<uint32_t> plain = programs({0, c.quality, false, 0, 0xFF8080, 0, c.texQuality});
        EXPECT_EQ(Off({plain[96 * 48 + 48]}, {0xFF8080}), 0u);
        const std::vector<uint32_t> still = programs({0, c.quality, true, 0, 0xFF8080, 0, c.texQuality});
        EXPECT_LT(Off(still, plain), still.size() / 100);
        std::vector<uint32_t> added = plain;
        for (uint32_t& p : added)
            for (const uint32_t shift : {0u, 8u, 16u}) {
                const uint32_t sum = std::min(0xFFu, (p >> shift & 0xFF) + (0x204080u >> shift & 0xFF) / 2);
                p = (p & ~(0xFFu << shift)) | sum << shift;
            }
        const std::vector<uint32_t> shiny = programs({0, c.quality, true, 0.5f, 0xFFA0C0, 0, c.texQuality});
        EXPECT_LT(Off(shiny, added), shiny.size() / 100);
    }
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, glCaps);
    TrnTexResetMaterialKinds();
}

}  // namespace TrnMesaTest
