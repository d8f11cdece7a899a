// The network wait dialog.
#include "Game/Ui/Dialog/DlgNetCancel.h"

#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"

// Handles the wait dialog's messages on top of UiCtlDlgMsgProc, the base that class create names.
// Create sets the two texts, starts the show timer and subclasses the frame with UiCtlDlgProc;
// nothing here shows the frame until the timer message arrives, which also gives it the focus.
// What isn't handled goes on to FrameDefProc.
uint32_t DlgNetCancelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            if (create->styles)
                *create->styles |= DLG_NET_CANCEL_STYLES;
            create->baseProc = UiCtlDlgMsgProc;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // Default handling comes first, so the base has seen the create before messages 89 and
            // 88 bring it the texts.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSendMsg(frame, 89, const_cast<char16_t*>(TextEncodeId(DLG_NET_CANCEL_TEXT_BUTTON)), nullptr);
            FrameSendMsg(frame, 88, const_cast<char16_t*>(TextEncodeId(DLG_NET_CANCEL_TEXT_MESSAGE)),
                         nullptr);
            FrameSetTimer(frame, DLG_NET_CANCEL_TIMER, DLG_NET_CANCEL_SHOW_SECONDS);
            FrameSubclass(frame, UiCtlDlgProc, 0);
            return result;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId != DLG_NET_CANCEL_TIMER)
                AssertFailed("((FrameMsgTimer const *)msg)->code == 0", __FILE__, __LINE__);
            FrameShow(frame, true);
            FrameSetFocus(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
