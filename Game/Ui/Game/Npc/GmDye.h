// The dye window: an item to dye on a character preview and up to four dye items in four slots.
// The dyes' colours mix (the latest colour in the lowest nibble), the preview shows the mix, a
// warning names useless or impossible mixes, and Apply asks the server to dye the item.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

enum : uint32_t {
    DYE_CHILD_APPLY = 0,
    DYE_CHILD_CANCEL = 1,
    DYE_CHILD_SLOT_FIRST = 2,  // four dye slots, 2..5
    DYE_CHILD_PREVIEW = 6,
    DYE_CHILD_WARNING = 8,
};
constexpr uint32_t DYE_SLOTS = 4;
constexpr uint32_t DYE_DRAG_ITEM = 5;  // an item dragged from an inventory slot
constexpr uint32_t DYE_DRAG_DYE = 2;   // a dye dragged out of a dye slot
constexpr uint32_t DYE_NOTIFY_DYE = 7;
constexpr uint32_t DYE_NOTIFY_ITEM = 9;
constexpr uint32_t DYE_SLOT_MSG_EMPTY = 93;
constexpr uint32_t DYE_PREVIEW_MSG_MIX = 100;
constexpr uint32_t DYE_SOUND = 91632;
// The warnings are texts of their own; the window shows none while Apply may go.
enum : TextId {
    DYE_WARN_NO_ITEM = 56451,
    DYE_WARN_NO_DYE = 56450,
    DYE_WARN_MIXED_KINDS = 56400,
    DYE_WARN_ONE_COLOUR = 56453,
    DYE_WARN_SAME_COLOURS = 56452,
};
constexpr uint32_t DYE_WARN_NONE = 1;
constexpr uint32_t DYE_ITEM_TYPE_DYE = 10;
constexpr uint32_t DYE_ITEM_FLAG_NOT_DYEABLE = 0x200;
constexpr uint32_t DYE_ITEM_FLAG_COLOURED = 0x20000000;

// Create parameter of the window; either may be 0.
struct GmDyeCreate {
    uint32_t dyeId;
    uint32_t itemId;
};

// 1 when the item may be dyed: non-zero, dyeable, no dye itself, and in the controlled
// character's inventory.
uint32_t GmDyeCanDyeItem(uint32_t itemId);
// A dye's colours from its component value, lowest nibble first (count returned, at most 8);
// false for a value with a nibble past the colour table, which no dye may have.
bool GmDyeColors(uint32_t components, uint32_t* count, uint32_t colors[8]);
// The mix of the slots' dyes' component values (0 for an empty slot).
uint32_t GmDyeMix(const uint32_t components[DYE_SLOTS]);
// The 2-bit colour counters of a value: at bits 2c the count of nibble c, wrapping at 4.
uint32_t GmDyeColorCounts(uint32_t value);
// The warning for the item's data (flags and colour word; no item when hasItem is false) and the
// slots' component values; DYE_WARN_NONE when Apply may go.
uint32_t GmDyeWarning(bool hasItem, uint32_t itemFlags, uint32_t itemColor,
                      const uint32_t components[DYE_SLOTS]);
// The slots after a dye of that quantity goes into slot s: one stack never fills more slots than
// its quantity; true for each slot emptied on the way.
void GmDyeChoose(uint32_t slots[DYE_SLOTS], uint32_t quantity, uint32_t slot, uint32_t dyeId,
                 bool emptied[DYE_SLOTS]);
// The preview's tint of a mix: the average of its four lowest colours, opaque; grey for none.
uint32_t GmDyeTint(uint32_t mix);
// The preview's view for an equip slot; 0 for a slot without one.
uint32_t GmDyeView(uint32_t equipSlot);

uint32_t DyeProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DyeSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DyePreviewProc(const FrameMsgHdr& hdr, void* data, void* out);
