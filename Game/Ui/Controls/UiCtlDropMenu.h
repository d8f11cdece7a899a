// The drop menu, a button that opens a list of entries below it and reports the chosen entry, and
// the group header, the title row of a collapsible group with an expand arrow and a name.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The drop menu's create parameter (required): the button's procedure and create parameter.
struct UiCtlDropMenuCreateParam {
    FrameProc buttonProc;
    void* buttonCreateParam;
};
// An entry: its procedure (null: UiCtlDropMenuEntryProc), the value reported when it is chosen,
// an optional icon (procedure and create parameter) and an optional coded text.
struct UiCtlDropMenuEntry {
    FrameProc entryProc;
    uint32_t value;
    FrameProc iconProc;
    void* iconCreateParam;
    const char16_t* codedText;
};
enum : uint32_t {
    UI_CTL_DROP_MENU_MSG_ADD = 86,            // data: const UiCtlDropMenuEntry*; while the list is open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED = 87,   // as 86, the entry cannot be chosen
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 88,  // data: procedure or null (the divider)
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 89,     // out: HFrame*
    UI_CTL_DROP_MENU_MSG_CLOSE = 90,
    UI_CTL_DROP_MENU_MSG_BUTTON_VALUE = 91,  // data: the button's image value
};
// Notifications to the owner: 7 the list opened (data 0) or was closed by message 90; 8 an entry
// was chosen (data: its value).
enum : uint32_t {
    UI_CTL_DROP_MENU_NOTIFY_OPENED = 7,
    UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 8,
};
constexpr uint32_t UI_CTL_DROP_MENU_BUTTON = 0;
constexpr uint32_t UI_CTL_DROP_MENU_LIST = 1;  // CTL_LIST_ENTRIES
uint32_t UiCtlDropMenuProc(const FrameMsgHdr& hdr, void* data, void* out);
// The button draws through its own class chain (add kinds 1 to 5); create parameter: the image
// value. Messages: 86 mouse over, 87 image value, 88 open (data: flags).
enum : uint32_t {
    UI_CTL_DROP_MENU_BTN_MSG_HOVER = 86,
    UI_CTL_DROP_MENU_BTN_MSG_IMAGE = 87,
    UI_CTL_DROP_MENU_BTN_MSG_OPEN = 88,
};
uint32_t UiCtlDropMenuBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Group header ----
enum : uint32_t {
    UI_CTL_GROUP_HEADER_MSG_IS_OPEN = 86,   // out: uint32_t*
    UI_CTL_GROUP_HEADER_MSG_GET_NAME = 87,  // out: TArray<char16_t>* decoded name
    UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 88,  // data: flag
    UI_CTL_GROUP_HEADER_MSG_SET_NAME = 89,  // data: coded name
};
enum : uint32_t {
    UI_CTL_GROUP_HEADER_CHECK_OPEN = 0,
    UI_CTL_GROUP_HEADER_NAME = 1,
};
// Frame styles: 0x1000 no arrow and a name that cannot toggle; 0x2000 a name the mouse passes.
// Create parameter: the coded name.
uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr& hdr, void* data, void* out);
