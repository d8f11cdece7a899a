// Blending into uncompressed formats: the source laid over the destination by its alpha, reduced
// to 16 levels so that each channel costs two table loads and an add. The alpha becomes the larger
// of the two. Every destination widens to ARGB 8888, blends and narrows back with its own store.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltBlendDetail {

using namespace ImgPx;

inline uint32_t Blend(uint32_t s, uint32_t d) {
    return BlendRgb(s, d, AlphaLevel(A(s))) | Max(A(s), A(d)) << 24;
}

template <uint32_t DST, uint32_t SRC, class Rule>
void Walk(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destPaletteInverse, uint32_t destPitch,
          const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourcePitch, const Coord2u* dims,
          Rule rule) {
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = dest + uint64_t(y) * destPitch;
        const uint8_t* s = source + uint64_t(y) * sourcePitch;
        for (uint32_t x = 0; x < dims->x; ++x, d += Px<DST>::BYTES, s += Px<SRC>::BYTES)
            Px<DST>::Store(d, rule(Px<SRC>::Load(s, sourcePalette), Px<DST>::Load(d, destPalette)),
                           destPaletteInverse);
    }
}

template <uint32_t DST, uint32_t SRC>
void BlendOver(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destPaletteInverse,
               uint32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourcePitch,
               const Coord2u* dims) {
    Walk<DST, SRC>(dest, destPalette, destPaletteInverse, destPitch, source, sourcePalette, sourcePitch, dims,
                   Blend);
}

// XRGB 8888 under an ARGB 8888 source takes the source alpha into its top byte.
void BlendIntoXrgb(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destPaletteInverse,
                   uint32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                   uint32_t sourcePitch, const Coord2u* dims) {
    Walk<GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888>(
        dest, destPalette, destPaletteInverse, destPitch, source, sourcePalette, sourcePitch, dims,
        [](uint32_t s, uint32_t d) { return BlendRgb(s, d, AlphaLevel(A(s))) | (s & 0xFF000000); });
}

// Palette to palette does not mix colours: an opaque enough source colour replaces the
// destination's, which is then looked up again in the destination palette.
void BlendPaletted(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destPaletteInverse,
                   uint32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                   uint32_t sourcePitch, const Coord2u* dims) {
    Walk<GR_FORMAT_P_8, GR_FORMAT_P_8>(dest, destPalette, destPaletteInverse, destPitch, source,
                                       sourcePalette, sourcePitch, dims,
                                       [](uint32_t s, uint32_t d) { return A(s) >= 128 ? s : d; });
}

constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;
constexpr uint32_t B1 = GR_BLT_BLEND;

const ImgBltKernel s_kernels[] = {
    {ARGB, ARGB, B1, BlendOver<ARGB, ARGB>},
    // The top byte of XRGB images blends like an alpha when both sides are XRGB.
    {GR_FORMAT_XRGB_8888, GR_FORMAT_XRGB_8888, B1, BlendOver<ARGB, ARGB>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444, B1, BlendOver<GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444>},
    {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, B1, BlendOver<GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555>},
    {GR_FORMAT_AL_88, GR_FORMAT_AL_88, B1, BlendOver<GR_FORMAT_AL_88, GR_FORMAT_AL_88>},
    {GR_FORMAT_AL_44, GR_FORMAT_AL_44, B1, BlendOver<GR_FORMAT_AL_44, GR_FORMAT_AL_44>},
    {GR_FORMAT_AL_8, GR_FORMAT_AL_8, B1, BlendOver<GR_FORMAT_AL_8, GR_FORMAT_AL_8>},
    {GR_FORMAT_A_8, GR_FORMAT_A_8, B1, BlendOver<GR_FORMAT_A_8, GR_FORMAT_A_8>},
    {GR_FORMAT_P_8, GR_FORMAT_P_8, B1, BlendPaletted},

    {GR_FORMAT_XRGB_8888, ARGB, B1, BlendIntoXrgb},
    {GR_FORMAT_ARGB_4444, ARGB, B1, BlendOver<GR_FORMAT_ARGB_4444, ARGB>},
    {GR_FORMAT_ARGB_1555, ARGB, B1, BlendOver<GR_FORMAT_ARGB_1555, ARGB>},
    {GR_FORMAT_RGB_888, ARGB, B1, BlendOver<GR_FORMAT_RGB_888, ARGB>},
    {GR_FORMAT_RGB_565, ARGB, B1, BlendOver<GR_FORMAT_RGB_565, ARGB>},
    {GR_FORMAT_RGB_555, ARGB, B1, BlendOver<GR_FORMAT_RGB_555, ARGB>},
    {GR_FORMAT_AL_88, ARGB, B1, BlendOver<GR_FORMAT_AL_88, ARGB>},
    {GR_FORMAT_AL_44, ARGB, B1, BlendOver<GR_FORMAT_AL_44, ARGB>},
    {GR_FORMAT_AL_8, ARGB, B1, BlendOver<GR_FORMAT_AL_8, ARGB>},
    {GR_FORMAT_L_8, ARGB, B1, BlendOver<GR_FORMAT_L_8, ARGB>},
    {GR_FORMAT_A_8, ARGB, B1, BlendOver<GR_FORMAT_A_8, ARGB>},
    {GR_FORMAT_P_8, ARGB, B1, BlendOver<GR_FORMAT_P_8, ARGB>},
};

}  // namespace ImgBltBlendDetail

const ImgBltFamily g_imgBltBlend = {"blending", ImgBltBlendDetail::s_kernels,
                                    arrsize(ImgBltBlendDetail::s_kernels)};
