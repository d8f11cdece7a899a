// A virtual X display for tests that need one: started on a free display number, stopped with
// the object. Tests that need it fail when it cannot start (its error says why).
#pragma once

#include <sys/types.h>
#include <string>

namespace Testing {

class XvfbDisplay {
public:
    // dpi 0 keeps a 640 x 480 screen at the server's default. With a DPI the screen is 1440 x 1440,
    // whose size in whole millimetres gives that DPI exactly (clients read it with the RandR
    // extension off). Waits for the server as long as Testing::PEER_WAIT_MS allows.
    explicit XvfbDisplay(unsigned dpi = 0) : XvfbDisplay(dpi ? 1440 : 640, dpi ? 1440 : 480, int(dpi)) {}
    // dpi 0 leaves the server's default.
    XvfbDisplay(int width, int height, int dpi);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Running() const { return m_pid > 0; }
    // Ends the server now: the display goes away under its clients.
    void Stop();
    const std::string& Name() const { return m_name; }  // ":N", for DISPLAY
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    std::string m_error;
};

}  // namespace Testing
