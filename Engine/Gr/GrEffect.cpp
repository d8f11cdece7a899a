// The effects' shared helpers.
#include "Engine/Gr/GrEffectInt.h"

#include "Base/Rtl/Random.h"

#include <cmath>

namespace GrEffectDetail {

CRandom s_effectRandom;

}  // namespace GrEffectDetail

void GrEffectSeed(uint32_t seed) {
    GrEffectDetail::s_effectRandom.Seed(seed);
}

uint32_t IGrEffectRand() {
    return GrEffectDetail::s_effectRandom.Rand();
}

float IGrEffectRandomIn(float min, float size) {
    if (size == 0)
        return min;
    return min + static_cast<float>(IGrEffectRand()) * size / static_cast<float>(GR_EFFECT_RAND_MAX);
}

Vec3 IGrEffectRandomVector(float min, float size) {
    if (min == 0 && size == 0)
        return {0, 0, 0};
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
        if (len2 == 0 || len2 > 1)
            continue;
        float len = len2;
        MathFastSqrt(&len);
        const float scale = IGrEffectRandomIn(min, size) / len;
        return {v.x * scale, v.y * scale, v.z * scale};
    }
}

void IGrEffectSampleColors(uint32_t keyCount, const float* times, const uint32_t* colors, uint32_t count,
                           float rate, uint32_t* out) {
    float tp = 0, tc = times[0];
    uint32_t vp = colors[0], vc = colors[0];
    uint32_t i = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const float t = static_cast<float>(k) / rate;
        while (t > tc && i < keyCount) {
            tp = tc;
            vp = vc;
            ++i;
            if (i < keyCount) {
                tc = times[i];
                vc = colors[i];
            }
        }
        float u = 0;
        if (tc > tp)
            u = t < tc ? (t - tp) / (tc - tp) : 1;
        uint32_t value = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const float cur = static_cast<float>((vc >> shift) & 0xFF),
                        prev = static_cast<float>((vp >> shift) & 0xFF);
            value |= static_cast<uint32_t>(u * cur + (1 - u) * prev) << shift;
        }
        out[k] = value;
    }
}
