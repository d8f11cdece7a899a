// The re-authentication prompt.
#include "Game/Ui/UiReauth.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/UiError.h"

namespace UiReauthDetail {

HFrame s_obj;

void OnCreate(HFrame frame) {
    if (s_obj)
        AssertFailed("!obj", __FILE__, __LINE__);
    s_obj = frame;
    const HFrame button =
        FrameCreate(frame, UI_REAUTH_BUTTON_STYLES, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(UI_REAUTH_TEXT_BUTTON));
    const HFrame text =
        FrameCreate(frame, UI_REAUTH_TEXT_STYLES, UI_REAUTH_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, TextEncodeId(UI_REAUTH_TEXT_MESSAGE));
}

void OnDestroy(HFrame frame) {
    if (s_obj != frame)
        AssertFailed("obj", __FILE__, __LINE__);
    s_obj = 0;
}

void OnSize(HFrame frame, float w, float h) {
    if (const HFrame text = FrameGetChild(frame, UI_REAUTH_CHILD_TEXT))
        FrameSetRect(text, {w * 0.125f, h * 0.45f}, {w * 0.75f, h * 0.5f});
    if (const HFrame button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON)) {
        const Vec2 size = FrameMeasureUnbounded(button);
        FrameSetRect(button, {(w - size.x) / 2, h * 0.25f}, size);
    }
}

void OnNotify(HFrame frame, const FrameNotifyData& notify) {
    const HFrame button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON);
    if (notify.childCode == UI_REAUTH_CHILD_BUTTON && notify.notifyId == 7) {
        if (!button || !FrameIsEnabled(button) || FrameGetChild(frame, UI_REAUTH_CHILD_AUTH))
            return;
        FrameEnable(button, false);
        UiErrorShowAuth(frame, UI_REAUTH_CHILD_AUTH);
    } else if (notify.childCode == UI_REAUTH_CHILD_AUTH &&
               (notify.notifyId == UI_ERROR_NOTIFY_CLOSED || notify.notifyId == UI_ERROR_NOTIFY_ACCEPTED)) {
        // Either answer ends the dialog; the button must not stay dead behind it.
        if (button)
            FrameEnable(button, true);
    }
}

}  // namespace UiReauthDetail

uint32_t UiReauthProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiReauthDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(frame);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(frame);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            OnSize(frame, size->width, size->height);
            break;
        }
        case FRAME_MSG_NOTIFY:
            OnNotify(frame, *static_cast<const FrameNotifyData*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
