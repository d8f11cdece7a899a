/*
 * Checks the recharge clock's geometry and its timekeeping. The fan builder is run at chosen
 * moments of a wait, and its vertex count and summed triangle area are compared with the share
 * still to run. The edge-point helper is then tried on each side of a rectangle and on bad input,
 * and finally a clock is started and advanced past its total while the shared instance count is
 * watched.
 */
#include "Game/Ui/Game/Controls/GmClock.h"

#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

float FanArea(const GmClockVertex* v, uint32_t count) {
    float area = 0.0f;
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        const float cross =
            (v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y);
        // The absolute value makes winding irrelevant, while overlapping triangles would count
        // twice and push the sum above the expected area.
        area += std::fabs(cross) * 0.5f;
    }
    return area;
}

TEST(GmClockTest, TheFanCoversWhatIsLeftOfTheWait) {
    const GmClockRect unit{0.0f, 0.0f, 1.0f, 1.0f};
    struct Case {
        float elapsed;
        float total;
        uint32_t vertices;
        float covered;
    };
    // At 6.25 of 10 the edge stands at 225 degrees, on a corner; one full side (0.25) and half of
    // the top (0.125) remain, so two triangles, 6 vertices and 0.375.
    const Case cases[] = {
        {0.0f, 10.0f, 15, 1.0f},            // nothing elapsed: the whole square
        {1.25f, 10.0f, 12, 1.0f - 0.125f},  // an eighth: the top-right half corner is gone
        {2.5f, 10.0f, 12, 0.75f},           // a quarter
        {5.0f, 10.0f, 9, 0.5f},             // half
        {6.25f, 10.0f, 6, 0.375f},          // five eighths
        {9.99f, 10.0f, 3, 0.00125f},        // a sliver
        {10.0f, 10.0f, 0, 0.0f},            // over: nothing
        {0.0f, 0.0f, 0, 0.0f},              // a wait of nothing draws nothing rather than NaN
    };
    for (const Case& c : cases) {
        GmClockVertex fan[GM_CLOCK_MAX_VERTICES];
        const uint32_t count = GmClockBuildFan(unit, c.elapsed, c.total, fan);
        EXPECT_EQ(count, c.vertices) << c.elapsed;
        EXPECT_NEAR(FanArea(fan, count), c.covered, 2e-3f) << c.elapsed;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(fan[i].color, 0xffffffffu);
            EXPECT_EQ(fan[i].u, 0.5f);
            EXPECT_EQ(fan[i].z, 0.0f);
            EXPECT_GE(fan[i].x, -1e-5f);
            EXPECT_LE(fan[i].x, 1.0f + 1e-5f);
        }
    }
}

TEST(GmClockTest, EdgePointsAndBadRectanglesAndSides) {
    const GmClockRect r{0.0f, 0.0f, 2.0f, 4.0f};
    struct Case {
        uint32_t side;
        float slope;
        float x;
        float y;
    };
    // The centre is (1, 2). Sides 0 and 2 fix x and move y by slope times the half width; sides 1
    // and 3 fix y and move x by slope times the half height. Side 1 gives x = 1 - 2 * 1 = -1, so
    // the point is not clamped to the rectangle.
    const Case cases[] = {
        {0, 1.0f, 0.0f, 1.0f}, {1, 1.0f, -1.0f, 0.0f}, {2, -1.0f, 2.0f, 1.0f}, {3, 0.5f, 2.0f, 4.0f}};
    for (const Case& c : cases) {
        float x = -9;
        float y = -9;
        GmClockEdgePoint(r, c.side, c.slope, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.side;
        EXPECT_FLOAT_EQ(y, c.y) << c.side;
    }
    float x;
    float y;
    EXPECT_ASSERT(GmClockEdgePoint(r, 4, 1.0f, &x, &y), "No valid case for switch variable 'side'");
    EXPECT_ASSERT(GmClockEdgePoint(GmClockRect{1, 0, 0, 1}, 0, 1.0f, &x, &y), "MathRectIsValid(rect)");
}

TEST(GmClockTest, AdvanceStopsAtTheTotalAndClocksShareOneMaterial) {
    // Declared outside the block so that it outlives the clocks and the model.
    Testing::GrRecorder recorder;
    {
        GmClock clock(0.0f);
        clock.Start(7.0f, 10.0f);
        EXPECT_EQ(GmClock::s_count, 1u);
        const HGrModel model = clock.MakeModel(GmClockRect{0, 0, 1, 1});
        EXPECT_EQ(clock.VertexCount(), 6u);
        {
            GmClock second(5.0f);
            EXPECT_EQ(GmClock::s_count, 2u);
        }
        EXPECT_TRUE(clock.Advance(2.0f));
        // 9 + 2 would pass the total, so elapsed stops at 10 and the result turns false.
        EXPECT_FALSE(clock.Advance(2.0f));
        EXPECT_EQ(clock.Elapsed(), 10.0f);
        EXPECT_EQ(clock.VertexCount(), 0u);
        EXPECT_FALSE(clock.Advance(1.0f));
        EXPECT_EQ(clock.Elapsed(), 10.0f);
        EXPECT_ASSERT(clock.Start(11.0f, 10.0f), "elapsedSeconds <= seconds");
        HandleClose(reinterpret_cast<HandleRec*>(model));
    }
    EXPECT_EQ(GmClock::s_count, 0u);
}

}  // namespace
