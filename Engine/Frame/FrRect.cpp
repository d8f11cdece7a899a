// The rectangle part: placement of a frame in its parent's client area, measuring, the layout
// queue and the layout pass that turns placements into rectangles.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>
#include <cmath>

namespace FrRectDetail {

// Apply keeps the old rectangle when no edge moved this far, so later comparisons are still made
// against the stored one and small drifts add up until they count.
constexpr float CHANGE_TOLERANCE = 0.1f;
// Stands in for a limit of zero or less in FrameRectMeasure, so the frame is measured as if it had
// all the room it wants.
constexpr float UNBOUNDED = 100000.0f;

// Holds the frames' own parts by an intrusive link and owns nothing, so a part has to be unlinked
// before its frame goes away.
TList<FrameRectPart> s_layoutQueue(&FrameRectPart::m_queueLink);
// Frames that lay themselves out once more when the queue has run dry: their size message comes
// again when every frame queued before (and what those queued in turn) has its rectangle.
TArray<HFrame> s_afterQueue;
// The frame whose late size message is being delivered.
HFrame s_lateFrame;
// A frame that asks again every time would keep the layout running: a run gives the late frames
// this many turns.
constexpr uint32_t AFTER_QUEUE_TURNS = 8;

// A step from 10.0 to 10.05 counts as no change, one from 10.0 to 10.2 does.
bool Differs(float a, float b) {
    return std::fabs(a - b) >= CHANGE_TOLERANCE;
}

bool RectDiffers(const Rect& a, const Rect& b) {
    return Differs(a.x0, b.x0) || Differs(a.y0, b.y0) || Differs(a.x1, b.x1) || Differs(a.y1, b.y1);
}

// A rectangle that only moves keeps its extents and gives false here, while RectDiffers gives
// true; Apply uses the pair to tell a resize from a move.
bool SizeDiffers(const Rect& a, const Rect& b) {
    return Differs(a.x1 - a.x0, b.x1 - b.x0) || Differs(a.y1 - a.y0, b.y1 - b.y0);
}

Vec2 RectSize(const Rect& r) {
    return {r.x1 - r.x0, r.y1 - r.y0};
}

// Message handlers can destroy the frame they are sent to, so the code here copies the handle
// before sending and asks this before it touches the frame again. Validate has to come first,
// because FromId is only used on a handle that passed it.
bool IsAlive(HFrame id) {
    return Validate(id) && !Frame::FromId(id)->tornDown;
}

Rect ScreenRect() {
    const Vec2 screen = FrameScreenSize();
    return {0, 0, screen.x, screen.y};
}

bool IsPopupOrOverlay(const Frame* frame) {
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// One axis of the placement table: (near, far) edge values from position and extent.
void EdgesFromPos(uint32_t flags, uint32_t nearBit, uint32_t farBit, float parent, float pos, float extent,
                  float* nearValue, float* farValue) {
    const bool hasNear = (flags & nearBit) != 0;
    const bool hasFar = (flags & farBit) != 0;
    // With a parent of 100, pos 10 and extent 30, the pairs are (10, 60) for both bits, (10, 40)
    // for near only, (90, 60) for far only and (40, -10) for neither. AxisFromEdges turns each of
    // them back into 10..40 for the same parent.
    if (hasNear && hasFar) {
        *nearValue = pos;
        *farValue = parent - pos - extent;
    } else if (hasNear) {
        *nearValue = pos;
        *farValue = pos + extent;
    } else if (hasFar) {
        *nearValue = parent - pos;
        *farValue = parent - pos - extent;
    } else {
        *nearValue = parent / 2 - pos;
        *farValue = pos + extent - parent / 2;
    }
}

// Inverse of EdgesFromPos, and the place where anchoring takes effect once the parent's size
// changes. The pairs made from 10..40 in a parent of 100 give, in a parent of 200, 10..140 for
// both bits (stretched), 110..140 for far only, 10..40 for near only and 60..90 for neither (same
// distance from the centre).
void AxisFromEdges(uint32_t flags, uint32_t nearBit, uint32_t farBit, float parent, float nearValue,
                   float farValue, float* lo, float* hi) {
    const bool hasNear = (flags & nearBit) != 0;
    const bool hasFar = (flags & farBit) != 0;
    // With both margins kept, a parent too small for them gives an empty extent instead of a
    // reversed one: margins 10 and 60 in a parent of 50 give 10..10.
    if (hasNear && hasFar) {
        *lo = nearValue;
        *hi = std::max(parent - farValue, nearValue);
    } else if (hasFar) {
        *lo = parent - nearValue;
        *hi = parent - farValue;
    } else if (hasNear) {
        *lo = nearValue;
        *hi = farValue;
    } else {
        *lo = parent / 2 - nearValue;
        *hi = farValue + parent / 2;
    }
}

// The extent setter of one axis: the edge values change so that the extent becomes e.
void SetExtent(uint32_t flags, uint32_t nearBit, uint32_t farBit, float e, float* nearValue,
               float* farValue) {
    // A negative extent becomes 1, but zero is left alone, because ComputeRect reads a zero extent
    // as "take it from the form or measure it".
    if (e < 0)
        e = 1;
    const bool hasNear = (flags & nearBit) != 0;
    const bool hasFar = (flags & farBit) != 0;
    // An axis held at both edges takes its extent from the parent, so there is nothing to set.
    if (hasNear && hasFar)
        return;
    if (hasNear) {
        *farValue = *nearValue + e;
    } else if (hasFar) {
        *nearValue = *farValue + e;
    } else {
        // The centre stays where it is while the extent changes. For near 40 and far -10, c is
        // -25; an extent of 50 gives near 50 and far 0, which in a parent of 100 is 0..50, still
        // centred on 25 as 10..40 was.
        const float c = (*farValue - *nearValue) / 2;
        *nearValue = e / 2 - c;
        *farValue = e / 2 + c;
    }
}

Vec2 ParentClientSize(const Frame* frame) {
    const Frame* parent = frame->relation.GetParent();
    return parent ? RectSize(parent->rect.m_client) : FrameScreenSize();
}

// Calls Change only when the state really differs. Meant for one bit at a time, since the
// comparison treats the bits as a single on or off.
void SetStateBits(Frame* frame, uint32_t bits, bool on) {
    if (frame->state.Test(bits) != on)
        frame->state.Change(frame, on ? bits : 0, on ? 0 : bits, 0);
}

void QueueChildren(Frame* frame) {
    for (FrameRelation* child = frame->relation.m_childList.Head(); child;
         child = frame->relation.m_childList.Next(child)) {
        // The child list can hold entries that have no frame; they have no rectangle to queue.
        if (child->m_frame)
            FrameRectQueue(child->m_frame);
    }
}

// Finds the frame's rectangle in screen coordinates without storing it. Each size axis is settled
// by the first source that gives a nonzero value: the placement, then the form, then measuring.
// The parent's client area must be up to date, which RunQueue sees to by checking the parent
// first.
Rect ComputeRect(Frame* frame) {
    const HFrame id = frame->msg.m_id;
    Frame* parent = frame->relation.GetParent();
    if (!parent)
        return ScreenRect();
    if (frame->styles & FRAME_STYLE_FILL_PARENT)
        return parent->rect.m_client;

    const Vec2 screen = FrameScreenSize();
    const Vec2 parentSize = RectSize(parent->rect.m_client);
    const Rect rel = FrameRectComputePlacedRect(frame);
    float w = rel.x1 - rel.x0;
    float h = rel.y1 - rel.y0;
    const bool hasForm = frame->form.m_ctlSpec >= 0;
    // Only the missing axis is filled in: a placement of 0 by 20 takes its width from the form and
    // keeps the height of 20.
    if ((w == 0 || h == 0) && hasForm) {
        int32_t fw, fh;
        FrameFormGetSize(frame->form, parentSize, &fw, &fh);
        if (w == 0)
            w = float(fw);
        if (h == 0)
            h = float(fh);
    }
    if (w == 0 || h == 0) {
        // A known axis is passed as the limit for the other one, so a fixed width can decide the
        // height; an unknown axis is limited by the screen.
        const Vec2 measured = FrameRectMeasure(frame, w ? w : screen.x, h ? h : screen.y);
        // Measuring sends messages. The empty rectangle is never applied, because RunQueue makes
        // the same check before it calls Apply.
        if (!IsAlive(id))
            return {0, 0, 0, 0};
        if (w == 0)
            w = measured.x;
        if (h == 0)
            h = measured.y;
    }
    // The minimum comes last, so it also raises sizes given by the placement or the form.
    const Vec2 minSize = FrameRectGetMinSize(frame);
    w = std::max(w, minSize.x);
    h = std::max(h, minSize.y);

    Vec2 offset = {0, 0};
    const uint32_t flags = frame->rect.m_place.flags;
    if (!(flags & FRAME_PLACE_FORM)) {
        offset = {rel.x0, rel.y0};
        // With no placed height, rel.y0 is the line of the top edge, and the frame has to hang
        // down from it. Placed at 90..90 with a measured height of 20, it gets offset 70 and
        // covers 70..90; y grows upwards.
        if ((flags & FRAME_PLACE_TOP) && rel.y1 - rel.y0 == 0)
            offset.y = rel.y0 - h;
    } else if (hasForm) {
        // The form counts y downwards from the top, so the client's top edge is handed over as
        // screen.y - y1 and the answer is turned back: in a parent 100 high, fy 10 and h 20 give
        // offset 70.
        const Rect& client = parent->rect.m_client;
        const Vec2 origin = {MathRound(client.x0), MathRound(screen.y - client.y1)};
        const Vec2 size = {MathRound(parentSize.x), MathRound(parentSize.y)};
        int32_t fx, fy;
        FrameFormGetPosition(frame->form, origin, size, int32_t(MathRound(w)), int32_t(MathRound(h)), &fx,
                             &fy);
        offset = {float(fx), parentSize.y - float(fy) - h};
    }

    float x0, y0;
    // A modal popup is centred on the screen whatever its placement says; other frames follow the
    // parent's client origin and its child offset.
    if ((frame->styles & FRAME_STYLE_POPUP) && (frame->styles & FRAME_STYLE_MODAL)) {
        x0 = screen.x / 2 - w / 2;
        y0 = screen.y / 2 - h / 2;
    } else {
        x0 = parent->rect.m_client.x0 + parent->rect.m_offsetX + offset.x;
        y0 = parent->rect.m_client.y0 + parent->rect.m_offsetY + offset.y;
    }
    return {x0, y0, x0 + w, y0 + h};
}

// The frame's outer rectangle is given relative to its client origin, so its near edges are
// usually zero or negative: a left inset of 5 gives x0 = -5.
void SendSize(Frame* frame) {
    const FrameRectPart& part = frame->rect;
    FrameSizeMsg size = {part.m_client.x1 - part.m_client.x0,
                         part.m_client.y1 - part.m_client.y0,
                         {part.m_rect.x0 - part.m_client.x0, part.m_rect.y0 - part.m_client.y0,
                          part.m_rect.x1 - part.m_client.x0, part.m_rect.y1 - part.m_client.y0}};
    FrameSendInternal(frame, FRAME_MSG_SIZE, &size, nullptr);
}

// Stores a computed rectangle and tells everyone who depends on it. The outer, client and clip
// rectangles are all stored before the size and move messages go out, so their handlers read the
// new geometry.
void Apply(Frame* frame, Rect r) {
    const HFrame id = frame->msg.m_id;
    FrameRectPart& part = frame->rect;
    Frame* parent = frame->relation.GetParent();
    const Vec2 screen = FrameScreenSize();

    // A popup is pushed back onto the screen before it is cut to it: -10..50 becomes 0..60 with
    // its width kept. Only a popup larger than the screen loses size.
    if (frame->styles & FRAME_STYLE_POPUP) {
        float dx = 0, dy = 0;
        if (r.x0 < 0)
            dx = -r.x0;
        else if (r.x1 > screen.x)
            dx = screen.x - r.x1;
        if (r.y0 < 0)
            dy = -r.y0;
        else if (r.y1 > screen.y)
            dy = screen.y - r.y1;
        r = {std::max(r.x0 + dx, 0.0f), std::max(r.y0 + dy, 0.0f), std::min(r.x1 + dx, screen.x),
             std::min(r.y1 + dy, screen.y)};
        r.x1 = std::max(r.x1, r.x0);
        r.y1 = std::max(r.y1, r.y0);
    }

    // Both answers are needed further down and have to be taken before m_rect is overwritten.
    const bool rectChanged = RectDiffers(r, part.m_rect);
    const bool rectSizeChanged = SizeDiffers(r, part.m_rect);
    if (rectChanged)
        part.m_rect = r;

    const Rect parentClip = FrameRectGetParentClip(frame);
    // Rectangles that merely touch count as outside: 0..10 against a clip of 10..20 gives min 10
    // and max 10.
    const bool outside = std::min(r.x1, parentClip.x1) <= std::max(r.x0, parentClip.x0) ||
                         std::min(r.y1, parentClip.y1) <= std::max(r.y0, parentClip.y0);
    SetStateBits(frame, FRAME_STATE_CLIPPED_OUT, outside);

    const FrameInsets insets = FrameRectGetInsets(frame);
    if (!IsAlive(id))
        return;
    Rect client = {r.x0 + insets.left, r.y0 + insets.bottom, r.x1 - insets.right, r.y1 - insets.top};
    // Insets wider than the frame leave an empty client area at the far side: a frame 0..10 with
    // insets 8 and 6 gives x0 = 8 and x1 = 4, and x0 is pulled down to 4.
    client.x0 = std::min(client.x0, client.x1);
    client.y0 = std::min(client.y0, client.y1);
    const bool clientSizeChanged = SizeDiffers(client, part.m_client);
    const bool clientChanged = RectDiffers(client, part.m_client);
    if (clientChanged)
        part.m_client = client;

    Rect clip;
    // A frame that doesn't clip hands on the clip it inherits; one that does narrows it to its
    // client area. Popups and overlays that don't clip start again from the whole screen.
    const bool clips =
        (frame->styles & FRAME_STYLE_CLIENT_CLIP) || frame->state.Test(FRAME_STATE_CLIPS_CHILDREN);
    if (!parent) {
        clip = ScreenRect();
    } else if (!clips) {
        clip = IsPopupOrOverlay(frame) ? ScreenRect() : parent->rect.m_clip;
    } else {
        const Rect& pc = parent->rect.m_clip;
        clip = {std::max(client.x0, pc.x0), std::max(client.y0, pc.y0), std::min(client.x1, pc.x1),
                std::min(client.y1, pc.y1)};
        // Areas that don't overlap would give a reversed clip; it is collapsed to an empty one.
        clip.x0 = std::min(clip.x0, clip.x1);
        clip.y0 = std::min(clip.y0, clip.y1);
    }
    const bool clipChanged = RectDiffers(clip, part.m_clip);
    if (clipChanged)
        part.m_clip = clip;

    // Children take their place from the client area and their clip from m_clip, so either change
    // reaches them. They join the queue and are laid out after this frame, one level at a time
    // down the tree.
    if (clientChanged || clipChanged)
        QueueChildren(frame);
    // Content is built for a size and only placed for a position.
    if (rectSizeChanged || clientSizeChanged)
        FrameContentOnRectChange(frame, true);
    else if (rectChanged || clientChanged)
        FrameContentOnRectChange(frame, false);

    // The pending bit brings a size message even when the size stayed the same, which is what
    // FrameRectInvalidate asks for with mark.
    if (clientSizeChanged || frame->state.Test(FRAME_STATE_SIZE_PENDING)) {
        // Cleared before sending, so that a request made by the size handler itself stays set for
        // the next pass.
        SetStateBits(frame, FRAME_STATE_SIZE_PENDING, false);
        SendSize(frame);
        if (!IsAlive(id))
            return;
    }

    // The bit is still clear on a frame's first pass, so it gets a move message even when its
    // rectangle equals the initial one. Position and size are given relative to the parent's
    // client area.
    if (parent && (rectChanged || !frame->state.Test(FRAME_STATE_LAID_OUT))) {
        const Rect& pc = parent->rect.m_client;
        FrameMoveMsg move = {
            part.m_rect.x0 - pc.x0,          part.m_rect.y0 - pc.y0, part.m_rect.x1 - part.m_rect.x0,
            part.m_rect.y1 - part.m_rect.y0, pc.x1 - pc.x0,          pc.y1 - pc.y0};
        FrameSendInternal(frame, FRAME_MSG_MOVE, &move, nullptr);
    }
}

void RelayoutAll(Frame* frame) {
    SetStateBits(frame, FRAME_STATE_LAID_OUT, false);
    // Emptying the stored rectangles makes any nonempty result count as a change, so the size
    // messages are sent again. Each parent is queued before its children, which keeps the run
    // going from the top down.
    frame->rect.m_rect = frame->rect.m_client = frame->rect.m_clip = {0, 0, 0, 0};
    FrameRectQueue(frame);
    for (FrameRelation* child = frame->relation.m_childList.Head(); child;
         child = frame->relation.m_childList.Next(child)) {
        if (child->m_frame)
            RelayoutAll(child->m_frame);
    }
}

// Run both on creation and on destruction, as a parent that sizes itself by its children has to
// react to either.
void ParentRequests(Frame* frame) {
    Frame* parent = frame->relation.GetParent();
    if (!parent)
        return;
    if (frame->styles & FRAME_STYLE_PARENT_LAYOUT_FIRST)
        FrameRectRelayout(parent);
    if (frame->styles & FRAME_STYLE_PARENT_LAYOUT_PENDING)
        FrameRectInvalidate(parent, true);
}

}  // namespace FrRectDetail

void FrameRectInit(Frame* frame) {
    // The queue holds parts, and RunQueue gets from a part to its frame through this pointer.
    frame->rect.m_frame = frame;
    FrameRectQueue(frame);
}

void FrameRectOnCreate(Frame* frame) {
    // The handle may have stopped being valid during creation; the parent is then left alone.
    if (Validate(frame->msg.m_id))
        FrRectDetail::ParentRequests(frame);
}

void FrameRectDestroy(Frame* frame) {
    FrRectDetail::ParentRequests(frame);
    // Done after the parent's requests, so the queue keeps no pointer to this frame even if they
    // queued it. Entries in s_afterQueue need no removal: they are handles and are checked when
    // used.
    if (frame->rect.m_queueLink.IsLinked())
        FrRectDetail::s_layoutQueue.Unlink(&frame->rect);
}

// Only marks the work; rectangles stay as they are until FrameLayoutRun.
void FrameRectQueue(Frame* frame) {
    FrRectDetail::s_layoutQueue.LinkTail(&frame->rect);
}

bool FrameLayoutIsQueued(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId)->rect.m_queueLink.IsLinked();
}

// The result is relative to the parent's client origin and comes from the placement alone. An axis
// of zero extent means that ComputeRect still has to find the size.
Rect FrameRectComputePlacedRect(const Frame* frame) {
    if (!frame->relation.GetParent())
        return FrRectDetail::ScreenRect();
    const Vec2 parent = FrRectDetail::ParentClientSize(frame);
    const FramePlacement& p = frame->rect.m_place;
    Rect r;
    FrRectDetail::AxisFromEdges(p.flags, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, parent.x, p.left, p.right,
                                &r.x0, &r.x1);
    FrRectDetail::AxisFromEdges(p.flags, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, parent.y, p.bottom, p.top,
                                &r.y0, &r.y1);
    // Reversed edges collapse onto the far one: a left edge of 50 and a right edge of 20 give
    // 20..20.
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

// The position is turned into edge values against the parent's client size at this moment; when
// the parent is resized later, the anchors in flags decide what moves. The root has no placement
// and is left alone.
void FrameRectSetRect(Frame* frame, const Vec2& pos, const Vec2& size, uint32_t flags) {
    if (!frame->relation.GetParent())
        return;
    const Vec2 parent = FrRectDetail::ParentClientSize(frame);
    FramePlacement& p = frame->rect.m_place;
    p.flags = flags;
    FrRectDetail::EdgesFromPos(flags, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, parent.x, pos.x, size.x, &p.left,
                               &p.right);
    FrRectDetail::EdgesFromPos(flags, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, parent.y, pos.y, size.y, &p.bottom,
                               &p.top);
    FrameRectQueue(frame);
}

// Replaces the anchors with left and bottom and fixes the placed size, so a frame that stretched
// with its parent stops doing so. A zero extent stays zero and is still measured.
void FrameRectSetPos(Frame* frame, const Vec2& pos) {
    const Vec2 size = FrRectDetail::RectSize(FrameRectComputePlacedRect(frame));
    frame->rect.m_place = {FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, pos.x, pos.y, pos.x + size.x,
                           pos.y + size.y};
    FrameRectQueue(frame);
}

void FrameRectSetSize(Frame* frame, const Vec2& size, bool width, bool height) {
    FramePlacement& p = frame->rect.m_place;
    if (width)
        FrRectDetail::SetExtent(p.flags, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, size.x, &p.left, &p.right);
    if (height)
        FrRectDetail::SetExtent(p.flags, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, size.y, &p.bottom, &p.top);
    FrameRectQueue(frame);
}

FrameInsets FrameRectGetInsets(Frame* frame) {
    // Zero is the answer for a frame that doesn't handle the message: its client area is then the
    // whole rectangle. The handler may destroy the frame, so callers check for that.
    FrameInsets insets = {0, 0, 0, 0};
    FrameSendInternal(frame, FRAME_MSG_GET_CLIENT_RECT, &insets, nullptr);
    return insets;
}

Vec2 FrameRectGetMinSize(const Frame* frame) {
    uint32_t w = frame->rect.m_minW;
    uint32_t h = frame->rect.m_minH;
    // A zero minimum means "not set" and is taken from the form, each axis on its own: an own
    // minimum of 40 by 0 and a form of 25 by 12 give 40 by 12.
    if (!w || !h) {
        uint32_t fw, fh;
        FrameFormGetMinSize(frame->form, &fw, &fh);
        if (!w)
            w = fw;
        if (!h)
            h = fh;
    }
    return {float(w), float(h)};
}

// Returns the outer size the content wants. The frame's own answer comes first, then the form's
// default size, then the extent of its anchored children; each later source fills only an axis
// that is still zero. The minimum size widens the limits but is not applied to the result, so
// callers do that.
Vec2 FrameRectMeasure(Frame* frame, float limitW, float limitH) {
    const HFrame id = frame->msg.m_id;
    const Vec2 minSize = FrameRectGetMinSize(frame);
    limitW = limitW <= 0 ? FrRectDetail::UNBOUNDED : std::max(limitW, minSize.x);
    limitH = limitH <= 0 ? FrRectDetail::UNBOUNDED : std::max(limitH, minSize.y);

    const FrameInsets insets = FrameRectGetInsets(frame);
    if (!FrRectDetail::IsAlive(id))
        return {0, 0};
    // Handlers work in client space, so the insets come off here and are added back at the end: a
    // limit of 200 with side insets of 5 offers 190, and an answer of 120 returns 130.
    const float availW = std::max(limitW - insets.left - insets.right, 0.0f);
    const float availH = std::max(limitH - insets.bottom - insets.top, 0.0f);
    Vec2 result = {0, 0};
    FrameMeasureMsg msg = {availW, availH, &result};
    FrameSendInternal(frame, FRAME_MSG_MEASURE, &msg, nullptr);
    if (!FrRectDetail::IsAlive(id))
        return {0, 0};

    if (result.x == 0 || result.y == 0) {
        uint32_t defW, defH;
        FrameFormGetDefSize(frame->form, &defW, &defH);
        if (result.x == 0)
            result.x = std::min(float(defW), availW);
        if (result.y == 0)
            result.y = std::min(float(defH), availH);
        if (result.x == 0 || result.y == 0) {
            const Vec2 anchored = FrameLayoutAnchorsMeasure(frame, {availW, availH});
            if (!FrRectDetail::IsAlive(id))
                return {0, 0};
            if (result.x == 0)
                result.x = anchored.x;
            if (result.y == 0)
                result.y = anchored.y;
        }
    }
    return {result.x + insets.left + insets.right, result.y + insets.bottom + insets.top};
}

// With mark, the next layout sends a size message even if the size hasn't changed; without it,
// only the rectangle is worked out again.
void FrameRectInvalidate(Frame* frame, bool mark) {
    if (mark)
        FrRectDetail::SetStateBits(frame, FRAME_STATE_SIZE_PENDING, true);
    FrameRectQueue(frame);
}

// For a frame whose content changed. Requests climb first, through as many ancestors as the styles
// ask for, then the parent is notified, which may destroy this frame.
void FrameRectRelayout(Frame* frame) {
    const HFrame id = frame->msg.m_id;
    if (Frame* parent = frame->relation.GetParent()) {
        if (frame->styles & FRAME_STYLE_PARENT_LAYOUT_FIRST)
            FrameRectRelayout(parent);
        if (frame->styles & FRAME_STYLE_PARENT_LAYOUT_PENDING)
            FrameRectInvalidate(parent, true);
        FrameNotifyInternal(frame, FRAME_NOTIFY_LAYOUT, nullptr, nullptr);
        if (!FrRectDetail::IsAlive(id))
            return;
    }
    const Rect rel = FrameRectComputePlacedRect(frame);
    uint32_t formW = 0, formH = 0;
    if (frame->form.m_ctlSpec >= 0) {
        int32_t w, h;
        FrameFormGetSize(frame->form, FrRectDetail::ParentClientSize(frame), &w, &h);
        formW = uint32_t(w);
        formH = uint32_t(h);
    }
    // The frame is queued only if content can change its size. Placed 100 by 0 with no form height
    // it is queued; placed 100 by 20 it isn't.
    if ((rel.x1 - rel.x0 == 0 && !formW) || (rel.y1 - rel.y0 == 0 && !formH))
        FrameRectQueue(frame);
}

Rect FrameRectGetParentClip(const Frame* frame) {
    const Frame* parent = frame->relation.GetParent();
    if (!parent || FrRectDetail::IsPopupOrOverlay(frame))
        return FrRectDetail::ScreenRect();
    return FrameSnapRectToPixels(parent->rect.m_clip);
}

// Returns 0 for a miss, 1 for a plain hit, or whatever element a handler writes through the
// pointer. Inside the clip the frame is asked even when the point is outside its rectangle, so it
// can claim that too. Far edges are excluded, so neighbours sharing an edge don't both hit.
uint32_t FrameRectHitTest(Frame* frame, const Vec2& p) {
    const Rect clip = FrameRectGetParentClip(frame);
    if (!(clip.x0 <= p.x && p.x < clip.x1 && clip.y0 <= p.y && p.y < clip.y1))
        return 0;
    const Rect& r = frame->rect.m_rect;
    uint32_t element = (r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1) ? 1 : 0;
    const HFrame id = frame->msg.m_id;
    FrameHitTestMsg msg = {p.x - r.x0, p.y - r.y0, r.x1 - r.x0, r.y1 - r.y0, &element};
    FrameSendInternal(frame, FRAME_MSG_HIT_TEST, &msg, nullptr);
    // The client area is asked only while the answer is still the plain 1; a more specific element
    // or a miss is final.
    if (element != 1 || !FrRectDetail::IsAlive(id))
        return element;
    const Rect& c = frame->rect.m_client;
    msg = {p.x - c.x0, p.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &element};
    FrameSendInternal(frame, FRAME_MSG_HIT_TEST_CLIENT, &msg, nullptr);
    return element;
}

uint32_t FrameRectHitTestRadius(Frame* frame, const Vec2& p, float radiusSq, float* distanceSq) {
    auto nearest = [](const Rect& r, const Vec2& q) {
        // Clamping needs ordered edges, so a reversed rectangle must not get here.
        return Vec2{std::clamp(q.x, r.x0, r.x1), std::clamp(q.y, r.y0, r.y1)};
    };
    auto distSq = [](const Vec2& a, const Vec2& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    const Rect clip = FrameRectGetParentClip(frame);
    // On this early return distanceSq isn't written, so the caller may use it only after a pass
    // through the clip test.
    if (distSq(nearest(clip, p), p) > radiusSq)
        return 0;
    const Vec2 q = nearest(frame->rect.m_rect, p);
    const float d = distSq(q, p);
    // A point 3 to the right of the rectangle has d = 9, so it hits with radiusSq 16. The handlers
    // get the nearest point of the rectangle, not the tested one.
    uint32_t element = d <= radiusSq ? 1 : 0;
    if (distanceSq)
        *distanceSq = d;
    const Rect& r = frame->rect.m_rect;
    const HFrame id = frame->msg.m_id;
    FrameHitTestMsg msg = {q.x - r.x0, q.y - r.y0, r.x1 - r.x0, r.y1 - r.y0, &element};
    FrameSendInternal(frame, FRAME_MSG_HIT_TEST, &msg, nullptr);
    if (element != 1 || !FrRectDetail::IsAlive(id))
        return element;
    const Rect& c = frame->rect.m_client;
    msg = {q.x - c.x0, q.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &element};
    FrameSendInternal(frame, FRAME_MSG_HIT_TEST_CLIENT, &msg, nullptr);
    return element;
}

namespace FrRectDetail {

void RunQueue() {
    while (FrameRectPart* part = s_layoutQueue.Head()) {
        // Taken out before the work starts, so that handlers can queue the same frame again.
        s_layoutQueue.Unlink(part);
        Frame* frame = part->m_frame;
        Frame* parent = frame->relation.GetParent();
        // Its rectangle would rest on a parent that has none yet. The frame is dropped, not put
        // back: the parent's Apply queues its children when its client area or clip changes.
        if (parent && !parent->state.Test(FRAME_STATE_LAID_OUT))
            continue;
        const HFrame id = frame->msg.m_id;
        const Rect r = ComputeRect(frame);
        if (!IsAlive(id))
            continue;
        Apply(frame, r);
        if (!IsAlive(id))
            continue;
        FrameLayoutAnchorsApply(frame, RectSize(frame->rect.m_client));
        // Set last, as Apply reads the clear bit as a sign of the first pass and the children wait
        // for it.
        if (IsAlive(id))
            SetStateBits(frame, FRAME_STATE_LAID_OUT, true);
    }
}

}  // namespace FrRectDetail

// Empties the queue, then gives the late frames their turns, running the queue again after each
// turn so that the next one sees settled rectangles.
void FrameLayoutRun() {
    using namespace FrRectDetail;
    RunQueue();
    for (uint32_t turn = 0; s_afterQueue.Count(); ++turn) {
        if (turn == AFTER_QUEUE_TURNS) {
            // Left for the next run: the layout still ends within this one.
            LogMsg(1, "Frame: %u frames still ask to be laid out again after %u turns", s_afterQueue.Count(),
                   AFTER_QUEUE_TURNS);
            return;
        }
        // Taken whole: a late frame's size message may ask for another turn.
        TArray<HFrame> late = std::move(s_afterQueue);
        // Assigning a new array makes sure it is empty, whatever the move left behind.
        s_afterQueue = TArray<HFrame>();
        for (HFrame id : late) {
            if (!IsAlive(id))
                continue;
            Frame* frame = Frame::FromId(id);
            if (!frame->state.Test(FRAME_STATE_LAID_OUT)) {
                // Not laid out yet (its parent waits): its first layout comes in its own time.
                FrameRectQueue(frame);
                continue;
            }
            // Set only around the message, so FrameLayoutIsLate is true just inside this frame's
            // own late size handler.
            s_lateFrame = id;
            SendSize(frame);
            s_lateFrame = 0;
        }
        RunQueue();
    }
}

bool FrameLayoutIsLate(HFrame frameId) {
    // The test for zero matters because s_lateFrame is 0 between deliveries.
    return frameId && frameId == FrRectDetail::s_lateFrame;
}

void FrameRelayoutAfterQueue(HFrame frameId) {
    ASSERT(frameId);
    using FrRectDetail::s_afterQueue;
    // A frame gets one late message per turn however often it asks.
    for (HFrame id : s_afterQueue) {
        if (id == frameId)
            return;
    }
    s_afterQueue.Add(frameId);
}

void FrameRelayoutAll() {
    if (FrameHasRoot())
        FrRectDetail::RelayoutAll(FrameGetRoot());
}

void FrameLayoutQueueClear() {
    // Drops the waiting work without laying anything out; the frames themselves stay.
    while (FrameRectPart* part = FrRectDetail::s_layoutQueue.Head())
        FrRectDetail::s_layoutQueue.Unlink(part);
    FrRectDetail::s_afterQueue = TArray<HFrame>();
}
