/*
 * Tests the math helpers: bit positions, rounding, fast approximations, plane geometry and
 * springs. Expected values are mostly small cases that can be worked out by hand, while the bit
 * counts and approximations are also swept against the compiler's and the standard library's
 * results. The line and segment intersection tests pass a start point and a direction, not two end
 * points, and the hit parameters are multiples of that direction. Springs are stepped many times
 * in a row, each step starting from the value and velocity the last one left.
 */
#include "Base/Rtl/Math.h"
#include "Testing/Testing.h"

#include <cmath>
#include <random>

TEST(MathBits, PositionsAndCounts) {
    // Zero has no set bit, so its answers are conventions: 0 for the highest, the same as for the
    // value 1, and 31 for the lowest.
    EXPECT_EQ(0u, MathHighBitPos(0));
    EXPECT_EQ(0u, MathHighBitPos(1));
    EXPECT_EQ(31u, MathHighBitPos(0x80000000));
    EXPECT_EQ(9u, MathHighBitPos(0x3FF));
    EXPECT_EQ(31u, MathLowBitPos(0));
    EXPECT_EQ(3u, MathLowBitPos(8));
    EXPECT_EQ(31u, MathLowBitPos(0x80000000));
    EXPECT_EQ(32u, MathBitCount(0xFFFFFFFF));
    EXPECT_EQ(0u, MathBitCount(0));
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t value = random();
        ASSERT_EQ(uint32_t(__builtin_popcount(value)), MathBitCount(value)) << value;
    }
}

TEST(MathRounding, HalvesGoAwayFromZero) {
    EXPECT_EQ(3.0f, MathRound(2.5f));
    // Rounding halves to the even neighbour would give 2 and -2 for this pair, so it tells the two
    // rules apart.
    EXPECT_EQ(-3.0f, MathRound(-2.5f));
    EXPECT_EQ(-2, MathRoundToInt(-1.5f));
    EXPECT_EQ(2, MathCeilToInt(1.1f));
    EXPECT_EQ(-2, MathFloorToInt(-1.1f));
    EXPECT_EQ(2.0f, MathCeil(1.5f));
    EXPECT_EQ(1.0f, MathFloor(1.5f));
    EXPECT_EQ(INT32_MAX, MathRoundToInt(1e20f));  // out of range saturates
    EXPECT_EQ(INT32_MIN, MathFloorToInt(-1e20f));
}

TEST(MathRounding, UnsignedConversionsAssertBelowTheirRange) {
    EXPECT_EQ(3u, MathRoundToUnsigned(2.5f));
    EXPECT_EQ(0u, MathRoundToUnsigned(-0.4f));
    // The lowest value accepted: it gives 0 here, although rounding away from zero would make it
    // -1.
    EXPECT_EQ(0u, MathRoundToUnsigned(-0.5f));
    EXPECT_ASSERT(MathRoundToUnsigned(-0.6f), "val >= -0.5f");
    // Rounding up turns values above -1 into 0 or more, so the lower bound is -1 itself, excluded.
    // Rounding down needs 0, because -0.001 would already become -1.
    EXPECT_EQ(0u, MathCeilToUnsigned(-0.5f));
    EXPECT_EQ(2u, MathCeilToUnsigned(1.2f));
    EXPECT_ASSERT(MathCeilToUnsigned(-1), "val > -1");
    EXPECT_EQ(1u, MathFloorToUnsigned(1.9f));
    EXPECT_ASSERT(MathFloorToUnsigned(-0.001f), "val >= 0");
    EXPECT_EQ(UINT32_MAX, MathFloorToUnsigned(1e12f));
    // Above the signed range but within the unsigned one, so a conversion by way of a signed int
    // would give the wrong result.
    EXPECT_EQ(3000000000u, MathRoundToUnsigned(3e9f));
}

TEST(MathFast, ApproximationsHoldToAboutEightBits) {
    float v = 4.0f;
    MathFastSqrt(&v);
    EXPECT_NEAR(2.0f, v, 2.0f / 256);
    v = 2.0f;
    MathFastRecip(&v);
    EXPECT_NEAR(0.5f, v, 0.5f / 256);
    v = -4.0f;
    MathFastRecip(&v);
    EXPECT_NEAR(-0.25f, v, 0.25f / 256);
    // Across many exponents and both halves of the root tables.
    for (float x = 1e-20f; x < 1e20f; x *= 1.37f) {
        float r = x, s = x, q = x;
        MathFastRecip(&r);
        MathFastInvSqrt(&s);
        MathFastSqrt(&q);
        ASSERT_NEAR(1.0 / x, r, 1.0 / x / 200) << x;
        ASSERT_NEAR(1.0 / std::sqrt(double(x)), s, 1.0 / std::sqrt(double(x)) / 200) << x;
        ASSERT_NEAR(std::sqrt(double(x)), q, std::sqrt(double(x)) / 200) << x;
    }
}

// The sweep above would let small changes in the tables pass, while these exact entries do not.
// The root tables are also pinned at 127 and 128, where their two halves meet.
TEST(MathFast, TablesHoldTheirPinnedEntries) {
    EXPECT_EQ(0x7F8040u, g_mathRecipTable.entry[0]);
    EXPECT_EQ(0x2008u, g_mathRecipTable.entry[255]);
    EXPECT_EQ(0xB450FDu, g_mathInvSqrtTable.entry[0]);
    EXPECT_EQ(0x800000u, g_mathInvSqrtTable.entry[127]);
    EXPECT_EQ(0x7F017Fu, g_mathInvSqrtTable.entry[128]);
    EXPECT_EQ(0x3504F4u, g_mathInvSqrtTable.entry[255]);
    EXPECT_EQ(0x35B99Du, g_mathSqrtTable.entry[0]);
    EXPECT_EQ(0x7FFFFFu, g_mathSqrtTable.entry[127]);
    EXPECT_EQ(0x807FC0u, g_mathSqrtTable.entry[128]);
    EXPECT_EQ(0xB504F3u, g_mathSqrtTable.entry[255]);
}

TEST(MathGeometry, ClosestPointAndDistancesClampToTheSegment) {
    Vec3 out;
    // The point projects to 10 / 4 = 2.5 segment lengths, which is clamped to 1 and gives x = 2.
    // The next point projects to -1.5, clamped to 0.
    MathClosestPointOnSegment3(&out, {5, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(2.0f, out.x);  // beyond the end: the end
    MathClosestPointOnSegment3(&out, {-3, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(0.0f, out.x);
    MathClosestPointOnSegment3(&out, {1, 1, 7}, {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(1.0f, out.x);
    EXPECT_EQ(0.0f, out.z);

    float t = -1;
    // The projection is 4 / 16 = 0.25, so the closest point is (1, 0) and the squared distance 4.
    // For (6, 1) below, the closest point is the end (4, 0), which gives 4 + 1 = 5.
    EXPECT_FLOAT_EQ(4.0f, MathDistSqPointSegmentParam2({1, 2}, {0, 0}, {4, 0}, &t));
    EXPECT_FLOAT_EQ(0.25f, t);
    EXPECT_FLOAT_EQ(5.0f, MathDistSqPointSegment2({6, 1}, {0, 0}, {4, 0}));
}

TEST(MathGeometry, LineIntersections) {
    float t1 = 42, t2 = 42;
    EXPECT_FALSE(MathLineIntersect2({0, 0}, {1, 1}, {1, 0}, {2, 2}, &t1, &t2));
    EXPECT_EQ(42.0f, t1);  // parallel: outputs untouched
    // The lines meet at (1, 0), half of the first direction and one whole second direction from
    // their starts.
    EXPECT_TRUE(MathLineIntersect2({0, 0}, {2, 0}, {1, -1}, {0, 1}, &t1, &t2));
    EXPECT_FLOAT_EQ(0.5f, t1);
    EXPECT_FLOAT_EQ(1.0f, t2);

    const Circle circle = {0, 0, 1};
    // The line enters the unit circle at x = -1 and leaves it at x = 1, which are 1 and 3 steps
    // from -2.
    EXPECT_TRUE(MathLineCircleIntersect2(circle, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(1.0f, t1);
    EXPECT_FLOAT_EQ(3.0f, t2);
    EXPECT_FALSE(MathLineCircleIntersect2(circle, {-2, 2}, {1, 0}, &t1, &t2));
    // A zero direction describes no line, so the answer is false even from inside the circle.
    EXPECT_FALSE(MathLineCircleIntersect2(circle, {0, 0}, {0, 0}, &t1, &t2));

    // This segment ends at x = -2, and the next one ends at -1, exactly on the circle, which
    // counts as a hit.
    EXPECT_FALSE(MathSegmentCircleIntersect2(circle, {-3, 0}, {1, 0}, &t1, &t2));    // stops short
    EXPECT_TRUE(MathSegmentCircleIntersect2(circle, {-3, 0}, {2, 0}, &t1, &t2));     // reaches it
    // Runs from -0.5 to 0.5 without crossing the circle's edge, and still counts.
    EXPECT_TRUE(MathSegmentCircleIntersect2(circle, {-0.5f, 0}, {1, 0}, &t1, &t2));  // inside

    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {2, 2}, {0, 2}, {2, -2}));
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {1, 0}, {1, 0}, {0, 1}));  // touching at an end
    EXPECT_TRUE(MathSegmentsIntersect2({1, 0}, {-1, 0}, {1, 0}, {0, -1}));
    // The lines would cross at x = 2, but the first segment ends at x = 1.
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 0}, {2, -1}, {0, 2}));
    // The two overlap along the x axis, but parallel segments are reported as not intersecting,
    // even on one line.
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 0}, {0, 0}, {2, 0}));  // parallel
}

TEST(MathGeometry, PlanesNormalsAndSmallHelpers) {
    Plane plane;
    // The order of the points sets the side the normal faces: swapping two of them would turn z to
    // -1 and d to 2.
    MathPlaneFromPoints(&plane, {0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_FLOAT_EQ(0.0f, plane.x);
    EXPECT_FLOAT_EQ(0.0f, plane.y);
    EXPECT_FLOAT_EQ(1.0f, plane.z);   // (p3 - p2) x (p1 - p2)
    EXPECT_FLOAT_EQ(-2.0f, plane.d);  // normal . p + d = 0 on the plane

    // A zero vector stays zero. Dividing by its length would give NaN.
    Vec2 zero = {0, 0};
    MathNormalize2(&zero);
    EXPECT_EQ(0.0f, zero.x);
    Vec3 v = {3, 0, 4};
    MathNormalize3(&v);
    EXPECT_FLOAT_EQ(0.6f, v.x);
    Vec2 dst;
    MathNormalizeTo2(&dst, {0, -5});
    EXPECT_FLOAT_EQ(-1.0f, dst.y);
    Vec3 dst3;
    MathNormalizeTo3(&dst3, {0, 0, 0});
    EXPECT_EQ(0.0f, dst3.z);

    Vec4 sum;
    MathVec4Add(&sum, {1, 2, 3, 4}, {10, 20, 30, 40});
    EXPECT_EQ(44.0f, sum.w);
    Vec2 mid;
    MathVec2Lerp(&mid, {0, 10}, {10, 20}, 0.25f);
    EXPECT_EQ(2.5f, mid.x);
    EXPECT_EQ(12.5f, mid.y);
    Rect rect;
    // The size is added to the position, so the far corner is (1 + 3, 2 + 4).
    RectSetPosSize(&rect, {1, 2}, {3, 4});
    EXPECT_EQ(4.0f, rect.x1);
    EXPECT_EQ(6.0f, rect.y1);
}

TEST(MathSpring, SettlesOnTheTargetWithoutOvershoot) {
    // The values are smooth time, value, target and velocity. The 120 steps make two seconds, four
    // times the smooth time. z starts at rest on its target and has to stay exactly there.
    Spring3 spring = {0.5f, {0, 0, 0}, {10, -4, 0}, {0, 0, 0}};
    float previous = 0;
    for (int i = 0; i < 120; ++i) {
        MathSpring3Update(&spring, 1.0f / 60);
        ASSERT_GE(spring.value.x, previous);
        ASSERT_LE(spring.value.x, 10.0f);
        previous = spring.value.x;
    }
    EXPECT_NEAR(10.0f, spring.value.x, 0.05f);
    EXPECT_NEAR(-4.0f, spring.value.y, 0.05f);
    EXPECT_EQ(0.0f, spring.value.z);
}

TEST(MathSpring, TwoAndThreeDimensionsMoveEachComponentAsTheOneDimensionalSpring) {
    // The components rise, fall and start on the target with a velocity, so one that used
    // another's data would come out different.
    const float starts[3] = {3.5f, -2.0f, 0.25f}, targets[3] = {-7.0f, 11.0f, 0.25f};
    const float velocities[3] = {1.5f, 0.0f, -0.75f};
    Spring one[3];
    for (int i = 0; i < 3; ++i)
        one[i] = {0.3f, starts[i], targets[i], velocities[i]};
    Spring2 two = {0.3f, {starts[0], starts[1]}, {targets[0], targets[1]}, {velocities[0], velocities[1]}};
    Spring3 three = {0.3f,
                     {starts[0], starts[1], starts[2]},
                     {targets[0], targets[1], targets[2]},
                     {velocities[0], velocities[1], velocities[2]}};
    // Includes a step of zero time and one far longer than the smooth time of 0.3.
    const float steps[] = {1.0f / 60, 0.1f, 0.0f, 2.5f, 1.0f / 30};
    for (float dt : steps) {
        for (Spring& spring : one)
            MathSpringUpdate(&spring, dt);
        MathSpring2Update(&two, dt);
        MathSpring3Update(&three, dt);
        const float threeValues[3] = {three.value.x, three.value.y, three.value.z};
        const float threeVelocities[3] = {three.velocity.x, three.velocity.y, three.velocity.z};
        for (int i = 0; i < 3; ++i) {
            // Comparing bits asks for identical results and even tells 0 from -0, so the versions
            // must do the same float operations in the same order.
            EXPECT_EQ(std::bit_cast<uint32_t>(one[i].value), std::bit_cast<uint32_t>(threeValues[i]));
            EXPECT_EQ(std::bit_cast<uint32_t>(one[i].velocity), std::bit_cast<uint32_t>(threeVelocities[i]));
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(one[0].value), std::bit_cast<uint32_t>(two.value.x));
        EXPECT_EQ(std::bit_cast<uint32_t>(one[1].value), std::bit_cast<uint32_t>(two.value.y));
        EXPECT_EQ(std::bit_cast<uint32_t>(one[1].velocity), std::bit_cast<uint32_t>(two.velocity.y));
    }
}

TEST(MathSpring, FromRestNeverOvershoots) {
    for (float smoothTime : {0.05f, 0.5f, 4.0f}) {
        // The steps run from much shorter than the smooth time up to 20 times as long (1 against
        // 0.05), where a plain explicit integration would overshoot.
        for (float dt : {1.0f / 120, 1.0f / 15, 1.0f}) {
            Spring spring = {smoothTime, 0.0f, 1.0f, 0.0f};
            float previous = 0;
            for (int i = 0; i < 200; ++i) {
                MathSpringUpdate(&spring, dt);
                ASSERT_GE(spring.value, previous) << smoothTime << " " << dt;
                ASSERT_LE(spring.value, 1.0f) << smoothTime << " " << dt;
                previous = spring.value;
            }
        }
    }
}
