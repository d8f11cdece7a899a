// A window's pixels as the X server holds them, read in the test's own process over one
// connection to the display: the capture a test polls for while a program draws, without starting
// a program for each look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class XWindowCapture {
public:
    // display: ":N". Connects on the first capture.
    explicit XWindowCapture(std::string display) : m_display(std::move(display)) {}
    ~XWindowCapture();
    XWindowCapture(const XWindowCapture&) = delete;
    XWindowCapture& operator=(const XWindowCapture&) = delete;

    // The window (its id in decimal, as xdotool prints it) as width x height RGB bytes, top row
    // first; false, with the reason in Error(), when the display or the window cannot be read.
    bool Capture(const std::string& window, int* width, int* height, std::vector<uint8_t>* rgb);
    const std::string& Error() const { return m_error; }

private:
    std::string m_display;
    void* m_connection = nullptr;
    std::string m_error;
};

}  // namespace Testing
