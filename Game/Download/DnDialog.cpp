#include "Game/Download/DnDialog.h"

#include "Base/Compress/Compress.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Img/Img.h"

#include <cstring>

namespace dndetail {

uint8_t Clamp255(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

int32_t Channel(uint32_t color, uint32_t shift) {
    return int32_t((color >> shift) & 0xFF);
}

// Every channel of a colour moved by delta, limited to 0..255; alpha kept.
uint32_t Shade(uint32_t color, int32_t delta) {
    return (color & 0xFF000000) | uint32_t(Clamp255(Channel(color, 16) + delta)) << 16 |
           uint32_t(Clamp255(Channel(color, 8) + delta)) << 8 | Clamp255(Channel(color, 0) + delta);
}

uint32_t Halve(uint32_t color) {
    return (color & 0xFF000000) | ((color >> 1) & 0x7F7F7F);
}

void BlendPixel(uint8_t* px, uint32_t color) {
    const uint32_t a = color >> 24;
    const uint32_t c[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};  // b, g, r
    for (uint32_t i = 0; i < 3; ++i)
        px[i] = uint8_t((c[i] * a + px[i] * (255 - a) + 128) / 255);
}

DnRect Clip(const DnRect& r, uint32_t width, uint32_t height) {
    DnRect c = r;
    if (c.left < 0)
        c.left = 0;
    if (c.top < 0)
        c.top = 0;
    if (c.right > int32_t(width))
        c.right = int32_t(width);
    if (c.bottom > int32_t(height))
        c.bottom = int32_t(height);
    return c;
}

// ---- Kinds ----

class Button : public DnControl {
public:
    Button(uint32_t id, const DnRect& rect, uint32_t flags) : DnControl(DN_BUTTON, id, rect, flags) {}
    void Paint(DnDialog* dlg) override;
};

void Button::Paint(DnDialog* dlg) {
    if (m_width < 2 || m_height < 2)
        return;
    const bool pressed = m_flags & DN_FLAG_PRESSED;
    const bool framed = m_flags & DN_FLAG_FRAMED;
    const int32_t w1 = dlg->ScaleX(pressed && !framed ? 2 : 1);
    const int32_t w2 = dlg->ScaleX(pressed && !framed ? 2 : pressed ? 1 : 2);
    const uint32_t face = m_colors[0];
    const uint32_t alpha = face & 0xFF000000;
    const uint32_t light = Shade(face, pressed ? -64 : 64) & 0xFFFFFF;
    const uint32_t dark = Shade(face, -64) & 0xFFFFFF;
    const uint32_t darkest = Halve(dark) & 0xFFFFFF;
    DnRect faceRect = m_rect;
    if (framed)
        faceRect = {m_rect.left + 1, m_rect.top + 1, m_rect.right - 1, m_rect.bottom - 1};
    const DnRect p = dlg->ToPixels(faceRect);
    dlg->BlendRect(p, face);
    dlg->BlendRect({p.left, p.top, p.left + w1, p.bottom - w2}, alpha | light);
    dlg->BlendRect({p.left + w1, p.top, p.right - w2, p.top + w1}, alpha | light);
    dlg->BlendRect({p.left, p.bottom - w2, p.right - w2, p.bottom}, alpha | dark);
    dlg->BlendRect({p.right - w2, p.top + w1 - 1, p.right, p.bottom}, alpha | dark);
    if (w2 > 1) {
        dlg->BlendRect({p.left, p.bottom - 1, p.right - w2, p.bottom}, alpha | darkest);
        dlg->BlendRect({p.right - 1, p.top + w1 - 1, p.right, p.bottom}, alpha | darkest);
    }
    dlg->BlendRect({p.right - w2, p.bottom - 1, p.right, p.bottom}, alpha | darkest);
    if (framed) {
        const DnRect o = dlg->ToPixels(m_rect);
        const int32_t t = p.left - o.left > 0 ? p.left - o.left : 1;
        dlg->BlendRect({o.left, o.top, o.right, o.top + t}, 0xFF000000);
        dlg->BlendRect({o.left, o.bottom - t, o.right, o.bottom}, 0xFF000000);
        dlg->BlendRect({o.left, o.top + t, o.left + t, o.bottom - t}, 0xFF000000);
        dlg->BlendRect({o.right - t, o.top + t, o.right, o.bottom - t}, 0xFF000000);
    }
    DnRect textRect = m_rect;
    if (pressed) {
        textRect = {m_rect.left + 1, m_rect.top + 1, m_rect.right + 1, m_rect.bottom + 1};
    } else {
        textRect.right -= 1;
        textRect.bottom -= 1;
    }
    dlg->DrawText(DN_STYLE_CENTER | DN_STYLE_MIDDLE, m_colors[1], textRect, Text());
    if ((m_flags & DN_FLAG_FOCUS) && m_width > 8 && m_height > 8) {
        const DnRect d =
            dlg->ToPixels({m_rect.left + 4, m_rect.top + 4, m_rect.right - 4, m_rect.bottom - 4});
        for (int32_t x = d.left; x < d.right; x += 2) {
            dlg->SetPixel(x, d.top, 0);
            dlg->SetPixel(x, d.bottom - 1, 0);
        }
        for (int32_t y = d.top; y < d.bottom; y += 2) {
            dlg->SetPixel(d.left, y, 0);
            dlg->SetPixel(d.right - 1, y, 0);
        }
    }
}

class OptionButton : public DnControl {
public:
    OptionButton(uint32_t id, const DnRect& rect, uint32_t flags)
        : DnControl(DN_OPTION_BUTTON, id, rect, flags) {}
    void Paint(DnDialog* dlg) override {
        const uint32_t color = (m_flags & DN_FLAG_FOCUS) ? m_colors[1] : m_colors[0];
        uint32_t style = m_style;
        if (m_flags & DN_FLAG_HOT)
            style = (style & ~DN_STYLE_BOLD) | DN_STYLE_UNDERLINE;
        dlg->DrawText(style, color, m_rect, Text());
    }
};

class TextCtl : public DnControl {
public:
    TextCtl(uint32_t id, const DnRect& rect) : DnControl(DN_TEXT, id, rect, 0) {}
    void Paint(DnDialog* dlg) override { dlg->DrawText(m_style, m_colors[0], m_rect, Text()); }
};

class Fill : public DnControl {
public:
    Fill(uint32_t id, const DnRect& rect) : DnControl(DN_FILL, id, rect, 0) {}
    void Paint(DnDialog* dlg) override { dlg->BlendRect(dlg->ToPixels(m_rect), m_colors[0]); }
};

void FrameRect(DnDialog* dlg, const DnRect& r, int32_t units, uint32_t color) {
    const DnRect o = dlg->ToPixels(r);
    const DnRect i = dlg->ToPixels({r.left + units, r.top + units, r.right - units, r.bottom - units});
    dlg->BlendRect({o.left, o.top, o.right, i.top}, color);
    dlg->BlendRect({o.left, i.bottom, o.right, o.bottom}, color);
    dlg->BlendRect({o.left, i.top, i.left, i.bottom}, color);
    dlg->BlendRect({i.right, i.top, o.right, i.bottom}, color);
}

class Frame : public DnControl {
public:
    Frame(uint32_t id, const DnRect& rect) : DnControl(DN_FRAME, id, rect, 0) {}
    void Paint(DnDialog* dlg) override { FrameRect(dlg, m_rect, 2, m_colors[0]); }
};

class Bar : public DnControl {
public:
    Bar(uint32_t id, const DnRect& rect) : DnControl(DN_BAR, id, rect, 0) {}
    void Paint(DnDialog* dlg) override {
        uint32_t value = Value();
        if (value > DN_BAR_MAX)
            value = DN_BAR_MAX;
        DnRect r = m_rect;
        r.right = r.left + int32_t(int64_t(m_width) * value / DN_BAR_MAX);
        dlg->BlendRect(dlg->ToPixels(r), m_colors[0]);
    }
};

class PercentBar : public DnControl {
public:
    PercentBar(uint32_t id, const DnRect& rect) : DnControl(DN_PERCENT_BAR, id, rect, 0) {}
    void Paint(DnDialog* dlg) override {
        uint32_t value = Value();
        if (value > 100)
            value = 100;
        FrameRect(dlg, m_rect, 2, m_colors[0]);
        int32_t right = m_rect.left + 2 + int32_t((int64_t(value) * (m_width - 4) + 50) / 100);
        if (right > m_rect.right - 2)
            right = m_rect.right - 2;
        if (value)
            dlg->BlendRect(dlg->ToPixels({m_rect.left + 2, m_rect.top + 2, right, m_rect.bottom - 2}),
                           m_colors[0]);
        char text[16];
        StrPrintfA(text, arrsize(text), "%u%%", value);
        dlg->DrawText(DN_STYLE_CENTER | DN_STYLE_MIDDLE | DN_STYLE_BOLD, m_colors[1], m_rect, text);
    }
};

class Pattern : public DnControl {
public:
    Pattern(uint32_t id, const DnRect& rect) : DnControl(DN_PATTERN, id, rect, 0) {}
    void Paint(DnDialog* dlg) override {
        const uint32_t patternCount = m_dataBytes / 4;
        ASSERT(patternCount);
        const int32_t s = ImageScale(dlg);
        const DnRect p = Clip(dlg->ToPixels(m_rect), dlg->m_pixelWidth, dlg->m_pixelHeight);
        for (int32_t y = p.top; y < p.bottom; ++y) {
            for (int32_t x = p.left; x < p.right; ++x) {
                uint32_t color;
                memcpy(&color, m_data + 4 * (uint32_t((x - p.left) / s) % patternCount), 4);
                BlendPixel(dlg->PixelAt(x, y), color);
            }
        }
    }
    int32_t ImageScale(DnDialog* dlg) const;
};

// The integer scale of a control's design size to its pixels, at least 1.
int32_t ControlScale(DnDialog* dlg, const DnControl& c) {
    if (c.m_width <= 0 || c.m_height <= 0)
        return 1;
    const DnRect p = dlg->ToPixels(c.m_rect);
    const int32_t sx = (p.right - p.left) / c.m_width;
    const int32_t sy = (p.bottom - p.top) / c.m_height;
    const int32_t s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

int32_t Pattern::ImageScale(DnDialog* dlg) const {
    return ControlScale(dlg, *this);
}

class Image : public DnControl {
public:
    Image(uint32_t id, const DnRect& rect, const DnImageRec& image)
        : DnControl(DN_IMAGE, id, rect, 0), m_imageWidth(image.width), m_imageHeight(image.height) {}
    void Paint(DnDialog* dlg) override;
    uint32_t m_imageWidth;
    uint32_t m_imageHeight;
};

void Image::Paint(DnDialog* dlg) {
    const uint32_t blocksX = (m_imageWidth + 3) / 4;
    const uint32_t blocksY = (m_imageHeight + 3) / 4;
    if (!blocksX || !blocksY || m_dataBytes < blocksX * blocksY * 8)
        return;
    const int32_t s = ControlScale(dlg, *this);
    const DnRect p = dlg->ToPixels(m_rect);
    const int32_t areaW = m_width * s;
    const int32_t areaH = m_height * s;
    int32_t left = p.left + ((p.right - p.left) - areaW) / 2;
    int32_t top = p.top + ((p.bottom - p.top) - areaH) / 2;
    // Whole blocks land on multiples of the block size in pixels.
    const int32_t step = 4 * s;
    left = left >= 0 ? left / step * step : -((-left + step - 1) / step * step);
    top = top >= 0 ? top / step * step : -((-top + step - 1) / step * step);
    const DnRect clip = Clip({left, top, left + areaW, top + areaH}, dlg->m_pixelWidth, dlg->m_pixelHeight);
    for (int32_t by = 0; by * 4 < m_height; ++by) {
        for (int32_t bx = 0; bx * 4 < m_width; ++bx) {
            const uint32_t index = (uint32_t(by) % blocksY) * blocksX + uint32_t(bx) % blocksX;
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, m_data + size_t(index) * 8, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (int32_t t = 0; t < 16; ++t) {
                const uint32_t texel = texels[t];
                if (!(texel >> 24))
                    continue;
                const int32_t x0 = left + (bx * 4 + t % 4) * s;
                const int32_t y0 = top + (by * 4 + t / 4) * s;
                for (int32_t y = y0; y < y0 + s; ++y) {
                    for (int32_t x = x0; x < x0 + s; ++x) {
                        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
                            dlg->SetPixel(x, y, texel);
                    }
                }
            }
        }
    }
}

class Shine : public DnControl {
public:
    Shine(uint32_t id, const DnRect& rect) : DnControl(DN_SHINE, id, rect, 0) {}
    void Paint(DnDialog* dlg) override;
};

void Shine::Paint(DnDialog* dlg) {
    const int32_t v = int32_t(Value());
    if (!v)
        return;
    const uint32_t bright = m_colors[0], low = m_colors[1], high = m_colors[2];
    int32_t ramp[64][3];
    for (int32_t k = 0; k < 64; ++k) {
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t shift = 8 * c;  // blue, green, red
            ramp[k][c] = k * (Channel(bright, shift) - Channel(high, shift)) / 63;
        }
    }
    const DnRect p = dlg->ToPixels(m_rect);
    const DnRect clip = Clip(p, dlg->m_pixelWidth, dlg->m_pixelHeight);
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        for (int32_t x = clip.left; x < clip.right; ++x) {
            const int32_t d = (x - p.left) + (y - p.top);
            if (!(v - 128 < d && d < v))
                continue;
            uint8_t* px = dlg->PixelAt(x, y);
            bool inside = true;
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t lo = Channel(low, 8 * c), hi = Channel(high, 8 * c);
                inside = inside && px[c] >= lo && px[c] <= hi;
            }
            if (!inside)
                continue;
            int32_t dist = d + 64 - v;
            dist = dist < 0 ? -dist : dist;
            const int32_t k = 63 - (dist < 63 ? dist : 63);
            for (uint32_t c = 0; c < 3; ++c)
                px[c] = Clamp255(px[c] + ramp[k][c]);
        }
    }
}

DnControl* WithColors(DnControl* c, std::initializer_list<uint32_t> colors) {
    uint32_t i = 0;
    for (uint32_t color : colors)
        c->m_colors[i++] = color;
    return c;
}

}  // namespace dndetail

// ---- Controls ----

DnControl::DnControl(DnKind kind, uint32_t id, const DnRect& rect, uint32_t flags)
    : m_kind(kind),
      m_flags(flags),
      m_id(id),
      m_rect(rect),
      m_width(rect.right - rect.left),
      m_height(rect.bottom - rect.top) {}

DnControl::~DnControl() {
    MemFree(m_data);
}

void DnControl::SetData(const void* data, uint32_t bytes) {
    MemFree(m_data);
    m_data = nullptr;
    m_dataBytes = 0;
    if (!bytes)
        return;
    m_data = static_cast<uint8_t*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    memcpy(m_data, data, bytes);
    m_dataBytes = bytes;
}

uint32_t DnControl::Value() const {
    uint32_t value = 0;
    if (m_data)
        memcpy(&value, m_data, m_dataBytes < 4 ? m_dataBytes : 4);
    return value;
}

namespace dndetail {
DnControl* WithText(DnControl* c, const char* text) {
    if (text)
        c->SetData(text, StrLenA(text) + 1);
    return c;
}
}  // namespace dndetail

DnControl* DnButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t text, uint32_t extraFlags,
                    const char* label) {
    DnControl* c = new dndetail::Button(id, rect, extraFlags | DN_FLAG_BUTTON | DN_FLAG_TAB_STOP);
    return dndetail::WithText(dndetail::WithColors(c, {face, text}), label);
}

DnControl* DnOptionButton(uint32_t id, const DnRect& rect, uint32_t normal, uint32_t focus, uint32_t style,
                          uint32_t extraFlags, const char* label) {
    DnControl* c = new dndetail::OptionButton(
        id, rect, extraFlags | DN_FLAG_BUTTON | DN_FLAG_HOT_TRACK | DN_FLAG_TAB_STOP);
    c->m_style = style;
    return dndetail::WithText(dndetail::WithColors(c, {normal, focus}), label);
}

DnControl* DnText(uint32_t id, const DnRect& rect, uint32_t color, uint32_t style, const char* text) {
    DnControl* c = new dndetail::TextCtl(id, rect);
    c->m_style = style;
    return dndetail::WithText(dndetail::WithColors(c, {color}), text);
}

DnControl* DnFill(uint32_t id, const DnRect& rect, uint32_t color) {
    return dndetail::WithColors(new dndetail::Fill(id, rect), {color});
}

DnControl* DnFrame(uint32_t id, const DnRect& rect, uint32_t color) {
    return dndetail::WithColors(new dndetail::Frame(id, rect), {color});
}

DnControl* DnBar(uint32_t id, const DnRect& rect, uint32_t color) {
    return dndetail::WithColors(new dndetail::Bar(id, rect), {color});
}

DnControl* DnPercentBar(uint32_t id, const DnRect& rect, uint32_t barColor, uint32_t textColor) {
    return dndetail::WithColors(new dndetail::PercentBar(id, rect), {barColor, textColor});
}

DnControl* DnImage(uint32_t id, const DnRect& rect, const DnImageRec& image) {
    DnControl* c = new dndetail::Image(id, rect, image);
    if (image.bytes) {
        c->m_data = static_cast<uint8_t*>(MemAlloc(image.bytes, 0, __FILE__, __LINE__));
        c->m_dataBytes = image.bytes;
        if (!CmpDecompress(c->m_data, image.bytes, image.compressed, image.compressedBytes, nullptr, 0)) {
            LogMsg(LOG_ERROR, "DnImage: corrupt image %ux%u", image.width, image.height);
            c->m_dataBytes = 0;
        }
    }
    return c;
}

DnControl* DnPattern(uint32_t id, const DnRect& rect, uint32_t patternCount, const uint32_t* colors) {
    ASSERT(patternCount);
    DnControl* c = new dndetail::Pattern(id, rect);
    c->SetData(colors, patternCount * 4);
    return c;
}

DnControl* DnShine(uint32_t id, const DnRect& rect, uint32_t bright, uint32_t low, uint32_t high) {
    return dndetail::WithColors(new dndetail::Shine(id, rect), {bright, low, high});
}

// ---- Dialog ----

DnTextLook DnTextStyleLook(uint32_t style) {
    const uint32_t size = (style & DN_STYLE_SIZE3)   ? 3
                          : (style & DN_STYLE_SIZE2) ? 2
                          : (style & DN_STYLE_SIZE1) ? 1
                                                     : 0;
    const uint32_t look = (style & DN_STYLE_UNDERLINE) ? 2 : (style & DN_STYLE_BOLD) ? 1 : 0;
    uint32_t flags = (style & DN_STYLE_RIGHT)    ? OS_TEXT_RIGHT
                     : (style & DN_STYLE_CENTER) ? OS_TEXT_CENTER
                                                 : 0;
    flags |= (style & DN_STYLE_BOTTOM) ? OS_TEXT_BOTTOM : (style & DN_STYLE_MIDDLE) ? OS_TEXT_VCENTER : 0;
    if (style & DN_STYLE_WRAP)
        flags |= OS_TEXT_CUT_TO_WIDTH;
    return {size * DN_FONT_STYLES + look, flags};
}

DnDialog::DnDialog() {
    m_controls.SetChunk(64);
}

DnDialog::~DnDialog() {
    DnDialogClose(this);
}

void DnDialog::OnIdle() {
    if (!m_dirty)
        return;
    m_dirty = false;
    OsWindowRedraw(this);
}

DnRect DnDialog::ToPixels(const DnRect& d) const {
    ASSERT(m_designWidth && m_designHeight);
    auto sx = [&](int32_t v) { return int32_t(int64_t(v) * m_pixelWidth / m_designWidth); };
    auto sy = [&](int32_t v) { return int32_t(int64_t(v) * m_pixelHeight / m_designHeight); };
    return {sx(d.left), sy(d.top), sx(d.right), sy(d.bottom)};
}

void DnDialog::BlendRect(const DnRect& pixels, uint32_t color) {
    ASSERT(m_bits);
    const DnRect c = dndetail::Clip(pixels, m_pixelWidth, m_pixelHeight);
    for (int32_t y = c.top; y < c.bottom; ++y) {
        for (int32_t x = c.left; x < c.right; ++x)
            dndetail::BlendPixel(PixelAt(x, y), color);
    }
}

void DnDialog::SetPixel(int32_t x, int32_t y, uint32_t color) {
    ASSERT(m_bits);
    if (x < 0 || y < 0 || x >= int32_t(m_pixelWidth) || y >= int32_t(m_pixelHeight))
        return;
    uint8_t* px = PixelAt(x, y);
    px[0] = uint8_t(color);
    px[1] = uint8_t(color >> 8);
    px[2] = uint8_t(color >> 16);
}

void DnDialog::DrawText(uint32_t style, uint32_t color, const DnRect& design, const char* text) {
    ASSERT(m_bits);
    if (!text || !*text)
        return;
    const DnTextLook look = DnTextStyleLook(style);
    const uint32_t font = m_fonts[look.font];
    const uint32_t bgr = ((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16);
    OsRect r = {design.left, design.top, design.right, design.bottom};
    if (!(look.flags & OS_TEXT_CUT_TO_WIDTH)) {
        OsWindowDrawText(this, font, bgr, r, look.flags, text, nullptr);
        return;
    }
    // Line by line; a line that would start at or below the bottom edge is not drawn. A line is
    // the font's height and the locale's gap between lines (in design units, as the rectangle is).
    int32_t advance = OsWindowGetFontHeight(this, font) + int32_t(OsWindowGetFontSizeClass(this, font));
    if (advance < 1)
        advance = 1;
    while (*text && r.top < r.bottom) {
        const char* next = text;
        OsWindowDrawText(this, font, bgr, r, look.flags & ~(OS_TEXT_VCENTER | OS_TEXT_BOTTOM), text, &next);
        if (next == text)
            break;
        text = next;
        r.top += advance;
    }
}

// Paints the leading pictures, or puts back their kept result; the count of controls done.
uint32_t DnDialog::PaintBase(uint8_t* pixels, const OsWindowSize& size) {
    uint32_t count = 0;
    while (count < m_controls.Count() && m_controls[count]->m_kind == DN_PICTURE)
        ++count;
    if (!count)
        return 0;
    const size_t bytes = size_t(size.width) * size.height * 3;
    bool same = m_base.serial == m_layoutSerial && m_base.width == size.width &&
                m_base.height == size.height && m_base.controls.Count() == count &&
                m_base.before.Count() == bytes && !std::memcmp(m_base.before.Ptr(), pixels, bytes);
    for (uint32_t i = 0; same && i < count; ++i)
        same = m_base.controls[i] == m_controls[i];
    if (same) {
        std::memcpy(pixels, m_base.after.Ptr(), bytes);
        return count;
    }
    m_base.serial = m_layoutSerial;
    m_base.width = size.width;
    m_base.height = size.height;
    m_base.controls.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        m_base.controls[i] = m_controls[i];
    m_base.before.SetCount(uint32_t(bytes));
    std::memcpy(m_base.before.Ptr(), pixels, bytes);
    for (uint32_t i = 0; i < count; ++i)
        m_controls[i]->Paint(this);
    m_base.after.SetCount(uint32_t(bytes));
    std::memcpy(m_base.after.Ptr(), pixels, bytes);
    return count;
}

void DnDialog::OnPaint(uint8_t* pixels, const OsWindowSize& size) {
    m_bits = pixels;
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    for (uint32_t i = PaintBase(pixels, size); i < m_controls.Count(); ++i)
        m_controls[i]->Paint(this);
    m_bits = nullptr;
}

void DnDialog::MoveFocus(FocusMove move, DnControl* target) {
    static constexpr OsDialogFocusBits bits = {DN_FLAG_TAB_STOP, DN_FLAG_DEFAULT, DN_FLAG_FOCUS,
                                               DN_FLAG_FRAMED, DN_FLAG_BUTTON};
    OsDialogMoveFocus(m_controls, bits, OsDialogFocusMove(move), target);
    m_dirty = true;
}

void DnDialog::Activate(DnControl* control) {
    if (control && (control->m_flags & DN_FLAG_PRESSED) && control->m_id)
        OnCommand(control->m_id);
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->m_flags &= ~DN_FLAG_PRESSED;
    m_dirty = true;
}

namespace dndetail {

DnControl* FindFlags(DnDialog* dlg, uint32_t mask) {
    for (uint32_t i = 0; i < dlg->m_controls.Count(); ++i) {
        if ((dlg->m_controls[i]->m_flags & mask) == mask)
            return dlg->m_controls[i];
    }
    return nullptr;
}

DnControl* TopAt(DnDialog* dlg, int32_t x, int32_t y, uint32_t mask) {
    for (uint32_t i = dlg->m_controls.Count(); i-- > 0;) {
        DnControl* c = dlg->m_controls[i];
        if ((c->m_flags & mask) == mask && c->Contains(x, y))
            return c;
    }
    return nullptr;
}

}  // namespace dndetail

void DnDialog::OnInput(const OsInputEvent& e) {
    switch (e.kind) {
        case OS_INPUT_DEVICE_CHANGE:
            if (e.value)
                OnDeviceArrival();
            return;
        case OS_INPUT_KEY_DOWN: {
            if (e.value == OS_KEY_SHIFT) {
                m_shift = true;
                return;
            }
            const bool any = dndetail::FindFlags(this, DN_FLAG_PRESSED) != nullptr;
            switch (e.value) {
                case OS_KEY_ENTER: {
                    OsWindowStopTimer(this);
                    DnControl* c = dndetail::FindFlags(this, DN_FLAG_BUTTON | DN_FLAG_FOCUS);
                    if (!c)
                        c = dndetail::FindFlags(this, DN_FLAG_BUTTON | DN_FLAG_FRAMED);
                    if (c) {
                        c->m_flags |= DN_FLAG_PRESSED;
                        m_dirty = true;
                    }
                    return;
                }
                case OS_KEY_SPACE:
                    OsWindowStopTimer(this);
                    if (DnControl* c = dndetail::FindFlags(this, DN_FLAG_BUTTON | DN_FLAG_FOCUS)) {
                        c->m_flags |= DN_FLAG_PRESSED;
                        m_dirty = true;
                    }
                    return;
                case OS_KEY_TAB:
                    OsWindowStopTimer(this);
                    if (!any)
                        MoveFocus(m_shift ? FOCUS_PREV : FOCUS_NEXT);
                    return;
                case OS_KEY_DOWN:
                case OS_KEY_RIGHT:
                    OsWindowStopTimer(this);
                    if (!any)
                        MoveFocus(FOCUS_NEXT);
                    return;
                case OS_KEY_LEFT:
                case OS_KEY_UP:
                    OsWindowStopTimer(this);
                    if (!any)
                        MoveFocus(FOCUS_PREV);
                    return;
                default:
                    return;
            }
        }
        case OS_INPUT_KEY_UP:
            if (e.value == OS_KEY_SHIFT)
                m_shift = false;
            else if (e.value == OS_KEY_ENTER || e.value == OS_KEY_SPACE) {
                if (DnControl* c = dndetail::FindFlags(this, DN_FLAG_BUTTON | DN_FLAG_PRESSED))
                    Activate(c);
            }
            return;
        case OS_INPUT_KILL_FOCUS:
            m_shift = false;
            return;
        case OS_INPUT_BUTTON_DOWN:
            OsWindowStopTimer(this);
            if (DnControl* c = dndetail::TopAt(this, e.x, e.y, 0)) {
                c->m_flags |= DN_FLAG_PRESSED;
                m_dirty = true;
            }
            return;
        case OS_INPUT_MOUSE_MOVE: {
            DnControl* hot = dndetail::TopAt(this, e.x, e.y, DN_FLAG_HOT_TRACK);
            if (hot == m_hot)
                return;
            if (m_hot)
                m_hot->m_flags &= ~DN_FLAG_HOT;
            m_hot = hot;
            if (hot) {
                hot->m_flags |= DN_FLAG_HOT;
                OsWindowStartTimer(this, DN_HOVER_MS);
            } else {
                OsWindowStopTimer(this);
            }
            m_dirty = true;
            return;
        }
        case OS_INPUT_BUTTON_UP:
            Activate(dndetail::TopAt(this, e.x, e.y, 0));
            return;
        case OS_INPUT_TIMER:
            OsWindowStopTimer(this);
            if (m_hot)
                MoveFocus(FOCUS_KEEP, m_hot);
            return;
        default:
            return;
    }
}

void DnDialogInit(DnDialog* dlg, const char16_t* title, uint32_t width, uint32_t height, bool resizable) {
    dlg->m_designWidth = width;
    dlg->m_designHeight = height;
    // Every dialog window can be closed by the player; the window layer keeps their size fixed.
    (void)resizable;
    dlg->m_windowOpen = OsWindowCreate(dlg, title, width, height, true);
    // Without a display there is nobody to show it to: its caller reports its text instead.
    if (!dlg->m_windowOpen)
        LogMsg(OsWindowHasDisplay() ? LOG_ERROR : LOG_DEBUG, "DnDialog: no window for a %ux%u dialog", width,
               height);
    static const int32_t HEIGHTS[DN_FONT_SIZES] = {-15, -18, -22, -36};
    for (uint32_t size = 0; size < DN_FONT_SIZES; ++size) {
        for (uint32_t style = 0; style < DN_FONT_STYLES; ++style)
            dlg->m_fonts[size * DN_FONT_STYLES + style] =
                OsWindowAddFont(dlg, HEIGHTS[size], style == 1, style == 2);
    }
    dlg->m_dirty = true;
}

DnDialog* DnDialogCreate(const char16_t* title, uint32_t width, uint32_t height, bool resizable) {
    DnDialog* dlg = new DnDialog;
    DnDialogInit(dlg, title, width, height, resizable);
    return dlg;
}

void DnDialogAdd(DnDialog* dlg, std::initializer_list<DnControl*> controls) {
    for (DnControl* c : controls) {
        if (c)
            dlg->m_controls.Add(c);
    }
    dlg->MoveFocus(DnDialog::FOCUS_KEEP);
}

void DnDialogClear(DnDialog* dlg) {
    for (uint32_t i = dlg->m_controls.Count(); i-- > 0;)
        delete dlg->m_controls[i];
    dlg->m_controls.Clear();
    dlg->m_hot = nullptr;
    dlg->m_dirty = true;
    ++dlg->m_layoutSerial;
}

void DnDialogClose(DnDialog* dlg) {
    DnDialogClear(dlg);
    if (dlg->m_record != 0xFFFFFFFF)
        OsWindowDestroy(dlg);
    dlg->m_windowOpen = false;
}

void DnDialogDestroy(DnDialog* dlg) {
    delete dlg;
}

DnControl* DnDialogFind(DnDialog* dlg, uint32_t id) {
    for (uint32_t i = 0; i < dlg->m_controls.Count(); ++i) {
        if (dlg->m_controls[i]->m_id == id)
            return dlg->m_controls[i];
    }
    return nullptr;
}

void DnDialogSetData(DnDialog* dlg, uint32_t id, const void* data, uint32_t bytes) {
    DnControl* control = DnDialogFind(dlg, id);
    ASSERT(control);
    // The same text or value again changes nothing on screen: no repaint.
    if (bytes && bytes == control->m_dataBytes && !std::memcmp(control->m_data, data, bytes))
        return;
    control->SetData(data, bytes);
    dlg->m_dirty = true;
}

void DnDialogSetText(DnDialog* dlg, uint32_t id, const char* text) {
    DnDialogSetData(dlg, id, text, StrLenA(text) + 1);
}

void DnDialogSetValue(DnDialog* dlg, uint32_t id, uint32_t value) {
    DnDialogSetData(dlg, id, &value, 4);
}

DnRect DnFitRect(const DnRect& target, int32_t width, int32_t height, int32_t windowWidth,
                 int32_t windowHeight) {
    int32_t x = target.left + (target.right - target.left) / 2 - width / 2;
    int32_t y = target.top + (target.bottom - target.top) / 2 - height / 2;
    int32_t right = x + width;
    int32_t bottom = y + height;
    if (right > windowWidth) {
        right = windowWidth;
        x = windowWidth - width;
    }
    if (bottom > windowHeight) {
        bottom = windowHeight;
        y = windowHeight - height;
    }
    if (x < 0) {
        right = right - x < windowWidth ? right - x : windowWidth;
        x = 0;
    }
    if (y < 0) {
        bottom = bottom - y < windowHeight ? bottom - y : windowHeight;
        y = 0;
    }
    return {x, y, right, bottom};
}
