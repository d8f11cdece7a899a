// What the account screens share among themselves: the preference flags they read by number, the
// error display and the network wait dialog they open.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Net/Cli/GcEvents.h"

#include <cstdint>

enum : uint32_t {
    ACT_PREF_AUTO_HIDE_UI = 20,
    ACT_PREF_EMAIL_ADDRESS = 45,
    ACT_PREF_SAVE_PASSWORD = 95,
    ACT_PREF_HIDE_ACCOUNT_NAME = 107,
};

// The error dialog as child code of parent, showing a coded text; closing it notifies the parent
// with ACT_ERROR_NOTIFY_CLOSED.
constexpr uint32_t ACT_ERROR_NOTIFY_CLOSED = 7;
HFrame ActErrorDialogCreate(HFrame parent, uint32_t code, const char16_t* codedText);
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
