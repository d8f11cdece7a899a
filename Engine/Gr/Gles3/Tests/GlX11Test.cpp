// The device in the graphics core's own device window on an X11 display under Xvfb: the EGL
// display comes from the window system's connection and the surface is the window's X11 window.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/XvfbVideo.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

namespace {

class GlX11 : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlTest::GlDeviceTest::SetUp();
        m_xvfb = std::make_unique<Testing::XvfbDisplay>();
        m_video = std::make_unique<Testing::XvfbVideo>(*m_xvfb, false);
        ASSERT_TRUE(m_video->Started()) << m_video->Error();
        GlBindSetNativeDisplay(OsMsgGetNativeDisplay());
        GlDevSetWindowCreate(nullptr);
    }
    void TearDown() override {
        GlTest::GlDeviceTest::TearDown();
        GlBindSetNativeDisplay(nullptr);
        m_video.reset();  // before the display goes
        m_xvfb.reset();
    }
    HOsWnd DeviceWindow() { return static_cast<HOsWnd>(Context()->devWindow->Handle()); }

    std::unique_ptr<Testing::XvfbDisplay> m_xvfb;
    std::unique_ptr<Testing::XvfbVideo> m_video;
};

TEST_F(GlX11, DrawsIntoTheDeviceWindowsOwnXWindow) {
    ASSERT_NE(nullptr, GlBindNativeDisplay());
    Create(64, 32);
    void* connection = nullptr;
    uint64_t native = 0;
    ASSERT_TRUE(OsMsgGetNativeWindow(DeviceWindow(), &connection, &native));
    EXPECT_NE(0u, native);
    EXPECT_TRUE(GlDevNativeWindow(Context()->devWindow, &native));
    EXPECT_EQ(64, Context()->backBufferSize[0]);
    EXPECT_EQ(32, Context()->backBufferSize[1]);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(OsMsgGetClientSize(DeviceWindow(), &width, &height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(32, height);

    // A move made outside the program reaches the device's metrics through the window.
    GrDeviceClear(m_device, 1, 0xFF20A0E0);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0xFF20A0E0u, pixels.front());
    EXPECT_EQ(0xFF20A0E0u, pixels.back());
    const uint32_t frames = Context()->frameCount;
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(frames + 1, Context()->frameCount);
    // The frame reached the X window itself, as the window system holds it.
    Display* x = XOpenDisplay(m_xvfb->Name().c_str());
    ASSERT_NE(nullptr, x);
    XImage* image = XGetImage(x, Window(native), 0, 0, 64, 32, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0x20A0E0u, XGetPixel(image, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(0x20A0E0u, XGetPixel(image, 63, 31) & 0xFFFFFF);
    XDestroyImage(image);
    XCloseDisplay(x);
}

// A window surface is paced by the display: its presents take the swap interval that the vertical
// sync setting asks for, and a change of the setting reaches the next present. The offscreen
// surface paces itself instead and asks EGL for nothing.
TEST_F(GlX11, WindowPresentsTakeTheVerticalSyncSettingAsTheirSwapInterval) {
    Create(64, 32);
    ASSERT_FALSE(Context()->devSurfaceOffscreen);
    EXPECT_EQ(-1, Context()->swapInterval);
    Testing::LogCapture log;
    for (const uint32_t vsync : {1u, 0u, 1u}) {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, vsync);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        GrDeviceEndFrame(m_device);
        EXPECT_EQ(int32_t(vsync), Context()->swapInterval);
        EXPECT_FALSE(log.Contains("eglSwapInterval")) << vsync;
    }
}

// Under vertical sync a window whose display never waits (this virtual display has no refresh to
// wait for, whatever swap interval it takes) is seen so after 30 quick presents in a row, and from
// then on its presents keep the refresh rate themselves. A display that waits a period for each
// present, or vertical sync off, leaves the presents alone. The clock is the test's: each present
// takes the time the case says, so the machine's load cannot change the count.
TEST_F(GlX11, AWindowWhoseDisplayNeverWaitsIsPacedByItsPresents) {
    struct Case {
        uint32_t vsync;
        uint32_t presentMs;  // how long the display takes per present
        bool paced;
    };
    for (const Case c : {Case{1, 0, true}, Case{1, 11, true}, Case{1, 16, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "vsync " << c.vsync << ", " << c.presentMs << " ms a present");
        Testing::FakeClock clock;
        clock.HookSleep(true);
        Create(64, 32);
        ASSERT_FALSE(Context()->devSurfaceOffscreen);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, c.vsync);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        Testing::LogCapture log;
        const auto present = [&] {
            clock.Advance(c.presentMs);
            GrDeviceEndFrame(m_device);
        };
        // The first present has none before it to be quick after.
        for (int frame = 0; frame < 30; ++frame)
            present();
        EXPECT_FALSE(log.Contains("does not wait for its refresh"));
        EXPECT_EQ(0u, clock.SleepCount());
        present();
        EXPECT_EQ(c.paced, log.Contains("Graphics: the display does not wait for its refresh; presents "
                                        "keep 60 a second"));
        for (int frame = 0; frame < 10; ++frame)
            present();
        if (c.paced) {
            // Each present waits out the rest of the period (16.7 ms) after the one before.
            EXPECT_EQ(10u, clock.SleepCount());
            EXPECT_EQ(17u - c.presentMs, clock.LastSleepMs());
        } else {
            EXPECT_EQ(0u, clock.SleepCount());
        }
        CloseDevice();
    }
}

TEST_F(GlX11, AWindowOffTheDisplaysWindowSystemDrawsToAPbuffer) {
    // The display stays surfaceless: the device window is real, its surface a pbuffer.
    GlBindSetNativeDisplay(nullptr);
    Create(64, 32);
    uint64_t native = 0;
    EXPECT_FALSE(GlDevNativeWindow(Context()->devWindow, &native));
    EXPECT_NE(0u, OsMsgGetSystemId(DeviceWindow()));
    GrDeviceClear(m_device, 1, 0x80FF8040);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0x80FF8040u, pixels.front());
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 1);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(-1, Context()->swapInterval);
}

// An EGL display made on the window system's connection is ended before that connection is let
// go: a display left standing keeps the closed connection's state, and a connection opened later
// at the same address would be handed that display again (the next device's surface then draws
// through freed memory). Unbinding while a device holds the display ends it with that device; a
// device on the same connection afterwards gets a display made afresh.
TEST_F(GlX11, TheConnectionsEglDisplayEndsBeforeTheConnectionIsLetGo) {
    void* const connection = OsMsgGetNativeDisplay();
    const auto initialized = [](EGLDisplay display) {
        const bool up = g_gl.eglQueryString(display, EGL_VENDOR) != nullptr;
        if (!up) {
            EXPECT_EQ(EGL_NOT_INITIALIZED, g_gl.eglGetError());
        }
        return up;
    };

    // The device gone first, as the game's end has it: the unbinding ends the display.
    Create(64, 32);
    const EGLDisplay used = GlBindGetDisplay();
    CloseDevice();
    EXPECT_TRUE(initialized(used));
    GlBindSetNativeDisplay(nullptr);
    EXPECT_FALSE(initialized(used));

    // Held by a device while unbound: it ends as the device lets it go.
    GlBindSetNativeDisplay(connection);
    Create(64, 32);
    const EGLDisplay held = GlBindGetDisplay();
    ASSERT_TRUE(initialized(held));
    {
        Testing::LogCapture log;
        GlBindSetNativeDisplay(nullptr);
        EXPECT_TRUE(
            log.Contains("GLES binding: the window system's connection changes while 1 device(s) "
                         "hold its EGL display; it ends with the last of them"));
    }
    EXPECT_TRUE(initialized(held));
    CloseDevice();
    EXPECT_FALSE(initialized(held));

    // Held by none: it ends at once.
    GlBindSetNativeDisplay(connection);
    const EGLDisplay idle = GlBindGetDisplay();
    ASSERT_TRUE(initialized(idle));
    GlBindSetNativeDisplay(nullptr);
    EXPECT_FALSE(initialized(idle));

    // The same connection again: a device draws into its window through a display made afresh.
    GlBindSetNativeDisplay(connection);
    Create(64, 32);
    uint64_t native = 0;
    EXPECT_TRUE(GlDevNativeWindow(Context()->devWindow, &native));
    EXPECT_TRUE(initialized(GlBindGetDisplay()));
    GrDeviceClear(m_device, 1, 0xFF40C020);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0xFF40C020u, pixels.front());
}

}  // namespace
