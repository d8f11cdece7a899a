// The split dialogs: how much gold to take (GmGoldSplitProc) and how many items of a stack to take
// (GmItemSplitProc). The owner creates one as its child, wraps it in the game's dialog class
// (UiCtlDlgProc) and hears the choice as notification 7; Cancel ends either without a word.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children of both dialogs.
enum : uint32_t {
    GM_SPLIT_CHILD_PROMPT = 0,
};

// ---- Gold ----
// Create parameter: two coded texts (required).
struct GmGoldSplitParam {
    const char16_t* prompt;
    const char16_t* okLabel;
};
enum : uint32_t {
    GM_GOLD_SPLIT_CHILD_EDIT = 1,
    GM_GOLD_SPLIT_CHILD_MAX = 2,
    GM_GOLD_SPLIT_CHILD_OK = 3,
    GM_GOLD_SPLIT_CHILD_CANCEL = 4,
};
// Notification 7 to the owner: data const uint32_t* the amount.
constexpr uint32_t GM_GOLD_SPLIT_NOTIFY_AMOUNT = 7;
constexpr uint32_t GM_GOLD_SPLIT_TEXT_MAX = 963;
uint32_t GmGoldSplitProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Items ----
// Create parameter: the stack (at least two items) and two coded texts (required).
struct GmItemSplitParam {
    uint32_t itemId;
    const char16_t* okLabel;
    const char16_t* prompt;
};
enum : uint32_t {
    GM_ITEM_SPLIT_CHILD_EDIT = 1,
    GM_ITEM_SPLIT_CHILD_SPINNER = 2,
    GM_ITEM_SPLIT_CHILD_OK = 3,
    GM_ITEM_SPLIT_CHILD_MAX = 4,
    GM_ITEM_SPLIT_CHILD_CANCEL = 5,
};
// Messages: 86 out uint32_t[2] the inventory slot the owner stored; 87 data const uint32_t[2].
enum : uint32_t {
    GM_ITEM_SPLIT_MSG_GET_SLOT = 86,
    GM_ITEM_SPLIT_MSG_SET_SLOT = 87,
};
// Notification 7 to the owner: data const GmItemSplitChoice*.
struct GmItemSplitChoice {
    uint32_t itemId;
    uint32_t count;
};
constexpr uint32_t GM_ITEM_SPLIT_NOTIFY_COUNT = 7;
constexpr uint32_t GM_ITEM_SPLIT_TEXT_MAX = 962;
constexpr uint32_t GM_ITEM_SPLIT_EDIT_CHARS = 7;
uint32_t GmItemSplitProc(const FrameMsgHdr& hdr, void* data, void* out);
// The count the dialog holds (0 for a frame that is none).
uint32_t GmItemSplitGetCount(HFrame frame);
