// The login dialog: the login page, the login button, the territory list and the account links;
// it runs the portal login and reads its result.
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiApi.h"
#include "Net/Const/GmText.h"

#include <cstring>

namespace ActDlgLoginDetail {

constexpr TextId TEXT_LOGIN = 173;
constexpr TextId TEXT_CREATE = 174;
constexpr TextId TEXT_FORGOT = 177;
constexpr TextId TEXT_TERRITORY = 47364;
constexpr TextId TEXT_NET_DIAG = 82770;
constexpr float TERRITORY_LIST_WIDTH = 100;  // the open territory list
constexpr uint32_t BTN_LOGIN_STYLE = 0x444002;
constexpr uint32_t LINK_FORGOT = 11;
constexpr uint32_t LINK_SUPPORT = 13;
constexpr uint32_t LOGIN_RESULT_CANCELLED = 1;
constexpr uint32_t LOGIN_RESULT_LOGGED_OUT = 8;
constexpr uint32_t LOGIN_RESULT_3039 = 3039;
constexpr uint32_t LOGIN_RESULT_3039_SHOWN = 247;
constexpr uint32_t REQUEST_LOGIN = 1;

// The territory rows: the drop list's entries, whose item data is the row.
struct TerritoryRow {
    TextId text;
    uint32_t territory;
};
// The index into this table is the value that travels: it is the item data of the drop list and
// what the page receives as its territory. Territory 7 is row 0, 5 is row 1 and 6 is row 2. Row 0
// is also what SelectTerritory falls back to when no row matches, so reordering the table changes
// that default.
constexpr TerritoryRow TERRITORY_ROWS[] = {{47369, 7}, {47368, 5}, {47759, 6}};

// Runs one login at a time. The page child holds the account and password; this class asks it for
// them by message, disables itself, starts the request and listens for FRAME_MSG_EVENT36 until a
// result arrives. OnResult then either tells the parent that the login is done, shows an error box
// or opens the controls again through Reenable. Whether a request is running can be read from the
// wait child, which Focus and OnShow test before they touch the page.
class CActDlgLogin : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnShow(void* data) override;
    void OnUiScale(void* data) override;

    void LogInWithPassword(const char16_t* password);
    void Focus();

    HFrame Page() const { return FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_PAGE); }

private:
    void SelectTerritory(uint32_t language);
    void LogIn(const char16_t* account, const char16_t* password);
    void LogInFromPage();
    void OnResult(const GcLoginResult& result);
    void Reenable();
    void EnableLogin(uint32_t complete);
    void Unregister();

    // Filled by ActLoginDialogEvent while events come in and handed on with the finished login, so
    // it has to outlive a single event.
    uint32_t m_emailStatus = 0;
    // True while the frame is registered for FRAME_MSG_EVENT36. It pairs each registration with
    // one removal and makes OnEvent ignore events when no login of this dialog is running.
    bool m_registered = false;
};

// The page has to exist before SelectTerritory and the completeness query, because both send it
// messages. The same buffer encodes one text after another, so each encoded text is good only
// until the next one is made.
void CActDlgLogin::OnCreate(void*) {
    ActLoginParam param = {ActLoginInitialAccount()};
    const HFrame page =
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_PAGE, ActCtlLoginPageProc, &param, u"Login");
    FrameSetSiblingLayer(page, -1);
    TArray<char16_t> coded;
    FrameCreate(m_frameId, BTN_LOGIN_STYLE, ACT_DLG_LOGIN_CHILD_BTN_LOGIN, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_LOGIN)), u"BtnLogin");
    const HFrame label =
        FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_TERRITORY)), u"TxtTerritory");
    FrameSetSiblingLayer(label, 1);
    const HFrame drop =
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_TERRITORY, UiCtlDropListProc, nullptr, u"DrpTerritory");
    FrameSetSiblingLayer(drop, 1);
    CtlDropListSetListWidth(drop, TERRITORY_LIST_WIDTH);
    // The row number is stored as item data because the position of an entry in the list need not
    // be its row.
    for (uint32_t row = 0; row < arrsize(TERRITORY_ROWS); ++row)
        CtlDropListAddItem(drop, TextEncodeIdToBuffer(&coded, TERRITORY_ROWS[row].text), row);
    SelectTerritory(TextGetLanguage());
    for (const HFrame link :
         {ActTextButton(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_CREATE, TEXT_CREATE, u"BtnCreate"),
          ActTextButton(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot"),
          ActTextButton(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, TEXT_NET_DIAG, u"BtnNetDiag"),
          ActLinkCreate(m_frameId, ACT_DLG_LOGIN_CHILD_SUPPORT, LINK_SUPPORT, u"UrlSupport")})
        FrameSubclass(link, UiLinkIconProc, 0);
    m_emailStatus = 0;
    FrameApplyForm(m_frameId, u"ActDlgLogin");
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    // The page may start with a remembered account, so the login button takes its first state from
    // the page's own answer instead of a fixed one.
    uint32_t complete = 0;
    FrameSendMsg(page, ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
    EnableLogin(complete);
}

void CActDlgLogin::OnDestroy() {
    Unregister();
    FrameUnregisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
}

// Picks the row for a language and the server's territory, then brings the page and the drop list
// to it. For language 7 the territory is 5, which gives row 1; for another language with server
// territory 6 it is row 2. It also decides whether the choice is visible at all, so it runs at
// creation and again when the language changes.
void CActDlgLogin::SelectTerritory(uint32_t language) {
    const uint32_t territory = ActDlgLoginTerritory(language, GcGetTerritory());
    uint32_t row = 0;
    for (uint32_t i = 0; i < arrsize(TERRITORY_ROWS); ++i)
        if (TERRITORY_ROWS[i].territory == territory)
            row = i;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_TERRITORY, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
    // The list shows its entries sorted by their texts: the entry is found by its row.
    const HFrame drop = FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_TERRITORY);
    ActDropListSelectData(drop, row);
    const int32_t installed = InstallGetTerritory();
    // The list and its label appear for an installed territory of 5 or 6, or for language 7.
    // Otherwise both are hidden, but the page has still been given its row above.
    const bool shown = installed == 5 || installed == 6 || language == 7;
    FrameShow(drop, shown);
    FrameShow(FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT), shown);
}

// The data is read as a language message, and a null one means the current text language. The
// language comes from the message when there is one, so the choice does not depend on
// TextGetLanguage having changed already.
void CActDlgLogin::OnUiScale(void* data) {
    const FrameLanguageMsg* msg = static_cast<const FrameLanguageMsg*>(data);
    SelectTerritory(msg ? msg->language : TextGetLanguage());
}

void CActDlgLogin::EnableLogin(uint32_t complete) {
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_LOGIN), complete != 0);
}

// May be called at any time and more than once: without a registration it does nothing. OnResult
// calls it when a login ends and OnDestroy calls it for a dialog closed in the middle of one.
void CActDlgLogin::Unregister() {
    if (m_registered)
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = false;
}

// Shared by the login button and the page's own log-in notification, so both take the same path.
void CActDlgLogin::LogInFromPage() {
    ActCredentials credentials;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
    LogIn(credentials.account, credentials.password);
    memset(&credentials, 0, sizeof(credentials));
}

// Uses the account shown on the page but the caller's password; a null password is passed on as an
// empty string. The password the page returned is not used.
void CActDlgLogin::LogInWithPassword(const char16_t* password) {
    ActCredentials credentials;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
    LogIn(credentials.account, password ? password : u"");
    memset(&credentials, 0, sizeof(credentials));
}

// The controls are disabled before the request starts, so no second login can be begun from them.
// If the start fails, no events are registered and the controls stay disabled until Reenable runs,
// as it does when the error box is closed.
void CActDlgLogin::LogIn(const char16_t* account, const char16_t* password) {
    FrameEnable(m_frameId, false);
    FrameEnable(Page(), false);
    if (!ActLoginStart(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, ACT_DLG_LOGIN_CHILD_WAIT, account, password))
        return;
    FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
}

// An event counts only while a login is registered, and only when ActLoginDialogEvent reports that
// it completed the result; other events leave the dialog waiting.
void CActDlgLogin::OnEvent(void* data) {
    GcLoginResult result;
    if (m_registered && ActLoginDialogEvent(m_frameId, data, &m_emailStatus, &result))
        OnResult(result);
}

// The end of a request, good or bad. The wait box and the registration go first, whatever the
// result, so that each branch below starts from an idle dialog.
void CActDlgLogin::OnResult(const GcLoginResult& result) {
    if (const HFrame wait = FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_WAIT))
        FrameDestroy(wait);
    Unregister();
    if (result.error)
        LogMsg(LOG_ERROR, "OnAccountLogin err=%u", result.error);
    switch (result.error) {
        case 0: {
            ActLoginRememberAccount(result);
            // The last field is 0 because this dialog logs in with an account; the platform dialog
            // puts its platform-login mark there. The struct points at the caller's result, so the
            // receiver must copy what it wants to keep.
            ActLoginDone done = {&result, m_emailStatus, 0};
            FrameNotify(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, &done, nullptr);
            return;
        }
        // The player ended the request, so there is nothing to explain: the dialog opens again
        // without an error box.
        case LOGIN_RESULT_CANCELLED:
            Reenable();
            return;
        // This message sits beside a dialog that can be used again at once, under a child code of
        // its own. Closing it therefore only destroys the box, while closing the ordinary error
        // box is what calls Reenable.
        case LOGIN_RESULT_3039: {
            GcLoginResult shown = result;
            shown.error = LOGIN_RESULT_3039_SHOWN;
            if (const HFrame old = FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR_3039))
                FrameDestroy(old);
            ActErrorShow(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR_3039, GC_EVT_LOGIN, shown);
            Reenable();
            return;
        }
        // The session is dropped first, then the code leaves the switch and the error is shown
        // like any other.
        case LOGIN_RESULT_LOGGED_OUT:
            GcLogout();
            break;
    }
    if (const HFrame old = FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR))
        FrameDestroy(old);
    ActErrorShow(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, GC_EVT_LOGIN, result);
}

// Undoes what LogIn disabled. The login button is set from the page's answer, the old password is
// removed and the focus goes back to the page, ready for another try.
void CActDlgLogin::Reenable() {
    FrameEnable(m_frameId, true);
    FrameEnable(Page(), true);
    uint32_t complete = 0;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
    EnableLogin(complete);
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// Does nothing while the wait box is up, since the page is disabled then and the button must not
// be enabled under a running request.
void CActDlgLogin::Focus() {
    if (FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_WAIT))
        return;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_FOCUS, nullptr, nullptr);
    uint32_t complete = 0;
    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
    EnableLogin(complete);
}

// Null data means hidden. During a running login the page is left alone.
void CActDlgLogin::OnShow(void* data) {
    // A hidden dialog keeps no password.
    if (!data && !FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_WAIT))
        FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
}

void CActDlgLogin::OnNotify(void* data) {
    const FrameNotifyData* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_DLG_LOGIN_CHILD_PAGE:
            if (notify->notifyId == ACT_CTL_LOGIN_NOTIFY_COMPLETE)
                EnableLogin(uint32_t(reinterpret_cast<uintptr_t>(notify->data)));
            else if (notify->notifyId == ACT_CTL_LOGIN_NOTIFY_LOG_IN)
                LogInFromPage();
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_LOGIN:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                LogInFromPage();
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_CREATE:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, ACT_DLG_LOGIN_NOTIFY_CREATE, nullptr, nullptr);
            break;
        case ACT_DLG_LOGIN_CHILD_TERRITORY:
            if (notify->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                const HFrame drop = FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_TERRITORY);
                // The notification carries a list position, which is checked against the count
                // before it is turned into a row through the item data.
                const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(notify->data));
                if (index < CtlDropListGetCount(drop))
                    FrameSendMsg(Page(), ACT_CTL_LOGIN_MSG_TERRITORY,
                                 reinterpret_cast<void*>(uintptr_t(CtlDropListGetItemData(drop, index))),
                                 nullptr);
            }
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_FORGOT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                UiOpenUrl(UiCtlUrlGetInfo(LINK_FORGOT).urlId);
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                ActRunNetDiag();
            break;
        case ACT_DLG_LOGIN_CHILD_WAIT:
            // Asks for the cancel and disables the box, so the request is cancelled once. The box
            // stays until the result arrives; a result of 1 then makes OnResult remove it and open
            // the dialog again.
            if (notify->notifyId == 8) {
                GcCancelRequest(REQUEST_LOGIN);
                FrameEnable(notify->childId, false);
            }
            break;
        case ACT_DLG_LOGIN_CHILD_ERROR:
            if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED) {
                FrameDestroy(notify->childId);
                Reenable();
            }
            break;
        case ACT_DLG_LOGIN_CHILD_ERROR_3039:
            if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED)
                FrameDestroy(notify->childId);
            break;
    }
}

}  // namespace ActDlgLoginDetail

using namespace ActDlgLoginDetail;

// Language 7 wins over the server and gives 5. Otherwise 5 and 6 are kept and any other server
// value, 0 included, becomes 7. The result is thus one of the three territories that
// TERRITORY_ROWS lists.
uint32_t ActDlgLoginTerritory(uint32_t language, uint32_t serverTerritory) {
    if (language == 7)
        return 5;
    return serverTerritory == 5 || serverTerritory == 6 ? serverTerritory : 7;
}

uint32_t ActDlgLoginProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The dialog's own messages need a live instance. Before it exists or after it is gone they
    // fall through to the general instance handling below, as do all other messages.
    if (hdr.param && *hdr.param) {
        CActDlgLogin* self = UiCtlInstanceGet<CActDlgLogin>(hdr);
        switch (hdr.msgId) {
            case ACT_DLG_LOGIN_MSG_PASSWORD:
                self->LogInWithPassword(static_cast<const char16_t*>(data));
                return 1;
            case ACT_DLG_LOGIN_MSG_CLEAR:
                FrameSendMsg(self->Page(), ACT_CTL_LOGIN_MSG_CLEAR, nullptr, nullptr);
                return 1;
            case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
                FrameSendMsg(self->Page(), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
                return 1;
            // The page writes straight into the caller's memory, so out has to point at an
            // ActCredentials.
            case ACT_DLG_LOGIN_MSG_CREDENTIALS:
                FrameSendMsg(self->Page(), ACT_CTL_LOGIN_MSG_CREDENTIALS, nullptr, out);
                return 1;
            case ACT_DLG_LOGIN_MSG_FOCUS:
                self->Focus();
                return 1;
        }
    }
    return UiCtlInstance<CActDlgLogin>(hdr, data, out);
}
