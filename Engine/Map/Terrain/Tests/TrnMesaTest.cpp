// A terrain window drawn from above through the graphics core on llvmpipe: the chunks at every
// level meet without cracks, so no pixel of the red background shows through the ground.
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

TEST_F(TrnMesa, ChunksDrawTheirTilesUnderTheirLightMaps) {
    Create(96, 96);
    Testing::GrTransformResetForTest();
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 96; ++x)
            terrain->mapMgr.intensityGrid.Cell(x, y) = 128;
    TrnTexSetShadowColor565(&terrain->tex, 0xF800);
    terrain->update.viewRadius = 3;
    s_blueCube = reinterpret_cast<HGrTexture>(GrTextureCubeCreateColor(0xFF204080, 0));
    g_trnFindCubeMap = BlueCube;
    struct Case {
        uint32_t mode;
        uint32_t quality;
        bool shiny;
        float strength;     // the shader constant
        uint32_t expected;  // RGB
        uint32_t variant = 0;
    } cases[] = {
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
        TrnSetPref(2, c.quality);
        TrnApplyPrefs(terrain);
        TrnTexSetShinyParams(&terrain->tex, nullptr, c.strength, 1.0f, 1.0f, 100.0f);
        terrain->tex.shinyStrength = c.shiny ? 1.0f : 0.0f;
        TrnSetDisplayMode(terrain, c.mode);
        TrnTexSetMaterialVariant(&terrain->tex, c.variant);
        TrnUpdateRetextureRect(terrain, TrnChunkRect{0, 0, 3, 3}, 1);
        TrnUpdateView(terrain, Vec3{4608.0f, 4608.0f, -3000.0f}, nullptr, 1);
        for (uint32_t i = 0; i < 100 && terrain->tasks.taskCount; ++i)
            TrnUpdateFlush(terrain);
        TrnUpdateRun(terrain, 5000);
        TArray<HGrModel> models;
        TrnCollectModels(terrain, 0, &models);
        ASSERT_GT(models.Count(), 0u);
        uint32_t full = 0;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                full += TrnChunkFind(&terrain->chunkGrid, x, y)->FlagTest(CHUNK_FLAG_FULL_DETAIL);
        // Quality 1 draws every chunk through the low path, the others these nine at full detail.
        EXPECT_EQ(full, c.quality == 1 ? 0u : 9u);
        // The middle chunk from above: every pixel on its ground.
        const Vec3 eye{4608.0f, 4608.0f, -12000.0f}, target{4608.0f, 4608.0f, 0.0f}, up{0, 1, 0};
        const GrRect farRect{-7600, -7600, 7600, 7600};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 20000.0f);
        GrModelSetFrustum(models.Count(), models.Ptr());
        GrDeviceClear(m_device, 7, 0xFF00FF00);
        GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels;
        Capture(&pixels);
        GrDeviceEndFrame(m_device);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        // Far below the atlas's first level a quadrant's 8.5-texel inset no longer keeps the filter
        // inside its slot: along a few columns of cells the neighbouring empty slot's grey reaches
        // in (the layer material shows the same). Everywhere else within 2.
        uint32_t off = 0;
        for (uint32_t p : pixels) {
            int32_t worst = 0;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int32_t d = int32_t(p >> shift & 0xFF) - int32_t(c.expected >> shift & 0xFF);
                worst = std::max(worst, d < 0 ? -d : d);
            }
            off += worst > 2;
        }
        EXPECT_LT(off, pixels.size() / 20);
    }
    g_trnFindCubeMap = nullptr;
    HandleClose(reinterpret_cast<HandleRec*>(s_blueCube));
    TrnSetPref(2, 2);
    TrnDestroy(terrain);
    GrDeviceFlush(m_device);
    Testing::GrTransformResetForTest();
}

}  // namespace TrnMesaTest
