// The item client's records and context, shared by its sources (records, inventories, messages,
// queries, timers and the file table). Only this module, its tests and the harnesses include it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentTimer.h"
#include "Game/Item/ItemCli.h"

class CItemNameComposer;

namespace ItemClient {

struct CBag;
struct CInventory;
class CAssignTimer;

constexpr uint8_t ITEM_FLAG_INTERNAL_ASSIGNED = 0x1;
constexpr uint8_t ITEM_FLAG_INTERNAL_DETAIL = 0x2;
constexpr uint8_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4;

struct CItem {
    uint32_t itemId = 0;
    uint32_t agentId = 0;
    CBag* bag = nullptr;        // the bag this item is (bag items)
    CBag* container = nullptr;  // the bag that holds it
    TArray<ItemCode> codes;     // terminator included once details arrived
    TArray<char16_t> customName;
    ItemData data = {};
    uint32_t defId = 0;
    TArray<char16_t> description;  // each text terminated when set, empty when none
    TArray<char16_t> baseName;
    TArray<char16_t> name;
    TArray<char16_t> nameSingle;
    uint8_t internalFlags = 0;
    uint32_t price = 0;
    uint16_t formula = ITEM_FORMULAS_NONE;
    uint8_t formulaCount = 0;
    uint16_t quantity = 0;
    uint8_t setMask = 0;
    uint8_t profession = ITEM_PROFESSION_NONE;
    uint8_t slot = 0;
    CAssignTimer* timer = nullptr;  // the assignment timer while assigned

    bool IsAssigned() const { return internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }
    bool IsDetailHigh() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAIL; }
    bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    uint32_t CodeCount() const { return codes.Count(); }
};

struct CBag {
    uint32_t bagType = 7;  // 7 until initialised
    uint32_t bagSlot = ITEM_BAG_SLOT_NONE;
    uint32_t bagId = 0;
    CItem* bagItem = nullptr;
    uint32_t itemCount = 0;
    CInventory* inventory = nullptr;  // null while detached
    TArray<CItem*> slots;
    uint32_t index = 0;  // place in the context's bag array
};

struct CEquipSpec {
    uint32_t count = 0;
    uint32_t entries[ITEM_EQUIP_SPEC_ENTRIES][7] = {};
    uint32_t ready = 0;
};

struct CInventory {
    uint32_t inventoryId = 0;
    CBag* m_bag[ITEM_BAG_SLOTS] = {};
    CBag* m_bagEquip = nullptr;
    CItem* handOverride = nullptr;
    uint32_t storageBagCount = 0;
    CItem* equipSets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    uint32_t currentSet = 0;
    CEquipSpec* m_equipSpec = nullptr;
    uint32_t notOwn = 0;
    uint32_t gold = 0;
    uint32_t storageGold = 0;
};

// A timer on the agent clock with a list of pending entries ordered by due time.
class CItemTimer : public AgTimerNode {
public:
    CItemTimer() = default;
    ~CItemTimer() override;
    void OnTimer(uint32_t time) override;
    virtual void OnEntry(uint32_t a, uint32_t b) = 0;
    virtual void OnCancel(uint32_t, uint32_t) {}

    // delay 0 runs the entry at once; the timer may be gone when this returns then.
    void Schedule(uint32_t a, uint32_t delayMs, uint32_t b);
    void Cancel(uint32_t a);
    // Cancels every entry in order, then deletes the timer.
    void Destroy();
    uint32_t EntryCount() const { return m_list.Count(); }

private:
    struct Entry {
        uint32_t due;
        uint32_t a;
        uint32_t b;
    };
    void Rearm();
    TArray<Entry> m_list;
};

class CAssignTimer : public CItemTimer {
public:
    explicit CAssignTimer(uint32_t itemId) : itemId(itemId) {}
    ~CAssignTimer() override;
    void OnEntry(uint32_t a, uint32_t b) override;
    uint32_t itemId;
    uint32_t agentId = 0;
};

struct CWorldItem {
    uint32_t agentId = 0;
    uint32_t itemId = 0;
};

struct MarketRow {
    uint32_t itemId, value1, value2, time;
};
struct MarketList {
    TArray<MarketRow> rows{16};
    uint32_t value = 0;
};

struct BookEntry {
    TArray<char16_t> text[4];  // empty: none
};

struct CFileTable {
    TArray<uint32_t> fileIds;  // known ids, sorted
    TArray<uint8_t> ready;     // beside fileIds
    TArray<uint32_t> scratch;
    TArray<uint32_t> waiting{64};
    bool callbackQueued = false;
    bool tracking = false;
};

}  // namespace ItemClient

struct ItemCliContext {
    ItemCliContext();
    ~ItemCliContext();
    ItemCliContext(const ItemCliContext&) = delete;
    ItemCliContext& operator=(const ItemCliContext&) = delete;

    TArray<ItemClient::CBag*> bagArray{64};
    TArray<uint32_t> freeBagIndexes{64};
    TArray<TArray<ItemClient::BookEntry>> books{16};
    ItemClient::CFileTable fileTable;
    TArray<ItemClient::CItem*> itemTable{64};
    TArray<ItemClient::CInventory*> inventoryTable;
    ItemClient::CInventory* playerInventory = nullptr;
    TArray<ItemClient::MarketRow> marketPending{16};
    ItemClient::MarketList* marketLists[ITEM_MARKET_LISTS] = {};
    // Live world item records; those whose agents outlive the context are freed with it.
    TArray<ItemClient::CWorldItem*> worldItems;
    CItemNameComposer* nameComposer;
};

namespace ItemClient {

ItemCliContext* Context();
void Broadcast(uint32_t msgId, const void* payload);
template <typename... Words>
void BroadcastWords(uint32_t msgId, Words... words) {
    const uint32_t payload[] = {uint32_t(words)...};
    Broadcast(msgId, payload);
}

// ---- Records ----
CItem* ItemFind(uint32_t itemId);  // null for unknown ids
// The record a caller names (assertion text when it is unknown).
CItem* ItemNeed(uint32_t itemId, const char* text = "item");
// The player's own inventory, which a caller's request needs.
CInventory* ItemPlayerInventory();
bool ItemRefresh(uint32_t itemId, uint32_t fileIdRaw, uint32_t type, uint32_t modelByte, uint32_t dye,
                 uint32_t formulaPlusOne, uint32_t formulaCount, uint32_t flags, uint32_t value);
void ItemSetDetails(CItem* item, uint32_t defId, uint32_t quantity, const char16_t* baseName,
                    uint32_t codeCount, const ItemCode* codes);
void ItemSetQuantity(CItem* item, uint32_t quantity);
void ItemSetPrice(CItem* item, uint32_t price);
void ItemDestroy(CItem* item);
void ItemNotifyChanged(CItem* item);
// Composes with the item's own fields into the composer's buffers.
void ItemCompose(const CItem* item, uint32_t options, uint32_t quantity, uint32_t extra, CodedString* name,
                 CodedString* single, CodedString* description);
uint32_t CodeParam(const CItem* item, uint32_t codeId, uint32_t def);
uint32_t CodeValue(const CItem* item, uint32_t codeId, uint32_t def);
void SetText(TArray<char16_t>* text, CodedString value);

// ---- Inventories and bags ----
CInventory* InvFind(uint32_t inventoryId);
CInventory* InvCreate(uint32_t inventoryId, uint32_t notOwn);
void InvDestroy(CInventory* inventory);
CBag* BagFind(uint32_t bagId);  // first match in index order
uint32_t BagSlotForType(uint32_t bagType, uint32_t sentSlot);
CBag* BagAdd(CInventory* inventory, uint32_t bagType, uint32_t sentSlot, uint32_t bagId, uint32_t size,
             CItem* bagItem);
void BagEquipFromItem(CInventory* inventory, uint32_t sentSlot, uint32_t bagId, uint32_t size,
                      CItem* bagItem);
void BagRemove(CInventory* inventory, CBag* bag);
void BagFree(CBag* bag);
void BagCompact(CBag* bag);
void BagResize(CBag* bag, uint32_t size);
void BagSwapSlots(CInventory* inventory, uint32_t slot1, uint32_t slot2);
void BagItemToSlot(CInventory* inventory, CItem* bagItem, CBag* target, uint32_t slot);
void ItemPlace(CItem* item, CBag* bag, uint32_t slot);
void ItemTakeOut(CItem* item);  // out of its container, when it has one
void ItemMove(CItem* item, CBag* bag, uint32_t slot);
void ItemRemove(CItem* item);
void ItemSwap(CItem* item1, CItem* item2);
void GoldAdd(CInventory* inventory, uint32_t delta);
void StorageGoldAdd(CInventory* inventory, uint32_t delta);
void SetWeaponSet(CInventory* inventory, uint32_t set, CItem* main, CItem* off);
void SetCurrentSet(CInventory* inventory, uint32_t set);
void SetHandOverride(CInventory* inventory, CItem* item);
void LeaveWeaponSets(CInventory* inventory, CItem* item);
// Drops every reference an inventory keeps to an item that is about to be freed.
void InvForgetItem(CItem* item);
CInventory* ItemInventory(const CItem* item);
bool HandActive(const CItem* item);
uint32_t FirstBasicBagWithRoom(const CInventory* inventory);

// ---- Timers, world items, markets ----
void ItemAssign(CItem* item, uint32_t agentId, uint32_t delayMs);
void ItemUnassign(CItem* item);
void ItemAgentFactory(AgentId agent, uint32_t classValue, uint32_t extra, AgentNotifyProc* func,
                      void** clientData, float visibilityRadius[3], uint32_t visibilityDefMask[2]);
void MarketAddRow(uint32_t itemId, uint32_t value1, uint32_t value2, uint32_t secondsAgo);
void MarketCommit(uint32_t list, uint32_t value);
void MarketRemoveItem(uint32_t itemId);
void MarketReset();

// ---- File table ----
void FileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
void FileTableRequestComposite(uint32_t compositeId);
void FileTableReset();

// ---- Hooks ----
const ItemCliViewHooks& View();
const ItemCliDownloadProcs& Download();

}  // namespace ItemClient

// Checks that no record refers to a freed one and that bags and counts agree (false: broken, with
// the reason); the fuzz target and the tests run it after every message.
bool ItemCliCheckInvariants(const char** reason);
// The current property context's item context.
ItemCliContext* ItemCliGetContext();
