// DXT blocks into pixels: every DXT format into ARGB 8888 (the first pass of any two-pass
// conversion out of DXT) and a few direct routes. A block is decoded whole; only the texels
// inside the area are written, so 1 x 1 and 2 x 2 levels read one block and write what exists.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltDxtDecodeDetail {

using namespace ImgPx;

template <uint32_t DST, uint32_t SRC>
void Decode(uint8_t* dest, const uint32_t*, const uint8_t* destPaletteInverse, uint32_t destPitch,
            const uint8_t* source, const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    const uint32_t blockBytes = SRC == GR_FORMAT_DXT1 || SRC == GR_FORMAT_DXTA ? 8 : 16;
    for (uint32_t y = 0; y < dims->y; y += 4) {
        const uint8_t* block = source + uint64_t(y / 4) * sourcePitch;
        const uint32_t rows = dims->y - y < 4 ? dims->y - y : 4;
        for (uint32_t x = 0; x < dims->x; x += 4, block += blockBytes) {
            uint32_t texels[16];
            ImgDxtDecodeTexels(texels, block, SRC);
            const uint32_t columns = dims->x - x < 4 ? dims->x - x : 4;
            for (uint32_t j = 0; j < rows; ++j) {
                uint8_t* d = dest + uint64_t(y + j) * destPitch + uint64_t(x) * Px<DST>::BYTES;
                for (uint32_t i = 0; i < columns; ++i, d += Px<DST>::BYTES)
                    Px<DST>::Store(d, texels[4 * j + i], destPaletteInverse);
            }
        }
    }
}

constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;
constexpr uint32_t ABGR = GR_FORMAT_ABGR_8888;

const ImgBltKernel s_kernels[] = {
    {ARGB, GR_FORMAT_DXT1, 0, Decode<ARGB, GR_FORMAT_DXT1>},
    {ARGB, GR_FORMAT_DXT2, 0, Decode<ARGB, GR_FORMAT_DXT2>},
    {ARGB, GR_FORMAT_DXT3, 0, Decode<ARGB, GR_FORMAT_DXT3>},
    {ARGB, GR_FORMAT_DXT4, 0, Decode<ARGB, GR_FORMAT_DXT4>},
    {ARGB, GR_FORMAT_DXT5, 0, Decode<ARGB, GR_FORMAT_DXT5>},
    {ARGB, GR_FORMAT_DXTL, 0, Decode<ARGB, GR_FORMAT_DXTL>},
    {ARGB, GR_FORMAT_DXTN, 0, Decode<ARGB, GR_FORMAT_DXTN>},
    // White with the block's alpha reads the same in both channel orders.
    {ARGB, GR_FORMAT_DXTA, 0, Decode<ARGB, GR_FORMAT_DXTA>},
    {ABGR, GR_FORMAT_DXTA, 0, Decode<ARGB, GR_FORMAT_DXTA>},
    {ABGR, GR_FORMAT_DXT1, 0, Decode<ABGR, GR_FORMAT_DXT1>},
    {ABGR, GR_FORMAT_DXT2, 0, Decode<ABGR, GR_FORMAT_DXT2>},
    {ABGR, GR_FORMAT_DXT3, 0, Decode<ABGR, GR_FORMAT_DXT3>},
    {ABGR, GR_FORMAT_DXT4, 0, Decode<ABGR, GR_FORMAT_DXT4>},
    {ABGR, GR_FORMAT_DXTL, 0, Decode<ABGR, GR_FORMAT_DXTL>},
    // A normal map read back in ABGR order keeps X in alpha, where the shaders expect it.
    {ABGR, GR_FORMAT_DXT5, 0, Decode<ABGR, GR_FORMAT_DXT5>},
    {ABGR, GR_FORMAT_DXTN, 0, Decode<ABGR, GR_FORMAT_DXT5>},
    {GR_FORMAT_BGR_888, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_BGR_888, GR_FORMAT_DXT1>},
    {GR_FORMAT_BGR_888, GR_FORMAT_DXT2, 0, Decode<GR_FORMAT_BGR_888, GR_FORMAT_DXT2>},
    {GR_FORMAT_RGB_565, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_RGB_565, GR_FORMAT_DXT1>},
    {GR_FORMAT_L_8, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_L_8, GR_FORMAT_DXT1>},
    {GR_FORMAT_A_8, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_A_8, GR_FORMAT_DXT1>},
    {GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2, 0, Decode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3, 0, Decode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4, 0, Decode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5, 0, Decode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5>},
    {GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA, 0, Decode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA>},
    {GR_FORMAT_RGB_565, GR_FORMAT_DXTL, 0, Decode<GR_FORMAT_RGB_565, GR_FORMAT_DXTL>},
};

}  // namespace ImgBltDxtDecodeDetail

const ImgBltFamily g_imgBltDxtDecode = {"DXT decoding", ImgBltDxtDecodeDetail::s_kernels,
                                        arrsize(ImgBltDxtDecodeDetail::s_kernels)};
