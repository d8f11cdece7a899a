// The alert box's four control kinds and the software primitives they draw with.
#include "Game/Alert/AlertCtl.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

// Draws the box's controls in software into a buffer of three bytes per pixel. Controls keep their
// rectangles in logical units; the fill, frame, bevel and dotted primitives turn them into pixels
// with ToPixels, clip them and blend. Text takes another path: AlertDrawText passes logical
// rectangles to the window's own text drawing and does nothing without a window. Draw reads
// m_flags and leaves them as they are, so the dialog must set them before it redraws. The
// AlertCtlCreate functions return objects made with new, which the caller has to delete.
int32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

struct PixelRect {
    int32_t x0, y0, x1, y1;
};

// Multiplies in 64 bits before dividing, so large sizes do not overflow and little precision is
// lost. In a 600 unit box drawn 900 pixels wide, 16 becomes 16 * 900 / 600 = 24.
int32_t ScaleX(const AlertSurface& s, int32_t x) {
    return int32_t(int64_t(x) * s.pixelWidth / s.logicalWidth);
}
int32_t ScaleY(const AlertSurface& s, int32_t y) {
    return int32_t(int64_t(y) * s.pixelHeight / s.logicalHeight);
}

// Edges are scaled, not widths, so two rectangles that share a logical edge also share the pixel
// edge, with no gap or overlap from rounding. The logical size must not be zero, as it is the
// divisor.
PixelRect ToPixels(const AlertSurface& s, const AlertRect& r) {
    ASSERT(s.logicalWidth && s.logicalHeight);
    return {ScaleX(s, r.x0), ScaleY(s, r.y0), ScaleX(s, r.x1), ScaleY(s, r.y1)};
}

// A width in logical units as pixels, never thinner than one.
int32_t Thickness(const AlertSurface& s, int32_t width) {
    // Uses the horizontal scale for both directions, so a border is equally thick on all sides. At
    // 300 pixels for 600 units a width of 1 scales to 0 and is raised to 1; a width of 0 stays 0.
    const int32_t pixels = ScaleX(s, width);
    return pixels > 0 ? pixels : (width > 0 ? 1 : 0);
}

// Takes the rectangle by value and clips it to the surface. One that is empty, reversed or wholly
// outside leaves the loops with nothing to do. Rows follow each other without padding, so a pixel
// starts at (y * pixelWidth + x) * 3.
void BlendPixels(AlertSurface& s, uint32_t colour, PixelRect r) {
    if (r.x0 < 0)
        r.x0 = 0;
    if (r.y0 < 0)
        r.y0 = 0;
    if (r.x1 > int32_t(s.pixelWidth))
        r.x1 = int32_t(s.pixelWidth);
    if (r.y1 > int32_t(s.pixelHeight))
        r.y1 = int32_t(s.pixelHeight);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x)
            AlertBlendPixel(s.pixels + (size_t(y) * s.pixelWidth + x) * 3, colour);
    }
}

void BlendOne(AlertSurface& s, uint32_t colour, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= int32_t(s.pixelWidth) || y >= int32_t(s.pixelHeight))
        return;
    AlertBlendPixel(s.pixels + (size_t(y) * s.pixelWidth + x) * 3, colour);
}

// The byte count includes the terminator. A null text gives a null copy and 0 bytes, while an
// empty text gives a real copy of 1 byte, so a non-null m_text may still have nothing to draw. The
// destructor of AlertCtl frees the copy.
char* CopyText(const char* text, uint32_t* bytes) {
    *bytes = 0;
    if (!text)
        return nullptr;
    *bytes = StrLenA(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(*bytes, 0, __FILE__, __LINE__));
    std::memcpy(copy, text, *bytes);
    return copy;
}

class Background : public AlertCtl {
public:
    Background(uint32_t id, const AlertRect& rect, uint32_t fill) : AlertCtl(id, rect, fill, 0, nullptr) {}
    void Draw(AlertSurface& s) override { AlertFillRect(s, m_color1, m_rect); }
};

class Text : public AlertCtl {
public:
    // A text needs just one colour, so m_color2 carries its format flags instead; Draw reads them
    // back from there.
    Text(uint32_t id, const AlertRect& rect, uint32_t color, uint32_t format, const char* text)
        : AlertCtl(id, rect, color, format, text) {}
    void Draw(AlertSurface& s) override {
        if (m_text)
            AlertDrawText(s, m_color1, m_rect, m_color2, m_text);
    }
};

class Link : public AlertCtl {
public:
    Link(uint32_t id, const AlertRect& rect, uint32_t normal, uint32_t hover, uint32_t format,
         const char* text)
        : AlertCtl(id, rect, normal, hover, text) {
        m_flags = ALERT_FLAG_ACTIVATE | ALERT_FLAG_HOVER | ALERT_FLAG_TABSTOP;
        // Here m_color2 is taken by the hover colour, so the format has its own field. Underline
        // is forced on whatever the caller passes.
        m_format = format | ALERT_TEXT_UNDERLINE;
    }
    void Draw(AlertSurface& s) override {
        if (!m_text)
            return;
        AlertDrawText(s, (m_flags & ALERT_FLAG_HOVERED) ? m_color2 : m_color1, m_rect, m_format, m_text);
        if (!(m_flags & ALERT_FLAG_FOCUSED) || !s.window)
            return;
        // The focus rectangle fits the measured text, not the control, so it needs the same font
        // that AlertDrawText picks for this format.
        const uint32_t font = s.fonts[AlertFontIndex(m_format)];
        const int32_t width = OsWindowMeasureText(s.window, font, m_text);
        const int32_t height = OsWindowGetFontHeight(s.window, font);
        AlertDottedRect(s, 0xFF000000, {m_rect.x0, m_rect.y0, m_rect.x0 + width, m_rect.y0 + height});
    }
};

class Button : public AlertCtl {
public:
    Button(uint32_t id, const AlertRect& rect, uint32_t face, uint32_t caption, uint32_t style,
           const char* text)
        : AlertCtl(id, rect, face, caption, text) {
        // The caller's style bits are merged with the three that let a button be activated,
        // hovered and reached by the keyboard.
        m_flags = style | ALERT_FLAG_ACTIVATE | ALERT_FLAG_HOVER | ALERT_FLAG_TABSTOP;
    }
    void Draw(AlertSurface& s) override;
};

void Button::Draw(AlertSurface& s) {
    if (Width() < 2 || Height() < 2)
        return;
    const bool pressed = m_flags & ALERT_FLAG_PRESSED;
    const bool framed = m_flags & ALERT_FLAG_FRAMED;
    // A framed button gives up its outermost unit to the black frame, and the bevel moves inside
    // it.
    const int32_t inset = framed ? 1 : 0;
    int32_t lightWidth = 1, darkWidth = 2, lightDelta = 64, darkDelta = -64;
    // A pressed button looks sunken because its light edge is darkened as much as the dark one.
    // Both edges get the same width: 1 inside a frame, otherwise 2.
    if (pressed) {
        lightWidth = darkWidth = framed ? 1 : 2;
        lightDelta = -64;
    }
    const AlertRect face = {m_rect.x0 + inset, m_rect.y0 + inset, m_rect.x1 - inset, m_rect.y1 - inset};
    AlertBevelRect(s, m_color1, face, lightWidth, darkWidth, lightDelta, darkDelta);
    if (framed)
        AlertFrameRect(s, 0xFF000000, m_rect, 1);
    if (m_text) {
        AlertRect caption = m_rect;
        // Trimming opposite sides moves the centred caption by one unit. For a button from 262 to
        // 338, the centre is 299.5 when up and 300.5 when pressed, and likewise downwards.
        if (pressed) {
            caption.x0 += 1;
            caption.y0 += 1;
        } else {
            caption.x1 -= 1;
            caption.y1 -= 1;
        }
        AlertDrawText(s, m_color2, caption, OS_TEXT_CENTER | OS_TEXT_VCENTER, m_text);
    }
    // The focus rectangle lies 4 units inside each side, so anything not larger than 8 has no room
    // for it.
    if ((m_flags & ALERT_FLAG_FOCUSED) && Width() > 8 && Height() > 8)
        AlertDottedRect(s, 0xFF000000, {m_rect.x0 + 4, m_rect.y0 + 4, m_rect.x1 - 4, m_rect.y1 - 4});
}

}  // namespace

AlertCtl::AlertCtl(uint32_t id, const AlertRect& rect, uint32_t color1, uint32_t color2, const char* text)
    : m_id(id), m_rect(rect), m_color1(color1), m_color2(color2) {
    // The control keeps its own copy, so the caller's buffer, such as the local url in Build, may
    // go away afterwards.
    m_text = CopyText(text, &m_textBytes);
}

AlertCtl::~AlertCtl() {
    if (m_text)
        MemFree(m_text);
}

// Changes only the bits in mask. With flags 1001, bits 0110 and mask 0011 the flags become 1010,
// and the result is 0010, the bits applied and not the old flags.
uint32_t AlertCtl::SetFlags(uint32_t bits, uint32_t mask) {
    m_flags = (bits & mask) | (m_flags & ~mask);
    return bits & mask;
}

AlertCtl* AlertCtlCreateBackground(uint32_t id, const AlertRect& rect, uint32_t fill) {
    return new Background(id, rect, fill);
}

AlertCtl* AlertCtlCreateText(uint32_t id, const AlertRect& rect, uint32_t color, uint32_t format,
                             const char* text) {
    return new Text(id, rect, color, format, text);
}

AlertCtl* AlertCtlCreateButton(uint32_t id, const AlertRect& rect, uint32_t face, uint32_t captionColor,
                               uint32_t style, const char* caption) {
    return new Button(id, rect, face, captionColor, style, caption);
}

AlertCtl* AlertCtlCreateLink(uint32_t id, const AlertRect& rect, uint32_t normalColor, uint32_t hoverColor,
                             uint32_t format, const char* text) {
    return new Link(id, rect, normalColor, hoverColor, format, text);
}

// ---- Primitives ----

void AlertBlendPixel(uint8_t* pixel, uint32_t colour) {
    // Alpha is the top byte, and the pixel's first byte takes the colour's lowest byte. The 128
    // rounds to nearest: alpha 255 gives exactly the colour, alpha 0 leaves the pixel, and 255 at
    // alpha 128 over 0 gives 32768 / 255 = 128.
    const uint32_t a = colour >> 24;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t c = (colour >> (8 * i)) & 0xFF;
        pixel[i] = uint8_t((c * a + pixel[i] * (255 - a) + 128) / 255);
    }
}

// Adds delta to each colour byte, keeps alpha and clamps, so no channel wraps into the next. For
// 0xFFECE9D8, +64 gives 0xFFFFFFFF and -64 gives 0xFFACA998.
uint32_t AlertShade(uint32_t colour, int32_t delta) {
    uint32_t out = colour & 0xFF000000;
    for (uint32_t i = 0; i < 3; ++i)
        out |= uint32_t(Clamp255(int32_t((colour >> (8 * i)) & 0xFF) + delta)) << (8 * i);
    return out;
}

void AlertFillRect(AlertSurface& s, uint32_t colour, const AlertRect& rect) {
    BlendPixels(s, colour, ToPixels(s, rect));
}

void AlertFrameRect(AlertSurface& s, uint32_t colour, const AlertRect& rect, int32_t thickness) {
    const PixelRect p = ToPixels(s, rect);
    const int32_t t = Thickness(s, thickness);
    // The top and bottom strips take the corners and the sides run between them, so a translucent
    // colour is not blended twice there.
    BlendPixels(s, colour, {p.x0, p.y0, p.x1, p.y0 + t});
    BlendPixels(s, colour, {p.x0, p.y1 - t, p.x1, p.y1});
    BlendPixels(s, colour, {p.x0, p.y0 + t, p.x0 + t, p.y1 - t});
    BlendPixels(s, colour, {p.x1 - t, p.y0 + t, p.x1, p.y1 - t});
}

void AlertDottedRect(AlertSurface& s, uint32_t colour, const AlertRect& rect) {
    const PixelRect p = ToPixels(s, rect);
    if (p.x1 <= p.x0 || p.y1 <= p.y0)
        return;
    for (int32_t x = p.x0; x < p.x1; x += 2) {
        BlendOne(s, colour, x, p.y0);
        // A rectangle one pixel high has the same row at top and bottom, which must be drawn only
        // once; the column check below does the same for width.
        if (p.y1 - 1 > p.y0)
            BlendOne(s, colour, x, p.y1 - 1);
    }
    // Starts two rows down, which skips the corner already drawn and keeps the spacing of every
    // second pixel.
    for (int32_t y = p.y0 + 2; y < p.y1 - 1; y += 2) {
        BlendOne(s, colour, p.x0, y);
        if (p.x1 - 1 > p.x0)
            BlendOne(s, colour, p.x1 - 1, y);
    }
}

void AlertBevelRect(AlertSurface& s, uint32_t face, const AlertRect& rect, int32_t lightWidth,
                    int32_t darkWidth, int32_t lightDelta, int32_t darkDelta) {
    const PixelRect p = ToPixels(s, rect);
    // The face fills the whole rectangle and the edges are blended over it. The light strips stop
    // short of the dark ones, so the top right and bottom left corners belong to the dark edge.
    BlendPixels(s, face, {p.x0, p.y0, p.x1, p.y1});
    const int32_t lw = Thickness(s, lightWidth);
    const int32_t dw = Thickness(s, darkWidth);
    const uint32_t light = AlertShade(face, lightDelta);
    const uint32_t dark = AlertShade(face, darkDelta);
    BlendPixels(s, light, {p.x0, p.y0, p.x1 - dw, p.y0 + lw});
    BlendPixels(s, light, {p.x0, p.y0 + lw, p.x0 + lw, p.y1 - dw});
    BlendPixels(s, dark, {p.x0, p.y1 - dw, p.x1, p.y1});
    BlendPixels(s, dark, {p.x1 - dw, p.y0, p.x1, p.y1 - dw});
}

// Large wins over medium and underline over bold when both are set. The index must match the order
// in which AlertDialog::Open adds the fonts.
uint32_t AlertFontIndex(uint32_t format) {
    const uint32_t row = (format & ALERT_TEXT_LARGE) ? 2 : (format & ALERT_TEXT_MEDIUM) ? 1 : 0;
    const uint32_t column = (format & ALERT_TEXT_UNDERLINE) ? 2 : (format & ALERT_TEXT_BOLD) ? 1 : 0;
    return row * ALERT_FONT_STYLES + column;
}

void AlertDrawText(AlertSurface& s, uint32_t colour, const AlertRect& rect, uint32_t format,
                   const char* text) {
    if (!s.window || !text || !*text)
        return;
    const uint32_t font = s.fonts[AlertFontIndex(format)];
    // Opposing alignments are reduced to one each: right wins over centre, and bottom over
    // vertical centre. With neither bit set the flags stay 0.
    uint32_t flags = (format & OS_TEXT_RIGHT)    ? OS_TEXT_RIGHT
                     : (format & OS_TEXT_CENTER) ? OS_TEXT_CENTER
                                                 : 0;
    flags |= (format & OS_TEXT_BOTTOM) ? OS_TEXT_BOTTOM : (format & OS_TEXT_VCENTER) ? OS_TEXT_VCENTER : 0;
    // The window's text colour is 0x00BBGGRR.
    const uint32_t bgr = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
    OsRect r = {rect.x0, rect.y0, rect.x1, rect.y1};
    if (!(format & ALERT_TEXT_WRAP)) {
        OsWindowDrawText(s.window, font, bgr, r, flags, text, nullptr);
        return;
    }
    int32_t advance =
        OsWindowGetFontHeight(s.window, font) + int32_t(OsWindowGetFontSizeClass(s.window, font));
    // Keeps each line below the one before it, even if the font reports no usable height.
    if (advance < 1)
        advance = 1;
    // Draws one line per pass, with next marking where the following line begins. A line is
    // started as long as its top is above the bottom edge: from 16 to 128 with an advance of 16
    // that makes 7 lines, and any text left over is dropped.
    while (*text && r.top < r.bottom) {
        const char* next = text;
        OsWindowDrawText(s.window, font, bgr, r, flags | OS_TEXT_CUT_TO_WIDTH, text, &next);
        // If no character was consumed, for example because none fits the width, further passes
        // could only repeat the same text.
        if (next == text)
            break;
        text = next;
        r.top += advance;
    }
}
