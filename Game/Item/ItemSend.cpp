// The item requests: each checks its arguments (the caller's ids, so broken ones are assertions),
// then sends one message on the game connection. Moves to where an item already is, or to a bag
// slot without a bag, send nothing and answer false.
#include "Base/Os/Assert.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemName.h"

namespace ItemClient {
namespace {

// The player's bag a request names by slot: -1 the first basic bag with room; null when none.
CBag* TargetBag(int32_t bagSlot) {
    // The inventory is used without a null test, so a request that names a bag by slot must wait
    // until the player has an inventory. The queries, in contrast, answer as for an empty one.
    CInventory* inventory = ItemPlayerInventory();
    // -1 has to be handled before the range checks, which would assert on it.
    if (bagSlot == -1) {
        const uint32_t slot = FirstBasicBagWithRoom(inventory);
        // ITEM_BAG_SLOT_NONE is not an index and must be filtered out before m_bag is read.
        return slot == ITEM_BAG_SLOT_NONE ? nullptr : inventory->m_bag[slot];
    }
    if (bagSlot < 0)
        AssertFailed("bagSlot >= 0", __FILE__, __LINE__);
    if (uint32_t(bagSlot) >= ITEM_BAG_SLOTS)
        AssertFailed("bagSlot < ITEM_BAG_SLOTS", __FILE__, __LINE__);
    return inventory->m_bag[bagSlot];
}

// Shared by every request below. It is null until ItemCliSetConn is called, and the connection is
// not owned here.
CMsgConn* s_conn;

// Every request leaves through here, so setting or clearing s_conn redirects them all at once.
void Out(const CCliRecord& record) {
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

// For messages that consist of their id alone.
void Send(uint32_t id) {
    Out(CCliRecord(id));
}

}  // namespace
}  // namespace ItemClient

using namespace ItemClient;

void ItemCliSend101(uint32_t itemId) {
    ItemNeed(itemId, "context->itemTable.Get(itemId)");
    Out(CCliRecord(101).Dword(itemId));
}

// Both ids must name known items; the page goes out as given.
void ItemCliSend102(uint32_t bookItemId, uint32_t itemId, uint32_t page) {
    ItemNeed(bookItemId);
    ItemNeed(itemId);
    Out(CCliRecord(102).Dword(bookItemId).Dword(itemId).Dword(page));
}

// A slot of -1 or ITEM_BAG_SLOT_NONE sends bag id 0, naming no bag; -1 is not resolved to a bag
// with room as in TargetBag. A valid slot that holds no bag sends nothing, and the caller gets no
// sign of it.
void ItemCliMoveItemToPage(uint32_t bookItemId, uint32_t page, int32_t bagSlot, uint32_t slot) {
    ItemNeed(bookItemId);
    if (page >= ITEM_BOOK_PAGES)
        AssertFailed("page < 18", __FILE__, __LINE__);
    CInventory* inventory = ItemPlayerInventory();
    uint32_t bagId = 0;
    if (bagSlot != -1 && bagSlot != int32_t(ITEM_BAG_SLOT_NONE)) {
        if (bagSlot < 0 || uint32_t(bagSlot) >= ITEM_BAG_SLOTS)
            AssertFailed("bagSlot < ITEM_BAG_SLOTS", __FILE__, __LINE__);
        const CBag* bag = inventory->m_bag[bagSlot];
        if (!bag)
            return;
        bagId = bag->bagId;
    }
    Out(CCliRecord(103).Dword(bookItemId).Dword(page).Dword(bagId).Dword(slot));
}

// Only asks: the item stays in the local tables when this returns.
void ItemCliDestroyItem(uint32_t itemId) {
    ItemNeed(itemId);
    Out(CCliRecord(105).Dword(itemId));
}

// The message has a fixed length: the count, then ITEM_DYE_MIX_MAX ids with zeros in the unused
// places. Dyes 31 and 32 go out as 2, 31, 32 and zeros for the rest.
void ItemCliDyeItem(uint32_t dstItemId, uint32_t dyeItemCount, const uint32_t* dyeItemIds) {
    ItemNeed(dstItemId);
    if (!dyeItemCount)
        AssertFailed("dyeItemCount > 0", __FILE__, __LINE__);
    if (dyeItemCount > ITEM_DYE_MIX_MAX)
        AssertFailed("dyeItemCount <= ITEM_DYE_MIX_MAX", __FILE__, __LINE__);
    CCliRecord record(106);
    record.Dword(dstItemId).Dword(dyeItemCount);
    for (uint32_t i = 0; i < ITEM_DYE_MIX_MAX; ++i) {
        // The caller's array is read only below dyeItemCount, so it needs no padding.
        if (i < dyeItemCount)
            ItemNeed(dyeItemIds[i]);
        record.Dword(i < dyeItemCount ? dyeItemIds[i] : 0);
    }
    Out(record);
}

// For a bag item that has no bag yet; ItemCliEquipBag is for one that already has it. The slot is
// sent one higher, so slot 0 goes out as 1.
void ItemCliUseBag(uint32_t bagItemId, uint32_t bagSlot) {
    const CItem* item = ItemNeed(bagItemId);
    if (item->data.type != ITEM_TYPE_BAG)
        AssertFailed("item->GetType() == ITEM_TYPE_BAG", __FILE__, __LINE__);
    if (item->bag)
        AssertFailed("!item->GetBag()", __FILE__, __LINE__);
    Out(CCliRecord(107).Dword(bagItemId).Dword(bagSlot + 1));
}

void ItemCliUseItemOn(uint32_t srcItemId, uint32_t dstItemId) {
    ItemNeed(srcItemId);
    ItemNeed(dstItemId);
    Out(CCliRecord(108).Dword(srcItemId).Dword(dstItemId));
}

void ItemCliUseTome(uint32_t itemId, uint32_t skillId) {
    ItemNeed(itemId);
    Out(CCliRecord(109).Dword(itemId).Dword(skillId));
}

void ItemCliSend112(uint32_t itemId) {
    ItemNeed(itemId);
    Out(CCliRecord(112).Dword(itemId));
}

// True means that the request was sent, not that the item has moved; its container and slot are
// not changed here.
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot) {
    const CItem* item = ItemNeed(itemId);
    const CBag* bag = TargetBag(bagSlot);
    // TargetBag has already turned -1 into a real bag, so the comparison works for that case too.
    // Both bag and slot must match to count as no move: another slot in the same bag is still
    // sent.
    if (!bag || (item->container == bag && item->slot == slot))
        return false;
    Out(CCliRecord(114).Dword(itemId).Dword(bag->bagId).Dword(slot));
    return true;
}

// Follows ItemCliMoveItem but also refuses more than the stack holds. From a stack of 10, asking
// for 11 answers false, while asking for all 10 is sent.
bool ItemCliSplitStack(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    const CItem* item = ItemNeed(itemId);
    const CBag* bag = TargetBag(bagSlot);
    if (!bag || (item->container == bag && item->slot == slot) || item->quantity < quantity)
        return false;
    Out(CCliRecord(117).Dword(itemId).Dword(quantity).Dword(bag->bagId).Dword(slot));
    return true;
}

// Acts only for bag slot 6, and only while a bag is there; any other call does nothing.
void ItemCliSend115(uint32_t bagSlot) {
    CInventory* inventory = ItemPlayerInventory();
    if (bagSlot == 6 && inventory->m_bag[6])
        Out(CCliRecord(115).Dword(inventory->m_bag[6]->bagId));
}

// The message carries the two slot numbers, not bag ids. The source slot must hold a bag, but the
// target slot may be empty.
void ItemCliMoveBag(int32_t bagSlot, int32_t targetBagSlot) {
    CInventory* inventory = ItemPlayerInventory();
    // The tests of bagSlot must stay ahead of the m_bag read, which uses it as an index.
    if (bagSlot < 0 || targetBagSlot < 0 || uint32_t(bagSlot) >= ITEM_BAG_SLOTS || !inventory->m_bag[bagSlot])
        return;
    Out(CCliRecord(116).Dword(uint32_t(bagSlot)).Dword(uint32_t(targetBagSlot)));
}

// The zero tests come before the lookups, so that an assertion tells an id that was left out from
// one that is unknown.
void ItemCliUseToolOn(uint32_t toolItemId, uint32_t targetInventoryId, uint32_t targetItemId) {
    if (!targetInventoryId)
        AssertFailed("targetInventoryId", __FILE__, __LINE__);
    if (!toolItemId)
        AssertFailed("sourceItemId", __FILE__, __LINE__);
    if (!targetItemId)
        AssertFailed("targetItemId", __FILE__, __LINE__);
    if (!InvFind(targetInventoryId))
        AssertFailed("context->inventoryTable.Get(targetInventoryId)", __FILE__, __LINE__);
    ItemNeed(toolItemId);
    ItemNeed(targetItemId);
    // The words go out as inventory, tool, target item, which is not the order of the parameters.
    Out(CCliRecord(119).Dword(targetInventoryId).Dword(toolItemId).Dword(targetItemId));
}

// Nothing here records whether a salvage is under way, so sending this and the three requests
// after it at the right moment is up to the caller.
void ItemCliSalvageCancel() {
    Send(120);
}
void ItemCliSalvageConfirm() {
    Send(121);
}
void ItemCliSalvageAccept() {
    Send(122);
}
void ItemCliSalvageChoose(uint32_t choice) {
    Out(CCliRecord(123).Dword(choice));
}

// The local inventory is not changed here, so ItemCliGetGold does not reflect the request when
// this returns.
void ItemCliSetGold(uint32_t gold, uint32_t storageGold) {
    Out(CCliRecord(124).Dword(gold).Dword(storageGold));
}

// The item must already have its bag. A target slot that is out of range or holds no bag does not
// stop the request: bag id 0 is sent instead. The slot is sent one higher, so slot 0 goes out as
// 1.
void ItemCliEquipBag(uint32_t bagItemId, int32_t bagSlot, uint32_t slot) {
    const CItem* item = ItemNeed(bagItemId);
    if (item->data.type != ITEM_TYPE_BAG)
        AssertFailed("item->GetType() == ITEM_TYPE_BAG", __FILE__, __LINE__);
    if (!item->bag)
        AssertFailed("item->GetBag()", __FILE__, __LINE__);
    CInventory* inventory = ItemPlayerInventory();
    uint32_t bagId = 0;
    if (bagSlot >= 0 && uint32_t(bagSlot) < ITEM_BAG_SLOTS && inventory->m_bag[bagSlot])
        bagId = inventory->m_bag[bagSlot]->bagId;
    Out(CCliRecord(125).Dword(bagItemId).Dword(bagId).Dword(slot + 1));
}

void ItemCliUseItem(uint32_t itemId) {
    if (!itemId)
        AssertFailed("itemId", __FILE__, __LINE__);
    ItemNeed(itemId);
    Out(CCliRecord(126).Dword(itemId));
}

// The message names only the kind and the upgrade item. The item being upgraded is given in
// ItemCliUpgradeBegin.
void ItemCliUpgradeApply(uint32_t upgradeKind, uint32_t upgradeItemId) {
    if (!upgradeItemId)
        AssertFailed("upgradeItemId", __FILE__, __LINE__);
    ItemNeed(upgradeItemId);
    Out(CCliRecord(127).Dword(upgradeKind).Dword(upgradeItemId));
}

// This is the only upgrade request that names the target; apply, cancel and confirm do not repeat
// it.
void ItemCliUpgradeBegin(uint32_t targetInventoryId, uint32_t targetItemId) {
    if (!targetInventoryId)
        AssertFailed("targetInventoryId", __FILE__, __LINE__);
    if (!InvFind(targetInventoryId))
        AssertFailed("inventory", __FILE__, __LINE__);
    if (!targetItemId)
        AssertFailed("targetItemId", __FILE__, __LINE__);
    ItemNeed(targetItemId);
    Out(CCliRecord(128).Dword(targetInventoryId).Dword(targetItemId));
}

void ItemCliUpgradeCancel() {
    Send(129);
}
void ItemCliUpgradeConfirm() {
    Send(130);
}

void ItemCliSetSlotColor(uint32_t equipSlot, uint32_t color) {
    if (equipSlot >= ITEM_EQUIP_SLOTS)
        AssertFailed("equipSlot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
    if (color >= ITEM_COLORS)
        AssertFailed("color < ITEM_COLORS", __FILE__, __LINE__);
    Out(CCliRecord(132).Dword(equipSlot).Dword(color));
}

// The spec is allocated on the first request and reused by later ones. Clearing ready before
// sending makes ItemCliGetEquipSpec answer false rather than hand out the data of an earlier
// request.
void ItemCliRequestEquipSpec(uint32_t inventoryId) {
    CInventory* inventory = InvFind(inventoryId);
    if (!inventory)
        AssertFailed("inventory", __FILE__, __LINE__);
    if (!inventory->m_equipSpec)
        inventory->m_equipSpec = new CEquipSpec();
    inventory->m_equipSpec->ready = 0;
    Out(CCliRecord(133).Dword(inventoryId));
}

// No item is needed beforehand, only a known inventory. equipSlot may equal ITEM_EQUIP_SLOTS, one
// past the last real slot, which is why its check differs from that in ItemCliSetSlotColor.
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t option, uint32_t equipSlot, uint32_t flag) {
    if (!InvFind(inventoryId))
        AssertFailed("context->inventoryTable.Get(inventoryId)", __FILE__, __LINE__);
    if (unlockCount > ITEM_UPGRADE_SLOTS)
        AssertFailed("unlockCount <= ITEM_UPGRADE_SLOTS", __FILE__, __LINE__);
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT)
        AssertFailed("pvpItemIndex < ITEM_PVP_ITEM_COUNT", __FILE__, __LINE__);
    if (equipSlot > ITEM_EQUIP_SLOTS)
        AssertFailed("equipSlot <= ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
    CCliRecord record(134);
    record.Dword(inventoryId).Dword(pvpItemIndex).Dword(unlockCount);
    // The message always carries these 8 bytes, with zeros for unused unlocks. At two bytes an id
    // there is room for four, so ITEM_UPGRADE_SLOTS must not exceed 4.
    uint8_t ids[8] = {};
    for (uint32_t i = 0; i < unlockCount; ++i) {
        if (unlockIds[i] >= ITEM_PVP_UNLOCK_COUNT)
            AssertFailed("unlockId[index] < ITEM_PVP_UNLOCK_COUNT", __FILE__, __LINE__);
        // Each id is written low byte first: 0x0123 becomes 0x23, 0x01. Only 16 bits are sent, so
        // the unlock table must not outgrow that range.
        ids[2 * i] = uint8_t(unlockIds[i]);
        ids[2 * i + 1] = uint8_t(unlockIds[i] >> 8);
    }
    record.Bytes(ids, sizeof(ids)).Dword(option).Dword(equipSlot).Dword(flag);
    Out(record);
}

// Null returns the requests to the record's plain Send. Call this with null before the connection
// is destroyed, since the pointer is kept.
void ItemCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}
