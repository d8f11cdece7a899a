// Key tracks: the pair of keys around a time and the blends between them. Times are signed model
// units, ascending; the readers refuse tracks whose times do not rise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

struct ModelKeyPair {
    uint32_t lo;
    uint32_t hi;
    float fraction;
};

// The last key whose time is at or before t: 0 before the first key, count - 1 from the last on.
uint32_t ModelTrackFloor(const int32_t* times, uint32_t count, int32_t t);
// A colour key blend, each byte truncated; alpha scaled by the opacity factor k and truncated.
void ModelTrackColor(uint8_t out[4], const uint8_t a[4], const uint8_t b[4], float fraction, float k);

// Posing evaluates these for every bone of every instance, so they are inline.

namespace ModelTrackDetail {

// Times read through At, so packed tracks of the file need no alignment.
template <typename At>
inline ModelKeyPair Lookup(At at, uint32_t count, int32_t t) {
    if (count < 2)
        return ModelKeyPair{0, 0, 0.0f};
    if (t <= at(0))
        return ModelKeyPair{0, 1, 0.0f};
    if (t >= at(count - 1))
        return ModelKeyPair{count - 2, count - 1, 1.0f};
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t < at(mid))
            hi = mid;
        else
            lo = mid;
    }
    // Times that do not rise (bad files) give a fraction within the pair all the same.
    const int64_t span = int64_t(at(lo + 1)) - at(lo);
    float fraction = span > 0 ? float(int64_t(t) - at(lo)) / float(span) : 0.0f;
    fraction = fraction > 0 ? (fraction < 1 ? fraction : 1.0f) : 0.0f;
    return ModelKeyPair{lo, lo + 1, fraction};
}

}  // namespace ModelTrackDetail

// The keys around t of count keys (count at least 1): before the first key the first pair at 0,
// from the last key on the last pair at 1. One key is its own pair.
inline ModelKeyPair ModelTrackLookup(const int32_t* times, uint32_t count, int32_t t) {
    return ModelTrackDetail::Lookup([times](uint32_t i) { return times[i]; }, count, t);
}

// The same over times packed in a file's bytes, four bytes each, of any alignment.
inline ModelKeyPair ModelTrackLookupPacked(const uint8_t* times, uint32_t count, int32_t t) {
    return ModelTrackDetail::Lookup(
        [times](uint32_t i) {
            int32_t v;
            memcpy(&v, times + size_t(i) * 4, 4);
            return v;
        },
        count, t);
}

// Linear blend of n floats of two keys.
inline void ModelTrackLerp(float* out, const float* a, const float* b, uint32_t n, float fraction) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + fraction * (b[i] - a[i]);
}

// The halves of ModelTrackNlerp, for callers that take the exact factors of several blends in one
// go. The blend before normalising (the shorter way round); returns its squared length n.
inline float ModelTrackNlerpBlend(float r[4], const float a[4], const float b[4], float fraction) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float sign = dot < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        r[i] = (1.0f - fraction) * a[i] + fraction * sign * b[i];
    return r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
}

// The exact factor of a blend of squared length n.
inline float ModelTrackNlerpExact(float n) {
    return n > 0 ? 1.0f / std::sqrt(n) : 0.0f;
}

// The factor that normalises a blend of squared length n, given its exact factor.
inline float ModelTrackNlerpFactor(float n, float exact) {
    // Both factors are worked out and one is chosen: which one a blend needs cannot be foretold,
    // and a wrong guess costs more than the other's few operations.
    // Two Newton steps of the reciprocal square root, starting from 1.
    const float y = 3.0f - n;
    const float newton = y * (12.0f - n * y * y) / 16.0f;
    return n > 1.1f || n < 0.9f ? exact : newton;
}

// Normalised linear blend of two quaternions (x, y, z, w), taking the shorter way round.
inline void ModelTrackNlerp(float out[4], const float a[4], const float b[4], float fraction) {
    float r[4];
    const float n = ModelTrackNlerpBlend(r, a, b, fraction);
    const float scale = ModelTrackNlerpFactor(n, ModelTrackNlerpExact(n));
    for (int i = 0; i < 4; ++i)
        out[i] = r[i] * scale;
}

// The three rows that multiply-by-axes takes for the rotation q (x, y, z, w) and the translation p.
inline void ModelTrackRows(float rows[3][4], const float q[4], const float p[3]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][4] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), p[0]},
                           {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), p[1]},
                           {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), p[2]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            rows[i][j] = r[i][j];
}
