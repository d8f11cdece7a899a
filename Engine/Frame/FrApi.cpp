/*
 * Gives the rest of the program handle-based access to frames: each call turns an id into its
 * Frame and then reads or changes its relations, state bits or styles. Handles must name a live
 * frame unless a function accepts zero. Visibility and enabling share one helper that flips a bit
 * and tells the frame, while the plain flag setters change the bit without sending a message here.
 * The render hooks and the override counter are the only data kept in this code, and hooks may be
 * absent.
 */
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

namespace FrApiDetail {

const FrameRenderHooks* s_renderHooks;
// A counter, not a flag; zero or above reads as override on, so it is on from the start.
int32_t s_renderOverride;

Frame* FromId(HFrame frameId) {
    ASSERT(frameId);
    return Frame::FromId(frameId);
}

void SetState(HFrame frameId, uint32_t bits, bool set) {
    Frame* frame = FromId(frameId);
    frame->state.Change(frame, set ? bits : 0, set ? 0 : bits, 0);
}

// A state bit that means "off" (hidden, disabled) follows the flag; the frame hears of a change.
void ClearIfOn(HFrame frameId, uint32_t offBit, bool on, uint32_t msgId) {
    Frame* frame = FromId(frameId);
    // The bit means the opposite of the flag, so equal values mean a change is due. Showing a
    // hidden frame compares true with true and goes on; showing a visible one compares false with
    // true and returns without a message.
    if (frame->state.Test(offBit) != on)
        return;
    // The third mask flips bits, so this one call serves both directions; the test above makes
    // sure that the flip lands on the wanted value.
    frame->state.Change(frame, 0, 0, offBit);
    FrameSendInternal(frame, msgId, reinterpret_cast<void*>(uintptr_t(on)), nullptr);
}

}  // namespace FrApiDetail

void FrameSetRenderHooks(const FrameRenderHooks* hooks) {
    // Only the pointer is kept, so the table must outlive its use. Null turns the hooks off.
    FrApiDetail::s_renderHooks = hooks;
}

void FrameRenderListChanged() {
    if (FrApiDetail::s_renderHooks && FrApiDetail::s_renderHooks->rebuildDrawList)
        FrApiDetail::s_renderHooks->rebuildDrawList();
}

HFrame FrameGetChild(HFrame parentId, uint32_t childCode) {
    // Zero as parent stands for the root frame.
    Frame* parent = parentId ? Frame::FromId(parentId) : FrameGetRoot();
    Frame* child = parent->relation.FindChildByCode(childCode);
    return child ? child->msg.m_id : 0;
}

HFrame FrameGetParent(HFrame frameId) {
    Frame* parent = FrApiDetail::FromId(frameId)->relation.GetParent();
    return parent ? parent->msg.m_id : 0;
}

HFrame FrameGetRelative(HFrame frameId, uint32_t relation, HFrame markerId) {
    Frame* frame = FrApiDetail::FromId(frameId);
    Frame* marker = markerId ? Frame::FromId(markerId) : nullptr;
    Frame* found = frame->relation.GetRelativeFrame(relation, marker);
    return found ? found->msg.m_id : 0;
}

bool FrameIsAncestorOf(HFrame frameId, HFrame otherId) {
    Frame* frame = FrApiDetail::FromId(frameId);
    if (!otherId)
        return false;
    return frame->relation.IsAncestor(Frame::FromId(otherId));
}

void FrameActivatePopup(HFrame frameId) {
    Frame* popup = FrApiDetail::FromId(frameId);
    // The search starts with the frame itself. When no popup is found up to the root, null is
    // passed on.
    while (popup && !(popup->styles & FRAME_STYLE_POPUP))
        popup = popup->relation.GetParent();
    FramePopupActivateFrame(popup);
}

void FrameSetSiblingLayer(HFrame frameId, int32_t layer) {
    FrApiDetail::FromId(frameId)->relation.SetLayer(layer);
}

void FrameSetZOrder(HFrame frameId, uint32_t where, HFrame siblingId) {
    Frame* frame = FrApiDetail::FromId(frameId);
    frame->relation.SetZOrder(where, siblingId ? Frame::FromId(siblingId) : nullptr);
}

void FrameShow(HFrame frameId, bool shown) {
    FrApiDetail::ClearIfOn(frameId, FRAME_STATE_HIDDEN, shown, FRAME_MSG_SHOW);
}

void FrameShowIfValid(HFrame frameId, bool shown) {
    // Filters only the zero handle; a non-zero id must still name a live frame.
    if (frameId)
        FrameShow(frameId, shown);
}

bool FrameIsShown(HFrame frameId) {
    return !FrApiDetail::FromId(frameId)->state.Test(FRAME_STATE_HIDDEN);
}

// Unlike FrameIsShown, this asks the whole chain of parents and also counts clipped and
// transparent frames as not visible.
bool FrameIsVisible(HFrame frameId) {
    for (const Frame* frame = FrApiDetail::FromId(frameId); frame; frame = frame->relation.GetParent()) {
        if (frame->state.Test(FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED_OUT | FRAME_STATE_TRANSPARENT))
            return false;
    }
    return true;
}

void FrameEnable(HFrame frameId, bool enabled) {
    FrApiDetail::ClearIfOn(frameId, FRAME_STATE_DISABLED, enabled, FRAME_MSG_ENABLE);
}

bool FrameIsEnabled(HFrame frameId) {
    return !FrApiDetail::FromId(frameId)->state.Test(FRAME_STATE_DISABLED);
}

bool FrameIsEnabledInTree(HFrame frameId) {
    for (const Frame* frame = FrApiDetail::FromId(frameId); frame; frame = frame->relation.GetParent()) {
        if (frame->state.Test(FRAME_STATE_DISABLED))
            return false;
        // Popups and overlays do not inherit from their parents. The break comes after the test,
        // so their own disabled bit still counts.
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return true;
}

uint32_t FrameHasFocus(HFrame frameId) {
    // Returns the masked bit, not 1, so callers should test for non-zero.
    return FrApiDetail::FromId(frameId)->state.Word() & FRAME_STATE_FOCUS;
}

uint32_t FrameHasMouseFocus(HFrame frameId) {
    return FrApiDetail::FromId(frameId)->state.Word() & FRAME_STATE_MOUSE_FOCUS;
}

void FrameSetOpacityExempt(HFrame frameId, bool exempt) {
    FrApiDetail::SetState(frameId, FRAME_STATE_OPACITY_EXEMPT, exempt);
}

void FrameSetRenderExcluded(HFrame frameId, bool excluded) {
    FrApiDetail::SetState(frameId, FRAME_STATE_RENDER_EXCLUDED, excluded);
}

void FrameSetStateFlag1000(HFrame frameId, bool render3d) {
    // The stored bit is the negative of the argument: true clears it.
    FrApiDetail::SetState(frameId, FRAME_STATE_NO_RENDER_3D, !render3d);
}

void FrameSetRenderOverride(bool flag) {
    const int32_t old = FrApiDetail::s_renderOverride;
    FrApiDetail::s_renderOverride += flag ? 1 : -1;
    // Only a change of sign matters. From 0, a false call gives -1 and notifies, a second gives -2
    // and does not, and it takes two true calls to get back to 0 and notify again.
    if ((old < 0) == (FrApiDetail::s_renderOverride < 0))
        return;
    FrameRenderListChanged();
    if (FrApiDetail::s_renderHooks && FrApiDetail::s_renderHooks->updateMouseFrame)
        FrApiDetail::s_renderHooks->updateMouseFrame();
}

bool FrameIsRenderOverride() {
    return FrApiDetail::s_renderOverride >= 0;
}

uint32_t FrameTestStyles(HFrame frameId, uint32_t mask) {
    return FrApiDetail::FromId(frameId)->styles & mask;
}
