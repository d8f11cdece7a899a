// The options before the game hold the keys while they are open, so the login dialog under them
// cannot be used; drawn on, its texts would only show cut at the options' edges. It steps aside and
// comes back as it was.
#include "Game/Ui/UiScreenCover.h"

#include "Base/Rtl/Array.h"
#include "Game/Ui/Controls/UiCtl.h"

namespace UiScreenCoverDetail {

constexpr uint32_t REL_FIRST_CHILD = 1;
constexpr uint32_t REL_NEXT_CHILD = 5;

// A window hidden for the cover, found again by its place before it is shown: an id freed with its
// screen may name another frame by then.
struct Hidden {
    HFrame frame;
    HFrame parent;
    uint32_t code;
};
TArray<Hidden> s_hidden;

void HideWindows(HFrame frame) {
    for (HFrame child = FrameGetRelative(frame, REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frame, REL_NEXT_CHILD, child)) {
        if (!FrameIsShown(child))
            continue;
        if (FrameHasClass(child, UiCtlDlgProc)) {
            s_hidden.Add(Hidden{child, frame, FrameGetChildCode(child)});
            FrameShow(child, false);
            continue;
        }
        HideWindows(child);
    }
}

void ShowWindows() {
    for (const Hidden& hidden : s_hidden)
        if (FrameIsValid(hidden.parent) && FrameGetChild(hidden.parent, hidden.code) == hidden.frame)
            FrameShow(hidden.frame, true);
    s_hidden.Clear();
}

uint32_t CoverProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_DESTROY)
        ShowWindows();
    return FrameDefProc(hdr, data, out);
}

}  // namespace UiScreenCoverDetail

void UiScreenCoverBegin(HFrame cover, HFrame screen) {
    using namespace UiScreenCoverDetail;
    ShowWindows();
    if (screen)
        HideWindows(screen);
    FrameSubclass(cover, CoverProc, 0);
}

void UiScreenCoverForget() {
    UiScreenCoverDetail::s_hidden.Clear();
}

uint32_t UiScreenCoverHiddenCount() {
    return UiScreenCoverDetail::s_hidden.Count();
}
