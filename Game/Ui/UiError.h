// Error dialogs and error texts. A failure (an error code, or the failure record a request of the
// connection layer reports) becomes one coded text: a fixed text per code, or for some request
// kinds a text of its own with names, territories or ban durations, then the server addresses
// involved and the code in three digits. The text is shown in an error frame: a message box with
// one button and help links; code 104 asks a yes/no question, 58 offers to restart the program,
// and 14 hosts the matrix-card authentication dialog in place of a text.
//
// An error frame tells its parent UI_ERROR_NOTIFY_CLOSED when it is dismissed or declined and
// UI_ERROR_NOTIFY_ACCEPTED when the player agrees, then destroys itself.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// Request kinds of failure records that have texts or addresses of their own.
enum : uint32_t {
    UI_ERROR_KIND_LOGIN_FRIEND = 13,
    UI_ERROR_KIND_LOGIN = 14,
    UI_ERROR_KIND_NAME = 16,
    UI_ERROR_KIND_ACCOUNT_NAME = 18,
    UI_ERROR_KIND_FRIEND = 22,
    UI_ERROR_KIND_CONNECT = 29,
    UI_ERROR_KIND_GAME_SERVER = 30,
    UI_ERROR_KIND_LINK_END = 31,
    UI_ERROR_KIND_PLAY = 35,
    UI_ERROR_KIND_CHARACTER = 37,
    UI_ERROR_KIND_CHARACTER_RENAME = 203,
    UI_ERROR_KIND_PLATFORM = 209,
};

constexpr uint32_t UI_ERROR_NAME_CHARS = 64;

// What a failed request reports. Which fields mean something depends on the request kind; the
// rest are zero. The name need not be terminated: readers stop at UI_ERROR_NAME_CHARS.
struct UiErrorRecord {
    uint32_t code;
    NetAddr address;  // empty when all its bytes are 0
    char16_t name[UI_ERROR_NAME_CHARS];
    int32_t territory;
    uint32_t banDuration;  // minutes
    uint32_t banType;
    uint32_t flag;
    int16_t extra0;
    uint16_t extra1;
    uint16_t extra2;
    int16_t extra3;
};

// What an error frame tells its parent.
enum : uint32_t {
    UI_ERROR_NOTIFY_CLOSED = 7,
    UI_ERROR_NOTIFY_ACCEPTED = 8,
};
// Frame styles of an error frame. Callers speak of an error "with details" (0x1000) and of a
// "modal" one (0x2000); what each changes is its message box: the first drops the box's icon
// (0x80000), the second widens the box (0x400000). Neither changes how the box takes input.
enum : uint32_t {
    UI_ERROR_STYLE_DETAILS = 0x1000,  // the message box goes without its icon, 0x80000
    UI_ERROR_STYLE_WIDE = 0x2000,     // the message box gains 0x400000, its wide form
};
// The error frame's message box.
constexpr uint32_t UI_ERROR_CHILD_BOX = 0;

// Codes with frames of their own.
enum : uint32_t {
    UI_ERROR_CODE_MATRIX_CARD = 14,
    UI_ERROR_CODE_RESTART = 58,
    UI_ERROR_CODE_CONFIRM = 104,
    UI_ERROR_CODE_WIDE = 227,
};

// The standard error frame with text (a coded text, copied); withStyle1000 is an error with
// details, withStyle2000 a modal one (UI_ERROR_STYLE_DETAILS, UI_ERROR_STYLE_WIDE).
HFrame UiErrorDialogCreate(HFrame parent, uint32_t childCode, CodedString text, bool withStyle1000,
                           bool withStyle2000);
// The text of a failure record of that request kind, shown with the record's code.
HFrame UiErrorShow(HFrame parent, uint32_t childCode, uint32_t kind, const UiErrorRecord* record);
HFrame UiErrorShowCode(HFrame parent, uint32_t childCode, uint32_t code);
// Codes 25, 29 and 31 name the character (a literal); others show the code's text.
HFrame UiErrorShowNamed(HFrame parent, uint32_t childCode, uint32_t code, const char16_t* name);
// The matrix-card authentication dialog alone.
HFrame UiErrorShowAuth(HFrame parent, uint32_t childCode);
// The frame for a code: text gets the code appended (all but 104).
HFrame UiErrorCreate(HFrame parent, uint32_t childCode, CodedString text, uint32_t code);

// Texts. Each result is a scratch coded text (see Text.h).
CodedString UiErrorGetCodeText(uint32_t code);
// *code receives the record's code (asserts when null). Reads only the record's own bytes.
CodedString UiErrorGetRecordText(uint32_t kind, const UiErrorRecord* record, uint32_t* code);
// duration in minutes; a ban of a year of hours or more is permanent.
CodedString UiErrorGetBanText(uint32_t duration, uint32_t banType);
// *shown is set when the text names the address.
CodedString UiErrorGetTerritoryText(int32_t territory, const NetAddr* address, uint32_t* shown);
// address may be null.
CodedString UiErrorAddAddresses(uint32_t code, const NetAddr* address, CodedString text);

uint32_t UiErrorProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiErrorConfirmProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiErrorRestartProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiErrorAuthProc(const FrameMsgHdr& hdr, void* data, void* out);

// The matrix-card authentication dialog the authentication frame hosts; until the account screens
// provide one, a plain dialog stands in. Tests put a fake in; null restores the default.
void UiErrorSetAuthDialogProc(FrameProc proc);
// Restarting the program (code 58's Yes): true when the new process started. Tests replace it;
// null restores the default.
void UiErrorSetRestartProc(bool (*proc)());
