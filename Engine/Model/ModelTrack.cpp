/*
 * Finds a time's key by binary search, which relies on ascending times, and blends colour keys
 * bytewise.
 */
#include "Engine/Model/ModelTrack.h"

#include <cstring>

uint32_t ModelTrackFloor(const int32_t* times, uint32_t count, int32_t t) {
    if (count < 2 || t < times[0])
        return 0;
    if (t >= times[count - 1])
        return count - 1;
    uint32_t lo = 0, hi = count - 1;
    // Holds times[lo] <= t < times[hi]: times 0, 10, 20, 30 with t = 12 end at lo = 1.
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t < times[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void ModelTrackColor(uint8_t out[4], const uint8_t a[4], const uint8_t b[4], float fraction, float k) {
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = float(a[i]) + fraction * (float(b[i]) - float(a[i]));
    for (int i = 0; i < 3; ++i)
        out[i] = uint8_t(v[i]);
    // Needs k and fraction within 0 to 1, so the product fits a byte.
    out[3] = uint8_t(k * v[3]);
}
