// The camera swipe zone: an invisible control of the touch layout that follows one finger and
// tells the game view whether it tapped (a click at its start point) or swiped (camera turns).
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/Touch/GmTouch.h"

namespace {

// Follows a finger from touch down to up or cancel and reports its course: down, then either a
// tap, or a drag followed by scaled deltas and a release. The frame procedure hands the messages
// to small handlers that share one SwipeZoneObj per frame, made on create and freed on destroy. In
// it touchId says which finger is owned, and press.state which phase it is in: 1 while it can
// still end as a tap, 2 while its moves turn into deltas. The configure and scale messages change
// the factors those deltas are computed with.
struct SwipeZoneObj {
    // The finger being followed, -1 for none. The 64-bit type keeps an unsigned 32-bit touch index
    // from ever matching -1.
    int64_t touchId = -1;
    CtlPress press = {};
    Vec2 last = {};
    CtlPanSettings pan = {};
    CtlPan delta = {};
    // Factors on the pan's scaled delta: with the defaults a delta of (3, 3) is reported as (24,
    // 12).
    float scaleX = 8.0f;
    float scaleY = 4.0f;
};

// x and y are a point for every code except GM_SWIPE_NOTIFY_DELTA, where they are a scaled
// movement. The record is a local, so a receiver has to copy what it wants to keep.
void NotifySwipe(HFrame frame, uint32_t code, uint32_t touchId, float x, float y) {
    GmSwipeRecord record = {touchId, x, y};
    FrameNotify(frame, code, &record, nullptr);
}

// Returns 1 when the touch is taken and 0 when it is refused; the procedure passes that on as its
// own result.
uint32_t OnSwipeTouchDown(HFrame frame, SwipeZoneObj& zone, const FrameTouchMsg& touch) {
    // One finger at a time; a record that another part of the frame system marked is not ours.
    if (zone.touchId >= 0 || touch.bubbled != 0)
        return 0;
    zone.touchId = touch.index;
    const Vec2 point = {touch.x, touch.y};
    CtlPressBegin(&zone.press, touch.index, point);
    // The pan starts at the down point although it is not fed until press.state is 2; moves before
    // that leave zone.delta alone.
    CtlPanBegin(&zone.delta, point);
    zone.last = point;
    NotifySwipe(frame, GM_SWIPE_NOTIFY_DOWN, touch.index, touch.x, touch.y);
    return 1;
}

void OnSwipeTouchMove(HFrame frame, SwipeZoneObj& zone, const FrameTouchMsg& touch) {
    if (zone.touchId != int64_t(touch.index))
        return;
    const Vec2 point = {touch.x, touch.y};
    if (zone.press.state == 1) {
        // The move that ends the tap phase reports the drag and no delta; deltas begin with the
        // next move.
        if (CtlPressMove(&zone.press, point)) {
            NotifySwipe(frame, GM_SWIPE_NOTIFY_DRAG, touch.index, touch.x, touch.y);
            zone.last = point;
        }
        return;
    }
    if (zone.press.state != 2)
        return;
    CtlPanMove(&zone.delta, zone.pan, point);
    NotifySwipe(frame, GM_SWIPE_NOTIFY_DELTA, touch.index, zone.delta.scaledDeltaX * zone.scaleX,
                zone.delta.scaledDeltaY * zone.scaleY);
    zone.last = point;
}

// A finger resting still sends no moves, so a long hold is noticed here and becomes a drag from
// the start point. The state check keeps a touch that already left the tap phase from being
// reported twice.
void OnSwipeUpdate(HFrame frame, SwipeZoneObj& zone, const FrameUpdateMsg& update) {
    if (zone.touchId < 0 || zone.press.state != 1)
        return;
    if (CtlPressHold(&zone.press, update.smoothed)) {
        NotifySwipe(frame, GM_SWIPE_NOTIFY_DRAG, uint32_t(zone.touchId), zone.press.startX,
                    zone.press.startY);
        zone.last = {zone.press.startX, zone.press.startY};
    }
}

void OnSwipeTouchEnd(HFrame frame, SwipeZoneObj& zone, const FrameTouchMsg& touch) {
    if (zone.touchId != int64_t(touch.index))
        return;
    // Tap and release both carry the point where the finger went down, not where it was lifted.
    if (zone.press.state == 1)
        NotifySwipe(frame, GM_SWIPE_NOTIFY_TAP, touch.index, zone.press.startX, zone.press.startY);
    else if (zone.press.state == 2)
        NotifySwipe(frame, GM_SWIPE_NOTIFY_RELEASE, touch.index, zone.press.startX, zone.press.startY);
    CtlPressReset(&zone.press);
    CtlPanReset(&zone.delta);
    // Giving up the finger comes last, after the notification, and lets the next touch down be
    // accepted.
    zone.touchId = -1;
}

}  // namespace

uint32_t GmCameraSwipeZoneProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmCtlObjNew<SwipeZoneObj>(hdr, "!*hdr.param");
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            FrameSetTouchFlags(hdr.frameId, FRAME_TOUCH_ACCEPT, 0);
            // The hold check in OnSwipeUpdate runs from this message.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SwipeZoneObj>(hdr);
            break;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, msg->height};
            return 0;
        }
        case FRAME_MSG_TOUCH_DOWN:
            return OnSwipeTouchDown(hdr.frameId, *GmCtlObjOf<SwipeZoneObj>(hdr),
                                    *static_cast<const FrameTouchMsg*>(data));
        case FRAME_MSG_TOUCH_MOVE:
            OnSwipeTouchMove(hdr.frameId, *GmCtlObjOf<SwipeZoneObj>(hdr),
                             *static_cast<const FrameTouchMsg*>(data));
            return 0;
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_CANCEL:
            OnSwipeTouchEnd(hdr.frameId, *GmCtlObjOf<SwipeZoneObj>(hdr),
                            *static_cast<const FrameTouchMsg*>(data));
            return 0;
        case FRAME_MSG_UPDATE:
            OnSwipeUpdate(hdr.frameId, *GmCtlObjOf<SwipeZoneObj>(hdr),
                          *static_cast<const FrameUpdateMsg*>(data));
            return 0;
        // Both messages carry a GmSwipeConfig. The scales message ignores its pan part: it keeps
        // the current pan settings but switches useDensity off.
        case GM_SWIPE_MSG_CONFIGURE:
        case GM_SWIPE_MSG_SCALES: {
            SwipeZoneObj& zone = *GmCtlObjOf<SwipeZoneObj>(hdr);
            const auto& config = *static_cast<const GmSwipeConfig*>(data);
            if (hdr.msgId == GM_SWIPE_MSG_CONFIGURE)
                zone.pan = config.pan;
            else
                zone.pan.useDensity = 0;
            zone.scaleX = config.scaleX;
            zone.scaleY = config.scaleY;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void GmCameraSwipeZoneConfigure(HFrame zone, const CtlPanSettings& pan, float scaleX, float scaleY) {
    GmSwipeConfig config = {pan, scaleX, scaleY};
    FrameSendMsg(zone, GM_SWIPE_MSG_CONFIGURE, &config, nullptr);
}
