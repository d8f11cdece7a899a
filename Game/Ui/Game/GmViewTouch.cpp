// The game view's half of the touch layout: the camera swipe zone's taps and swipes, the virtual
// joystick's stick, the action cluster's buttons and the button strip's items.
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Touch/GmTouch.h"

namespace GmViewDetail {
namespace {

// Routes what the touch controls report into the view, camera and walking code. OnTouchNotify
// picks a handler by the child's code, and the handler returns true once it has consumed the
// notification. The swipe zone follows one finger at a time through the touchId in the view's
// state, where a negative value means no finger is held. The other controls keep no state here:
// the stick goes on to GmWalkSetStick, and the buttons become clicks, key presses or start-menu
// items.
constexpr uint32_t CHILD_SWIPE_ZONE = 12;
constexpr uint32_t CHILD_JOYSTICK = 84;
constexpr uint32_t NOTIFY_CLUSTER_WEAPON_SET = 7;
constexpr uint32_t NOTIFY_CLUSTER_KEY_ACTION = 8;
constexpr uint32_t NOTIFY_STRIP_ITEM = 7;

// The start-menu item behind each of the strip's buttons.
constexpr uint32_t STRIP_ITEMS[] = {1, 0, 15, 8, 9, 10, 4, 5, 6, 12, 3};

// A point of a child's client area in the view's.
Vec2 ToView(HFrame view, HFrame child, float x, float y) {
    // Goes through screen space: a child at (300, 200) in a view at (100, 50) turns its point (10,
    // 5) into (210, 155).
    const Rect c = FrameGetClientScreenRect(child);
    const Rect v = FrameGetClientScreenRect(view);
    return {x + c.x0 - v.x0, y + c.y0 - v.y0};
}

bool OnSwipeNotify(HFrame view, const FrameNotifyData& n) {
    State& s = View();
    const auto* record = static_cast<const GmSwipeRecord*>(n.data);
    if (!record)
        return false;
    const bool held = s.touchId >= 0 && uint32_t(s.touchId) == record->touchId;
    switch (n.notifyId) {
        // The first finger down is followed and later ones are consumed without effect. The mask
        // clears the top bit, so the stored id can't turn negative and read as no finger.
        case GM_SWIPE_NOTIFY_DOWN:
            if (s.touchId < 0)
                s.touchId = int32_t(record->touchId & 0x7FFFFFFF);
            return true;
        case GM_SWIPE_NOTIFY_TAP:
            if (!held)
                return true;
            GmViewWorldClick(view, ToView(view, n.childId, record->x, record->y), 0);
            // Clearing the left button and its press time leaves no press behind that GmWalkUpdate
            // could later turn into a hold walk.
            if (!s.observing) {
                GmWalkLeftButtonUp();
                GmWalkSetMouseButtons(1u << (record->touchId & 31), 0);
            }
            s.touchId = -1;
            return true;
        case GM_SWIPE_NOTIFY_DRAG:
            GmCamSetModeRequest(GMCAM_REQUEST_POINTER, 1);
            return true;
        case GM_SWIPE_NOTIFY_DELTA:
            if (held)
                GmCamInput(GMCAM_INPUT_ROTATE, Vec2{record->x, record->y});
            return true;
        case GM_SWIPE_NOTIFY_RELEASE:
            // The swipe is over: the camera leaves its drag mode with the finger. Another finger's
            // release leaves the held one followed.
            if (held) {
                GmCamSetModeRequest(GMCAM_REQUEST_POINTER, 0);
                s.touchId = -1;
            }
            return true;
        default:
            return false;
    }
}

bool OnJoystickNotify(HFrame view, const FrameNotifyData& n) {
    if (n.notifyId == GM_JOYSTICK_NOTIFY_MOVE && n.data) {
        const auto& output = *static_cast<const GmJoystickOutput*>(n.data);
        GmViewCloseDialogs(view);
        GmWalkSetStick(Vec2{output.x, output.y});
        return true;
    }
    if (n.notifyId == GM_JOYSTICK_NOTIFY_ACTIVE) {
        // Null data marks the stick's release. Zeroing the stick lets the next walking update see
        // it at rest, face the camera and stop.
        if (!n.data)
            GmWalkSetStick(Vec2{0, 0});
        return true;
    }
    return false;
}

bool OnClusterNotify(HFrame view, const FrameNotifyData& n) {
    if (n.notifyId == NOTIFY_CLUSTER_WEAPON_SET) {
        GmViewClickAgent(AvGetTarget(), 0, 0);
        return true;
    }
    if (n.notifyId == NOTIFY_CLUSTER_KEY_ACTION) {
        // The data pointer carries the key code itself. Down and up follow at once, so a button
        // never leaves a key held.
        const FrameKeyMsg key = {uint32_t(reinterpret_cast<uintptr_t>(n.data)), 0, 0};
        GmViewKeyDown(view, key);
        GmViewKeyUp(view, key);
        return true;
    }
    return false;
}

bool OnStripNotify(HFrame view, const FrameNotifyData& n) {
    if (n.notifyId != NOTIFY_STRIP_ITEM)
        return false;
    // The data pointer carries the button's index, so button 2 runs item 15. An index past the
    // table is left unhandled.
    const auto button = uintptr_t(n.data);
    if (button >= sizeof(STRIP_ITEMS) / sizeof(STRIP_ITEMS[0]))
        return false;
    GmViewRunStartMenuItem(view, STRIP_ITEMS[button]);
    return true;
}

}  // namespace

bool OnTouchNotify(HFrame view, const FrameNotifyData& n) {
    switch (n.childCode) {
        case CHILD_SWIPE_ZONE:
            return OnSwipeNotify(view, n);
        case CHILD_JOYSTICK:
            return OnJoystickNotify(view, n);
        case CHILD_ACTION_CLUSTER:
            return OnClusterNotify(view, n);
        case CHILD_BUTTON_STRIP:
            return OnStripNotify(view, n);
        default:
            return false;
    }
}

}  // namespace GmViewDetail
