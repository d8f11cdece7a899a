// The procedures under every engine control and dialog: tab stops, Tab navigation within the
// enclosing dialog, focus hand-over on activation and the dialog's enable and disable.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"

namespace CtlDefDetail {

// Gives controls and dialogs their shared focus behaviour. The control procedure turns Tab and a
// mouse press into focus changes, and the dialog procedure passes focus on to a tab stop inside
// it. Tab and the dialog's hand-over share one tree walk, which offers enabled, visible controls
// to a visitor until one answers nonzero. A visitor may destroy frames, so handles are tested
// again after a callback before the walk goes on from them.
constexpr uint32_t REL_FIRST = 1;
constexpr uint32_t REL_LAST = 3;
constexpr uint32_t REL_NEXT = 5;
constexpr uint32_t REL_PREV = 6;
constexpr uint32_t MOD_SHIFT = 4;

bool IsDialog(HFrame frameId) {
    return frameId && FrameHasClass(frameId, CtlDefDlgProc);
}

// The nearest ancestor that is a dialog, or 0.
HFrame FindDialog(HFrame frameId) {
    // The search starts at the parent, so a dialog asking about itself gets the dialog around it,
    // if there is one.
    for (HFrame parent = FrameGetParent(frameId); parent; parent = FrameGetParent(parent)) {
        if (IsDialog(parent))
            return parent;
    }
    return 0;
}

bool IsCandidate(HFrame frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) && FrameIsVisible(frameId);
}

// A frame that fails the candidate test counts as a refusal, so the walk continues past it.
uint32_t Offer(HFrame frameId, CtlTabVisitProc visit, uintptr_t user) {
    return IsCandidate(frameId) ? visit(frameId, user) : 0;
}

// The first child's own subtree is searched too. If no tab stop accepts, the focus stays where it
// was.
void FocusFirstTabStop(HFrame dialog) {
    const HFrame first = FrameGetRelative(dialog, REL_FIRST, 0);
    if (first)
        CtlDefFindTabStop(first, 0, CtlDefFocusTabStop, 0);
}

}  // namespace CtlDefDetail

uint32_t CtlDefFocusTabStop(HFrame frameId, uintptr_t user) {
    (void)user;
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

// Visits the children before the frame itself, in both directions. A result of 1 means stop:
// either the visitor accepted or stopId was reached, and the callers do not tell these apart. A
// stopId of 0 matches nothing, since frameId must be nonzero.
uint32_t CtlDefSearchSubtree(HFrame frameId, HFrame stopId, uint32_t firstRelation, uint32_t nextRelation,
                             CtlTabVisitProc visit, uintptr_t user) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    if (frameId == stopId)
        return 1;
    for (HFrame child = FrameGetRelative(frameId, firstRelation, 0); child;) {
        // The visit may change the tree; the next sibling is taken once the child is done.
        if (CtlDefSearchSubtree(child, stopId, firstRelation, nextRelation, visit, user))
            return 1;
        // Once a visit has destroyed the child or its parent, there is no valid pair left to ask
        // for the next sibling.
        if (!FrameIsValid(child) || !FrameIsValid(frameId))
            return 0;
        child = FrameGetRelative(frameId, nextRelation, child);
    }
    return CtlDefDetail::Offer(frameId, visit, user);
}

// Walks on from start through its siblings, climbs out of plain containers and wraps around at the
// dialog. In a dialog holding A, B with children b1 and b2, and C, a forward walk from b1 that
// skips its subtree offers b2, C and A, then meets b1 again inside B and stops with 1.
uint32_t CtlDefFindTabStop(HFrame start, uint32_t flags, CtlTabVisitProc visit, uintptr_t user) {
    using namespace CtlDefDetail;
    if (!start)
        return 0;
    const bool backward = flags & CTL_TAB_BACKWARD;
    const uint32_t first = backward ? REL_LAST : REL_FIRST;
    const uint32_t next = backward ? REL_PREV : REL_NEXT;
    if (!(flags & CTL_TAB_SKIP_SUBTREE) && CtlDefSearchSubtree(start, 0, first, next, visit, user))
        return 1;
    HFrame current = start;
    for (;;) {
        // The visitor may have refused and still destroyed the frame the walk stands on.
        if (!FrameIsValid(current))
            return 0;
        const HFrame parent = FrameGetParent(current);
        if (!parent)
            return 0;
        HFrame sibling = FrameGetRelative(parent, next, current);
        if (!sibling) {
            if (!IsDialog(parent)) {
                current = parent;  // the container is not offered when the walk climbs out of it
                continue;
            }
            // Only a dialog wraps, which keeps Tab inside it. The parent has at least current as a
            // child, so a first or last child must exist.
            sibling = FrameGetRelative(parent, first, 0);
            if (!sibling)
                AssertFailed("frameId", __FILE__, __LINE__);
        }
        // A full round without a taker also returns 1, so the result does not prove that a tab
        // stop was found.
        if (sibling == start)
            return 1;
        for (HFrame child = FrameGetRelative(sibling, first, 0); child;) {
            if (CtlDefSearchSubtree(child, start, first, next, visit, user))
                return 1;
            if (!FrameIsValid(child) || !FrameIsValid(sibling))
                return 0;
            child = FrameGetRelative(sibling, next, child);
        }
        if (Offer(sibling, visit, user))
            return 1;
        current = sibling;
    }
}

void CtlDefEnableChildren(HFrame frameId, bool enable) {
    for (HFrame child = FrameGetRelative(frameId, CtlDefDetail::REL_FIRST, 0); child;
         child = FrameGetRelative(frameId, CtlDefDetail::REL_NEXT, child)) {
        // The skip covers the whole subtree: descendants of such a child are not touched either.
        if (FrameTestStyles(child, CTL_STYLE_KEEP_ENABLED))
            continue;
        FrameEnable(child, enable);
        CtlDefEnableChildren(child, enable);
    }
}

uint32_t CtlDefProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlDefDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_ADD:
            if (static_cast<const FrameAddMsg*>(data)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = FrameAddProc;
            return 0;
        case FRAME_MSG_CREATE:
            if (!FrameHasClass(hdr.frameId, CtlDefProc))
                AssertFailed("FrameHasClass(frameId, CtlDefProc)", __FILE__, __LINE__);
            break;
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameKeyMsg*>(data);
            if (key->key == CTL_KEY_TAB && FindDialog(hdr.frameId)) {
                // The modifiers must match exactly, so Tab with any other combination moves
                // nothing. The frame's own children are skipped, or Tab could land inside the
                // control it is leaving.
                if (key->modifiers == 0)
                    CtlDefFindTabStop(hdr.frameId, CTL_TAB_SKIP_SUBTREE, CtlDefFocusTabStop, 0);
                else if (key->modifiers == MOD_SHIFT)
                    CtlDefFindTabStop(hdr.frameId, CTL_TAB_SKIP_SUBTREE | CTL_TAB_BACKWARD,
                                      CtlDefFocusTabStop, 0);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(data)->button == 0 &&
                FrameTestStyles(hdr.frameId, CTL_STYLE_TAB_STOP))
                FrameSetFocus(hdr.frameId);
            break;
        default:
            break;
    }
    // A focus change above can lead to the frame's destruction, and the default procedure needs a
    // living frame.
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, data, out);
}

uint32_t CtlDefDlgProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlDefDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            if (!FrameHasClass(hdr.frameId, CtlDefDlgProc))
                AssertFailed("FrameHasClass(frameId, CtlDefDlgProc)", __FILE__, __LINE__);
            break;
        case FRAME_MSG_ENABLE:
            CtlDefEnableChildren(hdr.frameId, data != nullptr);
            break;
        case FRAME_MSG_FOCUS:
            // The dialog does not keep the focus itself. If it still has it after the search, no
            // tab stop took it, and the focus is cleared.
            if (data && FrameGetFocus() == hdr.frameId) {
                FocusFirstTabStop(hdr.frameId);
                if (FrameIsValid(hdr.frameId) && FrameGetFocus() == hdr.frameId)
                    FrameSetFocus(0);
            }
            break;
        case FRAME_MSG_ACTIVATE:
            if (!data)
                break;
            [[fallthrough]];
        case FRAME_MSG_MOUSE_DOWN: {
            const HFrame focus = FrameGetFocus();
            // Focus already inside the dialog is kept, so activating it again or clicking its
            // background does not throw the user back to the first tab stop.
            if (!FrameIsAncestorOf(hdr.frameId, focus))
                FocusFirstTabStop(hdr.frameId);
            break;
        }
        default:
            break;
    }
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, data, out);
}
