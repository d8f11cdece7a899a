// The account screens' error display and network wait dialog: the interface's own error frame and
// wait dialog, with a login service result turned into the failure record the error texts read.
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/UiError.h"

#include <cstring>

static_assert(ACT_ERROR_NOTIFY_CLOSED == UI_ERROR_NOTIFY_CLOSED);

HFrame ActErrorDialogCreate(HFrame parent, uint32_t code, const char16_t* codedText) {
    return UiErrorDialogCreate(parent, code, codedText, false, false);
}

HFrame ActErrorShow(HFrame parent, uint32_t code, uint32_t eventId, const GcLoginResult& result) {
    UiErrorRecord record = {};
    record.code = result.error;
    static_assert(sizeof(record.address) == sizeof(result.serverAddress));
    std::memcpy(&record.address, result.serverAddress, sizeof(record.address));
    static_assert(sizeof(record.name) >= sizeof(result.loginName));
    std::memcpy(record.name, result.loginName, sizeof(result.loginName));
    record.territory = int32_t(result.territory);
    return UiErrorShow(parent, code, eventId, &record);
}

HFrame ActNetWaitCreate(HFrame parent, uint32_t code) {
    return FrameCreate(parent, 0, code, DlgNetCancelProc, nullptr, nullptr);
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

uint32_t ActBottomBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    constexpr float BAR_HEIGHT = 64;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 2) {
                const HGrMaterial bar = FrameColorMaterial(0xC0000000);
                UiCtlArt::Solid(hdr.frameId, {0, 0, p->width, BAR_HEIGHT}, bar, 1);
                HandleClose(reinterpret_cast<HandleRec*>(bar));
            }
            break;
        }
    }
    return FrameDefProc(hdr, data, out);
}
