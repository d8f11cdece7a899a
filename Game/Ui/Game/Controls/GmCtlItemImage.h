// The item image: one item shown as its icon over a slot background, with a state overlay, an
// optional key label, corner markers, the stack count in digits, the item's tooltip, and a
// placeholder while the icon's file is still on its way. Every window that shows items uses it;
// the inventory slot (GmInvSlot.h) chains itself on top and drives it through its messages.
//
// Three kinds of item: an inventory item (item id of the item client), a PvP item (row of the PvP
// item table) and a PvP unlock (row of the unlock table).
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

// The archive file id of the two words that name an art file (low word first).
constexpr uint32_t GmArtFileId(uint32_t low, uint32_t high) {
    return (low - 0x100) + (high - 0x100) * 0xFF00 + 1;
}

enum : uint32_t {
    GM_CTL_ITEM_TYPE_INVENTORY = 0,
    GM_CTL_ITEM_TYPE_PVP_ITEM = 1,
    GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2,
    GM_CTL_ITEM_TYPES = 3,  // also "no item set yet"
};

// Flags (message GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS).
enum : uint32_t {
    GM_CTL_ITEM_FLAG_NO_BACKGROUND = 0x0001,
    GM_CTL_ITEM_FLAG_NO_BACKGROUND_2 = 0x0002,
    GM_CTL_ITEM_FLAG_INACTIVE = 0x0004,     // background and overlay cell 3
    GM_CTL_ITEM_FLAG_DIMMED = 0x0008,       // overlay cell 2, icon at alpha 192, tooltip untouched
    GM_CTL_ITEM_FLAG_STACK_COUNT = 0x0020,  // digits of the stack count
    GM_CTL_ITEM_FLAG_MARKER_A = 0x0040,
    GM_CTL_ITEM_FLAG_MARKER_B = 0x0080,  // wins over marker A
    GM_CTL_ITEM_FLAG_TIP_BESIDE = 0x0100,
    GM_CTL_ITEM_FLAG_HIDDEN = 0x0200,  // the fixed hidden-item picture instead of the icon
    GM_CTL_ITEM_FLAG_KEEP_TIP = 0x0400,
    GM_CTL_ITEM_FLAG_HIGHLIGHT = 0x0800,  // overlay cell 1
    GM_CTL_ITEM_FLAG_SELECTED = 0x1000,   // background cell 2
};

constexpr uint32_t ITEM_STACK_SIZE_MAX = 250;
constexpr uint32_t ITEM_MODELS = 10;
// The most the digits show: counts above it (the item client's quantity is 16 bits) show 9999.
constexpr uint32_t GM_CTL_ITEM_COUNT_SHOWN_MAX = 9999;
// Flag preference that tints the background by the item's rarity.
constexpr uint32_t GM_CTL_ITEM_PREF_TINT = 88;

// Art (file ids of the art words).
namespace GmItemArt {
constexpr uint32_t BACKGROUND = GmArtFileId(0xA877, 0x0101);  // 52 x 64 cells on 128 x 128
constexpr uint32_t SMALL = GmArtFileId(0xA50D, 0x0101);       // 20 x 20 cells on 128 x 64: digits, marker A
constexpr uint32_t KEYS = GmArtFileId(0x31B6, 0x0102);        // 24 x 24 cells on 128 x 128
constexpr uint32_t HIDDEN = GmArtFileId(0x0861, 0x0103);      // the hidden item's picture
constexpr uint32_t MARKER_B = GmArtFileId(0x2BEE, 0x0105);    // 32 x 32
constexpr uint32_t OVERLAY = GmArtFileId(0xA879, 0x0101);     // 52 x 64 cells on 128 x 128
constexpr uint32_t DOWNLOAD = GmArtFileId(0xF093, 0x0103);    // 64 x 64, one 56 x 56 image
}  // namespace GmItemArt

// Create parameter (optional).
struct GmCtlItemImageCreateParam {
    uint32_t flags;
    uint32_t value;  // passed to the PvP item icon
    uint32_t itemKey;
    uint32_t type;
};

// Messages (data / out).
enum : uint32_t {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 86,   // - / uint32_t item key
    GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 87,  // - / uint32_t count (override, else quantity, else 0)
    GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 88,  // count in place of the pointer (-1 clears; at most 250)
    GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 89,  // flags in place of the pointer
    GM_CTL_ITEM_IMAGE_MSG_SET_KEY = 90,    // key code in place of the pointer (0: none)
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 91,   // const GmCtlItemImageItem*
    GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 92,   // const GmCtlItemImageSize*
};
struct GmCtlItemImageItem {
    uint32_t value;
    uint32_t itemKey;
    uint32_t type;
};
struct GmCtlItemImageSize {
    float width;
    float height;
};
// Child code of the download placeholder and its notification to the image (icon arrived).
constexpr uint32_t GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD = 0;
constexpr uint32_t GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED = 7;

uint32_t GmCtlItemImageProc(const FrameMsgHdr& hdr, void* data, void* out);
// The placeholder; create parameter GmCtlItemImageDownloadParam (its material is duplicated).
struct GmCtlItemImageDownloadParam {
    uint32_t itemKey;
    HGrMaterial material;
    uint32_t type;
};
uint32_t GmCtlItemImageDownloadProc(const FrameMsgHdr& hdr, void* data, void* out);

// The interface dump's lines of the items shown, one for each drawn image of an inventory item:
// "item <frame> <item id> <count>" (the count it shows, the quantity when no other).
void GmCtlItemImageDumpLines(TArray<char>* out);

// Shorthands over the messages.
uint32_t GmCtlItemImageGetItem(HFrame frame);
void GmCtlItemImageSetItem(HFrame frame, uint32_t itemKey, uint32_t type = GM_CTL_ITEM_TYPE_INVENTORY,
                           uint32_t value = 0);
void GmCtlItemImageSetFlags(HFrame frame, uint32_t flags);

// ---- The choices the content makes ----
// The background cell (-1: no background), the overlay cell.
int32_t GmCtlItemImageBackgroundCell(uint32_t flags);
uint32_t GmCtlItemImageOverlayCell(uint32_t flags);
// The background's tint: rarity colours only for cell 0 with an item and the preference on.
uint32_t GmCtlItemImageTint(uint32_t flags, bool hasItem, bool preference, uint32_t itemFlags);
// The key label cell of a key code (-1: no label).
int32_t GmCtlItemImageKeyCell(uint32_t keyCode);
// The digits of a stack count, most significant first; returns how many (0 for 0 and 1). Counts
// above 9999 show 9999.
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]);
// The marker model (4 or 5), or 0 for none.
uint32_t GmCtlItemImageMarker(uint32_t flags);
// A grid cell's column and row; asserts "imageIndex < (imageCounts.x * imageCounts.y)".
void GmCtlItemImageCellOrigin(uint32_t cell, uint32_t width, uint32_t height, uint32_t cellWidth,
                              uint32_t cellHeight, uint32_t* column, uint32_t* row);
// A model's rectangle in the control's unit square {x0, y0, x1, y1}.
void GmCtlItemImageModelRect(uint32_t modelIndex, float rect[4]);
