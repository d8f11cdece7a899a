// The reconnect dialog and the countdown helpers.
#include "Game/Ui/UiReconnect.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"

#include <cmath>
#include <cstdlib>

void UiTimerSet(float* timer, int32_t wholeSeconds) {
    *timer = float(wholeSeconds);
}

// Compares the floors before and after the step, so changed marks whole-second steps and not each
// call. From -2.5, adding 0.4 gives -2.1 and both floors are -3; adding 0.2 more gives -1.9, the
// floor becomes -2 and changed is 1.
void UiTimerAdvance(float* timer, float seconds, uint32_t* changed) {
    const float before = std::floor(*timer);
    *timer += seconds;
    *changed = std::floor(*timer) != before ? 1 : 0;
}

// Rounds down, where a plain cast would round towards zero: -0.5 gives -1, so a countdown stays
// negative until the timer really reaches 0.
int32_t UiTimerWholeSeconds(const float* timer) {
    return int32_t(std::floor(*timer));
}

// The floor is taken before the absolute value, so a countdown at -2.1 reads as 3 seconds. Minutes
// do not roll over into hours: 3725 seconds gives 62 and 05.
CodedString UiFormatMinutesSeconds(const float* timer) {
    const int64_t s = std::llabs(int64_t(std::floor(double(*timer))));
    char16_t minutes[24];
    char16_t seconds[8];
    // Clamped so that the cast to int32_t cannot overflow for a very large timer.
    StrPrintf(minutes, 24, u"%02i", int32_t(std::min<int64_t>(s / 60, INT32_MAX)));
    StrPrintf(seconds, 8, u"%02i", int32_t(s % 60));
    return TextEncode(1130, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL2, seconds, TEXT_PARAM_END);
}

namespace DlgReconnectDetail {

HFrameImageList s_imageList;
constexpr float COUNTDOWN_SECONDS = 3;

class CDlgReconnect : public CCtlLayoutInstance {
public:
    void OnCreate(void* data) {
        // The create data points to a slot that holds the parameter pointer, hence the double
        // step. DlgReconnectProc has already asserted that both are set.
        const auto* param = static_cast<const DlgReconnectCreateParam*>(*static_cast<void**>(data));
        const HFrame id = m_frameId;
        FrameSubclass(id, UiCtlDlgProc, 0);
        const HFrame yes = FrameCreate(id, 0x444000, DLG_RECONNECT_YES, UiCtlBtnProc, nullptr, u"BtnYes");
        CtlBtnSetCodedText(yes, TextEncodeId(25));
        const HFrame no = FrameCreate(id, 0x442000, DLG_RECONNECT_NO, UiCtlBtnProc, nullptr, u"BtnNo");
        CtlBtnSetCodedText(no, TextEncodeId(26));
        const HFrame message =
            FrameCreate(id, 0x20000, DLG_RECONNECT_MESSAGE, UiCtlDlgMsgViewProc, nullptr, u"TxtMessage");
        CtlViewSetPage(message, 0, CtlTextMlProc, nullptr);
        if (param->message)
            CtlTextMlSetCodedText(CtlViewGetPage(message), param->message);
        CtlImageListImage icon = {s_imageList, 1};
        FrameCreate(id, 0, DLG_RECONNECT_ICON, CtlImageListProc, &icon, u"ImgIcon");
        if (param->countdown) {
            // The timer starts at -3 and counts up towards zero.
            UiTimerSet(&m_timer, -int32_t(COUNTDOWN_SECONDS));
            FrameEnable(yes, false);
            const HFrame timer =
                FrameCreate(id, 0x28000, DLG_RECONNECT_TIMER, CtlTextProc, nullptr, u"TxtTimer");
            CtlTextSetCodedText(timer, UiFormatMinutesSeconds(&m_timer));
            // Update messages are wanted only while counting. Without a countdown there is no
            // timer child either, and OnUpdate must not run.
            FrameRegisterMsg(id, FRAME_MSG_UPDATE);
        }
        FrameApplyForm(id, u"DlgReconnect");
    }
    void BuildLayout(Ui::CLayout* layout) override {
        // Placements across and down: 0 start, 1 centre, 2 end, 3 fill (down: 0 is the top).
        layout->BeginColumn(3, 3, true);
        layout->BeginRow(3, 0, true);
        layout->AddChild(DLG_RECONNECT_ICON, 0, 0, true)->SetDims({64, 64}, Ui::CLayout::DIMS_EXACT);
        layout->AddSpace(8, 0, 0);
        layout->BeginColumn(3, 0, true);
        layout->AddChild(DLG_RECONNECT_MESSAGE, 3, 0, true);
        layout->AddChild(DLG_RECONNECT_TIMER, 1, 0, true);
        layout->End();
        layout->End();
        layout->AddSpace(8, 0, 0);
        layout->BeginRow(1, 0, true);
        layout->AddChild(DLG_RECONNECT_YES, 0, 0, true);
        layout->AddSpace(8, 0, 0);
        layout->AddChild(DLG_RECONNECT_NO, 0, 0, true);
        layout->End();
        layout->End();
    }
    // Both handled messages still go on to FrameDefProc, so the default handling is added to and
    // not replaced.
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_UPDATE:
                OnUpdate(static_cast<const FrameUpdateMsg*>(data)->smoothed);
                return FrameDefProc(hdr, data, out);
            case FRAME_MSG_NOTIFY:
                OnNotify(*static_cast<const FrameNotifyData*>(data));
                return FrameDefProc(hdr, data, out);
            default:
                return FrameDefProc(hdr, data, out);
        }
    }

private:
    // Runs on each update until the timer reaches zero, then removes the timer text, enables Yes
    // and unregisters the update message. Without that last step the next update would look for a
    // timer child that is gone. Before zero the text is rewritten only when the whole second
    // changes.
    void OnUpdate(float seconds) {
        uint32_t changed = 0;
        UiTimerAdvance(&m_timer, seconds, &changed);
        if (UiTimerWholeSeconds(&m_timer) >= 0) {
            FrameDestroy(FrameGetChild(m_frameId, DLG_RECONNECT_TIMER));
            FrameEnable(FrameGetChild(m_frameId, DLG_RECONNECT_YES), true);
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        } else if (changed) {
            CtlTextSetCodedText(FrameGetChild(m_frameId, DLG_RECONNECT_TIMER),
                                UiFormatMinutesSeconds(&m_timer));
        }
    }
    void OnNotify(const FrameNotifyData& notify) {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == DLG_RECONNECT_YES)
            FrameNotify(m_frameId, DLG_RECONNECT_NOTIFY_YES, nullptr, nullptr);
        else if (notify.childCode == DLG_RECONNECT_NO)
            FrameNotify(m_frameId, DLG_RECONNECT_NOTIFY_NO, nullptr, nullptr);
    }

    float m_timer = 0;
};

}  // namespace DlgReconnectDetail

uint32_t DlgReconnectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgReconnectDetail;
    switch (hdr.msgId) {
        // The image list is shared by the whole window class: it is made once here, before any
        // dialog uses it in OnCreate, and closed when the class is unregistered.
        case FRAME_MSG_CLASS_REGISTER:
            if (s_imageList)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_imageList =
                FrameImageListCreateFromArt(17, 7, 18, {64, 64}, {256, 64}, UiCtlArt::CPath(144535), 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            HandleCloseSafe(reinterpret_cast<HandleRec*>(s_imageList));
            // Cleared so that a later registration passes the assertion above.
            s_imageList = nullptr;
            return 0;
        case FRAME_MSG_CREATE:
            // Checked before the instance exists, so that nothing is left behind.
            if (!data || !*static_cast<void**>(data))
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            break;
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            if (create->styles)
                *create->styles |= 0x10;
            return 0;
        }
        default:
            break;
    }
    return CtlInstance<CDlgReconnect>(hdr, data, out);
}
