// The touch part: touches owned by the frames that accept them, bubbling to accepting ancestors,
// and the primary touch driving the emulated mouse.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"

#include <cmath>

namespace FrTouchDetail {

// Bounds the shift 1u << index on a 32-bit mask; a larger index would make that shift undefined.
constexpr uint32_t TOUCH_INDICES = 32;
constexpr uint32_t DOUBLE_TAP_MS = 500;
constexpr int32_t NO_TOUCH = -1;

// Ties a touch to the frame that owns it. FrameTouchDown refuses an index that already has a node,
// so lookups by index can stop at the first match.
struct TouchNode {
    uint32_t index;
    uint32_t bubbled;
    HFrame frame;
};

TArray<TouchNode> s_nodes;  // in the order touches began
// The touch that drives the emulated mouse. It is independent of s_nodes: a primary touch may have
// no owner, and an owned touch need not be primary.
int32_t s_primary = NO_TOUCH;
bool s_relative;
// The primary touch's last position, in the units of the incoming touch. It is the base for
// relative motion and the point where the emulated press is released.
Vec2 s_lastPrimary;
int32_t s_lastDownIndex = NO_TOUCH;
uint32_t s_lastDownMs;
float s_motionScale = 1.0f;
bool s_loggedIndex;

// Handlers can destroy frames, so this code holds ids across messages and tests them here before
// turning them back into pointers.
bool Live(HFrame id) {
    return id && Validate(id);
}

// Indices come from the platform; a frame's touch mask holds only 32 of them.
bool IndexUsable(uint32_t index) {
    if (index < TOUCH_INDICES)
        return true;
    if (!s_loggedIndex)
        LogMsg(LOG_ERROR, "Frame: touch index %u out of range, touch dropped", index);
    s_loggedIndex = true;
    return false;
}

int32_t FindNode(uint32_t index) {
    for (uint32_t i = 0; i < s_nodes.Count(); ++i) {
        if (s_nodes[i].index == index)
            return int32_t(i);
    }
    return -1;
}

// Sends one touch message and keeps the ownership state in step. The node and mask change before
// the message, so the handler sees the new state: a frame holding touch 0 (mask 1) that gets touch
// 3 reads 9, and when touch 0 lifts it reads 8. The id must be live on entry.
void Send(HFrame id, uint32_t msgId, uint32_t index, float x, float y, uint32_t value, uint32_t bubbled,
          uint32_t* handled) {
    Frame* frame = Frame::FromId(id);
    const uint32_t bit = 1u << index;
    if (msgId == FRAME_MSG_TOUCH_DOWN) {
        s_nodes.Add({index, bubbled, id});
        frame->touchState |= bit;
    } else if (msgId == FRAME_MSG_TOUCH_UP || msgId == FRAME_MSG_TOUCH_CANCEL) {
        ASSERT((frame->touchState & bit) && "m_touchState & (1 << evt.index)");
        frame->touchState &= ~bit;
    }
    FrameTouchMsg msg = {index, 0, 0, 0, value, bubbled, frame->touchState};
    // A position that is not finite, such as the NAN from StateHook, leaves x and y at 0.
    if (std::isfinite(x) && std::isfinite(y)) {
        const Vec2 point = FrameClientPoint(frame, x, y);
        msg.x = point.x;
        msg.y = point.y;
    }
    FrameSendInternal(frame, msgId, &msg, handled);
    // The down handler may have destroyed its own frame, and the notification needs it alive.
    if (msgId == FRAME_MSG_TOUCH_DOWN && Live(id))
        FrameNotifyInternal(frame, FRAME_NOTIFY_TOUCH_DOWN, &msg, handled);
}

bool TakesAnother(const Frame* frame) {
    return !frame->touchState || (frame->touchFlags & FRAME_TOUCH_MULTI);
}

// Scales the touch position by the screen's size in UI units before testing. The element is zeroed
// first, so the caller can read it even when nothing is hit.
Frame* HitTest(float x, float y, uint32_t mouseMask, uint32_t* element) {
    *element = 0;
    if (!std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    const Vec2 screen = FrameScreenUnits();
    return FrameHitTestTouch({x * screen.x, y * screen.y}, FRAME_TOUCH_ACCEPT, mouseMask, element);
}

void EndPrimary() {
    s_primary = NO_TOUCH;
    s_relative = false;
}

void End(uint32_t index, float x, float y, bool cancel) {
    if (!IndexUsable(index))
        return;
    const int32_t at = FindNode(index);
    if (at >= 0) {
        // Copied out and deleted before the message, so a handler that looks at the touches no
        // longer finds this one.
        const TouchNode node = s_nodes[uint32_t(at)];
        s_nodes.DeleteOrdered(uint32_t(at));
        if (Live(node.frame))
            Send(node.frame, cancel ? FRAME_MSG_TOUCH_CANCEL : FRAME_MSG_TOUCH_UP, index, x, y, 0,
                 node.bubbled, nullptr);
    }
    if (s_primary == int32_t(index)) {
        // The primary is forgotten before the release is sent, so a handler that calls
        // FrameTouchEndPrimary for this touch does not cause a second release.
        EndPrimary();
        FrameMouseTouchUp(s_lastPrimary.x, s_lastPrimary.y, cancel);
    }
}

void OnTouch(const EvtHeader* header, const void* payload) {
    // The copy below reads a whole EvtTouch, so a shorter event is dropped.
    if (header->bytes < sizeof(EvtTouch))
        return;
    EvtTouch evt;
    MemCopy(&evt, payload, sizeof(evt));
    switch (header->id) {
        case EVENT_TOUCH_DOWN:
            FrameTouchDown(evt.slot, evt.x, evt.y);
            break;
        case EVENT_TOUCH_MOVE:
            FrameTouchMove(evt.slot, evt.x, evt.y);
            break;
        default:
            FrameTouchUp(evt.slot, evt.x, evt.y);
            break;
    }
}

// A frame going away cancels the touches it owns, as long as it lives through the messages.
void StateHook(Frame* frame, uint32_t newState, uint32_t changed) {
    // Passes only when the destroying bit has just been set, not when it is cleared or was already
    // on.
    if (!(changed & newState & FRAME_STATE_DESTROYING))
        return;
    const HFrame id = frame->msg.m_id;
    TouchNode node;
    // Each node leaves the list before its message and the search starts afresh, so handlers may
    // change the list between rounds.
    while (FrameTakeFirst(
        &s_nodes, [id](const TouchNode& n) { return n.frame == id; }, &node)) {
        Send(id, FRAME_MSG_TOUCH_CANCEL, node.index, NAN, NAN, 0, node.bubbled, nullptr);
        if (!Live(id))
            return;
    }
}

}  // namespace FrTouchDetail

void FrameTouchPartStart() {
    FrameSetStateHook(FRAME_STATE_PART_TOUCH, FrTouchDetail::StateHook);
    for (uint32_t id : {EVENT_TOUCH_DOWN, EVENT_TOUCH_MOVE, EVENT_TOUCH_UP})
        EvtRegister(id, FrTouchDetail::OnTouch, 0);
}

void FrameTouchPartStop() {
    using namespace FrTouchDetail;
    FrameSetStateHook(FRAME_STATE_PART_TOUCH, nullptr);
    // Ownership is dropped without sending cancel messages.
    s_nodes.Destroy();
    EndPrimary();
    s_lastDownIndex = NO_TOUCH;
    s_motionScale = 1.0f;
    s_loggedIndex = false;
}

void FrameTouchTeardown(Frame* frame) {
    const HFrame id = frame->msg.m_id;
    // Runs backwards because an ordered delete shifts the later nodes down. Unlike StateHook, this
    // sends nothing.
    for (uint32_t i = FrTouchDetail::s_nodes.Count(); i-- > 0;) {
        if (FrTouchDetail::s_nodes[i].frame == id)
            FrTouchDetail::s_nodes.DeleteOrdered(i);
    }
    frame->touchState = 0;
}

uint32_t FrameSetTouchFlags(HFrame frameId, uint32_t set, uint32_t clear) {
    Frame* frame = Frame::FromId(frameId);
    // A bit in both set and clear ends up set: flags 3 with set 1 and clear 3 give 1.
    frame->touchFlags = set | (frame->touchFlags & ~clear);
    return frame->touchFlags;
}

void FrameSetFloatSetting(float value) {
    // Written so that NaN, which fails the comparison, also becomes 0.01.
    FrTouchDetail::s_motionScale = value > 0.01f ? value : 0.01f;
}

// Offers the touch to the frame it hits, then, if that is not handled, to the emulated mouse, and
// last to the ancestors. Ancestors are tried only when the hit frame was not sent the touch and
// was not passed over for being busy.
void FrameTouchDown(uint32_t index, float x, float y) {
    using namespace FrTouchDetail;
    if (!IndexUsable(index) || FindNode(index) >= 0)
        return;
    uint32_t element = 0;
    Frame* hit = HitTest(x, y, s_primary == NO_TOUCH ? uint32_t(FRAME_MOUSE_LEFT) : 0u, &element);
    HFrame target = hit ? hit->msg.m_id : 0;
    bool passedOver = false;
    // A frame that already owns a touch and lacks FRAME_TOUCH_MULTI gets no message, and neither
    // do its ancestors, but the touch can still become primary.
    if (hit && !TakesAnother(hit)) {
        target = 0;
        passedOver = true;
    }
    if (element && Live(target))
        FrameActivatePopup(target);
    uint32_t handled = 0;
    bool took = false;
    if (Live(target) && (Frame::FromId(target)->touchFlags & FRAME_TOUCH_ACCEPT) &&
        FrameIsEnabledInTree(target)) {
        Send(target, FRAME_MSG_TOUCH_DOWN, index, x, y, 1, 0, &handled);
        took = true;
    }
    if (handled)
        return;
    if (s_primary == NO_TOUCH) {
        const uint32_t now = OsGetTickMs();
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x64 is 356
        // ms, still a double tap.
        const bool doubleTap = s_lastDownIndex == int32_t(index) && now - s_lastDownMs < DOUBLE_TAP_MS;
        // Set before the mouse press is sent, so a handler of that press can already switch this
        // touch to relative motion.
        s_primary = int32_t(index);
        s_lastDownIndex = int32_t(index);
        s_lastDownMs = now;
        s_lastPrimary = {x, y};
        FrameMouseTouchDown(x, y, doubleTap);
    }
    if (took || passedOver || !Live(target))
        return;
    // The first accepting ancestor with room gets the touch. A disabled ancestor ends the walk at
    // once, while a modal one is tried itself before it ends the walk.
    for (Frame* up = Frame::FromId(target)->relation.GetParent(); up; up = up->relation.GetParent()) {
        const HFrame id = up->msg.m_id;
        if (!FrameIsEnabledInTree(id))
            return;
        if ((up->touchFlags & FRAME_TOUCH_ACCEPT) && TakesAnother(up)) {
            Send(id, FRAME_MSG_TOUCH_DOWN, index, x, y, 1, 1, nullptr);
            return;
        }
        if (up->styles & FRAME_STYLE_MODAL)
            return;
    }
}

void FrameTouchMove(uint32_t index, float x, float y) {
    using namespace FrTouchDetail;
    if (!IndexUsable(index))
        return;
    const int32_t at = FindNode(index);
    if (at >= 0) {
        const TouchNode node = s_nodes[uint32_t(at)];
        uint32_t element = 0;
        Frame* hit = HitTest(x, y, 0, &element);
        if (Live(node.frame))
            Send(node.frame, FRAME_MSG_TOUCH_MOVE, index, x, y, hit && hit->msg.m_id == node.frame ? 1 : 0,
                 node.bubbled, nullptr);
    }
    // Tested after the owner's message, whose handler may have ended the primary touch.
    if (s_primary != int32_t(index))
        return;
    // With a scale of 2, a move from x 0.50 to 0.52 sends a motion of 0.04.
    if (s_relative)
        FrameMouseTouchMotion((x - s_lastPrimary.x) * s_motionScale, (y - s_lastPrimary.y) * s_motionScale);
    else
        FrameMouseTouchMove(x, y);
    s_lastPrimary = {x, y};
}

void FrameTouchUp(uint32_t index, float x, float y) {
    FrTouchDetail::End(index, x, y, false);
}

void FrameTouchCancel(uint32_t index, float x, float y) {
    FrTouchDetail::End(index, x, y, true);
}

void FrameTouchSetRelative(uint32_t index) {
    if (FrTouchDetail::s_primary == int32_t(index))
        FrTouchDetail::s_relative = true;
}

void FrameTouchEndPrimary(uint32_t index) {
    using namespace FrTouchDetail;
    // An index of 0xFFFFFFFF converts to -1, which equals NO_TOUCH, so the case of no primary is
    // tested on its own.
    if (s_primary == NO_TOUCH || s_primary != int32_t(index))
        return;
    // Only the mouse role ends; the touch's node stays, and its owner goes on receiving touch
    // messages.
    EndPrimary();
    // A control that takes the finger over (a view that starts to pan) ends the emulated press
    // without a click: whatever it was pressed on must not see a completed click.
    FrameMouseTouchUp(s_lastPrimary.x, s_lastPrimary.y, true);
}

int32_t FrameTouchMouseId() {
    return FrTouchDetail::s_primary;
}

void FrameEndMouseMode(uint32_t touchMouseId) {
    FrameTouchEndPrimary(touchMouseId);
}
