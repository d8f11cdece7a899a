// A terrain window drawn from above through the graphics core on llvmpipe: the chunks at every
// level meet without cracks, so no pixel of the red background shows through the ground.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Testing/TestImages.h"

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

}  // namespace TrnMesaTest
