// Bounds built from boxes, points and spheres, ray and cone tests, and the frustum test's depth.
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

#include <cmath>
#include <limits>

TEST(GrBoundTest, BuiltFromBoxesPointsAndSpheres) {
    GrBound b;
    GrBoundFromBox(&b, {0, 0, 0}, {2, 4, 4});
    EXPECT_EQ(1.0f, b.centre.x);
    EXPECT_EQ(2.0f, b.centre.y);
    EXPECT_EQ(2.0f, b.centre.z);
    EXPECT_EQ(1.0f, b.m_boxExtent.x);
    EXPECT_EQ(2.0f, b.m_boxExtent.y);
    EXPECT_EQ(2.0f, b.m_boxExtent.z);
    EXPECT_NEAR(3.0f, b.m_sphereRadius, 3.0f / 64);

    const Vec3 one{5, -6, 7};
    GrBoundFromPoints(&b, 1, &one, sizeof(Vec3));
    EXPECT_EQ(5.0f, b.centre.x);
    EXPECT_EQ(0.0f, b.m_sphereRadius);
    EXPECT_EQ(0.0f, b.m_boxExtent.z);

    // Points with a stride: the radius reaches the farthest point, not the box corner.
    const float points[3][4] = {{-4, 0, 0, 99}, {4, 0, 0, 99}, {0, 1, 0, 99}};
    GrBoundFromPoints(&b, 3, reinterpret_cast<const Vec3*>(points), 16);
    EXPECT_EQ(0.5f, b.centre.y);
    EXPECT_EQ(4.0f, b.m_boxExtent.x);
    EXPECT_NEAR(std::sqrt(16.25f), b.m_sphereRadius, 0.05f);
    GrBoundFromPoints(&b, 0, nullptr, 12);
    EXPECT_EQ(0.0f, b.m_sphereRadius);

    const float spheres[2][4] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundFromSpheres(&b, 2, spheres);
    EXPECT_EQ(2.0f, b.centre.x);
    EXPECT_EQ(3.0f, b.m_boxExtent.x);
    EXPECT_EQ(1.0f, b.m_boxExtent.y);
    // A sphere that is not a number breaks the tolerance: the empty bound, no assertion.
    const float broken[1][4] = {{0, 0, 0, std::numeric_limits<float>::quiet_NaN()}};
    GrBoundFromSpheres(&b, 1, broken);
    EXPECT_EQ(0.0f, b.m_sphereRadius);
    EXPECT_EQ(0.0f, b.centre.x);
    EXPECT_ASSERT(GrBoundFromSpheres(&b, 0, spheres), "count");
}

TEST(GrBoundTest, FarFinitePointsGiveAFiniteBoundThatReachesTheBox) {
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* what;
        Vec3 a, b;
    } cases[] = {
        {"squares overflow", {1e29f, -2e29f, 0}, {-1e29f, 3e29f, 5}},
        {"near the float limit", {3.2e36f, 1e36f, -1e36f}, {-3.2e36f, 2e36f, 1e36f}},
        {"sum overflows", {big, big, 0}, {big * 0.75f, big, 1}},
        {"span overflows", {big, -big, 0}, {-big, big, 0}},
        {"table root loses more than a unit", {1e9f, 0, 0}, {-1e9f, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 points[2] = {c.a, c.b};
        GrBound b;
        GrBoundFromPoints(&b, 2, points, sizeof(Vec3));
        EXPECT_TRUE(std::isfinite(b.centre.x) && std::isfinite(b.centre.y) && std::isfinite(b.centre.z));
        EXPECT_FALSE(std::isnan(b.m_sphereRadius));
        EXPECT_GE(b.m_sphereRadius,
                  std::fmax(b.m_boxExtent.x, std::fmax(b.m_boxExtent.y, b.m_boxExtent.z)) - 1);
    }
}

TEST(GrBoundTest, RaysConesPlanesAndBoxes) {
    const GrBound b{{0, 10, 0}, 2, {2, 2, 2}};
    const Vec3 forward{0, 1, 0}, back{0, -1, 0};
    EXPECT_NEAR(8.0f, GrBoundRayDistance(b, {0, 0, 0}, forward), 0.05f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), GrBoundRayDistance(b, {5, 0, 0}, forward));
    EXPECT_EQ(0.0f, GrBoundRayDistance(b, {0, 10.5f, 0}, forward));  // from inside
    // Behind the origin: measured from the origin, t = 0.
    EXPECT_EQ(0.0f, GrBoundRayDistance(b, {0, 11, 0}, forward));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), GrBoundRayDistance(b, {0, 20, 0}, forward));
    EXPECT_NEAR(8.0f, GrBoundRayDistance(b, {0, 20, 0}, back), 0.05f);

    EXPECT_FALSE(GrBoundTestCone(b, {4.5f, 0, 0}, forward, 0.1f));  // 2 + 1 < 4.5
    EXPECT_FALSE(GrBoundTestCone(b, {5.5f, 0, 0}, forward, 0.3f));  // 2 + 3 < 5.5
    EXPECT_TRUE(GrBoundTestCone(b, {4.9f, 0, 0}, forward, 0.3f));

    const float plane[4] = {0, 1, 0, -4};
    EXPECT_EQ(6.0f, GrBoundDistanceToPlane(b, plane));
    EXPECT_TRUE(GrBoundOverlapsBox(b, {1, 9, 1}, {5, 20, 5}));
    EXPECT_FALSE(GrBoundOverlapsBox(b, {2, 9, 1}, {5, 20, 5}));  // touching faces do not overlap
}

TEST(GrBoundTest, FrustumDepthAndRejections) {
    // An axis-aligned frustum stand-in: x in [-10, 10], z in [-10, 10], y below 100 (far plane).
    const float planes[5][4] = {
        {-1, 0, 0, -10}, {0, 0, -1, -10}, {1, 0, 0, -10}, {0, 0, 1, -10}, {0, 1, 0, -100}};
    const float depthRange = 100;
    struct Case {
        GrBound bound;
        bool visible;
        float depth;
    };
    const float k = 0.9990234375f, z0 = 0.0009765625f;
    const Case cases[] = {
        {{{0, 50, 0}, 1, {1, 1, 1}}, true, (-50 + 100 - 1) * k / 100 + z0},
        {{{0, 102, 0}, 1, {1, 1, 1}}, false, 0},   // beyond the far plane
        {{{0, -2, 0}, 1, {1, 1, 1}}, false, 0},    // nearer than the eye
        {{{-12, 50, 0}, 1, {1, 1, 1}}, false, 0},  // outside plane 0
        {{{12, 50, 0}, 1, {1, 1, 1}}, false, 0},   // outside plane 2
        {{{0, 50, 12}, 1, {1, 1, 1}}, false, 0},   // outside plane 3
        // The sphere straddles plane 0 but the box stays outside it.
        {{{-11.5f, 50, 0}, 2, {0.5f, 2, 2}}, false, 0},
        {{{-10.5f, 50, 0}, 2, {1, 2, 2}}, true, (-50 + 100 - 2) * k / 100 + z0},
    };
    for (const Case& c : cases) {
        float depth = -1;
        EXPECT_EQ(c.visible, GrBoundTestFrustum(c.bound, planes, depthRange, 0, nullptr, &depth))
            << c.bound.centre.x;
        if (c.visible) {
            EXPECT_FLOAT_EQ(c.depth, depth);
        }
    }
    // A depth of 0 over 0 is taken as the nearest depth.
    const GrBound atFar{{0, 101, 0}, 1, {1, 1, 1}};
    float depth = -1;
    EXPECT_TRUE(GrBoundTestFrustum(atFar, planes, 0.0f, 0, nullptr, &depth));
    EXPECT_EQ(z0, depth);
}
