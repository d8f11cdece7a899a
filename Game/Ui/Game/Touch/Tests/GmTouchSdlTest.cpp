// The swipe zone and the virtual joystick under real fingers: touch events pushed through SDL2 reach
// them through the window-message adapter and the frame system's touch dispatch; the knob's
// response is a table over the movement.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Game/Ui/Tests/UiSdlFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GmTouchSdlTestLocal {

// What the parent heard: the child's code, the notification and the record's words.
struct Heard {
    uint32_t child;
    uint32_t code;
    uint32_t id;
    float x;
    float y;
};
std::vector<Heard> s_touchHeard;

uint32_t ParentProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        if (n.childCode == 12 && n.notifyId >= GM_SWIPE_NOTIFY_DOWN) {
            const auto& r = *static_cast<const GmSwipeRecord*>(n.data);
            s_touchHeard.push_back({n.childCode, n.notifyId, r.touchId, r.x, r.y});
        } else if (n.childCode == 84 && n.notifyId == GM_JOYSTICK_NOTIFY_MOVE) {
            const auto& o = *static_cast<const GmJoystickOutput*>(n.data);
            s_touchHeard.push_back({n.childCode, n.notifyId, 0, o.nx, o.ny});
        } else if (n.childCode == 95 && n.notifyId == GM_MOBILE_STRIP_NOTIFY_ITEM) {
            s_touchHeard.push_back(
                {n.childCode, n.notifyId, uint32_t(reinterpret_cast<uintptr_t>(n.data)), 0, 0});
        } else if (n.childCode == 84 && n.notifyId == GM_JOYSTICK_NOTIFY_ACTIVE) {
            s_touchHeard.push_back(
                {n.childCode, n.notifyId, uint32_t(reinterpret_cast<uintptr_t>(n.data)), 0, 0});
        }
    }
    return FrameDefProc(hdr, data, out);
}

class GmTouchSdlTest : public UiTesting::UiSdlTest {
protected:
    GmTouchSdlTest() : UiSdlTest("touch") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        s_touchHeard.clear();
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, nullptr, nullptr);
        FrameInputTesting::s_rects[Frame::FromId(m_parent)] = {0, 0, 1000, 500};
        FrameSetMouseFlags(m_parent, 0, 0xFFFFFFFFu);
        // A drag begins 20 units from the start, a hold after half a second.
        CtlUtilsSetPressParams(0.5f, 20.0f);
    }
    void TearDown() override {
        CtlUtilsSetPressParams(0.0f, 0.0f);
        UiSdlTest::TearDown();
    }
    HFrame Place(uint32_t code, FrameProc proc, void* param, const Rect& rect) {
        const HFrame frame = FrameCreate(m_parent, 0, code, proc, param, nullptr);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameInputTesting::s_rects[Frame::FromId(frame)] = rect;
        FrameInputTesting::s_order.push_back(frame);
        return frame;
    }
    // A finger at UI units (x, y up) of the 1000 x 500 screen over the 320 x 240 window.
    void Finger(uint32_t type, int64_t finger, float x, float y) {
        SDL_Event e = {};
        e.type = type;
        e.tfinger.windowID = m_id;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x / 1000.0f;
        e.tfinger.y = 1.0f - y / 500.0f;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        Pump();
    }
    // Frame-system messages, which FrameSendMsg leaves to the frame system.
    static uint32_t System(HFrame frame, uint32_t msg, void* data) {
        return FrameSendInternal(Frame::FromId(frame), msg, data, nullptr);
    }
    static Vec2 Where(HFrame frame) {
        FrameLayoutRun();
        Vec2 pos;
        FrameGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
        return pos;
    }
    HFrame m_parent = 0;
};

// Fingers go down on whole pixels: 100 units across are 32 pixels, 50 up are 24.
TEST_F(GmTouchSdlTest, SwipeZoneTellsATapFromASwipeAndFollowsOneFinger) {
    const HFrame zone = Place(12, GmCameraSwipeZoneProc, nullptr, {0, 0, 1000, 500});
    Finger(SDL_FINGERDOWN, 5, 300, 200);
    Finger(SDL_FINGERUP, 5, 300, 200);
    ASSERT_EQ(2u, s_touchHeard.size());
    EXPECT_EQ(GM_SWIPE_NOTIFY_DOWN, s_touchHeard[0].code);
    EXPECT_EQ(GM_SWIPE_NOTIFY_TAP, s_touchHeard[1].code);
    EXPECT_EQ(s_touchHeard[0].id, s_touchHeard[1].id);
    EXPECT_FLOAT_EQ(s_touchHeard[0].x, s_touchHeard[1].x);
    EXPECT_FLOAT_EQ(s_touchHeard[0].y, s_touchHeard[1].y);
    EXPECT_FLOAT_EQ(300, s_touchHeard[1].x);
    EXPECT_NEAR(200, s_touchHeard[1].y, 2.1f);  // one pixel row

    // A swipe: the drag begins at the point that passed the distance, and the first delta carries
    // the whole way from the start times the scales (8, 4).
    s_touchHeard.clear();
    Finger(SDL_FINGERDOWN, 6, 300, 200);
    Finger(SDL_FINGERDOWN, 7, 600, 300);  // a second finger is not taken
    Finger(SDL_FINGERMOTION, 6, 400, 250);
    Finger(SDL_FINGERMOTION, 7, 700, 300);
    Finger(SDL_FINGERMOTION, 6, 500, 300);
    Finger(SDL_FINGERMOTION, 6, 600, 300);
    Finger(SDL_FINGERUP, 7, 700, 300);
    Finger(SDL_FINGERUP, 6, 600, 300);
    ASSERT_EQ(5u, s_touchHeard.size());
    const uint32_t id = s_touchHeard[0].id;
    for (const Heard& h : s_touchHeard)
        EXPECT_EQ(id, h.id) << "only the first finger is followed";
    EXPECT_EQ(GM_SWIPE_NOTIFY_DRAG, s_touchHeard[1].code);
    EXPECT_FLOAT_EQ(400, s_touchHeard[1].x);
    EXPECT_EQ(GM_SWIPE_NOTIFY_DELTA, s_touchHeard[2].code);
    EXPECT_FLOAT_EQ(200 * 8.0f, s_touchHeard[2].x);
    EXPECT_FLOAT_EQ(100 * 4.0f, s_touchHeard[2].y);
    EXPECT_FLOAT_EQ(100 * 8.0f, s_touchHeard[3].x);
    EXPECT_FLOAT_EQ(0.0f, s_touchHeard[3].y);
    EXPECT_EQ(GM_SWIPE_NOTIFY_RELEASE, s_touchHeard[4].code);
    EXPECT_FLOAT_EQ(300, s_touchHeard[4].x);
    FrameDestroy(zone);
}

// A finger held still drags from its start point; the new scales hold from then on; a cancel
// ends the touch like a lift; a record marked by the frame system (its sixth word) is not taken.
TEST_F(GmTouchSdlTest, SwipeZoneHoldCancelAndMarkedTouches) {
    const HFrame zone = Place(12, GmCameraSwipeZoneProc, nullptr, {0, 0, 1000, 500});
    GmCameraSwipeZoneConfigure(zone, CtlPanSettings{INFINITY, 0, 0, 0, 0, 0}, 1000.0f, 500.0f);
    Finger(SDL_FINGERDOWN, 5, 300, 200);
    FrameUpdateMsg tick = {0.3f, 0.3f};
    System(zone, FRAME_MSG_UPDATE, &tick);
    EXPECT_EQ(1u, s_touchHeard.size()) << "not held long enough";
    System(zone, FRAME_MSG_UPDATE, &tick);
    ASSERT_EQ(2u, s_touchHeard.size());
    EXPECT_EQ(GM_SWIPE_NOTIFY_DRAG, s_touchHeard[1].code);
    EXPECT_FLOAT_EQ(s_touchHeard[0].x, s_touchHeard[1].x);
    EXPECT_FLOAT_EQ(s_touchHeard[0].y, s_touchHeard[1].y);
    Finger(SDL_FINGERMOTION, 5, 400, 200);
    ASSERT_EQ(3u, s_touchHeard.size());
    EXPECT_FLOAT_EQ(100 * 1000.0f, s_touchHeard[2].x);
    FrameTouchMsg cancel = {s_touchHeard[0].id, 0, 400, 200, 0, 0, 0};
    System(zone, FRAME_MSG_TOUCH_CANCEL, &cancel);
    ASSERT_EQ(4u, s_touchHeard.size());
    EXPECT_EQ(GM_SWIPE_NOTIFY_RELEASE, s_touchHeard[3].code);

    FrameTouchMsg marked = {9, 0, 10, 10, 1, 1, 0};
    EXPECT_EQ(0u, System(zone, FRAME_MSG_TOUCH_DOWN, &marked));
    marked.bubbled = 0;
    EXPECT_EQ(1u, System(zone, FRAME_MSG_TOUCH_DOWN, &marked));
    FrameDestroy(zone);
}

TEST_F(GmTouchSdlTest, JoystickAppearsUnderTheFingerAndFollowsIt) {
    GmJoystickResponse response = {1, 3.0f};
    const HFrame region = Place(84, GmCtlVirtualJoystickRegionProc, &response, {0, 0, 500, 500});
    Finger(SDL_FINGERDOWN, 5, 200, 100);
    const HFrame stick = FrameGetChild(region, GM_JOYSTICK_CHILD);
    ASSERT_TRUE(stick);
    Vec2 pos = Where(stick);
    EXPECT_FLOAT_EQ(170, pos.x);
    EXPECT_NEAR(70, pos.y, 2.1f);  // one pixel row
    Vec2 size;
    FrameGetGeometry(stick, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(60, size.x);
    ASSERT_EQ(1u, s_touchHeard.size());
    EXPECT_EQ(1u, s_touchHeard[0].id) << "active";

    // A straight slide to the side moves the knob; far beyond the pad it stays on the rim.
    Finger(SDL_FINGERMOTION, 5, 300, 100);
    Finger(SDL_FINGERDOWN, 6, 400, 400);  // a second finger is ignored
    Finger(SDL_FINGERUP, 6, 400, 400);
    ASSERT_EQ(2u, s_touchHeard.size());
    EXPECT_FLOAT_EQ(1.0f, s_touchHeard[1].x);
    EXPECT_FLOAT_EQ(0.0f, s_touchHeard[1].y);
    EXPECT_TRUE(FrameGetChild(region, GM_JOYSTICK_CHILD));
    Finger(SDL_FINGERUP, 5, 300, 100);
    EXPECT_FALSE(FrameGetChild(region, GM_JOYSTICK_CHILD));
    ASSERT_EQ(3u, s_touchHeard.size());
    EXPECT_EQ(GM_JOYSTICK_NOTIFY_ACTIVE, s_touchHeard[2].code);
    EXPECT_EQ(0u, s_touchHeard[2].id);

    // A new gesture starts centred where it begins.
    Finger(SDL_FINGERDOWN, 7, 400, 300);
    EXPECT_FLOAT_EQ(370, Where(FrameGetChild(region, GM_JOYSTICK_CHILD)).x);
    Finger(SDL_FINGERUP, 7, 400, 300);
    FrameDestroy(region);
}

TEST_F(GmTouchSdlTest, JoystickTakesMousePressesOnlyWhileEnabled) {
    const HFrame region = Place(84, GmCtlVirtualJoystickRegionProc, nullptr, {0, 0, 500, 500});
    FrameMouseMsg press = {};
    press.x = 100;
    press.y = 100;
    EXPECT_EQ(0u, FrameGetMouseFlags(region));
    GmCtlVirtualJoystickSend(region, 1);
    EXPECT_EQ(7u, FrameGetMouseFlags(region));
    System(region, FRAME_MSG_MOUSE_DOWN, &press);
    ASSERT_TRUE(FrameGetChild(region, GM_JOYSTICK_CHILD));
    FrameMouseMsg delta = {};
    delta.y = 15;
    System(region, FRAME_MSG_MOUSE_DELTA, &delta);
    ASSERT_EQ(2u, s_touchHeard.size());
    EXPECT_FLOAT_EQ(0.5f, s_touchHeard[1].y);
    System(region, FRAME_MSG_MOUSE_UP, &press);
    EXPECT_FALSE(FrameGetChild(region, GM_JOYSTICK_CHILD));
    GmCtlVirtualJoystickSend(region, 0);
    EXPECT_EQ(0u, FrameGetMouseFlags(region));
    FrameDestroy(region);
}

// The knob's offset accumulates unclamped; the knob is clamped to the rim; mode 1 answers
// knob x length^exponent, a dead centre nothing.
TEST(GmJoystickMove, ResponseOverTheMovement) {
    struct Case {
        const char* what;
        float moves[3][2];
        GmJoystickResponse response;
        GmJoystickOutput expected;
    } cases[] = {
        {"half deflection", {{15, 0}, {0, 0}, {0, 0}}, {1, 3.0f}, {0.5f, 0, 0.0625f, 0}},
        {"downward half", {{0, -15}, {0, 0}, {0, 0}}, {1, 3.0f}, {0, -0.5f, 0, -0.0625f}},
        {"beyond the rim", {{90, 0}, {0, 0}, {0, 0}}, {1, 3.0f}, {1, 0, 1, 0}},
        {"back from beyond stays on the rim", {{90, 0}, {-45, 0}, {0, 0}}, {1, 3.0f}, {1, 0, 1, 0}},
        {"back inside leaves it", {{90, 0}, {-75, 0}, {0, 0}}, {1, 3.0f}, {0.5f, 0, 0.0625f, 0}},
        {"other modes answer the knob", {{15, 0}, {0, 0}, {0, 0}}, {0, 3.0f}, {0.5f, 0, 0.5f, 0}},
        {"dead centre", {{0.0001f, 0}, {0, 0}, {0, 0}}, {1, 3.0f}, {0.0001f / 30, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float offset[2] = {0, 0};
        GmJoystickOutput out = {};
        for (const auto& m : c.moves)
            GmJoystickMove(offset, m[0], m[1], c.response, &out);
        EXPECT_NEAR(c.expected.nx, out.nx, 1e-6f) << c.what;
        EXPECT_NEAR(c.expected.ny, out.ny, 1e-6f) << c.what;
        EXPECT_NEAR(c.expected.x, out.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.expected.y, out.y, 1e-6f) << c.what;
    }
}

// The button strip under a real mouse: a click on the main button unfolds the items, a click on
// an item tells the parent its value, a second click on the main button folds them again.
TEST_F(GmTouchSdlTest, TheStripUnfoldsAndTellsAnItemUnderTheMouse) {
    // Images without art: the strip only needs a list to hand its buttons.
    const HFrameImageList images = FrameImageListCreate(17, 7, 0, {64, 64}, 12);
    const GmMobileStripItem items[2] = {{30, images, 1}, {31, images, 2}};
    GmMobileStripCreate create = {0, images, 0, items, 2};
    const HFrame strip = Place(95, GmMobileButtonStripProc, &create, {0, 0, 400, 50});
    FrameImageListClose(images);
    // The buttons where the strip lays them out: the main one 50 square, the items 45 square after it.
    const Rect rects[3] = {{0, 0, 50, 50}, {50, 2.5f, 95, 47.5f}, {95, 2.5f, 140, 47.5f}};
    for (uint32_t k = 0; k < 3; ++k) {
        const HFrame button = FrameGetChild(strip, k);
        ASSERT_TRUE(button);
        FrameInputTesting::s_rects[Frame::FromId(button)] = rects[k];
        FrameInputTesting::s_order.push_back(button);
    }
    // Window pixels of UI units (x, y up) of the 1000 x 500 screen over the 320 x 240 window.
    auto click = [&](float x, float y) {
        const int32_t px = int32_t(x * 320 / 1000), py = int32_t(240 - y * 240 / 500);
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, px, py));
        Pump();
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, true, px, py));
        Pump();
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, false, px, py));
        Pump();
    };
    EXPECT_FALSE(FrameIsShown(FrameGetChild(strip, 2)));
    click(25, 25);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(strip, 2)));
    click(117, 25);
    ASSERT_EQ(1u, s_touchHeard.size());
    EXPECT_EQ(31u, s_touchHeard[0].id);
    click(25, 25);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(strip, 2)));
    FrameDestroy(strip);
}

}  // namespace GmTouchSdlTestLocal
