/*
 * Checks the map camera: the zoom range, the conversion from screen to map, the drop bounds, and
 * when the view recentres on a moving position. The zoom is shared state outside any object, while
 * following keeps its last position and a hold time between steps, so the order of the Step calls
 * matters.
 */
#include "Game/Ui/Game/Map/GmMapCamera.h"
#include "Testing/Testing.h"

#include <cmath>

namespace {

TEST(GmMapCamera, ZoomStaysInRange) {
    // The zoom outlives the test, so it is put back at the end.
    const float before = GmMapZoomGet();
    struct Case {
        float set, expected;
    } cases[] = {{2.0f, 2.0f},      {0.2f, 1.0f}, {9.0f, 3.5f}, {INFINITY, 3.5f},
                 {-INFINITY, 1.0f}, {NAN, 1.0f},  {3.5f, 3.5f}};
    for (const Case& c : cases) {
        GmMapZoomSet(c.set);
        EXPECT_FLOAT_EQ(c.expected, GmMapZoomGet()) << c.set;
    }
    GmMapZoomSet(1.0f);
    GmMapZoomSet(GmMapZoomGet() + GmMapZoomFromWheel(120));
    EXPECT_FLOAT_EQ(1.5f, GmMapZoomGet());
    // The clamp at 1 means this proves a drop of at least 0.5, not its exact size.
    GmMapZoomSet(GmMapZoomGet() + GmMapZoomFromDrag(-4));
    EXPECT_FLOAT_EQ(1.0f, GmMapZoomGet());
    GmMapZoomSet(before);
}

TEST(GmMapCamera, ScreenToMapAndDrops) {
    // Half of 400 over zoom 2 is 100 to the right; half of 300 over 2 is 75 down.
    const Vec2 p = GmMapScreenToMap({1, -1}, 400, 300, 2, {1000, 500});
    EXPECT_FLOAT_EQ(1100, p.x);
    EXPECT_FLOAT_EQ(575, p.y);  // map y grows downward
    const Rect map = {-100, -100, 100, 100};
    struct Case {
        Vec2 pos;
        bool inside;
    } cases[] = {{{-100, -100}, true}, {{99.9f, 99.9f}, true}, {{100, 0}, false},
                 {{0, 100}, false},    {{NAN, 0}, false},      {{-INFINITY, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, GmMapDropInside(map, c.pos)) << c.pos.x << "," << c.pos.y;
}

TEST(GmMapCamera, FollowHoldsAfterADrag) {
    GmMapFollow f({0, 0});
    const Vec2 c = {0, 0};
    EXPECT_FALSE(f.Step({0.01f, 0.01f}, 0.1f, false, false, c, 100, 100));  // 0.0002: not moved
    EXPECT_TRUE(f.Step({1, 0}, 0.1f, false, false, c, 100, 100));
    EXPECT_FALSE(f.Step({2, 0}, 0.1f, true, false, c, 100, 100));  // dragging: hold 1 s
    EXPECT_FLOAT_EQ(1.0f, f.Hold());
    // The position moves in these steps too, so the hold alone keeps them false: 1 - 0.5 - 0.25 -
    // 0.25 = 0.
    EXPECT_FALSE(f.Step({3, 0}, 0.5f, false, false, c, 100, 100));
    EXPECT_FALSE(f.Step({4, 0}, 0.25f, false, false, c, 100, 100));
    EXPECT_TRUE(f.Step({5, 0}, 0.25f, false, false, c, 100, 100));  // hold exactly 0 again
    EXPECT_FLOAT_EQ(0.0f, f.Hold());
}

TEST(GmMapCamera, ObserverKeepsStillInsideTheBox) {
    GmMapFollow f({0, 0});
    const Vec2 c = {0, 0};
    // 200 x 100 visible: margin 12.5, box x in (-87.5, 87.5), y in (-37.5, 37.5), strict.
    struct Step {
        Vec2 p;
        bool recentre;
    } steps[] = {{{80, 30}, false}, {{87.5f, 0}, true}, {{0, -37.5f}, true}, {{-87.4f, 37.4f}, false}};
    for (const Step& s : steps)
        EXPECT_EQ(s.recentre, f.Step(s.p, 0.1f, false, true, c, 200, 100)) << s.p.x << "," << s.p.y;
    // Dragging while observing holds six seconds even without movement.
    EXPECT_FALSE(f.Step({-87.4f, 37.4f}, 0.1f, true, true, c, 200, 100));
    EXPECT_FLOAT_EQ(6.0f, f.Hold());
    // In float, 6 - 5.9 leaves slightly less than 0.1, so the next step ends the hold.
    EXPECT_FALSE(f.Step({500, 500}, 5.9f, false, true, c, 200, 100));
    EXPECT_TRUE(f.Step({500, 500}, 0.1f, false, true, c, 200, 100));
}

}  // namespace
