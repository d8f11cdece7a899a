// The camera's motion solver: it eases the current yaw, pitch, distance and height offset toward
// their wanted values, tilts the camera up over terrain that would block the view, keeps the
// points above the ground and above a fixed level, pulls the eye in front of obstacles, lifts it
// off the terrain and smooths the three points and the view angle. Beside it live the small angle
// and point helpers the controllers change the wanted values with.
#include "Base/Os/Assert.h"
#include "Engine/Map/Map.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/GmCamInt.h"

#include <cmath>

namespace GmCamSolveDetail {

constexpr float TWO_PI = 2 * GMCAM_PI;
constexpr float PROFILE_CLEARANCE = 40.0f;
constexpr float PROFILE_NEAR = 25.0f;
constexpr float GROUND_CLEARANCE = 100.0f;
constexpr float MANUAL_FLOOR = 60.0f;
constexpr float POINT_RATE = 10.0f;
constexpr float ALIGN_TOLERANCE = 0.017453292f;

// A step of 0.016 s at rate 10 closes 0.16 of the gap; from 0.1 s on the fraction stays at 1, so a
// long frame lands on the goal instead of overshooting it.
float Fraction(float rate, float t) {
    const float s = rate * t;
    return s < 0 ? 0 : (s > 1 ? 1 : s);
}

// Above hi gives hi, below lo gives lo.
float Limit(float v, float lo, float hi) {
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

// One step into (-pi, pi].
float OneCorrection(float a) {
    // One turn is the most it corrects: 3.0 + 0.5 = 3.5 comes back as -2.783, but a value beyond
    // three pi would stay out of range. GmCamWrapAngle handles those.
    if (a > GMCAM_PI)
        return a - TWO_PI;
    if (a < -GMCAM_PI)
        return a + TWO_PI;
    return a;
}

// Reads the terrain height under p's x and y; p.z plays no part. Heights grow downward in this
// file, so a smaller z is higher up.
float Ground(const Vec3& p) {
    return MapGetAltitude(PathPoint{p.x, p.y, 0, nullptr}, 0.0f);
}

}  // namespace GmCamSolveDetail

using namespace GmCamSolveDetail;

// ---- Helpers ----

float GmCamWrapAngle(float x) {
    // Past three pi one correction would not be enough, so fmod first brings the angle within one
    // turn: 10 becomes 3.717, and the step below makes it -2.566.
    if (x < -9.424778f || x > 9.42477798461914f)
        x = std::fmod(x, TWO_PI);
    if (x > GMCAM_PI)
        x -= TWO_PI;
    else if (x < -GMCAM_PI)
        x += TWO_PI;
    return x;
}

// Eases along the shorter way round the circle. From 3.0 toward -3.0 the goal is first moved to
// 3.283, so the angle crosses pi instead of turning back through 0. The result can lie a little
// past pi; the next call wraps it on entry.
float GmCamApproachAngle(float current, float wanted, float rate, float t, float* delta) {
    const float s = Fraction(rate, t);
    current = GmCamWrapAngle(current);
    wanted = GmCamWrapAngle(wanted);
    const float from = current;
    if (wanted - current > GMCAM_PI)
        current += TWO_PI;
    else if (current - wanted > GMCAM_PI)
        wanted += TWO_PI;
    const float result = current + (wanted - current) * s;
    if (delta)
        *delta = result - from;
    return result;
}

float GmCamApproach(float current, float wanted, float rate, float t) {
    return current + (wanted - current) * Fraction(rate, t);
}

// Eases a point toward its goal with an optional speed cap. The jump test compares the new goal
// with the last goal, not with the current point, so a point that merely lags behind a steadily
// moving goal keeps easing and only a sudden jump of the goal places it at once.
void GmCamSmoothPoint(GmCamSmoothed* point, float t, float maxSpeed, float rate, const Vec3& to, bool snap) {
    if (snap) {
        const Vec3 d{to.x - point->goal.x, to.y - point->goal.y, to.z - point->goal.z};
        // A goal still at infinity (the first update) is never near: the point is placed at once.
        if (!(d.x * d.x + d.y * d.y + d.z * d.z < GMCAM_SNAP_SQ)) {
            point->goal = point->current = to;
            return;
        }
    }
    point->goal = to;
    const float f = Fraction(rate, t);
    Vec3 step{(to.x - point->current.x) * f, (to.y - point->current.y) * f, (to.z - point->current.z) * f};
    // The cap is a length per step, so it scales with t. Only the length is cut and the direction
    // is kept. GmCamSolve passes GMCAM_INFINITE here, so its points move by the rate alone.
    const float limit = maxSpeed * t;
    const float lengthSq = step.x * step.x + step.y * step.y + step.z * step.z;
    if (lengthSq > limit * limit) {
        MathNormalize3(&step);
        step = Vec3{step.x * limit, step.y * limit, step.z * limit};
    }
    point->current = Vec3{point->current.x + step.x, point->current.y + step.y, point->current.z + step.z};
}

// Eases radius, yaw and pitch about the centre separately, so the point swings round the centre
// instead of cutting across. Halfway through a quarter turn at radius 100 it is still 100 away,
// where a straight line would pass at about 71.
void GmCamSmoothPointAround(GmCamSmoothed* point, float t, const Vec3& to, const Vec3& centre) {
    const Vec3 d{to.x - point->goal.x, to.y - point->goal.y, to.z - point->goal.z};
    if (!(d.x * d.x + d.y * d.y + d.z * d.z < GMCAM_SNAP_SQ)) {
        point->goal = point->current = to;
        return;
    }
    point->goal = to;
    struct Spherical {
        float r, yaw, pitch;
    };
    const auto toSpherical = [&](const Vec3& q) {
        const Vec3 o{q.x - centre.x, q.y - centre.y, q.z - centre.z};
        const float r = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        // At the centre itself the radius is 0 and no pitch can be derived; 0 stands in and the
        // division is avoided.
        return Spherical{r, std::atan2(o.y, o.x), r > 0 ? std::asin(o.z / r) : 0.0f};
    };
    const Spherical from = toSpherical(point->current);
    Spherical goal = toSpherical(to);
    // Both yaws come from atan2, so they can differ by up to a full turn; moving the goal by one
    // turn makes the swing take the shorter side.
    if (goal.yaw - from.yaw > GMCAM_PI)
        goal.yaw -= TWO_PI;
    else if (from.yaw - goal.yaw > GMCAM_PI)
        goal.yaw += TWO_PI;
    const float f = Fraction(POINT_RATE, t);
    const float r = from.r + (goal.r - from.r) * f;
    const float yaw = from.yaw + (goal.yaw - from.yaw) * f;
    const float pitch = from.pitch + (goal.pitch - from.pitch) * f;
    point->current = Vec3{centre.x + r * std::cos(yaw) * std::cos(pitch),
                          centre.y + r * std::sin(yaw) * std::cos(pitch), centre.z + r * std::sin(pitch)};
}

// Eases a plain number without any wrapping, so it does not suit a heading that can cross pi.
void GmCamSmoothAngle(GmCamSmoothedAngle* angle, float t, float v) {
    angle->goal = v;
    angle->current += (v - angle->current) * Fraction(POINT_RATE, t);
}

void GmCamSanitizeVector(Vec3* v, float replacement) {
    if (std::isnan(v->x))
        v->x = replacement;
    if (std::isnan(v->y))
        v->y = replacement;
    if (std::isnan(v->z))
        v->z = replacement;
}

float GmCamViewYaw(const GmCamState& state) {
    Vec3 d{state.lookAt.current.x - state.eye.current.x, state.lookAt.current.y - state.eye.current.y,
           state.lookAt.current.z - state.eye.current.z};
    // Two coordinates that are both infinite differ by NaN; the replacement keeps NaN out of
    // atan2, so the result is a defined angle.
    GmCamSanitizeVector(&d, -GMCAM_INFINITE);
    return std::atan2(d.y, d.x);
}

// ---- Wanted values ----

void GmCamUnwrapYaw(GmCamState* state) {
    // An infinite yaw marks one that is not set yet. It is left alone for GmCamSolve, which
    // replaces it with the wanted yaw.
    if (!std::isfinite(state->yaw))
        return;
    if (state->yaw - state->wantYaw > GMCAM_PI)
        state->yaw -= TWO_PI;
    else if (state->wantYaw - state->yaw > GMCAM_PI)
        state->yaw += TWO_PI;
}

// Changes the wanted yaw and, under the persistent flag, the remembered one. Without snap the
// current yaw is only moved by a whole turn to lie near the new goal, and GmCamSolve does the
// easing.
void GmCamAddYaw(GmCamState* state, float delta, bool snap) {
    state->wantYaw = OneCorrection(state->wantYaw + delta);
    if (state->flags & GMCAM_FLAG_PERSISTENT)
        state->m_persistentAngle = state->wantYaw;
    if (snap)
        state->yaw = state->wantYaw;
    else
        GmCamUnwrapYaw(state);
}

void GmCamAddPitch(GmCamState* state, float delta, bool snap) {
    // Mode 1 makes the pitch manual: from here on GmCamSolve stops deriving the wanted pitch from
    // the distance.
    state->pitchMode = 1;
    state->wantPitch = Limit(state->wantPitch + delta, -GMCAM_PITCH_LIMIT, GMCAM_PITCH_LIMIT);
    if (state->flags & GMCAM_FLAG_PERSISTENT)
        state->persistentPitch = state->wantPitch;
    if (snap)
        state->pitch = state->wantPitch;
}

void GmCamAddDistance(GmCamState* state, float delta, bool snap) {
    // In pitch mode 0 this also changes the pitch, since GmCamSolve derives it from the wanted
    // distance.
    state->wantDistance = Limit(state->wantDistance + delta, state->minDistance, state->maxDistance);
    if (state->flags & GMCAM_FLAG_PERSISTENT)
        state->persistentDistance = state->wantDistance;
    if (snap)
        state->distance = state->wantDistance;
}

void GmCamSetYawFromVector(GmCamState* state, const Vec2& v) {
    state->wantYaw = std::atan2(v.y, v.x);
    if (state->flags & GMCAM_FLAG_PERSISTENT)
        state->m_persistentAngle = state->wantYaw;
    GmCamUnwrapYaw(state);
}

float GmCamPitchForDistance(const GmCamState& state, float distance) {
    // The power curve raises the pitch quickly near curveNear and slowly toward curveFar. With
    // near 0 and far 99, distance 9 gives (2.239 - 1) / (5.012 - 1), about 0.31 of the pitch range
    // for a tenth of the way.
    const float a = std::pow(distance + 1 - state.curveNear, 0.35f);
    const float c = std::pow(state.curveFar + 1 - state.curveNear, 0.35f);
    float fraction;
    // Written as negated tests on purpose: well below curveNear the base is negative and pow
    // yields NaN, which fails a > 1 and so gives 0. The division is reached only with 1 < a < c,
    // so its divisor is positive.
    if (!(a > 1))
        fraction = 0;
    else if (!(a < c))
        fraction = 1;
    else
        fraction = (a - 1) / (c - 1);
    return state.minPitch + (state.maxPitch - state.minPitch) * fraction;
}

bool GmCamHeadingAligned(const GmCamState& state) {
    float heading[2];
    CharCliGetCameraHeading(heading);
    // Compares the wanted yaw, not the eased one, and corrects the difference so that headings on
    // either side of pi still count as close. The tolerance is one degree.
    const float d = OneCorrection(state.wantYaw - std::atan2(heading[1], heading[0]));
    return std::fabs(d) <= ALIGN_TOLERANCE;
}

// ---- Terrain ----

float GmCamProfileSlope(GmCamState* state, const Vec2& direction, float s0, float distance,
                        const Vec3& lookAt) {
    // Finds the slope, as z per horizontal unit away from the look-at, at which the sight line
    // clears the raised ground. Up is negative, so the steepest view is the smallest slope. A zero
    // distance has no profile and would divide by zero below.
    const float d = distance;
    if (d == 0)
        return s0;
    TArray<Vec3>& list = state->m_lineList;
    // The list is scratch space in the state: a second call, as GmCamSolve makes for the far
    // point, overwrites the first profile.
    list.Clear();
    MapQueryTerrainLine(Vec2{lookAt.x, lookAt.y},
                        Vec2{lookAt.x - direction.x * d, lookAt.y - direction.y * d}, &list);
    GMCAM_ASSERT(list.Count() >= 2, "m_lineList.Count() >= 2");
    // Each point becomes (h, 0, ground below the look-at raised by a clearance that grows from 0 at
    // the look-at to 40 at the full distance).
    for (Vec3& q : list) {
        const float dx = q.x - lookAt.x, dy = q.y - lookAt.y;
        const float h = std::sqrt(dx * dx + dy * dy);
        q = Vec3{h, 0, q.z - PROFILE_CLEARANCE * h / d - lookAt.z};
    }
    float w = s0;
    const float d2 = d * d;
    uint32_t i = 1;
    for (; i < list.Count(); ++i) {
        const float h = list[i].x, z = list[i].z;
        // Takes the higher of ground and sight line at this point and stops once it lies outside
        // the circle of radius d, because ground beyond the camera's reach cannot block it.
        const float j = z < w * h ? z : w * h;
        if (j * j + h * h >= d2)
            break;
        // With d 1000 and ground 42 above the look-at at h 200, the raised z is -42 - 8 = -50, so
        // a slope of -0.1 tightens to -0.25. Points nearer than 25 are left out, as a small h
        // would turn a slight bump into a huge slope.
        if (h >= PROFILE_NEAR && z / h < w)
            w = z / h;
    }
    if (i == list.Count())
        return w;
    // The point that reached the circle, taken with the one before it.
    const Vec3& prev = list[i - 1];
    // Skips points at the same horizontal distance as prev, which would make the division for k
    // below fail.
    while (i < list.Count() && list[i].x == prev.x)
        ++i;
    if (i == list.Count())
        return w;
    const Vec3& curr = list[i];
    GMCAM_ASSERT(curr.x > prev.x, "curr->x > prev->x");
    const float h = curr.x, z = curr.z;
    if (!(z < w * h))
        return w;
    // The segment from prev to curr is the line z = k * h + c0. hs is where the sight line meets
    // it; if that lies on or outside the circle, the eye comes before the ground and w stands.
    const float k = (z - prev.z) / (h - prev.x);
    const float c0 = z - h * k;
    const float hs = w == k ? h : c0 / (w - k);
    if ((w * hs) * (w * hs) + hs * hs >= d2)
        return w;
    // Solves x² + (k * x + c0)² = d² for the point where the ground segment leaves the circle. The
    // slope to that point puts the eye exactly on the raised ground at its full distance.
    const float a = k * k + 1, b = 2 * k * c0, c = c0 * c0 - d2;
    const float x = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    return (k * x + c0) / x;
}

float GmCamTerrainPitch(GmCamState* state, const Vec2& direction, float pitch, float distance,
                        const Vec3& lookAt) {
    if ((direction.x == 0 && direction.y == 0) || (state->flags & GMCAM_FLAG_NO_TERRAIN))
        return pitch;
    const float s0 = -std::tan(pitch);
    const float s = GmCamProfileSlope(state, direction, s0, distance, lookAt);
    // An unchanged slope returns the given pitch itself, so open ground adds no rounding error
    // from tan and atan.
    return s != s0 ? -std::atan(s) : pitch;
}

Vec3* GmCamLiftAboveTerrain(Vec3* out, const Vec3& point, float radius) {
    // Copied first because out and point may be the same object, as in the call from GmCamSolve.
    const Vec3 e = point;
    *out = e;
    Rect rect;
    MapGetRect(&rect);
    if (e.x < rect.x0 || e.y < rect.y0 || e.x >= rect.x1 || e.y >= rect.y1)
        return out;
    // The sphere starts GMCAM_LIFT_DROP above the eye and sweeps down to it; the first terrain it
    // touches decides the height.
    const Sphere sphere{Vec3{e.x, e.y, e.z - GMCAM_LIFT_DROP}, radius};
    const Vec3 down{0, 0, 1};
    MapVertexRect bounds;
    MapGetTerrainVertexRect(&bounds);
    // Columns count from the map's left edge, but rows count from its y1 edge, so the y axis is
    // turned round here.
    const float left = e.x - rect.x0, top = rect.y1 - e.y;
    uint32_t c0 = MathFloorToUnsigned(MathMax(left - radius, 0.0f) / GMCAM_CELL);
    uint32_t c1 = MathCeilToUnsigned(MathMax(left + radius, 0.0f) / GMCAM_CELL);
    uint32_t r0 = MathFloorToUnsigned(MathMax(top - radius, 0.0f) / GMCAM_CELL);
    uint32_t r1 = MathCeilToUnsigned(MathMax(top + radius, 0.0f) / GMCAM_CELL);
    // A cell spans two vertex columns and rows: the last cell starts one before the last vertex.
    c0 = c0 > bounds.x0 ? c0 : bounds.x0;
    r0 = r0 > bounds.y0 ? r0 : bounds.y0;
    // The limits are unsigned, so subtracting 1 from 0 below would wrap to a huge index.
    if (bounds.x1 == 0 || bounds.y1 == 0)
        return out;
    c1 = c1 < bounds.x1 - 1 ? c1 : bounds.x1 - 1;
    r1 = r1 < bounds.y1 - 1 ? r1 : bounds.y1 - 1;
    // No cell around the eye: it stays where it is.
    if (c0 >= c1 || r0 >= r1)
        return out;
    TArray<Vec3> vertices;
    if (!MapGetTerrainVertices(MapVertexRect{c0, r0, c1 + 1, r1 + 1}, &vertices))
        return out;
    const uint32_t stride = c1 + 1 - c0;
    // The loop indexes a full grid of stride columns, so a shorter list has to end here.
    if (vertices.Count() < stride * (r1 + 1 - r0))
        return out;
    float best = GMCAM_LIFT_DROP;
    bool hit = false;
    for (uint32_t j = 0; j + 1 < r1 + 1 - r0; ++j) {
        for (uint32_t i = 0; i + 1 < stride; ++i) {
            const Vec3& a = vertices[j * stride + i];
            const Vec3& b = vertices[j * stride + i + 1];
            const Vec3& c = vertices[(j + 1) * stride + i];
            const Vec3& d = vertices[(j + 1) * stride + i + 1];
            float t;
            // Each cell is split along its b to c diagonal and both halves are swept. Only a touch
            // earlier than the best so far counts.
            if (MathSweepSphereTriangle(sphere, down, GMCAM_LIFT_DROP, a, b, c, &t) && t < best) {
                best = t;
                hit = true;
            }
            if (MathSweepSphereTriangle(sphere, down, GMCAM_LIFT_DROP, c, b, d, &t) && t < best) {
                best = t;
                hit = true;
            }
        }
    }
    // With a drop of 100 and a first touch after 30, the eye ends 70 higher. Without a touch it
    // keeps its place.
    if (hit)
        *out = Vec3{e.x, e.y, e.z - GMCAM_LIFT_DROP + best};
    return out;
}

// ---- The solve ----

void GmCamSolve(GmCamState* s, float t, float k, const Vec3& target, const Vec2& facing, float viewAngle) {
    // Infinity marks an angle that is not set yet. The wanted yaw has to be filled first, since
    // the other two copy it.
    if (std::isinf(s->wantYaw))
        s->wantYaw = std::atan2(facing.y, facing.x);
    if (std::isinf(s->yaw))
        s->yaw = s->wantYaw;
    if (std::isinf(s->m_persistentAngle))
        s->m_persistentAngle = s->wantYaw;
    GMCAM_ASSERT(s->m_persistentAngle != GMCAM_INFINITE, "m_persistentAngle != (float)HUGE_VAL");

    // A special tension applies at once, while the return to the standard one is gradual, closing
    // 1.6 percent of the gap in a 0.016 s step, so the camera does not jerk when the special one
    // ends.
    if (k == GMCAM_TENSION)
        s->tension += (GMCAM_TENSION - s->tension) * Fraction(1, t);
    else
        s->tension = k;
    const float r = s->tension;

    // In other modes the current values are used as they stand and nothing is eased toward the
    // wanted ones.
    if (s->pitchMode == 0 || s->pitchMode == 1) {
        s->wantDistance = Limit(s->wantDistance, s->minDistance, s->maxDistance);
        if (s->pitchMode == 0)
            s->wantPitch = GmCamPitchForDistance(*s, s->wantDistance);
        s->yaw = GmCamApproachAngle(s->yaw, s->wantYaw, r, t, nullptr);
        s->pitch = GmCamApproachAngle(s->pitch, s->wantPitch, r, t, nullptr);
        s->distance = GmCamApproach(s->distance, s->wantDistance, r, t);
        s->heightOffset = GmCamApproach(s->heightOffset, s->wantHeightOffset, r, t);
        // With a manual pitch below level the cosine equals sin(-pitch), so this holds the eye at
        // most 60 below the look-at: at pitch -0.5 the distance is cut to 60 / 0.479, about 125.
        // The minimum distance wins over that limit.
        if (s->pitchMode == 1 && s->pitch < 0) {
            float c = std::cos(s->pitch + GMCAM_PI / 2);
            if (c < 0.001f)
                c = 0.001f;
            s->distance = MathMax(MathMin(s->distance, MANUAL_FLOOR / c), s->minDistance);
        }
    }

    Vec3 l{target.x, target.y, MathMin(target.z + s->heightOffset, GMCAM_LEVEL)};
    const float c = std::cos(s->yaw), sn = std::sin(s->yaw);
    float p1 = s->pitch, p2 = s->pitch;
    if (!(s->flags & (GMCAM_FLAG_HIGH_GROUND | GMCAM_FLAG_NO_TERRAIN))) {
        // The eye and the far point lie on opposite sides of the look-at, so each gets its own
        // pitch from the ground on its side.
        p1 = GmCamTerrainPitch(s, Vec2{c, sn}, s->pitch, s->distance, l);
        p2 = GmCamTerrainPitch(s, Vec2{-c, -sn}, s->pitch, s->distance, l);
    }
    const float dist = s->distance;
    Vec3 e{l.x - dist * c * std::cos(p1), l.y - dist * sn * std::cos(p1), l.z - dist * std::sin(p1)};
    Vec3 b{l.x + dist * c * std::cos(p2), l.y + dist * sn * std::cos(p2), l.z - dist * std::sin(p2)};
    if ((s->flags & GMCAM_FLAG_HIGH_GROUND) && !(s->flags & GMCAM_FLAG_NO_TERRAIN)) {
        e.z = MathMin(e.z, Ground(e) - GROUND_CLEARANCE);
        b.z = MathMin(b.z, Ground(b) - GROUND_CLEARANCE);
    }
    // Takes the larger of the two shifts needed and applies it to all three points, so the view
    // moves up as a whole and keeps its angle. Points 30 and 50 below the level move by -50.
    float d = e.z > GMCAM_LEVEL ? GMCAM_LEVEL - e.z : 0.0f;
    if (b.z > GMCAM_LEVEL)
        d = MathMin(d, GMCAM_LEVEL - b.z);
    if (d != 0) {
        e.z += d;
        b.z += d;
        l.z += d;
    }
    if (!(s->flags & GMCAM_FLAG_NO_PULL_IN) && s->distance > GMCAM_SIGHT_MIN_DISTANCE) {
        float fraction = 1.0f;
        // The fraction tells how far along the line from look-at to eye the view is free; the eye
        // moves to that spot first and is then lifted off the terrain there.
        if (MapTestLineOfSight(l, e, 4, &fraction, 0.0f))
            e = Vec3{l.x + (e.x - l.x) * fraction, l.y + (e.y - l.y) * fraction,
                     l.z + (e.z - l.z) * fraction};
        GmCamLiftAboveTerrain(&e, e, GMCAM_LIFT_RADIUS);
    }
    // Smoothing comes last, so corrections for terrain and obstacles are eased as well; only a
    // goal that jumps far moves a point at once.
    GmCamSmoothPoint(&s->eye, t, GMCAM_INFINITE, POINT_RATE, e, true);
    GmCamSmoothPoint(&s->farPoint, t, GMCAM_INFINITE, POINT_RATE, b, true);
    GmCamSmoothPoint(&s->lookAt, t, GMCAM_INFINITE, POINT_RATE, l, true);
    GmCamSmoothAngle(&s->viewAngle, t, viewAngle);
    s->moveTimer += t;
    s->inputTimer += t;
    s->actionTimer += t;
    s->selectTimer += t;
    s->resetTimer += t;
    s->zoomTimer += t;
}
