#include "Engine/Gr/Img/Tests/ImgScalePlain.h"

#include "Base/Rtl/Math.h"

#include <vector>

namespace ImgScalePlain {
namespace {

// Keys' cubic convolution with a = -sharpness: the weight of the tap at distance t from the
// sample, and of the tap at distance 1 + t.
float Near(float t, float s) {
    return (2 - s) * t * t * t + (s - 3) * t * t + 1;
}
float Far(float t, float s) {
    return -s * t * t * t + 2 * s * t * t - s * t;
}

struct Taps {
    uint32_t index[4];
    float weight[4];
};

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

// The four taps p - 1 .. p + 2 of destination position d, wrapping around the source.
Taps TapsOf(uint32_t d, uint32_t destCount, uint32_t sourceCount, float s, bool half) {
    Taps taps;
    int64_t p;
    if (half) {
        // Exactly twice the size: the sample lies between source positions 2d and 2d + 1.
        p = 2 * int64_t(d);
        taps.weight[0] = taps.weight[3] = -s / 8;
        taps.weight[1] = taps.weight[2] = (s + 4) / 8;
    } else {
        const float position = (float(d) + 0.5f) * float(sourceCount) / float(destCount) - 0.5f;
        const float whole = MathFloor(position);
        const float t = position - whole;
        p = int64_t(whole);
        taps.weight[0] = Far(t, s);
        taps.weight[1] = Near(t, s);
        taps.weight[2] = Near(1 - t, s);
        taps.weight[3] = Far(1 - t, s);
    }
    for (int64_t k = 0; k < 4; ++k) {
        const int64_t i = (p - 1 + k) % int64_t(sourceCount);
        taps.index[k] = uint32_t(i < 0 ? i + sourceCount : i);
    }
    return taps;
}

float Clamp255(float v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

void Scale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims, float sharpness) {
    const bool half = IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x &&
                      sourceDims.y == 2 * destDims.y;
    std::vector<Taps> columns, rows;
    for (uint32_t x = 0; x < destDims.x; ++x)
        columns.push_back(TapsOf(x, destDims.x, sourceDims.x, sharpness, half));
    for (uint32_t y = 0; y < destDims.y; ++y)
        rows.push_back(TapsOf(y, destDims.y, sourceDims.y, sharpness, half));
    for (uint32_t y = 0; y < destDims.y; ++y) {
        for (uint32_t x = 0; x < destDims.x; ++x) {
            // The sums of alpha, of each channel (blue, green, red), and of each channel times alpha.
            float alpha = 0, plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
            for (uint32_t j = 0; j < 4; ++j) {
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t p =
                        source[uint64_t(rows[y].index[j]) * sourceDims.x + columns[x].index[i]];
                    const float w = columns[x].weight[i] * rows[y].weight[j];
                    const float a = float(p >> 24);
                    alpha += w * a;
                    for (uint32_t c = 0; c < 3; ++c) {
                        const float v = float((p >> (8 * c)) & 0xFF);
                        plain[c] += w * v;
                        weighted[c] += w * v * a;
                    }
                }
            }
            const float clamped = Clamp255(alpha);
            const uint32_t a = MathRoundToUnsigned(clamped);
            uint32_t pixel = a << 24;
            for (uint32_t c = 0; c < 3; ++c) {
                const float v = a == 0 || a == 255 ? plain[c] : weighted[c] / clamped;
                pixel |= MathRoundToUnsigned(Clamp255(v)) << (8 * c);
            }
            dest[uint64_t(y) * destDims.x + x] = pixel;
        }
    }
}

}  // namespace ImgScalePlain
