// The compass: its layout and coordinates, the command ring's band and sectors, the command
// selection by keys, clicks and drops, and the canvas's lines, pings and flags, over the real
// character client fed through its receivers and the recording back end.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Rtl/Time.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- Layout and coordinates ----

TEST(CompassGeometryTest, LayoutKeepsTheDiscAtTheTopAndTheMeasureAtOneToOnePointOne) {
    struct Row {
        float w, h;
        GrRect disc;
        float a;
    };
    const Row rows[] = {
        {200, 220, {0, 20, 200, 220}, 200},        // measured proportions: a square of side W
        {100, 220, {0, 120, 200, 220}, 100},       // narrower: H / 1.1 wide, W high
        {300, 220, {0, 20, 200, 220}, 200},        // wider: the height decides
    };
    for (const Row& r : rows) {
        const CompassLayout l = CompassGetLayout(r.w, r.h);
        EXPECT_FLOAT_EQ(r.disc.x0, l.disc.x0);
        EXPECT_FLOAT_EQ(r.disc.y0, l.disc.y0);
        EXPECT_FLOAT_EQ(r.disc.x1, l.disc.x1);
        EXPECT_FLOAT_EQ(r.disc.y1, l.disc.y1);
        EXPECT_FLOAT_EQ(r.a, l.discSize.x);
    }
    struct Measure {
        float w, h, ow, oh;
    };
    const Measure measures[] = {{200, 110, 100, 110}, {100, 330, 100, 110}, {100, 110, 100, 110}};
    for (const Measure& m : measures) {
        const Vec2 out = CompassMeasure(m.w, m.h);
        EXPECT_NEAR(m.ow, out.x, 1e-4) << m.w << " x " << m.h;
        EXPECT_NEAR(m.oh, out.y, 1e-4) << m.w << " x " << m.h;
    }
}

TEST(CompassGeometryTest, ProjectionAndItsInverseAgreeTurnedAndNorthUp) {
    const Vec2 c = {1000, -500};
    for (const Vec2 u : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0.6f, -0.8f}}) {
        for (const Vec2 p : {Vec2{1000, -500}, Vec2{3000, 1000}, Vec2{-2000, -4000}}) {
            Vec2 disc;
            CompassProject(p, c, u, COMPASS_RIM, 256, 256, false, &disc);
            const Vec2 back = CompassDiscToWorld(disc, 256, 256, c, u);
            EXPECT_NEAR(p.x, back.x, 0.05f);
            EXPECT_NEAR(p.y, back.y, 0.05f);
        }
    }
    // North up: the world's +x is the compass's right, +y its top; 4500 units reach the rim.
    Vec2 disc;
    EXPECT_TRUE(CompassProject({4500, 0}, {0, 0}, {0, 1}, COMPASS_RIM, 256, 256, false, &disc));
    EXPECT_FLOAT_EQ(256 * (0.5f + COMPASS_RIM), disc.x);
    EXPECT_FLOAT_EQ(128, disc.y);
    // Looking along +x puts +x at the top.
    CompassProject({4500, 0}, {0, 0}, {1, 0}, COMPASS_RIM, 256, 256, false, &disc);
    EXPECT_NEAR(128, disc.x, 1e-3);
    EXPECT_FLOAT_EQ(256 * (0.5f + COMPASS_RIM), disc.y);
    // Outside points clamp onto the circle of the radius (by the fast inverse square root).
    EXPECT_FALSE(CompassProject({9000, 0}, {0, 0}, {0, 1}, COMPASS_INNER, 256, 256, true, &disc));
    EXPECT_NEAR(256 * (0.5f + COMPASS_INNER), disc.x, 0.5f);
    EXPECT_FLOAT_EQ(128, disc.y);
}

TEST(CompassGeometryTest, KnotsQuantiseBy96HalfAwayFromZero) {
    const struct {
        float x;
        int32_t q;
    } rows[] = {{0, 0}, {47.9f, 0}, {48, 1}, {-48, -1}, {-47.9f, 0}, {144, 2}, {-144, -2}, {96 * 300, 300}};
    for (const auto& r : rows)
        EXPECT_EQ(r.q, CompassQuantise({r.x, -r.x}).x) << r.x;
}

// ---- The ring's band and sectors ----

// A point of the 256-wide square at radius r (disc units) and cosine c, lower half.
Vec2 BandPoint(float r, float c) {
    const float s = -std::sqrt(std::max(0.0f, 1 - c * c));
    return {(0.5f + r * c) * 256, (0.5f + r * s) * 256};
}

TEST(CompassControlGeometryTest, BandAndSectorsHitOnlyInsideTheirOpenBounds) {
    const float mid = 27.0f / 64;
    const struct {
        Vec2 p;
        uint32_t sector;
    } rows[] = {
        {BandPoint(mid, -0.4f), 0},
        {BandPoint(mid, -0.1f), 1},
        {BandPoint(mid, 0.2f), 2},
        {BandPoint(mid, 0.5f), 3},
        {BandPoint(mid, 0.75f), 4},
        {BandPoint(mid, -0.6f), COMPASS_NO_COMMAND},      // left of the party button
        {BandPoint(mid, 0.95f), COMPASS_NO_COMMAND},      // right of the clear button
        {BandPoint(22.5f / 64, -0.1f), COMPASS_NO_COMMAND},  // inside the band's inner radius
        {BandPoint(31.5f / 64, -0.1f), COMPASS_NO_COMMAND},  // outside its outer radius
        {{128 - 0.1f * 256 * mid, 128 + 0.99f * 256 * mid}, COMPASS_NO_COMMAND},  // the upper half
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.sector, CompassBandSector(r.p, 256, 256)) << r.p.x << ", " << r.p.y;
    // The band's own radii are open: exactly 23/64 and 31/64 are outside.
    EXPECT_FALSE(CompassInBand({128, 128 - 23 * 4}, 256, 256));
    EXPECT_TRUE(CompassInBand({128, 128 - 23 * 4 - 0.5f}, 256, 256));
    EXPECT_FALSE(CompassInBand({128, 128 - 31 * 4}, 256, 256));
    EXPECT_TRUE(CompassInBand({128, 128 - 31 * 4 + 0.5f}, 256, 256));
    // A sector bound itself hits nothing (the cosine -0.251113 straight down the band's middle).
    const float c = -0.251113f, r = 27.0f / 64;
    const Vec2 onBound = {128 + 256 * r * c, 128 - 256 * r * std::sqrt(1 - c * c)};
    const float nx = onBound.x / 256 - 0.5f, ny = onBound.y / 256 - 0.5f;
    if (nx / std::sqrt(nx * nx + ny * ny) == c) {
        EXPECT_EQ(COMPASS_NO_COMMAND, CompassBandSector(onBound, 256, 256));
    }
}

TEST(CompassControlGeometryTest, ButtonRectanglesScaleWithTheWidth) {
    const GrRect slot2 = CompassButtonRect(2, 512);
    EXPECT_FLOAT_EQ(2 * (53 + 64), slot2.x0);
    EXPECT_FLOAT_EQ(-2, slot2.y0);
    EXPECT_FLOAT_EQ(2 * (117 + 64), slot2.x1);
    EXPECT_FLOAT_EQ(126, slot2.y1);
    const GrRect clear = CompassButtonRect(4, 256);
    EXPECT_FLOAT_EQ(165, clear.x0);
    EXPECT_FLOAT_EQ(78, clear.y1);
}

}  // namespace
