#include "Engine/Model/ModelTrack.h"

#include <cmath>

ModelKeyPair ModelTrackLookup(const int32_t* times, uint32_t count, int32_t t) {
    if (count < 2)
        return ModelKeyPair{0, 0, 0.0f};
    if (t <= times[0])
        return ModelKeyPair{0, 1, 0.0f};
    if (t >= times[count - 1])
        return ModelKeyPair{count - 2, count - 1, 1.0f};
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t < times[mid])
            hi = mid;
        else
            lo = mid;
    }
    const float fraction = float(t - times[lo]) / float(times[lo + 1] - times[lo]);
    return ModelKeyPair{lo, lo + 1, fraction};
}

void ModelTrackLerp(float* out, const float* a, const float* b, uint32_t n, float fraction) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + fraction * (b[i] - a[i]);
}

void ModelTrackNlerp(float out[4], const float a[4], const float b[4], float fraction) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float sign = dot < 0 ? -1.0f : 1.0f;
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = (1.0f - fraction) * a[i] + fraction * sign * b[i];
    const float n = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    float scale;
    if (n > 1.1f || n < 0.9f) {
        scale = n > 0 ? 1.0f / std::sqrt(n) : 0.0f;
    } else {
        // Two Newton steps of the reciprocal square root, starting from 1.
        const float y = 3.0f - n;
        scale = y * (12.0f - n * y * y) / 16.0f;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = r[i] * scale;
}
