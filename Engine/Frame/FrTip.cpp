/*
 * Shows a popup tooltip for one owner frame at a time, built from the record that the owner keeps.
 * FrameTipActivate takes down the old tooltip, makes the new owner active and runs Show, which
 * broadcasts a query, creates the popup and places it. The setters edit the record and then
 * rebuild the popup if that owner's tooltip is on show. An owner can be active with no popup, when
 * it has no procedure or a query handler answered for it.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"

#include <cstring>

struct FrameTipRecord {
    uint32_t styles;
    FrameProc proc;
    // With a copy, this points into the record itself, so it is good only until the copy is
    // resized or the record is deleted.
    void* createParam;  // the copy below, or the caller's pointer when nothing was copied
    uint32_t createBytes;
    uint32_t placement;
    uint32_t anchor;
    Vec2 offset;
    TArray<uint8_t> copy;
};

namespace FrTipDetail {

constexpr uint32_t TIP_CHILD_CODE = 0xFFFFFFFFu;

Frame* s_active;    // the owner whose tooltip is wanted
Frame* s_tipFrame;  // the tooltip frame on show

void DestroyTipFrame() {
    Frame* tip = s_tipFrame;
    if (!tip)
        return;
    // Cleared before the destroy call, so code that runs during the destruction finds no tooltip
    // on show and cannot destroy it again.
    s_tipFrame = nullptr;
    FrameSetTooltipFrame(nullptr);
    FrameDestroy(tip->msg.m_id);
}

bool IsInside(const Frame* frame, const Frame* ancestor) {
    for (const Frame* f = frame; f; f = f->relation.GetParent()) {
        if (f == ancestor)
            return true;
    }
    return false;
}

// Placement picks a point on the owner and anchor picks which part of the tooltip sits on it; with
// no bit for an axis, the middle is used. For an owner at x 100 to 200, placement 4, anchor 2, a
// width of 50 and an offset of 5, the tooltip spans 205 to 255.
void Place() {
    ASSERT(s_active && s_active->tip && s_tipFrame);
    const FrameTipRecord* tip = s_active->tip;
    const Vec2 size = FrameMeasureUnbounded(s_tipFrame->msg.m_id);
    const Rect owner = FrameGetFrameRect(s_active->msg.m_id);
    Vec2 pos;
    pos.x = (tip->placement & 2) ? owner.x0 : (tip->placement & 4) ? owner.x1 : (owner.x0 + owner.x1) / 2;
    pos.y = (tip->placement & 1) ? owner.y0 : (tip->placement & 8) ? owner.y1 : (owner.y0 + owner.y1) / 2;
    if (tip->anchor & 4)
        pos.x -= size.x;
    else if (!(tip->anchor & 2))
        pos.x -= size.x / 2;
    if (tip->anchor & 8)
        pos.y -= size.y;
    else if (!(tip->anchor & 1))
        pos.y -= size.y / 2;
    pos.x += tip->offset.x;
    pos.y += tip->offset.y;
    FrameSetRect(s_tipFrame->msg.m_id, pos, size);
}

void Show() {
    ASSERT(s_active);
    const FrameTipRecord* tip = s_active->tip;
    if (!tip || !tip->proc)
        return;
    const HFrame owner = s_active->msg.m_id;
    uint32_t handled = 0;
    FrameTipQueryMsg query = {owner, tip->proc, tip->createParam, &handled};
    FrameBroadcastInternal(FRAME_MSG_TIP_QUERY, &query, nullptr);
    // Handlers of the query may have cleared the record or activated another owner, so both are
    // looked up again before anything is created.
    if (handled || s_active != Frame::FromId(owner) || !s_active->tip)
        return;
    const HFrame frameId =
        FrameCreate(0, tip->styles | FRAME_STYLE_POPUP, TIP_CHILD_CODE, tip->proc, tip->createParam, nullptr);
    if (!frameId)
        AssertFailed("frame", __FILE__, __LINE__);
    // Clearing every flag keeps the tooltip from catching the mouse in place of what lies under
    // it.
    FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    // Must be set before Place, which measures and moves s_tipFrame.
    s_tipFrame = Frame::FromId(frameId);
    FrameSetTooltipFrame(s_tipFrame);
    Place();
}

// Shows the owner's tooltip again after its record changed.
void Reshow(Frame* frame) {
    if (frame != s_active || !s_tipFrame)
        return;
    DestroyTipFrame();
    Show();
}

// A record may exist with a null proc, when only a placement was set; Show and FrameHasTooltip
// treat that as no tooltip.
FrameTipRecord* RecordOf(Frame* frame) {
    if (!frame->tip) {
        frame->tip = NEW(FrameTipRecord);
        frame->tip->styles = 0;
        frame->tip->proc = nullptr;
        frame->tip->createParam = nullptr;
        frame->tip->createBytes = 0;
        frame->tip->placement = 0;
        frame->tip->anchor = 0;
        frame->tip->offset = {0, 0};
    }
    return frame->tip;
}

}  // namespace FrTipDetail

void FrameSetTooltip(HFrame frameId, uint32_t styles, FrameProc proc, const void* createParam,
                     uint32_t createBytes) {
    ASSERT(frameId);
    if (!proc)
        AssertFailed("frameProc", __FILE__, __LINE__);
    if (createBytes && !createParam)
        AssertFailed("!createBytes || createParam", __FILE__, __LINE__);
    Frame* frame = Frame::FromId(frameId);
    // Read before RecordOf creates the record: defaults go only into a new one, so a placement set
    // earlier survives.
    const bool fresh = !frame->tip;
    FrameTipRecord* tip = FrTipDetail::RecordOf(frame);
    if (fresh) {
        tip->placement = FRAME_TIP_PLACEMENT_DEFAULT;
        tip->anchor = FRAME_TIP_ANCHOR_DEFAULT;
    }
    tip->styles = styles;
    tip->proc = proc;
    tip->createBytes = createBytes;
    if (createBytes) {
        tip->copy.SetCount(createBytes);
        memcpy(tip->copy.Ptr(), createParam, createBytes);
        tip->createParam = tip->copy.Ptr();
    } else {
        // Without a size nothing is copied, and the caller's data must outlive each tooltip made
        // from it.
        tip->createParam = const_cast<void*>(createParam);
    }
    FrTipDetail::Reshow(frame);
}

void FrameSetTooltipPlacement(HFrame frameId, uint32_t placementFlags, uint32_t anchor, const Vec2& offset) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    FrameTipRecord* tip = FrTipDetail::RecordOf(frame);
    tip->placement = placementFlags;
    tip->anchor = anchor;
    tip->offset = offset;
    FrTipDetail::Reshow(frame);
}

bool FrameHasTooltip(HFrame frameId) {
    ASSERT(frameId);
    const FrameTipRecord* tip = Frame::FromId(frameId)->tip;
    return tip && tip->proc;
}

void FrameClearTooltip(HFrame frameId) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    // The popup goes first, because its create parameter may point into the record deleted below.
    // The frame stays the active owner.
    if (frame == FrTipDetail::s_active)
        FrTipDetail::DestroyTipFrame();
    DEL(frame->tip);
    frame->tip = nullptr;
}

void FrameTipActivate(HFrame frameId) {
    using namespace FrTipDetail;
    if (frameId && !FrameIsValid(frameId))
        AssertFailed("CMsg::Validate(id)", __FILE__, __LINE__);
    Frame* frame = frameId ? Frame::FromId(frameId) : nullptr;
    if (frame == s_active)
        return;
    // The owner stays active here; otherwise the tooltip would be torn down for a frame inside
    // itself.
    if (frame && s_tipFrame && IsInside(frame, s_tipFrame))
        return;  // the pointer moved onto the tooltip itself
    DestroyTipFrame();
    s_active = frame;
    if (frame)
        Show();
}

HFrame FrameGetTooltipFrame() {
    return FrTipDetail::s_tipFrame ? FrTipDetail::s_tipFrame->msg.m_id : 0;
}

bool FrameTipIsTipFrame(const Frame* frame) {
    return frame && frame == FrTipDetail::s_tipFrame;
}

void FrameTipDestroy(Frame* frame) {
    using namespace FrTipDetail;
    // The tooltip frame is already going away, so it is only forgotten, not destroyed a second
    // time.
    if (frame == s_tipFrame) {
        s_tipFrame = nullptr;
        FrameSetTooltipFrame(nullptr);
    }
    if (frame == s_active) {
        DestroyTipFrame();
        s_active = nullptr;
    }
    DEL(frame->tip);
    frame->tip = nullptr;
}

// Measures the tooltip again and moves it, without recreating it or sending a new query.
void FrameTipRefit() {
    if (FrTipDetail::s_active && FrTipDetail::s_tipFrame)
        FrTipDetail::Place();
}
