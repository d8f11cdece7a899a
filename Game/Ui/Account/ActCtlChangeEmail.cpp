// The change of e-mail: the new address twice and the password; the control checks them before it
// asks the login server for the change.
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
#include "Game/Ui/UiMsg.h"
#include "Net/Const/GmText.h"

#include <cstring>

namespace ActCtlChangeEmailDetail {

// Builds a form with two address fields and a password, and carries one change request from the
// button to the server's answer. Edits run Refresh, which allows submitting once the three fields
// hold text. Submit checks the addresses, disables the control, shows a wait frame, listens for
// account events and sends the request. OnEvent ends the wait and either notifies the parent,
// enables the control again or shows an error. Closing that error returns the player to the form.
constexpr TextId TEXT_TITLE = 310;
constexpr TextId TEXT_EMAIL1 = 312;
constexpr TextId TEXT_EMAIL2 = 313;
constexpr TextId TEXT_PASSWORD = 172;
constexpr TextId TEXT_SUBMIT = 33;
constexpr TextId TEXT_CANCEL = 24;
constexpr TextId TEXT_BAD_EMAIL = 1276;
constexpr TextId TEXT_SAME_EMAIL = 317;
constexpr TextId TEXT_EMAILS_DIFFER = 316;
constexpr uint32_t TITLE_STYLE = 0x40000;
constexpr uint32_t EMAIL_STYLE = 0x4000000;
constexpr uint32_t EMAIL_STYLE_HIDDEN = 0x5000000;
constexpr uint32_t PASSWORD_STYLE = 0x1000000;
constexpr uint32_t SUBMIT_STYLE = 0x444002;
constexpr uint32_t CANCEL_STYLE = 0x442000;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t EDIT_MSG_SET_LIMIT = 90;
constexpr uint32_t EMAIL_CHECK_FLAGS = 0;
constexpr uint32_t REQUEST_CHANGE_NAME = 2;
constexpr uint32_t RESULT_CANCELLED = 1;
// Size of the answer record: a 4-byte result, then two address fields of ACT_ACCOUNT_CHARS UTF-16
// units each. The second address therefore starts at byte 4 + 2 * ACT_ACCOUNT_CHARS.
constexpr uint32_t EVENT_16_BYTES = 4 + 2 * ACT_ACCOUNT_CHARS * sizeof(char16_t);

struct ChildRow {
    uint32_t code;
    const char16_t* name;
};

class CActCtlChangeEmail : public CCtlInstance {
public:
    void OnCreate(void*) override;
    void OnDestroy() override {
        FrameUnregisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        Unregister();
    }
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnPrefFlag(const void* data);

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void CreateEmailField(uint32_t code, const char16_t* name, const char16_t* text);
    void Refresh();
    void Submit();
    void ShowError(const char16_t* coded);
    // May be called at any time: the flag keeps the message from being unregistered twice, as when
    // the control is destroyed after its answer was handled.
    void Unregister() {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
        m_registered = false;
    }

    // True from sending a request until its answer is handled; OnEvent ignores account events
    // while it is false.
    bool m_registered = false;
};

void Text(HFrame parent, uint32_t style, uint32_t code, TextId text, const char16_t* name) {
    // Holds the encoded text that FrameCreate is given, so it must live at least until that call
    // returns.
    TArray<char16_t> coded;
    const HFrame frame = FrameCreate(parent, style, code, CtlTextProc,
                                     const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, text)), name);
    // The colour travels in the pointer argument itself, not behind it. Message 90 goes to a text
    // control here; the edits are sent the same number to set their limit.
    FrameSendMsg(frame, 90, reinterpret_cast<void*>(uintptr_t(LABEL_COLOR)), nullptr);
}

void CActCtlChangeEmail::CreateEmailField(uint32_t code, const char16_t* name, const char16_t* text) {
    // The style is chosen when the field is made, so a later change of the preference needs a new
    // field; OnPrefFlag makes one.
    const uint32_t style = PrefGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? EMAIL_STYLE_HIDDEN : EMAIL_STYLE;
    const HFrame edit = ActFieldCreate(m_frameId, style, code, name);
    // The edit's limit counts the terminator.
    FrameSendMsg(edit, EDIT_MSG_SET_LIMIT, reinterpret_cast<void*>(uintptr_t(ACT_ACCOUNT_CHARS + 1)),
                 nullptr);
    // OnCreate passes null for a field that starts without text; OnPrefFlag passes what was typed
    // in the old one.
    if (text)
        CtlEditSetText(edit, text);
}

void CActCtlChangeEmail::OnCreate(void*) {
    char16_t account[ACT_ACCOUNT_CHARS] = {};
    GcGetAccountName(account, ACT_ACCOUNT_CHARS);
    TArray<char16_t> coded;
    FrameCreate(m_frameId, TITLE_STYLE, ACT_CHANGE_EMAIL_CHILD_TITLE, CtlTextProc,
                const_cast<char16_t*>(
                    TextEncodeToBuffer(&coded, TEXT_TITLE, TEXT_PARAM_LITERAL1, account, TEXT_PARAM_END)),
                u"TxtTitle");
    Text(m_frameId, 0, ACT_CHANGE_EMAIL_CHILD_EMAIL1_TEXT, TEXT_EMAIL1, u"TxtEmail1");
    Text(m_frameId, 0, ACT_CHANGE_EMAIL_CHILD_EMAIL2_TEXT, TEXT_EMAIL2, u"TxtEmail2");
    CreateEmailField(ACT_CHANGE_EMAIL_CHILD_EMAIL1, u"EditEmail1", nullptr);
    CreateEmailField(ACT_CHANGE_EMAIL_CHILD_EMAIL2, u"EditEmail2", nullptr);
    Text(m_frameId, 0, ACT_CHANGE_EMAIL_CHILD_PASSWORD_TEXT, TEXT_PASSWORD, u"TxtPass");
    const HFrame password =
        ActFieldCreate(m_frameId, PASSWORD_STYLE, ACT_CHANGE_EMAIL_CHILD_PASSWORD, u"EditPass");
    // The same count as the buffer in Submit, so the two must change together.
    FrameSendMsg(password, EDIT_MSG_SET_LIMIT, reinterpret_cast<void*>(uintptr_t(ACT_PASSWORD_CHARS)),
                 nullptr);
    FrameCreate(m_frameId, SUBMIT_STYLE, ACT_CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_SUBMIT)), u"BtnSubmit");
    FrameCreate(m_frameId, CANCEL_STYLE, ACT_CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_CANCEL)), u"BtnCancel");
    // Needs the fields and the button to exist. It sets the button's first state, before an edit
    // has sent a notification.
    Refresh();
    // Applied after the children are made. OnPrefFlag applies the form again, because its new
    // fields have not been through it.
    FrameApplyForm(m_frameId, u"ActCtlChangeEmail");
    FrameRegisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void CActCtlChangeEmail::Refresh() {
    const bool complete = CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_CHILD_EMAIL1)) &&
                          CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_CHILD_EMAIL2)) &&
                          CtlEditGetTextLength(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD));
    FrameEnable(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT), complete);
}

// Errors share one child code, so the old dialog is destroyed before the next takes its place.
void CActCtlChangeEmail::ShowError(const char16_t* coded) {
    if (const HFrame old = Child(ACT_CHANGE_EMAIL_CHILD_ERROR))
        FrameDestroy(old);
    ActErrorDialogCreate(m_frameId, ACT_CHANGE_EMAIL_CHILD_ERROR, coded, false);
}

// The checks run in a fixed order and the first that fails is the one shown: a malformed address,
// then one equal to the present account name, then two that differ. Typing the present address in
// both fields thus gives text 317, while a malformed first address gives text 1276 whatever the
// second holds.
void CActCtlChangeEmail::Submit() {
    char16_t first[ACT_ACCOUNT_CHARS + 1] = {};
    char16_t second[ACT_ACCOUNT_CHARS + 1] = {};
    char16_t current[ACT_ACCOUNT_CHARS] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EMAIL1), first, ACT_ACCOUNT_CHARS + 1);
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EMAIL2), second, ACT_ACCOUNT_CHARS + 1);
    GcGetAccountName(current, ACT_ACCOUNT_CHARS);
    TArray<char16_t> coded;
    char16_t normalised[ACT_ACCOUNT_CHARS + 1];
    if (GmEmailValidate(normalised, first, ACT_ACCOUNT_CHARS, EMAIL_CHECK_FLAGS) != 0) {
        ShowError(TextEncodeToBuffer(&coded, TEXT_BAD_EMAIL, TEXT_PARAM_LITERAL1, first, TEXT_PARAM_END));
        return;
    }
    if (!StrCmp(first, current, ACT_ACCOUNT_CHARS)) {
        ShowError(TextEncodeIdToBuffer(&coded, TEXT_SAME_EMAIL));
        return;
    }
    if (StrCmp(first, second, ACT_ACCOUNT_CHARS)) {
        ShowError(TextEncodeIdToBuffer(&coded, TEXT_EMAILS_DIFFER));
        return;
    }
    // The password is read only once the addresses have passed, so the early returns above never
    // hold a copy of it.
    char16_t password[ACT_PASSWORD_CHARS] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), password, ACT_PASSWORD_CHARS);
    // Keeps the form from being edited or submitted again while the request is under way. OnEvent
    // enables it on a cancelled result, and closing an error does so after a failure.
    FrameEnable(m_frameId, false);
    ActNetWaitCreate(m_frameId, ACT_CHANGE_EMAIL_CHILD_WAIT);
    // Registered before the request goes out, so its answer cannot be missed. The flag prevents a
    // second registration when an earlier one still stands.
    if (!m_registered)
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_registered = true;
    GcAccountChangeName(first, password);
    memset(password, 0, sizeof(password));
}

void CActCtlChangeEmail::OnEvent(void* data) {
    // Event 36 carries other account events too, so only the answer to this kind of request is
    // taken, and only while one is awaited.
    if (!m_registered || ActEventId(data) != GC_EVT_ACCOUNT_CHANGE_NAME)
        return;
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(data, &bytes);
    // Checked before anything is read or changed, because the copies below read both address
    // fields in full.
    if (bytes < EVENT_16_BYTES)
        return;
    if (const HFrame wait = Child(ACT_CHANGE_EMAIL_CHILD_WAIT))
        FrameDestroy(wait);
    // The answer ends the listening whatever its result; a further Submit registers again.
    Unregister();
    const uint32_t result = ActEventWord(record, 0);
    if (result == 0) {
        // The two addresses as the server sent them, each cut to its field and terminated.
        char16_t names[2][ACT_ACCOUNT_CHARS + 1] = {};
        // Each pass copies one whole field: i = 0 from byte 4, i = 1 from the byte just after the
        // first field. The arrays are one unit longer and zeroed, so a field that is filled
        // completely still ends in a terminator.
        for (uint32_t i = 0; i < 2; ++i)
            memcpy(names[i], record + 4 + i * ACT_ACCOUNT_CHARS * sizeof(char16_t),
                   ACT_ACCOUNT_CHARS * sizeof(char16_t));
        const char16_t* pair[2] = {names[0], names[1]};
        // The pair points to local arrays, so the parent must copy the addresses during the
        // notification. The control stays disabled; what follows is up to the parent.
        FrameNotify(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_DONE, pair, nullptr);
        return;
    }
    // The player's own cancellation is no error, so the form simply becomes usable again with its
    // contents kept.
    if (result == RESULT_CANCELLED) {
        FrameEnable(m_frameId, true);
        return;
    }
    if (const HFrame old = Child(ACT_CHANGE_EMAIL_CHILD_ERROR))
        FrameDestroy(old);
    // ActErrorShow takes a login result, so the bare code is wrapped in one whose other members
    // are zero. The control stays disabled until the error reports that it was closed.
    GcLoginResult failure = {};
    failure.error = result;
    ActErrorShow(m_frameId, ACT_CHANGE_EMAIL_CHILD_ERROR, GC_EVT_ACCOUNT_CHANGE_NAME, failure);
}

void CActCtlChangeEmail::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_CHANGE_EMAIL_CHILD_EMAIL1:
        case ACT_CHANGE_EMAIL_CHILD_EMAIL2:
        case ACT_CHANGE_EMAIL_CHILD_PASSWORD:
            if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Refresh();
            break;
        case ACT_CHANGE_EMAIL_CHILD_SUBMIT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Submit();
            break;
        case ACT_CHANGE_EMAIL_CHILD_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_CANCEL, nullptr, nullptr);
            break;
        case ACT_CHANGE_EMAIL_CHILD_WAIT:
            if (notify->notifyId == 8) {
                // Only the wait frame is disabled, so the cancellation is asked for once. The
                // frame and the request stay until OnEvent receives an answer, which may still be
                // a success if the server was quicker.
                FrameEnable(notify->childId, false);
                GcCancelRequest(REQUEST_CHANGE_NAME);
            }
            break;
        case ACT_CHANGE_EMAIL_CHILD_ERROR:
            if (notify->notifyId == 8) {
                // Tries again from what the fields hold now, so the address checks run anew.
                Submit();
            } else if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED) {
                CtlEditSetText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), u"");
                FrameDestroy(notify->childId);
                FrameEnable(m_frameId, true);
                // Sets the submit button from the present contents of the fields.
                Refresh();
                FrameSetFocus(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD));
            }
            break;
    }
}

// A hidden address is a differently styled field: both are made anew, keeping what was typed.
void CActCtlChangeEmail::OnPrefFlag(const void* data) {
    uint32_t pref = 0;
    // The changed preference's id is the first four bytes of the payload; a change of another
    // preference leaves the fields alone.
    memcpy(&pref, data, 4);
    if (pref != ACT_PREF_HIDE_ACCOUNT_NAME)
        return;
    const ChildRow rows[2] = {{ACT_CHANGE_EMAIL_CHILD_EMAIL1, u"EditEmail1"},
                              {ACT_CHANGE_EMAIL_CHILD_EMAIL2, u"EditEmail2"}};
    for (const ChildRow& row : rows) {
        char16_t text[ACT_ACCOUNT_CHARS + 1] = {};
        if (const HFrame old = Child(row.code)) {
            // Read before the field is destroyed, as its text goes with it. The new field reuses
            // the child code, so the old one must be gone before CreateEmailField runs.
            CtlEditGetText(old, text, ACT_ACCOUNT_CHARS + 1);
            FrameDestroy(old);
        }
        CreateEmailField(row.code, row.name, text);
    }
    FrameApplyForm(m_frameId, u"ActCtlChangeEmail");
}

}  // namespace ActCtlChangeEmailDetail

using namespace ActCtlChangeEmailDetail;

uint32_t ActCtlChangeEmailProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Handled before the general dispatch, since OnPrefFlag is not one of the overridden handlers.
    // The test makes sure the header holds an instance before it is fetched and called.
    if (hdr.msgId == UI_MSG_PREF_FLAG_CHANGED && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CActCtlChangeEmail>(hdr)->OnPrefFlag(data);
        return 0;
    }
    return UiCtlInstance<CActCtlChangeEmail>(hdr, data, out);
}
