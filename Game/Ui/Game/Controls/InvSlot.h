// The inventory's item slot and trash. InvSlotProc is every bag slot, bag-bar slot, equipment slot
// and storage slot: it holds one item id, draws an empty-slot picture by its background kind, lets
// the player press, click, double-click and drag its item, answers what a drag over it would do,
// performs drops, and runs the drags that use one item on another (upgrades, dyes, tools, salvage
// kits). The item itself is drawn by the item image (GmCtlItemImage.h), which the slot puts on its
// own frame on top of itself, so the image's messages (86 to 92) reach a slot as well.
// InvTrashProc is the bag bar's trash box: what is dropped on it is destroyed after a confirmation.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"

#include <cstdint>

// Slot flags (message INV_SLOT_MSG_SET_FLAGS).
enum : uint32_t {
    INV_SLOT_FLAG_ACCEPT_EMPTY_BAGS = 0x0001,
    INV_SLOT_FLAG_ACCEPT_FULL_BAGS = 0x0002,
    INV_SLOT_FLAG_ACCEPT_ITEMS = 0x0004,
    INV_SLOT_FLAG_INACTIVE = 0x0008,
    INV_SLOT_FLAG_MARKER_A = 0x0020,
    INV_SLOT_FLAG_MARKER_B = 0x0040,
    INV_SLOT_FLAG_TIP_BESIDE = 0x0080,
    INV_SLOT_FLAG_LOCKED = 0x0100,  // no dragging out, no use-or-equip drop
    INV_SLOT_FLAG_REFUSE_EQUIPPED = 0x0200,
    INV_SLOT_FLAG_FOCUS = 0x0400,
    INV_SLOT_FLAG_STACK_COUNT = 0x0800,
    INV_SLOT_FLAG_DRAGGING = 0x1000,
};

// Background kinds (images of the slot background list): 0-3, 5-7, 9, 14 the empty equipment
// slots, 10-12 the bag bar, 13 the open bag's bar slot, 15 nothing, 16 an occupied equipment slot,
// 17-18 the cape slot.
constexpr uint32_t INV_SLOT_KIND_OPEN_BAG = 13;
constexpr uint32_t INV_SLOT_KIND_PLAIN = 15;
constexpr uint32_t INV_SLOT_KIND_EQUIPPED = 16;

// Drag kinds and drop effects.
enum : uint32_t {
    INV_DRAG_RECORD = 1,
    INV_DRAG_ITEM = 5,
    INV_DRAG_BAG = 6,
    INV_DRAG_UPGRADE = 11,
    INV_DRAG_DYE = 12,
    INV_DRAG_TOOL = 13,
    INV_DRAG_SALVAGE = 14,
    INV_DRAG_USE = 15,
};
enum : uint32_t {
    INV_EFFECT_NONE = 0,
    INV_EFFECT_UPGRADE = 2,
    INV_EFFECT_MOVE = 3,
    INV_EFFECT_TRASH = 4,
    INV_EFFECT_USE = 6,
    INV_EFFECT_DYE = 7,
    INV_EFFECT_REFUSED = 8,
    INV_EFFECT_TOOL = 13,
};
// The drop modifier that asks for a split.
constexpr uint32_t INV_DROP_SPLIT_MODIFIER = 0x4;

// Messages (data in place of the pointer unless said otherwise).
enum : uint32_t {
    INV_SLOT_MSG_USE_DRAG = 93,     // const InvSlotUseDrag*
    INV_SLOT_MSG_SET_KIND = 94,     // background kind
    INV_SLOT_MSG_SET_CLASSES = 95,  // type classes that may be used or equipped by dropping here
    INV_SLOT_MSG_SET_FLAGS = 96,
    INV_SLOT_MSG_SET_KEY = 97,  // key code of the label
    INV_SLOT_MSG_SET_ITEM = 98,
    INV_SLOT_MSG_SET_MARKED = 99,  // offered in a trade
};
struct InvSlotUseDrag {
    uint32_t kind;       // INV_DRAG_UPGRADE .. INV_DRAG_USE
    HGrTexture overlay;  // the cursor picture while the drag runs (duplicated)
};

// Notifications to the parent.
enum : uint32_t {
    INV_SLOT_NOTIFY_RECORD_DROPPED = 7,  // data: the dropped record
    INV_SLOT_NOTIFY_CLICKED = 8,         // data: const Vec2* point in the parent's client area
    INV_SLOT_NOTIFY_DOUBLE_CLICKED = 9,  // data: const Vec2*
    INV_SLOT_NOTIFY_HOVERED = 10,        // data: the item in place of the pointer
    INV_SLOT_NOTIFY_MOVE = 11,           // data: const InvSlotMove*
    INV_SLOT_NOTIFY_USE = 12,            // data: the item in place of the pointer
    INV_SLOT_NOTIFY_DRAG_ENDED = 13,
};
struct InvSlotMove {
    uint32_t itemId;
    uint32_t split;
};

// Art and cursors (file ids).
namespace InvArt {
constexpr uint32_t BACKGROUNDS = GmArtFileId(0x6B1D, 0x0102);      // 20 images of 52 x 64
constexpr uint32_t BACKGROUNDS_ALT = GmArtFileId(0x6B1F, 0x0102);  // the same for other looks
constexpr uint32_t TRASH = GmArtFileId(0xE133, 0x0101);
constexpr uint32_t CURSOR_HOVER = 134684;
constexpr uint32_t CURSOR_DROP = 9075;
constexpr uint32_t CURSOR_NO_DROP = 8957;
constexpr uint32_t SOUND_TOOL = GmArtFileId(0x67E5, 0x0101);
}  // namespace InvArt

// The drag frame that follows the cursor.
constexpr float INV_SLOT_DRAG_WIDTH = 39;
constexpr float INV_SLOT_DRAG_HEIGHT = 48;
constexpr uint32_t INV_SLOT_DRAG_IMAGE_FLAGS = 0x2A;
// A press becomes a drag at this squared distance.
constexpr float INV_SLOT_DRAG_DISTANCE_SQUARED = 9;

uint32_t InvSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t InvTrashProc(const FrameMsgHdr& hdr, void* data, void* out);

// Shorthands.
void InvSlotSetItem(HFrame slot, uint32_t itemId);
void InvSlotSetFlags(HFrame slot, uint32_t flags);
// What a slot holds and shows, as its windows set it.
struct InvSlotState {
    uint32_t itemId, kind, flags, classes, marked;
};
InvSlotState InvSlotGetState(HFrame slot);

// The rules, as functions: the item image's flags of a slot state; the upgrade's sound (archive
// file id) and result code from its type modifier and item flags.
uint32_t InvSlotImageFlags(uint32_t slotFlags, bool highlight, bool marked, uint32_t kind, bool hasItem);
uint32_t InvSlotUpgradeSound(uint32_t typeModifier, uint32_t itemFlags, uint32_t* result);

// The trash's confirmation (child code, style, texts, answers).
constexpr uint32_t INV_TRASH_CHILD_CONFIRM = 0;
constexpr uint32_t INV_TRASH_CONFIRM_STYLE = 0x289010;
constexpr uint32_t INV_TRASH_TEXT_CONFIRM = 793;
constexpr uint32_t INV_TRASH_ANSWER_DESTROY = 11;
constexpr uint32_t INV_TRASH_ANSWER_KEEP = 8;
