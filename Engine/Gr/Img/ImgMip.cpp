// Mip-level generation: every format that can be shrunk has one set of 2:1 box filters (both
// dimensions, width only, height only). Packed formats average in their own field widths; DXT
// formats decode the blocks they need, average the texels and encode each destination block.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

// The filters of one format. A row pitch of 0 means packed rows (rows of blocks for DXT formats).
class CImgShrink {
public:
    explicit constexpr CImgShrink(uint32_t format) : m_format(format) {}
    // Halves both dimensions. The source size is not passed but implied: twice destDims here, and
    // in the other two filters twice destDims only in the direction that shrinks.
    virtual void Shrink2x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                           uint32_t sourcePitch) const = 0;
    virtual void Shrink2x1(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                           uint32_t sourcePitch) const = 0;
    virtual void Shrink1x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                           uint32_t sourcePitch) const = 0;
    uint32_t Format() const { return m_format; }

protected:
    // Not virtual, and protected so that nobody can delete a set through this base: the sets are
    // static objects.
    ~CImgShrink() = default;

private:
    uint32_t m_format;
};

namespace ImgMipDetail {

// Channels in the format's own field widths: c[0] to c[2] colour (blue, green, red; luminance
// alone in c[0]), c[3] alpha.
struct Texel {
    // 32 bits leave room for alpha-weighted sums: four texels of 255 * 255 come to 260100.
    uint32_t c[4];
};

// PLAIN averages each channel by itself. WEIGHTED weights colour by alpha, so that transparent
// texels do not tint the result. ONE_BIT averages the colours of the opaque texels and keeps alpha
// either on or off.
enum class Rule { PLAIN, WEIGHTED, ONE_BIT };

// Combines N texels (4 for a box, 2 for a pair). PLAIN averages the first CH channels; the other
// rules treat the first CH channels as colour and c[3] as alpha.
template <Rule R, uint32_t CH, uint32_t N>
inline Texel Combine(const Texel* t) {
    // Channels the rule does not write stay 0.
    Texel out{};
    if constexpr (R == Rule::PLAIN) {
        for (uint32_t k = 0; k < CH; ++k) {
            uint32_t s = 0;
            for (uint32_t i = 0; i < N; ++i)
                s += t[i].c[k];
            // Adding half the divisor rounds to nearest: the pair 1 and 2 gives (3 + 1) / 2 = 2.
            out.c[k] = (s + N / 2) / N;
        }
        return out;
    } else {
        // Equal alphas make weighting pointless. This branch also takes the case where every alpha
        // is 0, which would otherwise make both divisions further down divide by zero.
        bool equal = true;
        for (uint32_t i = 1; i < N; ++i)
            equal &= t[i].c[3] == t[0].c[3];
        if (equal) {
            for (uint32_t k = 0; k < CH; ++k) {
                uint32_t s = 0;
                for (uint32_t i = 0; i < N; ++i)
                    s += t[i].c[k];
                out.c[k] = (s + N / 2) / N;
            }
            out.c[3] = t[0].c[3];
            return out;
        }
        if constexpr (R == Rule::WEIGHTED) {
            // The alphas differ, so their sum is not 0.
            uint32_t alphaSum = 0;
            for (uint32_t i = 0; i < N; ++i)
                alphaSum += t[i].c[3];
            for (uint32_t k = 0; k < CH; ++k) {
                uint32_t s = 0;
                for (uint32_t i = 0; i < N; ++i)
                    s += t[i].c[k] * t[i].c[3];
                // Rounds down, unlike the equal-alpha branch. A pair with colour 200 at alpha 255
                // and colour 100 at alpha 0 gives colour 200 and alpha 127.
                out.c[k] = s / alphaSum;
            }
            out.c[3] = alphaSum / N;
            return out;
        } else {
            // With differing alphas exactly one texel of a one-bit pair is opaque, and it is taken
            // whole, so the result is opaque.
            if constexpr (N == 2)
                return t[0].c[3] ? t[0] : t[1];
            uint32_t opaque = 0, opaqueAlpha = 0;
            uint32_t s[CH] = {};
            for (uint32_t i = 0; i < N; ++i) {
                if (!t[i].c[3])
                    continue;
                ++opaque;
                // Keeps the format's own value for opaque, which is 1 in Packed1555.
                opaqueAlpha = t[i].c[3];
                for (uint32_t k = 0; k < CH; ++k)
                    s[k] += t[i].c[k];
            }
            // At least one texel is opaque here, because the alphas differ.
            for (uint32_t k = 0; k < CH; ++k)
                out.c[k] = s[k] / opaque;
            // Half the box is enough for an opaque result. With a single opaque texel the result
            // is transparent but still carries that texel's colour.
            out.c[3] = opaque >= 2 ? opaqueAlpha : 0;
            return out;
        }
    }
}

/****************************************************************************
 *  Packed formats
 ****************************************************************************/

// 32-bit pixels with an 8-bit alpha on top; the three colour bytes are averaged alike whatever
// their order, so one layout serves ARGB, XRGB and ABGR.
struct Packed32 {
    static constexpr uint32_t BYTES = 4;
    static constexpr Rule RULE = Rule::WEIGHTED;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(uint8_t* p, const Texel& t) {
        p[0] = uint8_t(t.c[0]);
        p[1] = uint8_t(t.c[1]);
        p[2] = uint8_t(t.c[2]);
        p[3] = uint8_t(t.c[3]);
    }
};
// Alpha is the top four bits. Averaging works directly in 0..15, with no widening to 8 bits and
// back.
struct Packed4444 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Rule RULE = Rule::WEIGHTED;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) {
        const uint32_t v = ImgReadLe16(p);
        return {{v & 15, v >> 4 & 15, v >> 8 & 15, v >> 12}};
    }
    static void Store(uint8_t* p, const Texel& t) {
        // The fields are not masked. That is sound because Combine never yields more than the
        // largest input: four values of 15 give (60 + 2) / 4 = 15.
        ImgWriteLe16(p, t.c[3] << 12 | t.c[2] << 8 | t.c[1] << 4 | t.c[0]);
    }
};
// Alpha is the top bit: 0x801F loads as blue 31 with alpha 1.
struct Packed1555 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Rule RULE = Rule::ONE_BIT;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) {
        const uint32_t v = ImgReadLe16(p);
        return {{v & 31, v >> 5 & 31, v >> 10 & 31, v >> 15}};
    }
    static void Store(uint8_t* p, const Texel& t) {
        ImgWriteLe16(p, t.c[3] << 15 | t.c[2] << 10 | t.c[1] << 5 | t.c[0]);
    }
};
// The three bytes are treated alike, so one layout serves both RGB 888 and BGR 888.
struct Packed24 {
    static constexpr uint32_t BYTES = 3;
    static constexpr Rule RULE = Rule::PLAIN;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) { return {{p[0], p[1], p[2], 0}}; }
    static void Store(uint8_t* p, const Texel& t) {
        p[0] = uint8_t(t.c[0]);
        p[1] = uint8_t(t.c[1]);
        p[2] = uint8_t(t.c[2]);
    }
};
// Green has six bits, the other two five. Red needs no mask, as the value read has only 16 bits.
struct Packed565 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Rule RULE = Rule::PLAIN;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) {
        const uint32_t v = ImgReadLe16(p);
        return {{v & 31, v >> 5 & 63, v >> 11, 0}};
    }
    static void Store(uint8_t* p, const Texel& t) { ImgWriteLe16(p, t.c[2] << 11 | t.c[1] << 5 | t.c[0]); }
};
// The top bit is not read and comes out 0.
struct Packed555 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Rule RULE = Rule::PLAIN;
    static constexpr uint32_t CH = 3;
    static Texel Load(const uint8_t* p) {
        const uint32_t v = ImgReadLe16(p);
        return {{v & 31, v >> 5 & 31, v >> 10 & 31, 0}};
    }
    static void Store(uint8_t* p, const Texel& t) { ImgWriteLe16(p, t.c[2] << 10 | t.c[1] << 5 | t.c[0]); }
};
// Luminance takes the colour place c[0] and alpha goes to c[3], where the weighted rule expects
// it; c[1] and c[2] are not used.
struct PackedAl88 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Rule RULE = Rule::WEIGHTED;
    static constexpr uint32_t CH = 1;
    static Texel Load(const uint8_t* p) { return {{p[0], 0, 0, p[1]}}; }
    static void Store(uint8_t* p, const Texel& t) {
        p[0] = uint8_t(t.c[0]);
        p[1] = uint8_t(t.c[3]);
    }
};
// Alpha is the high half of the byte. The pair 0xF3 and 0x05 has alphas 15 and 0, so it gives
// luminance 3 and alpha 7, stored as 0x73.
struct PackedAl44 {
    static constexpr uint32_t BYTES = 1;
    static constexpr Rule RULE = Rule::WEIGHTED;
    static constexpr uint32_t CH = 1;
    static Texel Load(const uint8_t* p) { return {{p[0] & 15u, 0, 0, uint32_t(p[0] >> 4)}}; }
    static void Store(uint8_t* p, const Texel& t) { p[0] = uint8_t(t.c[3] << 4 | t.c[0]); }
};
// The byte is averaged without regard to its meaning, which suits the luminance-only, the
// alpha-only and the combined format.
struct Packed8 {
    static constexpr uint32_t BYTES = 1;
    static constexpr Rule RULE = Rule::PLAIN;
    static constexpr uint32_t CH = 1;
    static Texel Load(const uint8_t* p) { return {{p[0], 0, 0, 0}}; }
    static void Store(uint8_t* p, const Texel& t) { p[0] = uint8_t(t.c[0]); }
};

// Destination texel (x, y) from source texels (SX x + i, SY y + j), i < SX, j < SY.
template <class F, uint32_t SX, uint32_t SY>
void ShrinkPacked(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                  uint32_t sourcePitch) {
    const uint64_t dp = destPitch ? destPitch : uint64_t(destDims.x) * F::BYTES;
    // The packed source width is worked out as destDims.x * SX, so a source with a different row
    // length must come with its pitch.
    const uint64_t sp = sourcePitch ? sourcePitch : uint64_t(destDims.x) * SX * F::BYTES;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        uint8_t* d = dest + y * dp;
        const uint8_t* s0 = source + uint64_t(y) * SY * sp;
        // Without vertical halving s1 just follows s0 and is never loaded from.
        const uint8_t* s1 = s0 + (SY == 2 ? sp : 0);
        for (uint32_t x = 0; x < destDims.x; ++x, d += F::BYTES, s0 += SX * F::BYTES, s1 += SX * F::BYTES) {
            Texel t[SX * SY];
            t[0] = F::Load(s0);
            if constexpr (SX == 2)
                t[1] = F::Load(s0 + F::BYTES);
            if constexpr (SY == 2)
                t[SX] = F::Load(s1);
            if constexpr (SX == 2 && SY == 2)
                t[3] = F::Load(s1 + F::BYTES);
            F::Store(d, Combine<F::RULE, F::CH, SX * SY>(t));
        }
    }
}

// Ties a pixel layout to the three virtual filters. The layout, rule and box size are template
// arguments, so the virtual call happens once per level and not per pixel.
template <class F>
class TImgShrinkPacked final : public CImgShrink {
public:
    using CImgShrink::CImgShrink;
    void Shrink2x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkPacked<F, 2, 2>(dest, destPitch, destDims, source, sourcePitch);
    }
    void Shrink2x1(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkPacked<F, 2, 1>(dest, destPitch, destDims, source, sourcePitch);
    }
    void Shrink1x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkPacked<F, 1, 2>(dest, destPitch, destDims, source, sourcePitch);
    }
};

/****************************************************************************
 *  DXT formats
 ****************************************************************************/

inline Texel FromArgb(uint32_t c) {
    // Same channel order as the packed layouts: blue, green, red, alpha.
    return {{c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, c >> 24}};
}
inline uint32_t ToArgb(const Texel& t) {
    // Nothing is masked, so each channel must already be within 0..255.
    return t.c[3] << 24 | t.c[2] << 16 | t.c[1] << 8 | t.c[0];
}

// The 16 texels of a source block as the filters average them: colours as stored, premultiplied
// ones brought back to straight colour (truncating), DXTL's brightness left in its alpha.
void DecodeSourceBlock(uint32_t texels[16], const uint8_t* block, uint32_t format) {
    // DXTA has its own decoding call and needs none of the block parameters below.
    if (format == GR_FORMAT_DXTA) {
        ImgDxtDecodeTexels(texels, block, format);
        return;
    }
    const ImgDxtParams params = ImgDxtGetParams(format);
    ImgDxtDecodeBlock(texels, block, params.alphaEnc, IMG_DXT_COLOR_PLAIN);
    if (params.colorMode != IMG_DXT_COLOR_PREMULTIPLIED)
        return;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = texels[i] >> 24;
        // Colour cannot be recovered from alpha 0, so such texels stay as decoded.
        if (!a)
            continue;
        uint32_t c[3] = {texels[i] >> 16 & 0xFF, texels[i] >> 8 & 0xFF, texels[i] & 0xFF};
        for (uint32_t& v : c) {
            // Colour 100 at alpha 128 becomes 199. A stored colour can exceed its alpha: 200 at
            // alpha 100 would give 510, hence the cap.
            const uint32_t u = v * 255 / a;
            v = u > 255 ? 255 : u;
        }
        texels[i] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
}

// Builds each destination block from up to SX * SY source blocks: each one is decoded and shrunk
// into its part of out, and the full 16 texels are then encoded once.
template <Rule R, uint32_t CH, uint32_t SX, uint32_t SY>
void ShrinkDxt(uint32_t format, uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
               uint32_t sourcePitch) {
    const ImgDxtParams params = ImgDxtGetParams(format);
    // The encoder's parameters: DXTL's channels are averaged and stored as they stand.
    const uint32_t colorMode = format == GR_FORMAT_DXTL ? IMG_DXT_COLOR_PLAIN : params.colorMode;
    const uint32_t bytes = params.blockBytes;
    // Partial blocks count as whole ones: a width of 6 takes 2 blocks.
    const uint32_t destBlocksX = (destDims.x + 3) / 4, destBlocksY = (destDims.y + 3) / 4;
    const uint64_t dp = destPitch ? destPitch : uint64_t(destBlocksX) * bytes;
    const uint64_t sp = sourcePitch ? sourcePitch : uint64_t((destDims.x * SX + 3) / 4) * bytes;
    // A part of the destination block is 2 texels wide where the width halves, else 4; likewise
    // in height. Its texel (l, k) comes from source texels (SX l + i, SY k + j).
    constexpr uint32_t PW = SX == 2 ? 2 : 4, PH = SY == 2 ? 2 : 4;
    // Declared outside the loops because its contents must survive from one part to the next. The
    // first part of every block lies inside the level, so it is always filled before it is first
    // read.
    uint32_t decoded[16];
    for (uint32_t by = 0; by < destBlocksY; ++by) {
        for (uint32_t bx = 0; bx < destBlocksX; ++bx) {
            uint32_t out[16];
            for (uint32_t qy = 0; qy < SY; ++qy) {
                for (uint32_t qx = 0; qx < SX; ++qx) {
                    // A part that lies wholly outside a level narrower or shorter than a block
                    // repeats the block decoded last.
                    if (bx * 4 + qx * PW < destDims.x && by * 4 + qy * PH < destDims.y) {
                        const uint8_t* block =
                            source + (uint64_t(by) * SY + qy) * sp + (uint64_t(bx) * SX + qx) * bytes;
                        DecodeSourceBlock(decoded, block, format);
                    }
                    for (uint32_t k = 0; k < PH; ++k) {
                        for (uint32_t l = 0; l < PW; ++l) {
                            Texel t[SX * SY];
                            for (uint32_t j = 0; j < SY; ++j)
                                for (uint32_t i = 0; i < SX; ++i)
                                    t[j * SX + i] = FromArgb(decoded[(SY * k + j) * 4 + SX * l + i]);
                            // With a halved width l is 0 or 1, so the columns 2 l + i cover
                            // exactly 0..3 of the decoded block; rows work the same way. In a 2 x
                            // 2 shrink, the part with qx = 1 and qy = 0 fills columns 2 and 3 of
                            // rows 0 and 1.
                            out[(qy * PH + k) * 4 + qx * PW + l] = ToArgb(Combine<R, CH, SX * SY>(t));
                        }
                    }
                }
            }
            uint32_t words[4], count;
            // The encoder reports how many words it produced, and exactly those are stored at the
            // block's place in the row.
            ImgDxtEncodeBlock(words, &count, out, params.alphaEnc, colorMode);
            ImgDxtStoreWords(dest + by * dp + uint64_t(bx) * bytes, words, count);
        }
    }
}

// The format is a template argument here, so the constructor takes none. The rule and channel
// count have to suit the alpha of that format.
template <uint32_t FORMAT, Rule R, uint32_t CH>
class TImgShrinkDxt final : public CImgShrink {
public:
    constexpr TImgShrinkDxt() : CImgShrink(FORMAT) {}
    void Shrink2x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkDxt<R, CH, 2, 2>(FORMAT, dest, destPitch, destDims, source, sourcePitch);
    }
    void Shrink2x1(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkDxt<R, CH, 2, 1>(FORMAT, dest, destPitch, destDims, source, sourcePitch);
    }
    void Shrink1x2(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                   uint32_t sourcePitch) const override {
        ShrinkDxt<R, CH, 1, 2>(FORMAT, dest, destPitch, destDims, source, sourcePitch);
    }
};

// The registered filter sets, one object per format.
const TImgShrinkPacked<Packed32> s_shrinkArgb8888{GR_FORMAT_ARGB_8888};
const TImgShrinkPacked<Packed32> s_shrinkXrgb8888{GR_FORMAT_XRGB_8888};
const TImgShrinkPacked<Packed32> s_shrinkAbgr8888{GR_FORMAT_ABGR_8888};
const TImgShrinkPacked<Packed4444> s_shrinkArgb4444{GR_FORMAT_ARGB_4444};
const TImgShrinkPacked<Packed1555> s_shrinkArgb1555{GR_FORMAT_ARGB_1555};
const TImgShrinkPacked<Packed24> s_shrinkRgb888{GR_FORMAT_RGB_888};
const TImgShrinkPacked<Packed24> s_shrinkBgr888{GR_FORMAT_BGR_888};
const TImgShrinkPacked<Packed565> s_shrinkRgb565{GR_FORMAT_RGB_565};
const TImgShrinkPacked<Packed555> s_shrinkRgb555{GR_FORMAT_RGB_555};
const TImgShrinkPacked<PackedAl88> s_shrinkAl88{GR_FORMAT_AL_88};
const TImgShrinkPacked<PackedAl44> s_shrinkAl44{GR_FORMAT_AL_44};
const TImgShrinkPacked<Packed8> s_shrinkAl8{GR_FORMAT_AL_8};
const TImgShrinkPacked<Packed8> s_shrinkL8{GR_FORMAT_L_8};
const TImgShrinkPacked<Packed8> s_shrinkA8{GR_FORMAT_A_8};
// ONE_BIT keeps DXT1 alpha either on or off; a weighted average would produce values in between.
const TImgShrinkDxt<GR_FORMAT_DXT1, Rule::ONE_BIT, 3> s_shrinkDxt1;
const TImgShrinkDxt<GR_FORMAT_DXT2, Rule::WEIGHTED, 3> s_shrinkDxt2;
const TImgShrinkDxt<GR_FORMAT_DXT3, Rule::WEIGHTED, 3> s_shrinkDxt3;
const TImgShrinkDxt<GR_FORMAT_DXT4, Rule::WEIGHTED, 3> s_shrinkDxt4;
const TImgShrinkDxt<GR_FORMAT_DXT5, Rule::WEIGHTED, 3> s_shrinkDxt5;
// PLAIN over four channels averages alpha on its own instead of using it as a weight for the
// colours. The same goes for DXTL.
const TImgShrinkDxt<GR_FORMAT_DXTA, Rule::PLAIN, 4> s_shrinkDxtA;
const TImgShrinkDxt<GR_FORMAT_DXTL, Rule::PLAIN, 4> s_shrinkDxtL;

// Only sets listed here can be found; defining the object is not enough. R 32F, P 8, VU 88, DXTN,
// INTZ and UV 88 have none, so ImgMipGenerate asserts on them.
const CImgShrink* const s_shrinkSets[] = {
    &s_shrinkArgb8888, &s_shrinkXrgb8888, &s_shrinkArgb4444, &s_shrinkArgb1555, &s_shrinkRgb888,
    &s_shrinkRgb565,   &s_shrinkRgb555,   &s_shrinkAl88,     &s_shrinkAl44,     &s_shrinkAl8,
    &s_shrinkL8,       &s_shrinkA8,       &s_shrinkDxt1,     &s_shrinkDxt2,     &s_shrinkDxt3,
    &s_shrinkDxt4,     &s_shrinkDxt5,     &s_shrinkDxtA,     &s_shrinkDxtL,     &s_shrinkAbgr8888,
    &s_shrinkBgr888,
};

using Lookup = TImgLookup<CImgShrink, arrsize(s_shrinkSets)>;

const Lookup& GetLookup() {
    // Built on the first call, which the language makes safe between threads. The format value
    // itself serves as the hash.
    static const Lookup s_lookup(s_shrinkSets, [](const CImgShrink& s) { return s.Format(); });
    return s_lookup;
}

// Returns null for a format without a filter set.
const CImgShrink* FindShrink(uint32_t format) {
    return GetLookup().Find(format, [format](const CImgShrink& s) { return s.Format() == format; });
}

// Never goes below 1: 5 halved once is 2, and 4 halved three times is 1. Shifting a 32-bit value
// by 32 or more is undefined, so that case is handled apart.
uint32_t HalveDim(uint32_t v, uint32_t steps) {
    const uint32_t h = steps >= 32 ? 0 : v >> steps;
    return h ? h : 1;
}

}  // namespace ImgMipDetail

// The count is a constant, but going through GetLookup builds the table, which is why start-up
// calls this.
uint32_t ImgMipRegistryCount() {
    return ImgMipDetail::GetLookup().Count();
}

// Fills levels levelsProvided to levelsRequested - 1, each from the one before it, so the last
// provided level must hold its pixels. dims belong to level 0. For 8 x 2 with one level provided
// and four requested, Shrink2x2 makes 4 x 1, then Shrink2x1 makes 2 x 1 and 1 x 1. Equal counts
// leave nothing to do.
void ImgMipGenerate(uint8_t* const* bits, uint32_t format, Coord2u dims, const uint32_t* pitches,
                    uint32_t levelsProvided, uint32_t levelsRequested) {
    using namespace ImgMipDetail;
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    // With no level provided there would be no source, and levelsProvided - 1 would wrap.
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CImgShrink* shrink = FindShrink(format);
    ASSERT(shrink);

    Coord2u prevDims = {HalveDim(dims.x, levelsProvided - 1), HalveDim(dims.y, levelsProvided - 1)};
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        // A 2:1 filter would drop the last column or row of an odd size, so only 1 may be odd. A
        // width of 6 shrinks to 3, but 3 is refused as the next source.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        const Coord2u nextDims = {HalveDim(prevDims.x, 1), HalveDim(prevDims.y, 1)};
        // Pitches are indexed by level like bits; without the array every level counts as packed.
        const uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        const uint32_t destPitch = pitches ? pitches[level] : 0;
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->Shrink2x2(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->Shrink2x1(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            // Fails when the source is already 1 x 1, that is, when more levels are requested than
            // the dimensions have.
            ASSERT(prevDims.y > nextDims.y);
            shrink->Shrink1x2(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
        prevDims = nextDims;
    }
}
