// The health bar through the GL ES back end on llvmpipe: a bar texture with one colour per row
// (rows 2 and 3 the bar, rows 0 and 1 clear), a character seen from the side at one unit per
// pixel (without a model the character stands at z 0, its bar 16 above); the boundary between the full and
// the empty part lies at 27 f - 13.5 from the bar's middle, and a hovered bar is 2.25 times as wide.
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Testing/GrProbe.h"
#include "Testing/TempArchive.h"
#include "Testing/TestImages.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace AvTest::CharMesa {
namespace {

using AvTest::PrefScope;

constexpr uint32_t SIZE = 64;
constexpr GrColor BACKGROUND = 0xFF000000;
constexpr GrColor FULL = 0xFF2040E0;   // row 2
constexpr GrColor EMPTY = 0xFFE0C020;  // row 3

bool Near(uint32_t pixel, GrColor color) {
    for (uint32_t shift : {0u, 8u, 16u})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((color >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class AvCharMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        Testing::GrTransformResetForTest();
        // Looking along +y: screen x is world x, one unit per pixel.
        const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);

        // The bar's texture: 256 x 128, rows of 32 texels; the pointer's: any picture.
        const std::string bar = m_dir.File("bar.dds"), pointer = m_dir.File("pointer.tga");
        const Testing::TestImageSpec rows = {"bar rows",
                                             "xc:none -fill '#2040E0' -draw 'rectangle 0,64 255,95' -fill "
                                             "'#E0C020' -draw 'rectangle 0,96 255,127'",
                                             true};
        ASSERT_TRUE(Testing::WriteTestImageFile(
            rows, 256, 128, "-define dds:compression=none -define dds:mipmaps=0", "dds:" + bar));
        const Testing::TestImageSpec plain = {"pointer", "xc:white", false};
        ASSERT_TRUE(Testing::WriteTestImageFile(plain, 16, 16, "-type TrueColor", "tga:" + pointer));
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(IAgentView::AV_CHAR_FILE_BAR, ReadFile(bar));
        m_archive.Put(IAgentView::AV_CHAR_FILE_POINTER, ReadFile(pointer));

        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentWorldSetUp();
        m_layers.visList.assign(100 * 4, 0xFFFFFFFFu);
        m_prefs.Up();
        AvInit();
        // No model: the picture shows the bar alone.
        IAgentView::AvCharHooks hooks = {};
        hooks.BuildModel = [](IAgentView::CChar*) {};
        IAgentView::AvCharSetHooks(&hooks);
        AvTriggerReset();
        AvCharInit();
        AvSetCamera(eye, target);
        char16_t path[3];
        MakeArchiveFilePath(IAgentView::AV_CHAR_FILE_BAR, path);
        m_barTexture = GrTextureCreateFromFile(path, 0x20);
        ASSERT_TRUE(Testing::TextureLoadNow(m_barTexture));
    }
    void TearDown() override {
        if (AvManagerIsRunning())
            AvShutdown();
        if (m_barTexture)
            GrTextureClose(m_barTexture);
        AvTriggerShutdown();
        AvCharShutdown();
        ActionEffectPoolsDestroy();
        IAgentView::AvCharSetHooks(nullptr);
        m_prefs.Down();
        if (MapIsCreated())
            MapClose();
        if (m_device)
            GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }
    // The frame's pixels.
    std::vector<uint32_t> Draw() {
        TArray<HGrModel> list;
        AvRender(0.1f, &list, nullptr, nullptr);
        // The game's frame gives every model of its list the view's frustum.
        GrModelSetFrustum(list.Count(), list.Ptr());
        GrDeviceClear(m_device, 7, BACKGROUND);
        GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels;
        EXPECT_EQ(Capture(&pixels), SIZE);
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // The bar's row of the picture: the row with the most bar pixels; its extent in columns and
    // the first column of the empty part.
    struct Span {
        int first = -1, last = -1, boundary = -1;
    };
    static Span BarSpan(const std::vector<uint32_t>& pixels) {
        uint32_t best = 0, bestRow = 0;
        for (uint32_t y = 0; y < SIZE; ++y) {
            uint32_t n = 0;
            for (uint32_t x = 0; x < SIZE; ++x)
                n += Near(pixels[y * SIZE + x], FULL) || Near(pixels[y * SIZE + x], EMPTY);
            if (n > best) {
                best = n;
                bestRow = y;
            }
        }
        Span span;
        for (int x = 0; x < int(SIZE); ++x) {
            const uint32_t p = pixels[bestRow * SIZE + uint32_t(x)];
            const bool full = Near(p, FULL), empty = Near(p, EMPTY);
            if (full || empty) {
                if (span.first < 0)
                    span.first = x;
                span.last = x;
            }
            if (empty && span.boundary < 0)
                span.boundary = x;
        }
        return span;
    }

    Testing::TempDir m_dir;
    Testing::TempArchive m_archive;
    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::FakeMapLayers m_layers;
    Testing::CAvHookRecorder m_hooks;
    PrefScope m_prefs;
    HGrTexture m_barTexture = nullptr;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(AvCharMesaTest, TheBarSplitsAtItsFractionAndGrowsWhenHovered) {
    ASSERT_TRUE(AddAgent(5, 0, 300));
    auto* view = new IAgentView::CChar(5, AV_VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + 1, 3, 0);
    AvManagerAdd(view);
    for (float f : {0.01f, 0.5f}) {
        view->m_dataVisible.stat[IAgentView::AV_CHAR_STAT_HEALTH].current = f;
        view->Update(0.01f);
        ASSERT_EQ(view->m_healthBar.fraction, f);
        const Span span = BarSpan(Draw());
        // The bar is 27 pixels around the middle (32); the empty part starts at 27 f - 13.5.
        EXPECT_NEAR(span.first, 32 - 13.5, 1.0) << f;
        EXPECT_NEAR(span.last + 1, 32 + 13.5, 1.0) << f;
        EXPECT_NEAR(span.boundary, 32 + 27 * f - 13.5, 1.0) << f;
    }
    // Hovered at full health: a full bar 2.25 times as wide.
    view->m_dataVisible.stat[IAgentView::AV_CHAR_STAT_HEALTH].current = 1.0f;
    view->Update(0.01f);
    EXPECT_EQ(BarSpan(Draw()).first, -1) << "no bar at full health unless selected";
    view->SetHover(true);
    view->Update(0.01f);
    const Span span = BarSpan(Draw());
    EXPECT_NEAR(span.last + 1 - span.first, 27 * 2.25, 2.0);
    EXPECT_TRUE(span.boundary < 0 || span.boundary >= span.last - 1) << "no empty part at full health";
}

// The target's pointer (white here) floats 13 units above its bar's middle, bobbing 2.5 units
// either way with the bob's phase; a character that is only hovered, and any target while a gamepad
// drives the interface, shows none.
TEST_F(AvCharMesaTest, TheTargetsPointerBobsAboveItsBar) {
    // Looking at the bar's height so that the bar and the pointer both fit the picture.
    const Vec3 eye{0, -500, -16}, target{0, 0, -16}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    AvSetCamera(eye, target);
    ASSERT_TRUE(AddAgent(5, 0, 300));
    auto* view = new IAgentView::CChar(5, AV_VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + 1, 3, 0);
    AvManagerAdd(view);
    view->Update(0.01f);
    // The middle row of the white pixels, or -1 without any.
    auto pointerRow = [](const std::vector<uint32_t>& pixels) {
        int first = -1, last = -1;
        for (int y = 0; y < int(SIZE); ++y)
            for (uint32_t x = 0; x < SIZE; ++x)
                if (Near(pixels[uint32_t(y) * SIZE + x], 0xFFFFFFFF)) {
                    first = first < 0 ? y : first;
                    last = y;
                }
        return first < 0 ? -1.0f : (float(first) + float(last)) / 2;
    };
    // The row of the bar: the middle of the rows holding bar pixels.
    auto barRow = [](const std::vector<uint32_t>& pixels) {
        int first = -1, last = -1;
        for (int y = 0; y < int(SIZE); ++y)
            for (uint32_t x = 0; x < SIZE; ++x)
                if (Near(pixels[uint32_t(y) * SIZE + x], FULL)) {
                    first = first < 0 ? y : first;
                    last = y;
                }
        return (float(first) + float(last)) / 2;
    };
    view->SetHover(true);
    view->Update(0.01f);
    EXPECT_EQ(pointerRow(Draw()), -1.0f) << "hovered only";
    view->SetHover(false);
    view->SetTargeted(true);
    view->Update(0.01f);

    AvCharSetPointerPhase(0);
    const std::vector<uint32_t> rest = Draw();
    const float bar = barRow(rest), middle = pointerRow(rest);
    ASSERT_GE(middle, 0.0f) << "a target shows its pointer";
    EXPECT_NEAR(std::abs(middle - bar), 13.0f, 1.0f);
    const float above = middle < bar ? -1.0f : 1.0f;  // the picture's direction away from the feet
    // A quarter turn lowers the pointer by 2.5, three quarters raise it by 2.5.
    AvCharSetPointerPhase(float(M_PI / 2));
    EXPECT_NEAR(pointerRow(Draw()) - middle, -2.5f * above, 0.6f);
    AvCharSetPointerPhase(float(3 * M_PI / 2));
    EXPECT_NEAR(pointerRow(Draw()) - middle, 2.5f * above, 0.6f);
    FrameGamepadEnable();
    FrameSetGamepadMode(true, 0);
    EXPECT_EQ(pointerRow(Draw()), -1.0f) << "gamepad mode";
    FrameSetGamepadMode(false, 0);
    AvCharSetPointerPhase(0);
}

}  // namespace
}  // namespace AvTest::CharMesa
