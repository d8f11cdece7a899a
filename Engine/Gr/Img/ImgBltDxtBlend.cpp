// Blending into DXT blocks: the destination block is decoded, the source laid over it texel by
// texel with the 16-level blend, and the block encoded again. DXT sources are tested first: a
// fully opaque block is copied (the half the flags let change), a fully transparent one changes
// nothing.
#include "Engine/Gr/Img/ImgBltInt.h"

namespace ImgBltDxtBlendDetail {

using namespace ImgPx;

// Uncompressed source over DXT blocks; with keepAlpha the destination's alpha stays.
template <uint32_t DST, uint32_t SRC, bool KEEP_ALPHA>
void BlendPixels(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch, const uint8_t* source,
                 const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    const ImgDxtParams params = ImgDxtGetParams(DST);
    ImgDxtWalk(dest, destPitch, params.blockBytes, *dims, [&](uint8_t* block, uint32_t x, uint32_t y) {
        uint32_t texels[16], words[4], count;
        ImgDxtDecodeBlock(texels, block, params.alphaEnc, params.colorMode);
        for (uint32_t j = 0; j < 4 && y + j < dims->y; ++j) {
            const uint8_t* row = source + uint64_t(y + j) * sourcePitch;
            for (uint32_t i = 0; i < 4 && x + i < dims->x; ++i) {
                const uint32_t s = Px<SRC>::Load(row + uint64_t(x + i) * Px<SRC>::BYTES, nullptr);
                const uint32_t d = texels[4 * j + i];
                const uint32_t alpha = KEEP_ALPHA ? A(d) : Max(A(s), A(d));
                texels[4 * j + i] = BlendRgb(s, d, AlphaLevel(A(s))) | alpha << 24;
            }
        }
        ImgDxtEncodeBlock(words, &count, texels, params.alphaEnc, params.colorMode);
        ImgDxtStoreWords(block, words, count);
    });
}

// What a fully opaque source block does to the destination block.
enum OpaqueRule {
    OPAQUE_COPY_ALL,              // the source block replaces it
    OPAQUE_COPY_COLOR,            // the source's colour half replaces the destination's colour half
    OPAQUE_COPY_ALPHA,            // the source's alpha half replaces the destination's alpha half
    OPAQUE_COLOR_TO_DXT1,         // the source's colour half becomes the DXT1 block
    OPAQUE_COLOR_TO_OPAQUE_DXT1,  // the same, but only over a four-colour block
    OPAQUE_BLEND,                 // no shortcut
};

// How a texel's colour is formed from the source texel s and the destination texel d.
enum ColorRule {
    COLOR_STRAIGHT,       // s over d by the source alpha
    COLOR_PREMULTIPLIED,  // s already carries its alpha: s + d * (1 - a), saturated
    COLOR_DEST,           // d's colour stays
    COLOR_SOURCE,         // s's colour, unless s is transparent, when the whole of d stays
};

enum AlphaRule {
    ALPHA_MAX,
    ALPHA_DEST,
    ALPHA_SOURCE_OR_DEST,  // DXT1 destinations: opaque where either side is
};

bool SourceOpaque(uint32_t format, const uint8_t* s) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return ImgDxt1FourColor(s);
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return ImgReadLe32(s) == 0xFFFFFFFF && ImgReadLe32(s + 4) == 0xFFFFFFFF;
        default:
            return ImgDxtAlphaInterpOpaque(s);
    }
}

bool SourceClear(uint32_t format, const uint8_t* s) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return ImgDxt1Transparent(s);
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return !ImgReadLe32(s) && !ImgReadLe32(s + 4);
        default:
            return ImgDxtAlphaInterpClear(s);
    }
}

uint32_t BlendPremultiplied(uint32_t s, uint32_t d, uint32_t f) {
    const uint32_t* wd = g_alphaBlendTable[15 - f];
    const uint32_t r = R(s) + wd[R(d)], g = G(s) + wd[G(d)], b = B(s) + wd[B(d)];
    return Argb(0, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
}

template <uint32_t DST, uint32_t SRC, OpaqueRule OPAQUE, ColorRule COLOR, AlphaRule ALPHA>
void BlendBlocks(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destPitch, const uint8_t* source,
                 const uint32_t*, uint32_t sourcePitch, const Coord2u* dims) {
    const ImgDxtParams dp = ImgDxtGetParams(DST), sp = ImgDxtGetParams(SRC);
    const uint32_t sourceColor = sp.blockBytes == 16 ? 8 : 0;
    const uint32_t blocksX = (dims->x + 3) / 4, blocksY = (dims->y + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by) {
        uint8_t* d = dest + uint64_t(by) * destPitch;
        const uint8_t* s = source + uint64_t(by) * sourcePitch;
        for (uint32_t bx = 0; bx < blocksX; ++bx, d += dp.blockBytes, s += sp.blockBytes) {
            if (SourceClear(SRC, s))
                continue;
            if (SourceOpaque(SRC, s)) {
                if (OPAQUE == OPAQUE_COPY_ALL) {
                    std::memcpy(d, s, dp.blockBytes);
                    continue;
                }
                if (OPAQUE == OPAQUE_COPY_COLOR || OPAQUE == OPAQUE_COPY_ALPHA) {
                    const uint32_t half = OPAQUE == OPAQUE_COPY_COLOR ? 8 : 0;
                    std::memcpy(d + half, s + half, 8);
                    continue;
                }
                if (OPAQUE == OPAQUE_COLOR_TO_DXT1 ||
                    (OPAQUE == OPAQUE_COLOR_TO_OPAQUE_DXT1 && ImgDxt1FourColor(d))) {
                    std::memcpy(d, s + sourceColor, 8);
                    continue;
                }
            }
            // The source keeps its colours as stored (premultiplied ones are not divided).
            uint32_t texels[16], sourceTexels[16], words[4], count;
            ImgDxtDecodeBlock(texels, d, dp.alphaEnc, dp.colorMode);
            ImgDxtDecodeBlock(sourceTexels, s, sp.alphaEnc, IMG_DXT_COLOR_PLAIN);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t st = sourceTexels[i], dt = texels[i];
                const uint32_t f = AlphaLevel(A(st));
                uint32_t alpha;
                if (ALPHA == ALPHA_MAX)
                    alpha = Max(A(st), A(dt));
                else if (ALPHA == ALPHA_DEST)
                    alpha = A(dt);
                else
                    alpha = (f * 17) | A(dt);
                if (COLOR == COLOR_STRAIGHT)
                    texels[i] = BlendRgb(st, dt, f) | alpha << 24;
                else if (COLOR == COLOR_PREMULTIPLIED)
                    texels[i] = BlendPremultiplied(st, dt, f) | alpha << 24;
                else if (COLOR == COLOR_DEST)
                    texels[i] = (dt & 0xFFFFFF) | alpha << 24;
                else if (A(st))
                    texels[i] = (st & 0xFFFFFF) | alpha << 24;
            }
            ImgDxtEncodeBlock(words, &count, texels, dp.alphaEnc, dp.colorMode);
            // Keeping the destination's colour keeps its colour half bit for bit: encoding the
            // decoded colours again could move them.
            ImgDxtStoreWords(d, words, COLOR == COLOR_DEST ? 2 : count);
        }
    }
}

constexpr uint32_t ARGB = GR_FORMAT_ARGB_8888;
constexpr uint32_t DXT1 = GR_FORMAT_DXT1;
constexpr uint32_t DXT2 = GR_FORMAT_DXT2;
constexpr uint32_t DXT3 = GR_FORMAT_DXT3;
constexpr uint32_t DXT4 = GR_FORMAT_DXT4;
constexpr uint32_t DXT5 = GR_FORMAT_DXT5;
constexpr uint32_t B1 = GR_BLT_BLEND;
constexpr uint32_t B3 = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t B5 = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

const ImgBltKernel s_kernels[] = {
    {DXT1, ARGB, B1, BlendPixels<DXT1, ARGB, false>},
    {DXT2, ARGB, B1, BlendPixels<DXT2, ARGB, false>},
    {DXT3, ARGB, B1, BlendPixels<DXT3, ARGB, false>},
    {DXT4, ARGB, B1, BlendPixels<DXT4, ARGB, false>},
    {DXT5, ARGB, B1, BlendPixels<DXT5, ARGB, false>},
    {GR_FORMAT_DXTA, ARGB, B1, BlendPixels<GR_FORMAT_DXTA, ARGB, false>},
    {GR_FORMAT_DXTL, ARGB, B1, BlendPixels<GR_FORMAT_DXTL, ARGB, false>},
    {DXT1, ARGB, B3, BlendPixels<DXT1, ARGB, true>},
    {DXT2, ARGB, B3, BlendPixels<DXT2, ARGB, true>},
    {DXT3, ARGB, B3, BlendPixels<DXT3, ARGB, true>},
    {DXT4, ARGB, B3, BlendPixels<DXT4, ARGB, true>},
    {DXT5, ARGB, B3, BlendPixels<DXT5, ARGB, true>},
    {GR_FORMAT_DXTA, ARGB, B3, BlendPixels<GR_FORMAT_DXTA, ARGB, true>},
    {GR_FORMAT_DXTL, ARGB, B3, BlendPixels<GR_FORMAT_DXTL, ARGB, true>},
    {DXT5, GR_FORMAT_ARGB_4444, B1, BlendPixels<DXT5, GR_FORMAT_ARGB_4444, false>},

    {DXT3, DXT2, B1, BlendBlocks<DXT3, DXT2, OPAQUE_COPY_ALL, COLOR_PREMULTIPLIED, ALPHA_MAX>},
    {DXT3, DXT2, B3, BlendBlocks<DXT3, DXT2, OPAQUE_COPY_COLOR, COLOR_PREMULTIPLIED, ALPHA_DEST>},
    {DXT1, DXT2, B1,
     BlendBlocks<DXT1, DXT2, OPAQUE_COLOR_TO_DXT1, COLOR_PREMULTIPLIED, ALPHA_SOURCE_OR_DEST>},
    {DXT1, DXT3, B1, BlendBlocks<DXT1, DXT3, OPAQUE_COLOR_TO_DXT1, COLOR_STRAIGHT, ALPHA_SOURCE_OR_DEST>},
    // Over a three-colour block an opaque source still blends, so transparent texels stay so.
    {DXT1, DXT5, B3, BlendBlocks<DXT1, DXT5, OPAQUE_COLOR_TO_OPAQUE_DXT1, COLOR_STRAIGHT, ALPHA_DEST>},

    {DXT1, DXT1, B1, BlendBlocks<DXT1, DXT1, OPAQUE_COPY_ALL, COLOR_SOURCE, ALPHA_MAX>},
    {DXT1, DXT1, B3, BlendBlocks<DXT1, DXT1, OPAQUE_BLEND, COLOR_SOURCE, ALPHA_DEST>},
    {DXT2, DXT2, B1, BlendBlocks<DXT2, DXT2, OPAQUE_COPY_ALL, COLOR_PREMULTIPLIED, ALPHA_MAX>},
    {DXT2, DXT2, B3, BlendBlocks<DXT2, DXT2, OPAQUE_COPY_COLOR, COLOR_PREMULTIPLIED, ALPHA_DEST>},
    {DXT3, DXT3, B1, BlendBlocks<DXT3, DXT3, OPAQUE_COPY_ALL, COLOR_STRAIGHT, ALPHA_MAX>},
    {DXT3, DXT3, B3, BlendBlocks<DXT3, DXT3, OPAQUE_COPY_COLOR, COLOR_STRAIGHT, ALPHA_DEST>},
    {DXT4, DXT4, B1, BlendBlocks<DXT4, DXT4, OPAQUE_COPY_ALL, COLOR_PREMULTIPLIED, ALPHA_MAX>},
    {DXT4, DXT4, B3, BlendBlocks<DXT4, DXT4, OPAQUE_COPY_COLOR, COLOR_PREMULTIPLIED, ALPHA_DEST>},
    {DXT5, DXT5, B1, BlendBlocks<DXT5, DXT5, OPAQUE_COPY_ALL, COLOR_STRAIGHT, ALPHA_MAX>},
    {DXT5, DXT5, B3, BlendBlocks<DXT5, DXT5, OPAQUE_COPY_COLOR, COLOR_STRAIGHT, ALPHA_DEST>},
    {DXT5, DXT5, B5, BlendBlocks<DXT5, DXT5, OPAQUE_COPY_ALPHA, COLOR_DEST, ALPHA_MAX>},
};

}  // namespace ImgBltDxtBlendDetail

const ImgBltFamily g_imgBltDxtBlend = {"DXT blending", ImgBltDxtBlendDetail::s_kernels,
                                       arrsize(ImgBltDxtBlendDetail::s_kernels)};
