// The announcement window keeps no state: the view and its text are the whole content.
#include "Game/Ui/Game/GmAnnouncement.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"

uint32_t AnnouncementProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* text = data ? static_cast<const char16_t*>(*static_cast<void**>(data)) : nullptr;
            if (!text) {
                // Opened without its text (a remembered window, say): an empty page, not a fault.
                LogMsg(LOG_ERROR, "Announcement: opened without a text");
                text = u"";
            }
            const HFrame view =
                FrameCreate(hdr.frameId, 0x20080, GM_ANNOUNCEMENT_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
            FrameSubclass(view, UiCtlFrameProc, 0);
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
