// The login frame: the login dialog and the dialogs that may follow a login, the options button,
// the hide-interface toggle, the bottom bar, the age-rating notice and the logo; after a login it
// runs the e-mail validation error, the remembered credentials and the agreement, in that order.
#include "Game/Ui/Account/ActFrLogin.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Locale.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Account/ActMotd.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace ActFrLoginDetail {

constexpr TextId TEXT_OPTIONS = 1345;
constexpr TextId TEXT_RATING = 73187;
constexpr TextId TEXT_MAIL_REJECTED = 338;
constexpr TextId TEXT_EMAIL_CHANGED = 315;
// Marks the rows without a title and serves as the limit in OpenDialog: only titles below it are
// set. 100276 is below it, so the code dialog does get its title.
constexpr TextId TEXT_NONE = 100298;
constexpr TextId TEXT_ONE_TIME_CODE = 100276;
constexpr uint32_t OPTIONS_STYLE = 0x40000;
constexpr uint32_t RATING_TEXT_STYLE = 0x4000;
// The territory that has a rating notice; it is also stored on the notice's image to show what the
// notice was built for.
constexpr uint32_t RATING_TERRITORY = 1;
constexpr uint32_t EMAIL_REJECTED = 2;
constexpr uint32_t EMAIL_BOUNCED = 3;
constexpr uint32_t REQUEST_LOGIN = 1;
// As an unsigned value this is 0xFFFFFFFF, so comparisons cast to int32_t first.
constexpr int32_t TERRITORY_UNKNOWN = -1;
// Territories 0 to 6 have an agreement row to look up.
constexpr uint32_t AGREEMENT_TERRITORIES = 7;
constexpr uint32_t LOGO_LAYER = 5;

// One row per dialog id; rows without a procedure are dialogs this screen does not have.
struct DialogRow {
    FrameProc proc;
    const char16_t* name;
    // Combined with the title style when the dialog class is added.
    uint32_t style;
    TextId title;
};
// Indexed by dialog id, so the order of the rows must follow the ACT_DLG_ numbers. The same id,
// added to ACT_FR_LOGIN_CHILD_DIALOG, is the dialog's child code.
const DialogRow DIALOG_ROWS[ACT_DIALOGS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {nullptr, nullptr, 0, TEXT_NONE},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {nullptr, nullptr, 0, TEXT_NONE},
    // Text 1 is the empty text: the code's dialog is titled by the words its code field is
    // labelled with, so that its title bar names it.
    {ActDlgOneTimeCodeProc, nullptr, 0, TEXT_ONE_TIME_CODE},
    {nullptr, nullptr, 0, TEXT_NONE},
};

// Open dialogs are not stored but looked up by child code. The steps after a login run as a chain
// that may pause for a dialog's answer or a credential event; each of these calls the next step
// itself, so every new pause needs a way back into AgreementStep or Finish, or to the login view.
class CActFrLogin : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnContent(void* data) override;
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnShow(void* data) override;
    void OnUiScale(void* data) override;

    HFrame Dialog(uint32_t dialog) const {
        return FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_DIALOG + dialog);
    }

private:
    HFrame OpenDialog(uint32_t dialog, void* createParam);
    void CloseDialog(uint32_t dialog);
    void HideLoginView();
    void ShowMotd();
    void ReenableLoginView();
    void UpdateRating();
    // The territory from the hello wins; until it is known, the system's region stands in for it.
    int32_t EffectiveTerritory() const { return m_territory != TERRITORY_UNKNOWN ? m_territory : m_osRegion; }
    void OnLoginDialog(const FrameNotifyData& notify);
    void OnLoggedIn(const ActLoginDone& done);
    void AgreementStep();
    void Finish();

    int32_t m_territory = TERRITORY_UNKNOWN;
    int32_t m_osRegion = 0;
    // A copy, because the later steps run after the notification that delivered the reply has
    // ended, and Finish hands out its address.
    GcLoginResult m_loginReply = {};
    uint32_t m_emailStatus = 0;
    // A member, because Finish passes the address of this pointer and not just its value.
    const GcLoginResult* m_doneRecord = nullptr;
    // True between a credential request and its answer; credential events at other times are
    // ignored.
    bool m_awaitingCredentials = false;
};

void CActFrLogin::OnCreate(void* createParam) {
    const HFrame hide =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, u"HideUi");
    FrameSetSiblingLayer(hide, 1);
    if (PrefGetFlag(ACT_PREF_AUTO_HIDE_UI))
        CtlBtnSetChecked(hide, true);
    // The creation parameter belongs to the login dialog and is handed on unchanged.
    OpenDialog(ACT_DLG_LOGIN, createParam);
    TArray<char16_t> coded;
    const HFrame options =
        FrameCreate(m_frameId, OPTIONS_STYLE, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_OPTIONS)), u"OptionsBtn");
    FrameSetSiblingLayer(options, 1);
    const HFrame bar =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ActBottomBarProc, nullptr, u"BottomBar");
    FrameSetSiblingLayer(bar, -1);

    m_territory = TERRITORY_UNKNOWN;
    m_osRegion = OsGetUserCountryClass() == 1 ? 1 : 0;
    // Registered before the hello value is asked for: a value already present is taken below, and
    // a later one arrives in OnEvent.
    FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    uint32_t territory = 0;
    // While the answer is pending the territory stays unknown, and the rating notice follows the
    // system's region.
    if (GcGetHelloValue(&territory) != NET_PENDING)
        m_territory = int32_t(territory);
    UpdateRating();
    m_emailStatus = 0;

    // The dialog is shown and enabled before it is told to take the focus, as in
    // ReenableLoginView.
    const HFrame login = Dialog(ACT_DLG_LOGIN);
    FrameShow(login, true);
    FrameEnable(login, true);
    FrameSendMsg(login, ACT_DLG_LOGIN_MSG_FOCUS, nullptr, nullptr);
    ShowMotd();
    // OpenDialog applied this form before the other children existed; applying it again takes in
    // those created since.
    FrameApplyForm(m_frameId, u"ActFrLogin");
    FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    FrameGamepadActivate(m_frameId);
}

void CActFrLogin::OnDestroy() {
    // The reply holds the login name, so it is wiped when the frame goes away.
    memset(&m_loginReply, 0, sizeof(m_loginReply));
    FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    FrameUnregisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
}

// Returns 0 for a dialog whose row has no procedure. A dialog must be closed before it is opened
// again.
HFrame CActFrLogin::OpenDialog(uint32_t dialog, void* createParam) {
    if (!(dialog < ACT_DIALOGS))
        AssertFailed("dialog < DIALOGS", __FILE__, __LINE__);
    const uint32_t code = ACT_FR_LOGIN_CHILD_DIALOG + dialog;
    // A second child under the same code would leave Dialog() unable to tell the two apart.
    if (FrameGetChild(m_frameId, code))
        AssertFailed("!FrameGetChild(frame, code)", __FILE__, __LINE__);
    const DialogRow& row = DIALOG_ROWS[dialog];
    if (!row.proc)
        return 0;
    // Under the store platform its own login dialog takes the login dialog's place.
    const FrameProc proc =
        dialog == ACT_DLG_LOGIN && GcPlatformIsActive() ? ActDlgLoginPlatformNativeProc : row.proc;
    // Both login dialogs use the same code and name, so the rest of the class need not know which
    // one is open.
    const HFrame frame = FrameCreate(m_frameId, 0, code, proc, createParam, row.name);
    FrameSubclass(frame, UiCtlDlgProc, row.style | UI_CTL_DLG_STYLE_TITLE);
    if (row.title < TEXT_NONE) {
        TArray<char16_t> coded;
        FrameSetTitle(frame, TextEncodeIdToBuffer(&coded, row.title));
    }
    FrameApplyForm(m_frameId, u"ActFrLogin");
    return frame;
}

// Does nothing when the dialog is not open, which lets OnLoggedIn close the code dialog without
// knowing whether a code was asked for.
void CActFrLogin::CloseDialog(uint32_t dialog) {
    if (const HFrame frame = Dialog(dialog))
        FrameDestroy(frame);
}

void CActFrLogin::OnContent(void* data) {
    const auto* p = static_cast<const FrameContentParams*>(data);
    // The mask for layer 5 is 32; a rebuild that does not include it leaves the logo alone.
    if (!(p->layers & (1u << LOGO_LAYER)))
        return;
    const ActLogoRow row = ActFrLoginLogoRow(TextGetLanguage(), OsGetUserLanguage());
    float rect[4];
    ActFrLoginLogoRect(row, p->width, p->height, rect);
    UiCtlArt::Art(m_frameId, {rect[0], rect[1], rect[2], rect[3]}, row.fileId, row.width, row.height, 7, 18,
                  LOGO_LAYER);
}

// The logo's place is worked out from the frame's size while content is built, so a new scale
// needs that content built again.
void CActFrLogin::OnUiScale(void*) {
    FrameInvalidateContent(m_frameId);
}

// The login dialog is hidden, not destroyed: OnLoggedIn still asks it for the credentials, and a
// refused step returns to it.
void CActFrLogin::HideLoginView() {
    FrameShow(Dialog(ACT_DLG_LOGIN), false);
    FrameShowIfValid(FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_MOTD), false);
}

// The way back for every step that gives up a login; it undoes HideLoginView. The focus message
// follows showing and enabling.
void CActFrLogin::ReenableLoginView() {
    const HFrame login = Dialog(ACT_DLG_LOGIN);
    FrameShow(login, true);
    FrameEnable(login, true);
    FrameSendMsg(login, ACT_DLG_LOGIN_MSG_FOCUS, nullptr, nullptr);
    FrameShowIfValid(FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_MOTD), true);
}

// The message frame is created once and only shown again afterwards.
void CActFrLogin::ShowMotd() {
    if (const HFrame motd = FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_MOTD)) {
        FrameShow(motd, true);
        return;
    }
    const HFrame motd = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_MOTD, ActMotdProc, nullptr, u"Motd");
    // A message frame that comes into being while the code is being asked for starts hidden;
    // ReenableLoginView shows it later.
    if (Dialog(ACT_DLG_ONE_TIME_CODE))
        FrameShow(motd, false);
}

void CActFrLogin::OnShow(void* data) {
    // Non-null data brings back the login dialog, its focus and the message frame; null data
    // changes nothing.
    if (data)
        ReenableLoginView();
}

// Rebuilt only when the territory it stands for changes.
void CActFrLogin::UpdateRating() {
    const int32_t effective = EffectiveTerritory();
    const HFrame notice = FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_RATING);
    // The image carries the territory it was built for. Without a notice there is nothing to
    // compare, and the code below decides afresh.
    if (notice && int32_t(FrameGetUserData(notice)) == effective)
        return;
    // All three parts go together. If the system's region gave 1 and the hello then says 0, the
    // stored 1 differs from 0, so the parts are destroyed here and the next test returns without
    // building new ones.
    for (uint32_t code :
         {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON, ACT_FR_LOGIN_CHILD_RATING_TEXT})
        if (const HFrame child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    if (effective != int32_t(RATING_TERRITORY))
        return;
    FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, CtlImgProc, nullptr, u"RatingKoreaReason");
    const HFrame image =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_RATING, CtlImageListProc, nullptr, u"RatingKorea");
    // Read back by the comparison at the top on the next call.
    FrameSetUserData(image, RATING_TERRITORY);
    TArray<char16_t> coded;
    const HFrame text =
        FrameCreate(m_frameId, RATING_TEXT_STYLE, ACT_FR_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_RATING)), u"RatingKoreaTxt");
    // The value 8 travels in the pointer argument itself.
    FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    FrameApplyForm(m_frameId, u"ActFrLogin");
}

void CActFrLogin::OnEvent(void* data) {
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(data, &bytes);
    const uint32_t id = ActEventId(data);
    switch (id) {
        case GC_EVT_HELLO:
            // A record shorter than the word read from it is ignored, and the territory stays as
            // it was.
            if (bytes >= 4) {
                m_territory = int32_t(ActEventWord(record, 0));
                UpdateRating();
            }
            break;
        case GC_EVT_DATA_FILE:
            // Tested here because ShowMotd would also show an existing frame, even one hidden
            // behind a dialog.
            if (!FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_MOTD)) {
                ShowMotd();
                FrameApplyForm(m_frameId, u"ActFrLogin");
            }
            break;
        case GC_EVT_CRED_STORED:
        case GC_EVT_CRED_DELETED:
            // Both conditions must hold before the chain moves on: an answer is awaited, and the
            // record holds a result word.
            if (!m_awaitingCredentials || bytes < 4)
                break;
            // Cleared before the next step, so that a second event cannot start the agreement step
            // again.
            m_awaitingCredentials = false;
            // A non-zero word means failure.
            if (ActEventWord(record, 0)) {
                // A failed store costs the player only the remembered password: the login goes on.
                // A delete fails also when nothing was kept, as on every login without one: a note.
                LogMsg(id == GC_EVT_CRED_STORED ? LOG_ERROR : LOG_DEBUG,
                       "Failed to store credentials, resetting save password flag");
                if (id == GC_EVT_CRED_STORED)
                    PrefSetFlag(ACT_PREF_SAVE_PASSWORD, false);
            }
            // Reached after success and failure alike.
            AgreementStep();
            break;
    }
}

// First step after a login. It ends in one of three ways: the validation dialog takes over, a
// credential request is left waiting for OnEvent, or the agreement step follows directly.
void CActFrLogin::OnLoggedIn(const ActLoginDone& done) {
    m_loginReply = *done.reply;
    m_emailStatus = done.emailStatus;
    CloseDialog(ACT_DLG_ONE_TIME_CODE);
    if (m_emailStatus == EMAIL_REJECTED || m_emailStatus == EMAIL_BOUNCED) {
        if (DIALOG_ROWS[ACT_DLG_VALIDATION_ERROR].proc) {
            // The login waits here; the dialog's answer in OnNotify decides whether it goes on to
            // AgreementStep.
            FrameShow(Dialog(ACT_DLG_LOGIN), false);
            OpenDialog(ACT_DLG_VALIDATION_ERROR, const_cast<ActLoginDone*>(&done));
            return;
        }
        LogMsg(LOG_ERROR, "Login: e-mail status %u is not shown on this screen", m_emailStatus);
    }
    // With saving switched off, whatever was stored is deleted. The return leaves the rest to
    // OnEvent, which goes on even if the deletion fails.
    if (!PrefGetFlag(ACT_PREF_SAVE_PASSWORD)) {
        // Set before the request so that its answer finds the flag in place.
        m_awaitingCredentials = true;
        GcCredentialDelete();
        return;
    }
    ActCredentials credentials = {};
    // The login dialog fills in the structure through the out pointer.
    FrameSendMsg(Dialog(ACT_DLG_LOGIN), ACT_DLG_LOGIN_MSG_CREDENTIALS, nullptr, &credentials);
    // An empty password leaves nothing to store. No request is sent and no event will come, so
    // AgreementStep is called directly below.
    const bool keep = credentials.password[0] != 0;
    if (keep) {
        FrameShow(Dialog(ACT_DLG_LOGIN), false);
        m_awaitingCredentials = true;
        GcCredentialWrite(credentials.account, credentials.password);
    }
    // Wipes the local copy of the password once the write has been requested; keep was worked out
    // earlier for this reason.
    memset(&credentials, 0, sizeof(credentials));
    if (!keep)
        AgreementStep();
}

// Reached from OnLoggedIn, from a credential event and from closed notices. It either opens the
// agreement and waits for the answer or finishes the login.
void CActFrLogin::AgreementStep() {
    const int32_t territory = ActFrLoginAgreementTerritory(GcGetTerritory());
    if (territory != TERRITORY_UNKNOWN) {
        const ConstEula* row = ConstEulaGet(uint32_t(territory));
        // Version 0 asks for nothing, and a version equal to the reply's accountByte is not asked
        // for again. With version 3, a byte of 2 opens the agreement and a byte of 3 goes straight
        // to Finish.
        if (row->version && row->version != m_loginReply.accountByte) {
            if (DIALOG_ROWS[ACT_DLG_EULA].proc) {
                HideLoginView();
                // A local is enough for a parameter that is read while the dialog is created.
                uint32_t record = uint32_t(territory);
                OpenDialog(ACT_DLG_EULA, &record);
                return;
            }
            LogMsg(LOG_ERROR, "Login: agreement version %u of territory %d is not shown on this screen",
                   row->version, territory);
        }
    }
    Finish();
}

void CActFrLogin::Finish() {
    // The frame is disabled first, so the player cannot start another action while the login is
    // handed over.
    FrameEnable(m_frameId, false);
    // The receiver gets a pointer to this pointer and must dereference twice to reach the reply.
    m_doneRecord = &m_loginReply;
    FrameNotify(m_frameId, ACT_FR_LOGIN_NOTIFY_DONE, &m_doneRecord, nullptr);
}

void CActFrLogin::OnLoginDialog(const FrameNotifyData& notify) {
    switch (notify.notifyId) {
        case ACT_DLG_LOGIN_NOTIFY_DONE:
            OnLoggedIn(*static_cast<const ActLoginDone*>(notify.data));
            break;
        case ACT_DLG_LOGIN_NOTIFY_CREATE: {
            // The account creation request carries the territory in force, which may still be the
            // system's region.
            int32_t territory = EffectiveTerritory();
            FrameNotify(m_frameId, ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT, &territory, nullptr);
            break;
        }
        case ACT_DLG_LOGIN_NOTIFY_ONE_TIME_CODE:
            if (DIALOG_ROWS[ACT_DLG_ONE_TIME_CODE].proc) {
                // Hidden before the code dialog opens; cancelling that dialog brings the view back
                // through ReenableLoginView.
                HideLoginView();
                OpenDialog(ACT_DLG_ONE_TIME_CODE, notify.data);
                break;
            }
            // Without the code's dialog the login cannot go on: it is given up, not left hanging.
            LogMsg(LOG_ERROR, "Login: the portal asks for a one-time code, which this screen cannot take");
            GcCancelRequest(REQUEST_LOGIN);
            break;
    }
}

// Sorts by child first, since each dialog numbers its own answers: 7 accepts in the agreement but
// gives up in the code dialog.
void CActFrLogin::OnNotify(void* data) {
    const FrameNotifyData& notify = *static_cast<const FrameNotifyData*>(data);
    const uint32_t code = notify.childCode;
    switch (code) {
        case ACT_FR_LOGIN_CHILD_HIDE_UI:
            // Other notifications of the button must not touch the preference, so both ids are
            // named.
            if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED || notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(ACT_PREF_AUTO_HIDE_UI, notify.notifyId == CTL_BTN_NOTIFY_CHECKED);
            break;
        case ACT_FR_LOGIN_CHILD_OPTIONS:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
            break;
        case ACT_FR_LOGIN_CHILD_MAIL_SENT:
            if (notify.notifyId == ACT_ERROR_NOTIFY_CLOSED) {
                // The notice is removed before the login goes on, so it is not left over the
                // agreement.
                FrameDestroy(notify.childId);
                AgreementStep();
            }
            break;
        case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_EULA:
            if (notify.notifyId == 7) {
                // The answer is the low byte of the data pointer's value, not something it points
                // to.
                GcSendClientOption(uint8_t(reinterpret_cast<uintptr_t>(notify.data) & 0xFF));
                CloseDialog(ACT_DLG_EULA);
                Finish();
            } else if (notify.notifyId == 8) {
                // Refusing the agreement ends the session before the login view can be used again.
                CloseDialog(ACT_DLG_EULA);
                GcLogout();
                ReenableLoginView();
            }
            break;
        case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_LOGIN:
            OnLoginDialog(notify);
            break;
        case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_CHANGE_EMAIL:
            // Both answers log out. 7 also clears the login dialog and, if names came with it,
            // reports the change; 8 simply returns to the login.
            if (notify.notifyId == 7 || notify.notifyId == 8) {
                CloseDialog(ACT_DLG_CHANGE_EMAIL);
                GcLogout();
                if (notify.notifyId == 7)
                    FrameSendMsg(Dialog(ACT_DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
                ReenableLoginView();
                if (notify.notifyId == 7 && notify.data) {
                    // The data is an array of two strings, which become the two parameters of the
                    // text.
                    const char16_t* const* names = static_cast<const char16_t* const*>(notify.data);
                    TArray<char16_t> coded;
                    TextEncodeToBuffer(&coded, TEXT_EMAIL_CHANGED, TEXT_PARAM_LITERAL1, names[0],
                                       TEXT_PARAM_LITERAL2, names[1], TEXT_PARAM_END);
                    ActErrorDialogCreate(m_frameId, 0, coded.Ptr(), true);
                }
            }
            break;
        case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_VALIDATION_ERROR:
            // Only its four answers close it; other notifications (its frame's own) pass.
            if (notify.notifyId < ACT_DLG_VALIDATION_NOTIFY_CHANGE ||
                notify.notifyId > ACT_DLG_VALIDATION_NOTIFY_MAIL_SENT)
                break;
            // Closed before any answer is acted on, so that the next dialog does not open on top
            // of it.
            CloseDialog(ACT_DLG_VALIDATION_ERROR);
            // 7 goes on to the e-mail dialog, 8 logs out, 9 continues the login, and 10 shows a
            // notice whose closing continues it.
            if (notify.notifyId == 7) {
                FrameShow(Dialog(ACT_DLG_LOGIN), false);
                OpenDialog(ACT_DLG_CHANGE_EMAIL, nullptr);
            } else if (notify.notifyId == 8) {
                GcLogout();
                ReenableLoginView();
            } else if (notify.notifyId == 9) {
                AgreementStep();
            } else if (notify.notifyId == 10) {
                ReenableLoginView();
                char16_t email[ACT_ACCOUNT_CHARS + 1];
                // The notice respects the preference to hide the account name: eight asterisks
                // then replace the login name. The size passed counts the terminator.
                StrCopy(email, PrefGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? u"********" : m_loginReply.loginName,
                        ACT_ACCOUNT_CHARS + 1);
                TArray<char16_t> coded;
                TextEncodeToBuffer(&coded, TEXT_MAIL_REJECTED, TEXT_PARAM_LITERAL1, email, TEXT_PARAM_END);
                // The child code is what links this notice to the login: when it closes, OnNotify
                // finds that code and calls AgreementStep.
                ActErrorDialogCreate(m_frameId, ACT_FR_LOGIN_CHILD_MAIL_SENT, coded.Ptr(), true);
            }
            break;
        case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_ONE_TIME_CODE:
            // Giving up the code cancels the login request that waits for it. When the login
            // succeeds instead, OnLoggedIn closes the dialog.
            if (notify.notifyId == 7) {
                CloseDialog(ACT_DLG_ONE_TIME_CODE);
                GcCancelRequest(REQUEST_LOGIN);
                ReenableLoginView();
            }
            break;
    }
}

// Constant data with static lifetime, so the pointer handed out by ActFrLoginGetPrefMapping stays
// valid.
const PrefMapping LAST_LOGIN_METHODS[] = {{0, 0}, {1, 1}, {2, 2}};

}  // namespace ActFrLoginDetail

using namespace ActFrLoginDetail;

// Either language is enough for a match, and 6 is tested before 7: text language 7 with user
// language 6 gives the first logo.
ActLogoRow ActFrLoginLogoRow(uint32_t textLanguage, uint32_t userLanguage) {
    if (textLanguage == 6 || userLanguage == 6)
        return {ACT_ART_LOGO_CHT, 512, 256, 0};
    if (textLanguage == 7 || userLanguage == 7)
        return {ACT_ART_LOGO_CHS, 512, 256, 26};
    return {ACT_ART_LOGO, 512, 256, 33};
}

// Centres the logo and sets it against the bottom edge, moved down by the row's offset. For 1024
// by 768 and the default row, it runs from 256 to 768 across and from 545 to 801 down, so its last
// 33 units lie below the frame.
void ActFrLoginLogoRect(const ActLogoRow& row, float w, float h, float rect[4]) {
    rect[0] = w / 2 - row.width / 2;
    rect[1] = row.offset + (h - row.height);
    rect[2] = w / 2 + row.width / 2;
    rect[3] = h + row.offset;
}

int32_t ActFrLoginAgreementTerritory(uint32_t replyTerritory) {
    // Tested before the range: as an unsigned number, unknown is above the limit too and would be
    // logged as an error.
    if (int32_t(replyTerritory) == TERRITORY_UNKNOWN)
        return TERRITORY_UNKNOWN;
    if (replyTerritory >= AGREEMENT_TERRITORIES) {
        LogMsg(LOG_ERROR, "Login: territory %u has no agreement; none is asked for", replyTerritory);
        // The login is not stopped: AgreementStep takes this as nothing to ask and finishes.
        return TERRITORY_UNKNOWN;
    }
    return int32_t(replyTerritory);
}

const PrefMapping* ActFrLoginGetPrefMapping(uint32_t* count) {
    *count = arrsize(LAST_LOGIN_METHODS);
    return LAST_LOGIN_METHODS;
}

// Passes the password to the login dialog of the given frame; without that dialog nothing is sent.
void ActFrLoginSendPassword(HFrame loginFrame, const char16_t* password) {
    if (const HFrame dialog = FrameGetChild(loginFrame, ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_LOGIN))
        FrameSendMsg(dialog, ACT_DLG_LOGIN_MSG_PASSWORD, const_cast<char16_t*>(password), nullptr);
}

uint32_t ActFrLoginProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CActFrLogin>(hdr, data, out);
}
