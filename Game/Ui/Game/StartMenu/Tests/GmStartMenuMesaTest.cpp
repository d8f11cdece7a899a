// The start menu and the joystick drawn on a GL ES device on llvmpipe: the menu rises from a button
// at the lower left and hangs from one at the upper right, its background toward the middle of the
// screen; the joystick's knob sits on the pad's rim when dragged beyond it.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace GmStartMenuMesaTestLocal {

constexpr uint32_t MENU_ART = 16921761;

class GmStartMenuMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // Whether any pixel of the rectangle (frame units) is of the colour.
    bool Shows(const Rect& r, uint32_t colour) {
        const Vec2 screen = FrameGetScreenRect();
        for (float y = std::max(r.y0, 0.0f) + 1; y < std::min(r.y1, screen.y); y += 2)
            for (float x = std::max(r.x0, 0.0f) + 1; x < std::min(r.x1, screen.x); x += 2)
                if ((AtPoint(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    }
};

TEST_F(GmStartMenuMesaTest, TheMenuOpensTowardTheMiddleFromEitherCorner) {
    Start(512, 256);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    // The rows ask the mission client, which lives in a property context: no map is entered.
    Testing::PropScope props;
    GmViewSetStartMenuAvailability([](uint32_t item) { return item == 3 || item == 12; });
    const uint32_t border = UiArt::CellColor(MENU_ART, 0);
    struct Case {
        const char* what;
        Vec2 at;
        bool above;
    } cases[] = {
        {"lower left", {10, 10}, true},
        {"upper right", {screen.x - 94, screen.y - 31}, false},
    };
    for (const Case& c : cases) {
        const HFrame button =
            FrameCreate(0, 0x20, GM_VIEW_CHILD_START_MENU, GmStartMenuButtonProc, nullptr, nullptr);
        FrameSetRect(button, c.at, {84, 21});
        DrawFrame();
        // Drawing leaves no property context current.
        PropContextSet(props.Context());
        GmStartMenuToggle(button);
        for (int i = 0; i < 4; ++i)
            DrawFrame();
        ASSERT_TRUE(FrameGetChild(button, 0)) << c.what;
        // A band above or below the button, as wide as the button.
        const Rect above = {c.at.x, c.at.y + 21, c.at.x + 84, c.at.y + 60};
        const Rect below = {c.at.x, c.at.y - 40, c.at.x + 84, c.at.y};
        EXPECT_EQ(c.above, Shows(above, border)) << c.what;
        EXPECT_EQ(!c.above, Shows(below, border)) << c.what;
        FrameDestroy(button);
        FrameRunQueuedDeletes();
    }
    GmViewSetStartMenuAvailability(nullptr);
}

TEST_F(GmStartMenuMesaTest, TheJoystickKnobSitsOnTheRimBeyondIt) {
    Start(256, 256);
    Background(0xFF000000);
    const float unit = FrameGetScreenRect().x / 256;
    const Vec2 press = {128 * unit, 128 * unit};
    GmJoystickCreate create = {press.x, press.y, nullptr};
    const HFrame stick = FrameCreate(0, 0, GM_JOYSTICK_CHILD, GmCtlVirtualJoystickProc, &create, nullptr);
    FrameSetRect(stick, {press.x - 30, press.y - 30}, {GM_JOYSTICK_SIZE, GM_JOYSTICK_SIZE});
    FrameMouseMsg move = {};
    move.x = 90;  // three radii to the right
    FrameSendMsg(stick, GM_JOYSTICK_MSG_ENABLE, &move, nullptr);
    for (int i = 0; i < 3; ++i)
        DrawFrame();
    // Along the middle row the knob is the brightest part: it begins 13 units inside the rim
    // and ends where the pad ends; the pad's middle is free of it.
    const uint32_t knob = AtPoint(press.x + 30 - 4, press.y) & 0xFF;
    const uint32_t pad = AtPoint(press.x, press.y) & 0xFF;
    EXPECT_GT(knob, pad + 64);
    // Two pixels either side of the knob's inner edge, as the frame's rectangles snap to pixels.
    EXPECT_EQ(knob, AtPoint(press.x + 30 - 13 + 2 * unit, press.y) & 0xFF);
    EXPECT_EQ(pad, AtPoint(press.x + 30 - 13 - 2 * unit, press.y) & 0xFF);
    EXPECT_EQ(0u, AtPoint(press.x - 40, press.y) & 0xFFFFFF) << "outside the pad";
    FrameDestroy(stick);
}

}  // namespace GmStartMenuMesaTestLocal
