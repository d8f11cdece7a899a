// Key tracks: the pair of keys around a time and the blends between them. Times are signed model
// units, ascending; the readers refuse tracks whose times do not rise.
#pragma once

#include <cstdint>

struct ModelKeyPair {
    uint32_t lo;
    uint32_t hi;
    float fraction;
};

// The keys around t of count keys (count at least 1): before the first key the first pair at 0,
// from the last key on the last pair at 1. One key is its own pair.
ModelKeyPair ModelTrackLookup(const int32_t* times, uint32_t count, int32_t t);
// The same over times packed in a file's bytes, four bytes each, of any alignment.
ModelKeyPair ModelTrackLookupPacked(const uint8_t* times, uint32_t count, int32_t t);
// The last key whose time is at or before t: 0 before the first key, count - 1 from the last on.
uint32_t ModelTrackFloor(const int32_t* times, uint32_t count, int32_t t);
// Linear blend of n floats of two keys.
void ModelTrackLerp(float* out, const float* a, const float* b, uint32_t n, float fraction);
// Normalised linear blend of two quaternions (x, y, z, w), taking the shorter way round.
void ModelTrackNlerp(float out[4], const float a[4], const float b[4], float fraction);
// The three rows that multiply-by-axes takes for the rotation q (x, y, z, w) and the translation p.
void ModelTrackRows(float rows[3][4], const float q[4], const float p[3]);
// A colour key blend, each byte truncated; alpha scaled by the opacity factor k and truncated.
void ModelTrackColor(uint8_t out[4], const uint8_t a[4], const uint8_t b[4], float fraction, float k);
