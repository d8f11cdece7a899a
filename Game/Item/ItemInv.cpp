// Inventories, their bags and weapon sets: the operations behind the server's inventory messages
// and the interface messages they send. The handlers check every id and slot first, so these
// operations only assert what the handlers already made sure of.
//
// No record may outlive a reference to it: a freed bag clears its items' container, a destroyed
// inventory detaches the items of all its bags (the equipment bag too), and an item about to be
// freed leaves its bag, the weapon sets and the hand override first.
#include "Base/Os/Assert.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/UiMsg.h"

namespace ItemClient {
namespace {

// Moves items and bags between inventories by changing the links on both sides and broadcasting
// messages to the interface. An item's place is stored twice, in the bag's slots and in its own
// container and slot, so ItemPlace and ItemTakeOut change these together with itemCount; ItemMove,
// ItemSwap and ItemRemove build on that pair. Equipment slots 0 and 1 are the hands, and a change
// there also rewrites the current weapon set. Bags are registered in the context's bagArray and
// can live on detached, with a null inventory: BagRemove detaches a bag, and BagFree accepts only
// a detached one.
uint32_t IdOf(const CItem* item) {
    return item ? item->itemId : 0;
}

// Sends the equipped message again for the item in one hand, with HandActive worked out afresh,
// because a change in the other hand or of the override can alter the answer. An empty hand or a
// missing equipment bag sends nothing for that slot. For slot 0, an override of type 6 is also
// reported, as active.
void RefreshHand(CInventory* inventory, uint32_t slot) {
    CBag* equip = inventory->m_bagEquip;
    if (equip && slot < equip->slots.Count())
        if (CItem* item = equip->slots[slot])
            BroadcastWords(UI_MSG_ITEM_EQUIPPED, inventory->inventoryId, item->itemId, slot,
                           HandActive(item));
    if (slot == 0 && inventory->handOverride && inventory->handOverride->data.type == 6)
        BroadcastWords(UI_MSG_ITEM_EQUIPPED, inventory->inventoryId, inventory->handOverride->itemId, 0, 1);
}

// Copies what the hands hold now into the current set, so it must run after the slots have
// changed. Once the item in slot 0 is taken out, for example, the set's main place becomes null.
void WriteCurrentSetFromHands(CInventory* inventory) {
    CBag* equip = inventory->m_bagEquip;
    ASSERT(equip->slots.Count() >= ITEM_EQUIP_BAG_MIN_SLOTS);
    SetWeaponSet(inventory, inventory->currentSet, equip->slots[0], equip->slots[1]);
}

// A bag's index stays fixed for its life, so freed places are reused rather than closed up. If the
// bag at index 1 of three is freed, bagArray keeps a null there and the next new bag takes index
// 1; only with no free index does the array grow.
CBag* NewBag() {
    ItemCliContext* context = Context();
    CBag* bag = new CBag();
    if (context->freeBagIndexes.Count()) {
        bag->index = context->freeBagIndexes.Top();
        context->freeBagIndexes.SetCount(context->freeBagIndexes.Count() - 1);
        context->bagArray[bag->index] = bag;
    } else {
        bag->index = context->bagArray.Add(bag);
    }
    return bag;
}

void BroadcastBagAdded(CInventory* inventory, CBag* bag) {
    BroadcastWords(UI_MSG_ITEM_BAG_ADDED, inventory->inventoryId, bag->bagSlot, IdOf(bag->bagItem));
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot)
        if (CItem* item = bag->slots[slot])
            BroadcastWords(UI_MSG_ITEM_PLACED, inventory->inventoryId, item->itemId, bag->bagSlot, slot);
}

// Needs a free place: type 2 goes to m_bagEquip, every other type to m_bag at its bagSlot, which
// must therefore be a real index and not ITEM_BAG_SLOT_NONE. Type 4 bags are counted here and
// uncounted in BagRemove.
void Attach(CInventory* inventory, CBag* bag) {
    if (bag->bagType == 2) {
        ASSERT(!inventory->m_bagEquip);
        inventory->m_bagEquip = bag;
    } else {
        ASSERT(!inventory->m_bag[bag->bagSlot]);
        inventory->m_bag[bag->bagSlot] = bag;
        if (bag->bagType == 4)
            ++inventory->storageBagCount;
    }
    for (CItem* item : bag->slots)
        if (item)
            item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    bag->inventory = inventory;
}

// Empties a bag's slots without messages (its inventory is going away).
void DetachItems(CBag* bag) {
    // The loop variable is a reference so that the slot itself is cleared, which leaves BagFree no
    // items to visit. The set masks are zeroed as well, since the weapon sets go away with the
    // inventory.
    for (CItem*& item : bag->slots) {
        if (!item)
            continue;
        item->container = nullptr;
        item->slot = 0;
        item->setMask = 0;
        item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_INVENTORY);
        item = nullptr;
    }
    bag->itemCount = 0;
}

}  // namespace

// Types 1 and 4 keep the slot that was sent, without a range check here, while types 3 and 5 have
// fixed places. Type 2 falls to the default because the equipment bag is not kept in m_bag; BagAdd
// makes an exception for it.
uint32_t BagSlotForType(uint32_t bagType, uint32_t sentSlot) {
    switch (bagType) {
        case 1:
        case 4:
            return sentSlot;
        case 3:
            return 6;
        case 5:
            return 5;
        default:
            return ITEM_BAG_SLOT_NONE;
    }
}

CInventory* InvFind(uint32_t inventoryId) {
    for (CInventory* inventory : Context()->inventoryTable)
        if (inventory->inventoryId == inventoryId)
            return inventory;
    return nullptr;
}

// Ids must be unique, as InvFind returns the first match. An inventory with notOwn 0 becomes
// playerInventory, replacing any earlier one there.
CInventory* InvCreate(uint32_t inventoryId, uint32_t notOwn) {
    ASSERT(!InvFind(inventoryId));
    CInventory* inventory = new CInventory();
    inventory->inventoryId = inventoryId;
    inventory->notOwn = notOwn;
    Context()->inventoryTable.Add(inventory);
    if (!notOwn)
        Context()->playerInventory = inventory;
    return inventory;
}

// Frees the inventory with its bags but not the items, which stay alive without a container. No
// messages are sent.
void InvDestroy(CInventory* inventory) {
    ItemCliContext* context = Context();
    for (CBag*& bag : inventory->m_bag) {
        if (!bag)
            continue;
        DetachItems(bag);
        // BagFree asserts that the bag has no inventory, so this link is cut first.
        bag->inventory = nullptr;
        BagFree(bag);
        bag = nullptr;
    }
    if (CBag* equip = inventory->m_bagEquip) {
        DetachItems(equip);
        equip->inventory = nullptr;
        BagFree(equip);
        inventory->m_bagEquip = nullptr;
    }
    // The sets hold their own item pointers, so this also reaches an item that none of the bags
    // held.
    for (auto& pair : inventory->equipSets)
        for (CItem* item : pair)
            if (item)
                item->setMask = 0;
    delete inventory->m_equipSpec;
    for (uint32_t i = 0; i < context->inventoryTable.Count(); ++i) {
        if (context->inventoryTable[i] == inventory) {
            context->inventoryTable.DeleteRange(i, 1);
            break;
        }
    }
    if (context->playerInventory == inventory)
        context->playerInventory = nullptr;
    delete inventory;
}

CBag* BagFind(uint32_t bagId) {
    for (CBag* bag : Context()->bagArray)
        if (bag && bag->bagId == bagId)
            return bag;
    return nullptr;
}

// Releases the items and the bag's own item before deleting the bag, and returns its index for
// reuse. The items themselves are not freed.
void BagFree(CBag* bag) {
    ItemCliContext* context = Context();
    ASSERT(!bag->inventory);
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        item->container = nullptr;
        item->slot = 0;
        item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_INVENTORY);
    }
    if (bag->bagItem && bag->bagItem->bag == bag) {
        bag->bagItem->bag = nullptr;
        // A bag item that also lies in a container is still held there and keeps its flag.
        if (!bag->bagItem->container)
            bag->bagItem->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_INVENTORY);
    }
    if (bag->index >= context->bagArray.Count() || context->bagArray[bag->index] != bag)
        AssertFailed("slot != m_bagArray.Count()", __FILE__, __LINE__);
    context->bagArray[bag->index] = nullptr;
    context->freeBagIndexes.Add(bag->index);
    bag->slots.Destroy();
    delete bag;
}

// An earlier bag with the same id is freed first, so it must already be detached or BagFree
// asserts. The new bag starts with all slots null; ItemPlace fills them later.
CBag* BagAdd(CInventory* inventory, uint32_t bagType, uint32_t sentSlot, uint32_t bagId, uint32_t size,
             CItem* bagItem) {
    if (CBag* earlier = BagFind(bagId))
        BagFree(earlier);
    if (bagItem && bagItem->bag)
        bagItem->bag->bagItem = nullptr;  // a detached bag of another id lets go of it
    CBag* bag = NewBag();
    bag->bagType = bagType;
    bag->bagSlot = BagSlotForType(bagType, sentSlot);
    bag->bagId = bagId;
    bag->slots.SetCount(size);
    for (CItem*& slot : bag->slots)
        slot = nullptr;
    bag->bagItem = bagItem;
    if (bagItem) {
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->bag = bag;
    }
    // A type without a slot, such as 7, gives a bag that is registered and linked to its item but
    // belongs to no inventory. Type 2 has no slot either, yet still goes on to Attach.
    if (bagType != 2 && bag->bagSlot == ITEM_BAG_SLOT_NONE)
        return bag;
    Attach(inventory, bag);
    if (bagType == 1)
        BroadcastBagAdded(inventory, bag);
    return bag;
}

void BagEquipFromItem(CInventory* inventory, uint32_t sentSlot, uint32_t bagId, uint32_t size,
                      CItem* bagItem) {
    if (bagItem->container) {
        // The inventory is read before the item is taken out, because ItemTakeOut clears the
        // container that leads to it. ItemRemove and InvForgetItem keep the same order.
        CInventory* from = ItemInventory(bagItem);
        ItemTakeOut(bagItem);
        if (from && bagItem->setMask)
            LeaveWeaponSets(from, bagItem);
    }
    BagAdd(inventory, 1, sentSlot, bagId, size, bagItem);
}

// Detaches the bag but leaves it in bagArray, with its items still in their slots and their
// container still set. The items lose the inventory flag and leave the weapon sets. Only type 1
// bags send removal messages, one for each item and then one for the bag, after all the links have
// been changed.
void BagRemove(CInventory* inventory, CBag* bag) {
    ASSERT(bag->inventory == inventory);
    if (bag->bagItem && bag->bagItem->bag == bag)
        bag->bagItem->bag = nullptr;
    bag->bagItem = nullptr;
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_INVENTORY);
        if (item->setMask)
            LeaveWeaponSets(inventory, item);
    }
    if (bag->bagType == 2) {
        ASSERT(inventory->m_bagEquip == bag);
        inventory->m_bagEquip = nullptr;
    } else {
        if (inventory->m_bag[bag->bagSlot] != bag)
            AssertFailed("m_bag[bagSlot]", __FILE__, __LINE__);
        inventory->m_bag[bag->bagSlot] = nullptr;
        if (bag->bagType == 4)
            --inventory->storageBagCount;
    }
    bag->inventory = nullptr;
    if (bag->bagType != 1)
        return;
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot)
        if (CItem* item = bag->slots[slot])
            BroadcastWords(UI_MSG_ITEM_REMOVED, inventory->inventoryId, item->itemId, bag->bagSlot, slot);
    BroadcastWords(UI_MSG_ITEM_BAG_REMOVED, inventory->inventoryId, bag->bagSlot);
}

void BagCompact(CBag* bag) {
    // Slides the items to the front in their present order: with A in slot 1 and B in slot 3, A
    // goes to 0 and B to 1. The old slot is cleared before the new one is written, so an item that
    // is already in place survives. The item count does not change.
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->slots.Count(); ++from) {
        CItem* item = bag->slots[from];
        if (!item)
            continue;
        bag->slots[from] = nullptr;
        bag->slots[to] = item;
        item->slot = uint8_t(to++);
    }
    if (bag->bagType == 1 && bag->inventory)
        BroadcastWords(UI_MSG_ITEM_BAG_COMPACTED, bag->inventory->inventoryId, bag->bagSlot);
}

void BagResize(CBag* bag, uint32_t size) {
    // Items of dropped slots leave the bag first, so that none keeps a slot the bag no longer has.
    for (uint32_t slot = size; slot < bag->slots.Count(); ++slot) {
        CItem* item = bag->slots[slot];
        if (!item)
            continue;
        CInventory* inventory = bag->inventory;
        ItemTakeOut(item);
        if (inventory && item->setMask)
            LeaveWeaponSets(inventory, item);
    }
    // New slots are set to null explicitly: growing from 5 to 8 clears slots 5, 6 and 7. When the
    // bag shrinks, old is not below size and the loop does nothing.
    const uint32_t old = bag->slots.Count();
    bag->slots.SetCount(size);
    for (uint32_t slot = old; slot < size; ++slot)
        bag->slots[slot] = nullptr;
    if (bag->inventory)
        BroadcastWords(UI_MSG_ITEM_BAG_RESIZED, bag->inventory->inventoryId, bag->bagSlot, size);
}

void BagSwapSlots(CInventory* inventory, uint32_t slot1, uint32_t slot2) {
    if (slot1 > ITEM_BAG_SLOT_BASIC_LAST)
        AssertFailed("slot1 >= ITEM_BAG_SLOT_BASIC_FIRST && slot1 <= ITEM_BAG_SLOT_BASIC_LAST", __FILE__,
                     __LINE__);
    if (slot2 > ITEM_BAG_SLOT_BASIC_LAST)
        AssertFailed("slot2 >= ITEM_BAG_SLOT_BASIC_FIRST && slot2 <= ITEM_BAG_SLOT_BASIC_LAST", __FILE__,
                     __LINE__);
    CBag* bag1 = inventory->m_bag[slot1];
    CBag* bag2 = inventory->m_bag[slot2];
    inventory->m_bag[slot1] = bag2;
    inventory->m_bag[slot2] = bag1;
    // Each bag's own bagSlot must follow the swap, because BagRemove checks that m_bag at that
    // slot is the bag. Either place may be empty.
    if (bag1)
        bag1->bagSlot = slot2;
    if (bag2)
        bag2->bagSlot = slot1;
    BroadcastWords(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, inventory->inventoryId, slot1, slot2);
}

// Turns a worn bag back into an item lying in a slot of target. The bag must come off first;
// target cannot be that same bag, since it is then detached and ItemPlace asserts an inventory.
void BagItemToSlot(CInventory* inventory, CItem* bagItem, CBag* target, uint32_t slot) {
    CBag* bag = bagItem->bag;
    if (bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
        AssertFailed("bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST", __FILE__,
                     __LINE__);
    BagRemove(inventory, bag);
    bagItem->bag = nullptr;
    ItemPlace(bagItem, target, slot);
}

// Needs an empty slot in an attached bag, and an item already taken out of its old place, since
// the old container is not cleared here. The links are complete before the first message, because
// HandActive reads them.
void ItemPlace(CItem* item, CBag* bag, uint32_t slot) {
    ASSERT(slot < bag->slots.Count());
    if (bag->slots[slot])
        AssertFailed("!bagParent->GetItem(slot)", __FILE__, __LINE__);
    CInventory* inventory = bag->inventory;
    ASSERT(inventory);
    bag->slots[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = bag;
    item->slot = uint8_t(slot);
    if (bag->bagType == 2) {
        BroadcastWords(UI_MSG_ITEM_EQUIPPED, inventory->inventoryId, item->itemId, slot, HandActive(item));
        if (slot < 2) {
            // The other hand is 1 - slot. It is announced again because a two-handed main item
            // makes the off hand inactive.
            RefreshHand(inventory, 1 - slot);
            WriteCurrentSetFromHands(inventory);
        }
    } else {
        BroadcastWords(UI_MSG_ITEM_PLACED, inventory->inventoryId, item->itemId, bag->bagSlot, slot);
    }
}

void ItemTakeOut(CItem* item) {
    CBag* bag = item->container;
    if (!bag)
        return;
    // The slot is kept in a local, since the item's own field is reset before the messages that
    // report it.
    const uint32_t slot = item->slot;
    if (slot >= bag->slots.Count() || bag->slots[slot] != item)
        AssertFailed("bag->GetItem(slot) == item", __FILE__, __LINE__);
    bag->slots[slot] = nullptr;
    --bag->itemCount;
    item->internalFlags &= uint8_t(~ITEM_FLAG_INTERNAL_INVENTORY);
    item->container = nullptr;
    item->slot = 0;
    CInventory* inventory = bag->inventory;
    if (!inventory)
        return;  // a detached bag tells nobody
    if (bag->bagType == 2) {
        BroadcastWords(UI_MSG_ITEM_UNEQUIPPED, inventory->inventoryId, item->itemId, slot);
        if (slot < 2)
            RefreshHand(inventory, 1 - slot);
        // Equipment sends two messages on removal, and the second carries ITEM_BAG_SLOT_NONE
        // because this bag has no bag slot.
        BroadcastWords(UI_MSG_ITEM_REMOVED, inventory->inventoryId, item->itemId, ITEM_BAG_SLOT_NONE, slot);
        if (slot < 2)
            WriteCurrentSetFromHands(inventory);
    } else {
        BroadcastWords(UI_MSG_ITEM_REMOVED, inventory->inventoryId, item->itemId, bag->bagSlot, slot);
    }
}

// Taking the item out first frees its slot, so a move within one bag works too. Other weapon sets
// may keep an item that goes to an ordinary bag, but one that goes to a type 4 bag leaves them
// all.
void ItemMove(CItem* item, CBag* bag, uint32_t slot) {
    ItemTakeOut(item);
    ItemPlace(item, bag, slot);
    if (bag->bagType == 4 && item->setMask)
        LeaveWeaponSets(bag->inventory, item);
}

void ItemRemove(CItem* item) {
    if (!item->IsInInventory())
        AssertFailed("item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY)", __FILE__, __LINE__);
    CInventory* inventory = ItemInventory(item);
    ItemTakeOut(item);
    if (inventory && item->setMask)
        LeaveWeaponSets(inventory, item);
}

// Both items must have a container. The bags and slots are saved first because ItemTakeOut resets
// them, and both items come out before either goes in, since ItemPlace fails on an occupied slot.
void ItemSwap(CItem* item1, CItem* item2) {
    CBag* bag1 = item1->container;
    CBag* bag2 = item2->container;
    const uint32_t slot1 = item1->slot;
    const uint32_t slot2 = item2->slot;
    if (bag2->bagType == 4 && item1->setMask)
        LeaveWeaponSets(bag1->inventory, item1);
    if (bag1->bagType == 4 && item2->setMask)
        LeaveWeaponSets(bag2->inventory, item2);
    ItemTakeOut(item1);
    ItemTakeOut(item2);
    ItemPlace(item1, bag2, slot2);
    ItemPlace(item2, bag1, slot1);
}

void GoldAdd(CInventory* inventory, uint32_t delta) {
    // Unsigned addition wraps, so a decrease can be passed as a negative number in 32 bits: 100
    // plus 0xFFFFFFF6 gives 90. The message carries the new total, not the change.
    inventory->gold += delta;
    BroadcastWords(UI_MSG_ITEM_GOLD_CHANGED, inventory->inventoryId, inventory->gold);
}

void StorageGoldAdd(CInventory* inventory, uint32_t delta) {
    inventory->storageGold += delta;
    BroadcastWords(UI_MSG_ITEM_STORAGE_GOLD_CHANGED, inventory->inventoryId, inventory->storageGold);
}

// Compares the two wanted items with the stored ones and touches only the places that differ; null
// empties a place. Set n uses bit 1 << n of setMask, so set 1 is 0x2. The closing message is sent
// even when nothing differed. Inventories that are not the player's own are ignored.
void SetWeaponSet(CInventory* inventory, uint32_t set, CItem* main, CItem* off) {
    if (inventory->notOwn)
        return;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        AssertFailed("set < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
    CItem* const wanted[2] = {main, off};
    for (uint32_t position = 0; position < 2; ++position) {
        CItem*& stored = inventory->equipSets[set][position];
        CItem* item = wanted[position];
        if (item == stored)
            continue;
        if (stored) {
            stored->setMask &= uint8_t(~(1u << set));
            BroadcastWords(UI_MSG_ITEM_SET_MASK_CHANGED, inventory->inventoryId, stored->itemId,
                           stored->setMask);
        }
        if (item) {
            item->setMask |= uint8_t(1u << set);
            BroadcastWords(UI_MSG_ITEM_SET_MASK_CHANGED, inventory->inventoryId, item->itemId, item->setMask);
        }
        stored = item;
    }
    BroadcastWords(UI_MSG_ITEM_EQUIP_SET_UPDATED, inventory->inventoryId, set);
}

// Changes only the index and moves no items. Later changes in the hands are written to the new
// set, so switch before placing its items, or the old set is overwritten.
void SetCurrentSet(CInventory* inventory, uint32_t set) {
    if (inventory->notOwn)
        return;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        AssertFailed("set < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
    if (set == inventory->currentSet)
        return;
    inventory->currentSet = set;
    BroadcastWords(UI_MSG_ITEM_EQUIP_SET_CHANGED, inventory->inventoryId, set);
}

// The override is stored before both refreshes, because HandActive reports both hands inactive
// while one is set.
void SetHandOverride(CInventory* inventory, CItem* item) {
    inventory->handOverride = item;
    RefreshHand(inventory, 0);
    RefreshHand(inventory, 1);
}

void LeaveWeaponSets(CInventory* inventory, CItem* item) {
    if (inventory->notOwn)
        return;
    if (item->setMask & ~ITEM_EQUIP_SET_MASK)
        AssertFailed("!(setMask & ~ITEM_EQUIP_SET_MASK)", __FILE__, __LINE__);
    // Only types whose slot is 0 or 1 are handled; other items return with their mask unchanged.
    const uint32_t slot = ItemTypeGetSlot(item->data.type);
    if (slot > 1)
        return;
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(item->setMask & (1u << set)))
            continue;
        CItem* main = inventory->equipSets[set][0];
        CItem* off = inventory->equipSets[set][1];
        // The partner item is passed back as it was, so only this item's place is emptied.
        SetWeaponSet(inventory, set, main == item ? nullptr : main, off == item ? nullptr : off);
    }
}

// Works from the normal removals, which send messages, to a plain sweep over every remaining
// pointer. The item itself is not freed here.
void InvForgetItem(CItem* item) {
    ItemCliContext* context = Context();
    if (item->container) {
        CInventory* inventory = ItemInventory(item);
        ItemTakeOut(item);
        if (inventory && item->setMask)
            LeaveWeaponSets(inventory, item);
    }
    if (item->bag) {
        CBag* bag = item->bag;
        if (bag->inventory)
            BagRemove(bag->inventory, bag);
        bag->bagItem = nullptr;
        item->bag = nullptr;
    }
    for (CBag* bag : context->bagArray)
        if (bag && bag->bagItem == item)
            bag->bagItem = nullptr;
    // This sweep is needed because LeaveWeaponSets returns early for inventories that are not the
    // player's own and for types outside the hands. The override goes through SetHandOverride so
    // that the hands are announced again.
    for (CInventory* inventory : context->inventoryTable) {
        for (auto& pair : inventory->equipSets)
            for (CItem*& stored : pair)
                if (stored == item)
                    stored = nullptr;
        if (inventory->handOverride == item)
            SetHandOverride(inventory, nullptr);
    }
    item->setMask = 0;
}

// A worn bag's item has no container, so its inventory is found through the bag it is. The result
// is null for a loose item and for one in a detached bag.
CInventory* ItemInventory(const CItem* item) {
    if (item->container)
        return item->container->inventory;
    if (item->bag)
        return item->bag->inventory;
    return nullptr;
}

// Outside the two hand slots, an item in an attached bag counts as active. In the hands, any
// override makes both inactive; otherwise the main hand is active, and the off hand is too unless
// the main item is two-handed.
bool HandActive(const CItem* item) {
    if (!item->IsInInventory() || !item->container)
        return false;
    const CInventory* inventory = item->container->inventory;
    if (!inventory || item->container != inventory->m_bagEquip || item->slot >= 2)
        return true;
    if (inventory->handOverride)
        return false;
    if (item->slot == 0)
        return true;
    const CItem* main = inventory->m_bagEquip->slots[0];
    return !main || !(main->data.flags & ITEM_FLAG_TWO_HANDED);
}

uint32_t FirstBasicBagWithRoom(const CInventory* inventory) {
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        const CBag* bag = inventory->m_bag[slot];
        // Relies on itemCount matching the filled slots, which saves a scan of the bag. A bag of
        // size 0 never has room.
        if (bag && bag->itemCount < bag->slots.Count())
            return slot;
    }
    return ITEM_BAG_SLOT_NONE;
}

}  // namespace ItemClient
