// Pictures decoded from JPEG or PNG bytes; only this file sees the decoder.
#include "Game/Download/DnDialog.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// The decoder takes all three memory hooks or none, and they must name one allocator: the picture
// it returns is given back through stbi_image_free, which ends in MemFree.
#define STBI_MALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define STBI_REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define STBI_FREE(block) MemFree(block)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef STB_IMAGE_STATIC
#undef STB_IMAGE_IMPLEMENTATION
#undef STBI_ONLY_JPEG
#undef STBI_ONLY_PNG
#undef STBI_NO_STDIO
#undef STBI_MALLOC
#undef STBI_REALLOC
#undef STBI_FREE

namespace dnpicdetail {

struct Rgba {
    float c[4];  // r, g, b, a
};

// Owns one decoded picture, four bytes a pixel and rows without padding. Paint needs a successful
// Decode first: Picture divides by the picture's size and Texel follows m_image without a check,
// so the factories below hand out no control whose decoding failed.
class PictureBase : public DnControl {
public:
    PictureBase(DnKind kind, uint32_t id, const DnRect& rect) : DnControl(kind, id, rect, 0) {}
    ~PictureBase() override {
        if (m_image)
            stbi_image_free(m_image);
    }
    // The encoded bytes are read only during this call, as the decoder builds its own block. The
    // final 4 asks for RGBA whatever the source holds, and the stride in Texel relies on that.
    // Call it once per object, since it overwrites m_image; after a failure the destructor frees
    // whatever was returned.
    bool Decode(const void* encoded, uint32_t bytes) {
        int w = 0, h = 0, channels = 0;
        m_image =
            stbi_load_from_memory(static_cast<const stbi_uc*>(encoded), int(bytes), &w, &h, &channels, 4);
        if (!m_image || w <= 0 || h <= 0) {
            LogMsg(LOG_ERROR, "DnPicture: cannot decode picture (%s)", stbi_failure_reason());
            return false;
        }
        m_picWidth = w;
        m_picHeight = h;
        return true;
    }
    // Does no range check: x and y must lie inside the picture.
    const uint8_t* Texel(int32_t x, int32_t y) const {
        return m_image + (size_t(y) * size_t(m_picWidth) + size_t(x)) * 4;
    }

    // Mix of the four neighbours of (u, v); outside texels count as transparent black, or clamp.
    Rgba Sample(float u, float v, bool clamp) const {
        // Rounds down, where the cast alone would round towards zero: u = -0.25 gives -1 and a
        // share of 0.75 for the right neighbour, not 0 and -0.25. An exact -1 gives -2 and a share
        // of 1, which still puts the whole weight on texel -1.
        const float fu = u < 0 ? float(int32_t(u) - 1) : float(int32_t(u));
        const float fv = v < 0 ? float(int32_t(v) - 1) : float(int32_t(v));
        const int32_t x0 = int32_t(fu), y0 = int32_t(fv);
        const float ax = u - fu, ay = v - fv;
        Rgba out = {{0, 0, 0, 0}};
        for (int32_t j = 0; j < 2; ++j) {
            for (int32_t i = 0; i < 2; ++i) {
                int32_t x = x0 + i, y = y0 + j;
                if (clamp) {
                    x = x < 0 ? 0 : x >= m_picWidth ? m_picWidth - 1 : x;
                    y = y < 0 ? 0 : y >= m_picHeight ? m_picHeight - 1 : y;
                } else if (x < 0 || y < 0 || x >= m_picWidth || y >= m_picHeight) {
                    // The remaining weights are not scaled up to make good the skipped one, so
                    // alpha fades out across the picture's edge.
                    continue;
                }
                const float w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                const uint8_t* t = Texel(x, y);
                for (uint32_t c = 0; c < 4; ++c)
                    out.c[c] += w * float(t[c]);
            }
        }
        return out;
    }

    uint8_t* m_image = nullptr;
    int32_t m_picWidth = 0;
    int32_t m_picHeight = 0;
};

// Window pixels are stored blue, green, red. The division drops the fraction: 200 over 100 at
// alpha 128 gives (25600 + 12700) / 255 = 150. Alpha 0 keeps the pixel and 255 replaces it
// exactly. All inputs must be at most 255, or 255 - a wraps.
void BlendTruncated(uint8_t* px, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    px[0] = uint8_t((b * a + px[0] * (255 - a)) / 255);
    px[1] = uint8_t((g * a + px[1] * (255 - a)) / 255);
    px[2] = uint8_t((r * a + px[2] * (255 - a)) / 255);
}

void BlendSample(uint8_t* px, const Rgba& s) {
    // Clamps before the cast because summed float weights can end slightly outside 0 to 255.
    auto v = [](float f) { return uint32_t(f < 0 ? 0 : f > 255 ? 255 : f); };
    BlendTruncated(px, v(s.c[0]), v(s.c[1]), v(s.c[2]), v(s.c[3]));
}

bool s_plainPaint;

struct Tap {
    int32_t first;  // the left or top neighbour
    float frac;
};

// Must round exactly as Sample does, since Picture::Paint uses one or the other from pixel to
// pixel and a difference would show as a seam.
Tap TapOf(float v) {
    const float f = v < 0 ? float(int32_t(v) - 1) : float(int32_t(v));
    return {int32_t(f), v - f};
}

class Picture : public PictureBase {
public:
    Picture(uint32_t id, const DnRect& rect) : PictureBase(DN_PICTURE, id, rect) {}
    void Paint(DnDialog* dlg) override {
        const DnRect p = dlg->ToPixels(m_rect);
        const int32_t pw = p.right - p.left, ph = p.bottom - p.top;
        if (pw <= 0 || ph <= 0)
            return;
        const float cx = float(pw) / float(m_picWidth), cy = float(ph) / float(m_picHeight);
        // The larger ratio makes the picture cover the whole rectangle in its own proportions,
        // with the excess cut off evenly on both sides. A 100 x 50 picture in 200 x 200 pixels has
        // ratios 2 and 4, so c = 4 and ox = (200 - 400) / 2 = -100; column 0 then reads from (0 +
        // 100) / 4 = 25.
        const float c = cx > cy ? cx : cy;
        const float ox = (float(pw) - float(m_picWidth) * c) / 2;
        const float oy = (float(ph) - float(m_picHeight) * c) / 2;
        // The taps of every column once; where all four neighbours lie inside the picture the
        // mix runs without the edge tests, in the same order, so the result is the same.
        TArray<Tap> columns;
        columns.SetCount(uint32_t(pw));
        for (int32_t x = 0; x < pw; ++x)
            columns[uint32_t(x)] = TapOf((float(x) - ox) / c);
        for (int32_t y = 0; y < ph; ++y) {
            const int32_t py = p.top + y;
            // Pixels off the buffer are skipped rather than cut from the rectangle, so a control
            // partly outside keeps its scale and position.
            if (py < 0 || py >= int32_t(dlg->m_pixelHeight))
                continue;
            const float v = (float(y) - oy) / c;
            const Tap row = TapOf(v);
            const bool rowInside = row.first >= 0 && row.first + 1 < m_picHeight;
            for (int32_t x = 0; x < pw; ++x) {
                const int32_t px = p.left + x;
                if (px < 0 || px >= int32_t(dlg->m_pixelWidth))
                    continue;
                const Tap col = columns[uint32_t(x)];
                uint8_t* pixel = dlg->PixelAt(px, py);
                // The direct mix reads first and first + 1 in both directions, so it serves only
                // columns 0 to m_picWidth - 2 in rows that passed the same test; the rest need the
                // edge handling in Sample.
                if (s_plainPaint || !rowInside || col.first < 0 || col.first + 1 >= m_picWidth) {
                    BlendSample(pixel, Sample((float(x) - ox) / c, v, false));
                    continue;
                }
                const float w00 = (1 - col.frac) * (1 - row.frac), w10 = col.frac * (1 - row.frac);
                const float w01 = (1 - col.frac) * row.frac, w11 = col.frac * row.frac;
                const uint8_t* t0 = Texel(col.first, row.first);
                const uint8_t* t1 = t0 + size_t(m_picWidth) * 4;
                Rgba out;
                for (uint32_t k = 0; k < 4; ++k) {
                    float sum = 0;
                    sum += w00 * float(t0[k]);
                    sum += w10 * float(t0[4 + k]);
                    sum += w01 * float(t1[k]);
                    sum += w11 * float(t1[4 + k]);
                    out.c[k] = sum;
                }
                BlendSample(pixel, out);
            }
        }
    }
};

// Unlike Picture, this stretches the picture to the full rectangle without keeping its
// proportions. A higher value uncovers more of it, and the part shown never shifts or shrinks.
class PictureBar : public PictureBase {
public:
    PictureBar(uint32_t id, const DnRect& rect) : PictureBase(DN_PICTURE_BAR, id, rect) {}
    void Paint(DnDialog* dlg) override {
        uint32_t value = Value();
        if (value > 100)
            value = 100;
        const DnRect p = dlg->ToPixels(m_rect);
        const int32_t pw = p.right - p.left, ph = p.bottom - p.top;
        if (pw <= 0 || ph <= 0)
            return;
        // Adding 50 rounds to the nearest pixel: 33 percent of 150 gives (4950 + 50) / 100 = 50.
        // The 64-bit product keeps wide bars from overflowing.
        const int32_t filled = int32_t((int64_t(pw) * value + 50) / 100);
        const uint32_t rest = m_colors[0];
        for (int32_t y = 0; y < ph; ++y) {
            const int32_t py = p.top + y;
            if (py < 0 || py >= int32_t(dlg->m_pixelHeight))
                continue;
            for (int32_t x = 0; x < pw; ++x) {
                const int32_t px = p.left + x;
                if (px < 0 || px >= int32_t(dlg->m_pixelWidth))
                    continue;
                uint8_t* pixel = dlg->PixelAt(px, py);
                if (x < filled) {
                    // Divides by the full width, not by filled, so each column shows the same part
                    // of the picture at any value. Clamping matters at the far edge: x = 199 of
                    // 200 over 50 texels gives 49.75, whose right neighbour 50 becomes 49 instead
                    // of turning transparent.
                    const float u = float(x) / float(pw) * float(m_picWidth);
                    const float v = float(y) / float(ph) * float(m_picHeight);
                    BlendSample(pixel, Sample(u, v, true));
                } else {
                    BlendTruncated(pixel, (rest >> 16) & 0xFF, (rest >> 8) & 0xFF, rest & 0xFF, rest >> 24);
                }
            }
        }
    }
};

}  // namespace dnpicdetail

// The flag is shared by all Picture controls and read while painting. PictureBar ignores it,
// having only the Sample path.
void DnPictureSetPlainPaint(bool plain) {
    dnpicdetail::s_plainPaint = plain;
}

DnControl* DnPicture(uint32_t id, const DnRect& rect, const void* encoded, uint32_t bytes) {
    auto* c = new dnpicdetail::Picture(id, rect);
    if (!c->Decode(encoded, bytes)) {
        delete c;
        return nullptr;
    }
    return c;
}

DnControl* DnPictureBar(uint32_t id, const DnRect& rect, uint32_t remainder, const void* encoded,
                        uint32_t bytes) {
    auto* c = new dnpicdetail::PictureBar(id, rect);
    // Paint reads the unfilled part's colour from here as 0xAARRGGBB, so its alpha decides how
    // much of the background shows through. Until data is set, Value gives 0 and this colour fills
    // the whole bar.
    c->m_colors[0] = remainder;
    if (!c->Decode(encoded, bytes)) {
        delete c;
        return nullptr;
    }
    return c;
}
