// Bounds: a sphere and an axis-aligned box about one centre, built from boxes, points or spheres,
// and tested against rays, cones and the view frustum with its occluders.
#include "Base/Os/Assert.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace GrBoundDetail {

// Slack, in the units of the bound itself, for the rounding of the table root when a radius is
// held against the box's half sizes.
constexpr float TOLERANCE = 1.0f;

// The table root, with 0 kept as 0 (the table serves positive values only).
float Root(float value) {
    // Written as a negated comparison so that NaN also takes this branch and comes back as 0.
    if (!(value > 0.0f))
        return 0.0f;
    MathFastSqrt(&value);
    return value;
}

// A bound made from data reaches at least one face of its box with its sphere.
bool WithinTolerance(const GrBound& bound) {
    // The tests are joined by "or", so the smallest half size decides: extents of 10, 4 and 2 pass
    // with a radius of 1, since 1 + 1 reaches 2. A NaN radius passes none of them.
    const float m_sphereRadius = bound.m_sphereRadius;
    const Vec3& m_boxExtent = bound.m_boxExtent;
    return (m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= m_boxExtent.y) ||
           (m_sphereRadius + TOLERANCE >= m_boxExtent.z);
}
void CheckTolerance(const GrBound& bound) {
    if (!WithinTolerance(bound))
        AssertFailed(
            "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= "
            "m_boxExtent.y) || (m_sphereRadius + TOLERANCE >= m_boxExtent.z)",
            __FILE__, __LINE__);
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A true distance only when the plane's normal has unit length. Positive is the side the normal
// points to, which the frustum test takes as outside.
float PlaneDistance(const float plane[4], const Vec3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// The distance along the ray to the sphere's centre (not below 0) and the centre's offset from
// the ray at that point.
float Closest(const GrBound& bound, const Vec3& origin, const Vec3& direction, Vec3* offset) {
    const Vec3 toCentre{bound.centre.x - origin.x, bound.centre.y - origin.y, bound.centre.z - origin.z};
    // The projection is a distance only for a direction of unit length. From the origin along +x,
    // a centre at (5, 3, 0) gives t = 5 and an offset of (0, 3, 0).
    float t = Dot(toCentre, direction);
    // With the centre behind the ray's start, the nearest point of the ray is the start itself, so
    // the offset is the whole way to the centre.
    if (t <= 0.0f) {
        t = 0.0f;
        *offset = toCentre;
    } else {
        *offset =
            Vec3{toCentre.x - t * direction.x, toCentre.y - t * direction.y, toCentre.z - t * direction.z};
    }
    return t;
}

}  // namespace GrBoundDetail

void GrBoundClear(GrBound* bound) {
    std::memset(bound, 0, sizeof(*bound));
}

// The sphere passes through the box's corners: a box from (0, 0, 0) to (4, 6, 12) has half sizes
// 2, 3 and 6, and a radius of about 7. Expects min not above max on each axis, or the half sizes
// turn negative.
void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max) {
    bound->centre = Vec3{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bound->m_boxExtent = Vec3{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    bound->m_sphereRadius = GrBoundDetail::Root(GrBoundDetail::Dot(bound->m_boxExtent, bound->m_boxExtent));
    GrBoundDetail::CheckTolerance(*bound);
}

// Takes two passes, as the farthest point can be measured only once the box has given the centre.
// The sphere is often tighter than the box's diagonal: six points at ±1 on the axes give a radius
// of about 1, not 1.73. The stride is in bytes, so the points may sit inside larger vertices.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const Vec3* first, uint32_t stride) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    const uint8_t* base = reinterpret_cast<const uint8_t*>(first);
    auto point = [&](uint32_t i) {
        Vec3 p;
        // Copied bytewise because a stride need not keep the points aligned; the index is widened
        // first so the offset is not computed in 32 bits where size_t is wider.
        std::memcpy(&p, base + size_t(i) * stride, sizeof(p));
        return p;
    };
    Vec3 lo = point(0), hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        const Vec3 p = point(i);
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate stays out of
        // the box as long as some point has a number on that axis.
        lo = Vec3{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = Vec3{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    Vec3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // The sum can overflow although the middle is in range: 3e38 + 3e38 is infinite as a float,
    // while halving each first gives 3e38.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
        c = Vec3{lo.x * 0.5f + hi.x * 0.5f, lo.y * 0.5f + hi.y * 0.5f, lo.z * 0.5f + hi.z * 0.5f};
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 p = point(i);
        const Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
        largest = std::fmax(largest, GrBoundDetail::Dot(d, d));
    }
    bound->centre = c;
    bound->m_boxExtent = Vec3{hi.x - c.x, hi.y - c.y, hi.z - c.z};
    if (!(largest <= std::numeric_limits<float>::max())) {
        // The squares overflow: the farthest distance in double, kept within the float range.
        double farthest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const Vec3 p = point(i);
            const double dx = double(p.x) - c.x, dy = double(p.y) - c.y, dz = double(p.z) - c.z;
            farthest = std::fmax(farthest, dx * dx + dy * dy + dz * dz);
        }
        bound->m_sphereRadius =
            float(std::fmin(std::sqrt(farthest), double(std::numeric_limits<float>::max())));
    } else {
        bound->m_sphereRadius = GrBoundDetail::Root(largest);
    }
    // Far-off points overflow the squared distances or outrun the table root's precision; the
    // farthest point lies at least one box extent from the centre, so the sphere reaches that far.
    if (!GrBoundDetail::WithinTolerance(*bound))
        bound->m_sphereRadius =
            std::fmax(bound->m_boxExtent.x, std::fmax(bound->m_boxExtent.y, bound->m_boxExtent.z));
}

// Each entry is a centre and a radius. The result encloses the box around the spheres, so it is
// looser than its input: one sphere of radius 1 becomes a radius of about 1.73.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]) {
    ASSERT(count);
    Vec3 lo{spheres[0][0] - spheres[0][3], spheres[0][1] - spheres[0][3], spheres[0][2] - spheres[0][3]};
    Vec3 hi{spheres[0][0] + spheres[0][3], spheres[0][1] + spheres[0][3], spheres[0][2] + spheres[0][3]};
    for (uint32_t i = 1; i < count; ++i) {
        const float* s = spheres[i];
        lo = Vec3{std::fmin(lo.x, s[0] - s[3]), std::fmin(lo.y, s[1] - s[3]), std::fmin(lo.z, s[2] - s[3])};
        hi = Vec3{std::fmax(hi.x, s[0] + s[3]), std::fmax(hi.y, s[1] + s[3]), std::fmax(hi.z, s[2] + s[3])};
    }
    bound->centre = Vec3{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    bound->m_boxExtent = Vec3{hi.x - bound->centre.x, hi.y - bound->centre.y, hi.z - bound->centre.z};
    bound->m_sphereRadius = GrBoundDetail::Root(GrBoundDetail::Dot(bound->m_boxExtent, bound->m_boxExtent));
    // Where GrBoundFromBox asserts, this falls back to the cleared bound; NaN half sizes end here,
    // as they fail each comparison.
    if (!GrBoundDetail::WithinTolerance(*bound))
        GrBoundClear(bound);
}

// Measures an upright cylinder about the point: the radius lies in the xy plane, the height range
// is along z, and point.z plays no part. A sphere at (3, 4, 10) of radius 2, seen from (0, 0),
// gives a radius of about 7 and heights 8 to 12.
void GrBoundFromModels(uint32_t count, const HGrModel* models, const Vec3& point, float* radius,
                       float heightRange[2]) {
    *radius = 0.0f;
    // The range starts inverted so the first sphere sets both ends. If no sphere counts, it stays
    // inverted, with a radius of 0.
    heightRange[0] = std::numeric_limits<float>::infinity();
    heightRange[1] = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        CGrIdObject* model = IGrIdFromHandle(models[i], HandleKey("grmd"), DDI_ID_MODEL);
        ASSERT(IGrModelSteps()->worldSpheres);
        uint32_t sphereCount = 0;
        const GrSphereArray spheres = IGrModelSteps()->worldSpheres(model, &sphereCount);
        for (uint32_t s = 0; s < sphereCount; ++s) {
            const float* c = spheres[s];
            // An empty sphere must not stretch the radius or the heights to its centre.
            if (c[3] == 0.0f)
                continue;
            const float dx = c[0] - point.x, dy = c[1] - point.y;
            *radius = std::fmax(*radius, c[3] + GrBoundDetail::Root(dx * dx + dy * dy));
            heightRange[0] = std::fmin(heightRange[0], c[2] - c[3]);
            heightRange[1] = std::fmax(heightRange[1], c[2] + c[3]);
        }
    }
}

// Measured from the centre; the bound's size is not taken off.
float GrBoundDistanceToPlane(const GrBound& bound, const float plane[4]) {
    return GrBoundDetail::PlaneDistance(plane, bound.centre);
}

// Compares the boxes and ignores the sphere. The comparison is strict, so boxes that merely touch
// do not overlap, and a bound with a zero half size on some axis, such as a cleared one, overlaps
// nothing.
bool GrBoundOverlapsBox(const GrBound& bound, const Vec3& min, const Vec3& max) {
    const float c[3] = {bound.centre.x, bound.centre.y, bound.centre.z};
    const float e[3] = {bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (uint32_t i = 0; i < 3; ++i)
        if (!(std::fmax(lo[i], c[i] - e[i]) < std::fmin(hi[i], c[i] + e[i])))
            return false;
    return true;
}

// The direction must have unit length. With a centre at (10, 3, 0), radius 5 and a ray along +x
// from the origin, t is 10, the half chord is the root of 25 - 9, and the result is about 6. A
// miss gives infinity.
float GrBoundRayDistance(const GrBound& bound, const Vec3& origin, const Vec3& direction) {
    Vec3 offset;
    const float t = GrBoundDetail::Closest(bound, origin, direction, &offset);
    const float r2 = bound.m_sphereRadius * bound.m_sphereRadius;
    const float o2 = GrBoundDetail::Dot(offset, offset);
    if (r2 < o2)
        return std::numeric_limits<float>::infinity();
    // The entry point lies behind a start inside the sphere, so the distance is held at 0.
    return std::fmax(0.0f, t - GrBoundDetail::Root(r2 - o2));
}

// The slope is the cone's radius gained per unit along its axis: at t = 10 with slope 0.5, a
// sphere of radius 2 passes up to 7 from the axis. Behind the apex t is 0, so the sphere must
// reach the apex itself.
bool GrBoundTestCone(const GrBound& bound, const Vec3& origin, const Vec3& direction, float slope) {
    Vec3 offset;
    const float t = GrBoundDetail::Closest(bound, origin, direction, &offset);
    return t * slope + bound.m_sphereRadius >= GrBoundDetail::Root(GrBoundDetail::Dot(offset, offset));
}

// Plane normals point out of the view. Planes 0 and 2, and 1 and 3, are opposite sides; the far
// limit is not a plane of its own but lies depthRange inside plane 4. The depth is written only
// when the result is true.
bool GrBoundTestFrustum(const GrBound& bound, const float (*planes)[4], float depthRange,
                        uint32_t occluderPlaneCount, const float (*occluderPlanes)[4], float* depth) {
    const Vec3& c = bound.centre;
    const float r = bound.m_sphereRadius;
    const float e = std::fmin(bound.m_boxExtent.x, std::fmin(bound.m_boxExtent.y, bound.m_boxExtent.z));
    auto dist = [&](uint32_t p) { return GrBoundDetail::PlaneDistance(planes[p], c); };
    const float o = dist(4);
    if (o > r || o < -r - depthRange)
        return false;
    // Bit 4 stands for plane 4. A centre no farther out than the smallest half size needs no
    // corner test, since the box then surely reaches the plane.
    uint32_t straddled = o > e ? 16 : 0;
    // The opposite plane of a pair is tested only when the sphere lies wholly inside the first.
    auto pair = [&](uint32_t first, uint32_t second) {
        const float v = dist(first);
        if (v > r)
            return false;
        if (v < -r) {
            const float d = dist(second);
            if (d > r)
                return false;
            if (d > e)
                straddled |= 1u << second;
        } else if (v > e) {
            straddled |= 1u << first;
        }
        return true;
    };
    if (!pair(0, 2) || !pair(1, 3))
        return false;
    // Spheres that straddle a plane with the centre beyond the box's smallest half size: the box
    // corner nearest inside decides.
    for (uint32_t k = 0; k < 5; ++k) {
        if (!(straddled & (1u << k)))
            continue;
        const float* n = planes[k];
        // Steps against the normal on each axis. For the plane x = 0 facing +x, a centre at x = 3
        // with half size 2 has its innermost corner at x = 1, still outside, so the bound is
        // culled even if its sphere crosses the plane.
        const Vec3 corner{n[0] > 0 ? c.x - bound.m_boxExtent.x : c.x + bound.m_boxExtent.x,
                          n[1] > 0 ? c.y - bound.m_boxExtent.y : c.y + bound.m_boxExtent.y,
                          n[2] > 0 ? c.z - bound.m_boxExtent.z : c.z + bound.m_boxExtent.z};
        if (GrBoundDetail::PlaneDistance(n, corner) > 0)
            return false;
    }
    // Each occluder is a group of five planes, and a remainder of fewer than five is ignored. A
    // bound is hidden only when its whole sphere lies behind all five planes of one group; two
    // occluders that cover it jointly do not hide it.
    for (uint32_t g = 0; g + 5 <= occluderPlaneCount; g += 5) {
        bool hidden = true;
        for (uint32_t p = 0; p < 5 && hidden; ++p)
            hidden = GrBoundDetail::PlaneDistance(occluderPlanes[g + p], c) <= -r;
        if (hidden)
            return false;
    }
    // Runs from 1, where the sphere just touches plane 4 from outside, down to 1/1024, where its
    // far side meets the far limit, and lower once it crosses. With a range of 1000, radius 10 and
    // o = -500, it is about 0.479.
    float z = (o + depthRange - r) * 0.9990234375f / depthRange + 0.0009765625f;
    // A NaN centre fails none of the rejecting comparisons above, so such a bound is kept and
    // needs a usable depth here.
    if (std::isnan(z))
        z = 0.0009765625f;
    *depth = z;
    return true;
}
