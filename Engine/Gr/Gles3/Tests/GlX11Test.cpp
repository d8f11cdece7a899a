// The device on an X11 display under Xvfb: the display comes from the window system's
// connection and the surface is the device window's own native window.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Testing/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

class GlX11 : public GlTest::GlDeviceTest {
protected:
    void TearDown() override {
        GlTest::GlDeviceTest::TearDown();
        GlDevSetWindowCreate(nullptr);
        GlTest::CTestWindow::s_handle = nullptr;
        GlBindSetNativeDisplay(nullptr);
        if (m_display) {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    std::unique_ptr<Testing::XvfbDisplay> m_xvfb;  // outlives the device and the connection
    Display* m_display = nullptr;
    Window m_window = 0;
};

TEST_F(GlX11, CreatesValidatesClearsCapturesAndPresentsInAnXWindow) {
    m_xvfb = std::make_unique<Testing::XvfbDisplay>();
    ASSERT_TRUE(m_xvfb->Running()) << m_xvfb->Error();
    m_display = XOpenDisplay(m_xvfb->Name().c_str());
    ASSERT_NE(nullptr, m_display);
    // A window of the 32-bit visual, which the configurations with alpha render to.
    XVisualInfo info;
    ASSERT_TRUE(XMatchVisualInfo(m_display, DefaultScreen(m_display), 32, TrueColor, &info) ||
                XMatchVisualInfo(m_display, DefaultScreen(m_display), 24, TrueColor, &info));
    XSetWindowAttributes attributes = {};
    attributes.colormap = XCreateColormap(m_display, DefaultRootWindow(m_display), info.visual, AllocNone);
    m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64, 32, 0, info.depth,
                             InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XMapWindow(m_display, m_window);
    XSync(m_display, False);

    GlBindSetNativeDisplay(m_display);
    GlTest::CTestWindow::s_handle = reinterpret_cast<void*>(uintptr_t(m_window));
    GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
    Create(64, 32);
    EXPECT_EQ(64, Context()->backBufferSize[0]);
    EXPECT_EQ(32, Context()->backBufferSize[1]);
    GrDeviceClear(m_device, 1, 0xFF20A0E0);
    std::vector<uint32_t> pixels;
    Capture(&pixels);
    EXPECT_EQ(0xFF20A0E0u, pixels.front());
    EXPECT_EQ(0xFF20A0E0u, pixels.back());
    const uint32_t frames = Context()->frameCount;
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(frames + 1, Context()->frameCount);
    XFreeColormap(m_display, attributes.colormap);
}

}  // namespace
