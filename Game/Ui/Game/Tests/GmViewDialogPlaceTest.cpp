#include "Game/Ui/Game/GmViewDialogPlace.h"

#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <gtest/gtest.h>

namespace {

// A 1000 x 700 screen; a window of 300 x 200 that would open with its lower left corner at
// (400, 300).
constexpr Rect SCREEN = {0, 0, 1000, 700};
constexpr Vec2 SIZE = {300, 200};
constexpr Vec2 OWN = {400, 300};

TEST(GmViewDialogPlaceTest, AWindowTakesTheFreePlaceNearestItsOwn) {
    struct Case {
        const char* what;
        std::vector<Rect> shown;
        bool free;
        Vec2 place;
    } const cases[] = {
        {"nothing shown: its own place", {}, true, OWN},
        {"a window beside it, not under it: its own place", {{100, 300, 399, 500}}, true, OWN},
        // A window over the middle from y 250 to 450: the window goes above it, 2 units apart
        // (152 units away), nearer than below it (252 away) or beside it (352 away).
        {"a window under it: the nearest free place, above it", {{350, 250, 750, 450}}, true, {400, 452}},
        // The whole height taken in the middle: beside it, left or right.
        {"a column under it: to its side", {{350, 0, 750, 700}}, true, {48, 300}},
        {"the screen full: its own place, none free", {{0, 0, 1000, 700}}, false, OWN},
        // Two windows leave a strip 250 wide at the right: too narrow.
        {"room too narrow: none free", {{0, 0, 500, 700}, {500, 0, 750, 700}}, false, OWN},
    };
    for (const Case& c : cases) {
        Vec2 place = {-1, -1};
        EXPECT_EQ(c.free,
                  GmViewFindFreePlace(SIZE, OWN, SCREEN, c.shown.data(), uint32_t(c.shown.size()), 2, &place))
            << c.what;
        EXPECT_EQ(c.place.x, place.x) << c.what;
        EXPECT_EQ(c.place.y, place.y) << c.what;
        // Wherever it goes, it stays whole on the screen and covers none of them.
        if (c.free) {
            EXPECT_GE(place.x, SCREEN.x0) << c.what;
            EXPECT_LE(place.x + SIZE.x, SCREEN.x1) << c.what;
            EXPECT_GE(place.y, SCREEN.y0) << c.what;
            EXPECT_LE(place.y + SIZE.y, SCREEN.y1) << c.what;
            for (const Rect& r : c.shown)
                EXPECT_FALSE(place.x < r.x1 && r.x0 < place.x + SIZE.x && place.y < r.y1 &&
                             r.y0 < place.y + SIZE.y)
                    << c.what;
        }
    }
}

class GmViewDialogPlaceFrames : public FrameLayoutTest {};

// In the view, a window whose own place lies over a part of the heads-up display a person watches
// opens clear of it, whichever part it is: the compass as much as the skill bar, the health and
// energy bars and the chat. A part the view does not watch (the score chart) is no obstacle.
TEST_F(GmViewDialogPlaceFrames, AWindowOpensClearOfTheWatchedPartsOfTheDisplay) {
    const HFrame view = Child(m_root, 0, 0, 1000, 700);
    struct Case {
        const char* what;
        uint32_t code;
        bool avoided;
    } const cases[] = {
        {"the compass", 14, true},     {"the skill bar", 113, true}, {"the health bar", 121, true},
        {"the energy bar", 120, true}, {"the chat", 13, true},       {"the score chart", 112, false},
    };
    for (const Case& c : cases) {
        const HFrame part = Child(view, 350, 250, 400, 200, 0, c.code);
        const HFrame window = Make(view);
        FrameSubclass(window, GmViewDialogPlaceProc, 0);
        FrameSetRect(window, OWN, SIZE);
        FrameLayoutRun();
        const Rect w = FrameGetFrameRect(window), p = FrameGetFrameRect(part);
        const bool overlaps = w.x0 < p.x1 && p.x0 < w.x1 && w.y0 < p.y1 && p.y0 < w.y1;
        EXPECT_EQ(c.avoided, !overlaps) << c.what << ": window " << w << ", part " << p;
        EXPECT_EQ(SIZE.x, w.x1 - w.x0) << c.what;
        FrameDestroy(window);
        FrameDestroy(part);
        FrameLayoutRun();
    }
}

}  // namespace
