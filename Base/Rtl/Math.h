// The single-precision math kit: rounding with range checks, bit positions, 2-D and 3-D geometry,
// table-driven fast reciprocal and square roots, and a critically damped spring.
#pragma once

#include <bit>
#include <cstdint>

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};
struct Rect {
    float x0, y0, x1, y1;
};
struct Circle {
    float x, y, radius;
};
// normal . p + d = 0 for the points p on the plane.
struct Plane {
    float x, y, z, d;
};
// Critically damped springs, {smooth time, value, target, velocity} in this order.
struct Spring {
    float smoothTime;
    float value;
    float target;
    float velocity;
};
struct Spring2 {
    float smoothTime;
    Vec2 value;
    Vec2 target;
    Vec2 velocity;
};
// Ten floats, in this order.
struct Spring3 {
    float smoothTime;
    Vec3 value;
    Vec3 target;
    Vec3 velocity;
};

// Rounding. Halves go away from zero. Results that do not fit saturate.
float MathCeil(float val);
float MathFloor(float val);
float MathRound(float val);
int32_t MathCeilToInt(float val);
int32_t MathFloorToInt(float val);
int32_t MathRoundToInt(float val);
uint32_t MathRoundToUnsigned(float val);
uint32_t MathCeilToUnsigned(float val);
uint32_t MathFloorToUnsigned(float val);

// Bits.
inline uint32_t MathHighBitPos(uint32_t value) {  // 0 for both 0 and 1
    return value ? uint32_t(31 - std::countl_zero(value)) : 0;
}
inline uint32_t MathLowBitPos(uint32_t value) {  // 31 for 0
    return value ? uint32_t(std::countr_zero(value)) : 31;
}
uint32_t MathBitCount(uint32_t value);
// The lowest bitCount bits set (all 32 for 32 or more).
inline uint32_t MathBitMaskCreate(uint32_t bitCount) {
    return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
}

// Geometry.
Vec3* MathClosestPointOnSegment3(Vec3* out, const Vec3& point, const Vec3& segStart, const Vec3& segEnd);
float MathDistSqPointSegment2(const Vec2& point, const Vec2& segStart, const Vec2& segEnd);
float MathDistSqPointSegmentParam2(const Vec2& point, const Vec2& segStart, const Vec2& segEnd, float* t);
// point1 + t1 dir1 = point2 + t2 dir2; false (outputs untouched) for parallel directions.
bool MathLineIntersect2(const Vec2& point1, const Vec2& dir1, const Vec2& point2, const Vec2& dir2, float* t1,
                        float* t2);
// The line point + t dir against the circle; t1 <= t2 when it meets it.
bool MathLineCircleIntersect2(const Circle& circle, const Vec2& point, const Vec2& dir, float* t1, float* t2);
// As above, true only when the segment t in [0, 1] touches or lies inside the circle.
bool MathSegmentCircleIntersect2(const Circle& circle, const Vec2& point, const Vec2& dir, float* t1,
                                 float* t2);
// Segments pointA + s dirA and pointB + t dirB, end points included; parallel ones never meet.
bool MathSegmentsIntersect2(const Vec2& pointA, const Vec2& dirA, const Vec2& pointB, const Vec2& dirB);
Plane* MathPlaneFromPoints(Plane* out, const Vec3& p1, const Vec3& p2, const Vec3& p3);
// An all-zero vector is left as it is.
void MathNormalize2(Vec2* vector);
void MathNormalize3(Vec3* vector);
void MathNormalizeTo2(Vec2* dst, const Vec2& src);
void MathNormalizeTo3(Vec3* dst, const Vec3& src);
Vec4* MathVec4Add(Vec4* out, const Vec4& a, const Vec4& b);
Vec2* MathVec2Lerp(Vec2* out, const Vec2& a, const Vec2& b, float t);
// Component-wise product and quotient; rounding of both components (halves away from zero).
Vec2* MathVec2Mul(Vec2* out, const Vec2& a, const Vec2& b);
Vec2* MathVec2Div(Vec2* out, const Vec2& a, const Vec2& b);
Vec2* MathVec2Round(Vec2* out, const Vec2& a);
Rect* RectSetPosSize(Rect* rect, const Vec2& pos, const Vec2& size);
// out = a + t (b - a).
Vec3* MathLerp3(Vec3* out, const Vec3& a, const Vec3& b, float t);
// Turns v about the unit axis a: out = v cos t + (1 - cos t)(a . v) a + sin t (v x a), which
// is a turn by -t in the right-handed sense.
Vec3* MathRotateAxis3(Vec3* out, const Vec3& v, const Vec3& a, float t);
// Each component moves as the one-dimensional spring does, bit for bit.
void MathSpringUpdate(Spring* spring, float dt);
void MathSpring2Update(Spring2* spring, float dt);
void MathSpring3Update(Spring3* spring, float dt);

// The larger and the smaller of two floats, compared by reference; b wins a tie (or a not-a-number).
inline const float& MathMax(const float& a, const float& b) {
    return b < a ? a : b;
}
inline const float& MathMin(const float& a, const float& b) {
    return a < b ? a : b;
}
inline Vec3* MathVectorSub(Vec3* out, const Vec3& a, const Vec3& b) {
    *out = Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}
inline Vec3* MathVectorAdd(Vec3* out, const Vec3& a, const Vec3& b) {
    *out = Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
    return out;
}
// The cubic curve through p1 at t = 0 that heads from p0 toward p2: with a = -t^3/4 + 3t^2/4,
// out = p1 (1 - 2a) + p0 (a - t/2) + p2 (a + t/2).
Vec3* MathCubicBlend(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3* out);
// Coordinates of p in the triangle's plane: u along b - a, v along c - a.
void MathBarycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, float* u, float* v);
// The point of the triangle's edges nearest to p.
Vec3* MathClosestPointOnTriangleEdges(Vec3* out, const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
struct Sphere {
    Vec3 center;
    float radius;
};
// Moves the sphere along dir (unit length) and reports in *t the distance, below maxDistance, at
// which it first touches the triangle's front face (the side (c - b) x (a - b) points to); false
// when it does not touch it within maxDistance or starts behind or within the face's plane.
bool MathSweepSphereTriangle(const Sphere& sphere, const Vec3& dir, float maxDistance, const Vec3& a,
                             const Vec3& b, const Vec3& c, float* t);

// Fast approximations to about 8 bits of mantissa, in place, through the float's bit pattern: one
// table look-up and two integer operations, no division or square root. The tables are indexed by
// the top mantissa bits (reciprocal) or by the lowest exponent bit and the top 7 mantissa bits
// (the roots, so that the exponent can be halved).
struct MathTable {
    uint32_t entry[256];
};
extern const MathTable g_mathRecipTable;
extern const MathTable g_mathInvSqrtTable;
extern const MathTable g_mathSqrtTable;

inline void MathFastRecip(float* val) {
    const uint32_t bits = std::bit_cast<uint32_t>(*val);
    *val =
        std::bit_cast<float>(g_mathRecipTable.entry[(bits >> 15) & 0xFF] - (bits & 0xFF800000) + 0x7E800001);
}
// Positive values only.
inline void MathFastInvSqrt(float* val) {
    const uint32_t bits = std::bit_cast<uint32_t>(*val);
    *val = std::bit_cast<float>(g_mathInvSqrtTable.entry[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) +
                                0x5E800000);
}
// Positive values only.
inline void MathFastSqrt(float* val) {
    const uint32_t bits = std::bit_cast<uint32_t>(*val);
    *val = std::bit_cast<float>(g_mathSqrtTable.entry[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}
