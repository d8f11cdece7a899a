// Drag and drop: a source frame's data carried to the drop target under the cursor, with the
// target's acceptance asked on every move and at the drop.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"
#include "Engine/Frame/FrInt.h"

namespace FrDragDetail {

// Nonzero for as long as a drag runs; FrameDragRunning tests just this.
HFrame s_dragSource;
HFrame s_dragTarget;
uint32_t s_dragButton;
// Bit 0 set drops when the button is released, clear drops when it is pressed.
uint32_t s_dragMode;
uint32_t s_dragType;
void* s_dragData;
// Nonzero means s_dragData is a heap copy to be freed here; zero means it is the caller's own
// pointer.
uint32_t s_dragDataBytes;
// The target writes its answer here through the pointer in its message. It is -1 until the first
// move and set to 0 before each question.
int32_t s_dragAccept;
// The last cursor event the drag saw.
FrameNcEvent s_event;

bool Live(HFrame id) {
    return id && Validate(id);
}

// The source gets the acceptance by value, so it can read the target's answer but not change it.
FrameDragSourceMsg SourceMsg(Frame* frame) {
    const Vec2 p = FrameClientPoint(frame, s_event.x, s_event.y);
    return {p.x, p.y, s_dragType, s_dragData, s_dragAccept, FrameGetModifiers(), s_event.flags & 1};
}

FrameDragTargetMsg TargetMsg(Frame* frame) {
    const Vec2 p = FrameClientPoint(frame, s_event.x, s_event.y);
    return {p.x, p.y, s_dragType, s_dragData, &s_dragAccept, FrameGetModifiers(), s_event.flags & 1};
}

void SendSource(uint32_t msgId) {
    ASSERT(s_dragSource);
    if (!Live(s_dragSource))
        return;
    Frame* frame = Frame::FromId(s_dragSource);
    FrameDragSourceMsg msg = SourceMsg(frame);
    FrameSendInternal(frame, msgId, &msg, nullptr);
}

void SendTarget(uint32_t msgId) {
    ASSERT(s_dragTarget);
    Frame* frame = Frame::FromId(s_dragTarget);
    FrameDragTargetMsg msg = TargetMsg(frame);
    FrameSendInternal(frame, msgId, &msg, nullptr);
}

// The state bit changes before the message goes out, so the handler sees the new state.
void SetTargetBit(HFrame id, bool on) {
    Frame* frame = Frame::FromId(id);
    frame->state.Change(frame, on ? uint32_t(FRAME_STATE_DRAG_TARGET) : 0u,
                        on ? 0u : uint32_t(FRAME_STATE_DRAG_TARGET), 0);
    FrameSendInternal(frame, FRAME_MSG_DRAG_HOVER, reinterpret_cast<void*>(uintptr_t(on ? 1 : 0)), nullptr);
}

// The old target is cleared first, so a target chosen inside its message stands.
void ChangeTarget(HFrame next) {
    ASSERT(s_dragTarget != next && "currFocus[0] != nextFocus");
    const HFrame old = s_dragTarget;
    s_dragTarget = 0;
    if (Live(old))
        SetTargetBit(old, false);
    // The handler of the old target may have chosen a target or closed the next frame, so both are
    // checked again.
    if (next && !s_dragTarget && Live(next)) {
        s_dragTarget = next;
        SetTargetBit(next, true);
    }
}

// Set while the source hears the end: a source that goes meanwhile (its window closed as its drag
// ends) ends no drag again, so it hears the end once and nothing of it is touched afterwards.
bool s_ending;

void End() {
    if (s_ending)
        return;
    s_ending = true;
    // The data is still valid while the source hears the end; it is freed only afterwards.
    SendSource(FRAME_MSG_DRAG_END);
    s_ending = false;
    if (s_dragDataBytes)
        MemFree(s_dragData);
    s_dragData = nullptr;
    s_dragDataBytes = 0;
    s_dragSource = 0;
    FrameEndDragFrame();
    if (Live(s_dragTarget)) {
        const HFrame old = s_dragTarget;
        // Cleared before the message, so a handler asking for the drag target gets none.
        s_dragTarget = 0;
        SetTargetBit(old, false);
    }
    s_dragTarget = 0;
    FrameRequestMouseHitTest();
}

}  // namespace FrDragDetail

bool FrameDragRunning() {
    return FrDragDetail::s_dragSource != 0;
}

HFrame FrameGetDragTarget() {
    return FrDragDetail::Live(FrDragDetail::s_dragTarget) ? FrDragDetail::s_dragTarget : 0;
}

void FrameDragMove(const FrameNcEvent& evt) {
    using namespace FrDragDetail;
    ASSERT(s_dragSource);
    s_event = evt;
    uint32_t element = 0;
    Frame* hit = FrameMouseHitTest(evt.x, evt.y, FRAME_MOUSE_DROP, &element);
    HFrame target = hit ? hit->msg.m_id : 0;
    FrameMouseTellTooltip(hit);
    // A frame disabled itself or through its tree cannot be a target.
    if (target && !FrameIsEnabledInTree(target))
        target = 0;
    if (target != s_dragTarget)
        ChangeTarget(target);
    // The target must accept anew on each move; the source is told the result just after.
    s_dragAccept = 0;
    if (Live(s_dragTarget))
        SendTarget(FRAME_MSG_DRAG_OVER);
    // The target's handler may have cancelled the drag.
    if (s_dragSource)
        SendSource(FRAME_MSG_DRAG_MOVE);
}

// Returns true when the event ended the drag. With button 0 and mode 1, buttons = 1 leaves it
// running and buttons = 0 drops; with mode 0 it is the other way round.
bool FrameDragButton(const FrameNcEvent& evt) {
    using namespace FrDragDetail;
    if (!s_dragSource)
        return false;
    s_event = evt;
    const bool held = (evt.buttons >> s_dragButton) & 1;
    const bool dropOnRelease = s_dragMode & 1;
    if (held == dropOnRelease)
        return false;
    s_dragAccept = 0;
    if (Live(s_dragTarget)) {
        SendTarget(FRAME_MSG_DRAG_OVER);
        // The drop needs a nonzero answer to the question just asked, and a target that survived
        // answering it.
        if (s_dragAccept && Live(s_dragTarget))
            SendTarget(FRAME_MSG_DROP);
    }
    if (s_dragSource)
        End();
    return true;
}

void FrameCancelDrag() {
    if (!FrDragDetail::s_dragSource)
        return;
    FrDragDetail::s_dragAccept = 0;
    FrDragDetail::End();
}

void FrameDragFrameGone(HFrame frameId) {
    using namespace FrDragDetail;
    if (frameId == s_dragSource) {
        FrameCancelDrag();
    } else if (frameId == s_dragTarget) {
        // Cleared first, so the departing frame is no longer the target when it hears that the
        // hover is over.
        s_dragTarget = 0;
        SetTargetBit(frameId, false);
    }
}

// Drops the drag without sending messages to the source or target.
void FrameDragReset() {
    using namespace FrDragDetail;
    if (s_dragDataBytes)
        MemFree(s_dragData);
    s_dragData = nullptr;
    s_dragDataBytes = 0;
    s_dragSource = s_dragTarget = 0;
    s_ending = false;
}

void FrameDragStart(HFrame sourceFrameId, uint32_t button, uint32_t mode, uint32_t type, const void* data,
                    uint32_t bytes) {
    using namespace FrDragDetail;
    ASSERT(sourceFrameId);
    ASSERT(button < 3);
    Frame* sourceFrame = Frame::FromId(sourceFrameId);
    ASSERT(sourceFrame);
    // An earlier drag ends while its own fields are still in place, so its source hears of its own
    // data and its copy is freed.
    FrameCancelDrag();
    s_dragButton = button;
    s_dragMode = mode;
    s_dragSource = sourceFrameId;
    s_dragType = type;
    s_dragAccept = -1;
    s_dragDataBytes = bytes;
    if (bytes) {
        s_dragData = MemAlloc(bytes, 0, __FILE__, __LINE__);
        MemCopy(s_dragData, data, bytes);
    } else {
        s_dragData = const_cast<void*>(data);
    }
    FrameMouseSetHover(sourceFrameId);
    // The hover change can run handlers that cancel the drag. Otherwise a first move from the last
    // mouse event finds a target without waiting for the mouse.
    if (s_dragSource)
        FrameDragMove(FrameMouseLastEvent());
}
