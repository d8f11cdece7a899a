// Converters between the uncompressed formats: raw copies within one format, widening into ARGB
// 8888 (the first pass of every two-pass conversion), narrowing out of it (the second pass), and
// a few direct routes. A direct route is the narrowing of the widening, so it gives exactly what
// the two passes would.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltUncompressedDetail {

using namespace ImgPx;

// Copies pixels bit for bit where both sides share one layout of BYTES bytes per pixel. The
// unnamed parameters are the two palettes and the destination's inverse palette: a raw copy uses
// none of them, but the signature must match the other kernels, since ImgBlt calls them all
// through the same blt member.
template <uint32_t BYTES>
void RawCopy(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch, const uint8_t* source,
             const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    // The length handed on covers the pixels alone, not the pitch: RGB 888 at width 5 gives 5 * 3
    // = 15 bytes even where rows lie 16 apart. Widening dims->x first keeps the product in 64
    // bits.
    ImgBltCopyRows(dest, destPitch, source, sourcePitch, uint64_t(dims->x) * BYTES, dims->y);
}

// Loads a pixel with the source format's Px and stores that value with the destination's, so the
// loaded value is all that the two formats share. The source palette serves only the load and the
// inverse palette only the store; ImgBlt passes null for whichever side has no palette.
template <uint32_t DST, uint32_t SRC>
void Convert(uint8_t* dest, const uint32_t*, const uint8_t* destPaletteInverse, uint32_t destPitch,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourcePitch,
             const Coord2u* dims) {
    // Both row pointers are worked out afresh from y and their own pitch, so padding is stepped
    // over and the two images may differ in pitch. A zero width or height writes nothing.
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = dest + uint64_t(y) * destPitch;
        const uint8_t* s = source + uint64_t(y) * sourcePitch;
        // The pointers advance by their own pixel sizes: from RGB 565 to ARGB 8888, s moves 2
        // bytes and d moves 4.
        for (uint32_t x = 0; x < dims->x; ++x, d += Px<DST>::BYTES, s += Px<SRC>::BYTES)
            Px<DST>::Store(d, Px<SRC>::Load(s, sourcePalette), destPaletteInverse);
    }
}

// The format in which two passes meet. ImgBlt gives its buffer a pitch of dims.x * 4, so a first
// pass has to produce 4-byte pixels.
constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;

// A row holds destination format, source format, blit flags and function, in that order. The
// template arguments of Convert must repeat the row's two formats in the same order, or pixels
// would be read and stored in the wrong layout. The GR_BLT_BLEND rows cover formats without alpha,
// where the result is the same plain copy as with no flags.
const ImgBltKernel s_kernels[] = {
    {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, 0, RawCopy<4>},
    {GR_FORMAT_XRGB_8888, GR_FORMAT_XRGB_8888, 0, RawCopy<4>},
    {GR_FORMAT_R_32F, GR_FORMAT_R_32F, 0, RawCopy<4>},
    {GR_FORMAT_RGB_888, GR_FORMAT_RGB_888, 0, RawCopy<3>},
    {GR_FORMAT_RGB_888, GR_FORMAT_RGB_888, GR_BLT_BLEND, RawCopy<3>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444, 0, RawCopy<2>},
    {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, 0, RawCopy<2>},
    {GR_FORMAT_AL_88, GR_FORMAT_AL_88, 0, RawCopy<2>},
    {GR_FORMAT_RGB_565, GR_FORMAT_RGB_565, 0, RawCopy<2>},
    {GR_FORMAT_RGB_565, GR_FORMAT_RGB_565, GR_BLT_BLEND, RawCopy<2>},
    {GR_FORMAT_RGB_555, GR_FORMAT_RGB_555, 0, RawCopy<2>},
    {GR_FORMAT_RGB_555, GR_FORMAT_RGB_555, GR_BLT_BLEND, RawCopy<2>},
    {GR_FORMAT_VU_88, GR_FORMAT_VU_88, 0, RawCopy<2>},
    {GR_FORMAT_VU_88, GR_FORMAT_VU_88, GR_BLT_BLEND, RawCopy<2>},
    {GR_FORMAT_AL_44, GR_FORMAT_AL_44, 0, RawCopy<1>},
    {GR_FORMAT_AL_8, GR_FORMAT_AL_8, 0, RawCopy<1>},
    {GR_FORMAT_A_8, GR_FORMAT_A_8, 0, RawCopy<1>},
    // Chosen only when both images share one palette, so indices carry over.
    {GR_FORMAT_P_8, GR_FORMAT_P_8, 0, RawCopy<1>},
    {GR_FORMAT_L_8, GR_FORMAT_L_8, 0, RawCopy<1>},
    {GR_FORMAT_L_8, GR_FORMAT_L_8, GR_BLT_BLEND, RawCopy<1>},

    {ARGB, GR_FORMAT_XRGB_8888, 0, Convert<ARGB, GR_FORMAT_XRGB_8888>},
    {ARGB, GR_FORMAT_ARGB_4444, 0, Convert<ARGB, GR_FORMAT_ARGB_4444>},
    {ARGB, GR_FORMAT_ARGB_1555, 0, Convert<ARGB, GR_FORMAT_ARGB_1555>},
    {ARGB, GR_FORMAT_RGB_888, 0, Convert<ARGB, GR_FORMAT_RGB_888>},
    {ARGB, GR_FORMAT_RGB_565, 0, Convert<ARGB, GR_FORMAT_RGB_565>},
    {ARGB, GR_FORMAT_RGB_555, 0, Convert<ARGB, GR_FORMAT_RGB_555>},
    {ARGB, GR_FORMAT_AL_88, 0, Convert<ARGB, GR_FORMAT_AL_88>},
    {ARGB, GR_FORMAT_AL_44, 0, Convert<ARGB, GR_FORMAT_AL_44>},
    {ARGB, GR_FORMAT_AL_8, 0, Convert<ARGB, GR_FORMAT_AL_8>},
    {ARGB, GR_FORMAT_L_8, 0, Convert<ARGB, GR_FORMAT_L_8>},
    {ARGB, GR_FORMAT_A_8, 0, Convert<ARGB, GR_FORMAT_A_8>},
    {ARGB, GR_FORMAT_R_32F, 0, Convert<ARGB, GR_FORMAT_R_32F>},
    {ARGB, GR_FORMAT_P_8, 0, Convert<ARGB, GR_FORMAT_P_8>},
    {ARGB, GR_FORMAT_VU_88, 0, Convert<ARGB, GR_FORMAT_VU_88>},
    {ARGB, GR_FORMAT_ABGR_8888, 0, Convert<ARGB, GR_FORMAT_ABGR_8888>},
    {GR_FORMAT_ABGR_8888, ARGB, 0, Convert<GR_FORMAT_ABGR_8888, ARGB>},

    // The top byte is copied as it stands: an XRGB image may carry data there.
    {GR_FORMAT_XRGB_8888, ARGB, 0, RawCopy<4>},
    {GR_FORMAT_ARGB_4444, ARGB, 0, Convert<GR_FORMAT_ARGB_4444, ARGB>},
    {GR_FORMAT_ARGB_1555, ARGB, 0, Convert<GR_FORMAT_ARGB_1555, ARGB>},
    {GR_FORMAT_RGB_888, ARGB, 0, Convert<GR_FORMAT_RGB_888, ARGB>},
    {GR_FORMAT_RGB_565, ARGB, 0, Convert<GR_FORMAT_RGB_565, ARGB>},
    {GR_FORMAT_RGB_555, ARGB, 0, Convert<GR_FORMAT_RGB_555, ARGB>},
    {GR_FORMAT_AL_88, ARGB, 0, Convert<GR_FORMAT_AL_88, ARGB>},
    {GR_FORMAT_AL_44, ARGB, 0, Convert<GR_FORMAT_AL_44, ARGB>},
    {GR_FORMAT_AL_8, ARGB, 0, Convert<GR_FORMAT_AL_8, ARGB>},
    {GR_FORMAT_L_8, ARGB, 0, Convert<GR_FORMAT_L_8, ARGB>},
    {GR_FORMAT_A_8, ARGB, 0, Convert<GR_FORMAT_A_8, ARGB>},
    {GR_FORMAT_P_8, ARGB, 0, Convert<GR_FORMAT_P_8, ARGB>},
    {GR_FORMAT_VU_88, ARGB, 0, Convert<GR_FORMAT_VU_88, ARGB>},

    {GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0, Convert<GR_FORMAT_RGB_888, GR_FORMAT_P_8>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0, Convert<GR_FORMAT_ARGB_4444, GR_FORMAT_A_8>},
    {GR_FORMAT_RGB_565, GR_FORMAT_L_8, 0, Convert<GR_FORMAT_RGB_565, GR_FORMAT_L_8>},
    {GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_4444, 0, Convert<GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_4444>},
    {GR_FORMAT_ABGR_8888, GR_FORMAT_P_8, 0, Convert<GR_FORMAT_ABGR_8888, GR_FORMAT_P_8>},
    {GR_FORMAT_BGR_888, ARGB, 0, Convert<GR_FORMAT_BGR_888, ARGB>},
    {GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, 0, Convert<GR_FORMAT_BGR_888, GR_FORMAT_RGB_888>},
    {GR_FORMAT_UV_88, GR_FORMAT_VU_88, 0, Convert<GR_FORMAT_UV_88, GR_FORMAT_VU_88>},
};

}  // namespace ImgBltUncompressedDetail

// The count is taken from the array itself, so a row added to the table needs no second edit here.
const ImgBltFamily g_imgBltUncompressed = {"uncompressed", ImgBltUncompressedDetail::s_kernels,
                                           arrsize(ImgBltUncompressedDetail::s_kernels)};
