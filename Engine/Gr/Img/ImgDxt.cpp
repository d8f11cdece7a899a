// The DXT block codec: the only code that knows the bit layout of DXT blocks and how their
// endpoints and alphas are chosen. Colour errors are measured in a fixed-point luma/chroma space,
// which keeps the endpoint search on what the eye sees rather than on raw RGB distance.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

namespace {

constexpr uint32_t FULL_BLOCK = 16;
// An average weighted error per opaque pixel below this (about 8 levels of 8-bit error) ends the
// endpoint search.
constexpr uint32_t GOOD_ENOUGH_SHIFT = 19;

// Moves of the endpoint search, by channel (blue, green, red).
constexpr uint32_t s_fieldStep[4] = {0x0001, 0x0020, 0x0800, 0};
constexpr uint32_t s_fieldMask[4] = {0x001F, 0x07E0, 0xF800, 0};

uint32_t Red(uint32_t c) {
    return (c >> 16) & 0xFF;
}
uint32_t Green(uint32_t c) {
    return (c >> 8) & 0xFF;
}
uint32_t Blue(uint32_t c) {
    return c & 0xFF;
}
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 16 | g << 8 | b;
}

// An RGB 565 endpoint widened to 0x00RRGGBB.
uint32_t Widen565(uint32_t e) {
    return Rgb(g_imgPrecTable[IMG_PREC_UP_8_5 + ((e >> 11) & 0x1F)],
               g_imgPrecTable[IMG_PREC_UP_8_6 + ((e >> 5) & 0x3F)],
               g_imgPrecTable[IMG_PREC_UP_8_5 + (e & 0x1F)]);
}

uint32_t Narrow565(uint32_t rgb) {
    return g_imgPrecTable[IMG_PREC_DN_5_8 + Red(rgb)] << 11 |
           g_imgPrecTable[IMG_PREC_DN_6_8 + Green(rgb)] << 5 | g_imgPrecTable[IMG_PREC_DN_5_8 + Blue(rgb)];
}

// The four colours (0x00RRGGBB) of a colour block; in three-colour mode entry 3 repeats the midpoint.
// Only the 1-bit-alpha format has a three-colour mode (endpoint 0 not above endpoint 1); colour parts
// behind an alpha block always give four colours, whatever the endpoints' order.
void ImgDxtMakePalette(uint32_t palette[4], const uint32_t endpoint[2], bool threeColor) {
    const uint32_t c0 = Widen565(endpoint[0]);
    const uint32_t c1 = Widen565(endpoint[1]);
    palette[0] = c0;
    palette[1] = c1;
    if (!threeColor) {
        palette[2] = Rgb((2 * Red(c0) + Red(c1) + 1) / 3, (2 * Green(c0) + Green(c1) + 1) / 3,
                         (2 * Blue(c0) + Blue(c1) + 1) / 3);
        palette[3] = Rgb((Red(c0) + 2 * Red(c1) + 1) / 3, (Green(c0) + 2 * Green(c1) + 1) / 3,
                         (Blue(c0) + 2 * Blue(c1) + 1) / 3);
    } else {
        palette[2] = Rgb((Red(c0) + Red(c1) + 1) >> 1, (Green(c0) + Green(c1) + 1) >> 1,
                         (Blue(c0) + Blue(c1) + 1) >> 1);
        palette[3] = palette[2];
    }
}

// What one candidate pair of endpoints gives: indices, total error and the signed per-channel
// residuals (blue, green, red) that tell the search which way to move.
struct ColorFit {
    uint32_t endpoint[2];
    uint32_t indices;
    uint32_t error;
    int32_t residual[3];
};

inline ImgDxtYcc DxtRgbToYcc(uint32_t rgb) {
    const uint32_t r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    return {13992 * r + 47053 * g + 4748 * b, 32897 * b - 25356 * g - 7540 * r + 0x7FFF80,
            32897 * r - 29881 * g - 3015 * b + 0x7FFF80};
}

inline uint32_t DxtYccToRgb(const ImgDxtYcc& ycc) {
    const int64_t y = int64_t(ycc.y) * 65536, cb = ycc.cb, cr = ycc.cr;
    const int64_t v[3] = {
        (y + 103197 * cr - 0xC98E600000) >> 32,
        (y - 12272 * cb - 30688 * cr + 0x53E8400000) >> 32,
        (y + 121613 * cb - 0xED86500000) >> 32,
    };
    uint32_t c[3];
    for (uint32_t i = 0; i < 3; ++i)
        c[i] = v[i] < 0 ? 0 : v[i] > 255 ? 255 : uint32_t(v[i]);
    return Rgb(c[0], c[1], c[2]);
}

// Bit i of a 16-bit mask moved to bit 2i.
inline uint32_t DxtSpreadBits(uint32_t x) {
    x = (x | x << 8) & 0x00FF00FF;
    x = (x | x << 4) & 0x0F0F0F0F;
    x = (x | x << 2) & 0x33333333;
    return (x | x << 1) & 0x55555555;
}

// Set bits of a 16-bit mask, without relying on a population-count instruction.
inline int32_t DxtCountBits(uint32_t x) {
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return int32_t((x + (x >> 8)) & 0x1F);
}

// The opaque pixels of a block in both spaces.
struct OpaqueSet {
    uint32_t mask;
    uint32_t count;
    // The luma/chroma values by channel (zero for the others), four pixels to a vector.
    alignas(16) int32_t y[16];
    alignas(16) int32_t cb[16];
    alignas(16) int32_t cr[16];
    alignas(16) int32_t laneMask[16];  // all ones for an opaque pixel
    int32_t sum[3];                    // blue, green and red over the opaque pixels
};

// |a - b| for values below 2^31, four at once.
inline __m128i DxtAbsDiff(__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi32(a, b);
    const __m128i sign = _mm_srai_epi32(d, 31);
    return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
}

// DxtRgbToYcc of four 0x00RRGGBB colours (the top byte ignored) as three vectors. Every product
// and partial sum is a whole number below 2^24 in magnitude, so single-precision floats hold them
// exactly and the results equal the integer form.
inline void DxtRgbToYcc4(__m128i rgb, __m128i* y, __m128i* cb, __m128i* cr) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(rgb, 16), byteMask));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(rgb, 8), byteMask));
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(rgb, byteMask));
    const auto k = [](float v) { return _mm_set1_ps(v); };
    *y = _mm_cvtps_epi32(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, k(13992)), _mm_mul_ps(g, k(47053))), _mm_mul_ps(b, k(4748))));
    *cb = _mm_cvtps_epi32(_mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(b, k(32897)), _mm_mul_ps(g, k(25356))), _mm_mul_ps(r, k(7540))),
        k(float(0x7FFF80))));
    *cr = _mm_cvtps_epi32(_mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(r, k(32897)), _mm_mul_ps(g, k(29881))), _mm_mul_ps(b, k(3015))),
        k(float(0x7FFF80))));
}

// The error of four pixels against one palette entry: luma differences count twice.
inline __m128i DxtYccError4(__m128i y, __m128i cb, __m128i cr, const __m128i entry[3]) {
    const __m128i dy = DxtAbsDiff(y, entry[0]);
    return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(dy, dy), DxtAbsDiff(cb, entry[1])),
                         DxtAbsDiff(cr, entry[2]));
}

// Lane e of v in every lane.
template <int E>
inline __m128i DxtBroadcast(__m128i v) {
    return _mm_shuffle_epi32(v, E * 0x55);
}

// Sum of the four lanes.
inline uint32_t DxtLaneSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(v));
}

// The entries the pixels take (as two bit planes) and the opaque pixels' summed error, four
// pixels at a time; false as soon as the error so far reaches bound.
bool DxtMatchPixels(uint32_t* low, uint32_t* high, uint32_t* error, const OpaqueSet& set,
                    const __m128i paletteYcc[4][3], uint32_t entries, uint32_t bound) {
    // Every error is below 2^27, so signed lanes compare them; the first entry of the lowest
    // error wins, as a strict comparison in entry order gives.
    __m128i errors = _mm_setzero_si128();
    for (uint32_t g = 0; g < FULL_BLOCK; g += 4) {
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(set.y + g));
        const __m128i cb = _mm_load_si128(reinterpret_cast<const __m128i*>(set.cb + g));
        const __m128i cr = _mm_load_si128(reinterpret_cast<const __m128i*>(set.cr + g));
        __m128i lowest = DxtYccError4(y, cb, cr, paletteYcc[0]);
        __m128i entry = _mm_setzero_si128();
        for (uint32_t e = 1; e < entries; ++e) {
            const __m128i err = DxtYccError4(y, cb, cr, paletteYcc[e]);
            const __m128i less = _mm_cmplt_epi32(err, lowest);
            lowest = _mm_or_si128(_mm_and_si128(less, err), _mm_andnot_si128(less, lowest));
            entry =
                _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(int32_t(e))), _mm_andnot_si128(less, entry));
        }
        const __m128i opaque = _mm_load_si128(reinterpret_cast<const __m128i*>(set.laneMask + g));
        errors = _mm_add_epi32(errors, _mm_and_si128(lowest, opaque));
        *low |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(entry, 31)))) << g;
        *high |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(entry, 30)))) << g;
        if (g + 4 < FULL_BLOCK && DxtLaneSum(errors) >= bound)
            return false;
    }
    *error = DxtLaneSum(errors);
    return true;
}

// DxtYccError4 for eight pixels.
__attribute__((target("avx2"))) inline __m256i DxtYccError8(__m256i y, __m256i cb, __m256i cr,
                                                            const __m256i entry[3]) {
    const __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(y, entry[0]));
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(dy, dy), _mm256_abs_epi32(_mm256_sub_epi32(cb, entry[1]))),
        _mm256_abs_epi32(_mm256_sub_epi32(cr, entry[2])));
}

// The same eight pixels at a time, on processors with 256-bit integer lanes.
__attribute__((target("avx2"))) bool DxtMatchPixelsWide(uint32_t* low, uint32_t* high, uint32_t* error,
                                                        const OpaqueSet& set, const __m128i paletteYcc[4][3],
                                                        uint32_t entries, uint32_t bound) {
    __m256i wide[4][3];
    for (uint32_t e = 0; e < 4; ++e) {
        for (uint32_t c = 0; c < 3; ++c)
            wide[e][c] = _mm256_broadcastsi128_si256(paletteYcc[e][c]);
    }
    __m256i errors = _mm256_setzero_si256();
    for (uint32_t g = 0; g < FULL_BLOCK; g += 8) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.y + g));
        const __m256i cb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.cb + g));
        const __m256i cr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.cr + g));
        __m256i lowest = DxtYccError8(y, cb, cr, wide[0]);
        __m256i entry = _mm256_setzero_si256();
        for (uint32_t e = 1; e < entries; ++e) {
            const __m256i err = DxtYccError8(y, cb, cr, wide[e]);
            const __m256i less = _mm256_cmpgt_epi32(lowest, err);
            lowest = _mm256_blendv_epi8(lowest, err, less);
            entry = _mm256_blendv_epi8(entry, _mm256_set1_epi32(int32_t(e)), less);
        }
        const __m256i opaque = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set.laneMask + g));
        errors = _mm256_add_epi32(errors, _mm256_and_si256(lowest, opaque));
        *low |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(entry, 31)))) << g;
        *high |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(entry, 30)))) << g;
        const uint32_t sum =
            DxtLaneSum(_mm_add_epi32(_mm256_castsi256_si128(errors), _mm256_extracti128_si256(errors, 1)));
        if (g + 8 < FULL_BLOCK && sum >= bound)
            return false;
        *error = sum;
    }
    return true;
}

bool s_dxtWideLanes = __builtin_cpu_supports("avx2");

// Fills fit from its endpoints. Once the error of the pixels so far reaches bound, only the
// error is set, to the largest value: such a fit is never taken.
void ImgDxtMatchPalette(ColorFit* fit, const OpaqueSet& set, uint32_t bound) {
    const bool transparent = set.count < FULL_BLOCK;
    uint32_t palette[4];
    ImgDxtMakePalette(palette, fit->endpoint, fit->endpoint[0] <= fit->endpoint[1]);
    __m128i py, pcb, pcr;
    DxtRgbToYcc4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(palette)), &py, &pcb, &pcr);
    const __m128i paletteYcc[4][3] = {
        {DxtBroadcast<0>(py), DxtBroadcast<0>(pcb), DxtBroadcast<0>(pcr)},
        {DxtBroadcast<1>(py), DxtBroadcast<1>(pcb), DxtBroadcast<1>(pcr)},
        {DxtBroadcast<2>(py), DxtBroadcast<2>(pcb), DxtBroadcast<2>(pcr)},
        {DxtBroadcast<3>(py), DxtBroadcast<3>(pcb), DxtBroadcast<3>(pcr)},
    };
    const uint32_t entries = transparent ? 3 : 4;
    uint32_t low = 0, high = 0;
    const bool whole = s_dxtWideLanes
                           ? DxtMatchPixelsWide(&low, &high, &fit->error, set, paletteYcc, entries, bound)
                           : DxtMatchPixels(&low, &high, &fit->error, set, paletteYcc, entries, bound);
    if (!whole) {
        fit->error = 0xFFFFFFFF;
        return;
    }

    const uint32_t mask = set.mask;
    low &= mask;
    high &= mask;
    fit->indices = DxtSpreadBits(low) | DxtSpreadBits(high) << 1 | DxtSpreadBits(~mask & 0xFFFF) * 3;
    // Each residual is the opaque pixels' sum less the sum of the entries they took.
    const int32_t count[4] = {DxtCountBits(mask & ~low & ~high), DxtCountBits(low & ~high),
                              DxtCountBits(~low & high), DxtCountBits(low & high)};
    int32_t taken[3] = {0, 0, 0};
    for (uint32_t e = 0; e < 4; ++e) {
        taken[0] += count[e] * int32_t(Blue(palette[e]));
        taken[1] += count[e] * int32_t(Green(palette[e]));
        taken[2] += count[e] * int32_t(Red(palette[e]));
    }
    for (uint32_t c = 0; c < 3; ++c)
        fit->residual[c] = set.sum[c] - taken[c];
}

// Least squares of each other channel against the principal one over n values: slope and
// intercept, or a flat line through the mean when the principal values hardly spread or the slope
// is absurd. The channels' sums are whole numbers below 2^53, so summing them as integers gives
// the same doubles.
void ImgDxtFitLines(double slope[2], double intercept[2], const double* principal,
                    const double* const other[2], uint32_t n) {
    int64_t wholeP = 0, wholeO[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        wholeP += int64_t(principal[i]);
        wholeO[0] += int64_t(other[0][i]);
        wholeO[1] += int64_t(other[1][i]);
    }
    const double sumP = double(wholeP);
    const double meanP = sumP / n;
    double sxx = 0, sxy[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        const double d = principal[i] - meanP;
        sxx += d * d;
        sxy[0] += d * other[0][i];
        sxy[1] += d * other[1][i];
    }
    for (uint32_t c = 0; c < 2; ++c) {
        const double sumO = double(wholeO[c]);
        if (sxx < 1 || std::fabs(sxy[c] / sxx) > 100) {
            slope[c] = 0;
            intercept[c] = sumO / n;
        } else {
            slope[c] = sxy[c] / sxx;
            intercept[c] = (sumO - slope[c] * sumP) / n;
        }
    }
}

uint32_t ClampToU32(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return uint32_t(v);
}

uint32_t MakeOpaqueSet(OpaqueSet* set, const uint32_t pixels[16], uint32_t alphaThreshold) {
    // Opaque: the pixel, as an unsigned number, at least alphaThreshold << 24; the compare is
    // signed, so both sides are moved by 2^31.
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i above = _mm_set1_epi32(int32_t((alphaThreshold << 24) - 1) ^ INT32_MIN);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    __m128i sumB = _mm_setzero_si128(), sumG = _mm_setzero_si128(), sumR = _mm_setzero_si128();
    uint32_t mask = 0;
    for (uint32_t g = 0; g < FULL_BLOCK; g += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + g));
        const __m128i opaque =
            alphaThreshold ? _mm_cmpgt_epi32(_mm_xor_si128(px, bias), above) : _mm_set1_epi32(-1);
        __m128i y, cb, cr;
        DxtRgbToYcc4(px, &y, &cb, &cr);
        _mm_store_si128(reinterpret_cast<__m128i*>(set->y + g), _mm_and_si128(y, opaque));
        _mm_store_si128(reinterpret_cast<__m128i*>(set->cb + g), _mm_and_si128(cb, opaque));
        _mm_store_si128(reinterpret_cast<__m128i*>(set->cr + g), _mm_and_si128(cr, opaque));
        _mm_store_si128(reinterpret_cast<__m128i*>(set->laneMask + g), opaque);
        const __m128i kept = _mm_and_si128(px, opaque);
        sumB = _mm_add_epi32(sumB, _mm_and_si128(kept, byteMask));
        sumG = _mm_add_epi32(sumG, _mm_and_si128(_mm_srli_epi32(kept, 8), byteMask));
        sumR = _mm_add_epi32(sumR, _mm_and_si128(_mm_srli_epi32(kept, 16), byteMask));
        mask |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(opaque))) << g;
    }
    const __m128i sums[3] = {sumB, sumG, sumR};
    for (uint32_t c = 0; c < 3; ++c) {
        __m128i v = _mm_add_epi32(sums[c], _mm_shuffle_epi32(sums[c], 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        set->sum[c] = _mm_cvtsi128_si32(v);
    }
    set->mask = mask;
    set->count = uint32_t(DxtCountBits(mask));
    return set->count;
}

void ImgDxtChooseEndpoints(uint32_t endpoints[2], const OpaqueSet& set) {
    // The opaque pixels' channels in pixel order, and their extremes. Every value is below 2^24,
    // so signed lanes order them; a transparent lane holds 0, which never raises a maximum, and
    // takes the largest number for the minimum.
    const int32_t* const values[3] = {set.y, set.cb, set.cr};
    alignas(16) double channel[3][16];
    uint32_t lo[3], hi[3];
    const uint32_t n = set.count;
    for (uint32_t c = 0; c < 3; ++c) {
        __m128i low = _mm_set1_epi32(INT32_MAX), high = _mm_setzero_si128();
        for (uint32_t g = 0; g < FULL_BLOCK; g += 4) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(values[c] + g));
            const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(set.laneMask + g));
            const __m128i forLow = _mm_or_si128(v, _mm_andnot_si128(lane, _mm_set1_epi32(INT32_MAX)));
            const __m128i lower = _mm_cmplt_epi32(forLow, low);
            low = _mm_or_si128(_mm_and_si128(lower, forLow), _mm_andnot_si128(lower, low));
            const __m128i higher = _mm_cmpgt_epi32(v, high);
            high = _mm_or_si128(_mm_and_si128(higher, v), _mm_andnot_si128(higher, high));
        }
        alignas(16) int32_t lows[4], highs[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        lo[c] = uint32_t(std::min(std::min(lows[0], lows[1]), std::min(lows[2], lows[3])));
        hi[c] = uint32_t(std::max(std::max(highs[0], highs[1]), std::max(highs[2], highs[3])));
        if (n == FULL_BLOCK) {
            for (uint32_t i = 0; i < FULL_BLOCK; i += 2) {
                _mm_store_pd(
                    channel[c] + i,
                    _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values[c] + i))));
            }
        } else {
            uint32_t k = 0;
            for (uint32_t left = set.mask; left; left &= left - 1)
                channel[c][k++] = values[c][std::countr_zero(left)];
        }
    }

    // The channel that spreads most (luma counted twice) runs from the low to the high endpoint.
    const uint32_t dY = 2 * (hi[0] - lo[0]), dCb = hi[1] - lo[1], dCr = hi[2] - lo[2];
    const uint32_t principal = dCr > (dY > dCb ? dY : dCb) ? 2 : dCb > dY ? 1 : 0;
    uint32_t low[3], high[3];
    low[principal] = lo[principal];
    high[principal] = hi[principal];
    const uint32_t others[2] = {principal == 0 ? 1u : 0u, principal == 2 ? 1u : 2u};
    const double* const otherValues[2] = {channel[others[0]], channel[others[1]]};
    double slope[2], intercept[2];
    ImgDxtFitLines(slope, intercept, channel[principal], otherValues, n);
    for (uint32_t k = 0; k < 2; ++k) {
        low[others[k]] = ClampToU32(slope[k] * lo[principal] + intercept[k]);
        high[others[k]] = ClampToU32(slope[k] * hi[principal] + intercept[k]);
    }
    const uint32_t lowRgb = DxtYccToRgb({low[0], low[1], low[2]});
    const uint32_t highRgb = DxtYccToRgb({high[0], high[1], high[2]});

    // Opposite roundings give the search a bracket around the colours.
    uint32_t e0 = (Red(lowRgb) * 31 / 255) << 11 | (Green(lowRgb) * 63 / 255) << 5 | Blue(lowRgb) * 31 / 255;
    uint32_t e1 = ((Red(highRgb) * 31 + 254) / 255) << 11 | ((Green(highRgb) * 63 + 254) / 255) << 5 |
                  (Blue(highRgb) * 31 + 254) / 255;
    if (e0 == e1) {
        if ((e1 & 0x1F) != 0x1F)
            e1 += 1;
        else
            e0 -= 1;
    }
    const uint32_t smaller = e0 < e1 ? e0 : e1, larger = e0 < e1 ? e1 : e0;
    if (set.count == FULL_BLOCK) {
        endpoints[0] = larger;
        endpoints[1] = smaller;
    } else {
        endpoints[0] = smaller;
        endpoints[1] = larger;
    }
}

// Alphas of an interpolated alpha block by code.
void InterpAlphas(uint32_t alpha[8], uint32_t a0, uint32_t a1) {
    alpha[0] = a0;
    alpha[1] = a1;
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            alpha[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            alpha[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
}

uint32_t Unpremultiply(uint32_t c, uint32_t a) {
    const uint32_t v = (c * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
}

}  // namespace

ImgDxtYcc ImgDxtRgbToYcc(uint32_t rgb) {
    return DxtRgbToYcc(rgb);
}

uint32_t ImgDxtYccToRgb(const ImgDxtYcc& ycc) {
    return DxtYccToRgb(ycc);
}

void ImgDxtEncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t pixels[16],
                       uint32_t alphaThreshold) {
    OpaqueSet set;
    const uint32_t n = MakeOpaqueSet(&set, pixels, alphaThreshold);
    if (!n) {
        // Every pixel transparent: three-colour mode with every index 3.
        const uint32_t c = Narrow565(pixels[0]);
        endpoints[0] = c ? c - 1 : 0;
        endpoints[1] = c ? c : 1;
        *indices = 0xFFFFFFFF;
        return;
    }

    ColorFit best{};
    best.error = 0xFFFFFFFF;
    ColorFit candidate{};
    ImgDxtChooseEndpoints(candidate.endpoint, set);
    const uint32_t goodEnough = n << GOOD_ENOUGH_SHIFT;
    // Pairs already measured: measuring one again gives its old error, which is never below the
    // best's, so the search goes on as if it had. The newest few are enough to catch the steps back.
    constexpr uint32_t TRIED_PAIRS = 16;
    uint32_t tried[TRIED_PAIRS];
    uint32_t triedCount = 0;
    // Coordinate search: move one channel of one endpoint a step toward its residual while the
    // error falls, then go on to the next channel or endpoint.
    for (uint32_t k = 0;;) {
        const uint32_t pair = candidate.endpoint[0] | candidate.endpoint[1] << 16;
        bool measured = false;
        for (uint32_t i = 0; i < triedCount && i < TRIED_PAIRS; ++i)
            measured |= tried[i] == pair;
        if (!measured) {
            tried[triedCount++ % TRIED_PAIRS] = pair;
            ImgDxtMatchPalette(&candidate, set, best.error);
        }
        if (!measured && candidate.error < best.error) {
            best = candidate;
            if (best.error < goodEnough)
                break;
            if (k > 0)
                --k;
        }
        const uint32_t channel = k >> 1, which = k & 1;
        if (channel == 3)
            break;
        candidate.endpoint[0] = best.endpoint[0];
        candidate.endpoint[1] = best.endpoint[1];
        const uint32_t field = candidate.endpoint[which];
        const uint32_t moved =
            best.residual[channel] > 0 ? field + s_fieldStep[channel] : field - s_fieldStep[channel];
        candidate.endpoint[which] = (field & ~s_fieldMask[channel]) | (moved & s_fieldMask[channel]);
        if ((candidate.endpoint[0] < candidate.endpoint[1]) != (n < FULL_BLOCK)) {
            const uint32_t swap = candidate.endpoint[0];
            candidate.endpoint[0] = candidate.endpoint[1];
            candidate.endpoint[1] = swap;
        }
        ++k;
    }
    endpoints[0] = best.endpoint[0];
    endpoints[1] = best.endpoint[1];
    *indices = best.indices;
}

void ImgDxtEncodeAlphaExplicit(uint8_t out[8], const uint32_t pixels[16]) {
    uint64_t field = 0;
    for (uint32_t i = 0; i < FULL_BLOCK; ++i)
        field |= uint64_t(((pixels[i] >> 24) * 15 + 128) / 255) << (4 * i);
    ImgWriteLe32(out, uint32_t(field));
    ImgWriteLe32(out + 4, uint32_t(field >> 32));
}

void ImgDxtEncodeAlphaInterp(uint8_t out[8], const uint32_t pixels[16]) {
    uint32_t minAll = 255, maxAll = 0, minInner = 255, maxInner = 0;
    for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
        const uint32_t a = pixels[i] >> 24;
        minAll = a < minAll ? a : minAll;
        maxAll = a > maxAll ? a : maxAll;
        if (a && a < minInner)
            minInner = a;
        if (a != 255 && a > maxInner)
            maxInner = a;
    }

    // Eight values over the whole range unless six over the inner range (with 0 and 255 exact)
    // give finer steps.
    uint64_t codes = 0;
    uint32_t alpha0, alpha1;
    if (maxInner > minInner && 5 * (maxAll - minAll) <= 7 * (maxInner - minInner)) {
        // Codes by position from minAll (code 1) up to maxAll (code 0).
        static const uint32_t remapTable[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        alpha0 = maxAll;
        alpha1 = minAll;
        const uint32_t range = maxAll - minAll;
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t a = pixels[i] >> 24;
            const uint32_t index = 7 * (a - minAll + range / 14) / range;
            ASSERT(index < arrsize(remapTable));
            codes |= uint64_t(remapTable[index]) << (3 * i);
        }
    } else {
        // Codes by position from lo (code 0) up to hi (code 1); 0 and 255 have their own codes.
        static const uint32_t remapTable[8] = {0, 2, 3, 4, 5, 1, 6, 7};
        const uint32_t lo = minInner < 254 ? minInner : 254;
        const uint32_t hi = maxInner > lo + 1 ? maxInner : lo + 1;
        alpha0 = lo;
        alpha1 = hi;
        const uint32_t range = hi - lo;
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t a = pixels[i] >> 24;
            uint32_t index;
            if (a == 0) {
                index = 6;
            } else if (a == 255) {
                index = 7;
            } else {
                index = 5 * (a - lo + range / 10) / range;
                ASSERT(index <= 5);
            }
            codes |= uint64_t(remapTable[index]) << (3 * i);
        }
    }
    out[0] = uint8_t(alpha0);
    out[1] = uint8_t(alpha1);
    for (uint32_t i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(codes >> (8 * i));
}

void ImgDxtDecodeAlphaExplicit(uint32_t pixels[16], const uint8_t block[8]) {
    const uint64_t field = uint64_t(ImgReadLe32(block)) | uint64_t(ImgReadLe32(block + 4)) << 32;
    for (uint32_t i = 0; i < FULL_BLOCK; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | g_alphaExpandTable[(field >> (4 * i)) & 0xF];
}

void ImgDxtDecodeAlphaInterp(uint32_t pixels[16], const uint8_t block[8]) {
    uint32_t alpha[8];
    InterpAlphas(alpha, block[0], block[1]);
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= uint64_t(block[2 + i]) << (8 * i);
    for (uint32_t i = 0; i < FULL_BLOCK; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | alpha[(codes >> (3 * i)) & 7] << 24;
}

void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* wordCount, uint32_t pixels[16], uint32_t alphaEnc,
                       uint32_t colorMode) {
    ASSERT(alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED);
    ASSERT(colorMode <= IMG_DXT_COLOR_NONE);
    *wordCount = 0;
    if (colorMode == IMG_DXT_COLOR_SCALED) {
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
            const uint32_t m = r > g ? (r > b ? r : b) : (g > b ? g : b);
            pixels[i] = (pixels[i] & 0xFFFFFF) | m << 24;
        }
    }

    uint8_t alphaBlock[8];
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT || alphaEnc == IMG_DXT_ALPHA_INTERPOLATED) {
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtEncodeAlphaExplicit(alphaBlock, pixels);
        else
            ImgDxtEncodeAlphaInterp(alphaBlock, pixels);
        out[0] = ImgReadLe32(alphaBlock);
        out[1] = ImgReadLe32(alphaBlock + 4);
        *wordCount = 2;
    }
    if (colorMode == IMG_DXT_COLOR_NONE)
        return;

    if (colorMode != IMG_DXT_COLOR_PLAIN) {
        // The colour is stored against the alpha the decoder will see, not the source alpha.
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeAlphaExplicit(pixels, alphaBlock);
        else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
            ImgDxtDecodeAlphaInterp(pixels, alphaBlock);
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t a = pixels[i] >> 24;
            uint32_t c[3] = {Red(pixels[i]), Green(pixels[i]), Blue(pixels[i])};
            for (uint32_t& v : c) {
                if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED)
                    v = (v * a + 128) / 255;
                else
                    v = a ? Unpremultiply(v, a) : 0;
            }
            pixels[i] = a << 24 | Rgb(c[0], c[1], c[2]);
        }
    }

    uint32_t endpoints[2], indices;
    ImgDxtEncodeColor(endpoints, &indices, pixels, alphaEnc == IMG_DXT_ALPHA_1BIT ? 128 : 0);
    out[(*wordCount)++] = endpoints[0] | endpoints[1] << 16;
    out[(*wordCount)++] = indices;
}

void ImgDxtDecodeBlock(uint32_t pixels[16], const void* block, uint32_t alphaEnc, uint32_t colorMode) {
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    uint32_t palette[4] = {0, 0, 0, 0};
    uint32_t indices = 0;
    if (colorMode != IMG_DXT_COLOR_NONE) {
        const uint8_t* color = alphaEnc == IMG_DXT_ALPHA_1BIT ? bytes : bytes + 8;
        const uint32_t endpoint[2] = {ImgReadLe16(color), ImgReadLe16(color + 2)};
        indices = ImgReadLe32(color + 4);
        const bool fourColor = alphaEnc != IMG_DXT_ALPHA_1BIT || endpoint[0] > endpoint[1];
        ImgDxtMakePalette(palette, endpoint, !fourColor);
        if (alphaEnc == IMG_DXT_ALPHA_1BIT) {
            for (uint32_t i = 0; i < (fourColor ? 4u : 3u); ++i)
                palette[i] |= 0xFF000000;
        }
    }

    switch (alphaEnc) {
        case IMG_DXT_ALPHA_1BIT:
            for (uint32_t i = 0; i < FULL_BLOCK; ++i)
                pixels[i] = palette[(indices >> (2 * i)) & 3];
            break;
        case IMG_DXT_ALPHA_EXPLICIT:
        case IMG_DXT_ALPHA_INTERPOLATED:
            for (uint32_t i = 0; i < FULL_BLOCK; ++i)
                pixels[i] = palette[(indices >> (2 * i)) & 3];
            if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
                ImgDxtDecodeAlphaExplicit(pixels, bytes);
            else
                ImgDxtDecodeAlphaInterp(pixels, bytes);
            break;
        default:
            ASSERT_NO_CASE(alphaEnc);
    }

    if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED) {
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t a = pixels[i] >> 24;
            if (a)
                pixels[i] =
                    a << 24 | Rgb(Unpremultiply(Red(pixels[i]), a), Unpremultiply(Green(pixels[i]), a),
                                  Unpremultiply(Blue(pixels[i]), a));
        }
    } else if (colorMode == IMG_DXT_COLOR_SCALED) {
        for (uint32_t i = 0; i < FULL_BLOCK; ++i) {
            const uint32_t a = pixels[i] >> 24;
            pixels[i] = 0xFF000000 | Rgb((Red(pixels[i]) * a + 128) / 255, (Green(pixels[i]) * a + 128) / 255,
                                         (Blue(pixels[i]) * a + 128) / 255);
        }
    }
}

void ImgDxtSolidAlphaBlock(uint8_t out[8], uint32_t alpha) {
    ASSERT(alpha <= 0xff);
    out[0] = out[1] = uint8_t(alpha);
    for (uint32_t i = 2; i < 8; ++i)
        out[i] = 0;
}

void ImgDxtSolidColorBlock(uint8_t out[8], uint32_t color, bool allowThreeColor) {
    // Per channel (blue, green, red): the 565 value at or below the colour and how far the colour
    // lies toward the next one, in twelfths; then the pair of endpoint values to mix.
    static const uint32_t shift[3] = {0, 5, 11};
    static const uint32_t bits[3] = {5, 6, 5};
    uint32_t u = 0, t = 0, positionSum = 0, count = 0;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t c = (color >> (8 * ch)) & 0xFF;
        const uint32_t q = bits[ch] == 5 ? (c - (c >> 5)) >> 3 : (c - (c >> 6)) >> 2;
        auto widen = [&](uint32_t v) { return bits[ch] == 5 ? (v << 3) + (v >> 2) : (v << 2) + (v >> 4); };
        const uint32_t f = 12 * (c - widen(q)) / (widen(q + 1) - widen(q));
        uint32_t cu, ct;
        if (f <= 1) {
            cu = ct = q;
        } else if (f <= 5) {
            cu = q;
            ct = q + 1;
        } else if (f <= 9) {
            cu = q + 1;
            ct = q;
        } else {
            cu = ct = q + 1;
        }
        u |= cu << shift[ch];
        t |= ct << shift[ch];
        if (cu != ct) {
            positionSum += cu == q ? f : 12 - f;
            count++;
        }
    }
    uint32_t v = count ? (positionSum + count / 2) / count : 0;
    const bool threeColor = allowThreeColor && (v == 5 || v == 6 || count == 0);
    if (!count && !threeColor) {
        if (t == 0xFFFF) {
            v = 12;
            u -= 1;
        } else {
            v = 0;
            t += 1;
        }
    }
    uint32_t e0 = u, e1 = t;
    if (threeColor ? !(t >= u) : !(t < u)) {
        e0 = t;
        e1 = u;
        v = 12 - v;
    }
    uint32_t index;
    if (threeColor)
        index = 2;
    else
        index = v <= 1 ? 0 : v <= 5 ? 2 : v <= 9 ? 3 : 1;
    ImgWriteLe16(out, e0);
    ImgWriteLe16(out + 2, e1);
    ImgWriteLe32(out + 4, index * 0x55555555u);
}

bool ImgDxtAllowWideLanes(bool allow) {
    const bool previous = s_dxtWideLanes;
    s_dxtWideLanes = allow && __builtin_cpu_supports("avx2");
    return previous;
}
