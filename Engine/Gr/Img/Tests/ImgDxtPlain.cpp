/*
 * Encodes one block of sixteen 32-bit pixels, alpha in the top byte, into DXT words with plain
 * scalar steps. EncodeBlock adjusts alpha and colour for the requested modes, writes the alpha
 * block first when there is one, and hands the adjusted pixels to EncodeColor. EncodeColor takes a
 * starting pair from ChooseEndpoints, then scores pairs with Evaluate and nudges one channel of
 * one endpoint at a time while the error falls. The order of the two endpoints selects four or
 * three colours, so it stays tied to whether the block has transparent pixels.
 */
#include "Engine/Gr/Img/Tests/ImgDxtPlain.h"

#include <cmath>
#include <cstdint>

namespace ImgDxtPlain {
namespace {

uint32_t Red(uint32_t c) {
    return (c >> 16) & 0xFF;
}
uint32_t Green(uint32_t c) {
    return (c >> 8) & 0xFF;
}
uint32_t Blue(uint32_t c) {
    return c & 0xFF;
}
uint32_t Alpha(uint32_t c) {
    return c >> 24;
}
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 16 | g << 8 | b;
}

// Widening by bit replication and narrowing with rounding (the precision table's rules).
uint32_t Up5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
uint32_t Up6(uint32_t v) {
    return (v << 2) | (v >> 4);
}
// Subtracting v >> 5 first keeps the top of the range within five bits: 255 gives (255 - 7 + 4) >>
// 3 = 31, where 255 + 4 would give 32.
uint32_t Dn5(uint32_t v) {
    return (v - (v >> 5) + 4) >> 3;
}
uint32_t Dn6(uint32_t v) {
    return (v - (v >> 6) + 2) >> 2;
}

uint32_t Widen(uint32_t e) {
    return Rgb(Up5(e >> 11 & 0x1F), Up6(e >> 5 & 0x3F), Up5(e & 0x1F));
}

// Entries 0-3; three-colour mode when endpoint 0 is not above endpoint 1 (entry 3 the midpoint too).
void Palette(uint32_t entries[4], uint32_t e0, uint32_t e1) {
    const uint32_t c0 = Widen(e0), c1 = Widen(e1);
    entries[0] = c0;
    entries[1] = c1;
    uint32_t ch2[3], ch3[3];
    const uint32_t shifts[3] = {16, 8, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t a = (c0 >> shifts[k]) & 0xFF, b = (c1 >> shifts[k]) & 0xFF;
        if (e0 > e1) {
            ch2[k] = (2 * a + b + 1) / 3;
            ch3[k] = (a + 2 * b + 1) / 3;
        } else {
            ch2[k] = ch3[k] = (a + b + 1) / 2;
        }
    }
    entries[2] = Rgb(ch2[0], ch2[1], ch2[2]);
    entries[3] = Rgb(ch3[0], ch3[1], ch3[2]);
}

struct Ycc {
    uint32_t y, cb, cr;
};

// Each component spans 0 to 0xFFFFFF: the luma weights add up to 65793, and 65793 * 255 =
// 0xFFFFFF; the chroma offset 8388480 equals the largest negative sum, 32896 * 255. Partial sums
// may wrap below zero in unsigned arithmetic, but the offset brings the result back.
Ycc ToYcc(uint32_t c) {
    const uint32_t r = Red(c), g = Green(c), b = Blue(c);
    return {13992 * r + 47053 * g + 4748 * b, 32897 * b - 25356 * g - 7540 * r + 8388480,
            32897 * r - 29881 * g - 3015 * b + 8388480};
}

uint32_t Clamp8(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v);
}

// Signed 64-bit arithmetic is needed because the products exceed 32 bits and extreme chroma drives
// a channel below 0 or above 255, where Clamp8 cuts it off.
uint32_t FromYcc(const Ycc& v) {
    const int64_t y = v.y, cb = v.cb, cr = v.cr;
    const int64_t r = (65536 * y + 103197 * cr - 865677082624) >> 32;
    const int64_t g = (65536 * y - 12272 * cb - 30688 * cr + 360378793984) >> 32;
    const int64_t b = (65536 * y + 121613 * cb - 1020160638976) >> 32;
    return Rgb(Clamp8(r), Clamp8(g), Clamp8(b));
}

uint32_t AbsDiff(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// Luma counts double. One pixel's error is at most 4 * 0xFFFFFF, so the sum of sixteen still fits
// in 32 bits.
uint32_t Error(const Ycc& p, const Ycc& q) {
    return 2 * AbsDiff(p.y, q.y) + AbsDiff(p.cb, q.cb) + AbsDiff(p.cr, q.cr);
}

uint32_t Component(const Ycc& v, uint32_t which) {
    return which == 0 ? v.y : which == 1 ? v.cb : v.cr;
}
void SetComponent(Ycc* v, uint32_t which, uint32_t value) {
    (which == 0 ? v->y : which == 1 ? v->cb : v->cr) = value;
}

struct Fit {
    uint32_t indices;
    uint32_t error;
    // Sums of pixel minus chosen palette entry; a positive sum makes EncodeColor step an endpoint
    // up. The order matches its steps and masks tables.
    int32_t residual[3];  // blue, green, red
};

Fit Evaluate(uint32_t e0, uint32_t e1, const uint32_t pixels[16], const bool opaque[16], uint32_t n) {
    uint32_t entries[4];
    Palette(entries, e0, e1);
    Ycc entryYcc[4];
    for (uint32_t k = 0; k < 4; ++k)
        entryYcc[k] = ToYcc(entries[k]);
    Fit fit{0, 0, {0, 0, 0}};
    // In a block with transparent pixels index 3 means transparent, so opaque pixels choose among
    // the first three entries only.
    const uint32_t candidates = n < 16 ? 3 : 4;
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if (opaque[i]) {
            const Ycc p = ToYcc(pixels[i]);
            uint32_t best = Error(p, entryYcc[0]);
            index = 0;
            for (uint32_t k = 1; k < candidates; ++k) {
                const uint32_t e = Error(p, entryYcc[k]);
                // Ties keep the lower index; accepting equal errors would give different blocks.
                if (e < best) {
                    best = e;
                    index = k;
                }
            }
            fit.error += best;
            fit.residual[0] += int32_t(Blue(pixels[i])) - int32_t(Blue(entries[index]));
            fit.residual[1] += int32_t(Green(pixels[i])) - int32_t(Green(entries[index]));
            fit.residual[2] += int32_t(Red(pixels[i])) - int32_t(Red(entries[index]));
        }
        fit.indices |= index << (2 * i);
    }
    return fit;
}

uint32_t ToUnsigned(double v) {
    // The negated test also turns NaN into 0; converting a negative or oversized double to
    // uint32_t would be undefined.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return uint32_t(v);
}

// Fits a line through the opaque pixels in luma and chroma. The component with the widest range is
// the axis, the other two follow from it by least squares, and the line's ends at the axis minimum
// and maximum become the endpoints. n must be the number of opaque pixels and at least 1, since
// values[0] is read and n is a divisor.
void ChooseEndpoints(uint32_t* e0, uint32_t* e1, const uint32_t pixels[16], const bool opaque[16],
                     uint32_t n) {
    Ycc values[16];
    uint32_t count = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (opaque[i])
            values[count++] = ToYcc(pixels[i]);
    uint32_t lo[3], hi[3];
    for (uint32_t k = 0; k < 3; ++k) {
        lo[k] = hi[k] = Component(values[0], k);
        for (uint32_t i = 1; i < count; ++i) {
            const uint32_t v = Component(values[i], k);
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = v > hi[k] ? v : hi[k];
        }
    }
    // Luma's range is doubled to match its weight in Error; a tie goes to luma first, then to cb.
    const uint32_t dY = 2 * (hi[0] - lo[0]), dCb = hi[1] - lo[1], dCr = hi[2] - lo[2];
    const uint32_t principal = dCr > (dY > dCb ? dY : dCb) ? 2 : dCb > dY ? 1 : 0;
    Ycc low{}, high{};
    SetComponent(&low, principal, lo[principal]);
    SetComponent(&high, principal, hi[principal]);
    double sumP = 0;
    for (uint32_t i = 0; i < count; ++i)
        sumP += double(Component(values[i], principal));
    const double meanP = sumP / n;
    for (uint32_t other = 0; other < 3; ++other) {
        if (other == principal)
            continue;
        double sumO = 0, sxx = 0, sxy = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const double d = double(Component(values[i], principal)) - meanP;
            sumO += double(Component(values[i], other));
            sxx += d * d;
            sxy += d * double(Component(values[i], other));
        }
        double slope = 0, intercept = 0;
        // In a solid block the axis does not vary and the slope would divide by zero, so the mean
        // is used instead.
        if (sxx < 1 || std::fabs(sxy / sxx) > 100) {
            intercept = sumO / n;
        } else {
            slope = sxy / sxx;
            intercept = (sumO - slope * sumP) / n;
        }
        SetComponent(&low, other, ToUnsigned(slope * lo[principal] + intercept));
        SetComponent(&high, other, ToUnsigned(slope * hi[principal] + intercept));
    }
    const uint32_t l = FromYcc(low), h = FromYcc(high);
    // The low end rounds down and the high end rounds up, so the pair brackets the line. A solid
    // (132, 182, 8) gives 16, 44, 0 = 0x8580 and 17, 45, 1 = 0x8DA1.
    uint32_t a = (Red(l) * 31 / 255) << 11 | (Green(l) * 63 / 255) << 5 | Blue(l) * 31 / 255;
    uint32_t b =
        ((Red(h) * 31 + 254) / 255) << 11 | ((Green(h) * 63 + 254) / 255) << 5 | (Blue(h) * 31 + 254) / 255;
    // Equal endpoints could not be put in four-colour order. Only blue moves, in the direction
    // that cannot carry into green: black gives 0 and 1, white 0xFFFE and 0xFFFF.
    if (a == b) {
        if ((b & 0x1F) != 0x1F)
            b += 1;
        else
            a -= 1;
    }
    const uint32_t smaller = a < b ? a : b, larger = a < b ? b : a;
    *e0 = n == 16 ? larger : smaller;
    *e1 = n == 16 ? smaller : larger;
}

}  // namespace

void EncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t pixels[16], uint32_t threshold) {
    bool opaque[16];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // Alpha is the top byte, so comparing whole words compares alpha; threshold 0 makes every
        // pixel opaque.
        opaque[i] = pixels[i] >= (threshold << 24);
        n += opaque[i];
    }
    // Nothing to fit: the first pixel's colour c gives the pair (c - 1, c), in rising order so
    // that index 3 means transparent.
    if (!n) {
        const uint32_t c = Dn5(Red(pixels[0])) << 11 | Dn6(Green(pixels[0])) << 5 | Dn5(Blue(pixels[0]));
        endpoints[0] = c ? c - 1 : 0;
        endpoints[1] = c ? c : 1;
        *indices = 0xFFFFFFFF;
        return;
    }
    uint32_t e[2];
    ChooseEndpoints(&e[0], &e[1], pixels, opaque, n);
    static const uint32_t steps[3] = {0x0001, 0x0020, 0x0800};
    static const uint32_t masks[3] = {0x001F, 0x07E0, 0xF800};
    uint32_t best[2] = {0, 0};
    Fit bestFit{0, 0xFFFFFFFF, {0, 0, 0}};
    // k walks six moves: blue, green and red, each for endpoint 0 and then endpoint 1. The first
    // pass scores the starting pair, which beats the initial 0xFFFFFFFF. A move that lowers the
    // error is repeated, any other is dropped for the next one; the loop ends because each
    // accepted move must strictly lower the error.
    for (uint32_t k = 0;;) {
        const Fit fit = Evaluate(e[0], e[1], pixels, opaque, n);
        if (fit.error < bestFit.error) {
            bestFit = fit;
            best[0] = e[0];
            best[1] = e[1];
            // Good enough at an average below 2^19 per pixel: greys off by three levels (394764)
            // stop the search, greys off by four (526352) do not.
            if (fit.error < (n << 19))
                break;
            // Cancels the increment at the end of the loop, so the successful move is tried again.
            if (k > 0)
                --k;
        }
        const uint32_t channel = k >> 1, which = k & 1;
        if (channel == 3)
            break;
        e[0] = best[0];
        e[1] = best[1];
        const uint32_t field = e[which];
        // The mask keeps the step inside its field: a full channel wraps to 0 without touching its
        // neighbours, and the trial is kept only if it scores better.
        const uint32_t moved =
            bestFit.residual[channel] > 0 ? field + steps[channel] : field - steps[channel];
        e[which] = (field & ~masks[channel]) | (moved & masks[channel]);
        // A step can make the endpoints cross or meet. Their order is restored before scoring,
        // because Palette picks its mode from it.
        if ((e[0] < e[1]) != (n < 16)) {
            const uint32_t t = e[0];
            e[0] = e[1];
            e[1] = t;
        }
        ++k;
    }
    endpoints[0] = best[0];
    endpoints[1] = best[1];
    *indices = bestFit.indices;
}

namespace {

uint64_t ExplicitAlpha(const uint32_t pixels[16]) {
    uint64_t field = 0;
    for (uint32_t i = 0; i < 16; ++i)
        field |= uint64_t((Alpha(pixels[i]) * 15 + 128) / 255) << (4 * i);
    return field;
}

void InterpValues(uint32_t values[8], uint32_t a0, uint32_t a1) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            values[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            values[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

// Bytes alpha 0, alpha 1, then the 48 code bits, as one little-endian 64-bit value.
uint64_t InterpAlpha(const uint32_t pixels[16]) {
    uint32_t minAll = 255, maxAll = 0, minInner = 255, maxInner = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = Alpha(pixels[i]);
        minAll = a < minAll ? a : minAll;
        maxAll = a > maxAll ? a : maxAll;
        if (a != 0 && a < minInner)
            minInner = a;
        if (a != 255 && a > maxInner)
            maxInner = a;
    }
    uint32_t a0, a1;
    uint64_t codes = 0;
    // Eight values are used only when their step, full range / 7, is no coarser than inner range /
    // 5, the step of the six-value mode. maxInner > minInner also keeps r above zero.
    if (maxInner > minInner && 5 * (maxAll - minAll) <= 7 * (maxInner - minInner)) {
        // Positions count up from the minimum, while code 0 is the maximum, code 1 the minimum and
        // codes 2 to 7 run downwards. Alpha 43 in 10..240 is at 7 * (33 + 16) / 230 = 1 and gets
        // code 7.
        static const uint32_t remap8[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        a0 = maxAll;
        a1 = minAll;
        const uint32_t r = maxAll - minAll;
        for (uint32_t i = 0; i < 16; ++i)
            codes |= uint64_t(remap8[7 * (Alpha(pixels[i]) - minAll + r / 14) / r]) << (3 * i);
    } else {
        static const uint32_t remap6[8] = {0, 2, 3, 4, 5, 1, 6, 7};
        // Capping lo at 254 leaves room for hi = lo + 1, so r is never zero and alpha 0 stays
        // below alpha 1, which selects six values. Blocks of only 0 and 255 leave minInner at 255
        // and rely on this.
        const uint32_t lo = minInner < 254 ? minInner : 254;
        const uint32_t hi = maxInner > lo + 1 ? maxInner : lo + 1;
        a0 = lo;
        a1 = hi;
        const uint32_t r = hi - lo;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = Alpha(pixels[i]);
            const uint32_t p = a == 0 ? 6 : a == 255 ? 7 : 5 * (a - lo + r / 10) / r;
            codes |= uint64_t(remap6[p]) << (3 * i);
        }
    }
    return a0 | uint64_t(a1) << 8 | codes << 16;
}

// The alpha each pixel gets back from the block's alpha part.
uint32_t DecodedAlpha(uint64_t block, uint32_t alphaEnc, uint32_t i) {
    if (alphaEnc == 2)
        return uint32_t((block >> (4 * i)) & 0xF) * 17;
    uint32_t values[8];
    InterpValues(values, uint32_t(block & 0xFF), uint32_t(block >> 8 & 0xFF));
    return values[(block >> (16 + 3 * i)) & 7];
}

}  // namespace

uint32_t EncodeBlock(uint32_t out[4], const uint32_t source[16], uint32_t alphaEnc, uint32_t colorMode) {
    uint32_t pixels[16];
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = source[i];
    uint32_t count = 0;
    // The brightest channel replaces the source alpha, so this has to happen before the alpha
    // block is made.
    if (colorMode == 2) {
        for (uint32_t& p : pixels) {
            const uint32_t r = Red(p), g = Green(p), b = Blue(p);
            const uint32_t m = r > g ? (r > b ? r : b) : (g > b ? g : b);
            p = (p & 0xFFFFFF) | m << 24;
        }
    }
    uint64_t alphaBlock = 0;
    if (alphaEnc == 2 || alphaEnc == 3) {
        alphaBlock = alphaEnc == 2 ? ExplicitAlpha(pixels) : InterpAlpha(pixels);
        out[0] = uint32_t(alphaBlock);
        out[1] = uint32_t(alphaBlock >> 32);
        count = 2;
    }
    if (colorMode == 3)
        return count;
    if (colorMode != 0) {
        for (uint32_t i = 0; i < 16; ++i) {
            // Colour is scaled by the alpha that the block gives back, not by the source alpha, so
            // it makes up for alpha's rounding.
            const uint32_t a = alphaEnc >= 2 ? DecodedAlpha(alphaBlock, alphaEnc, i) : Alpha(pixels[i]);
            uint32_t c[3] = {Red(pixels[i]), Green(pixels[i]), Blue(pixels[i])};
            for (uint32_t& v : c) {
                if (colorMode == 1) {
                    v = (v * a + 128) / 255;
                } else if (!a) {
                    v = 0;
                } else {
                    // An alpha quantised below the brightest channel can push the quotient past
                    // 255, hence the cap. 64 over alpha 128 gives (16320 + 64) / 128 = 128.
                    const uint32_t u = (v * 255 + a / 2) / a;
                    v = u > 255 ? 255 : u;
                }
            }
            pixels[i] = a << 24 | Rgb(c[0], c[1], c[2]);
        }
    }
    uint32_t endpoints[2], indices;
    // Only encoding 1 marks transparency in the colour block; with threshold 0 all sixteen pixels
    // count as opaque.
    EncodeColor(endpoints, &indices, pixels, alphaEnc == 1 ? 128 : 0);
    out[count++] = endpoints[0] | endpoints[1] << 16;
    out[count++] = indices;
    return count;
}

}  // namespace ImgDxtPlain
