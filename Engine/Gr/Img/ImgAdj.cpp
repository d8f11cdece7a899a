// Colour adjustment: one affine colour transform, composed from brightness, contrast, scale and
// hue/saturation/value steps, applied in place to every level in 16.16 fixed point. Alpha never
// changes; DXT1 to DXT5 blocks change only their endpoints, DXTL blocks are encoded again.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

#include <cmath>

// Rows are the new blue, green and red, in that order. Columns 0 to 2 weigh the old blue, green
// and red, and column 3 is an offset in channel units of 0 to 255. The other builders multiply
// onto what the matrix already holds, so a matrix must be set here before the first step is added.
void ImgAdjIdentity(ImgAdjMatrix* matrix) {
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            matrix->m[i][j] = i == j ? 1.0f : 0.0f;
}

// Makes `step` act after everything already in `matrix`, so the order of calls matters. Both stand
// for 4x4 matrices with a last row of 0 0 0 1, which is why the step's own offset enters only
// column 3. Offset 10 followed by a step of scale 2 and offset 5 gives 5 + 2 * 10 = 25.
void ImgAdjConcat(const ImgAdjMatrix& step, ImgAdjMatrix* matrix) {
    // Built apart from `matrix`, because each entry still needs a whole column of the old values.
    ImgAdjMatrix result;
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            float v = j == 3 ? step.m[i][3] : 0.0f;
            for (uint32_t k = 0; k < 3; ++k)
                v += step.m[i][k] * matrix->m[k][j];
            result.m[i][j] = v;
        }
    }
    *matrix = result;
}

void ImgAdjBrightnessContrastRgb(float blueBrightness, float greenBrightness, float redBrightness,
                                 float contrast, ImgAdjMatrix* matrix) {
    const float brightness[3] = {blueBrightness, greenBrightness, redBrightness};
    ImgAdjMatrix step;
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j)
            step.m[i][j] = i == j ? contrast : 0.0f;
        // Contrast pivots on mid grey: the row amounts to contrast * (in - 128) + 128 + 256 *
        // brightness. Contrast 0.5 with brightness 0 gives offset 64, so 128 stays 128 while 0
        // becomes 64. Contrast 1 with brightness 0 leaves the channel as it was.
        step.m[i][3] = (2.0f * brightness[i] + 1.0f - contrast) * 128.0f;
    }
    ImgAdjConcat(step, matrix);
}

void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* matrix) {
    ImgAdjBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjScale(float blueScale, float greenScale, float redScale, ImgAdjMatrix* matrix) {
    const ImgAdjMatrix step = {{{blueScale, 0, 0, 0}, {0, greenScale, 0, 0}, {0, 0, redScale, 0}}};
    // The step has no offset of its own, but offsets from earlier steps are scaled along with the
    // channels.
    ImgAdjConcat(step, matrix);
}

void ImgAdjHueSaturationValue(float angle, float saturation, float value, ImgAdjMatrix* matrix) {
    // Into a space whose component 2 is grey and components 0 and 1 are colour, and back.
    const float r2 = float(1.0 / std::sqrt(2.0)), r3 = float(1.0 / std::sqrt(3.0));
    const float r6 = float(1.0 / std::sqrt(6.0)), r6x2 = float(2.0 / std::sqrt(6.0));
    // The rows are orthonormal, so `fromGrey` is simply the transpose. Change one and the other
    // must follow, or a neutral step of angle 0, saturation 1 and value 1 would no longer give the
    // colour back.
    const ImgAdjMatrix toGrey = {{{r2, 0, -r2, 0}, {-r6, r6x2, -r6, 0}, {r3, r3, r3, 0}}};
    const ImgAdjMatrix fromGrey = {{{r2, -r6, r3, 0}, {0, r6x2, r3, 0}, {-r2, -r6, r3, 0}}};
    const float c = saturation * std::cos(angle), s = saturation * std::sin(angle);
    // Turns the colour plane by `angle` radians and scales it by `saturation`; `value` scales the
    // grey component alone. With saturation 0 each channel becomes `value` times the mean of the
    // three, so 30, 60, 90 gives 60, 60, 60 at value 1.
    const ImgAdjMatrix step = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, value, 0}}};
    ImgAdjConcat(toGrey, matrix);
    ImgAdjConcat(step, matrix);
    ImgAdjConcat(fromGrey, matrix);
}

/****************************************************************************
 *  Kernels
 ****************************************************************************/

namespace ImgAdjDetail {

// The matrix as the kernels use it, with 65536 standing for 1.0 in weights and offsets alike.
struct Fixed {
    int32_t m[3][4];
};

// Entries beyond the 16.16 range saturate instead of wrapping.
int32_t ToFixed(float f) {
    const double v = double(f) * 65536.0;
    // Only NaN differs from itself. It would pass both range tests below, and converting it to an
    // integer is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    // Drops the fraction towards zero; the tests above keep the value in range for the cast.
    return int32_t(v);
}

// One new channel from row `row`, 0 to 255; the sum runs in 64 bits so no weight can overflow it.
inline uint32_t Channel(const Fixed& f, uint32_t row, uint32_t b, uint32_t g, uint32_t r) {
    const int32_t* m = f.m[row];
    int64_t n = int64_t(b) * m[0] + int64_t(g) * m[1] + int64_t(r) * m[2] + m[3];
    // Clamped before the shift, so a negative sum cannot wrap in the unsigned result and the top
    // is exactly 255. The shift rounds down. Input 100 at weight 1.5 is 100 * 98304 = 9830400,
    // which gives 150; at weight 3 the sum passes 0xFFFFFF and gives 255.
    n = n < 0 ? 0 : (n > 0xFFFFFF ? 0xFFFFFF : n);
    return uint32_t(n >> 16);
}

// The colour of an ARGB 8888 word transformed; its alpha byte kept.
inline uint32_t TransformArgb(const Fixed& f, uint32_t c) {
    const uint32_t b = ImgPx::B(c), g = ImgPx::G(c), r = ImgPx::R(c);
    return (c & 0xFF000000) | Channel(f, 2, b, g, r) << 16 | Channel(f, 1, b, g, r) << 8 |
           Channel(f, 0, b, g, r);
}

// Treats the luminance as a grey with three equal channels, transforms it, and weighs the result
// back to one value. The weights add up to 65793, so an unchanged grey l comes to l + l * 257 /
// 65536, which truncates to l; 255 stays 255.
inline uint32_t TransformLuminance(const Fixed& f, uint32_t l) {
    const uint32_t b = Channel(f, 0, l, l, l), g = Channel(f, 1, l, l, l), r = Channel(f, 2, l, l, l);
    return (r * 14443 + g * 46649 + b * 4701) / 65536;
}

// Widens the fields to 8 bits, transforms them and packs them again. The red field is shifted but
// not masked, so `c` must have no bits above bit 15.
inline uint32_t Transform565(const Fixed& f, uint32_t c) {
    return ImgPx::Key565(
        TransformArgb(f, ImgPx::Argb(0, ImgPx::Up5(c >> 11), ImgPx::Up6(c >> 5 & 63), ImgPx::Up5(c & 31))));
}

// Per-pixel layouts: Adjust(pixel) rewrites one pixel.
struct Adj32 {
    static constexpr uint32_t BYTES = 4;
    static void Adjust(uint8_t* p, const Fixed& f) { ImgWriteLe32(p, TransformArgb(f, ImgReadLe32(p))); }
};
struct Adj4444 {
    static constexpr uint32_t BYTES = 2;
    static void Adjust(uint8_t* p, const Fixed& f) {
        const uint32_t v = ImgReadLe16(p);
        const uint32_t c = TransformArgb(
            f, ImgPx::Argb(0, ImgPx::Up4(v >> 8 & 15), ImgPx::Up4(v >> 4 & 15), ImgPx::Up4(v & 15)));
        // The alpha nibble is taken from the old word, since the colour was transformed with alpha
        // 0.
        ImgWriteLe16(p, (v & 0xF000) | ImgPx::Dn4(ImgPx::R(c)) << 8 | ImgPx::Dn4(ImgPx::G(c)) << 4 |
                            ImgPx::Dn4(ImgPx::B(c)));
    }
};
// TOP is what bit 15 becomes: kept (the alpha bit of ARGB 1555) or cleared (RGB 555).
template <uint32_t TOP>
struct Adj555 {
    static constexpr uint32_t BYTES = 2;
    static void Adjust(uint8_t* p, const Fixed& f) {
        const uint32_t v = ImgReadLe16(p);
        const uint32_t c = TransformArgb(
            f, ImgPx::Argb(0, ImgPx::Up5(v >> 10 & 31), ImgPx::Up5(v >> 5 & 31), ImgPx::Up5(v & 31)));
        ImgWriteLe16(p, (v & TOP) | ImgPx::Dn5(ImgPx::R(c)) << 10 | ImgPx::Dn5(ImgPx::G(c)) << 5 |
                            ImgPx::Dn5(ImgPx::B(c)));
    }
};
struct Adj888 {
    static constexpr uint32_t BYTES = 3;
    static void Adjust(uint8_t* p, const Fixed& f) {
        // All three bytes are read before the first is written, because each new channel can
        // depend on every old one.
        const uint32_t c = TransformArgb(f, ImgPx::Argb(0, p[2], p[1], p[0]));
        p[0] = uint8_t(ImgPx::B(c));
        p[1] = uint8_t(ImgPx::G(c));
        p[2] = uint8_t(ImgPx::R(c));
    }
};
struct Adj565 {
    static constexpr uint32_t BYTES = 2;
    static void Adjust(uint8_t* p, const Fixed& f) { ImgWriteLe16(p, Transform565(f, ImgReadLe16(p))); }
};
struct AdjAl88 {
    static constexpr uint32_t BYTES = 2;
    // Byte 0 is the luminance; byte 1 holds the alpha and is not touched.
    static void Adjust(uint8_t* p, const Fixed& f) { p[0] = uint8_t(TransformLuminance(f, p[0])); }
};
struct AdjAl44 {
    static constexpr uint32_t BYTES = 1;
    static void Adjust(uint8_t* p, const Fixed& f) {
        // Luminance is the low nibble; the high nibble, alpha, goes back as it was.
        p[0] = uint8_t((p[0] & 0xF0) | ImgPx::Dn4(TransformLuminance(f, ImgPx::Up4(p[0] & 15))));
    }
};
struct AdjL8 {
    static constexpr uint32_t BYTES = 1;
    static void Adjust(uint8_t* p, const Fixed& f) { p[0] = uint8_t(TransformLuminance(f, p[0])); }
};

// The endpoints of one colour half. Three-colour DXT1 blocks keep their mode and their
// transparent index; four-colour ones never turn into three-colour blocks.
void AdjustColorHalf(uint8_t* half, const Fixed& f, bool keepMode) {
    const uint32_t c0 = ImgReadLe16(half), c1 = ImgReadLe16(half + 2);
    uint32_t n0 = Transform565(f, c0), n1 = Transform565(f, c1);
    // In DXT1 the order of the endpoints selects the mode: c0 > c1 means four colours, otherwise
    // three colours with index 3 transparent. The other formats pass keepMode false and count as
    // four-colour whatever the order.
    const bool fourColor = !keepMode || c0 > c1;
    // The transform can reverse the order, as a negative contrast does, and that would switch the
    // mode. Swapping the endpoints restores the order, and the indices below are remapped so each
    // pixel keeps its colour.
    const bool exchange = fourColor ? n0 < n1 : n0 >= n1;
    if (exchange) {
        const uint32_t t = n0;
        n0 = n1;
        n1 = t;
    }
    ImgWriteLe16(half, n0);
    ImgWriteLe16(half + 2, n1);
    uint32_t indices = ImgReadLe32(half + 4);
    // Equal endpoints would read as a three-colour DXT1 block, where index 3 is transparent. Both
    // colours are the same here, so index 0 serves all sixteen pixels.
    if (fourColor && n0 == n1) {
        indices = 0;
    } else if (exchange) {
        if (fourColor) {
            // Flips the low bit of each two-bit index, exchanging 0 with 1 and 2 with 3, as the
            // two blended colours also trade places.
            indices ^= 0x55555555;
        } else {
            // Indices 0 and 1 exchange: the low bit flips where the high bit is clear.
            indices ^= ~(indices >> 1) & 0x55555555;
        }
    }
    ImgWriteLe32(half + 4, indices);
}

// One kernel per format, holding nothing but its format, so a single constant object can serve
// every call. Sizes are in pixels, for block formats too.
class CImgAdj {
public:
    explicit constexpr CImgAdj(uint32_t format) : m_format(format) {}
    virtual void Adjust(uint8_t* level, Coord2u dims, const Fixed& fixed) const = 0;
    uint32_t Format() const { return m_format; }

protected:
    // Protected and not virtual: kernels are static objects and cannot be deleted through this
    // base.
    ~CImgAdj() = default;

private:
    uint32_t m_format;
};

template <class L>
class TAdjPixels final : public CImgAdj {
public:
    using CImgAdj::CImgAdj;
    void Adjust(uint8_t* level, Coord2u dims, const Fixed& fixed) const override {
        // Pixels are taken as one tight run with no padding between rows; the product is formed in
        // 64 bits so large sizes do not wrap.
        const uint64_t count = uint64_t(dims.x) * dims.y;
        for (uint64_t i = 0; i < count; ++i)
            L::Adjust(level + i * L::BYTES, fixed);
    }
};

// Changing the endpoints is enough because an affine transform carries blends of two colours to
// the same blends of the new ones, apart from clamping and rounding to 565.
class CAdjDxt final : public CImgAdj {
public:
    using CImgAdj::CImgAdj;
    void Adjust(uint8_t* level, Coord2u dims, const Fixed& fixed) const override {
        const uint32_t format = Format();
        const ImgDxtParams params = ImgDxtGetParams(format);
        // In DXT2 to DXT5 the 8 alpha bytes come first and the colour half follows.
        const uint32_t colorOffset = format == GR_FORMAT_DXT1 ? 0 : 8;
        ImgDxtWalk(level, (dims.x + 3) / 4 * params.blockBytes, params.blockBytes, dims,
                   [&](uint8_t* block, uint32_t, uint32_t) {
                       AdjustColorHalf(block + colorOffset, fixed, format == GR_FORMAT_DXT1);
                   });
    }
};

class CAdjDxtL final : public CImgAdj {
public:
    constexpr CAdjDxtL() : CImgAdj(GR_FORMAT_DXTL) {}
    void Adjust(uint8_t* level, Coord2u dims, const Fixed& fixed) const override {
        // Partial blocks at the edges count as whole ones: 5 by 5 pixels take 2 * 2 = 4 blocks.
        const uint32_t blocks = ((dims.y + 3) / 4) * ((dims.x + 3) / 4);
        uint8_t* block = level;
        for (uint32_t i = 0; i < blocks; ++i) {
            uint32_t pixels[16], words[4], count;
            ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
            for (uint32_t& p : pixels)
                p = TransformArgb(fixed, p);
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED);
            ImgDxtStoreWords(block, words, count);
            // The encoder reports its length in 32-bit words, and the next decode starts right
            // after them, so a new block must be as long as the one it replaces.
            block += 4 * count;
        }
    }
};

const TAdjPixels<Adj32> s_adjArgb8888{GR_FORMAT_ARGB_8888};
// Shares the ARGB kernel, so the top byte is written back as read.
const TAdjPixels<Adj32> s_adjXrgb8888{GR_FORMAT_XRGB_8888};
const TAdjPixels<Adj4444> s_adjArgb4444{GR_FORMAT_ARGB_4444};
const TAdjPixels<Adj555<0x8000>> s_adjArgb1555{GR_FORMAT_ARGB_1555};
const TAdjPixels<Adj888> s_adjRgb888{GR_FORMAT_RGB_888};
const TAdjPixels<Adj565> s_adjRgb565{GR_FORMAT_RGB_565};
const TAdjPixels<Adj555<0>> s_adjRgb555{GR_FORMAT_RGB_555};
const TAdjPixels<AdjAl88> s_adjAl88{GR_FORMAT_AL_88};
const TAdjPixels<AdjAl44> s_adjAl44{GR_FORMAT_AL_44};
const TAdjPixels<AdjL8> s_adjAl8{GR_FORMAT_AL_8};
const TAdjPixels<AdjL8> s_adjL8{GR_FORMAT_L_8};
const CAdjDxt s_adjDxt1{GR_FORMAT_DXT1};
const CAdjDxt s_adjDxt2{GR_FORMAT_DXT2};
const CAdjDxt s_adjDxt3{GR_FORMAT_DXT3};
const CAdjDxt s_adjDxt4{GR_FORMAT_DXT4};
const CAdjDxt s_adjDxt5{GR_FORMAT_DXT5};
const CAdjDxtL s_adjDxtL;

// A format can be adjusted only if its kernel is listed here; the lookup takes its size from this
// array.
const CImgAdj* const s_adjKernels[] = {
    &s_adjArgb8888, &s_adjXrgb8888, &s_adjArgb4444, &s_adjArgb1555, &s_adjRgb888, &s_adjRgb565,
    &s_adjRgb555,   &s_adjAl88,     &s_adjAl44,     &s_adjAl8,      &s_adjL8,     &s_adjDxt1,
    &s_adjDxt2,     &s_adjDxt3,     &s_adjDxt4,     &s_adjDxt5,     &s_adjDxtL,
};

using Lookup = TImgLookup<CImgAdj, arrsize(s_adjKernels)>;

// Built on the first call and then shared; C++ makes the initialisation of a local static safe
// between threads.
const Lookup& GetLookup() {
    static const Lookup s_lookup(s_adjKernels, [](const CImgAdj& k) { return k.Format(); });
    return s_lookup;
}

}  // namespace ImgAdjDetail

uint32_t ImgAdjRegistryCount() {
    return ImgAdjDetail::GetLookup().Count();
}

void ImgAdjust(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
               const ImgAdjMatrix* matrix) {
    using namespace ImgAdjDetail;
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    // Paletted pixels are indices, not colours, so the transform would have no meaning on them.
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgAdj* adj =
        GetLookup().Find(format, [format](const CImgAdj& k) { return k.Format() == format; });
    ASSERT(adj);

    // Converted once for all levels, so the kernels work in integers alone.
    Fixed fixed;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            fixed.m[i][j] = ToFixed(matrix->m[i][j]);
    Coord2u levelDims = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        adj->Adjust(bits[level], levelDims, fixed);
        // Each side halves, rounding down, and stops at 1: 8 by 2 is followed by 4 by 1, 2 by 1
        // and 1 by 1. `bits` needs one pointer per level, largest first.
        levelDims.x = levelDims.x > 1 ? levelDims.x >> 1 : 1;
        levelDims.y = levelDims.y > 1 ? levelDims.y >> 1 : 1;
    }
}
