// Blit kernels: the registry's entries, and the per-format pixel access the kernel families share.
// Only the image library's own sources include this.
#pragma once

#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <cstring>

// Converts dims->x by dims->y pixels from one format to another under one set of blit flags.
// Pitches step from one row (row of blocks, for DXT formats) to the next.
using ImgBltProc = void (*)(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destPaletteInverse,
                            uint32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                            uint32_t sourcePitch, const Coord2u* dims);

struct ImgBltKernel {
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t bltFlags;
    ImgBltProc blt;
};

// One family's registrations. The registry reads every family's table when it is first used, so
// no kernel depends on static construction order or on the linker keeping an unreferenced object.
struct ImgBltFamily {
    const char* name;
    const ImgBltKernel* kernels;
    uint32_t count;
};
extern const ImgBltFamily g_imgBltUncompressed;  // converters between uncompressed formats
extern const ImgBltFamily g_imgBltDxtDecode;     // DXT blocks into pixels
extern const ImgBltFamily g_imgBltDxtEncode;     // pixels into DXT blocks
extern const ImgBltFamily g_imgBltBlend;         // blending into uncompressed formats
extern const ImgBltFamily g_imgBltDxtTranscode;  // DXT blocks into DXT blocks
extern const ImgBltFamily g_imgBltDxtBlend;      // blending into DXT blocks

constexpr uint32_t IMG_BLT_FAMILIES = 6;
extern const ImgBltFamily* const g_imgBltFamilies[IMG_BLT_FAMILIES];

uint32_t ImgBltHash(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags);
const ImgBltKernel* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags);
// The kernel choice of both drivers; asserts "*passOne" / "*passTwo" when no route exists.
void ImgBltChoose(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette,
                  const ImgBltKernel** passOne, const ImgBltKernel** passTwo);

// 16-level blend tables: [a][v] = (v * a + 8) / 15 for a < 8 and [15 - a][v] = v - [a][v].
extern const uint32_t (&g_alphaBlendTable)[16][256];
void ImgAlphaTablesCheck();

namespace ImgPx {

inline uint32_t A(uint32_t c) {
    return c >> 24;
}
inline uint32_t R(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline uint32_t G(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline uint32_t B(uint32_t c) {
    return c & 0xFF;
}
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t Up4(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP_8_4 + v];
}
inline uint32_t Up5(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP_8_5 + v];
}
inline uint32_t Up6(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP_8_6 + v];
}
inline uint32_t Dn4(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN_4_8 + v];
}
inline uint32_t Dn5(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN_5_8 + v];
}
inline uint32_t Dn6(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN_6_8 + v];
}
inline uint32_t SwapRb(uint32_t c) {
    return (c & 0xFF00FF00) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}
// Weights sum to 65793, so a grey gives its own value back.
inline uint32_t Luminance(uint32_t c) {
    return (R(c) * 14443 + G(c) * 46649 + B(c) * 4701) >> 16;
}
inline uint32_t Key565(uint32_t c) {
    return Dn5(R(c)) << 11 | Dn6(G(c)) << 5 | Dn5(B(c));
}
inline uint32_t PaletteIndex(const uint8_t* inverse, uint32_t c) {
    return inverse[A(c) < 128 ? IMG_PAL_INVERSE_TRANSPARENT : Key565(c)];
}
uint32_t LoadR32f(const uint8_t* p);

// Straight 16-level blend of the colour channels of s over d, f = 0..15; the alpha byte is 0.
inline uint32_t BlendRgb(uint32_t s, uint32_t d, uint32_t f) {
    const uint32_t* ws = g_alphaBlendTable[f];
    const uint32_t* wd = g_alphaBlendTable[15 - f];
    return Argb(0, ws[R(s)] + wd[R(d)], ws[G(s)] + wd[G(d)], ws[B(s)] + wd[B(d)]);
}
inline uint32_t AlphaLevel(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}
inline uint32_t Max(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// Per-format access to one pixel as ARGB 8888: Load widens, Store narrows. Formats that are never
// a kernel's source or destination outside the raw copies have no specialisation.
template <uint32_t F>
struct Px;

template <>
struct Px<GR_FORMAT_ARGB_8888> {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return ImgReadLe32(p); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { ImgWriteLe32(p, c); }
};
// The top byte passes through a store untouched; a load makes it opaque.
template <>
struct Px<GR_FORMAT_XRGB_8888> {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return ImgReadLe32(p) | 0xFF000000; }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { ImgWriteLe32(p, c); }
};
template <>
struct Px<GR_FORMAT_ABGR_8888> {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return SwapRb(ImgReadLe32(p)); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { ImgWriteLe32(p, SwapRb(c)); }
};
template <>
struct Px<GR_FORMAT_ARGB_4444> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        const uint32_t v = ImgReadLe16(p);
        return Argb(Up4(v >> 12), Up4(v >> 8 & 15), Up4(v >> 4 & 15), Up4(v & 15));
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        ImgWriteLe16(p, Dn4(A(c)) << 12 | Dn4(R(c)) << 8 | Dn4(G(c)) << 4 | Dn4(B(c)));
    }
};
template <>
struct Px<GR_FORMAT_ARGB_1555> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        const uint32_t v = ImgReadLe16(p);
        return Argb(v & 0x8000 ? 255 : 0, Up5(v >> 10 & 31), Up5(v >> 5 & 31), Up5(v & 31));
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        ImgWriteLe16(p, (A(c) >= 128 ? 0x8000 : 0) | Dn5(R(c)) << 10 | Dn5(G(c)) << 5 | Dn5(B(c)));
    }
};
template <>
struct Px<GR_FORMAT_RGB_888> {
    static constexpr uint32_t BYTES = 3;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(255, p[2], p[1], p[0]); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(B(c));
        p[1] = uint8_t(G(c));
        p[2] = uint8_t(R(c));
    }
};
template <>
struct Px<GR_FORMAT_BGR_888> {
    static constexpr uint32_t BYTES = 3;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(255, p[0], p[1], p[2]); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(R(c));
        p[1] = uint8_t(G(c));
        p[2] = uint8_t(B(c));
    }
};
template <>
struct Px<GR_FORMAT_RGB_565> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        const uint32_t v = ImgReadLe16(p);
        return Argb(255, Up5(v >> 11), Up6(v >> 5 & 63), Up5(v & 31));
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { ImgWriteLe16(p, Key565(c)); }
};
template <>
struct Px<GR_FORMAT_RGB_555> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        const uint32_t v = ImgReadLe16(p);
        return Argb(255, Up5(v >> 10 & 31), Up5(v >> 5 & 31), Up5(v & 31));
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        ImgWriteLe16(p, Dn5(R(c)) << 10 | Dn5(G(c)) << 5 | Dn5(B(c)));
    }
};
template <>
struct Px<GR_FORMAT_R_32F> {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return LoadR32f(p); }
};
template <>
struct Px<GR_FORMAT_AL_88> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(p[1], p[0], p[0], p[0]); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(Luminance(c));
        p[1] = uint8_t(A(c));
    }
};
template <>
struct Px<GR_FORMAT_AL_44> {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        const uint32_t l = Up4(p[0] & 15);
        return Argb(Up4(p[0] >> 4), l, l, l);
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(Dn4(A(c)) << 4 | Dn4(Luminance(c)));
    }
};
// One byte that serves as both alpha and luminance; a store writes the luminance only.
template <>
struct Px<GR_FORMAT_AL_8> {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(p[0], p[0], p[0], p[0]); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { p[0] = uint8_t(Luminance(c)); }
};
template <>
struct Px<GR_FORMAT_L_8> {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(255, p[0], p[0], p[0]); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { p[0] = uint8_t(Luminance(c)); }
};
template <>
struct Px<GR_FORMAT_A_8> {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Load(const uint8_t* p, const uint32_t*) { return Argb(p[0], 255, 255, 255); }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) { p[0] = uint8_t(A(c)); }
};
template <>
struct Px<GR_FORMAT_P_8> {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Load(const uint8_t* p, const uint32_t* palette) { return palette[p[0]]; }
    static void Store(uint8_t* p, uint32_t c, const uint8_t* inverse) {
        p[0] = uint8_t(PaletteIndex(inverse, c));
    }
};
// Two signed bytes, stored offset by 128 in red and green.
template <>
struct Px<GR_FORMAT_VU_88> {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Load(const uint8_t* p, const uint32_t*) {
        return Argb(255, uint8_t(p[0] + 128), uint8_t(p[1] + 128), 255);
    }
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(R(c) - 128);
        p[1] = uint8_t(G(c) - 128);
    }
};
template <>
struct Px<GR_FORMAT_UV_88> {
    static constexpr uint32_t BYTES = 2;
    static void Store(uint8_t* p, uint32_t c, const uint8_t*) {
        p[0] = uint8_t(G(c) - 128);
        p[1] = uint8_t(R(c) - 128);
    }
};

}  // namespace ImgPx

/****************************************************************************
 *  DXT blocks as the kernels see them
 ****************************************************************************/

struct ImgDxtParams {
    uint32_t blockBytes;
    uint32_t alphaEnc;
    uint32_t colorMode;
};
// The block size and codec parameters of a DXT format.
ImgDxtParams ImgDxtGetParams(uint32_t format);

// The 16 texels of one block as the decoding kernels give them: DXTA white with its alpha, DXTN
// with its alpha value moved into red.
void ImgDxtDecodeTexels(uint32_t texels[16], const uint8_t* block, uint32_t format);

// Calls visit(blockPointer, x, y) for every block of an area of dims, row by row.
template <class Visit>
inline void ImgDxtWalk(uint8_t* blocks, uint32_t pitch, uint32_t blockBytes, const Coord2u& dims,
                       Visit visit) {
    for (uint32_t y = 0; y < dims.y; y += 4) {
        uint8_t* block = blocks + uint64_t(y / 4) * pitch;
        for (uint32_t x = 0; x < dims.x; x += 4, block += blockBytes)
            visit(block, x, y);
    }
}

// Stores the words the block encoder returned, little-endian.
inline void ImgDxtStoreWords(uint8_t* dest, const uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        ImgWriteLe32(dest + 4 * i, words[i]);
}

// Copies rows of rowBytes; in one piece when neither side has gaps between its rows.
inline void ImgBltCopyRows(uint8_t* dest, uint32_t destPitch, const uint8_t* source, uint32_t sourcePitch,
                           uint64_t rowBytes, uint32_t rows) {
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        std::memcpy(dest, source, size_t(rowBytes * rows));
        return;
    }
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dest + uint64_t(y) * destPitch, source + uint64_t(y) * sourcePitch, size_t(rowBytes));
}

inline bool ImgDxt1FourColor(const uint8_t* colorHalf) {
    return ImgReadLe16(colorHalf) > ImgReadLe16(colorHalf + 2);
}
inline bool ImgDxt1Transparent(const uint8_t* colorHalf) {
    return !ImgDxt1FourColor(colorHalf) && ImgReadLe32(colorHalf + 4) == 0xFFFFFFFF;
}
// An interpolated alpha block that is 255 everywhere, or 0 everywhere.
bool ImgDxtAlphaInterpOpaque(const uint8_t* alphaHalf);
bool ImgDxtAlphaInterpClear(const uint8_t* alphaHalf);
