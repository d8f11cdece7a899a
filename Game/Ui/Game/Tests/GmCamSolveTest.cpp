// The motion solver on real fixture maps: the angle wrap against the library's remainder, the
// sphere sweep and the terrain lift against a brute-force sphere descent, the profile slope against
// a brute-force search of the lowest clearing slope, and the solve's rows (tension, first yaw,
// manual pitch floor, level, line of sight and lift, snapping).
#include "Game/Ui/Game/Tests/GmCamFixture.h"

#include <random>

namespace GmCamTest {
namespace {

struct D3 {
    double x, y, z;
};
D3 Sub(const D3& a, const D3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Lerp(const D3& a, const D3& d, double t) {
    return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
}
D3 Of(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// The squared distance from p to the triangle, in double precision; *face tells whether the
// nearest point lies inside the face rather than on an edge.
double DistSqToTriangle(const D3& p, const D3& a, const D3& b, const D3& c, bool* face = nullptr) {
    const D3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const D3 n{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    const double nn = Dot(n, n);
    const double t = Dot(ap, n) / nn;
    const D3 q = Lerp(p, n, -t);
    // Inside by the signs of the three edge cross products.
    const auto side = [&](const D3& u, const D3& v) {
        const D3 e = Sub(v, u), w = Sub(q, u);
        const D3 x{e.y * w.z - e.z * w.y, e.z * w.x - e.x * w.z, e.x * w.y - e.y * w.x};
        return Dot(x, n);
    };
    const bool inside = side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0;
    if (face)
        *face = inside;
    if (inside)
        return t * t * nn;
    double best = 1e300;
    const D3 corners[3] = {a, b, c};
    for (uint32_t i = 0; i < 3; ++i) {
        const D3 u = corners[i], v = corners[(i + 1) % 3];
        const D3 e = Sub(v, u);
        double s = Dot(Sub(p, u), e) / Dot(e, e);
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        const D3 d = Sub(p, Lerp(u, e, s));
        best = std::min(best, Dot(d, d));
    }
    return best;
}

struct Tri {
    D3 a, b, c;
};

// The distance a sphere of radius r starting at `start` moves down (+z) before it first touches
// one of the triangles, found by stepping and bisection; negative when it does not within limit.
double DescendBrute(const D3& start, double r, double limit, const std::vector<Tri>& tris) {
    const auto touching = [&](double t) {
        const D3 p{start.x, start.y, start.z + t};
        for (const Tri& tri : tris)
            if (DistSqToTriangle(p, tri.a, tri.b, tri.c) <= r * r)
                return true;
        return false;
    };
    if (touching(0))
        return -1;
    double lo = 0;
    for (double t = 1; t <= limit + 1; t += 1) {
        if (touching(std::min(t, limit))) {
            double hi = std::min(t, limit);
            for (int i = 0; i < 60; ++i) {
                const double mid = (lo + hi) / 2;
                (touching(mid) ? hi : lo) = mid;
            }
            return hi;
        }
        lo = t;
    }
    return -1;
}

// The terrain triangles of the cells around (x, y), as the map's vertices give them.
std::vector<Tri> TrianglesAround(float x, float y, float reach) {
    const uint32_t c0 = uint32_t(std::max(0.0f, (x - reach) / 96.0f)), c1 = uint32_t((x + reach) / 96.0f) + 1;
    const uint32_t r0 = uint32_t(std::max(0.0f, (MAP_SIZE - y - reach) / 96.0f)),
                   r1 = uint32_t((MAP_SIZE - y + reach) / 96.0f) + 1;
    TArray<Vec3> v;
    EXPECT_TRUE(
        MapGetTerrainVertices(MapVertexRect{c0, r0, std::min(c1 + 1, 33u), std::min(r1 + 1, 33u)}, &v));
    const uint32_t stride = std::min(c1 + 1, 33u) - c0;
    std::vector<Tri> tris;
    for (uint32_t j = 0; j + 1 < v.Count() / stride; ++j)
        for (uint32_t i = 0; i + 1 < stride; ++i) {
            const D3 a = Of(v[j * stride + i]), b = Of(v[j * stride + i + 1]),
                     c = Of(v[(j + 1) * stride + i]), d = Of(v[(j + 1) * stride + i + 1]);
            tris.push_back({a, b, c});
            tris.push_back({c, b, d});
        }
    return tris;
}

TEST(GmCamSolveMath, WrapAngleAgreesWithTheRemainderOfTwoPi) {
    const float values[] = {0.0f, 1.0f,  -1.0f, 3.2f,   -3.2f,  6.0f,    -6.0f,   9.4f,     -9.4f,
                            9.5f, -9.5f, 20.0f, -20.0f, 100.0f, -100.0f, 1000.5f, -12345.0f};
    for (float x : values) {
        SCOPED_TRACE(x);
        const double expected = std::remainder(double(x), 2 * M_PI);
        EXPECT_NEAR(GmCamWrapAngle(x), expected, 1e-5 * std::max(1.0, std::fabs(double(x))));
    }
}

// The sweep finds a contact on the face exactly; off the face it tests the edge point nearest to
// where the sphere meets the plane, which touches the sphere no earlier than the real contact (and
// can miss a contact that only grazes an edge).
TEST(GmCamSolveMath, SphereSweepMatchesABruteForceDescent) {
    std::mt19937 random(109);
    std::uniform_real_distribution<float> coord(-100, 100), height(-40, 40);
    uint32_t faces = 0, edges = 0, misses = 0;
    for (uint32_t n = 0; n < 300; ++n) {
        // A triangle whose face looks up (toward -z), and a sphere above it moving down.
        Vec3 a{coord(random), coord(random), height(random)}, b{coord(random), coord(random), height(random)},
            c{coord(random), coord(random), height(random)};
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(cross) < 500)
            continue;
        if (cross > 0)
            std::swap(b, c);
        const Sphere sphere{Vec3{coord(random), coord(random), -300}, 30};
        float t = -1;
        const bool hit = MathSweepSphereTriangle(sphere, Vec3{0, 0, 1}, 600, a, b, c, &t);
        const double brute = DescendBrute(Of(sphere.center), 30, 600, {{Of(a), Of(b), Of(c)}});
        SCOPED_TRACE(n);
        bool face = false;
        if (brute >= 0) {
            const D3 at{sphere.center.x, sphere.center.y, sphere.center.z + brute};
            DistSqToTriangle(at, Of(a), Of(b), Of(c), &face);
        }
        if (face) {
            ASSERT_TRUE(hit);
            EXPECT_NEAR(t, brute, 0.5);
            ++faces;
        } else if (hit) {
            ASSERT_GE(brute, 0.0);
            EXPECT_GE(t, brute - 0.01);
            ++edges;
        } else {
            ++misses;
        }
    }
    EXPECT_GT(faces, 10u);
    EXPECT_GT(edges, 10u);
    EXPECT_GT(misses, 30u);
}

class GmCamSolver : public CamWorld {};

TEST_F(GmCamSolver, TerrainLiftRestsTheSphereOnTheGroundLikeABruteForceDescent) {
    MapSpec spec;
    spec.shape = RidgeShape();
    LoadMap(spec);
    struct Case {
        float x, y, z;
    };
    // Flat ground (z 0) far from the ridge, the ridge's flank and top, and its foot.
    const Case cases[] = {{500, 500, 0},      {500, 500, -49},    {500, 500, -50},    {500, 500, -200},
                          {500, 500, 300},    {1500, 1500, -100}, {1530, 1500, -300}, {1700, 1700, -380},
                          {1700, 1700, -500}, {2330, 2000, -10},  {2300, 100, -420}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        Vec3 out;
        GmCamLiftAboveTerrain(&out, Vec3{c.x, c.y, c.z}, 50);
        const double t = DescendBrute(D3{c.x, c.y, c.z - 10000.0}, 50, 10000, TrianglesAround(c.x, c.y, 150));
        const double expected = t >= 0 && t < 10000 ? c.z - 10000.0 + t : c.z;
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_NEAR(out.z, expected, 0.5);
    }
    // On flat ground at h = 0: above h - 50 it comes out at h - 50, at or below it stays.
    Vec3 out;
    EXPECT_NEAR(GmCamLiftAboveTerrain(&out, Vec3{700, 700, -10}, 50)->z, -50.0f, 0.5f);
    EXPECT_EQ(GmCamLiftAboveTerrain(&out, Vec3{700, 700, -60}, 50)->z, -60.0f);
    // Outside the map nothing moves.
    EXPECT_EQ(GmCamLiftAboveTerrain(&out, Vec3{-10, 700, 100}, 50)->z, 100.0f);
    EXPECT_EQ(GmCamLiftAboveTerrain(&out, Vec3{700, MAP_SIZE, 100}, 50)->z, 100.0f);
}

// The lowest (most upward) slope w <= s0 from the look-at whose ray, out to the circle of the
// distance, passes above every profile point from 25 on: searched by stepping, on the profile
// polyline as the map gives it.
double LowestClearingSlope(const std::vector<std::pair<double, double>>& profile, double s0, double d) {
    const auto clears = [&](double w) {
        for (const auto& [h, z] : profile) {
            if (h < 25)
                continue;
            const double j = std::min(z, w * h);
            if (j * j + h * h >= d * d)
                break;
            if (w * h > z + 1e-9)
                return false;
        }
        return true;
    };
    double w = s0;
    while (!clears(w))
        w -= 1e-5;
    return w;
}

TEST_F(GmCamSolver, ProfileSlopeIsTheLowestSlopeThatClearsTheRidge) {
    MapSpec spec;
    spec.shape = RidgeShape();
    LoadMap(spec);
    GmCamState& s = State();
    struct Case {
        float x, distance, pitch;
    };
    // Look-at points east of the ridge looking back west over it (the eye lies west), at several
    // distances and pitches; every profile point lies well inside the circle.
    const Case cases[] = {{2600, 900, 0.1f}, {2700, 900, 0.0f}, {2500, 700, 0.3f}, {2600, 900, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Vec3 look{c.x, 1500, -20};
        const float s0 = -std::tan(c.pitch);
        const float w = GmCamProfileSlope(&s, Vec2{1, 0}, s0, c.distance, look);
        TArray<Vec3> line;
        MapQueryTerrainLine(Vec2{look.x, look.y}, Vec2{look.x - c.distance, look.y}, &line);
        std::vector<std::pair<double, double>> profile;
        for (const Vec3& q : line) {
            const double h = std::fabs(double(q.x) - look.x);
            profile.push_back({h, double(q.z) - 40.0 * h / c.distance - look.z});
        }
        EXPECT_NEAR(w, LowestClearingSlope(profile, s0, c.distance), 1e-4);
    }
    // Nothing in the way on flat ground: the slope stays.
    EXPECT_EQ(GmCamProfileSlope(&s, Vec2{1, 0}, -0.2f, 400, Vec3{700, 700, -20}), -0.2f);
    EXPECT_EQ(GmCamTerrainPitch(&s, Vec2{1, 0}, 0.2f, 400, Vec3{700, 700, -20}), 0.2f);
    EXPECT_EQ(GmCamTerrainPitch(&s, Vec2{0, 0}, 0.2f, 400, Vec3{2600, 1500, -20}), 0.2f);
}

// A state ready for a solve: yaw east, the given distance and pitch, nothing wanted to change.
void Settle(GmCamState* s, float distance, float pitch) {
    s->wantYaw = s->yaw = s->m_persistentAngle = 0;
    s->wantDistance = s->distance = distance;
    s->wantPitch = s->pitch = pitch;
    s->pitchMode = 1;
}

TEST_F(GmCamSolver, SolveRows) {
    MapSpec spec;
    spec.wall = true;
    LoadMap(spec);
    GmCamState& s = State();

    // The first solve takes its yaw from the facing and snaps the current yaw to it.
    s.wantYaw = GMCAM_INFINITE;
    GmCamSolve(&s, 0.1f, 6.0f, Vec3{700, 700, 0}, Vec2{0, 1}, 1.0f);
    EXPECT_FLOAT_EQ(s.wantYaw, GMCAM_PI / 2);
    EXPECT_FLOAT_EQ(s.yaw, GMCAM_PI / 2);
    EXPECT_FLOAT_EQ(s.m_persistentAngle, GMCAM_PI / 2);

    // Tension: 6 closes the elapsed fraction of the gap each frame; anything else applies at once.
    s.tension = 0.2f;
    const float expected[] = {0.78f, 1.302f, 1.7718f};
    for (float e : expected) {
        GmCamSolve(&s, 0.1f, 6.0f, Vec3{700, 700, 0}, Vec2{0, 1}, 1.0f);
        EXPECT_NEAR(s.tension, e, 1e-5);
    }
    GmCamSolve(&s, 0.1f, 0.7f, Vec3{700, 700, 0}, Vec2{0, 1}, 1.0f);
    EXPECT_EQ(s.tension, 0.7f);

    // Manual pitch 30 degrees below the look-at at 400 cuts the distance to 120, unless the
    // minimum is larger.
    Settle(&s, 400, -30 * GMCAM_PI / 180);
    GmCamSolve(&s, 0.1f, 6.0f, Vec3{700, 700, -500}, Vec2{1, 0}, 1.0f);
    EXPECT_NEAR(s.distance, 120.0f, 0.01f);
    Settle(&s, 400, -30 * GMCAM_PI / 180);
    s.minDistance = 150;
    GmCamSolve(&s, 0.1f, 6.0f, Vec3{700, 700, -500}, Vec2{1, 0}, 1.0f);
    EXPECT_EQ(s.distance, 150.0f);
    s.minDistance = 25;

    // A look-at below the level is raised to it; an eye at z 0 lifts eye, far point and look-at by
    // 20 (terrain ignored here so that only the level acts).
    s.flags |= GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN;
    Settle(&s, 400, 0);
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{700, 700, 0}, Vec2{1, 0}, 1.0f);
    EXPECT_FLOAT_EQ(s.lookAt.current.z, -20.0f);
    Settle(&s, 100, -std::asin(0.2f));
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{700, 700, -20}, Vec2{1, 0}, 1.0f);
    EXPECT_NEAR(s.eye.current.z, -20.0f, 0.01f);
    EXPECT_NEAR(s.farPoint.current.z, -20.0f, 0.01f);
    EXPECT_NEAR(s.lookAt.current.z, -40.0f, 0.01f);

    // The wall (x 1400 to 1500) between the look-at and the eye pulls the eye in front of it;
    // with flag 0x04, or at 55 or less, the eye stays behind it.
    struct Case {
        uint32_t flags;
        float distance;
        bool pulled;
    };
    const Case cases[] = {{0, 400, true}, {GMCAM_FLAG_NO_PULL_IN, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        s.flags = c.flags | GMCAM_FLAG_NO_TERRAIN;
        Settle(&s, c.distance, 0.1f);
        GmCamSolve(&s, 1.0f, 6.0f, Vec3{1700, 1500, -100}, Vec2{1, 0}, 1.0f);
        if (c.pulled)
            EXPECT_NEAR(s.eye.current.x, 1500.0f, 0.5f);
        else
            EXPECT_NEAR(s.eye.current.x, 1700.0f - 400 * std::cos(0.1f), 0.01f);
    }
    // Close up (55 or less) neither the wall nor the ground moves the eye.
    s.flags = GMCAM_FLAG_NO_TERRAIN;
    Settle(&s, 55, -0.3f);
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{1540, 1500, -40}, Vec2{1, 0}, 1.0f);
    EXPECT_NEAR(s.eye.current.x, 1540.0f - 55 * std::cos(-0.3f), 0.01f);
    EXPECT_NEAR(s.eye.current.z, -40.0f - 55 * std::sin(-0.3f), 0.01f);

    // A jump of 500 or more snaps the three points; a smaller one glides.
    s.flags = GMCAM_FLAG_NO_PULL_IN | GMCAM_FLAG_NO_TERRAIN;
    Settle(&s, 400, 0.3f);
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{700, 700, -100}, Vec2{1, 0}, 1.0f);
    GmCamSolve(&s, 0.01f, 6.0f, Vec3{700, 1300, -100}, Vec2{1, 0}, 1.0f);
    EXPECT_EQ(s.lookAt.current.y, 1300.0f);
    GmCamSolve(&s, 0.01f, 6.0f, Vec3{700, 1600, -100}, Vec2{1, 0}, 1.0f);
    EXPECT_NEAR(s.lookAt.current.y, 1300.0f + 300 * 0.1f, 0.01f);
    // Every solve ages the six timers, each by the step.
    float* const timers[] = {&s.moveTimer,   &s.inputTimer, &s.actionTimer,
                             &s.selectTimer, &s.resetTimer, &s.zoomTimer};
    for (size_t i = 0; i < std::size(timers); ++i)
        *timers[i] = 1.0f + float(i);
    GmCamSolve(&s, 0.25f, 6.0f, Vec3{700, 1600, -100}, Vec2{1, 0}, 1.0f);
    for (size_t i = 0; i < std::size(timers); ++i)
        EXPECT_EQ(*timers[i], 1.25f + float(i)) << i;
}

TEST_F(GmCamSolver, ProfileTiltsTheEyeOverTheRidge) {
    MapSpec spec;
    spec.shape = RidgeShape();
    LoadMap(spec);
    GmCamState& s = State();
    s.flags = GMCAM_FLAG_NO_PULL_IN;
    Settle(&s, 900, 0.05f);
    // Looking west from beyond the ridge: the eye would sit in the ridge; the profile raises it.
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{2600, 1500, -20}, Vec2{1, 0}, 1.0f);
    const Vec3 e = s.eye.current;

    EXPECT_LT(e.z, -20.0f - 900 * std::sin(0.05f) - 1);
    // The line from the look-at to the eye passes above the ridge's near top edge (x 2208).
    const float atRidge = -20.0f + (e.z + 20.0f) * (2600.0f - 2208.0f) / (2600.0f - e.x);
    EXPECT_LT(atRidge, -400.0f);
    // The same on flat ground leaves the pitch.
    Settle(&s, 900, 0.05f);
    GmCamSolve(&s, 1.0f, 6.0f, Vec3{1000, 500, -20}, Vec2{1, 0}, 1.0f);
    EXPECT_NEAR(s.eye.current.z, -20.0f - 900 * std::sin(0.05f), 0.01f);
}

}  // namespace
}  // namespace GmCamTest

namespace GmCamTest {
namespace {

// Around a centre the point turns on its sphere: the radius moves only as far as the goal's.
TEST(GmCamSolveMath, SmoothPointAroundTurnsOnTheSphere) {
    GmCamSmoothed point{Vec3{100, 0, 0}, Vec3{100, 0, 0}};
    GmCamSmoothPointAround(&point, 0.05f, Vec3{0, 100, 0}, Vec3{0, 0, 0});
    const Vec3& c = point.current;
    EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 100.0f, 1e-3);
    EXPECT_NEAR(std::atan2(c.y, c.x), GMCAM_PI / 4, 1e-5);  // half of the quarter turn at 10 t
    // A goal 500 or more from the last one is taken at once.
    GmCamSmoothPointAround(&point, 0.05f, Vec3{0, 700, 0}, Vec3{0, 0, 0});
    EXPECT_EQ(point.current.y, 700.0f);
}

}  // namespace
}  // namespace GmCamTest
