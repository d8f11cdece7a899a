// The cubic scaler: separable Keys convolution with a = -sharpness over four taps per axis, taps
// wrapping around the image (textures tile). Colour is weighted by alpha so that transparent
// pixels lend no colour to their neighbours.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <immintrin.h>

namespace ImgScaleDetail {

// Weights of the taps at distance 1 + t (B3) and t (B2) from the sample.
float B3(float t, float s) {
    return -s * t * t * t + 2 * s * t * t - s * t;
}
float B2(float t, float s) {
    return (2 - s) * t * t * t + (s - 3) * t * t + 1;
}

struct Taps {
    uint32_t index[4];
    float weight[4];
};

uint32_t Wrap(int64_t i, uint32_t n) {
    const int64_t m = i % int64_t(n);
    return uint32_t(m < 0 ? m + n : m);
}

void MakeTaps(Taps* taps, uint32_t destCount, uint32_t sourceCount, float sharpness, bool half) {
    for (uint32_t d = 0; d < destCount; ++d) {
        Taps& t = taps[d];
        int64_t p;
        if (half) {
            // Exactly 2:1: the sample sits between source pixels 2d and 2d + 1.
            p = int64_t(2) * d;
            const float b03 = -sharpness / 8, b12 = (sharpness + 4) / 8;
            ASSERT(b12 == B2(0.5f, sharpness));
            ASSERT(b03 == B3(0.5f, sharpness));
            t.weight[0] = t.weight[3] = b03;
            t.weight[1] = t.weight[2] = b12;
        } else {
            const float position = (float(d) + 0.5f) * float(sourceCount) / float(destCount) - 0.5f;
            const float floor = MathFloor(position);
            const float f = position - floor;
            p = int64_t(floor);
            t.weight[0] = B3(f, sharpness);
            t.weight[1] = B2(f, sharpness);
            t.weight[2] = B2(1 - f, sharpness);
            t.weight[3] = B3(1 - f, sharpness);
        }
        for (uint32_t k = 0; k < 4; ++k)
            t.index[k] = Wrap(p - 1 + k, sourceCount);
    }
}

float Clamp255(float v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

struct Plan {
    Taps* columns;
    Taps* rows;
};

Plan MakePlan(Coord2u destDims, Coord2u sourceDims, float sharpness) {
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    const bool half = ImgMath::MathIsPow2(destDims.x) && ImgMath::MathIsPow2(destDims.y) &&
                      sourceDims.x == 2 * destDims.x && sourceDims.y == 2 * destDims.y;
    Taps* columns = static_cast<Taps*>(ALLOC(sizeof(Taps) * (uint64_t(destDims.x) + destDims.y)));
    Taps* rows = columns + destDims.x;
    MakeTaps(columns, destDims.x, sourceDims.x, sharpness, half);
    MakeTaps(rows, destDims.y, sourceDims.y, sharpness, half);
    return {columns, rows};
}

// Lane i of v in every lane.
template <int I>
inline __m128 Spread(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
}

// The three colour bytes of a pixel at once. sums: the plain colour sums at alpha 0 or 255, else
// the alpha-weighted ones, divided by the clamped alpha sum. Clamping by minimum and maximum and
// rounding halves up by truncation and the remainder (both exact for values in 0..255) give the
// bytes that clamping and rounding each channel to the nearest whole number gives.
inline uint32_t FinishLanes(float alpha, uint32_t a, __m128 sums) {
    __m128 v = a == 0 || a == 255 ? sums : _mm_div_ps(sums, _mm_set1_ps(Clamp255(alpha)));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(truncated)), _mm_set1_ps(0.5f));
    const __m128i rounded = _mm_sub_epi32(truncated, _mm_castps_si128(up));
    const __m128i words = _mm_packs_epi32(rounded, rounded);
    return (uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0xFFFFFF) | a << 24;
}

}  // namespace ImgScaleDetail

// Every sum runs over the sixteen taps in row order, but only the colour sums the pixel's alpha
// needs are formed, over channels widened to floats once. A pixel's blue, green, red and alpha
// sums run side by side in the four lanes of one register, each lane multiplying and adding in the
// taps' order, so every sum is the one a tap-by-tap loop gives, to the bit (the build contracts no
// multiply-add).
void ImgScale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims, float sharpness) {
    using namespace ImgScaleDetail;
    const Plan plan = MakePlan(destDims, sourceDims, sharpness);
    // Blue, green, red, alpha per pixel.
    const uint64_t sourceCount = uint64_t(sourceDims.x) * sourceDims.y;
    float* planes = static_cast<float*>(ALLOC(sizeof(float) * 4 * sourceCount));
    for (uint64_t i = 0; i < sourceCount; ++i) {
        const __m128i bytes = _mm_cvtsi32_si128(int(source[i]));
        const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
        _mm_storeu_ps(planes + 4 * i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128())));
    }

    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps& ty = plan.rows[y];
        const float* rows[4];
        for (uint32_t j = 0; j < 4; ++j)
            rows[j] = planes + 4 * uint64_t(ty.index[j]) * sourceDims.x;
        uint32_t* out = dest + uint64_t(y) * destDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const Taps& tx = plan.columns[x];
            const __m128 columnWeights = _mm_loadu_ps(tx.weight);
            __m128 taps[16], w[16];
            // The plain sums, alpha's among them.
            __m128 plain = _mm_setzero_ps();
            for (uint32_t j = 0; j < 4; ++j) {
                const __m128 rowWeights = _mm_mul_ps(columnWeights, _mm_set1_ps(ty.weight[j]));
                const uint32_t k = 4 * j;
                w[k] = Spread<0>(rowWeights);
                w[k + 1] = Spread<1>(rowWeights);
                w[k + 2] = Spread<2>(rowWeights);
                w[k + 3] = Spread<3>(rowWeights);
                for (uint32_t i = 0; i < 4; ++i) {
                    taps[k + i] = _mm_loadu_ps(rows[j] + 4 * tx.index[i]);
                    plain = _mm_add_ps(plain, _mm_mul_ps(w[k + i], taps[k + i]));
                }
            }
            const float alpha = _mm_cvtss_f32(Spread<3>(plain));
            const uint32_t a = MathRoundToUnsigned(Clamp255(alpha));
            if (a == 0 || a == 255) {
                out[x] = FinishLanes(alpha, a, plain);
                continue;
            }
            __m128 weighted = _mm_setzero_ps();
            for (uint32_t k = 0; k < 16; ++k)
                weighted = _mm_add_ps(weighted, _mm_mul_ps(_mm_mul_ps(w[k], taps[k]), Spread<3>(taps[k])));
            out[x] = FinishLanes(alpha, a, weighted);
        }
    }
    MemFree(planes);
    MemFree(plan.columns);
}
