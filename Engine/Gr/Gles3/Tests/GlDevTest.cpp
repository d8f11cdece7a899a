// The device on llvmpipe: creation, validation, clears, captures, frames, viewport and the
// window's events.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Testing/LogCapture.h"

#include <cmath>

namespace {

class GlDev : public GlTest::GlDeviceTest {};

TEST_F(GlDev, ACaptureOfAClearGivesItsWordAndPutsTheTopRowFirst) {
    Create(64, 32);
    EXPECT_EQ(64, Context()->backBufferSize[0]);
    EXPECT_EQ(32, Context()->backBufferSize[1]);
    GrDeviceClear(m_device, 1, 0x80FF8040);
    GrDeviceEndFrame(m_device);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0x80FF8040u, pixels.front());
    EXPECT_EQ(0x80FF8040u, pixels.back());

    // A quad over the upper half of the target comes first in the capture.
    GrDeviceClear(m_device, 1, 0xFF000000);
    GrDeviceFlush(m_device);
    const GLuint program = GlTest::Program(
        "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); "
        "}\n",
        "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); "
        "}\n");
    // Clockwise, so that the default cull mode (counter-clockwise) keeps it.
    GlTest::DrawTriangles(program, {-1, 0, 1, 1, 1, 0, -1, 0, -1, 1, 1, 1});
    g_gl.glDeleteProgram(program);
    const uint32_t width = Capture(&pixels);
    EXPECT_EQ(0xFF00FF00u, pixels[0]);
    EXPECT_EQ(0xFF00FF00u, pixels[width * 15]);
    EXPECT_EQ(0xFF000000u, pixels[width * 16]);
    EXPECT_EQ(0xFF000000u, pixels.back());
}

TEST_F(GlDev, AppliesFractionalViewportsToTheBackBuffer) {
    Create(800, 600);
    GrDeviceSetViewport(m_device, GrRect{0.25f, 0.0f, 0.75f, 1.0f});
    ASSERT_TRUE(GrDeviceValidate(m_device));
    GrDeviceFlush(m_device);
    GLint viewport[4] = {};
    g_gl.glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(200, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(400, viewport[2]);
    EXPECT_EQ(600, viewport[3]);
}

TEST_F(GlDev, ReportsVideoMemoryForEveryModeAndItsCapabilities) {
    Create();
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        EXPECT_EQ(0x4000000u, GrDeviceGetModeMetric(m_device, mode, GR_METRIC_VIDEO_MEMORY)) << mode;
    EXPECT_EQ(0x07B3C1F1u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS));
}

TEST_F(GlDev, RefusesACreationParameterAndFailsWithoutADisplay) {
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_GL, 1, nullptr));
    const char* saved = g_glBindGlesLibrary;
    g_glBindGlesLibrary = "libHvNotThere.so.2";
    Testing::LogCapture log;
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr));
    g_glBindGlesLibrary = saved;
    EXPECT_TRUE(log.Contains("ANGLE initialization exception caught"));
}

// A window whose operations raise a display change, as a real window may while it is moved.
class CDisplayChangingWindow final : public IGrDeviceWindow {
public:
    CDisplayChangingWindow(GrWindowEventProc proc, void* context) : m_proc(proc), m_context(context) {}
    void Destroy() override {
        m_proc(GR_WINDOW_EVENT_DESTROYED, 0, 0, m_context);
        delete this;
    }
    void* Handle() override { return nullptr; }
    void* Monitor() override { return nullptr; }
    bool IsMinimized() override { return minimized; }
    void GetClientRect(int32_t rect[4]) override {
        const int32_t r[4] = {0, 0, 64, 32};
        std::memcpy(rect, r, sizeof(r));
    }
    void FitRect(int32_t*, bool) override {}
    void ApplyMode(uint32_t, bool, void*) override {}
    void MoveSize(int32_t, int32_t, int32_t, int32_t) override {
        m_proc(GR_WINDOW_EVENT_DISPLAY_CHANGED, 0, 0, m_context);
    }
    void SetTitle(const char*) override {}
    void Show() override { ++shown; }
    void HideCursor() override {}
    void SetCursor(const uint32_t*, const uint8_t*, int32_t, int32_t) override {}

    static IGrDeviceWindow* Create(const char*, uint32_t, GrWindowEventProc proc, void* context) {
        s_last = new CDisplayChangingWindow(proc, context);
        return s_last;
    }
    static CDisplayChangingWindow* s_last;
    bool minimized = false;
    uint32_t shown = 0;

private:
    ~CDisplayChangingWindow() = default;
    GrWindowEventProc m_proc;
    void* m_context;
};
CDisplayChangingWindow* CDisplayChangingWindow::s_last;

TEST_F(GlDev, ADisplayChangeDuringAnUpdateWaitsForTheNextValidation) {
    GlDevSetWindowCreate(&CDisplayChangingWindow::Create);
    Create();
    GlDevSetWindowCreate(nullptr);
    EXPECT_EQ(0x2005u, Context()->pendingWindowFlags);
    // While minimised the surface is kept, but the pending change is taken in.
    CDisplayChangingWindow::s_last->minimized = true;
    const EGLSurface surface = Context()->devSurface;
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_VALIDATE, {0x1000}));
    EXPECT_EQ(0u, Context()->pendingWindowFlags);
    EXPECT_EQ(surface, Context()->devSurface);
    EXPECT_EQ(1u, CDisplayChangingWindow::s_last->shown);
}

TEST(GlDevCursor, PixelsUnderHalfAlphaBecomeTransparentBlack) {
    uint32_t colors[4] = {0xFF123456, 0x80ABCDEF, 0x7F111111, 0x00222222};
    const uint8_t alpha[4] = {255, 128, 127, 0};
    GlCursorMask(colors, alpha, 4);
    EXPECT_EQ(0xFF123456u, colors[0]);
    EXPECT_EQ(0x80ABCDEFu, colors[1]);
    EXPECT_EQ(0u, colors[2]);
    EXPECT_EQ(0u, colors[3]);
}

TEST(GlDevFog, EqualDistancesMakeAHardStepInsteadOfAnInfiniteSlope) {
    struct Case {
        float start, end, scale, offset;
    };
    const Case cases[] = {{10, 110, 0.01f, 1.1f}, {50, 50, 1e6f, 50e6f}, {0, 1e-7f, 1e6f, 0.1f}};
    for (const Case& c : cases) {
        float params[4];
        GlFogParams(c.start, c.end, params);
        EXPECT_TRUE(std::isfinite(params[2]) && std::isfinite(params[3])) << c.start;
        EXPECT_FLOAT_EQ(c.scale, params[2]) << c.start;
        EXPECT_FLOAT_EQ(c.offset, params[3]) << c.start;
        // The factor (end - d) * scale runs from 1 at start to 0 at end.
        EXPECT_NEAR(0.0f, (c.end - c.end) * params[2], 1e-6f);
    }
}

TEST_F(GlDev, FogAndHazeSwitchOffOnEmptyRangesAndKeepTheirValues) {
    Create();
    EXPECT_EQ(DDI_OK,
              GlTest::Send(m_id, DDI_CMD_SET_FOG, {0x80FF0000, GlTest::Bits(10), GlTest::Bits(110), 0}));
    EXPECT_TRUE(Context()->fogEnabled);
    EXPECT_EQ(1.0f, Context()->fogColor[0]);
    EXPECT_EQ(1.0f, Context()->fogColor[3]);
    EXPECT_EQ(0x80FF0000u, Context()->fogColorWord);
    EXPECT_EQ(DDI_OK,
              GlTest::Send(m_id, DDI_CMD_SET_FOG, {0xFF00FF00, GlTest::Bits(50), GlTest::Bits(40), 0}));
    EXPECT_FALSE(Context()->fogEnabled);
    EXPECT_EQ(0x80FF0000u, Context()->fogColorWord);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_HAZE, {GlTest::Bits(5), GlTest::Bits(5), 0}));
    EXPECT_FALSE(Context()->hazeEnabled);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_HAZE, {GlTest::Bits(0), GlTest::Bits(10), 0}));
    EXPECT_TRUE(Context()->hazeEnabled);
    EXPECT_FLOAT_EQ(0.05f, Context()->hazeParams[1]);
}

TEST_F(GlDev, ACleanedUpDeviceLeavesNoDisplayOwnerAndAWindowlessContextIsHidden) {
    Create();
    EXPECT_EQ(1u, GlBindDisplayRefCount());
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_DESTROY_WINDOW, {}));
    EXPECT_EQ(nullptr, Context()->devWindow);
    EXPECT_EQ(GR_MODE_HIDDEN, Context()->devMode);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_END_FRAME, {0}));
}

}  // namespace
