// The gamepad cursor's rules: defaults, the speed curve, acceleration, the flick detector's time
// and threshold edges, the choice of the flick target, the double click and the scroll factor.
#include "Engine/Frame/FrInt.h"
#include "Testing/Testing.h"

namespace {

class FramePadCursorTest : public ::testing::Test {
protected:
    void SetUp() override { FrameGamepadEnable(); }
    void TearDown() override {
        // The tuning is shared by all the tests, so it is put back here; otherwise the check of
        // the defaults would depend on which test ran before.
        FramePadResetTuning();
        FrameGamepadPartStop();
    }
};

TEST_F(FramePadCursorTest, DefaultsAndNegativeValuesBecomingZero) {
    // The reference shows the live values, so the checks after the two setters read the new tuning
    // through the same t.
    const FramePadTuning& t = FramePadGetTuning();
    EXPECT_EQ(1.0f, t.maxSpeed);
    EXPECT_EQ(0.0f, t.accel);
    EXPECT_EQ(0.05f, t.deadZone.x);
    EXPECT_EQ(0.05f, t.deadZone.y);
    EXPECT_EQ(0.8f, t.flickThreshold);
    EXPECT_EQ(0.3f, t.flickMaxTime);
    EXPECT_EQ(10000.0f, t.snapArea);
    FrameGamepadSetTiming(-1, -2);
    FrameGamepadSetTuning(-1, -1, 5);
    EXPECT_EQ(0.0f, t.maxSpeed);
    EXPECT_EQ(0.0f, t.accel);
    EXPECT_EQ(0.0f, t.flickThreshold);
    EXPECT_EQ(0.0f, t.flickMaxTime);
    EXPECT_EQ(5.0f, t.snapArea);
}

TEST_F(FramePadCursorTest, SpeedIsTheDeflectionCubedThroughTheDeadZone) {
    FrameGamepadSetSize(0, 0);
    struct Row {
        Vec2 stick;
        float speed;
    };
    // With no dead zone the speed is the cube of the stick's length, whatever its direction: 0.5
    // gives 0.125. The last row would give a tiny speed above zero, which is cut to exactly 0.
    for (const Row& row :
         {Row{{1, 0}, 1.0f}, Row{{0.5f, 0}, 0.125f}, Row{{0, -0.5f}, 0.125f}, Row{{0.005f, 0}, 0}}) {
        Vec2 dir;
        EXPECT_FLOAT_EQ(row.speed, FramePadStickSpeed(row.stick, &dir)) << row.stick.x << "," << row.stick.y;
    }
    FrameGamepadSetSize(0.05f, 0.05f);
    Vec2 dir;
    // The zone applies to each axis by itself: this stick is about 0.069 long, more than 0.05, yet
    // counts as still.
    EXPECT_EQ(0.0f, FramePadStickSpeed({0.049f, 0.049f}, &dir)) << "inside the dead zone";
    // What remains is stretched back to the full range: (0.525 - 0.05) / 0.95 = 0.5, and its cube
    // is 0.125.
    EXPECT_FLOAT_EQ(0.125f, FramePadStickSpeed({0.525f, 0}, &dir))
        << "the zone is taken off before the curve";
    EXPECT_FLOAT_EQ(1.0f, dir.x);

    FrameGamepadSetTiming(2.0f, 4.0f);  // 4 units/ms gained per second
    // A step of 100 ms may add 4 x 0.1 = 0.4. From 1.9 that would reach 2.3, so the next line
    // stops at the wanted 2.
    EXPECT_FLOAT_EQ(0.4f, FramePadNextSpeed(0, 2.0f, 100));
    EXPECT_FLOAT_EQ(2.0f, FramePadNextSpeed(1.9f, 2.0f, 100));
    EXPECT_FLOAT_EQ(1.0f, FramePadNextSpeed(2.0f, 1.0f, 100)) << "slowing down is at once";
    EXPECT_EQ(0.0f, FramePadNextSpeed(2.0f, 0, 100));
    EXPECT_FLOAT_EQ(60.0f, FramePadScrollFactor(50));
}

TEST_F(FramePadCursorTest, AFlickPassesTheThresholdAndReturnsWithinItsTime) {
    struct Row {
        float heldSeconds;
        float push;
        bool flick;
    };
    // 16 ms steps; smoothing takes min(dt x 55, 1) of the difference, so 0.88 of it per step.
    for (const Row& row :
         {Row{0.1f, 1.0f, true}, Row{0.25f, 1.0f, true}, Row{0.4f, 1.0f, false}, Row{0.1f, 0.7f, false}}) {
        CFramePadFlick flick;
        const float dt = 0.016f;
        bool flicked = false;
        // Update stands on the left of the || so that it still runs on each step after a flick was
        // seen.
        for (float t = 0; t < row.heldSeconds; t += dt)
            flicked = flick.Update(dt, {row.push, 0.1f}, 0) || flicked;
        // Each step at rest leaves 0.12 of the value, so 1 falls to 0.12 and then 0.0144, and ten
        // steps are ample for the return.
        for (int i = 0; i < 10; ++i)
            flicked = flick.Update(dt, {0, 0}, 0) || flicked;
        EXPECT_EQ(row.flick, flicked) << row.heldSeconds << " " << row.push;
        if (flicked) {
            EXPECT_EQ(uint32_t(FRAME_FLICK_RIGHT), flick.Direction());
        }
    }
    // Smoothing by min(dt x 55, 1): a step of 50 ms takes the full value at once.
    CFramePadFlick jump;
    EXPECT_FALSE(jump.Update(0.05f, {0, -0.9f}, 0));
    EXPECT_FLOAT_EQ(0.9f, jump.Smoothed());
    // Holding the stick past the threshold reports nothing; the flick comes on the return to the
    // centre.
    EXPECT_FALSE(jump.Update(0.05f, {0, -0.9f}, 0));
    EXPECT_TRUE(jump.Update(0.05f, {0, 0}, 0));
    EXPECT_EQ(uint32_t(FRAME_FLICK_DOWN), jump.Direction());
}

TEST_F(FramePadCursorTest, TheFlickTargetHasTheSmallestGapWithOverlapWorthATenth) {
    const Rect ref = {0, 0, 100, 100};
    struct Row {
        const char* what;
        std::vector<FramePadCandidate> candidates;
        // An index into candidates, or -1 when none will do.
        int32_t expected;
    };
    // The smallest gap minus a tenth of the overlap wins. In the second row that is 20 - 1 = 19
    // against 25 - 10 = 15, so the farther one is taken; in the third, 10 - 1 = 9 beats 15. For a
    // reference 100 wide the touching limit is 8.5, so an overlap of 8 passes and 9 doesn't.
    const std::vector<Row> rows = {
        {"nearer wins", {{{150, 0, 200, 100}, 0, false}, {{120, 0, 170, 100}, 0, false}}, 1},
        {"more overlap outweighs a gap up to a tenth of it",
         {{{120, 90, 170, 190}, 0, false}, {{125, 0, 175, 100}, 0, false}},
         1},
        {"but not beyond", {{{110, 90, 160, 190}, 0, false}, {{125, 0, 175, 100}, 0, false}}, 0},
        {"behind is skipped", {{{-100, 0, -50, 100}, 0, false}}, -1},
        {"no perpendicular overlap", {{{150, 100, 200, 200}, 0, false}}, -1},
        {"overlapping by less than 0.085 of the width counts as touching",
         {{{92, 0, 150, 100}, 0, false}},
         0},
        {"overlapping by more is rejected", {{{91, 0, 150, 100}, 0, false}}, -1},
        {"a margin reaches further", {{{150, 100, 200, 200}, 5, false}}, 0},
        {"a frame holding the reference is skipped", {{{-10, -10, 300, 300}, 0, false}}, -1},
        {"unless it answers flicks itself", {{{-10, -10, 300, 300}, 0, true}}, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.expected, FramePadChooseFlickTarget(FRAME_FLICK_RIGHT, ref, ref, row.candidates.data(),
                                                          uint32_t(row.candidates.size())))
            << row.what;
    }
    // The count of directions is one past the last valid one.
    EXPECT_ASSERT(FramePadChooseFlickTarget(FRAME_FLICK_DIRS, ref, ref, nullptr, 0),
                  "flickDir < FLICK_DIR_COUNT");
}

TEST_F(FramePadCursorTest, ADoubleClickIsASecondPressWithin400Ms) {
    for (const uint32_t gap : {399u, 400u}) {
        CFramePadClick click;
        EXPECT_FALSE(click.Press(10000));
        EXPECT_EQ(gap < 400, click.Press(10000 + gap)) << gap;
    }
    // A double click uses up both presses. The press at 1200 comes only 100 ms after the last but
    // starts a new pair, which 1300 completes, so 1350 starts over.
    CFramePadClick click;
    EXPECT_FALSE(click.Press(1000));
    EXPECT_TRUE(click.Press(1100));
    EXPECT_FALSE(click.Press(1200)) << "a double click leaves no click pending";
    EXPECT_TRUE(click.Press(1300));
    EXPECT_FALSE(click.Press(1350));
}

}  // namespace
