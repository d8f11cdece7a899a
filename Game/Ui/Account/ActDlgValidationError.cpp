// The validation error dialog: after a login whose account address was rejected or bounced, it
// offers to change the address, to send the validation mail again, to go on, or to log out.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <algorithm>

namespace ActDlgValidationErrorDetail {

// Shows the account address above three links and a button. Change, Continue and Log out are only
// passed on as notifications, while Resend runs a request within the dialog. For that, Resend
// disables the dialog, puts up a wait child, registers for events and sends; OnEvent takes the
// wait child down and reports success, enables the dialog after a cancel, or shows an error child
// from which the player can retry or return. OnSize and OnMeasure step through the children by
// code, so the codes from the address to Log out must be consecutive and in screen order.
constexpr TextId TEXT_ADDRESS = 334;
constexpr TextId TEXT_CHANGE = 335;
constexpr TextId TEXT_RESEND = 336;
constexpr TextId TEXT_CONTINUE = 337;
constexpr TextId TEXT_LOG_OUT = 24;
constexpr uint32_t ADDRESS_STYLE = 0x20300;
constexpr uint32_t LINK_STYLE = 0x300;
constexpr uint32_t BUTTON_STYLE = 0x442300;
constexpr uint32_t EMAIL_RETURNED = 2;
constexpr uint32_t EMAIL_REJECTED = 3;
// The resend request's kind: the password reset is 4.
constexpr uint32_t REQUEST_RESEND_EMAIL = 3;
// A result of its own because a cancelled request is no failure: OnEvent returns to the dialog
// without showing an error.
constexpr uint32_t RESULT_CANCELLED = 1;

class CActDlgValidationError : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override { Unregister(); }
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Resend();
    // Can be called repeatedly: the flag limits it to one unregistration per registration. OnEvent
    // calls it when the answer arrives, and OnDestroy covers a dialog that goes away while still
    // waiting.
    void Unregister() {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
        m_registered = false;
    }

    // True from Resend until its answer has been read. While it is false OnEvent ignores
    // everything, so an answer this dialog is not waiting for changes nothing.
    bool m_registered = false;
};

void CActDlgValidationError::OnCreate(void* createParam) {
    const auto* login = static_cast<const ActLoginDone*>(createParam);
    // The parameter is required, must carry one of these two statuses, and its reply must be set,
    // since the login name is read from it below.
    if (!login || !(login->emailStatus == EMAIL_REJECTED || login->emailStatus == EMAIL_RETURNED))
        AssertFailed(
            "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == "
            "NET_MAIL_VALIDATION_RETURNED",
            __FILE__, __LINE__);
    char16_t address[ACT_ACCOUNT_CHARS + 1];
    // With the name hidden, a fixed run of eight asterisks is shown, so not even the length of the
    // real name can be seen.
    StrCopy(address, PrefGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? u"********" : login->reply->loginName,
            ACT_ACCOUNT_CHARS + 1);
    TArray<char16_t> coded;
    FrameCreate(m_frameId, ADDRESS_STYLE, ACT_DLG_VALIDATION_CHILD_ADDRESS, CtlTextProc,
                const_cast<char16_t*>(
                    TextEncodeToBuffer(&coded, TEXT_ADDRESS, TEXT_PARAM_LITERAL1, address, TEXT_PARAM_END)),
                nullptr);
    // The order must match the child codes, which count up from ACT_DLG_VALIDATION_CHILD_CHANGE:
    // index 0 is Change, 1 is Resend and 2 is Continue.
    const TextId texts[3] = {TEXT_CHANGE, TEXT_RESEND, TEXT_CONTINUE};
    for (uint32_t i = 0; i < 3; ++i) {
        const HFrame link =
            FrameCreate(m_frameId, LINK_STYLE, ACT_DLG_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc,
                        const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, texts[i])), nullptr);
        CtlMsgSend94(link, 0xFFF0F0F0);
        // The data pointer of this message and the next carries the number itself, not an address.
        FrameSendMsg(link, 91, reinterpret_cast<void*>(uintptr_t(0xFFFFEAB8)), nullptr);
        FrameSendMsg(link, 93, reinterpret_cast<void*>(uintptr_t(0xFFFFF5DF)), nullptr);
    }
    FrameCreate(m_frameId, BUTTON_STYLE, ACT_DLG_VALIDATION_CHILD_LOG_OUT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_LOG_OUT)), nullptr);
}

void CActDlgValidationError::Resend() {
    // Disabled for as long as the request runs, so no link or button can start something else.
    // After a retry from the error child the dialog is already disabled and simply stays so.
    FrameEnable(m_frameId, false);
    ActNetWaitCreate(m_frameId, ACT_DLG_VALIDATION_CHILD_WAIT);
    // Registered before the request is sent, so that its answer cannot be missed. The flag keeps a
    // repeated call from registering twice.
    if (!m_registered)
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
    GcAccountResendEmail();
}

void CActDlgValidationError::OnEvent(void* data) {
    if (!m_registered || ActEventId(data) != GC_EVT_ACCOUNT_RESEND_EMAIL)
        return;
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(data, &bytes);
    // The result is the record's first four-byte word, so a shorter record is dropped before
    // anything is read from it.
    if (bytes < 4)
        return;
    const uint32_t result = ActEventWord(record, 0);
    // Registration and wait child are cleared before the result is looked at, so all three
    // outcomes, a later retry included, start from the same state.
    Unregister();
    if (const HFrame wait = Child(ACT_DLG_VALIDATION_CHILD_WAIT))
        FrameDestroy(wait);
    if (result == 0) {
        // The dialog is left disabled here, as what follows is up to the receiver. The
        // notification comes last because the receiver may remove the dialog.
        FrameNotify(m_frameId, ACT_DLG_VALIDATION_NOTIFY_MAIL_SENT, nullptr, nullptr);
        return;
    }
    if (result == RESULT_CANCELLED) {
        FrameEnable(m_frameId, true);
        return;
    }
    // An earlier error child is removed first, so that the child code belongs to one frame only.
    if (const HFrame old = Child(ACT_DLG_VALIDATION_CHILD_ERROR))
        FrameDestroy(old);
    // Everything but the error stays zero, as this request yields a bare result code and not a
    // full login result. The dialog remains disabled beneath the error until OnNotify hears that
    // it was closed.
    GcLoginResult failure = {};
    failure.error = result;
    ActErrorShow(m_frameId, ACT_DLG_VALIDATION_CHILD_ERROR, GC_EVT_ACCOUNT_RESEND_EMAIL, failure);
}

void CActDlgValidationError::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_DLG_VALIDATION_CHILD_CHANGE:
            if (notify->notifyId == 7)
                FrameNotify(m_frameId, ACT_DLG_VALIDATION_NOTIFY_CHANGE, nullptr, nullptr);
            break;
        case ACT_DLG_VALIDATION_CHILD_RESEND:
            if (notify->notifyId == 8)
                Resend();
            break;
        case ACT_DLG_VALIDATION_CHILD_CONTINUE:
            if (notify->notifyId == 8)
                FrameNotify(m_frameId, ACT_DLG_VALIDATION_NOTIFY_CONTINUE, nullptr, nullptr);
            break;
        case ACT_DLG_VALIDATION_CHILD_LOG_OUT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, ACT_DLG_VALIDATION_NOTIFY_LOG_OUT, nullptr, nullptr);
            break;
        case ACT_DLG_VALIDATION_CHILD_ERROR:
            // The error child offers two ways on: a retry removes it and sends again with the
            // dialog still disabled, while closing it removes it and gives the dialog back to the
            // player.
            if (notify->notifyId == 8) {
                FrameDestroy(notify->childId);
                Resend();
            } else if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED) {
                FrameDestroy(notify->childId);
                FrameEnable(m_frameId, true);
            }
            break;
        case ACT_DLG_VALIDATION_CHILD_WAIT:
            if (notify->notifyId == 8) {
                // Cancelling only asks for the request to end. The wait child stays up, disabled
                // against a second click, until the answer reaches OnEvent and is cleared away
                // there.
                FrameEnable(notify->childId, false);
                GcCancelRequest(REQUEST_RESEND_EMAIL);
            }
            break;
    }
}

void CActDlgValidationError::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float f = FrameGetFontHeight(m_frameId);
    // Counts down from the top edge, since positions grow upward. Each row's height is taken off
    // before it is placed and one font height after it.
    float top = size->height;
    for (uint32_t code = ACT_DLG_VALIDATION_CHILD_ADDRESS; code <= ACT_DLG_VALIDATION_CHILD_LOG_OUT; ++code) {
        const HFrame child = Child(code);
        const Vec2 wanted = FrameMeasure(child, {size->width, 0});
        // Log out keeps its measured width, and the position below sets it flush right: 90 wide in
        // a dialog of 400 starts at 310. The other rows fill the width and so start at 0.
        const float width =
            code == ACT_DLG_VALIDATION_CHILD_LOG_OUT ? std::min(wanted.x, size->width) : size->width;
        top -= wanted.y;
        FrameSetRect(child, {size->width - width, top}, {width, wanted.y});
        top -= f;
    }
}

void CActDlgValidationError::OnMeasure(void* data) {
    auto* measure = static_cast<FrameMeasureMsg*>(data);
    const float f = FrameGetFontHeight(m_frameId);
    float height = 0;
    // A child with code 0 adds no gap, so with the address at 0 there are gaps only between rows:
    // five rows of 20 and a font height of 10 give 100 + 40 = 140.
    for (uint32_t code = ACT_DLG_VALIDATION_CHILD_ADDRESS; code <= ACT_DLG_VALIDATION_CHILD_LOG_OUT; ++code)
        height += FrameMeasure(Child(code), {measure->width, 0}).y + (code ? f : 0);
    if (measure->result)
        *measure->result = {measure->width, height};
}

}  // namespace ActDlgValidationErrorDetail

using namespace ActDlgValidationErrorDetail;

uint32_t ActDlgValidationErrorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActDlgValidationError>(hdr, data, out);
}
