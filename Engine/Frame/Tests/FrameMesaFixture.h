// The frame system on a GL ES device on llvmpipe for tests that read back what was drawn: the
// device, a loop frame at a time, the captured back buffer and helpers to check it.
#pragma once

#include "Engine/Event/EvtGr.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Frame/Tests/FrameMissingArt.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/Waits.h"

#include <dlfcn.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace FrameMesaTesting {

// Writes a font file at path whose printable glyphs (0x21-0x7E) are solid blocks 8 wide and
// glyphHeight high, top rows above the base line, and loads it as font 0 with cells cellHeight
// high: every glyph drawn shows as a full block of the text's colour.
inline void LoadBlockFont(const std::string& path, uint32_t glyphHeight, uint32_t top, uint32_t cellHeight) {
    std::vector<uint8_t> records;
    const std::vector<uint8_t> block(8 * glyphHeight, 15);
    for (uint32_t code = 0x21; code < 0x7F; ++code)
        ASSERT_TRUE(FntEncodeGlyph(block.data(), 8, glyphHeight, top, &records));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
    const std::u16string file(path.begin(), path.end());
    const char16_t* names[1] = {file.c_str()};
    const FrameCharRange ranges[1] = {{0x21, 0x7F}};
    FrameFontLoad(0, 0, 0, 0, 16, cellHeight, 1, names, ranges, 0);
}

// The frame system started inside an interactive event context on a headless GL ES device.
class FrameMesaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::GrCoreResetForTest();
        FinishTextureWorkLeftBehind();
        FrameIdTableReset();
        FrameLoopReset();
        s_self = this;
        if (!s_egl)
            s_egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!s_gles)
            s_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(s_egl && s_gles) << "libEGL.so.1 and libGLESv2.so.2 must be installed";
        m_previous = GlDdiBind();
        GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
    }
    void TearDown() override {
        m_loop.EndAll();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        m_device = nullptr;
        FrameReleaseDeadIds();
        EXPECT_EQ(0u, FrameLiveCount());
        DdiBindBackEnd(GR_INTERFACE_GL, m_previous);
        EXPECT_EQ(0u, GlBindDisplayRefCount());
    }
    static void OnStart(const EvtHeader*, const void*) {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
        if (!device)
            return;
        s_self->m_device = device;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, s_self->m_width);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, s_self->m_height);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        if (!GrDeviceValidate(device))
            return;
        FrameInit(device);
        EvtRegister(
            EVENT_QUIT, [](const EvtHeader*, const void*) { FrameShutdown(); }, 1);
        s_self->m_started = true;
    }
    // Starts the frame system on a device of the size and hands it the size as the window would.
    void Start(uint32_t width = 128, uint32_t height = 96) {
        m_width = width;
        m_height = height;
        m_context = EvtContextCreateInteractive(OnStart, 0, nullptr, nullptr);
        m_loop.Run();
        ASSERT_TRUE(m_started);
        const uint32_t size[2] = {m_width, m_height};
        uint32_t stop = 0;
        const EvtHeader sizeHeader = {0, EVENT_CLIENT_SIZE, 8, &stop, nullptr};
        FrameClientSizeHandler(&sizeHeader, size);
    }
    // Runs one loop frame and reads the back buffer: ARGB words, top row first.
    void DrawFrame() {
        m_loop.clock.Advance(16);
        m_loop.Run();
        m_pixels.assign(size_t(m_width) * m_height, 0xCDCDCDCDu);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{m_width, m_height}, m_pixels.data());
    }
    // Runs loop frames until the picture shows what done looks for. Files and textures load on other
    // threads in their own time, which a loaded machine stretches far beyond any number of frames:
    // the bound is one only a hang outlasts.
    template <class Done>
    bool DrawUntil(Done done, uint32_t timeoutMs = Testing::PEER_WAIT_MS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            DrawFrame();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    uint32_t At(uint32_t x, uint32_t y) const { return m_pixels[size_t(y) * m_width + x]; }
    // The mouse moved to a point of the screen in frame units (y grows upwards), as the window
    // reports it.
    void MouseTo(float x, float y) {
        const Vec2 screen = FrameGetScreenRect();
        EvtMouse evt = {};
        evt.button = EVT_BUTTON_NONE;
        evt.x = x / screen.x;
        evt.y = y / screen.y;
        EvtDeliver(m_context, EVENT_MOUSE_MOVE, sizeof(evt), &evt, false, false, nullptr);
    }
    // Checks every pixel of the screen: those whose centres lie in one of the rectangles (frame
    // units) have its colour, the others the background. Later rectangles cover earlier ones.
    void ExpectPicture(const std::vector<std::pair<Rect, GrColor>>& rects, GrColor background) const {
        const Vec2 screen = FrameGetScreenRect();
        const float sx = float(m_width) / screen.x;
        const float sy = float(m_height) / screen.y;
        uint32_t wrong = 0;
        for (uint32_t row = 0; row < m_height; ++row) {
            for (uint32_t column = 0; column < m_width; ++column) {
                const float cx = float(column) + 0.5f, cy = float(m_height - 1 - row) + 0.5f;
                GrColor expected = background;
                for (const auto& [r, colour] : rects) {
                    if (cx > r.x0 * sx && cx < r.x1 * sx && cy > r.y0 * sy && cy < r.y1 * sy)
                        expected = colour;
                }
                if (At(column, row) != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << column << ", " << row << " is " << std::hex
                                  << At(column, row) << ", not " << expected;
            }
        }
        EXPECT_EQ(0u, wrong) << "pixels off the picture";
    }
    // The pixel holding a point of the screen in frame units (y grows upwards).
    uint32_t AtPoint(float x, float y) const {
        const Vec2 screen = FrameGetScreenRect();
        const auto column = uint32_t(x * float(m_width) / screen.x);
        const auto row = uint32_t(y * float(m_height) / screen.y);
        return At(column, m_height - 1 - row);
    }
    // Checks that every pixel whose centre lies inside the rectangle (frame units) has the colour
    // and every other one inside `around` the background. Frame rectangles snap to whole pixels,
    // so no centre is in doubt.
    void ExpectRectangle(const Rect& rect, uint32_t colour, uint32_t background, Rect around = {}) const {
        const Vec2 screen = FrameGetScreenRect();
        if (around.x1 <= around.x0)
            around = {0, 0, screen.x, screen.y};
        const float sx = float(m_width) / screen.x;
        const float sy = float(m_height) / screen.y;
        const float x0 = rect.x0 * sx, x1 = rect.x1 * sx, y0 = rect.y0 * sy, y1 = rect.y1 * sy;
        uint32_t inside = 0, wrong = 0;
        for (uint32_t row = 0; row < m_height; ++row) {
            for (uint32_t column = 0; column < m_width; ++column) {
                const float cx = float(column) + 0.5f, cy = float(m_height - 1 - row) + 0.5f;
                const bool in = cx > x0 && cx < x1 && cy > y0 && cy < y1;
                const bool out = !in && cx > around.x0 * sx + 0.5f && cx < around.x1 * sx - 0.5f &&
                                 cy > around.y0 * sy + 0.5f && cy < around.y1 * sy - 0.5f;
                const uint32_t pixel = At(column, row);
                inside += in;
                if ((in && pixel != colour) || (out && pixel != background))
                    ++wrong;
            }
        }
        EXPECT_GT(inside, 0u);
        EXPECT_EQ(0u, wrong) << "pixels off the rectangle {" << rect.x0 << ", " << rect.y0 << ", " << rect.x1
                             << ", " << rect.y1 << "}";
    }
    // A frame filled with one colour at a place of its parent.
    HFrame Coloured(HFrame parent, uint32_t styles, GrColor colour, const Vec2& position, const Vec2& size);
    // A frame under all others covering the screen in one colour: the known background, drawn
    // afresh each frame (the device never clears colour).
    HFrame Background(GrColor colour) { return Coloured(0, 0, colour, {0, 0}, FrameGetScreenRect()); }

    static inline FrameMesaTest* s_self;
    static inline void* s_egl;
    static inline void* s_gles;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
    EvtTesting::CEvtTestLoop m_loop;
    CEvtContext* m_context = nullptr;
    GlExecuteProc m_previous = nullptr;
    HGrDevice m_device = nullptr;
    bool m_started = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// Each frame fills its client rectangle with its colour on layer 1, through the default models.
inline std::map<HFrame, GrColor> s_mesaColours;
inline uint32_t MesaColourFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params->layers & 2) {
            const HGrMaterial material = FrameColorMaterial(s_mesaColours[hdr.frameId]);
            HGrModel model = FrameModelRect({0, 0, params->width, params->height}, {0, 0}, {1, 1}, material);
            HandleClose(reinterpret_cast<HandleRec*>(material));
            FrameContentAddModels(hdr.frameId, 1, &model, 1, true);
        }
    }
    return FrameDefProc(hdr, data, out);
}

inline HFrame FrameMesaTest::Coloured(HFrame parent, uint32_t styles, GrColor colour, const Vec2& position,
                                      const Vec2& size) {
    const HFrame frame = FrameCreate(parent, styles, 1, MesaColourFrameProc, nullptr, nullptr);
    s_mesaColours[frame] = colour;
    FrameSetRect(frame, position, size);
    return frame;
}

}  // namespace FrameMesaTesting
