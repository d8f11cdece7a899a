// Errors a real X server reports on the program's own connection: each is logged with its request
// and code, and the program goes on using the display.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Rtl/Log.h"
#include "Testing/LogCapture.h"
#include "Testing/OsInputTesting.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class XErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.Running()) << "no X display: " << m_display.Error();
        m_displayEnv = std::make_unique<Testing::EnvScope>("DISPLAY", m_display.Name().c_str());
        // The video an earlier test left running (on another driver) goes: this one runs on X.
        StopVideo();
        m_window = OsMsgCreateWindow("errors", 0, 0, 320, 240, Testing::InputDeviceProc, nullptr);
        ASSERT_NE(nullptr, m_window);
        uint64_t native = 0;
        ASSERT_TRUE(OsMsgGetNativeWindow(m_window, reinterpret_cast<void**>(&m_connection), &native));
        m_native = Window(native);
    }
    void TearDown() override {
        if (m_window)
            OsMsgFreeWindow(m_window);
        // The window's messages go with it, before the display does.
        OsMsg msg;
        while (OsMsgPeek(&msg, true))
            OsMsgDispatch(msg);
        Testing::DrainInputQueue();
        StopVideo();
    }
    static void StopVideo() {
        OsMsgStopVideo();
        while (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Testing::XvfbDisplay m_display;
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "x11"};
    std::unique_ptr<Testing::EnvScope> m_displayEnv;
    HOsWnd m_window = nullptr;
    Display* m_connection = nullptr;
    Window m_native = 0;
};

// Requests on a window id that names nothing, and a property of a type the server refuses: each
// error is one line with the request's number and the error's code and name; the connection goes
// on serving, and no error makes the display count as lost.
TEST_F(XErrors, ARefusedRequestIsLoggedAndTheProgramGoesOn) {
    constexpr Window NO_WINDOW = 0x7FFFFF0;
    struct Case {
        const char* what;
        std::function<void(Display*, Window)> request;
        unsigned request_code;
        unsigned error_code;
        const char* name;
    };
    const Case cases[] = {
        {"map", [](Display* d, Window) { XMapWindow(d, NO_WINDOW); }, X_MapWindow, BadWindow, "BadWindow"},
        {"move", [](Display* d, Window) { XMoveWindow(d, NO_WINDOW, 1, 2); }, X_ConfigureWindow, BadWindow,
         "BadWindow"},
        {"property",
         [](Display* d, Window w) {
             const unsigned char bytes[3] = {1, 2, 3};
             XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 7, PropModeReplace, bytes, 3);
         },
         X_ChangeProperty, BadValue, "BadValue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::LogCapture log;
        c.request(m_connection, m_native);
        XSync(m_connection, False);
        std::vector<Testing::LogLine> errors;
        for (const Testing::LogLine& line : log.Lines())
            if (line.severity == LOG_ERROR)
                errors.push_back(line);
        ASSERT_EQ(1u, errors.size());
        const std::string expected = "X error " + std::to_string(c.error_code) + " (" + c.name;
        EXPECT_EQ(0u, errors[0].text.find(expected)) << errors[0].text;
        EXPECT_NE(std::string::npos,
                  errors[0].text.find("on request " + std::to_string(c.request_code) + "."))
            << errors[0].text;
        EXPECT_FALSE(OsMsgIsDisplayLost());
    }
    // The connection still serves: a round trip answers, and the window is there to be asked about.
    XWindowAttributes attributes = {};
    EXPECT_NE(0, XGetWindowAttributes(m_connection, m_native, &attributes));
    EXPECT_EQ(320, attributes.width);
}

}  // namespace
