#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/List.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameTip.h"

#include <cmath>

struct FrameTimerNode {
    uint32_t id;
    float interval;  // infinite: a walk's marker, never a timer
    float seconds;
    uint32_t bornInRun;  // the run that set it, 0 outside runs
    TLink<FrameTimerNode> link;
};

struct FrameTimerPart {
    Frame* frame;  // null: a walk's marker
    TLink<FrameTimerPart> frameLink;
    TList<FrameTimerNode> nodes{&FrameTimerNode::link};
};

namespace FrTimerDetail {

TList<FrameTimerPart> s_timerFrames(&FrameTimerPart::frameLink);
uint32_t s_run;  // serial of the latest run
bool s_running;

bool IsMarker(const FrameTimerNode* node) {
    return std::isinf(node->interval);
}

FrameTimerPart* PartOf(HFrame frameId) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    if (!frame->timerPart) {
        frame->timerPart = NEW(FrameTimerPart);
        frame->timerPart->frame = frame;
    }
    return frame->timerPart;
}

// Advances one frame's timers; false when a handler destroyed the frame. Timers set while a run
// is under way wait for the next run, so a handler that re-arms a timer of 0 s cannot keep one
// render busy for ever.
bool RunFrame(FrameTimerPart* part, float seconds) {
    Frame* frame = part->frame;
    FrameTimerNode marker = {0, INFINITY, 0.0f, 0, {}};
    part->nodes.LinkHead(&marker);
    while (marker.link.IsLinked()) {
        FrameTimerNode* node = part->nodes.Next(&marker);
        if (!node)
            break;
        part->nodes.Link(&marker, LIST_LINK_AFTER, node);
        if (IsMarker(node) || node->bornInRun == s_run)
            continue;
        node->seconds += seconds;
        if (node->seconds < node->interval)
            continue;
        FrameTimerMsg msg = {node->id, node->seconds};
        part->nodes.Unlink(node);
        DEL(node);
        FrameSendInternal(frame, FRAME_MSG_TIMER, &msg, nullptr);
    }
    if (!marker.link.IsLinked())
        return false;
    part->nodes.Unlink(&marker);
    return true;
}

}  // namespace FrTimerDetail

void FrameSetTimer(HFrame frameId, uint32_t timerId, float seconds) {
    if (!(seconds >= 0.0f))
        AssertFailed("seconds >= 0", __FILE__, __LINE__);
    if (!(seconds < float(HUGE_VAL)))
        AssertFailed("seconds < (float)HUGE_VAL", __FILE__, __LINE__);
    FrameTimerPart* part = FrTimerDetail::PartOf(frameId);
    FrameTimerNode* node = NEW(FrameTimerNode);
    node->id = timerId;
    node->interval = seconds;
    node->seconds = 0.0f;
    node->bornInRun = FrTimerDetail::s_running ? FrTimerDetail::s_run : 0;
    part->nodes.LinkTail(node);
    // A frame already in the list keeps its place: moved behind a run's marker, it would be
    // walked twice in that run and its other timers would advance twice.
    if (!part->frameLink.IsLinked())
        FrTimerDetail::s_timerFrames.LinkTail(part);
}

void FrameKillTimer(HFrame frameId, uint32_t timerId) {
    ASSERT(frameId);
    FrameTimerPart* part = Frame::FromId(frameId)->timerPart;
    if (!part)
        return;
    for (FrameTimerNode* node = part->nodes.Head(); node;) {
        FrameTimerNode* next = part->nodes.Next(node);
        if (!FrTimerDetail::IsMarker(node) && node->id == timerId) {
            part->nodes.Unlink(node);
            DEL(node);
        }
        node = next;
    }
}

void FrameTimerDestroy(Frame* frame) {
    FrameTimerPart* part = frame->timerPart;
    if (!part)
        return;
    // Markers of walks under way are only unlinked: that tells their walks to stop.
    while (FrameTimerNode* node = part->nodes.Head()) {
        part->nodes.Unlink(node);
        if (!FrTimerDetail::IsMarker(node))
            DEL(node);
    }
    FrTimerDetail::s_timerFrames.Unlink(part);
    DEL(part);
    frame->timerPart = nullptr;
}

void FrameTimersRun(float seconds) {
    using FrTimerDetail::s_timerFrames;
    const bool nested = FrTimerDetail::s_running;
    ASSERT(!nested);
    FrTimerDetail::s_running = true;
    if (!++FrTimerDetail::s_run)
        FrTimerDetail::s_run = 1;
    FrameTimerPart marker;
    marker.frame = nullptr;
    s_timerFrames.LinkHead(&marker);
    while (FrameTimerPart* part = s_timerFrames.Next(&marker)) {
        s_timerFrames.Link(&marker, LIST_LINK_AFTER, part);
        if (!part->frame)
            continue;
        if (FrTimerDetail::RunFrame(part, seconds) && part->nodes.Empty())
            s_timerFrames.Unlink(part);
    }
    s_timerFrames.Unlink(&marker);
    FrTimerDetail::s_running = false;
}
