// The error display and the network wait dialog of the account screens, in their least form: a
// message box with one button, and a box with a cancel button.
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <cstring>

namespace ActUiDetail {

constexpr TextId TEXT_OK = 24;  // the wait dialog's button text, also the error's
constexpr TextId TEXT_WAIT = 342;
constexpr TextId TEXT_ERROR_CODE = 1240;
constexpr uint32_t BOX_STYLE = DLG_MSG_STYLE_BTN_2;

// Centres a box of the size in its parent.
void Centre(HFrame frame, float width, float height) {
    Vec2 parentSize = {0, 0};
    FrameGetGeometry(FrameGetParent(frame), nullptr, &parentSize, nullptr, nullptr);
    FrameSetRect(frame, {(parentSize.x - width) / 2, (parentSize.y - height) / 2}, {width, height});
}

// A box over the message box: its one button closes it with notification notifyId to the
// box's parent.
struct BoxParam {
    const char16_t* coded;
    uint32_t notifyId;
};

uint32_t BoxProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const BoxParam* param = *static_cast<BoxParam* const*>(data);
            FrameSetUserData(hdr.frameId, param->notifyId);
            const HFrame box = FrameCreate(hdr.frameId, BOX_STYLE, 0, UiCtlDlgMsgProc, nullptr, nullptr);
            FrameSubclass(box, UiCtlDlgProc, 0);
            FrameSetRect(box, {0, 0}, {420, 180});
            FrameSendMsg(box, 88, const_cast<char16_t*>(param->coded), nullptr);
            FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
            Centre(hdr.frameId, 420, 180);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyData* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childCode == 0 && notify->notifyId == DLG_MSG_NOTIFY_BTN_2) {
                FrameNotify(hdr.frameId, FrameGetUserData(hdr.frameId), nullptr, nullptr);
                return 1;
            }
            break;
        }
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace ActUiDetail

using namespace ActUiDetail;

HFrame ActErrorDialogCreate(HFrame parent, uint32_t code, const char16_t* codedText) {
    BoxParam param = {codedText, ACT_ERROR_NOTIFY_CLOSED};
    const HFrame frame = FrameCreate(parent, 0, code, BoxProc, &param, nullptr);
    return frame;
}

HFrame ActErrorShow(HFrame parent, uint32_t code, uint32_t eventId, const GcLoginResult& result) {
    (void)eventId;
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, TEXT_ERROR_CODE, TEXT_PARAM_NUM1, result.error, TEXT_PARAM_END);
    return ActErrorDialogCreate(parent, code, coded.Ptr());
}

HFrame ActNetWaitCreate(HFrame parent, uint32_t code) {
    BoxParam param = {TextEncodeId(TEXT_WAIT), 8};
    const HFrame frame = FrameCreate(parent, 0, code, BoxProc, &param, nullptr);
    return frame;
}

void ActSetLiteralText(HFrame text, const char16_t* literal) {
    TArray<char16_t> coded;
    CtlTextSetCodedText(
        text, TextEncodeToBuffer(&coded, ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END));
}

void ActSetChecked(HFrame parent, uint32_t code, bool checked) {
    if (const HFrame check = FrameGetChild(parent, code))
        CtlBtnSetChecked(check, checked);
}

bool ActIsChecked(HFrame parent, uint32_t code) {
    const HFrame check = FrameGetChild(parent, code);
    return check && CtlBtnIsChecked(check);
}

bool ActDropListSelectData(HFrame list, uint32_t data) {
    constexpr uint32_t DROP_SELECT = 97;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == data) {
            FrameSendMsg(list, DROP_SELECT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
            return true;
        }
    }
    return false;
}

uint32_t ActEventWord(const void* data, uint32_t offset) {
    uint32_t word = 0;
    memcpy(&word, static_cast<const uint8_t*>(data) + offset, 4);
    return word;
}

uint32_t ActEventId(const void* message) {
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    return posted.postedId;
}

const uint8_t* ActEventData(const void* message, uint32_t* bytes) {
    EvtPosted posted;
    memcpy(&posted, message, sizeof(posted));
    *bytes = posted.bytes;
    return static_cast<const uint8_t*>(message) + sizeof(EvtPosted);
}
