// What the account screens share among themselves: the preference flags they read by number, the
// error display and the network wait dialog they open.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/GcEvents.h"

#include <cstdint>

enum : uint32_t {
    ACT_PREF_AUTO_HIDE_UI = 20,
    ACT_PREF_EMAIL_ADDRESS = 45,
    ACT_PREF_SAVE_PASSWORD = 95,
    ACT_PREF_HIDE_ACCOUNT_NAME = 107,
};

// The error dialog as child code of parent, showing a coded text, without details; a modal one
// has the wide message box. Closing it notifies the parent with ACT_ERROR_NOTIFY_CLOSED.
constexpr uint32_t ACT_ERROR_NOTIFY_CLOSED = 7;
HFrame ActErrorDialogCreate(HFrame parent, uint32_t code, const char16_t* codedText, bool modal);
// The error of a login service result (event eventId, record result) as that child.
HFrame ActErrorShow(HFrame parent, uint32_t code, uint32_t eventId, const GcLoginResult& result);
// The network wait dialog as child code: its cancel notifies the parent with 8.
HFrame ActNetWaitCreate(HFrame parent, uint32_t code);

// The text that shows its one literal parameter.
constexpr uint32_t ACT_TEXT_LITERAL = 8;
void ActSetLiteralText(HFrame text, const char16_t* literal);
void ActSetChecked(HFrame parent, uint32_t code, bool checked);
bool ActIsChecked(HFrame parent, uint32_t code);
// Selects the drop list's entry whose item data is data; false when none has it.
bool ActDropListSelectData(HFrame list, uint32_t data);

// Reads a little-endian word of an event's data.
uint32_t ActEventWord(const void* data, uint32_t offset);
// FRAME_MSG_EVENT36's data: the posted id, and the data that follows the posted record.
uint32_t ActEventId(const void* message);
const uint8_t* ActEventData(const void* message, uint32_t* bytes);

// The dark band along the bottom of the account screens (content layer 1); it lets clicks through.
uint32_t ActBottomBarProc(const FrameMsgHdr& hdr, void* data, void* out);

// An input field of the account screens: a game UI edit wearing the field icon.
HFrame ActFieldCreate(HFrame parent, uint32_t style, uint32_t code, const char16_t* name);
// A text button in the account screens' link colours.
HFrame ActTextButton(HFrame parent, uint32_t code, TextId text, const char16_t* name);
// A link control (UiCtlUrlProc) of the link index in the account screens' link colours.
HFrame ActLinkCreate(HFrame parent, uint32_t code, uint32_t link, const char16_t* name);
// The network diagnostic the login dialog runs, writing "NetworkDiag.log" in the user data folder
// after every sound has faded out. Tests replace the runner (null: the diagnostic tool's own).
using ActNetDiagRunner = int (*)(const char16_t* logPath);
void ActSetNetDiagRunner(ActNetDiagRunner runner);
void ActRunNetDiag();
// Starts the portal login of a typed account (with the "character" switch's name): false, with
// the refusal shown as child errorCode (text 1276 naming the refused characters), when the
// account is no e-mail address; else the wait dialog shows as child waitCode and the login runs.
bool ActLoginStart(HFrame dialog, uint32_t errorCode, uint32_t waitCode, const char16_t* account,
                   const char16_t* password);
// What a successful login with a typed account keeps: the address (when "EmailAddress" is set),
// no security character, login method 1.
void ActLoginRememberAccount(const GcLoginResult& result);
// Reads event 14's login result from FRAME_MSG_EVENT36's data; false when the record is short.
bool ActEventLoginResult(const void* message, GcLoginResult* result);
// The account a login page starts with: the "-email" switch's, else the remembered address when
// "EmailAddress" is set, else none.
const char16_t* ActLoginInitialAccount();
// The events every login dialog hears alike: 15 keeps the e-mail status, 205 asks the parent for
// a one-time code (notification 11 with a one-word record of its kind). True, with the reply, for
// event 14's login result.
bool ActLoginDialogEvent(HFrame dialog, const void* message, uint32_t* emailStatus, GcLoginResult* result);
