// The announcement window keeps no state: the view and its text are the whole content, and its
// size, title and place come from its row of the game view's floating dialogs.
#include "Game/Ui/Game/GmAnnouncement.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"

uint32_t AnnouncementProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefDlgProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The game view opens the window only with a notice in hand.
            const auto* text = data ? static_cast<char16_t*>(*static_cast<void**>(data)) : nullptr;
            if (!text)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            // The game's own scroll view: a notice longer than the window scrolls in it, and the
            // window keeps the size its row gives it.
            const HFrame view = FrameCreate(hdr.frameId, 0x20080, GM_ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc,
                                            nullptr, nullptr);
            CtlViewSetPage(view, 0, CtlTextMlProc, const_cast<char16_t*>(text));
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, GM_ANNOUNCEMENT_CHILD_VIEW), {0, 0},
                         {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
