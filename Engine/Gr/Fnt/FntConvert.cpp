// Converters: coverage through a colour table into texels, one kernel per text effect.
#include "Engine/Gr/Fnt/Fnt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace FntDetail {

// x counts texels, not bytes. bytesPerPixel may be at most 4, the size of the value copied from.
inline void PutTexel(uint8_t* dest, uint32_t x, uint32_t value, uint32_t bytesPerPixel) {
    // Little-endian: 1- and 2-byte texels are the table entry's low bytes.
    std::memcpy(dest + x * bytesPerPixel, &value, bytesPerPixel);
}

// Start of the table row for an edge level, rounded down to a multiple of 16: 0x47 gives (4 + 1) *
// 256 = 1280, the row for edge 64. Level 255 gives 4096, the last row.
inline uint32_t EdgeRow(uint32_t edge) {
    return ((edge >> 4) + 1) * 256;
}

void KernelPlain(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h, const uint32_t* t,
                 uint32_t bpp) {
    // The destination advances by its own pitch, in pixels and hence times bpp, while source rows
    // are packed at exactly w bytes.
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp, src += w)
        for (uint32_t x = 0; x < w; ++x)
            PutTexel(dest, x, t[src[x]], bpp);
}

void KernelBold(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h, const uint32_t* t,
                uint32_t bpp) {
    // Each texel takes the stronger of itself and its left neighbour, which widens strokes by one
    // texel to the right. The first column has no neighbour, and the image is not widened, so the
    // glyph needs a spare column on its right.
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp, src += w)
        for (uint32_t x = 0; x < w; ++x)
            PutTexel(dest, x, t[x ? std::max(src[x], src[x - 1]) : src[x]], bpp);
}

// Bold, then inverted: the widened glyph's coverage read from the far end of the table.
void KernelBoldInverse(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h,
                       const uint32_t* t, uint32_t bpp) {
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp, src += w)
        for (uint32_t x = 0; x < w; ++x)
            PutTexel(dest, x, t[255 - (x ? std::max(src[x], src[x - 1]) : src[x])], bpp);
}

void KernelInverse(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h,
                   const uint32_t* t, uint32_t bpp) {
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp, src += w)
        for (uint32_t x = 0; x < w; ++x)
            PutTexel(dest, x, t[255 - src[x]], bpp);
}

// Sum of the (2r+1) x (2r+1) neighbourhood, cells outside the image skipped.
inline uint32_t BoxSum(const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t r) {
    // The comparisons keep the unsigned subtraction from wrapping at the left and top edges. w and
    // h must be at least 1, which FontConvert ensures by its clamping.
    uint32_t x0 = x >= r ? x - r : 0, x1 = std::min(x + r, w - 1);
    uint32_t y0 = y >= r ? y - r : 0, y1 = std::min(y + r, h - 1);
    uint32_t sum = 0;
    for (uint32_t yy = y0; yy <= y1; ++yy)
        for (uint32_t xx = x0; xx <= x1; ++xx)
            sum += src[yy * w + xx];
    return sum;
}

// Draws the glyph over a black edge made from the summed coverage around each texel, itself
// included. A lone 255 gives 127 to its neighbours with radius 1 and divisor 2, but 21 with radius
// 2 and divisor 12, so the second is wider and fainter.
template <uint32_t RADIUS, uint32_t DIVISOR>
void KernelSpread(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h,
                  const uint32_t* t, uint32_t bpp) {
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t level = src[y * w + x];
            // The clamp is needed because a full 3 x 3 box gives 9 * 255 / 2 = 1147, and EdgeRow
            // of that would lie far beyond the table.
            uint32_t s = std::min(BoxSum(src, w, h, x, y, RADIUS) / DIVISOR, 255u);
            PutTexel(dest, x, s ? t[EdgeRow(s) + level] : t[level], bpp);
        }
    }
}

template <bool DOWN_RIGHT>
void KernelShadow(uint8_t* dest, uint32_t pitch, const uint8_t* src, uint32_t w, uint32_t h,
                  const uint32_t* t, uint32_t bpp) {
    for (uint32_t y = 0; y < h; ++y, dest += pitch * bpp) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t level = src[y * w + x];
            uint32_t e = 0;
            // A shadow falling down and right is found by looking up and left from the texel it
            // lands on, and the other way round. Texels whose neighbour lies outside the image get
            // no edge.
            if (DOWN_RIGHT ? (x > 0 && y > 0) : (x + 1 < w && y + 1 < h))
                e = DOWN_RIGHT ? src[(y - 1) * w + x - 1] : src[(y + 1) * w + x + 1];
            PutTexel(dest, x, e ? t[EdgeRow(e) + level] : t[level], bpp);
        }
    }
}

// One row of the look-up table; effects must match as a whole combination, not bit by bit.
struct Converter {
    uint32_t bytesPerPixel;
    uint32_t effects;
    FntKernel kernel;
};

// In registration order; the doubly registered 4-byte kernels are found once, as any look-up
// stops at the first match.
constexpr Converter s_fntConverters[] = {
    {1, 0, KernelPlain},
    {2, 0, KernelPlain},
    {4, 0, KernelPlain},
    {4, 0, KernelPlain},
    {2, FNT_EFFECT_BOLD, KernelBold},
    {1, FNT_EFFECT_INVERSE, KernelInverse},
    {2, FNT_EFFECT_INVERSE, KernelInverse},
    {4, FNT_EFFECT_INVERSE, KernelInverse},
    {4, FNT_EFFECT_INVERSE, KernelInverse},
    {2, FNT_EFFECT_OUTLINE, KernelSpread<1, 2>},
    {1, FNT_EFFECT_SHADOW_DOWN_RIGHT, KernelShadow<true>},
    {2, FNT_EFFECT_SHADOW_DOWN_RIGHT, KernelShadow<true>},
    {4, FNT_EFFECT_SHADOW_DOWN_RIGHT, KernelShadow<true>},
    {4, FNT_EFFECT_SHADOW_DOWN_RIGHT, KernelShadow<true>},
    {2, FNT_EFFECT_SHADOW_UP_LEFT, KernelShadow<false>},
    {2, FNT_EFFECT_GLOW, KernelSpread<2, 12>},
    // Styles that ask for both: the two rules above, one after the other.
    {2, FNT_EFFECT_BOLD | FNT_EFFECT_INVERSE, KernelBoldInverse},
};

}  // namespace FntDetail

// Combinations that are not registered, such as bold with 4-byte texels, give null, and the caller
// must choose a substitute.
FntKernel FntConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
    for (const FntDetail::Converter& converter : FntDetail::s_fntConverters)
        if (converter.bytesPerPixel == bytesPerPixel && converter.effects == effects)
            return converter.kernel;
    return nullptr;
}

void FontConvert(uint8_t* const destLevels[], FntDims destPos, uint32_t destWidth,
                 const uint8_t* const sourceLevels[], FntDims sourceDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel) {
    ASSERT(destWidth >= sourceDims.x);
    // Bits outside the mask, such as 0x02, would otherwise defeat the exact match in the look-up.
    effects &= FNT_EFFECT_MASK;
    FntKernel kernel = FntConverterFind(bytesPerPixel, effects);
    if (!kernel) {
        LogMsg(LOG_ERROR, "FontConvert(): No converter available for effects 0x%x", effects);
        // Text is still drawn, just without its effect. The plain kernel exists for 1, 2 and 4
        // bytes per texel, so the assertion fires for other sizes.
        kernel = FntConverterFind(bytesPerPixel, 0);
        ASSERT(kernel);
    }
    for (uint32_t level = 0; level < levelCount; ++level) {
        // Position and sizes halve per level, and sizes stop at 1 so that the smallest levels
        // still get a texel. A page 256 wide with a glyph 12 wide at x = 40 has, at level 2, pitch
        // 64, width 3 and x = 10.
        uint32_t pitch = std::max(destWidth >> level, 1u);
        uint32_t x = destPos.x >> level, y = destPos.y >> level;
        uint32_t w = std::max(sourceDims.x >> level, 1u), h = std::max(sourceDims.y >> level, 1u);
        kernel(destLevels[level] + (y * pitch + x) * bytesPerPixel, pitch, sourceLevels[level], w, h, table,
               bytesPerPixel);
    }
}
