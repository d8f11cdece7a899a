/*
 * Reads a window's image over a display connection that the first capture opens and later ones
 * reuse, then unpacks each pixel into three bytes. The channel layout comes from the image's own
 * masks, so different pixel formats give the same RGB output. Errors reach the capture through a
 * file-wide variable and a process-wide handler, so captures must not overlap across threads.
 */
#include "Testing/XWindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace Testing {

namespace {

// X errors of a capture (a window gone or not mapped yet) fail the capture instead of ending the
// process, as the library's own handler would.
int s_xError;
int OnXError(Display*, XErrorEvent* event) {
    s_xError = event->error_code;
    return 0;
}

// The shift that brings a channel's mask down to its lowest bit, and the channel's width.
void MaskShape(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // For mask 0xF800 this loop counts a shift of 11 and the next one a width of 5.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

uint8_t Channel(unsigned long pixel, int shift, int bits) {
    if (!bits)
        return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    // Wide channels keep their top 8 bits; narrow ones are stretched so that full scale stays 255:
    // in 5 bits, 31 gives 255 and 16 gives 131.
    return bits >= 8 ? uint8_t(value >> (bits - 8)) : uint8_t(value * 255 / ((1ul << bits) - 1));
}

}  // namespace

XWindowCapture::~XWindowCapture() {
    if (m_connection)
        XCloseDisplay(static_cast<Display*>(m_connection));
}

bool XWindowCapture::Capture(const std::string& window, int* width, int* height, std::vector<uint8_t>* rgb) {
    if (!m_connection) {
        m_connection = XOpenDisplay(m_display.c_str());
        if (!m_connection) {
            m_error = "cannot open the display " + m_display;
            return false;
        }
    }
    Display* x = static_cast<Display*>(m_connection);
    char* end = nullptr;
    const unsigned long id = strtoul(window.c_str(), &end, 10);
    if (window.empty() || *end || !id) {
        m_error = "no window id in '" + window + "'";
        return false;
    }
    // Errors of earlier requests go to the previous handler, not to this capture.
    XSync(x, False);
    s_xError = 0;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(OnXError);
    XWindowAttributes attributes = {};
    XImage* image = nullptr;
    if (XGetWindowAttributes(x, Window(id), &attributes) && attributes.map_state == IsViewable)
        image = XGetImage(x, Window(id), 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                          AllPlanes, ZPixmap);
    // Waits until the server has answered everything, so that no error of these requests arrives
    // after the old handler is back.
    XSync(x, False);
    XSetErrorHandler(previous);
    if (!image) {
        m_error =
            s_xError ? "X error " + std::to_string(s_xError) : std::string("the window is not viewable");
        return false;
    }
    int shifts[3], bits[3];
    MaskShape(image->red_mask, &shifts[0], &bits[0]);
    MaskShape(image->green_mask, &shifts[1], &bits[1]);
    MaskShape(image->blue_mask, &shifts[2], &bits[2]);
    *width = image->width;
    *height = image->height;
    // Rows are packed without padding, whatever the image's own line stride.
    rgb->resize(size_t(image->width) * size_t(image->height) * 3);
    uint8_t* out = rgb->data();
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            for (int c = 0; c < 3; ++c)
                *out++ = Channel(pixel, shifts[c], bits[c]);
        }
    XDestroyImage(image);
    return true;
}

}  // namespace Testing
