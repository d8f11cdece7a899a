// The engine's standard dialogs, built from the standard controls.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

// ---- Message box ----
enum : uint32_t {
    DLG_MSG_STYLE_BTN_2 = 0x1000,
    DLG_MSG_STYLE_BTN_CHECK = 0x2000,
    DLG_MSG_STYLE_BTN_4 = 0x4000,
    DLG_MSG_STYLE_BTN_5 = 0x8000,
    DLG_MSG_STYLE_BTN_6 = 0x10000,
    DLG_MSG_STYLE_ICON_MASK = 0xe0000,
    DLG_MSG_STYLE_KEEP_OPEN = 0x100000,
    DLG_MSG_STYLE_WIDE = 0x400000,
};
// Child codes.
enum : uint32_t {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_MESSAGE = 1,
    DLG_MSG_CHILD_BTN_2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN_4 = 4,
    DLG_MSG_CHILD_BTN_5 = 5,
    DLG_MSG_CHILD_BTN_6 = 6,
};
// Notifications to the owner.
enum : uint32_t {
    DLG_MSG_NOTIFY_ANCHOR = 7,
    DLG_MSG_NOTIFY_BTN_2 = 8,
    DLG_MSG_NOTIFY_CHECK = 9,
    DLG_MSG_NOTIFY_BTN_4 = 10,
    DLG_MSG_NOTIFY_BTN_5 = 11,
    DLG_MSG_NOTIFY_BTN_6 = 12,
};
// Messages: 87 checked state (out bool), 88 message text, 89 text of button 2, 90 check (flag),
// 91 check-box text, 92/93/94 texts of buttons 4/5/6 (coded texts), 95 the icon's set-image record.
// Message 86 asks the dialog itself for the skins of its children (out record below).
struct DlgMsgSkins {
    FrameProc buttonProc;
    FrameProc messageProc;
};
uint32_t DlgMsgProc(const FrameMsgHdr& hdr, void* data, void* out);
// The icons of every message box; the dialog module keeps its own reference until the program quits.
void DlgMsgSetImageList(HFrameImageList imageList);
void DlgMsgReleaseImageList();
bool DlgMsgIsChecked(HFrame frameId);
void DlgMsgSetChecked(HFrame frameId, bool checked);
