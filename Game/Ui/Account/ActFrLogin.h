// The login screen: the login frame (ActFrLogin) that the pre-game scene creates, its login dialog
// with the login page, and the login control of that page. The frame runs what follows a
// successful login (the e-mail validation error, the remembered credentials, the agreement) and
// then hands the login reply to its parent.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"

#include <cstdint>

// ---- Login frame ----
// Dialogs of the frame; dialog d is child ACT_FR_LOGIN_CHILD_DIALOG + d.
enum : uint32_t {
    ACT_DLG_EULA = 0,
    ACT_DLG_LOGIN = 1,
    ACT_DLG_CHANGE_EMAIL = 3,
    ACT_DLG_VALIDATION_ERROR = 4,
    ACT_DLG_ONE_TIME_CODE = 6,
    ACT_DIALOGS = 8,
};
enum : uint32_t {
    ACT_FR_LOGIN_CHILD_BOTTOM_BAR = 0,
    ACT_FR_LOGIN_CHILD_HIDE_UI = 1,
    ACT_FR_LOGIN_CHILD_RATING = 2,
    ACT_FR_LOGIN_CHILD_RATING_REASON = 3,
    ACT_FR_LOGIN_CHILD_MOTD = 4,
    ACT_FR_LOGIN_CHILD_OPTIONS = 5,
    ACT_FR_LOGIN_CHILD_MAIL_SENT = 6,
    ACT_FR_LOGIN_CHILD_RATING_TEXT = 9,
};
constexpr uint32_t ACT_FR_LOGIN_CHILD_DIALOG = 10;
// Notifications to the parent: login finished (data: a one-word record holding the address of the
// stored login reply), create an account (data: a one-word record holding the territory).
enum : uint32_t {
    ACT_FR_LOGIN_NOTIFY_DONE = 7,
    ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT = 8,
};
// The create parameter is handed to the login dialog unchanged: a record whose first word is the
// initial account text (may be null).
uint32_t ActFrLoginProc(const FrameMsgHdr& hdr, void* data, void* out);
// Logs in with the entered account and this password (the scene's automatic login).
void ActFrLoginSendPassword(HFrame loginFrame, const char16_t* password);
// The value table of the preference "LastLoginMethod": 0, 1 and 2, each to itself.
const PrefMapping* ActFrLoginGetPrefMapping(uint32_t* count);

// The art of the frame, by archive file id.
constexpr uint32_t ACT_ART_LOGO = 382140;
constexpr uint32_t ACT_ART_LOGO_CHT = 164309;
constexpr uint32_t ACT_ART_LOGO_CHS = 199311;
constexpr uint32_t ACT_ART_RATING = 106033;
constexpr uint32_t ACT_ART_RATING_BORDER = 296233;
// The logo's row: art file, size and vertical offset, for the text and the user's languages.
struct ActLogoRow {
    uint32_t fileId;
    float width;
    float height;
    float offset;
};
ActLogoRow ActFrLoginLogoRow(uint32_t textLanguage, uint32_t userLanguage);
// The logo's rectangle {x0, y0, x1, y1} in a frame of width w and height h.
void ActFrLoginLogoRect(const ActLogoRow& row, float w, float h, float rect[4]);
// The territory whose agreement row applies to a login reply's territory: -1 (no row) for the
// unknown territory and for any value outside the table, which the reply may carry.
int32_t ActFrLoginAgreementTerritory(uint32_t replyTerritory);

// ---- Agreement dialog ----
// The create parameter is a record whose first word is the territory (below 7).
enum : uint32_t {
    ACT_DLG_EULA_CHILD_TITLE = 0,
    ACT_DLG_EULA_CHILD_TEXT = 1,
    ACT_DLG_EULA_CHILD_ACCEPT = 2,
    ACT_DLG_EULA_CHILD_DECLINE = 3,
};
// Notifications: 7 accepted (data: the agreement version), 8 declined.
enum : uint32_t {
    ACT_DLG_EULA_NOTIFY_ACCEPTED = 7,
    ACT_DLG_EULA_NOTIFY_DECLINED = 8,
};
uint32_t ActDlgEulaProc(const FrameMsgHdr& hdr, void* data, void* out);
// A line of the agreement's list; its create parameter is the TextLine it shows.
uint32_t ActDlgEulaLineProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- One-time-code dialog ----
// The create parameter is a record whose first word is the kind of code the portal asks for.
enum : uint32_t {
    ACT_DLG_OTC_CHILD_EXPLAIN = 0,
    ACT_DLG_OTC_CHILD_LINK = 1,
    ACT_DLG_OTC_CHILD_LABEL = 2,
    ACT_DLG_OTC_CHILD_CODE = 3,
    ACT_DLG_OTC_CHILD_ALLOWLIST = 4,
    ACT_DLG_OTC_CHILD_SUBMIT = 5,
    ACT_DLG_OTC_CHILD_CANCEL = 6,
};
// Notification 7: the dialog is finished (cancelled, or a login result arrived).
constexpr uint32_t ACT_DLG_OTC_NOTIFY_DONE = 7;
uint32_t ActDlgOneTimeCodeProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Validation error dialog ----
// The create parameter is the login dialog's ActLoginDone, whose e-mail status is 2 or 3.
enum : uint32_t {
    ACT_DLG_VALIDATION_CHILD_ADDRESS = 0,
    ACT_DLG_VALIDATION_CHILD_CHANGE = 1,
    ACT_DLG_VALIDATION_CHILD_RESEND = 2,
    ACT_DLG_VALIDATION_CHILD_CONTINUE = 3,
    ACT_DLG_VALIDATION_CHILD_LOG_OUT = 4,
    ACT_DLG_VALIDATION_CHILD_ERROR = 5,
    ACT_DLG_VALIDATION_CHILD_WAIT = 6,
};
enum : uint32_t {
    ACT_DLG_VALIDATION_NOTIFY_CHANGE = 7,
    ACT_DLG_VALIDATION_NOTIFY_LOG_OUT = 8,
    ACT_DLG_VALIDATION_NOTIFY_CONTINUE = 9,
    ACT_DLG_VALIDATION_NOTIFY_MAIL_SENT = 10,
};
uint32_t ActDlgValidationErrorProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Change of e-mail ----
enum : uint32_t {
    ACT_CHANGE_EMAIL_CHILD_TITLE = 0,
    ACT_CHANGE_EMAIL_CHILD_EMAIL1 = 1,
    ACT_CHANGE_EMAIL_CHILD_EMAIL2 = 2,
    ACT_CHANGE_EMAIL_CHILD_PASSWORD = 3,
    ACT_CHANGE_EMAIL_CHILD_EMAIL1_TEXT = 4,
    ACT_CHANGE_EMAIL_CHILD_EMAIL2_TEXT = 5,
    ACT_CHANGE_EMAIL_CHILD_PASSWORD_TEXT = 6,
    ACT_CHANGE_EMAIL_CHILD_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CHILD_CANCEL = 8,
    ACT_CHANGE_EMAIL_CHILD_WAIT = 9,
    ACT_CHANGE_EMAIL_CHILD_ERROR = 10,
};
// Notifications: 7 changed (data: two wide strings, the old address and the new), 8 cancelled.
enum : uint32_t {
    ACT_CHANGE_EMAIL_NOTIFY_DONE = 7,
    ACT_CHANGE_EMAIL_NOTIFY_CANCEL = 8,
};
uint32_t ActCtlChangeEmailProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Re-authentication dialog ----
// The password of the account already logged in, and a new portal login with it; the error
// display's wrapper frame hosts it (UiErrorSetAuthDialogProc).
enum : uint32_t {
    ACT_DLG_AUTH_CHILD_TITLE = 0,
    ACT_DLG_AUTH_CHILD_LOGIN = 1,
    ACT_DLG_AUTH_CHILD_BTN_LOGIN = 2,
    ACT_DLG_AUTH_CHILD_BTN_CANCEL = 3,
    ACT_DLG_AUTH_CHILD_WAIT = 4,
    ACT_DLG_AUTH_CHILD_ERROR_PASSWORD = 5,
    ACT_DLG_AUTH_CHILD_ERROR_3039 = 6,
    ACT_DLG_AUTH_CHILD_ERROR = 7,
};
enum : uint32_t {
    ACT_DLG_AUTH_NOTIFY_DONE = 7,
    ACT_DLG_AUTH_NOTIFY_CANCEL = 8,
};
uint32_t ActDlgAuthProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Login dialog ----
enum : uint32_t {
    ACT_DLG_LOGIN_CHILD_PAGE = 1,
    ACT_DLG_LOGIN_CHILD_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_CHILD_BTN_CREATE = 3,
    ACT_DLG_LOGIN_CHILD_TERRITORY = 4,
    ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT = 5,
    ACT_DLG_LOGIN_CHILD_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_CHILD_SUPPORT = 8,
    ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_CHILD_ERROR_3039 = 10,
    ACT_DLG_LOGIN_CHILD_WAIT = 11,
    ACT_DLG_LOGIN_CHILD_ERROR = 12,
};
// Messages of the dialog.
enum : uint32_t {
    ACT_DLG_LOGIN_MSG_PASSWORD = 86,  // data: the password text; logs in with the page's account
    ACT_DLG_LOGIN_MSG_CLEAR = 87,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 88,
    ACT_DLG_LOGIN_MSG_CREDENTIALS = 89,  // out: ActCredentials
    ACT_DLG_LOGIN_MSG_FOCUS = 90,
};
// Notifications: 7 login succeeded (data: ActLoginDone), 8 create an account, 11 the portal asks
// for a one-time code (data: a one-word record holding its kind).
enum : uint32_t {
    ACT_DLG_LOGIN_NOTIFY_DONE = 7,
    ACT_DLG_LOGIN_NOTIFY_CREATE = 8,
    ACT_DLG_LOGIN_NOTIFY_ONE_TIME_CODE = 11,
};
struct ActLoginDone {
    const GcLoginResult* reply;
    uint32_t emailStatus;
    uint32_t platformLogin;
};
uint32_t ActDlgLoginProc(const FrameMsgHdr& hdr, void* data, void* out);
// The drop list's territory for text language L and the login server's territory: 5 under
// language 7, else the server's when it is 5 or 6, else 7.
uint32_t ActDlgLoginTerritory(uint32_t language, uint32_t serverTerritory);

// ---- Store-platform login dialog ----
// Takes the login dialog's place while the store platform is bound: the platform's ticket first,
// then a choice between an existing account and the platform account, or the account login page.
// Its create parameter, notifications and message 89 are the login dialog's.
enum : uint32_t {
    ACT_DLG_PLATFORM_CHILD_HEADER = 0,
    ACT_DLG_PLATFORM_CHILD_STATE = 1,
    ACT_DLG_PLATFORM_CHILD_ERROR = 2,
    ACT_DLG_PLATFORM_CHILD_WAIT = 3,
};
enum : uint32_t {
    ACT_PLATFORM_AUTHENTICATING = 0,
    ACT_PLATFORM_LOGIN = 3,
    ACT_PLATFORM_CHOOSE_TYPE = 4,
    ACT_PLATFORM_LOGIN_EXISTING = 5,
    ACT_PLATFORM_CREATE = 6,
    ACT_PLATFORM_DISPLAY_NAME = 7,
};
// The pages' children; each page notifies 7 and 8 (below) and takes message 86 (data: enable).
enum : uint32_t {
    ACT_PLATFORM_CHOOSE_CHILD_EXISTING = 0,
    ACT_PLATFORM_CHOOSE_CHILD_PLATFORM = 1,
    ACT_PLATFORM_CHOOSE_CHILD_CONFIRM = 3,
    ACT_PLATFORM_EXISTING_CHILD_LOGIN = 0,
    ACT_PLATFORM_EXISTING_CHILD_CANCEL = 1,
    ACT_PLATFORM_EXISTING_CHILD_LOGIN_BUTTON = 2,
    ACT_PLATFORM_EXISTING_CHILD_FORGOT = 3,
    ACT_PLATFORM_EXISTING_CHILD_SUPPORT = 4,
    ACT_PLATFORM_NAME_CHILD_HEADER = 0,
    ACT_PLATFORM_NAME_CHILD_EDIT = 1,
    ACT_PLATFORM_NAME_CHILD_DESCRIPTION = 2,
    ACT_PLATFORM_NAME_CHILD_CANCEL = 3,
    ACT_PLATFORM_NAME_CHILD_SUBMIT = 4,
};
enum : uint32_t {
    ACT_PLATFORM_PAGE_NOTIFY_FIRST = 7,   // choose: an existing account; else cancel
    ACT_PLATFORM_PAGE_NOTIFY_SECOND = 8,  // choose: the platform account; else submit (data)
    ACT_PLATFORM_PAGE_MSG_ENABLE = 86,
};
// The preference flags the dialog reads and writes.
enum : uint32_t {
    ACT_PREF_SUPPRESS_UNLINKED_ACCOUNT = 96,
    ACT_PREF_PLATFORM_AUTO_LOGIN = 104,
};
uint32_t ActDlgLoginPlatformNativeProc(const FrameMsgHdr& hdr, void* data, void* out);
// The dialog's state (ACT_PLATFORM_*), for tests.
uint32_t ActDlgLoginPlatformNativeGetState(HFrame dialog);
// Whether a display name of that many characters may be submitted: 3 to 27.
bool ActPlatformDisplayNameFits(uint32_t chars);

// ---- Login page and login control ----
constexpr uint32_t ACT_ACCOUNT_CHARS = 64;
constexpr uint32_t ACT_PASSWORD_CHARS = 101;
// The credentials record: always zeroed before it is filled, and after use.
struct ActCredentials {
    char16_t account[ACT_ACCOUNT_CHARS];
    char16_t password[202];
};
// Messages of the login page and of its login control.
enum : uint32_t {
    ACT_CTL_LOGIN_MSG_CREDENTIALS = 1086,  // out: ActCredentials
    ACT_CTL_LOGIN_MSG_CLEAR = 1087,
    ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD = 1088,
    ACT_CTL_LOGIN_MSG_COMPLETE = 1089,  // out: uint32_t
    ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT = 1090,
    ACT_CTL_LOGIN_MSG_FOCUS = 1091,
    ACT_CTL_LOGIN_MSG_TERRITORY = 1092,  // data: login territory index 0..2
};
// Styles callers give the page (and the page its control).
enum : uint32_t {
    ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000,
    ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000,
};
enum : uint32_t {
    ACT_CTL_LOGIN_CHILD_ACCOUNT_TEXT = 0,
    ACT_CTL_LOGIN_CHILD_ACCOUNT = 1,
    ACT_CTL_LOGIN_CHILD_REMEMBER = 2,
    ACT_CTL_LOGIN_CHILD_PASSWORD_TEXT = 3,
    ACT_CTL_LOGIN_CHILD_PASSWORD = 4,
    ACT_CTL_LOGIN_CHILD_REMEMBER_PASSWORD = 5,
    // The notice that the account field holds no more.
    ACT_CTL_LOGIN_CHILD_FULL_NOTICE = 6,
};
// Notifications of the page and the control: 7 (data: 1 when complete, else 0), 8 log in now.
enum : uint32_t {
    ACT_CTL_LOGIN_NOTIFY_COMPLETE = 7,
    ACT_CTL_LOGIN_NOTIFY_LOG_IN = 8,
};
// The create parameter of both: a record whose first word is the initial account text.
struct ActLoginParam {
    const char16_t* account;
};
uint32_t ActCtlLoginPageProc(const FrameMsgHdr& hdr, void* data, void* out);
// The login control on the page container's one page.
HFrame ActCtlLoginPageGetControl(HFrame container);
uint32_t ActCtlLoginProc(const FrameMsgHdr& hdr, void* data, void* out);
// The account-domain suffix kind for a bare account name: 6 or 5 for login territory index 2 or
// 1, else by text language (1, 6, 8 give 1, 3, 4), else the server's territory when it is 1, 3
// or 4, else 7 (none).
uint32_t ActCtlLoginSuffixKind(uint32_t territoryIndex, uint32_t language, uint32_t serverTerritory);
// The suffix text of kinds 1, 3, 4, 5 and 6; null for 7.
const char16_t* ActCtlLoginSuffixText(uint32_t kind);
