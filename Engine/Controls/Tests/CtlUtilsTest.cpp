/*
 * Exercises the wheel, press and pan helpers that controls share, without creating any frame. Each
 * helper keeps its progress in a small record that is initialised or begun first and then fed
 * movements or time; its return value says whether a threshold was just reached. Press thresholds,
 * screen data and UI scale are global, so the tests put them back when done.
 */
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

TEST(CtlUtils, TheWheelGivesWholeNotchesAndForgetsAReversal) {
    struct {
        uint32_t flags;
        std::vector<float> deltas;
        std::vector<float> notches;
    } const cases[] = {
        {CTL_WHEEL_RESET_ON_REVERSE, {60, -60, 60}, {0, 0, 0}},
        {CTL_WHEEL_RESET_ON_REVERSE, {60, 60}, {0, 120}},
        {0, {60, -60, 60, 60}, {0, 0, 0, 120}},
        {0, {-300, 0, -60}, {-240, 0, -120}},
        {0, {250, 10}, {240, 0}},
    };
    // The remainder is carried over: -300 yields -240 and keeps -60, so a later -60 completes
    // -120. With the reset flag a change of direction drops the remainder, so 60, -60, 60 gives
    // nothing; without it, 60, -60, 60, 60 adds up to 120.
    for (const auto& c : cases) {
        CtlWheel wheel;
        // The notch size is passed as -120, yet results carry the sign of the deltas.
        CtlWheelInit(&wheel, -120, c.flags);
        std::vector<float> got;
        for (float d : c.deltas)
            got.push_back(CtlWheelAdd(&wheel, d));
        EXPECT_EQ(c.notches, got) << c.deltas.size() << " deltas, flags " << c.flags;
    }
}

TEST(CtlUtils, PressesBecomeDragsAndHoldsAtTheirThresholdsOnlyOnce) {
    CtlUtilsSetPressParams(0.5f, 5);
    CtlPress press;
    CtlPressBegin(&press, 7, {10, 10});
    // From (10, 10) this is 3 across and 3.99 up, just under 5; the next point is 3 and 4, exactly
    // 5. Reaching the threshold counts as passing it.
    EXPECT_FALSE(CtlPressMove(&press, {13, 13.99f}));
    EXPECT_TRUE(CtlPressMove(&press, {13, 14})) << "exactly the drag distance";
    EXPECT_FALSE(CtlPressMove(&press, {40, 40}));
    EXPECT_FALSE(CtlPressHold(&press, 1)) << "state 2 never reports again";
    // The last position is still updated after the drag has been reported.
    EXPECT_EQ(40.0f, press.lastX);

    CtlPressBegin(&press, 7, {0, 0});
    EXPECT_FALSE(CtlPressHold(&press, 0.25f));
    EXPECT_TRUE(CtlPressHold(&press, 0.25f)) << "exactly the hold time";
    // A press that became a hold can't turn into a drag any more, however far it moves.
    EXPECT_FALSE(CtlPressMove(&press, {100, 0}));
    CtlPressReset(&press);
    EXPECT_EQ(0u, press.state);
    EXPECT_ASSERT(CtlUtilsSetPressParams(-1, 0), "holdTime >= 0.0f");
    EXPECT_ASSERT(CtlUtilsSetPressParams(0, -1), "dragDistance >= 0.0f");
    // The thresholds are shared by all presses, so they are set back to 0.
    CtlUtilsSetPressParams(0, 0);
}

TEST(CtlUtils, APanStartsPastItsDistanceAndThenOnlyReportsDeltas) {
    FrameComputeUiScale(1280, 1024, 1.0f);
    const CtlPanSettings plain = {10, 3, 0.1f, 6, 0.2f, 0};
    CtlPan pan;
    CtlPanBegin(&pan, {0, 0});
    // (6, 7.9) is about 9.92 from the start and (6, 8) exactly 10, the start distance.
    EXPECT_FALSE(CtlPanMove(&pan, plain, {6, 7.9f}));
    EXPECT_TRUE(CtlPanMove(&pan, plain, {6, 8}));
    // False here doesn't mean that nothing moved: the pan is already running, and the movement of
    // 3 is left in the record. With the last setting at 0 the scaled delta equals the plain one.
    EXPECT_FALSE(CtlPanMove(&pan, plain, {9, 8}));
    EXPECT_EQ(3.0f, pan.deltaX);
    EXPECT_EQ(3.0f, pan.scaledDeltaX);
    EXPECT_EQ(2u, pan.state);
    CtlPanReset(&pan);
    EXPECT_EQ(0u, pan.state);
    FrameLayoutReset();
}

TEST(CtlUtils, ThePanTestFallsBackToThePlainMovementWhenTheDensityCannotBeMeasured) {
    FrameComputeUiScale(1280, 1024, 1.0f);
    // 1280 x 1024 pixels at 128 DPI: 10 x 8 inches, past the large size, so the slop is 0.2 inch;
    // the start distance of 1 is then 0.2 inch, 25.6 units of the 1280-unit screen.
    const CtlPanSettings density = {1.0f, 3, 0.1f, 6, 0.2f, 1};
    CtlPan pan;
    CtlUtilsSetScreen(1280, 1024, 128, 128);
    CtlPanBegin(&pan, {0, 0});
    EXPECT_FALSE(CtlPanMove(&pan, density, {20, 0}));
    EXPECT_TRUE(CtlPanMove(&pan, density, {32, 0}));
    // The move from 20 to 32 is 12 units, or 10 * 12 / 1280 = 0.09375 inch; divided by the slop of
    // 0.2 inch that gives about 0.47.
    EXPECT_FLOAT_EQ(10 * 12 / 1280.0f / 0.2f, pan.scaledDeltaX);

    struct {
        uint32_t w, h;
        float dpi;
        CtlPanSettings settings;
        const char* why;
    } const cases[] = {
        {0, 0, 0, density, "before the size and DPI events"},
        {1280, 1024, 0, density, "no DPI"},
        {0, 1024, 128, density, "no width"},
        {1280, 1024, 128, {1.0f, 3, 0.1f, 3, 0.2f, 1}, "equal small and large sizes"},
        {1280, 1024, 128, {1.0f, 3, 0, 6, 0, 1}, "a slop of 0"},
    };
    for (const auto& c : cases) {
        CtlUtilsSetScreen(c.w, c.h, c.dpi, c.dpi);
        CtlPanBegin(&pan, {0, 0});
        // In plain units 0.5 is below the start distance of 1 and 1.0 reaches it. Measured by
        // density, 1.0 unit would be far too short, so the start below shows that the fallback is
        // in use.
        EXPECT_FALSE(CtlPanMove(&pan, c.settings, {0.5f, 0})) << c.why;
        EXPECT_EQ(0.5f, pan.scaledDeltaX) << c.why;
        EXPECT_TRUE(CtlPanMove(&pan, c.settings, {1.0f, 0})) << c.why;
    }
    CtlUtilsSetScreen(0, 0, 0, 0);
    FrameLayoutReset();
}

}  // namespace
