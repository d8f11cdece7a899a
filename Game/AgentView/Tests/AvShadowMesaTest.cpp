// Shadows and streaks through the GL ES back end on llvmpipe. A box model's silhouette, drawn
// from the sun into the shared target, is white on black and spans what the sun's orthographic
// projection of the box's corners gives, within a texel; a streak's ribbon shows on the frame
// between its edges.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/AvStreak.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Testing/ModelFileWriter.h"

#include <cmath>
#include <cstring>

namespace AvShadowMesaTestLocal {

namespace {

constexpr uint32_t SIZE = 64;
constexpr uint32_t TARGET_SIZE = 256;
constexpr float BOX_HALF = 12.0f, BOX_HEIGHT = 40.0f;

// A closed box from z = -height to 0 (z grows downward), both windings, with a link point 0 at its
// foot for a streak to trail around.
Testing::ModelFileWriter BoxWriter() {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    const float h = BOX_HALF, t = -BOX_HEIGHT;
    const float positions[24] = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0,
                                 -h, -h, t, h, -h, t, h, h, t, -h, h, t};
    set.vertices.resize(sizeof positions);
    std::memcpy(set.vertices.data(), positions, sizeof positions);
    const uint16_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 7, 4}};
    for (const auto& f : faces)
        for (const uint16_t i : {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]})
            set.indices[0].push_back(i);
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    w.geosets = {set};
    w.cylinders = {{0, 20, -40, 0}, {1, 20, -40, 0}};
    w.linkPoints = {{0, {0, 0, 0}, 0, 0}};
    return w;
}

class AvShadowMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        Testing::GrTransformResetForTest();
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        const std::string path = m_dir.File("box.mdl");
        ASSERT_TRUE(BoxWriter().WriteFile(path, 2));
        m_model = ModelCreate(Testing::Wide(path).c_str(), Vec3{0, 0, 0});
        ASSERT_EQ(1u, ModelIsLoaded(m_model));
    }
    void TearDown() override {
        if (m_model)
            ModelClose(m_model);
        if (m_overlayTexture)
            GrTextureClose(m_overlayTexture);
        m_layers.overlayLayerTexture = nullptr;
        if (MapIsCreated())
            MapClose();
        if (m_device)
            GrDeviceFlush(m_device);
        ModelShutdown();
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }

    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::FakeMapLayers m_layers;
    Testing::TempDir m_dir;
    HModel m_model = nullptr;
    HGrTexture m_overlayTexture = nullptr;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(AvShadowMesaTest, TheSilhouetteIsTheBoxSeenFromTheSun) {
    m_overlayTexture = GrTextureCreateRenderTarget({128, 128}, true);
    m_layers.overlayLayerTexture = m_overlayTexture;
    AvShadowSetSetting(2);
    AvShadowInit();
    const HShadow shadow = AvShadowCreate(m_model, Vec3{0, 0, 0}, 1);
    AvShadowState state{};
    ASSERT_TRUE(AvShadowGetState(shadow, &state));
    ASSERT_EQ(0, state.group);
    uint32_t animated = 0;
    AvShadowUpdate(shadow, m_model, Vec3{0, 0, 0}, 0, 0.0f, 1, 100, &animated);
    EXPECT_EQ(1u, animated);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    // The silhouette as drawn into the shared target.
    GrDeviceSetRenderTarget(m_device, AvShadowGetTarget(), false, nullptr);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels(TARGET_SIZE * TARGET_SIZE, 0xCDCDCDCD);
    GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{TARGET_SIZE, TARGET_SIZE}, pixels.data());
    ASSERT_TRUE(AvShadowGetState(shadow, &state));
    AvShadowClose(shadow);
    AvShadowShutdown();
    AvShadowSetSetting(0);

    // The white texels' extent, and nothing but white and black.
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1, other = 0;
    for (uint32_t y = 0; y < TARGET_SIZE; ++y)
        for (uint32_t x = 0; x < TARGET_SIZE; ++x) {
            const uint32_t c = pixels[y * TARGET_SIZE + x] & 0xFFFFFF;
            if (c == 0xFFFFFF) {
                x0 = std::min(x0, int(x));
                x1 = std::max(x1, int(x));
                y0 = std::min(y0, int(y));
                y1 = std::max(y1, int(y));
            } else if (c != 0) {
                ++other;
            }
        }
    ASSERT_GE(x1, 0) << "no silhouette";
    EXPECT_LE(other, int(TARGET_SIZE) * 4);  // edge texels only
    // The projection on the CPU: the box's corners seen along the sun's direction, over
    // (-m, -s, m, s), drawn inside the border of the shared target.
    const float e = AvShadowSunElevation();
    const float s = state.halfSize, k = state.height * 0.5f;
    const float m = s * std::sin(e) + k * std::cos(e);
    float lo = 1e9f, hi = -1e9f;
    for (const float z : {0.0f, -BOX_HEIGHT})
        for (const float x : {-BOX_HALF, BOX_HALF}) {
            const float across = x * std::sin(e) - (z + k) * std::cos(e);
            lo = std::min(lo, across);
            hi = std::max(hi, across);
        }
    const float inner = (0.98984375f - 0.01015625f) * float(TARGET_SIZE);
    const float expectAcross = (hi - lo) / (2 * m) * inner;
    const float expectAlong = (2 * BOX_HALF) / (2 * s) * inner;
    const float gotX = float(x1 - x0 + 1), gotY = float(y1 - y0 + 1);
    // Which picture axis carries the sun's direction depends on the target's orientation.
    const bool matchXY = std::fabs(gotX - expectAcross) <= 1.5f && std::fabs(gotY - expectAlong) <= 1.5f;
    const bool matchYX = std::fabs(gotY - expectAcross) <= 1.5f && std::fabs(gotX - expectAlong) <= 1.5f;
    EXPECT_TRUE(matchXY || matchYX) << "got " << gotX << " x " << gotY << ", expected " << expectAcross
                                    << " x " << expectAlong;
}

// The silhouette reaches the ground through the overlay's layer texture: the copy quad draws the
// shared target into it whole, so the layer holds the same white-on-black picture at its own size.
TEST_F(AvShadowMesaTest, TheOverlaysLayerHoldsTheSilhouette) {
    constexpr uint32_t LAYER = 128;
    m_overlayTexture = GrTextureCreateRenderTarget({LAYER, LAYER}, true);
    m_layers.overlayLayerTexture = m_overlayTexture;
    AvShadowSetSetting(2);
    AvShadowInit();
    const HShadow shadow = AvShadowCreate(m_model, Vec3{0, 0, 0}, 1);
    uint32_t animated = 0;
    AvShadowUpdate(shadow, m_model, Vec3{0, 0, 0}, 0, 0.0f, 1, 100, &animated);
    ASSERT_EQ(1u, animated);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    auto read = [&](HGrTexture texture, uint32_t size) {
        GrDeviceSetRenderTarget(m_device, texture, false, nullptr);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels(size * size, 0xCDCDCDCD);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{size, size}, pixels.data());
        return pixels;
    };
    const std::vector<uint32_t> target = read(AvShadowGetTarget(), TARGET_SIZE);
    const std::vector<uint32_t> layer = read(m_overlayTexture, LAYER);
    AvShadowClose(shadow);
    AvShadowShutdown();
    AvShadowSetSetting(0);
    // Each picture's white extent, in its own texels, and how many texels are neither white nor black.
    struct Extent {
        int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1, white = 0, other = 0;
    };
    auto extent = [](const std::vector<uint32_t>& pixels, uint32_t size) {
        Extent e;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const uint32_t c = pixels[y * size + x] & 0xFFFFFF;
                if (c == 0xFFFFFF) {
                    ++e.white;
                    e.x0 = std::min(e.x0, int(x));
                    e.x1 = std::max(e.x1, int(x));
                    e.y0 = std::min(e.y0, int(y));
                    e.y1 = std::max(e.y1, int(y));
                } else if (c != 0) {
                    ++e.other;
                }
            }
        return e;
    };
    const Extent t = extent(target, TARGET_SIZE), l = extent(layer, LAYER);
    ASSERT_GE(t.x1, 0) << "no silhouette in the shared target";
    ASSERT_GE(l.x1, 0) << "no silhouette in the layer";
    EXPECT_LT(l.white, int(LAYER * LAYER) / 2) << "the layer is mostly white";
    EXPECT_LE(l.other, int(LAYER) * 4);  // edge texels only
    // Half the shared target's size, within a texel at each edge.
    const float half = float(LAYER) / float(TARGET_SIZE);
    EXPECT_NEAR(float(l.x0), float(t.x0) * half, 1.5f);
    EXPECT_NEAR(float(l.x1 + 1), float(t.x1 + 1) * half, 1.5f);
    EXPECT_NEAR(float(l.y0), float(t.y0) * half, 1.5f);
    EXPECT_NEAR(float(l.y1 + 1), float(t.y1 + 1) * half, 1.5f);
}

TEST_F(AvShadowMesaTest, AStreakRibbonShowsBetweenItsEdges) {
    // Looking along +y at one unit per pixel: screen x is world x, screen y world z.
    const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
    const GrRect rect{-32, -32, 32, 32};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
    ModelSetPosition(m_model, Vec3{-20, 0, 0}, Vec3{1, 0, 0});
    ModelAnimate(m_model, 0, nullptr, 0);
    ASSERT_TRUE(AvStreakCreate(10, m_model, 0.5f, AV_STREAK_NO_HANDLE, 1) == nullptr);
    ASSERT_EQ(1u, AvStreakCount());
    ModelSetPosition(m_model, Vec3{20, 0, 0}, Vec3{1, 0, 0});
    ModelAnimate(m_model, 0, nullptr, 0);
    TArray<HGrModel> list;
    ASSERT_TRUE(AvStreakUpdateAll(0.25f, &list));

    GrDeviceClear(m_device, 7, 0xFF000000);
    GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels;
    ASSERT_EQ(SIZE, Capture(&pixels));
    GrDeviceEndFrame(m_device);
    AvStreakShutdown();
    // Without its edge points the model trails 5 units either side of its link point 0: the
    // ribbon spans x -20..20 and z -5..5, columns 12..52 and rows 27..37 of the picture; outside
    // that band nothing is drawn.
    uint32_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            const bool lit = (pixels[y * SIZE + x] & 0xFFFFFF) != 0;
            const bool band = x >= 16 && x < 48 && y >= 29 && y < 35;
            const bool clear = x < 8 || x >= 56 || y < 24 || y >= 40;
            inside += band && lit;
            outside += clear && lit;
        }
    EXPECT_GT(inside, 32u * 6u * 3u / 4u);
    EXPECT_EQ(0u, outside);
}

}  // namespace

}  // namespace AvShadowMesaTestLocal
