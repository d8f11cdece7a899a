// The cubic scaler: separable Keys convolution with a = -sharpness over four taps per axis, taps
// wrapping around the image (textures tile). Colour is weighted by alpha so that transparent
// pixels lend no colour to their neighbours.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgInt.h"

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

}  // namespace ImgScaleDetail

namespace ImgScaleDetail {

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

uint32_t Finish(float alpha, const float plain[3], const float weighted[3]) {
    const float clampedAlpha = Clamp255(alpha);
    const uint32_t a = MathRoundToUnsigned(clampedAlpha);
    uint32_t pixel = a << 24;
    for (uint32_t c = 0; c < 3; ++c) {
        const float v = a == 0 || a == 255 ? plain[c] : weighted[c] / clampedAlpha;
        pixel |= MathRoundToUnsigned(Clamp255(v)) << (8 * c);
    }
    return pixel;
}

// MathRoundToUnsigned for values already clamped to 0..255 (halves up), without a library call:
// truncation and the remainder are both exact there.
inline uint32_t RoundClamped(float v) {
    const uint32_t t = uint32_t(v);
    return v - float(t) >= 0.5f ? t + 1 : t;
}

// sums: the plain colour sums at alpha 0 or 255, else the alpha-weighted ones.
uint32_t FinishFast(float alpha, uint32_t a, const float sums[3]) {
    const float clampedAlpha = Clamp255(alpha);
    uint32_t pixel = a << 24;
    for (uint32_t c = 0; c < 3; ++c) {
        const float v = a == 0 || a == 255 ? sums[c] : sums[c] / clampedAlpha;
        pixel |= RoundClamped(Clamp255(v)) << (8 * c);
    }
    return pixel;
}

}  // namespace ImgScaleDetail

// The plain form: every sum over all 16 taps.
void ImgScaleReference(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims,
                       float sharpness) {
    using namespace ImgScaleDetail;
    const Plan plan = MakePlan(destDims, sourceDims, sharpness);
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps& ty = plan.rows[y];
        uint32_t* out = dest + uint64_t(y) * destDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const Taps& tx = plan.columns[x];
            // Sums of alpha, of each channel, and of each channel times alpha.
            float alpha = 0, plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t* row = source + uint64_t(ty.index[j]) * sourceDims.x;
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t p = row[tx.index[i]];
                    const float w = tx.weight[i] * ty.weight[j];
                    const float a = float(p >> 24);
                    alpha += w * a;
                    for (uint32_t c = 0; c < 3; ++c) {
                        const float v = float((p >> (8 * c)) & 0xFF);
                        plain[c] += w * v;
                        weighted[c] += w * v * a;
                    }
                }
            }
            out[x] = Finish(alpha, plain, weighted);
        }
    }
    MemFree(plan.columns);
}

// The same sums in the same order, but only the colour sums the pixel's alpha needs, over
// channels widened to floats once.
void ImgScale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims, float sharpness) {
    using namespace ImgScaleDetail;
    const Plan plan = MakePlan(destDims, sourceDims, sharpness);
    // Blue, green, red, alpha per pixel.
    const uint64_t sourceCount = uint64_t(sourceDims.x) * sourceDims.y;
    float* planes = static_cast<float*>(ALLOC(sizeof(float) * 4 * sourceCount));
    for (uint64_t i = 0; i < sourceCount; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            planes[4 * i + c] = float((source[i] >> (8 * c)) & 0xFF);

    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps& ty = plan.rows[y];
        const float* rows[4];
        for (uint32_t j = 0; j < 4; ++j)
            rows[j] = planes + 4 * uint64_t(ty.index[j]) * sourceDims.x;
        uint32_t* out = dest + uint64_t(y) * destDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const Taps& tx = plan.columns[x];
            const float* taps[16];
            float w[16];
            float alpha = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t k = 4 * j + i;
                    taps[k] = rows[j] + 4 * tx.index[i];
                    w[k] = tx.weight[i] * ty.weight[j];
                    alpha += w[k] * taps[k][3];
                }
            }
            const uint32_t a = RoundClamped(Clamp255(alpha));
            // Sums kept in registers, one per channel, each in tap order.
            float s0 = 0, s1 = 0, s2 = 0;
            if (a == 0 || a == 255) {
                for (uint32_t k = 0; k < 16; ++k) {
                    const float* t = taps[k];
                    s0 += w[k] * t[0];
                    s1 += w[k] * t[1];
                    s2 += w[k] * t[2];
                }
            } else {
                for (uint32_t k = 0; k < 16; ++k) {
                    const float* t = taps[k];
                    s0 += w[k] * t[0] * t[3];
                    s1 += w[k] * t[1] * t[3];
                    s2 += w[k] * t[2] * t[3];
                }
            }
            const float sums[3] = {s0, s1, s2};
            out[x] = FinishFast(alpha, a, sums);
        }
    }
    MemFree(planes);
    MemFree(plan.columns);
}
