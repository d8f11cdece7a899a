/*
 * Converts floats to integers that saturate at the type's limits, builds look-up tables for
 * reciprocals and square roots at compile time, and does vector geometry, spring smoothing and a
 * sphere sweep. The functions work on the caller's values and keep no state between calls. The
 * geometry builds on itself: the sweep finds the contact with the triangle's plane, tests it with
 * barycentric coordinates and falls back on the nearest edge point, which comes from the segment
 * function. The spring updates share one decay factor and one step function for one, two or three
 * components.
 */
#include "Base/Rtl/Math.h"

#include "Base/Os/Assert.h"

#include <cmath>

namespace {

// Float to integer with saturation (NaN gives 0), so that no value is undefined to convert.
int32_t SaturateInt(float val) {
    if (!(val == val))
        return 0;
    // INT32_MAX has no exact float, so the bound is 2^31 itself; the largest float below it,
    // 2147483520, still converts.
    if (val >= 2147483648.0f)
        return INT32_MAX;
    // Strictly less: -2^31 is exactly INT32_MIN and converts as it is.
    if (val < -2147483648.0f)
        return INT32_MIN;
    return int32_t(val);
}

uint32_t SaturateUnsigned(float val) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 along with zero and
    // the negatives.
    if (!(val > 0))
        return 0;
    if (val >= 4294967296.0f)
        return UINT32_MAX;
    return uint32_t(val);
}

// The tables are made at compile time. Each root entry is the result for the largest float of its
// interval, less the exponent bits that the look-up formula adds back; the reciprocal entry is the
// mantissa of the result at the middle of its interval.
constexpr double ConstSqrt(double x) {
    // Newton's method starts at or above the root and comes down to it. It ends when a step
    // changes nothing; the cap of 200 covers a last bit that keeps flipping between two
    // neighbours.
    double root = x > 1 ? x : 1;
    for (int i = 0; i < 200; ++i) {
        const double next = 0.5 * (root + x / root);
        if (next == root)
            break;
        root = next;
    }
    return root;
}

// Index 0 gives 0x4000FFFF, just above 2; index 127 gives 0x407FFFFF, just below 4; index 128
// starts the next exponent with 0x4080FFFF. The 256 intervals together cover 2 up to 8.
constexpr float LastFloatOfRootInterval(uint32_t index) {
    // Exponent 128 or 129 by the index's top bit, then the 7 mantissa bits, then all ones.
    const uint32_t exponent = 128 + (index >> 7);
    return std::bit_cast<float>((exponent << 23) | ((index & 0x7F) << 16) | 0xFFFF);
}

constexpr MathTable MakeRecipTable() {
    MathTable table{};
    for (uint32_t i = 0; i < 256; ++i)
        table.entry[i] = std::bit_cast<uint32_t>(float(2.0 / (1.0 + (i + 0.5) / 256.0))) & 0x7FFFFF;
    return table;
}

// The look-up formulas add back half the exponent: the reciprocal square root subtracts it from
// a constant, the square root adds it to one.
constexpr MathTable MakeRootTable(bool inverse) {
    MathTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        const float x = LastFloatOfRootInterval(i);
        // Both exponents, 128 and 129, give 64 here, so the part taken off is the same for a whole
        // table: 0x3E800000 for the inverse root, 0x3F800000 for the root.
        const uint32_t half = std::bit_cast<uint32_t>(x) >> 24;
        const double root = ConstSqrt(x);
        const uint32_t result = std::bit_cast<uint32_t>(float(inverse ? 1.0 / root : root));
        // An entry may need more than 23 bits: the root of the interval just above 4 is over 2, so
        // entry 128 of the square root table is 0x807FC0 and carries into the exponent when added
        // back.
        table.entry[i] = result - (inverse ? 0x5E800000 - (half << 23) : (half + 63) << 23);
    }
    return table;
}

}  // namespace

constexpr MathTable g_mathRecipTable = MakeRecipTable();
constexpr MathTable g_mathInvSqrtTable = MakeRootTable(true);
constexpr MathTable g_mathSqrtTable = MakeRootTable(false);

// These checks pin the ends of each table and, for the roots, the seam between entries 127 and 128
// where the exponent changes.
static_assert(g_mathRecipTable.entry[0] == 0x7F8040 && g_mathRecipTable.entry[255] == 0x2008);
static_assert(g_mathInvSqrtTable.entry[0] == 0xB450FD && g_mathInvSqrtTable.entry[127] == 0x800000 &&
              g_mathInvSqrtTable.entry[128] == 0x7F017F && g_mathInvSqrtTable.entry[255] == 0x3504F4);
static_assert(g_mathSqrtTable.entry[0] == 0x35B99D && g_mathSqrtTable.entry[127] == 0x7FFFFF &&
              g_mathSqrtTable.entry[128] == 0x807FC0 && g_mathSqrtTable.entry[255] == 0xB504F3);

float MathCeil(float val) {
    return std::ceil(val);
}

float MathFloor(float val) {
    return std::floor(val);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float MathRound(float val) {
    return std::round(val);
}

int32_t MathCeilToInt(float val) {
    return SaturateInt(std::ceil(val));
}

int32_t MathFloorToInt(float val) {
    return SaturateInt(std::floor(val));
}

int32_t MathRoundToInt(float val) {
    return SaturateInt(std::round(val));
}

uint32_t MathRoundToUnsigned(float val) {
    // The bound itself is allowed: -0.5 rounds to -1, which then saturates to 0.
    ASSERT(val >= -0.5f);
    return SaturateUnsigned(std::round(val));
}

uint32_t MathCeilToUnsigned(float val) {
    ASSERT(val > -1);
    return SaturateUnsigned(std::ceil(val));
}

uint32_t MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    return SaturateUnsigned(std::floor(val));
}

uint32_t MathBitCount(uint32_t value) {
    // Octal groups: each 3-bit group first holds its own count, then pairs of groups are summed
    // into 6-bit fields, which are added together.
    uint32_t n = value - ((value >> 1) & 0x5B6DB6DB) - ((value >> 2) & 0x09249249);
    // A sum of two groups is at most 6, so it fits the low 3 bits of its 6-bit field and the mask
    // loses nothing.
    n = (n + (n >> 3)) & 0xC71C71C7;
    // The shifts gather two, then four, then all six fields into the lowest one. With all bits set
    // the fields are 6, 6, 6, 6, 6 and 2, which makes 32 and still fits the final 6-bit mask.
    n += n >> 6;
    n += n >> 12;
    n += n >> 24;
    return n & 0x3F;
}

namespace {

float Dot2(const Vec2& a, const Vec2& b) {
    return a.x * b.x + a.y * b.y;
}
float Cross2(const Vec2& a, const Vec2& b) {
    return a.x * b.y - a.y * b.x;
}
Vec2 Sub2(const Vec2& a, const Vec2& b) {
    return {a.x - b.x, a.y - b.y};
}
float Dot3(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Sub3(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

Vec3* MathClosestPointOnSegment3(Vec3* out, const Vec3& point, const Vec3& segStart, const Vec3& segEnd) {
    const Vec3 d = Sub3(segEnd, segStart);
    const float s = Dot3(d, Sub3(point, segStart));
    const float lengthSq = Dot3(d, d);
    // The projection is compared before it is divided, so a segment of zero length, where both
    // values are 0, returns its start without a division.
    if (s <= 0) {
        *out = segStart;
    } else if (s >= lengthSq) {
        *out = segEnd;
    } else {
        const float f = s / lengthSq;
        *out = {segStart.x + d.x * f, segStart.y + d.y * f, segStart.z + d.z * f};
    }
    return out;
}

float MathDistSqPointSegmentParam2(const Vec2& point, const Vec2& segStart, const Vec2& segEnd, float* t) {
    const Vec2 d = Sub2(segEnd, segStart);
    float param = Dot2(Sub2(point, segStart), d) / Dot2(d, d);
    // Clamping moves a projection that falls beyond an end onto that end, so the distance is to
    // the segment and not to its line.
    param = param < 0 ? 0 : param > 1 ? 1 : param;
    if (t)
        *t = param;
    const Vec2 offset = {segStart.x + d.x * param - point.x, segStart.y + d.y * param - point.y};
    return Dot2(offset, offset);
}

float MathDistSqPointSegment2(const Vec2& point, const Vec2& segStart, const Vec2& segEnd) {
    return MathDistSqPointSegmentParam2(point, segStart, segEnd, nullptr);
}

bool MathLineIntersect2(const Vec2& point1, const Vec2& dir1, const Vec2& point2, const Vec2& dir2, float* t1,
                        float* t2) {
    const float cross = Cross2(dir1, dir2);
    if (cross == 0)
        return false;
    const Vec2 diff = Sub2(point2, point1);
    *t1 = Cross2(diff, dir2) / cross;
    *t2 = Cross2(diff, dir1) / cross;
    return true;
}

bool MathLineCircleIntersect2(const Circle& circle, const Vec2& point, const Vec2& dir, float* t1,
                              float* t2) {
    const float a = Dot2(dir, dir);
    if (a == 0)
        return false;
    const Vec2 rel = {point.x - circle.x, point.y - circle.y};
    // This is the linear coefficient with its sign already turned, hence b and not -b in the
    // roots. For a unit circle at the origin, point (-2,0) and dir (4,0), a is 16, b is 16 and
    // disc is 64, so t1 is 0.25 and t2 is 0.75.
    const float b = -2 * Dot2(dir, rel);
    const float disc = b * b - 4 * a * (Dot2(rel, rel) - circle.radius * circle.radius);
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc);
    *t1 = (b - root) / (2 * a);
    *t2 = (b + root) / (2 * a);
    return true;
}

bool MathSegmentCircleIntersect2(const Circle& circle, const Vec2& point, const Vec2& dir, float* t1,
                                 float* t2) {
    if (!MathLineCircleIntersect2(circle, point, dir, t1, t2))
        return false;
    // The last case is a segment wholly inside the circle: the line crosses before its start and
    // after its end, and this counts as a hit. On false, t1 and t2 may still hold the line's
    // crossings.
    return (*t1 >= 0 && *t1 <= 1) || (*t2 >= 0 && *t2 <= 1) || (*t1 < 0 && *t2 > 1);
}

bool MathSegmentsIntersect2(const Vec2& pointA, const Vec2& dirA, const Vec2& pointB, const Vec2& dirB) {
    const float cross = Cross2(dirA, dirB);
    if (cross == 0)
        return false;
    // s = sNum / cross and t = tNum / cross must both lie in [0, 1]: compare by sign.
    const Vec2 diff = Sub2(pointB, pointA);
    float sNum = Cross2(diff, dirB);
    float tNum = Cross2(diff, dirA);
    float denom = cross;
    // Turning all three signs keeps both quotients the same and makes the denominator positive,
    // which the range comparisons below rely on. Touching at an end counts as a hit.
    if (denom < 0) {
        sNum = -sNum;
        tNum = -tNum;
        denom = -denom;
    }
    return sNum >= 0 && sNum <= denom && tNum >= 0 && tNum <= denom;
}

void MathNormalize2(Vec2* vector) {
    // Source and destination are the same vector here, so the scale must be computed before the
    // destination is written.
    MathNormalizeTo2(vector, *vector);
}

void MathNormalize3(Vec3* vector) {
    MathNormalizeTo3(vector, *vector);
}

void MathNormalizeTo2(Vec2* dst, const Vec2& src) {
    if (src.x == 0 && src.y == 0) {
        *dst = {0, 0};
        return;
    }
    const float scale = 1 / std::sqrt(Dot2(src, src));
    *dst = {src.x * scale, src.y * scale};
}

void MathNormalizeTo3(Vec3* dst, const Vec3& src) {
    if (src.x == 0 && src.y == 0 && src.z == 0) {
        *dst = {0, 0, 0};
        return;
    }
    const float scale = 1 / std::sqrt(Dot3(src, src));
    *dst = {src.x * scale, src.y * scale, src.z * scale};
}

// The normal is (p3 - p2) x (p1 - p2), so the order of the points picks the side: (1,0,0),
// (0,0,0), (0,1,0) gives (0,0,-1). The fourth value makes the plane equation zero at p1.
Plane* MathPlaneFromPoints(Plane* out, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    const Vec3 a = Sub3(p3, p2);
    const Vec3 b = Sub3(p1, p2);
    Vec3 normal = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    MathNormalize3(&normal);
    *out = {normal.x, normal.y, normal.z, -Dot3(normal, p1)};
    return out;
}

Vec4* MathVec4Add(Vec4* out, const Vec4& a, const Vec4& b) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    return out;
}

Vec2* MathVec2Lerp(Vec2* out, const Vec2& a, const Vec2& b, float t) {
    *out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return out;
}

Vec2* MathVec2Mul(Vec2* out, const Vec2& a, const Vec2& b) {
    *out = {a.x * b.x, a.y * b.y};
    return out;
}

Vec2* MathVec2Div(Vec2* out, const Vec2& a, const Vec2& b) {
    *out = {a.x / b.x, a.y / b.y};
    return out;
}

Vec2* MathVec2Round(Vec2* out, const Vec2& a) {
    *out = {MathRound(a.x), MathRound(a.y)};
    return out;
}

Rect* RectSetPosSize(Rect* rect, const Vec2& pos, const Vec2& size) {
    *rect = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    return rect;
}

namespace {

// One step of a critically damped spring. With omega 2, dt 0.5, e 0.375, value 0, velocity 0 and
// target 8, change and temp are both -8, so the velocity becomes 6 and the value 2.
void SpringStep(float omega, float e, float dt, float target, float* value, float* velocity) {
    const float change = *value - target;
    const float temp = (*velocity + omega * change) * dt;
    *velocity = (*velocity - omega * temp) * e;
    *value = target + (change + temp) * e;
}

// The decay factor of one step, shared by every component.
float SpringDecay(float smoothTime, float dt, float* omega) {
    *omega = 2 / smoothTime;
    const float x = *omega * dt;
    // Approximates exp(-x) by the reciprocal of its series up to the cube: x = 1 gives 0.375
    // against about 0.368. For x >= 0 the factor stays between 0 and 1, so a long step cannot blow
    // up, and dt = 0 changes nothing.
    return 1 / (1 + x + x * x / 2 + x * x * x / 6);
}

}  // namespace

void MathSpringUpdate(Spring* spring, float dt) {
    float omega;
    const float e = SpringDecay(spring->smoothTime, dt, &omega);
    SpringStep(omega, e, dt, spring->target, &spring->value, &spring->velocity);
}

void MathSpring2Update(Spring2* spring, float dt) {
    float omega;
    const float e = SpringDecay(spring->smoothTime, dt, &omega);
    SpringStep(omega, e, dt, spring->target.x, &spring->value.x, &spring->velocity.x);
    SpringStep(omega, e, dt, spring->target.y, &spring->value.y, &spring->velocity.y);
}

void MathSpring3Update(Spring3* spring, float dt) {
    float omega;
    const float e = SpringDecay(spring->smoothTime, dt, &omega);
    SpringStep(omega, e, dt, spring->target.x, &spring->value.x, &spring->velocity.x);
    SpringStep(omega, e, dt, spring->target.y, &spring->value.y, &spring->velocity.y);
    SpringStep(omega, e, dt, spring->target.z, &spring->value.z, &spring->velocity.z);
}

// Runs from p1 at t = 0 to p2 at t = 1; p0 only shapes the start, where the tangent is (p2 - p0) /
// 2. The weights sum to 1: at t = 0.5 they are -0.09375, 0.6875 and 0.40625.
Vec3* MathCubicBlend(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3* out) {
    const float a = -0.25f * t * t * t + 0.75f * t * t;
    const float w1 = 1 - 2 * a, w0 = a - t / 2, w2 = a + t / 2;
    *out = Vec3{p1.x * w1 + p0.x * w0 + p2.x * w2, p1.y * w1 + p0.y * w0 + p2.y * w2,
                p1.z * w1 + p0.z * w0 + p2.z * w2};
    return out;
}

// Solves p - a = u * (b - a) + v * (c - a) through dot products, so a point off the plane is
// treated as its projection. The weight of a is 1 - u - v.
void MathBarycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, float* u, float* v) {
    const Vec3 e = Sub3(b, a), f = Sub3(c, a), g = Sub3(p, a);
    const float ee = Dot3(e, e), ff = Dot3(f, f), ef = Dot3(e, f), ge = Dot3(g, e), gf = Dot3(g, f);
    const float d = ee * ff - ef * ef;
    *u = (ge * ff - gf * ef) / d;
    *v = (gf * ee - ge * ef) / d;
}

// Considers the outline only: a point inside the triangle still gets a point on an edge. A tie
// takes one of the equally near points.
Vec3* MathClosestPointOnTriangleEdges(Vec3* out, const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3 onAb, onBc, onCa;
    MathClosestPointOnSegment3(&onAb, p, a, b);
    MathClosestPointOnSegment3(&onBc, p, b, c);
    MathClosestPointOnSegment3(&onCa, p, c, a);
    const Vec3 dAb = Sub3(onAb, p), dBc = Sub3(onBc, p), dCa = Sub3(onCa, p);
    const float ab = Dot3(dAb, dAb), bc = Dot3(dBc, dBc), ca = Dot3(dCa, dCa);
    if (ab < bc && ab < ca)
        *out = onAb;
    else if (ca <= bc)
        *out = onCa;
    else
        *out = onBc;
    return out;
}

// The normal is built as in MathPlaneFromPoints, and only a sphere clear of the plane on that side
// can hit. t is written only on a hit.
bool MathSweepSphereTriangle(const Sphere& sphere, const Vec3& dir, float maxDistance, const Vec3& a,
                             const Vec3& b, const Vec3& c, float* t) {
    const Vec3 cb = Sub3(c, b), ab = Sub3(a, b);
    Vec3 n{cb.y * ab.z - cb.z * ab.y, cb.z * ab.x - cb.x * ab.z, cb.x * ab.y - cb.y * ab.x};
    float scale = Dot3(n, n);
    MathFastInvSqrt(&scale);
    n = Vec3{n.x * scale, n.y * scale, n.z * scale};
    const float e = -Dot3(n, a);
    const float r = sphere.radius;
    if (Dot3(n, sphere.center) + e < r)
        return false;
    // The sphere's point nearest to the plane, which reaches the plane first.
    const Vec3 q{sphere.center.x - n.x * r, sphere.center.y - n.y * r, sphere.center.z - n.z * r};
    const float g = Dot3(n, q) + e;
    const float u = Dot3(n, dir);
    // The plane is out of reach when the approach speed -u is below g / maxDistance. A unit sphere
    // 5 above the plane moving straight down has g = 4 and u = -1: a maxDistance of 3 ends here,
    // one of 6 goes on with time 4.
    if (g / maxDistance > -u)
        return false;
    float time = -g / u;
    const Vec3 x{q.x + dir.x * time, q.y + dir.y * time, q.z + dir.z * time};
    float bu, bv;
    MathBarycentric(a, b, c, x, &bu, &bv);
    if (!(bu >= 0 && bv >= 0 && bu + bv < 1)) {
        Vec3 y;
        MathClosestPointOnTriangleEdges(&y, x, a, b, c);
        const Vec3 w = Sub3(y, sphere.center);
        // Solves for the time at which the moving centre is r away from y. The quadratic leaves
        // out the squared length of dir, so dir must be a unit vector, and time is then a
        // distance.
        const float b2 = -Dot3(dir, w), c2 = Dot3(w, w) - r * r;
        // Gives up when y lies outside the sphere and behind its motion, or when the path passes
        // it by more than r.
        if ((c2 > 0 && b2 > 0) || b2 * b2 - c2 < 0)
            return false;
        time = -b2 - std::sqrt(b2 * b2 - c2);
    }
    if (!(time < maxDistance))
        return false;
    *t = time;
    return true;
}

Vec3* MathLerp3(Vec3* out, const Vec3& a, const Vec3& b, float t) {
    *out = Vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    return out;
}

// Rodrigues' formula with t in radians; the axis a must have unit length. The cross product is v x
// a, which sets the direction: a quarter turn about (0,0,1) takes (1,0,0) to (0,-1,0).
Vec3* MathRotateAxis3(Vec3* out, const Vec3& v, const Vec3& a, float t) {
    const float c = std::cos(t);
    const float s = std::sin(t);
    const float k = (1.0f - c) * (a.x * v.x + a.y * v.y + a.z * v.z);
    const Vec3 cross{v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x};
    *out = Vec3{v.x * c + k * a.x + s * cross.x, v.y * c + k * a.y + s * cross.y,
                v.z * c + k * a.z + s * cross.z};
    return out;
}
