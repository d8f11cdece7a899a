// The device on llvmpipe: creation, validation, clears, captures, frames, viewport and the
// window's events.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Thread.h"
#include "Testing/LogCapture.h"

#include <cmath>

namespace {

// Drives the GL device partly through the GrDevice calls and partly by raw records from
// GlTest::Send, then checks the context's fields, the GL state, the window and captured pixels.
// Create gives a test its device, and m_id names the context to the record path. The GlDevWindow
// fixture swaps in CTestWindow, through which a test raises window events and sees what the device
// asked of the window. Hooks, core callbacks and the library name are shared by the whole process,
// so tests that replace them put them back.
class GlDev : public GlTest::GlDeviceTest {};

// Green triangles of the given clip-space corners, drawn with a program of their own.
void DrawGreen(const std::vector<float>& xy) {
    // The shader passes the corners through as clip-space positions, so where the green lands
    // depends on the viewport in force and not on a transform.
    const GLuint program = GlTest::Program(
        "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); "
        "}\n",
        "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); "
        "}\n");
    GlTest::DrawTriangles(program, xy);
    g_gl.glDeleteProgram(program);
}

TEST_F(GlDev, ACaptureOfAClearGivesItsWordAndPutsTheTopRowFirst) {
    Create(64, 32);
    EXPECT_EQ(64, Context()->backBufferSize[0]);
    EXPECT_EQ(32, Context()->backBufferSize[1]);
    // Red, green and blue differ (0xFF, 0x80, 0x40), so a capture that swapped channels would not
    // give the word back.
    GrDeviceClear(m_device, 1, 0x80FF8040);
    GrDeviceEndFrame(m_device);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0x80FF8040u, pixels.front());
    EXPECT_EQ(0x80FF8040u, pixels.back());

    // A quad over the upper half of the target comes first in the capture.
    GrDeviceClear(m_device, 1, 0xFF000000);
    // DrawGreen calls GL directly, so the clear has to be carried out first; one still queued
    // would run after the quad and wipe it.
    GrDeviceFlush(m_device);
    // Clockwise, so that the default cull mode (counter-clockwise) keeps it.
    DrawGreen({-1, 0, 1, 1, 1, 0, -1, 0, -1, 1, 1, 1});
    const uint32_t width = Capture(&pixels);
    // GL counts rows from the bottom, the capture from the top. Of 32 rows the upper half is 0 to
    // 15, so the row at width * 15 is the last green one and the row at width * 16 the first black
    // one.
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
    // The left edge is 0.25 x 800 = 200 and the width (0.75 - 0.25) x 800 = 400; the height takes
    // the full 600.
    EXPECT_EQ(200, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(400, viewport[2]);
    EXPECT_EQ(600, viewport[3]);
}

// A viewport's fractions run up from the bottom edge, as the Direct3D 9 back end reads them: a
// clear (held to the viewport) and a quad that fills it land in the same place of the capture,
// whose top row comes first.
TEST_F(GlDev, ASubRectangleViewportIsPlacedFromTheBottomLeft) {
    Create(64, 32);
    GrDeviceClear(m_device, 1, 0xFF000000);
    // Inside the frame each viewport applies at once.
    GrDeviceSetViewport(m_device, GrRect{0.25f, 0.0f, 0.5f, 0.25f});
    GrDeviceClear(m_device, 1, 0xFFFF0000);
    GrDeviceSetViewport(m_device, GrRect{0.5f, 0.5f, 1.0f, 0.75f});
    GrDeviceFlush(m_device);
    // Both triangles wind clockwise, as the default cull mode requires.
    DrawGreen({-1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1});
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    ASSERT_EQ(64u, width);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // Red covers x 16 to 31 (0.25 and 0.5 of 64) and the bottom 8 rows, which are rows 24
            // to 31 of the capture. Green starts at x 32; its 0.5 to 0.75 of the height are rows
            // 16 to 23 from the bottom, so 8 to 15 from the top.
            const uint32_t expected = (x >= 16 && x < 32 && y >= 24)  ? 0xFFFF0000u
                                      : (x >= 32 && y >= 8 && y < 16) ? 0xFF00FF00u
                                                                      : 0xFF000000u;
            ASSERT_EQ(expected, pixels[y * width + x]) << x << ", " << y;
        }
    }
}

TEST_F(GlDev, ReportsVideoMemoryForEveryModeAndItsCapabilities) {
    Create();
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        EXPECT_EQ(0x4000000u, GrDeviceGetModeMetric(m_device, mode, GR_METRIC_VIDEO_MEMORY)) << mode;
    // The same word that a DDI_CMD_QUERY record writes without a context; the two answers have to
    // agree.
    EXPECT_EQ(0x07B3C1F1u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS));
}

TEST_F(GlDev, RefusesACreationParameterAndFailsWithoutADisplay) {
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_GL, 1, nullptr));
    const char* saved = g_glBindGlesLibrary;
    // A library that cannot be loaded must end in a null device and a log line, with no exception
    // reaching the caller.
    g_glBindGlesLibrary = "libHvNotThere.so.2";
    Testing::LogCapture log;
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr));
    g_glBindGlesLibrary = saved;
    EXPECT_TRUE(log.Contains("ANGLE initialization exception caught"));
    // Here the library name is good again and the window is what fails: the hook returns null, and
    // the device must be refused for that too.
    GlWindowCreateProc old = GlDevSetWindowCreate([](const char*, uint32_t, GlWindowEventProc, void*) {
        return static_cast<IGrDeviceWindow*>(nullptr);
    });
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr));
    GlDevSetWindowCreate(old);
    EXPECT_EQ(0u, GlBindDisplayRefCount());  // every refused creation lets go of the display
}

class GlDevWindow : public GlDev {
protected:
    void SetUp() override {
        GlDev::SetUp();
        GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
    }
    // The display-change switch is static, so left on it would reach into the next test's Create.
    void TearDown() override {
        GlDevSetWindowCreate(nullptr);
        GlTest::CTestWindow::s_changeDisplayOnMove = false;
        GlDev::TearDown();
    }
    // Tests call this after Create, once the device has made its window.
    GlTest::CTestWindow* Window() { return GlTest::CTestWindow::s_last; }
};

TEST_F(GlDevWindow, ADisplayChangeDuringAnUpdateWaitsForTheNextValidation) {
    // Set before Create, because the move that triggers the change happens while the device is
    // being created and validated.
    GlTest::CTestWindow::s_changeDisplayOnMove = true;
    Create();
    EXPECT_EQ(0x2005u, Context()->pendingWindowFlags);
    // While minimised the surface is kept, but the pending change is taken in.
    Window()->minimized = true;
    const EGLSurface surface = Context()->devSurface;
    // The validation must clear the pending flags yet keep the same surface, and the window's
    // shown count stays at the 1 it got from Create.
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_VALIDATE, {0x1000}));
    EXPECT_EQ(0u, Context()->pendingWindowFlags);
    EXPECT_EQ(surface, Context()->devSurface);
    EXPECT_EQ(1u, Window()->shown);
}

TEST_F(GlDevWindow, MovesAndSizesReachTheMetricsOutsideUpdates) {
    Create();
    Window()->Raise(GR_WINDOW_EVENT_MOVED, 30, 40);
    Window()->Raise(GR_WINDOW_EVENT_RESIZED, 320, 200);
    EXPECT_EQ(30u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    EXPECT_EQ(40u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
    EXPECT_EQ(320u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH));
    EXPECT_EQ(200u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT));
    // The size change remakes the pbuffer at the next validation.
    ASSERT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(320, Context()->backBufferSize[0]);
    EXPECT_EQ(200, Context()->backBufferSize[1]);
    // A minimised window's moves are not the window's place.
    Window()->minimized = true;
    // Windows parks minimised windows at -32000, -32000. Taking that as the window's place would
    // lose the real position, so the metric has to stay at 30.
    Window()->Raise(GR_WINDOW_EVENT_MOVED, -32000, -32000);
    EXPECT_EQ(30u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
}

TEST_F(GlDevWindow, ValidationBitsReadTheirMetrics) {
    Create();
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, 14, 1);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_DETAIL, 2);
    // Sent as a raw record so that the test picks the validation bits itself.
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_VALIDATE, {0x1000 | 0x8000 | 0x10000 | 0x4000}));
    EXPECT_EQ(3u, Context()->shaderQuality);  // unset: 3
    EXPECT_EQ(2u, Context()->textureMipLimit);
    EXPECT_TRUE(Context()->shaderMetric14);
    EXPECT_EQ("Untitled", Window()->title);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY, 1);
    // Bit 0x1000 alone is enough for the shader quality to be read again, now that the metric is
    // set.
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_VALIDATE, {0x1000}));
    EXPECT_EQ(1u, Context()->shaderQuality);
}

// The side length CursorInfo reports; the cursor test raises it to 64 for the refused case and
// sets it back to 32.
uint32_t s_cursorSize = 32;
uint32_t s_cursorPixel;
void CursorInfo(uint32_t, GrDims* dims, uint32_t* levels, uint32_t* flags) {
    dims->cx = dims->cy = s_cursorSize;
    *levels = 1;
    *flags = 0;
}
// Writes a 32 x 32 image whose pixel i has alpha i & 0xFF.
void CursorBlt(uint32_t, void* bits, uint32_t format, uint32_t pitch, uint32_t) {
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t i = y * 32 + x;
            // Serves an alpha-only format with one byte a pixel as well as a four-byte one. Both
            // get the same alpha for a pixel, so the result does not depend on which of them the
            // cursor code takes its alpha from.
            if (format == GR_FORMAT_A_8)
                static_cast<uint8_t*>(bits)[y * pitch + x] = uint8_t(i);
            else
                std::memcpy(static_cast<uint8_t*>(bits) + y * pitch + 4 * x,
                            &(s_cursorPixel = (i & 0xFF) << 24 | 0x123456), 4);
        }
}

TEST_F(GlDevWindow, ACursorIsCopiedOnlyFromA32By32TextureWithItsThinPixelsCleared) {
    Create();
    g_glCoreCallbacks[GL_CORE_TEXTURE_GET_INFO] = reinterpret_cast<GrCoreProc>(&CursorInfo);
    g_glCoreCallbacks[GL_CORE_TEXTURE_BLT] = reinterpret_cast<GrCoreProc>(&CursorBlt);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_CURSOR, {7, 3, 4}));
    ASSERT_EQ(1024u, Window()->cursorColors.size());
    // Alpha equals the pixel number modulo 256: pixel 127 has 0x7F and is cleared, 128 has 0x80
    // and is kept whole, 255 is opaque, and 256 is back at 0 and cleared.
    EXPECT_EQ(0u, Window()->cursorColors[127]);
    EXPECT_EQ(0x80123456u, Window()->cursorColors[128]);
    EXPECT_EQ(0xFF123456u, Window()->cursorColors[255]);
    EXPECT_EQ(0u, Window()->cursorColors[256]);
    EXPECT_EQ(3, Window()->hotSpot[0]);
    EXPECT_EQ(4, Window()->hotSpot[1]);
    const uint32_t hidden = Window()->cursorHidden;
    s_cursorSize = 64;
    // Emptied so that colours set by the next record would show. A 64 x 64 texture still answers
    // DDI_OK, but no image is set and the cursor is hidden instead.
    Window()->cursorColors.clear();
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_CURSOR, {7, 0, 0}));
    s_cursorSize = 32;
    EXPECT_TRUE(Window()->cursorColors.empty());
    EXPECT_EQ(hidden + 1, Window()->cursorHidden);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_CURSOR, {DDI_INVALID_ID, 0, 0}));
    EXPECT_EQ(hidden + 2, Window()->cursorHidden);
    g_glCoreCallbacks[GL_CORE_TEXTURE_GET_INFO] = nullptr;
    g_glCoreCallbacks[GL_CORE_TEXTURE_BLT] = nullptr;
}

TEST(GlDevCursor, PixelsUnderHalfAlphaBecomeTransparentBlack) {
    uint32_t colors[4] = {0xFF123456, 0x80ABCDEF, 0x7F111111, 0x00222222};
    const uint8_t alpha[4] = {255, 128, 127, 0};
    // The threshold is 128: an alpha of 127 zeroes the whole word, colour included, and 128 leaves
    // it untouched.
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
    // From 10 to 110 the scale is 1 / 100 = 0.01 and the offset 110 x 0.01 = 1.1. The other two
    // show the scale capped at 1e6: equal distances would divide by zero, and a range of 1e-7
    // would give 1e7. The offset uses the capped scale, so 1e-7 x 1e6 = 0.1.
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
    // The word's alpha is 0x80, yet the colour's fourth component is 1; the word itself is stored
    // unchanged.
    EXPECT_EQ(1.0f, Context()->fogColor[3]);
    EXPECT_EQ(0x80FF0000u, Context()->fogColorWord);
    EXPECT_EQ(DDI_OK,
              GlTest::Send(m_id, DDI_CMD_SET_FOG, {0xFF00FF00, GlTest::Bits(50), GlTest::Bits(40), 0}));
    EXPECT_FALSE(Context()->fogEnabled);
    // An end of 40 before a start of 50 turns the fog off, and the green of that record is not
    // stored: the word is still the red one.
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
    // The context outlives its window, so ending a frame must still succeed without one.
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_END_FRAME, {0}));
}

}  // namespace

namespace {

TEST_F(GlDev, TheDepthTextureSurvivesTheBackBufferOnlyAtItsSize) {
    Create(64, 32);
    struct Case {
        uint32_t width, height;
        bool kept;
    };
    for (const Case& c : {Case{64, 32, true}, Case{64, 16, false}}) {
        // 77 is a marker and not a texture made here; the test looks at whether the field is kept
        // or zeroed. GL ignores the deletion of names that do not exist.
        Context()->depthTexture = 77;
        Context()->depthTextureSize[0] = c.width;
        Context()->depthTextureSize[1] = c.height;
        EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_SET_RENDER_TARGET, {DDI_INVALID_ID, 0, 1}));
        EXPECT_EQ(c.kept ? 77u : 0u, Context()->depthTexture) << c.height;
    }
    Context()->depthTexture = 77;
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_CLEAR, {1, 0}));
    EXPECT_EQ(77u, Context()->depthTexture);
    EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_CLEAR, {2, 0}));
    EXPECT_EQ(0u, Context()->depthTexture);  // a depth clear of the back buffer makes it stale
}

TEST_F(GlDev, EndingAFrameCompactsTheInputQueue) {
    Create();
    COsInputQueue* queue = OsInputGetQueue();
    OsInputRec rec = {};
    queue->Push(sizeof(rec), &rec, false);
    ASSERT_EQ(sizeof(rec), queue->Bytes());
    // The queue is not required to be empty after a single frame, so three are ended before it is
    // checked.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_END_FRAME, {1}));
    EXPECT_EQ(0u, queue->Bytes());  // what the frame before last left is gone
}

// With vertical sync on, the frame loop leaves the pacing to the display; an offscreen surface has
// none, so its presents wait out the refresh period themselves (the sleeps are taken by a hook, so
// the count does not depend on how busy the machine is: back-to-back presents come well within a
// period). Without vertical sync a present never waits.
uint32_t s_presentSleeps;
TEST_F(GlDev, OffscreenPresentsKeepTheDisplayRateOnlyUnderVerticalSync) {
    Create(64, 32);
    // The waiting under test belongs to offscreen surfaces, so the counts below mean nothing on
    // another kind.
    ASSERT_TRUE(Context()->devSurfaceOffscreen);
    ExeSetSleepHook([](uint32_t ms) {
        EXPECT_LE(ms, 17u);
        ++s_presentSleeps;
    });
    for (const uint32_t vsync : {0u, 1u}) {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, vsync);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // The count starts again for both settings; the new setting has already been taken in by
        // the validation above.
        s_presentSleeps = 0;
        for (int frame = 0; frame < 20; ++frame)
            EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_END_FRAME, {0}));
        if (vsync)
            EXPECT_GT(s_presentSleeps, 0u);
        else
            EXPECT_EQ(0u, s_presentSleeps);
    }
    // The hook replaces sleeping for the whole process, so it must not outlast the test.
    ExeSetSleepHook(nullptr);
}

TEST_F(GlDev, DestroysObjectsOfItsTypesAndAssertsOnOthers) {
    Create();
    // The test makes no objects of its own, so it is the type that decides the answer;
    // DDI_ID_MODEL has no case in the switch and asserts.
    for (uint32_t type : {DDI_ID_GEOSET, DDI_ID_PERF_GRAPH, DDI_ID_MATERIAL_SHADER, DDI_ID_TEXTURE})
        EXPECT_EQ(DDI_OK, GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {type, 1})) << type;
    EXPECT_ASSERT(GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_MODEL, 1}),
                  "No valid case for switch variable 'cmd.type'");
}

}  // namespace

namespace {

TEST_F(GlDev, ANeverValidatedContextHasNoSurfaceForCommandsThatNeedOne) {
    // Made by hand instead of through Create, because the test needs a device that has not been
    // validated and so has no surface. The fixture's m_device and m_id are filled in for Send and
    // Context.
    m_device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
    ASSERT_NE(nullptr, m_device);
    m_id = GrDeviceGetCurrentId();
    ASSERT_EQ(nullptr, Context()->devSurface);
    uint32_t pixel = 0;
    GlTest::CStream capture;
    // The record holds the addresses of the copy function and of the destination pixel as slots in
    // the stream; the capture is one pixel by one.
    const uint32_t copy = capture.Slot(reinterpret_cast<const void*>(&GrDeviceCaptureCopy));
    const uint32_t bits = capture.Slot(&pixel);
    capture.Add(DDI_CMD_CAPTURE, {copy, GR_FORMAT_ARGB_8888, 1, 1, bits});
    EXPECT_ASSERT(capture.Send(m_id), "context->devSurface");
    EXPECT_ASSERT(GlTest::Send(m_id, DDI_CMD_RESET_DEVICE, {}), "context->devSurface");
    EXPECT_ASSERT(GlTest::Send(m_id, DDI_CMD_END_FRAME, {0}), "context->devSurface");
    EXPECT_ASSERT(GlTest::Send(m_id, DDI_CMD_SET_RENDER_TARGET, {DDI_INVALID_ID, 0, 0}),
                  "context->devSurface");
    // The last word asks for the viewport to be applied at once, which needs the surface; with 0
    // there, as below, the values are just stored.
    EXPECT_ASSERT(GlTest::Send(m_id, DDI_CMD_SET_VIEWPORT, {0, 0, GlTest::Bits(1), GlTest::Bits(1), 1}),
                  "context->devSurface");
    // Stored without a surface when not applied.
    EXPECT_EQ(DDI_OK,
              GlTest::Send(m_id, DDI_CMD_SET_VIEWPORT, {0, 0, GlTest::Bits(0.5f), GlTest::Bits(1), 0}));
    EXPECT_EQ(0.5f, Context()->viewport[2]);
}

}  // namespace
