// The alert box's controls: a filled background, a static text, a push button and a link, drawn
// in software into a dialog window's 24-bit pixel surface. Rectangles are in the window's logical
// units, scaled to the surface's pixels; colours are 0xAARRGGBB and every primitive blends by
// their alpha. Texts are UTF-8 byte strings.
#pragma once

#include <cstdint>

class OsWindow;

// Control flags.
constexpr uint32_t ALERT_FLAG_ACTIVATE = 0x01;  // keys press it
constexpr uint32_t ALERT_FLAG_DEFAULT = 0x04;   // the default button
constexpr uint32_t ALERT_FLAG_HOVER = 0x08;     // reacts to hovering
constexpr uint32_t ALERT_FLAG_TABSTOP = 0x10;   // takes the keyboard focus
constexpr uint32_t ALERT_FLAG_FRAMED = 0x20;    // highlighted with the default frame
constexpr uint32_t ALERT_FLAG_PRESSED = 0x40;
constexpr uint32_t ALERT_FLAG_FOCUSED = 0x80;
constexpr uint32_t ALERT_FLAG_HOVERED = 0x100;

// Button styles.
constexpr uint32_t ALERT_BUTTON_DEFAULT = 4;
constexpr uint32_t ALERT_BUTTON_PLAIN = 2;

// Text format flags: alignment as the window's text flags, 0x10 wraps, 0x20 bold, 0x40
// underlined, 0x80 the middle height, 0x100 the largest.
constexpr uint32_t ALERT_TEXT_WRAP = 0x10;
constexpr uint32_t ALERT_TEXT_BOLD = 0x20;
constexpr uint32_t ALERT_TEXT_UNDERLINE = 0x40;
constexpr uint32_t ALERT_TEXT_MEDIUM = 0x80;
constexpr uint32_t ALERT_TEXT_LARGE = 0x100;

constexpr uint32_t ALERT_FONT_HEIGHTS = 3;
constexpr uint32_t ALERT_FONT_STYLES = 3;
constexpr uint32_t ALERT_FONTS = ALERT_FONT_HEIGHTS * ALERT_FONT_STYLES;
// Character heights of the three rows, as fonts are asked for.
constexpr int32_t ALERT_FONT_HEIGHT[ALERT_FONT_HEIGHTS] = {-15, -18, -22};

struct AlertRect {
    int32_t x0, y0, x1, y1;
};

// What a control draws on: the surface, its size in pixels and logical units, and the window
// with its fonts (null: texts are not drawn).
struct AlertSurface {
    uint8_t* pixels;
    uint32_t pixelWidth, pixelHeight;
    uint32_t logicalWidth, logicalHeight;
    OsWindow* window;
    const uint32_t* fonts;  // ALERT_FONTS window font indices
};

class AlertCtl {
public:
    virtual ~AlertCtl();
    virtual void Draw(AlertSurface& surface) = 0;

    // flags = (bits & mask) | (flags & ~mask); returns bits & mask.
    uint32_t SetFlags(uint32_t bits, uint32_t mask);
    int32_t Width() const { return m_rect.x1 - m_rect.x0; }
    int32_t Height() const { return m_rect.y1 - m_rect.y0; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= m_rect.x0 && x < m_rect.x1 && y >= m_rect.y0 && y < m_rect.y1;
    }

    char* m_text = nullptr;
    uint32_t m_textBytes = 0;
    uint32_t m_flags = 0;
    uint32_t m_id = 0;
    AlertRect m_rect = {};
    uint32_t m_color1 = 0;
    uint32_t m_color2 = 0;
    uint32_t m_format = 0;

protected:
    AlertCtl(uint32_t id, const AlertRect& rect, uint32_t color1, uint32_t color2, const char* text);
};

AlertCtl* AlertCtlCreateBackground(uint32_t id, const AlertRect& rect, uint32_t fill);
AlertCtl* AlertCtlCreateText(uint32_t id, const AlertRect& rect, uint32_t color, uint32_t format,
                             const char* text);
AlertCtl* AlertCtlCreateButton(uint32_t id, const AlertRect& rect, uint32_t face, uint32_t captionColor,
                               uint32_t style, const char* caption);
AlertCtl* AlertCtlCreateLink(uint32_t id, const AlertRect& rect, uint32_t normalColor, uint32_t hoverColor,
                             uint32_t format, const char* text);

// ---- Drawing primitives ----
// Each channel becomes (colour x a + pixel x (255 - a) + 128) / 255; pixel is blue, green, red.
void AlertBlendPixel(uint8_t* pixel, uint32_t colour);
void AlertFillRect(AlertSurface& surface, uint32_t colour, const AlertRect& rect);
void AlertFrameRect(AlertSurface& surface, uint32_t colour, const AlertRect& rect, int32_t thickness);
void AlertDottedRect(AlertSurface& surface, uint32_t colour, const AlertRect& rect);
void AlertBevelRect(AlertSurface& surface, uint32_t face, const AlertRect& rect, int32_t lightWidth,
                    int32_t darkWidth, int32_t lightDelta, int32_t darkDelta);
void AlertDrawText(AlertSurface& surface, uint32_t colour, const AlertRect& rect, uint32_t format,
                   const char* text);
// The font of a format: row (height) x 3 + column (style).
uint32_t AlertFontIndex(uint32_t format);
// A colour with every channel moved by delta and clamped to 0..255; alpha kept.
uint32_t AlertShade(uint32_t colour, int32_t delta);
