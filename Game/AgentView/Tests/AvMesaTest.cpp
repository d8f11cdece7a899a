// One frame of the agent views through the GL ES back end on llvmpipe: two character views, one
// in a cell that the map's visibility lists hide; the picture read back shows only the other.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/Tests/AvTestWorld.h"

#include <cstdlib>

namespace AvTest {
namespace {

constexpr uint32_t SIZE = 64;
constexpr GrColor BACKGROUND = 0xFF000000;
constexpr GrColor SHOWN = 0xFFE03020;
constexpr GrColor HIDDEN = 0xFF20E030;

bool Near(uint32_t pixel, GrColor color) {
    for (uint32_t shift : {0u, 8u, 16u})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((color >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

class AvMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        Testing::GrTransformResetForTest();
        // Looking along +y: screen x is world x, screen height is world z, one unit per pixel.
        const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentWorldSetUp();
        AvInit();
        AvSetCamera(eye, target);
    }
    void TearDown() override {
        if (AvManagerIsRunning())
            AvShutdown();
        if (MapIsCreated())
            MapClose();
        if (m_device)
            GrDeviceFlush(m_device);
        for (HandleRec* handle : m_handles)
            HandleClose(handle);
        if (m_device)
            GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }
    // A character view at (x, 300) drawing a triangle of one colour around it.
    CProbeView* View(AgentId id, float x, GrColor color) {
        EXPECT_TRUE(AddAgent(id, x, 300));
        CProbeView* view = new CProbeView(id, AV_VIEW_CHAR);
        AvManagerAdd(view);
        const Vec3 positions[3] = {{x - 10, 300, 10}, {x, 300, -10}, {x + 10, 300, 10}};
        // Both windings, so that the triangle shows whichever way faces are culled.
        uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
        HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(positions), 6, indices, 0);
        HGrMaterial material = GrMaterialCreateColor(color);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrModelSetTransform(model, 0);
        GrModelSetFrustumCurrent(model);
        m_handles.push_back(reinterpret_cast<HandleRec*>(geoset));
        m_handles.push_back(reinterpret_cast<HandleRec*>(material));
        m_handles.push_back(reinterpret_cast<HandleRec*>(model));
        view->models = {model};
        return view;
    }

    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::FakeMapLayers m_layers;
    Testing::CAvHookRecorder m_hooks;
    std::vector<HandleRec*> m_handles;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(AvMesaTest, AViewInAHiddenCellIsNotDrawn) {
    // Every cell of level 2 visible from the eye's block but (4, 3): x 0..768, y 0..768.
    m_layers.visList.assign(100 * 4, 0xFFFFFFFFu);
    const uint32_t bx = 4 + 44, by = 3 + 44;
    m_layers.visList[by * 4 + bx / 32] &= ~(1u << (bx % 32));
    CProbeView* shown = View(1, -16, SHOWN);
    CProbeView* hidden = View(2, 16, HIDDEN);

    TArray<HGrModel> list;
    uint32_t first = 0, count = 0;
    AvRender(0.1f, &list, &first, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(shown->lastCulled, 0);
    EXPECT_EQ(hidden->lastCulled, 1);

    GrDeviceClear(m_device, 7, BACKGROUND);
    GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    GrDeviceEndFrame(m_device);
    ASSERT_EQ(width, SIZE);
    uint32_t shownPixels = 0, hiddenPixels = 0;
    for (uint32_t p : pixels) {
        shownPixels += Near(p, SHOWN);
        hiddenPixels += Near(p, HIDDEN);
    }
    EXPECT_GT(shownPixels, 50u);
    EXPECT_EQ(hiddenPixels, 0u);
    // The shown triangle stands left of the middle, where its view is.
    EXPECT_TRUE(Near(pixels[(SIZE / 2) * SIZE + SIZE / 4], SHOWN))
        << std::hex << pixels[(SIZE / 2) * SIZE + SIZE / 4];
    EXPECT_TRUE(Near(pixels[(SIZE / 2) * SIZE + 3 * SIZE / 4], BACKGROUND));
}

}  // namespace
}  // namespace AvTest
