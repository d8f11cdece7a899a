// The login page and its login control: the account and password fields, the two remember check
// boxes, the password the credential store kept, the marks under characters no e-mail address
// holds, and the regional account-domain suffix shown after a bare account name.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Param/Param.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTexts.h"
#include "Net/Const/GmText.h"

#include <cstring>

namespace ActCtlLoginDetail {

constexpr TextId TEXT_ACCOUNT = 171;
constexpr TextId TEXT_PASSWORD = 172;
constexpr TextId TEXT_REMEMBER = 175;
constexpr TextId TEXT_REMEMBER_PASSWORD = 79567;
constexpr uint32_t LOGIN_TERRITORIES = 3;
// One past the last valid index (0 to 2), so it can stand for "no territory set" until
// SetTerritoryIndex runs. ActCtlLoginSuffixKind has no case for it and goes on to the language.
constexpr uint32_t TERRITORY_NONE = 3;
// Lies above the highest kind that has a text, 6, and doubles as the user data of a label whose
// text has not been set yet.
constexpr uint32_t SUFFIX_NONE = 7;
constexpr uint32_t EMAIL_CHAR_FLAGS = 4;
constexpr uint32_t EDIT_MSG_SET_INDEX_LIST = 89;
constexpr uint32_t EDIT_MSG_SET_LIMIT = 90;
constexpr uint32_t EDIT_MSG_SET_HINT = 92;
// The same number as EDIT_MSG_SET_LIMIT: what a message number means depends on the control that
// gets it, so this one must go to the suffix label and not to an edit field.
constexpr uint32_t TEXT_MSG_SET_COLOR = 90;
constexpr uint32_t SUFFIX_STYLE = 0x20100;
constexpr uint32_t SUFFIX_COLOR = 0x60FFFFFF;
constexpr uint32_t ACCOUNT_STYLE = 0x4000000 | CTL_EDIT_STYLE_NO_WHITESPACE;
// Differs from ACCOUNT_STYLE by the bit 0x1000000 alone. The style is given when the field is
// created, which is why OnPrefFlag has to build a new field when the preference changes.
constexpr uint32_t ACCOUNT_STYLE_HIDDEN = 0x5000000 | CTL_EDIT_STYLE_NO_WHITESPACE;

// Maps A to Z onto a to z and leaves other characters as they are: u'C' (67) gives 67 - 65 + 97 =
// 99, which is u'c'.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

HFrame Child(HFrame frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The terminator is written first, so a missing field reads as an empty string. The buffer must
// hold at least one character.
void EditText(HFrame edit, char16_t* buffer, uint32_t chars) {
    buffer[0] = 0;
    if (edit)
        CtlEditGetText(edit, buffer, chars);
}

// A missing field counts as empty, so callers need not check the handle first.
bool EditEmpty(HFrame edit) {
    return !edit || CtlEditGetTextLength(edit) == 0;
}

// The text goes out in coded form, wrapped as a literal, and the buffer behind it lives until the
// message has returned. A null text sends a null pointer, not a coded empty string.
void SetHint(HFrame edit, const char16_t* text) {
    if (!text) {
        FrameSendMsg(edit, EDIT_MSG_SET_HINT, nullptr, nullptr);
        return;
    }
    TArray<char16_t> coded;
    FrameSendMsg(edit, EDIT_MSG_SET_HINT,
                 const_cast<char16_t*>(
                     TextEncodeToBuffer(&coded, ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END)),
                 nullptr);
}

class CActCtlLogin : public CCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnEnable(void* data) override;
    void OnEvent(void* data) override;
    void OnNotify(void* data) override;
    void OnSize(void* data) override;

    void Credentials(ActCredentials* out);
    void Clear(bool account);
    uint32_t Complete();
    void FocusAccount();
    void Focus();
    void SetTerritoryIndex(uint32_t index);
    void OnPrefFlag(const void* data);

private:
    HFrame Account() const { return Child(m_frameId, ACT_CTL_LOGIN_CHILD_ACCOUNT); }
    HFrame Password() const { return Child(m_frameId, ACT_CTL_LOGIN_CHILD_PASSWORD); }
    void CreateAccountField(const char16_t* text, bool disabled);
    void AccountWithSuffix(char16_t* buffer, uint32_t chars);
    void Forget();
    void NotifyComplete();
    void RefreshMarks();
    void RefreshSuffix(bool force);
    void Layout();
    void TellFull();

    // Nonzero while the stored password stands in for a typed one, including the wait for the
    // store's answer, when m_savedPassword is still empty. OnCreate sets it; Forget and an
    // unusable record clear it, and nothing sets it again.
    int32_t m_useSavedPassword = 0;
    // Filled by OnEvent when the stored record matches the account; wiped by Forget and OnDestroy.
    char16_t m_savedPassword[ACT_PASSWORD_CHARS] = {};
    uint32_t m_territoryIndex = TERRITORY_NONE;
    // True from the read request until its answer has been handled. It tells OnEvent whether an
    // answer is expected and OnDestroy whether FRAME_MSG_EVENT36 is still registered.
    bool m_waitingForStore = false;
};

// Builds the rows, then decides between the stored password and a typed one, and places everything
// at the end, when the children exist for the form and Layout to find.
void CActCtlLogin::OnCreate(void* createParam) {
    if (!createParam)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    const char16_t* account = static_cast<const ActLoginParam*>(createParam)->account;
    // An empty account string is treated like a null one: the field stays blank and gets the focus
    // in place of the password.
    const bool initial = account && account[0];
    const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
    FrameSetMouseFlags(m_frameId, 0, ~0u);

    TArray<char16_t> coded;
    FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, ACT_CTL_LOGIN_CHILD_ACCOUNT_TEXT, CtlTextProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_ACCOUNT)), u"TxtAccount");
    CreateAccountField(initial ? account : nullptr, (styles & ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED) != 0);
    // Without the check boxes the stored password is not used either: this flag is also part of
    // m_useSavedPassword below.
    const bool remember = !(styles & ACT_CTL_LOGIN_STYLE_NO_REMEMBER);
    if (remember) {
        FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, ACT_CTL_LOGIN_CHILD_REMEMBER, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_REMEMBER)), u"BtnRemember");
        ActSetChecked(m_frameId, ACT_CTL_LOGIN_CHILD_REMEMBER, PrefGetFlag(ACT_PREF_EMAIL_ADDRESS));
    }
    FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, ACT_CTL_LOGIN_CHILD_PASSWORD_TEXT, CtlTextProc,
                const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_PASSWORD)), u"TxtPassword");
    if (remember) {
        FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, TEXT_REMEMBER_PASSWORD)),
                    u"BtnRememberPass");
        ActSetChecked(m_frameId, ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD, PrefGetFlag(ACT_PREF_SAVE_PASSWORD));
    }
    const HFrame password =
        ActFieldCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD, ACT_CTL_LOGIN_CHILD_PASSWORD, u"EditPassword");
    FrameSendMsg(password, EDIT_MSG_SET_LIMIT, reinterpret_cast<void*>(uintptr_t(ACT_PASSWORD_CHARS)),
                 nullptr);

    m_useSavedPassword = remember && PrefGetFlag(ACT_PREF_SAVE_PASSWORD);
    if (m_useSavedPassword) {
        // The field is disabled for the wait, and OnEvent enables it again whatever the answer is.
        // The registration and the flag come before the read, because OnEvent drops events that
        // arrive while m_waitingForStore is false.
        FrameEnable(password, false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_EVENT36);
        m_waitingForStore = true;
        GcCredentialRead();
    } else if (!GcPlatformIsSteamDeck()) {
        // With an account given, just the password is left to type. On a Steam Deck neither field
        // takes the focus here.
        FrameSetFocus(initial ? password : Account());
    }
    FrameApplyForm(m_frameId, u"ActCtlLogin");
    FrameRegisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    Layout();
}

void CActCtlLogin::OnDestroy() {
    memset(m_savedPassword, 0, sizeof(m_savedPassword));
    // The registration is still there only if the store has not answered; OnEvent removes it
    // otherwise.
    if (m_waitingForStore)
        FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    FrameUnregisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
}

// Runs at creation and again from OnPrefFlag. The hide preference is read here, so a field made
// after a change of the preference gets the matching style.
void CActCtlLogin::CreateAccountField(const char16_t* text, bool disabled) {
    const uint32_t style = PrefGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? ACCOUNT_STYLE_HIDDEN : ACCOUNT_STYLE;
    const HFrame field = ActFieldCreate(m_frameId, style, ACT_CTL_LOGIN_CHILD_ACCOUNT, u"EditAccount");
    FrameSendMsg(field, EDIT_MSG_SET_LIMIT, reinterpret_cast<void*>(uintptr_t(ACT_ACCOUNT_CHARS)), nullptr);
    if (text)
        CtlEditSetText(field, text);
    FrameEnable(field, !disabled);
    // Both refreshes read the field's text, so they must come after CtlEditSetText.
    RefreshMarks();
    RefreshSuffix(true);
}

void CActCtlLogin::OnSize(void*) {
    Layout();
}

// The form places the rows; the suffix label follows the account's text inside its field.
void CActCtlLogin::Layout() {
    // Child 0 of the account field is the suffix label. Without it there is nothing to place here.
    const HFrame field = Account();
    const HFrame label = field ? Child(field, 0) : 0;
    if (!label)
        return;
    Vec2 size = {0, 0};
    FrameGetGeometry(field, nullptr, &size, nullptr, nullptr);
    // The suffix reads as the end of the name: it starts where the typed text ends in the field's font.
    char16_t text[ACT_ACCOUNT_CHARS + 1];
    EditText(field, text, ACT_ACCOUNT_CHARS + 1);
    const uint32_t length = StrLen(text);
    // The measuring box is far wider than a field, so the field's own width does not bound the
    // result.
    constexpr float WIDE = 1e9f;
    const float width = length
                            ? FrameGetTextExtent(field, text, int32_t(length), {0, 0, WIDE, WIDE},
                                                 FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                  .x
                            : 0.0f;
    // Leaves a gap of 4 after the text. With text 80 wide in a field 200 wide the label starts at
    // 84 and is 116 wide; with text 250 wide it starts at 254 and its width is held at 0 instead
    // of going negative.
    const float x = width + 4.0f;
    FrameSetRect(label, {x, 0}, {size.x - x > 0 ? size.x - x : 0, size.y});
}

void CActCtlLogin::AccountWithSuffix(char16_t* buffer, uint32_t chars) {
    EditText(Account(), buffer, chars);
    const HFrame label = Account() ? Child(Account(), 0) : 0;
    if (!label)
        return;
    const char16_t* suffix = ActCtlLoginSuffixText(FrameGetUserData(label));
    if (suffix)
        StrCat(buffer, suffix, chars);
}

// The structure is zeroed first, so a missing field leaves an empty string. Until the store has
// answered, the password comes out empty, since m_savedPassword is still blank. The caller then
// holds a plain copy of the password and has to wipe it, as CActDlgAuth::LogIn does.
void CActCtlLogin::Credentials(ActCredentials* out) {
    memset(out, 0, sizeof(*out));
    AccountWithSuffix(out->account, ACT_ACCOUNT_CHARS);
    if (m_useSavedPassword)
        StrCopy(out->password, m_savedPassword, ACT_PASSWORD_CHARS);
    else
        EditText(Password(), out->password, ACT_PASSWORD_CHARS);
}

// The password field is left alone while m_useSavedPassword is set, because the password then
// comes from m_savedPassword. With account set, the name is emptied too and gets the focus.
void CActCtlLogin::Clear(bool account) {
    if (!m_useSavedPassword && Password()) {
        CtlEditSetText(Password(), u"");
        NotifyComplete();
    }
    if (account && Account()) {
        CtlEditSetText(Account(), u"");
        RefreshMarks();
        // The text is empty now and holds no '@', so a suffix label that a typed address had
        // removed can come back.
        RefreshSuffix(false);
        FrameSetFocus(Account());
        NotifyComplete();
    }
}

// The tests run in order: no account gives 0, a typed password gives 1, a name with a backslash
// gives 1 without a password, and last the kept password decides. During the wait for the store
// m_savedPassword is empty, so that last test gives 0.
uint32_t CActCtlLogin::Complete() {
    if (EditEmpty(Account()))
        return 0;
    if (!EditEmpty(Password()))
        return 1;
    char16_t account[ACT_ACCOUNT_CHARS];
    AccountWithSuffix(account, ACT_ACCOUNT_CHARS);
    if (StrChr(account, u'\\', ACT_ACCOUNT_CHARS))
        return 1;
    return m_useSavedPassword && m_savedPassword[0] ? 1 : 0;
}

void CActCtlLogin::FocusAccount() {
    if (Account())
        FrameSetFocus(Account());
}

// Picks the field to fill next: the account if it is empty and can be edited, otherwise the
// password. When a kept password is in use and the name is there, the focus stays where it is.
void CActCtlLogin::Focus() {
    if (Account() && FrameIsEnabled(Account()) && EditEmpty(Account()))
        FrameSetFocus(Account());
    else if (!m_useSavedPassword && Password())
        FrameSetFocus(Password());
}

// Valid indexes are 0, 1 and 2. The refresh is forced, so an existing label is set and placed
// again even when the new index leads to the same kind.
void CActCtlLogin::SetTerritoryIndex(uint32_t index) {
    if (!(index < LOGIN_TERRITORIES))
        AssertFailed("territory < LOGIN_TERRITORIES", __FILE__, __LINE__);
    m_territoryIndex = index;
    RefreshSuffix(true);
}

// The state travels as the pointer value itself: 1 arrives as a non-null pointer and 0 as null.
// Receivers must not read through it.
void CActCtlLogin::NotifyComplete() {
    FrameNotify(m_frameId, ACT_CTL_LOGIN_NOTIFY_COMPLETE, reinterpret_cast<void*>(uintptr_t(Complete())),
                nullptr);
}

// Once gone, the kept password never comes back in this control's life.
void CActCtlLogin::Forget() {
    // OnNotify calls this for each edit, so after the first one there is nothing left to drop.
    if (!m_useSavedPassword)
        return;
    m_useSavedPassword = 0;
    memset(m_savedPassword, 0, sizeof(m_savedPassword));
    if (Password())
        SetHint(Password(), nullptr);
}

// Gives the edit field one entry per character: 1 where GmEmailCharIsValid refuses it, 0
// elsewhere. Letters are folded first, so capitals are judged as small letters. The entries go by
// position, so this must run again whenever the text changes.
void CActCtlLogin::RefreshMarks() {
    const HFrame field = Account();
    if (!field)
        return;
    char16_t text[ACT_ACCOUNT_CHARS + 1];
    EditText(field, text, ACT_ACCOUNT_CHARS + 1);
    uint32_t marks[ACT_ACCOUNT_CHARS + 1];
    const uint32_t length = StrLen(text);
    for (uint32_t i = 0; i < length; ++i)
        marks[i] = GmEmailCharIsValid(FoldAscii(text[i]), EMAIL_CHAR_FLAGS) ? 0 : 1;
    CtlEditSetIndexList(field, length, marks);
}

// Keeps the label in step with the text and the territory. An '@' in the text means a full
// address, so "name" can have a suffix, while "name@" destroys the label. With the label gone,
// AccountWithSuffix appends nothing.
void CActCtlLogin::RefreshSuffix(bool force) {
    const HFrame field = Account();
    if (!field)
        return;
    char16_t text[ACT_ACCOUNT_CHARS + 1];
    EditText(field, text, ACT_ACCOUNT_CHARS + 1);
    HFrame label = Child(field, 0);
    const uint32_t kind = StrChr(text, u'@', ACT_ACCOUNT_CHARS + 1)
                              ? SUFFIX_NONE
                              : ActCtlLoginSuffixKind(m_territoryIndex, TextGetLanguage(), GcGetTerritory());
    if (kind == SUFFIX_NONE) {
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label) {
        label = FrameCreate(field, SUFFIX_STYLE, 0, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(label, TEXT_MSG_SET_COLOR, reinterpret_cast<void*>(uintptr_t(SUFFIX_COLOR)), nullptr);
        // A new label has no text yet. It skips the comparison below and goes straight on to get
        // its text and kind.
        FrameSetUserData(label, SUFFIX_NONE);
    } else if (FrameGetUserData(label) == kind && !force) {
        // The label's text is right already. Its position is not refreshed on this path, though
        // the typed text may have a new width, so OnNotify calls Layout itself.
        return;
    }
    ActSetLiteralText(label, ActCtlLoginSuffixText(kind));
    FrameSetUserData(label, kind);
    Layout();
}

// The flag is held in the pointer value. An account fixed by style stays disabled even when the
// rest of the control is enabled.
void CActCtlLogin::OnEnable(void* data) {
    const bool on = reinterpret_cast<uintptr_t>(data) != 0;
    const bool fixed = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED) != 0;
    if (Account())
        FrameEnable(Account(), on && !fixed);
    if (Password())
        FrameEnable(Password(), on);
    if (!on) {
        // A disabled control should not keep the keyboard, so the focus is dropped if it lies on
        // this control or below it. A focus elsewhere is left alone.
        const HFrame focus = FrameGetFocus();
        if (focus && (focus == m_frameId || FrameIsAncestorOf(m_frameId, focus)))
            FrameSetFocus(0);
        return;
    }
    if (EditEmpty(Account()))
        FocusAccount();
    else if (!m_useSavedPassword && Password())
        FrameSetFocus(Password());
}

// Handles the one answer to GcCredentialRead. Whether the record is usable or not, the wait ends
// here: the password field is enabled, the message unregistered and the completeness reported
// again.
void CActCtlLogin::OnEvent(void* data) {
    if (!m_waitingForStore || ActEventId(data) != GC_EVT_CRED_READ)
        return;
    uint32_t bytes = 0;
    const uint8_t* record = ActEventData(data, &bytes);
    // Byte offsets into the record: a leading word, the account as ACT_ACCOUNT_CHARS two-byte
    // characters, then the password. If ACT_ACCOUNT_CHARS were 64, the password would start at 4 +
    // 2 * 64 = 132.
    constexpr uint32_t ACCOUNT_AT = 4;
    constexpr uint32_t PASSWORD_AT = ACCOUNT_AT + 2 * ACT_ACCOUNT_CHARS;
    char16_t stored[ACT_ACCOUNT_CHARS] = {};
    char16_t password[ACT_PASSWORD_CHARS] = {};
    bool taken = false;
    // A record too short to hold both strings in full is not read at all. The local copies then
    // stay empty and taken stays false.
    if (bytes >= PASSWORD_AT + sizeof(password)) {
        memcpy(stored, record + ACCOUNT_AT, sizeof(stored));
        memcpy(password, record + PASSWORD_AT, sizeof(password));
        // The record may fill both strings to their last character, so a terminator is forced
        // before they are compared or copied.
        stored[ACT_ACCOUNT_CHARS - 1] = 0;
        password[ACT_PASSWORD_CHARS - 1] = 0;
        char16_t account[ACT_ACCOUNT_CHARS];
        EditText(Account(), account, ACT_ACCOUNT_CHARS);
        // Only the account it was kept for, letter case included: a look-alike name must not
        // get another player's password.
        taken = ActEventWord(record, 0) == 0 && stored[0] && !StrCmp(stored, account, ACT_ACCOUNT_CHARS) &&
                password[0];
    }
    if (taken) {
        // The stars are a hint and not text: the field still counts as empty, which is why
        // Complete looks at m_savedPassword separately.
        StrCopy(m_savedPassword, password, ACT_PASSWORD_CHARS);
        SetHint(Password(), u"********");
    } else {
        // No usable password was stored, so from here on Credentials reads the password field.
        m_useSavedPassword = 0;
    }
    memset(password, 0, sizeof(password));
    FrameEnable(Password(), true);
    FrameUnregisterMsg(m_frameId, FRAME_MSG_EVENT36);
    m_waitingForStore = false;
    // The new state goes out before a possible log-in request, so the owner already knows the
    // control is complete when that request arrives.
    NotifyComplete();
    // The automatic login needs both the start parameter and a kept password that was just
    // accepted for this account.
    if (taken && ParamGetFlag(PARAM_FLAG_AUTOLOGIN))
        FrameNotify(m_frameId, ACT_CTL_LOGIN_NOTIFY_LOG_IN, nullptr, nullptr);
}

// An address longer than the field holds is refused in words, never cut without a sign.
void CActCtlLogin::TellFull() {
    // The notice has a fixed child code, so finding it means one is still open. Further refused
    // characters do not stack up more dialogs.
    if (Child(m_frameId, ACT_CTL_LOGIN_CHILD_FULL_NOTICE))
        return;
    TArray<char16_t> coded;
    // One place of ACT_ACCOUNT_CHARS belongs to the terminator: a size of 64 would show 63.
    TextEncodeToBuffer(&coded, UI_TEXT_EMAIL_TOO_LONG, TEXT_PARAM_NUM1, ACT_ACCOUNT_CHARS - 1,
                       TEXT_PARAM_END);
    ActErrorDialogCreate(m_frameId, ACT_CTL_LOGIN_CHILD_FULL_NOTICE, coded.Ptr(), false);
}

void CActCtlLogin::OnNotify(void* data) {
    const FrameNotifyData* notify = static_cast<const FrameNotifyData*>(data);
    switch (notify->childCode) {
        case ACT_CTL_LOGIN_CHILD_FULL_NOTICE:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FocusAccount();
            break;
        case ACT_CTL_LOGIN_CHILD_ACCOUNT:
        case ACT_CTL_LOGIN_CHILD_PASSWORD:
            // Only a full account field opens the notice. A refusal for another reason, or one
            // from the password field, does nothing.
            if (notify->notifyId == CTL_EDIT_NOTIFY_REFUSED && notify->data &&
                notify->childCode == ACT_CTL_LOGIN_CHILD_ACCOUNT &&
                static_cast<const CtlEditRefusal*>(notify->data)->reason == CTL_EDIT_REFUSED_FULL) {
                TellFull();
            } else if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // The kept password belongs to the unchanged name, and a typed password replaces
                // it, so an edit of either field drops it. This comes before NotifyComplete, so
                // the reported state no longer counts it.
                Forget();
                if (notify->childCode == ACT_CTL_LOGIN_CHILD_ACCOUNT) {
                    RefreshMarks();
                    RefreshSuffix(false);
                    // RefreshSuffix returns early when the kind is unchanged, so the label is
                    // moved here to follow the new end of the text.
                    Layout();
                }
                NotifyComplete();
            } else if (notify->notifyId == CTL_EDIT_NOTIFY_TAB) {
                // Tab swaps the focus between the two fields. If the focus is on neither, it stays
                // there.
                const HFrame focus = FrameGetFocus();
                if (focus == Account() && Password())
                    FrameSetFocus(Password());
                else if (focus == Password() && Account())
                    FrameSetFocus(Account());
            }
            break;
        case ACT_CTL_LOGIN_CHILD_REMEMBER:
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                PrefSetFlag(ACT_PREF_EMAIL_ADDRESS, true);
            } else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                PrefSetFlag(ACT_PREF_EMAIL_ADDRESS, false);
                // The two flags keep one rule: a saved password implies a remembered address.
                // Clearing the address therefore clears the password flag and its box, and ticking
                // the password box below sets both.
                PrefSetFlag(ACT_PREF_SAVE_PASSWORD, false);
                ActSetChecked(m_frameId, ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD, false);
            }
            break;
        case ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD:
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                PrefSetFlag(ACT_PREF_SAVE_PASSWORD, true);
                PrefSetFlag(ACT_PREF_EMAIL_ADDRESS, true);
                ActSetChecked(m_frameId, ACT_CTL_LOGIN_CHILD_REMEMBER, true);
            } else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                PrefSetFlag(ACT_PREF_SAVE_PASSWORD, false);
                // Turning the option off drops a kept password at once. The state is sent again
                // because Complete may now give 0.
                if (m_useSavedPassword) {
                    Forget();
                    NotifyComplete();
                }
            }
            break;
    }
}

// A hidden account name is a differently styled field: made anew, keeping what was typed.
void CActCtlLogin::OnPrefFlag(const void* data) {
    // The message data starts with the number of the changed preference. It is copied out
    // bytewise, so the pointer needs no alignment.
    uint32_t pref = 0;
    memcpy(&pref, data, 4);
    if (pref != ACT_PREF_HIDE_ACCOUNT_NAME || !Account())
        return;
    char16_t text[ACT_ACCOUNT_CHARS + 1];
    // The text must be read before the old field is destroyed. It is the bare typed text: the
    // suffix belongs to the label, which CreateAccountField works out again.
    EditText(Account(), text, ACT_ACCOUNT_CHARS + 1);
    FrameDestroy(Account());
    CreateAccountField(text, FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED) != 0);
    memset(text, 0, sizeof(text));
    // The new field has not been placed yet, so the form is applied again. Layout comes after it
    // because it reads the field's size.
    FrameApplyForm(m_frameId, u"ActCtlLogin");
    Layout();
}

}  // namespace ActCtlLoginDetail

using namespace ActCtlLoginDetail;

// The territory index wins over the language, and the language over the server's territory. With
// language 8, index 1 gives 5, while index 0 or TERRITORY_NONE gives 4. With index 0 and language
// 0, server territory 3 gives 3 and server territory 2 gives SUFFIX_NONE.
uint32_t ActCtlLoginSuffixKind(uint32_t territoryIndex, uint32_t language, uint32_t serverTerritory) {
    if (territoryIndex == 2)
        return 6;
    if (territoryIndex == 1)
        return 5;
    switch (language) {
        case 1:
            return 1;
        case 6:
            return 3;
        case 8:
            return 4;
    }
    // These three territory numbers equal the suffix kinds they lead to, so the value is returned
    // unchanged.
    if (serverTerritory == 1 || serverTerritory == 3 || serverTerritory == 4)
        return serverTerritory;
    return SUFFIX_NONE;
}

// The results are string literals, so callers do not release them. SUFFIX_NONE gives null, which
// AccountWithSuffix tests for. Numbers without a text, such as 0 and 2, end at the assertion.
const char16_t* ActCtlLoginSuffixText(uint32_t kind) {
    switch (kind) {
        case 1:
            return u"@kr.account";
        case 3:
            return u"@tw.account";
        case 4:
            return u"@jp.account";
        case 5:
            return u"@cn.account";
        case 6:
            return u"@cn2.account";
        case SUFFIX_NONE:
            return nullptr;
    }
    AssertFailed("kind < SUFFIX_KINDS", __FILE__, __LINE__);
    return nullptr;
}

uint32_t ActCtlLoginProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The instance is fetched only when hdr.param leads to a non-null value. Otherwise even the
    // login messages go to UiCtlInstance.
    if (hdr.param && *hdr.param) {
        CActCtlLogin* self = UiCtlInstanceGet<CActCtlLogin>(hdr);
        switch (hdr.msgId) {
            case ACT_CTL_LOGIN_MSG_CREDENTIALS:
                self->Credentials(static_cast<ActCredentials*>(out));
                return 1;
            case ACT_CTL_LOGIN_MSG_CLEAR:
                self->Clear(true);
                return 1;
            case ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD:
                self->Clear(false);
                return 1;
            case ACT_CTL_LOGIN_MSG_COMPLETE:
                *static_cast<uint32_t*>(out) = self->Complete();
                return 1;
            case ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT:
                self->FocusAccount();
                return 1;
            case ACT_CTL_LOGIN_MSG_FOCUS:
                self->Focus();
                return 1;
            case ACT_CTL_LOGIN_MSG_TERRITORY:
                self->SetTerritoryIndex(uint32_t(reinterpret_cast<uintptr_t>(data)));
                return 1;
            case UI_MSG_PREF_FLAG_CHANGED:
                self->OnPrefFlag(data);
                return 0;
        }
    }
    return UiCtlInstance<CActCtlLogin>(hdr, data, out);
}

// The login page: a tab control of one page, the login control, whose messages and
// notifications pass through the page.
namespace {

constexpr uint32_t LOGIN_PAGES_STYLE = 0x22300;
constexpr uint32_t LOGIN_PAGE_STYLES = 0x17000;
constexpr TextId TEXT_LOGIN_PAGE = 89218;

HFrame LoginPages(HFrame container) {
    return FrameGetChild(container, 0);
}

}  // namespace

// The control lies two levels down: child 0 of the container is the tab control, and child 0 of
// that is the login control. The result is 0 if the tab control does not exist.
HFrame ActCtlLoginPageGetControl(HFrame container) {
    const HFrame pages = LoginPages(container);
    return pages ? FrameGetChild(pages, 0) : 0;
}

uint32_t ActCtlLoginPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The container's style bits inside this mask become the login control's styles.
            // CActDlgAuth passes 0x5000 or 0x7000, and both go through whole.
            const uint32_t styles = FrameTestStyles(hdr.frameId, LOGIN_PAGE_STYLES);
            const HFrame pages =
                FrameCreate(hdr.frameId, LOGIN_PAGES_STYLE, 0, UiCtlPageProc, nullptr, nullptr);
            TArray<char16_t> title;
            // The create data points at the creator's parameter, which is handed on unread.
            // CActCtlLogin::OnCreate takes it as an ActLoginParam and asserts that it is not null.
            CtlPageAddPage(pages, TextEncodeIdToBuffer(&title, TEXT_LOGIN_PAGE), styles, 0, ActCtlLoginProc,
                           *static_cast<void**>(data));
            break;
        }
        case FRAME_MSG_SIZE: {
            Vec2 size = {0, 0};
            FrameGetGeometry(hdr.frameId, nullptr, &size, nullptr, nullptr);
            if (const HFrame pages = LoginPages(hdr.frameId))
                FrameSetRect(pages, {0, 0}, size);
            break;
        }
        case FRAME_MSG_MEASURE:
            if (const HFrame pages = LoginPages(hdr.frameId)) {
                // The page takes its size from the tab control, so the default measuring is
                // skipped.
                auto* msg = static_cast<FrameMeasureMsg*>(data);
                *msg->result = FrameMeasure(pages, {msg->width, msg->height});
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyData* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childCode != 0)
                break;
            // The tab control wraps what its page sends. The two login notifications are unwrapped
            // and sent on as the container's own, so its owner can listen as if to the login
            // control itself; other wrapped ones stop here.
            if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE && notify->data) {
                const auto* page = static_cast<const CtlPageNotify*>(notify->data);
                if (page->notifyCode == ACT_CTL_LOGIN_NOTIFY_COMPLETE ||
                    page->notifyCode == ACT_CTL_LOGIN_NOTIFY_LOG_IN)
                    FrameNotify(hdr.frameId, page->notifyCode, page->data, nullptr);
                return 1;
            }
            if (notify->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
                // A page chosen anew starts without a password.
                const HFrame control = ActCtlLoginPageGetControl(hdr.frameId);
                // The password is cleared before the state is asked for, so the answer fits the
                // emptied field. It can still be 1, for instance when a kept password is in use.
                FrameSendMsg(control, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
                uint32_t complete = 0;
                FrameSendMsg(control, ACT_CTL_LOGIN_MSG_COMPLETE, nullptr, &complete);
                FrameNotify(hdr.frameId, ACT_CTL_LOGIN_NOTIFY_COMPLETE,
                            reinterpret_cast<void*>(uintptr_t(complete)), nullptr);
                return 1;
            }
            break;
        }
        default:
            // Messages are forwarded by range, so the ids from ACT_CTL_LOGIN_MSG_CREDENTIALS to
            // ACT_CTL_LOGIN_MSG_TERRITORY must stay contiguous and belong to the login control.
            // Without a control the result is 0 and out is left untouched.
            if (hdr.msgId >= ACT_CTL_LOGIN_MSG_CREDENTIALS && hdr.msgId <= ACT_CTL_LOGIN_MSG_TERRITORY) {
                const HFrame control = ActCtlLoginPageGetControl(hdr.frameId);
                return control ? FrameSendMsg(control, hdr.msgId, data, out) : 0;
            }
    }
    return FrameDefProc(hdr, data, out);
}
