// Helpers shared by the effects: the 0..32767 generator, random ranges and vectors, ramp sampling.
#pragma once

#include "Engine/Gr/GrEffect.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Vector arithmetic of the effects' inner loops, in single precision, one operation at a time.
namespace GrEffectVec {
inline Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 Mul(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace GrEffectVec

constexpr uint32_t GR_EFFECT_RAND_MAX = 32767;
constexpr float GR_EFFECT_TWO_OVER_RAND_MAX = 6.103702e-05f;
constexpr float GR_EFFECT_PI = 3.1415927f;
constexpr uint32_t GR_EFFECT_HALVE_COLORS = 0x2000;

uint32_t IGrEffectRand();
// {min, size}: min when size is 0, else min + rand() x size / 32767.
float IGrEffectRandomIn(float min, float size);
Vec3 IGrEffectRandomVector(float min, float size);
// Samples colour keys into count entries, entry k at time k / rate.
void IGrEffectSampleColors(uint32_t keyCount, const float* times, const uint32_t* colors, uint32_t count,
                           float rate, uint32_t* out);
void IGrEffectSampleScales(uint32_t keyCount, const float* times, const float* scales, uint32_t count,
                           float rate, float* out);
// The effects' vertex (format 0x109): position, colour, u, v; 24 bytes. Writes one and advances.
constexpr uint32_t GR_EFFECT_FVF = 0x109;
constexpr uint32_t GR_EFFECT_STRIDE = 24;
inline void IGrEffectPutVertex(uint8_t** pv, const Vec3& p, uint32_t color, float u, float v) {
    const float uv[2] = {u, v};
    std::memcpy(*pv, &p, 12);
    std::memcpy(*pv + 12, &color, 4);
    std::memcpy(*pv + 16, uv, 8);
    *pv += GR_EFFECT_STRIDE;
}
inline uint32_t IGrEffectColor(uint32_t color, uint32_t flags) {
    return (flags & GR_EFFECT_HALVE_COLORS) ? (color >> 1) & 0x7F7F7F7F : color;
}

// What tests read of a cloud: its ramp table lengths and rate, and the particle storage reserved.
void IGrCloudGetRamps(HGrCloud cloud, uint32_t* colorCount, uint32_t* scaleCount, float* rate);
uint32_t IGrCloudGetReserved(HGrCloud cloud);
// What tests read of a cloth: the current positions of the level simulated, and the step timer.
const Vec3* IGrClothGetPositions(HGrCloth cloth, uint32_t* count, float* stepTimer);

// A cloud's scale over its particles' lifetime, sampled from its scale ramp (empty without one).
std::vector<float> IGrCloudScaleTableForTest(HGrCloud cloud);
