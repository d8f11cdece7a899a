// The item tooltips: frames that describe an item, a weapon pair, a vendor's lot or an item element
// with the item client's coded texts (name, then description). A window hands one of these
// procedures to FrameSetTooltip with its create parameter; every one of them sits on the game's
// tooltip frame (UiCtlTipProc).
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Create parameters (copied by FrameSetTooltip).
struct GmTipItemParam {
    uint32_t itemId;  // an item id (mode 0), a PvP item row (mode 1) or a PvP unlock row
    uint32_t flags;   // the name composer's options; 255 everywhere the windows ask for an item
};
struct GmTipItemPairParam {
    uint32_t firstItemId;
    uint32_t secondItemId;
    uint32_t flags;
};
struct GmTipItemStackParam {
    uint32_t itemId;
    uint32_t count;  // the quantity to name (GmTipItemStackProc) or the lot size (GmTipItemCountProc)
    uint32_t flags;
};

// Children: the name of the first item, its description, the second item's name and description
// (pair tip) or the lot line (count tip).
enum : uint32_t {
    GM_TIP_ITEM_CHILD_DESCRIPTION = 0,
    GM_TIP_ITEM_CHILD_NAME = 1,
    GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION = 2,
    GM_TIP_ITEM_CHILD_SECOND_NAME = 3,
};
constexpr uint32_t GM_TIP_ITEM_WIDTH_MAX = 400;
constexpr uint32_t GM_TIP_ITEM_NAME_STYLE = 7;
// The tip style that describes an item as its owner's character view sees it.
constexpr uint32_t GM_TIP_ITEM_STYLE_OWNER_VIEW = 0x1000;
// Texts: the lot line with {name, lots, lot size} and {name, lot size}; the element descriptions.
constexpr uint32_t GM_TIP_ITEM_TEXT_LOTS = 1060;
constexpr uint32_t GM_TIP_ITEM_TEXT_LOT = 1061;
constexpr uint32_t GM_TIP_ITEM_TEXT_ELEMENT = 2457;
constexpr uint32_t GM_TIP_ITEM_TEXT_ELEMENT_ALT = 2458;

// An item of the item client: GmTipItemParam.
uint32_t GmTipItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// A PvP item row: GmTipItemParam.
uint32_t GmTipPvpItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// A PvP unlock row: GmTipItemParam.
uint32_t GmTipPvpUnlockProc(const FrameMsgHdr& hdr, void* data, void* out);
// Two items (a weapon and its off-hand): GmTipItemPairParam.
uint32_t GmTipItemPairProc(const FrameMsgHdr& hdr, void* data, void* out);
// An item named with a quantity of one's own: GmTipItemStackParam {item, quantity, flags}.
uint32_t GmTipItemStackProc(const FrameMsgHdr& hdr, void* data, void* out);
// A vendor's lot: GmTipItemStackParam {item, lot size (not 0), flags}, with the lot line.
uint32_t GmTipItemCountProc(const FrameMsgHdr& hdr, void* data, void* out);
// An item element: the element id in place of the pointer.
uint32_t GmTipElementProc(const FrameMsgHdr& hdr, void* data, void* out);
