// A walk over the item client's records that finds any reference to a freed record, any placed
// item its bag does not list, and any count that disagrees with what it counts.
#include "Game/Item/ItemCliInt.h"

namespace ItemClient {
namespace {

// An item counts as live when the table entry at its own id is this very pointer. The cast only
// allows indexing; nothing is written.
bool ItemLive(const ItemCliContext* context, const CItem* item) {
    return item && item->itemId < context->itemTable.Count() &&
           const_cast<ItemCliContext*>(context)->itemTable[item->itemId] == item;
}

// The same test for bags, with the bag's index into bagArray in place of the id.
bool BagLive(const ItemCliContext* context, const CBag* bag) {
    return bag && bag->index < context->bagArray.Count() &&
           const_cast<ItemCliContext*>(context)->bagArray[bag->index] == bag;
}

// Inventories are searched for by address, and the pointer is only compared, not read.
bool InventoryLive(const ItemCliContext* context, const CInventory* inventory) {
    for (const CInventory* live : const_cast<ItemCliContext*>(context)->inventoryTable)
        if (live == inventory)
            return true;
    return false;
}

// Returns the text of the first broken rule, or null when all hold. Links are walked from both
// ends: the item pass goes from an item to its bag, the bag pass from a bag to its items and
// inventory, and the inventory pass back to the bags, so a link set on one side only is found.
const char* Check(ItemCliContext* context) {
    for (uint32_t id = 0; id < context->itemTable.Count(); ++id) {
        const CItem* item = context->itemTable[id];
        if (!item)
            continue;
        if (item->itemId != id)
            return "item filed under another id";
        // A null container is fine, as loose items have none. The bag and the slot's range are
        // tested before the slot is read, so the order of the conditions matters.
        if (item->container &&
            (!BagLive(context, item->container) || item->slot >= item->container->slots.Count() ||
             item->container->slots[item->slot] != item))
            return "item's container does not list it at its slot";
        // This is the bag that the item itself stands for, not the one it lies in; the two must
        // point at each other.
        if (item->bag && (!BagLive(context, item->bag) || item->bag->bagItem != item))
            return "item's bag is freed or another item's";
        // The mask has one bit for each of the four weapon sets, so 0x0F passes and 0x10 does not.
        if (item->setMask & ~ITEM_EQUIP_SET_MASK)
            return "set mask past the sets";
    }
    for (uint32_t index = 0; index < context->bagArray.Count(); ++index) {
        CBag* bag = context->bagArray[index];
        if (!bag)
            continue;
        if (bag->index != index)
            return "bag filed under another index";
        uint32_t count = 0;
        for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
            const CItem* item = bag->slots[slot];
            if (!item)
                continue;
            ++count;
            // An item listed by two bags is caught here, because its container can match only one
            // of them.
            if (!ItemLive(context, item) || item->container != bag || item->slot != slot)
                return "bag lists a freed item or one placed elsewhere";
            // Items in a detached bag, one without an inventory, are not held to this.
            if (bag->inventory && !item->IsInInventory())
                return "item of an attached bag without its inventory bit";
        }
        if (count != bag->itemCount)
            return "bag's item count disagrees";
        if (bag->bagItem && !ItemLive(context, bag->bagItem))
            return "bag's item freed";
        if (bag->inventory) {
            if (!InventoryLive(context, bag->inventory))
                return "bag attached to a freed inventory";
            // A bag of type 2 hangs on m_bagEquip and any other type on m_bag at its bagSlot. The
            // range test comes first, so an attached bag still at ITEM_BAG_SLOT_NONE (21) is
            // reported instead of read past the array.
            const bool listed = bag->bagType == 2 ? bag->inventory->m_bagEquip == bag
                                                  : bag->bagSlot < ITEM_BAG_SLOTS &&
                                                        bag->inventory->m_bag[bag->bagSlot] == bag;
            if (!listed)
                return "attached bag not at its slot";
        }
    }
    for (CInventory* inventory : context->inventoryTable) {
        uint32_t storage = 0;
        for (uint32_t slot = 0; slot < ITEM_BAG_SLOTS; ++slot) {
            const CBag* bag = inventory->m_bag[slot];
            if (!bag)
                continue;
            if (!BagLive(context, bag) || bag->inventory != inventory || bag->bagSlot != slot)
                return "inventory lists a freed or foreign bag";
            // Adds 1 for each bag of type 4, to be compared with the stored count.
            storage += bag->bagType == 4;
        }
        if (storage != inventory->storageBagCount)
            return "storage bag count disagrees";
        if (const CBag* equip = inventory->m_bagEquip) {
            if (!BagLive(context, equip) || equip->inventory != inventory)
                return "equipment bag freed or foreign";
            if (equip->slots.Count() < ITEM_EQUIP_BAG_MIN_SLOTS || equip->slots.Count() > ITEM_EQUIP_SLOTS)
                return "equipment bag without 2 to 9 slots";
        }
        for (const auto& pair : inventory->equipSets)
            for (const CItem* item : pair)
                if (item && !ItemLive(context, item))
                    return "weapon set holds a freed item";
        if (inventory->handOverride && !ItemLive(context, inventory->handOverride))
            return "hand override is a freed item";
        // Valid sets are 0 to 3.
        if (inventory->currentSet >= ITEM_PLAYER_EQUIP_SETS)
            return "current set past the sets";
    }
    if (context->playerInventory && !InventoryLive(context, context->playerInventory))
        return "player inventory freed";
    // The table is as long as its highest id plus one. The last valid id is 0xFFFF, so a count of
    // exactly 0x10000 is still allowed.
    if (context->itemTable.Count() > ITEM_ID_LIMIT)
        return "item table past its limit";
    return nullptr;
}

}  // namespace
}  // namespace ItemClient

// The reason is optional. When given, it is written on success too, as null, and otherwise points
// at a string literal that the caller must not free.
bool ItemCliCheckInvariants(const char** reason) {
    const char* broken = ItemClient::Check(ItemClient::Context());
    if (reason)
        *reason = broken;
    return broken == nullptr;
}
