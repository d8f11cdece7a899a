// The program's video on a virtual display for one test: DISPLAY and the X11 driver set, the
// video restarted there (windows of other tests may have started it on another driver) and shut
// at the end, before the display can go (losing the X server would end the process).
#pragma once

#include "Base/Os/Input/OsMsg.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace Testing {

class XvfbVideo {
public:
    // coreDpi: the DPI comes from the core protocol's screen size, which carries the server's
    // -dpi; its RandR output has no physical size.
    XvfbVideo(const XvfbDisplay& display, bool coreDpi) : m_display(display) {
        if (!display.Running()) {
            m_error = display.Error();
            return;
        }
        m_displayEnv = std::make_unique<EnvScope>("DISPLAY", display.Name().c_str());
        m_driverEnv = std::make_unique<EnvScope>("SDL_VIDEODRIVER", "x11");
        if (coreDpi)
            m_randrEnv = std::make_unique<EnvScope>("SDL_VIDEO_X11_XRANDR", "0");
        OsMsgStopVideo();
        LogCapture log;
        m_started = OsMsgStartVideo();
        if (!m_started)
            m_error = log.Lines().empty() ? "video did not start" : log.Lines().back().text;
    }
    ~XvfbVideo() {
        Pump();
        OsMsgStopVideo();
    }
    XvfbVideo(const XvfbVideo&) = delete;
    XvfbVideo& operator=(const XvfbVideo&) = delete;

    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }

    // Dispatches every waiting message; true when a quit message was among them.
    static bool Pump() {
        bool quit = false;
        OsMsg msg;
        while (OsMsgPeek(&msg, true)) {
            if (msg.message == WM_QUIT)
                quit = true;
            else
                OsMsgDispatch(msg);
        }
        return quit;
    }

    // Runs xdotool on the display once the windows' requests reached the server; a few tries, as
    // mapping a window goes at the server's pace.
    bool XdoTool(const std::string& arguments) const {
        const std::string command =
            "DISPLAY=" + m_display.Name() + " xdotool " + arguments + " >/dev/null 2>&1";
        for (int i = 0; i < 50; ++i) {
            Pump();
            if (std::system(command.c_str()) == 0)
                return true;
            OsMsgWait(20);
        }
        return false;
    }

private:
    const XvfbDisplay& m_display;
    std::unique_ptr<EnvScope> m_displayEnv;
    std::unique_ptr<EnvScope> m_driverEnv;
    std::unique_ptr<EnvScope> m_randrEnv;
    bool m_started = false;
    std::string m_error;
};

}  // namespace Testing
