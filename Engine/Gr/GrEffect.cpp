// The effects' shared helpers.
#include "Engine/Gr/GrEffectInt.h"

#include "Base/Rtl/Random.h"

#include <cmath>

namespace GrEffectDetail {

// Supplies the random numbers and ramp tables that the effects build on. GrEffectSeed and the
// draws here share one generator, so adding or dropping a draw shifts the values that later
// callers get. The two samplers walk a key list once, front to back, and fill a table of evenly
// spaced entries.
CRandom s_effectRandom;

}  // namespace GrEffectDetail

void GrEffectSeed(uint32_t seed) {
    GrEffectDetail::s_effectRandom.Seed(seed);
}

uint32_t IGrEffectRand() {
    return GrEffectDetail::s_effectRandom.Rand();
}

float IGrEffectRandomIn(float min, float size) {
    // Returns before drawing, so a zero size leaves the generator's sequence where it was.
    if (size == 0)
        return min;
    return min + static_cast<float>(IGrEffectRand()) * size / static_cast<float>(GR_EFFECT_RAND_MAX);
}

Vec3 IGrEffectRandomVector(float min, float size) {
    if (min == 0 && size == 0)
        return {0, 0, 0};
    // With min 0, points are drawn in a cube of half-edge size and rejected outside the ball,
    // which spreads them evenly through its volume; the general case below would crowd them toward
    // the centre.
    if (min == 0) {
        const float scale = 2 * size / static_cast<float>(GR_EFFECT_RAND_MAX);
        for (;;) {
            Vec3 v{IGrEffectRand() * scale - size, IGrEffectRand() * scale - size,
                   IGrEffectRand() * scale - size};
            if (v.x * v.x + v.y * v.y + v.z * v.z <= size * size)
                return v;
        }
    }
    for (;;) {
        Vec3 v{IGrEffectRand() * GR_EFFECT_TWO_OVER_RAND_MAX - 1,
               IGrEffectRand() * GR_EFFECT_TWO_OVER_RAND_MAX - 1,
               IGrEffectRand() * GR_EFFECT_TWO_OVER_RAND_MAX - 1};
        float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
        // Rejecting points outside the unit ball keeps the directions even, and rejecting the zero
        // vector avoids dividing by a zero length.
        if (len2 == 0 || len2 > 1)
            continue;
        float len = len2;
        MathFastSqrt(&len);
        const float scale = IGrEffectRandomIn(min, size) / len;
        return {v.x * scale, v.y * scale, v.z * scale};
    }
}

namespace GrEffectDetail {

// Walks the keys for ramp entries at rising times: the previous and current key and the weight u
// of the current one.
struct RampWalk {
    uint32_t keyCount;
    const float* times;
    float tp = 0, tc;
    uint32_t prev = 0, cur = 0, i = 0;

    RampWalk(uint32_t count, const float* keyTimes) : keyCount(count), times(keyTimes), tc(keyTimes[0]) {}
    // Never steps back, so t must not fall between calls. With keys at 0 and 1, t 0.5 gives prev
    // 0, cur 1 and weight 0.5; t 2 runs off the end, leaves both on key 1 and returns 0, which
    // holds the last key's value.
    float Advance(float t) {
        while (t > tc && i < keyCount) {
            tp = tc;
            prev = cur;
            ++i;
            if (i < keyCount) {
                tc = times[i];
                cur = i;
            }
        }
        if (tc > tp)
            return t < tc ? (t - tp) / (tc - tp) : 1;
        return 0;
    }
};

// Entry k's time; a one-entry table (rate 0) holds only time 0.
float RampTime(uint32_t k, float rate) {
    return k == 0 ? 0 : static_cast<float>(k) / rate;
}

}  // namespace GrEffectDetail

void IGrEffectSampleColors(uint32_t keyCount, const float* times, const uint32_t* colors, uint32_t count,
                           float rate, uint32_t* out) {
    GrEffectDetail::RampWalk walk(keyCount, times);
    for (uint32_t k = 0; k < count; ++k) {
        const float u = walk.Advance(GrEffectDetail::RampTime(k, rate));
        const uint32_t vp = colors[walk.prev], vc = colors[walk.cur];
        uint32_t value = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const float cur = static_cast<float>((vc >> shift) & 0xFF),
                        prev = static_cast<float>((vp >> shift) & 0xFF);
            // The cast drops the fraction: halfway from 0 to 255 stores 127.
            value |= static_cast<uint32_t>(u * cur + (1 - u) * prev) << shift;
        }
        out[k] = value;
    }
}

void IGrEffectSampleScales(uint32_t keyCount, const float* times, const float* scales, uint32_t count,
                           float rate, float* out) {
    GrEffectDetail::RampWalk walk(keyCount, times);
    for (uint32_t k = 0; k < count; ++k) {
        const float u = walk.Advance(GrEffectDetail::RampTime(k, rate));
        out[k] = (1 - u) * scales[walk.prev] + u * scales[walk.cur];
    }
}
