// Pixels into DXT blocks: the source is cut into 4 x 4 blocks, each handed to the block encoder
// with the destination format's parameters. Pixels missing at the right and bottom edges repeat
// the pixel gathered before them, so edge blocks are encoded from real colours only.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltDxtEncodeDetail {

using namespace ImgPx;

// Gathers the 16 pixels of the block at (x, y); combine(pixel, index) may merge each pixel that
// lies inside the area with what is already there.
template <uint32_t SRC, class Combine>
void Gather(uint32_t pixels[16], const uint8_t* source, uint32_t sourcePitch, const Coord2u& dims, uint32_t x,
            uint32_t y, Combine combine) {
    uint32_t previous = 0;
    for (uint32_t j = 0; j < 4; ++j) {
        const uint8_t* row = source + uint64_t(y + j) * sourcePitch;
        for (uint32_t i = 0; i < 4; ++i) {
            if (x + i < dims.x && y + j < dims.y)
                previous = combine(Px<SRC>::Load(row + uint64_t(x + i) * Px<SRC>::BYTES, nullptr), 4 * j + i);
            pixels[4 * j + i] = previous;
        }
    }
}

inline uint32_t Unchanged(uint32_t pixel, uint32_t) {
    return pixel;
}

// A normal map keeps X in alpha and Y in green, where the block codec keeps them most exactly.
inline uint32_t SwizzleNormal(uint32_t pixel, uint32_t) {
    return (pixel << 8 & 0xFF000000) | 0x800000 | (pixel & 0xFFFF);
}

template <uint32_t DST, uint32_t SRC>
void Encode(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch, const uint8_t* source,
            const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    const ImgDxtParams params = ImgDxtGetParams(DST);
    ImgDxtWalk(dest, destPitch, params.blockBytes, *dims, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t pixels[16], words[4], count;
        if (DST == GR_FORMAT_DXTN)
            Gather<SRC>(pixels, source, sourcePitch, *dims, x, y, SwizzleNormal);
        else
            Gather<SRC>(pixels, source, sourcePitch, *dims, x, y, Unchanged);
        ImgDxtEncodeBlock(words, &count, pixels, params.alphaEnc, params.colorMode);
        ImgDxtStoreWords(block, words, count);
    });
}

// Writes the alpha half only; the colour half already in place stays.
template <uint32_t DST>
void EncodeAlphaHalf(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch,
                     const uint8_t* source, const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    const ImgDxtParams params = ImgDxtGetParams(DST);
    ImgDxtWalk(dest, destPitch, 16, *dims, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t pixels[16], words[4], resultCount;
        Gather<GR_FORMAT_ARGB_8888>(pixels, source, sourcePitch, *dims, x, y, Unchanged);
        ImgDxtEncodeBlock(words, &resultCount, pixels, params.alphaEnc, params.colorMode);
        ASSERT(resultCount == 4);
        ImgDxtStoreWords(block, words, 2);
    });
}

// DXT1 with one half of each pixel taken from the block in place: its colour (keepColor) or its
// one-bit alpha.
template <bool KEEP_COLOR>
void EncodeDxt1Merged(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch,
                      const uint8_t* source, const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    ImgDxtWalk(dest, destPitch, 8, *dims, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t current[16], pixels[16], words[4], resultCount;
        ImgDxtDecodeBlock(current, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        Gather<GR_FORMAT_ARGB_8888>(pixels, source, sourcePitch, *dims, x, y,
                                    [&](uint32_t pixel, uint32_t i) {
                                        return KEEP_COLOR ? (current[i] & 0xFFFFFF) | (pixel & 0xFF000000)
                                                          : (pixel & 0xFFFFFF) | (current[i] & 0xFF000000);
                                    });
        ImgDxtEncodeBlock(words, &resultCount, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        ASSERT(resultCount == 2);
        ImgDxtStoreWords(block, words, 2);
    });
}

constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;

const ImgBltKernel s_kernels[] = {
    {GR_FORMAT_DXT1, ARGB, 0, Encode<GR_FORMAT_DXT1, ARGB>},
    {GR_FORMAT_DXT2, ARGB, 0, Encode<GR_FORMAT_DXT2, ARGB>},
    {GR_FORMAT_DXT3, ARGB, 0, Encode<GR_FORMAT_DXT3, ARGB>},
    {GR_FORMAT_DXT4, ARGB, 0, Encode<GR_FORMAT_DXT4, ARGB>},
    {GR_FORMAT_DXT5, ARGB, 0, Encode<GR_FORMAT_DXT5, ARGB>},
    {GR_FORMAT_DXTA, ARGB, 0, Encode<GR_FORMAT_DXTA, ARGB>},
    {GR_FORMAT_DXTL, ARGB, 0, Encode<GR_FORMAT_DXTL, ARGB>},
    {GR_FORMAT_DXTN, ARGB, 0, Encode<GR_FORMAT_DXTN, ARGB>},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 0, Encode<GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444>},
    {GR_FORMAT_DXT3, ARGB, GR_BLT_PRESERVE_DEST_RGB, EncodeAlphaHalf<GR_FORMAT_DXT3>},
    {GR_FORMAT_DXT5, ARGB, GR_BLT_PRESERVE_DEST_RGB, EncodeAlphaHalf<GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT1, ARGB, GR_BLT_PRESERVE_DEST_RGB, EncodeDxt1Merged<true>},
    {GR_FORMAT_DXT1, ARGB, GR_BLT_PRESERVE_DEST_ALPHA, EncodeDxt1Merged<false>},
};

}  // namespace ImgBltDxtEncodeDetail

const ImgBltFamily g_imgBltDxtEncode = {"DXT encoding", ImgBltDxtEncodeDetail::s_kernels,
                                        arrsize(ImgBltDxtEncodeDetail::s_kernels)};
