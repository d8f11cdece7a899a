// The re-authentication dialog: the password of the account already logged in, and a new portal
// login with it. The account field is fixed; the error display's wrapper hosts the dialog.
#include "Base/Rtl/Log.h"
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

#include <cstring>

namespace ActDlgAuthDetail {

constexpr TextId TEXT_TITLE = 343;
constexpr TextId TEXT_LOGIN = 344;
constexpr TextId TEXT_CANCEL = 345;
constexpr uint32_t TITLE_TEXT_STYLE = 1;
// Adds 0x2000 to PAGE_STYLE and is used when the preferences hold a security character name.
constexpr uint32_t PAGE_STYLE_CHARACTER = 0x7000;
constexpr uint32_t PAGE_STYLE = 0x5000;
constexpr uint32_t LOGIN_STYLE = 0x444002;
constexpr uint32_t CANCEL_STYLE = 0x442000;
constexpr uint32_t CHARACTER_CHARS = 20;
constexpr uint32_t REQUEST_LOGIN = 1;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_LOGGED_OUT = 8;
constexpr uint32_t RESULT_PASSWORD = 11;
constexpr uint32_t RESULT_3039 = 3039;
constexpr uint32_t RESULT_3039_SHOWN = 247;

class CActDlgAuth : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnDestroy() override { Unregister(); }
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void LogIn();
    // The flag makes a repeated call do nothing, so OnEvent and OnDestroy can both use this.
    void Unregister() {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
        m_registered = false;
    }

    // Set once in OnCreate and also used for the request, so the login goes out under this name
    // and not under the login control's text.
    char16_t m_account[ACT_ACCOUNT_CHARS] = {};
    // Also serves as the mark of a pending login: OnEvent ignores events while it is false.
    bool m_registered = false;
};

void CActDlgAuth::OnCreate(void*) {
    GcGetAccountName(m_account, ACT_ACCOUNT_CHARS);
    char16_t character[CHARACTER_CHARS + 1] = {};
    StrCopy(character, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), CHARACTER_CHARS + 1);
    TArray<char16_t> coded;
    const HFrame title =
        FrameCreate(m_frameId, 0, ACT_DLG_AUTH_CHILD_TITLE, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_TITLE)), u"TxtTitle");
    FrameSetTextStyle(title, TITLE_TEXT_STYLE);
    // The parameter lives on the stack and points into m_account, so it is good for the creation
    // call alone. The login control copies the name into its field during that call.
    ActLoginParam param = {m_account};
    FrameCreate(m_frameId, character[0] ? PAGE_STYLE_CHARACTER : PAGE_STYLE, ACT_DLG_AUTH_CHILD_LOGIN,
                ActCtlLoginPageProc, &param, u"CtlLogin");
    FrameCreate(m_frameId, LOGIN_STYLE, ACT_DLG_AUTH_CHILD_BTN_LOGIN, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_LOGIN)), u"BtnLogin");
    FrameCreate(m_frameId, CANCEL_STYLE, ACT_DLG_AUTH_CHILD_BTN_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CANCEL)), u"BtnCancel");
    // The button starts disabled and follows the login control's completeness notifications from
    // then on.
    FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), false);
    FrameApplyForm(m_frameId, u"ActDlgAuth");
}

// Takes the credentials from the login control, puts up the wait frame and starts the request. The
// answer comes later, through OnEvent.
void CActDlgAuth::LogIn() {
    ActCredentials credentials = {};
    FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
    ActNetWaitCreate(m_frameId, ACT_DLG_AUTH_CHILD_WAIT);
    if (!m_registered)
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
    // Keeps a second login from being started while one is pending. After a failure OnEvent
    // enables the dialog again, either directly or once the error display is closed.
    FrameEnable(m_frameId, false);
    // The registration is in place before the request goes out, so the answer cannot come before
    // the dialog listens for it.
    GcLoginPortal(m_account, credentials.password, nullptr);
    memset(&credentials, 0, sizeof(credentials));
}

void CActDlgAuth::OnEvent(void* data) {
    if (!m_registered || ActEventId(data) != GC_EVT_LOGIN)
        return;
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(data, &bytes);
    // A record that is too short is ignored: the wait frame stays up and the dialog goes on
    // listening.
    if (bytes < GC_LOGIN_RESULT_BYTES)
        return;
    uint8_t copy[GC_LOGIN_RESULT_BYTES];
    memcpy(copy, record, sizeof(copy));
    GcLoginResult result;
    GcLoginResultRead(copy, &result);
    if (const HFrame wait = Child(ACT_DLG_AUTH_CHILD_WAIT))
        FrameDestroy(wait);
    // The pending login is over whatever its result, and the next LogIn registers anew.
    Unregister();
    switch (result.error) {
        case 0:
            // The dialog stays disabled after a success; what follows is up to the owner that gets
            // the notification.
            FrameNotify(m_frameId, ACT_DLG_AUTH_NOTIFY_DONE, nullptr, nullptr);
            return;
        case RESULT_CANCELLED:
            // A cancelled request is no failure to report, so the dialog is usable again at once
            // and no error is shown.
            FrameEnable(m_frameId, true);
            return;
        case RESULT_PASSWORD:
            // A child code of its own lets OnNotify tell a wrong password from other errors when
            // the display is closed.
            ActErrorShow(m_frameId, ACT_DLG_AUTH_CHILD_ERROR_PASSWORD, GC_EVT_LOGIN, result);
            return;
        case RESULT_3039: {
            // The number is changed in a copy for display: 3039 is shown as 247.
            GcLoginResult shown = result;
            shown.error = RESULT_3039_SHOWN;
            ActErrorShow(m_frameId, ACT_DLG_AUTH_CHILD_ERROR_3039, GC_EVT_LOGIN, shown);
            return;
        }
        case RESULT_LOGGED_OUT:
            // The session is ended first; the break then leads on to the log line and the general
            // error display.
            GcLogout();
            break;
    }
    LogMsg(LOG_ERROR, "Re-authentication failed: err=%u", result.error);
    ActErrorShow(m_frameId, ACT_DLG_AUTH_CHILD_ERROR, GC_EVT_LOGIN, result);
}

void CActDlgAuth::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_DLG_AUTH_CHILD_LOGIN:
            if (notify->notifyId == ACT_CTL_LOGIN_NOTIFY_COMPLETE)
                FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), notify->data != nullptr);
            break;
        case ACT_DLG_AUTH_CHILD_BTN_LOGIN:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                LogIn();
            break;
        case ACT_DLG_AUTH_CHILD_BTN_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, ACT_DLG_AUTH_NOTIFY_CANCEL, nullptr, nullptr);
            break;
        case ACT_DLG_AUTH_CHILD_WAIT:
            if (notify->notifyId == 8) {
                GcCancelRequest(REQUEST_LOGIN);
                // Stops a second cancel. The wait frame itself stays until OnEvent gets the
                // login's answer and destroys it.
                FrameEnable(notify->childId, false);
            }
            break;
        case ACT_DLG_AUTH_CHILD_ERROR_PASSWORD:
        case ACT_DLG_AUTH_CHILD_ERROR_3039:
        case ACT_DLG_AUTH_CHILD_ERROR:
            if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED) {
                // The kind of error is noted before its display is destroyed, as it decides the
                // focus below.
                const bool password = notify->childCode == ACT_DLG_AUTH_CHILD_ERROR_PASSWORD;
                FrameDestroy(notify->childId);
                // The dialog must be enabled before the focus is set in it. After a password error
                // the login control picks the field itself; after other errors the account field
                // is asked for.
                FrameEnable(m_frameId, true);
                FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_LOGIN),
                             password ? ACT_CTL_LOGIN_MSG_FOCUS : ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT, nullptr,
                             nullptr);
            }
            break;
    }
}

}  // namespace ActDlgAuthDetail

using namespace ActDlgAuthDetail;

uint32_t ActDlgAuthProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActDlgAuth>(hdr, data, out);
}
