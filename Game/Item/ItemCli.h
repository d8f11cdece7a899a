// The item client: the items, bags and inventories the game server reports, the item messages it
// sends and receives, assignments of items to agents, world item agents, market lists and the
// files items need. Its context lives in the item slot of each property context.
//
// A server is not trusted with ids, slots or counts: a message that names an unknown record, a
// slot past a bag's end or an occupied one, a set, list or book past its table, or a code array
// that the naming could not read fails with one log line and changes nothing.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Game/Cli/Cli.h"
#include "Game/Item/ItemCode.h"

#include <cstdint>

constexpr uint32_t ITEM_FORMULAS_NONE = 1498;
constexpr uint32_t ITEM_PROFESSION_NONE = 11;
constexpr uint32_t ITEM_BAG_SLOTS = 21;
constexpr uint32_t ITEM_BAG_SLOT_NONE = 21;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_BAG_SLOT_STORAGE_FIRST = 7;
constexpr uint32_t ITEM_BAG_SLOT_STORAGE_LAST = 20;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9;
constexpr uint32_t ITEM_EQUIP_BAG_MIN_SLOTS = 2;
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SET_MASK = 0x0F;
constexpr uint32_t ITEM_EQUIP_SPEC_ENTRIES = 7;
constexpr uint32_t ITEM_MARKET_LISTS = 6;
constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
constexpr uint32_t ITEM_BOOK_PAGES = 18;
constexpr uint32_t ITEM_CODES_MAX = 64;
// Item ids index the item table directly; ids at or above this limit are refused, so that a
// hostile id can neither wrap the table's growth nor make it huge.
constexpr uint32_t ITEM_ID_LIMIT = 0x10000;

constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;
constexpr uint32_t ITEM_FLAG_LOOT_DEF = 0x40;
constexpr uint32_t ITEM_FLAG_ASSIGN_END_CLEARS = 0x2000;
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t ITEM_FLAG_NAME_NOTE = 0x40000000;

constexpr uint32_t ITEM_TYPE_BAG = 3;
constexpr uint32_t ITEM_TYPE_UPGRADE = 8;
constexpr uint32_t ITEM_TYPE_BOOK = 43;

// The item fields that the world view and the interface read.
struct ItemData {
    uint32_t fileId;
    uint8_t type;
    uint8_t modelByte;
    uint16_t dye;
    uint32_t value;
    uint32_t flags;
};

// ---- Context and validity ----
void ItemCliReset();
// Switches on the file table's completion tracking (the mission client does, when the server says
// the map is ready).
void ItemCliFileTableEnableTracking();
bool ItemCliFileTableIsTracking();
bool ItemCliValidate(uint32_t itemId);
// Whether the item's details (its codes) have arrived: the code readers need them.
bool ItemCliIsDetailLoaded(uint32_t itemId);
bool ItemCliHasInventory();
uint32_t ItemCliGetAgentItem(AgentId agentId);

// ---- Item fields (ids must name records) ----
const ItemData* ItemCliGetData(uint32_t itemId);
uint32_t ItemCliGetQuantity(uint32_t itemId);
uint32_t ItemCliGetSetMask(uint32_t itemId);
uint32_t ItemCliGetSlot(uint32_t itemId);
uint32_t ItemCliGetEquipSlot(uint32_t itemId);
uint32_t ItemCliGetContainerKind(uint32_t itemId);
uint32_t ItemCliGetFormula(uint32_t itemId);
uint32_t ItemCliGetFormulaCount(uint32_t itemId);
uint32_t ItemCliGetProfession(uint32_t itemId);
bool ItemCliIsCustomized(uint32_t itemId);
bool ItemCliIsPlaced(uint32_t itemId);
bool ItemCliIsAssigned(uint32_t itemId);
uint32_t ItemCliGetPrice(uint32_t itemId);
// Never assert: 0 or false for unknown ids.
uint32_t ItemCliGetItemInventoryId(uint32_t itemId);
bool ItemCliGetItemDef(uint32_t itemId, uint32_t* defId);
bool ItemCliGetLootDef(uint32_t itemId, uint32_t* defId);
bool ItemCliIsPlainItem(uint32_t itemId);
void ItemCliGetKindData(uint32_t itemId, uint32_t* bagSlot, uint32_t* itemCount);
bool ItemCliIsUsable(uint32_t itemId);
uint32_t ItemCliGetTypeClass(uint32_t itemId);
TextId ItemCliGetElementName(uint32_t element);
uint32_t ItemCliGetSlotForType(uint32_t type);
bool ItemCliIsInventoryBagKind(uint32_t kind);

// ---- Code readers (ids with details) ----
uint32_t ItemCliGetBookIndex(uint32_t itemId);
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
uint32_t ItemCliGetToolOrder(uint32_t itemId);
uint32_t ItemCliGetDamageType(uint32_t itemId);
uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* components);
uint32_t ItemCliGetElement(uint32_t itemId);
uint32_t ItemCliGetCodeValue598(uint32_t itemId);
uint32_t ItemCliGetTypeModifier(uint32_t itemId);
uint32_t ItemCliGetUseKind(uint32_t itemId);
uint32_t ItemCliGetCodeValue614(uint32_t itemId);
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);
uint32_t ItemCliGetAttribRequirement(uint32_t itemId, uint32_t* rank);
// The code words, terminator included.
const ItemCode* ItemCliGetCodes(uint32_t itemId, uint32_t* count);
bool ItemCliGetBookPage(uint32_t itemId, uint32_t page, const char16_t* strings[4]);

// ---- Bags and inventories (the player's own unless an inventory is named) ----
uint32_t ItemCliGetInventoryId();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetStorageGold();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetCurrentSet();
uint32_t ItemCliGetWeaponSet(uint32_t set, uint32_t pair[2]);
uint32_t ItemCliGetBagOfSlot(int32_t bagSlot);
uint32_t ItemCliGetBagItemCount(int32_t bagSlot);
uint32_t ItemCliGetBagItemId(int32_t bagSlot);
uint32_t ItemCliGetBagSize(int32_t bagSlot);
void ItemCliGetBagItems(int32_t bagSlot, TArray<uint32_t>* items);
uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, bool* active);
void ItemCliGetInventoryItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count);
uint32_t ItemCliFindNextByDef(uint32_t defId, uint32_t prevItemId);
bool ItemCliGetEquipSpec(uint32_t inventoryId, uint32_t* count, uint32_t entries[7][7]);
bool ItemCliIsEquipSpecReady(uint32_t inventoryId);
bool ItemCliHasInventoryId(uint32_t inventoryId);
bool ItemCliCanApplyComponent(uint32_t baseItemId, uint32_t componentItemId);
// The market list's rows {itemId, value1, value2, time} and value; false when the list does not exist.
bool ItemCliGetMarketList(uint32_t list, TArray<uint32_t>* rows, uint32_t* value);

// ---- Names (coded texts valid until the context's next composition) ----
CodedString ItemCliGetName(uint32_t itemId, uint32_t options, uint32_t quantity);
void ItemCliGetNameEx(uint32_t itemId, uint32_t options, uint32_t quantity, uint32_t extra,
                      TArray<char16_t>* name, TArray<char16_t>* description);
void ItemCliGetNameShort(uint32_t itemId, uint32_t options, uint32_t quantity, TArray<char16_t>* name,
                         TArray<char16_t>* description);
void ItemCliGetDisplayName(uint32_t itemId, uint32_t options, uint32_t extra, TArray<char16_t>* description);
// The composition of a PvP item row: its name text, quantity 1, its type, its mask without bit 0
// and its codes.
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t options, TArray<char16_t>* name,
                           TArray<char16_t>* description);
// The attribute requirement among the PvP item row's codes (code 633); false with attribute 51 and
// rank 0 when it has none (a code 1 seen on the way still gives its values).
bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* rank);
// The composition of a PvP unlock row with the given codes (the account client's naming).
uint32_t ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t options, uint32_t codeCount,
                                 const uint32_t* codes, TArray<char16_t>* name,
                                 TArray<char16_t>* description);

// ---- Requests ----
void ItemCliSend101(uint32_t itemId);
void ItemCliSend102(uint32_t bookItemId, uint32_t itemId, uint32_t page);
void ItemCliMoveItemToPage(uint32_t bookItemId, uint32_t page, int32_t bagSlot, uint32_t slot);
void ItemCliDestroyItem(uint32_t itemId);
void ItemCliDyeItem(uint32_t dstItemId, uint32_t dyeItemCount, const uint32_t* dyeItemIds);
void ItemCliUseBag(uint32_t bagItemId, uint32_t bagSlot);
void ItemCliUseItemOn(uint32_t srcItemId, uint32_t dstItemId);
void ItemCliUseTome(uint32_t itemId, uint32_t skillId);
void ItemCliSend112(uint32_t itemId);
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot);
bool ItemCliSplitStack(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot);
void ItemCliSend115(uint32_t bagSlot);
void ItemCliMoveBag(int32_t bagSlot, int32_t targetBagSlot);
void ItemCliUseToolOn(uint32_t toolItemId, uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliSalvageCancel();
void ItemCliSalvageConfirm();
void ItemCliSalvageAccept();
void ItemCliSalvageChoose(uint32_t choice);
void ItemCliSetGold(uint32_t gold, uint32_t storageGold);
void ItemCliEquipBag(uint32_t bagItemId, int32_t bagSlot, uint32_t slot);
void ItemCliUseItem(uint32_t itemId);
void ItemCliUpgradeApply(uint32_t upgradeKind, uint32_t upgradeItemId);
void ItemCliUpgradeBegin(uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliUpgradeCancel();
void ItemCliUpgradeConfirm();
void ItemCliSetSlotColor(uint32_t equipSlot, uint32_t color);
void ItemCliRequestEquipSpec(uint32_t inventoryId);
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t option, uint32_t equipSlot, uint32_t flag);

// ---- Seams ----
// The world view's item calls and the composite layer's, until the view layer owns them. Unset
// entries do nothing (the manifest enumeration then adds no files).
struct ItemCliViewHooks {
    void (*itemCreate)(AgentId agent, uint32_t itemId);
    void (*itemRemove)(AgentId agent);
    void (*itemRefresh)(AgentId agent);
    void (*itemSetOwner)(AgentId agent, AgentId owner);
    void (*itemChangeOwner)(AgentId agent, AgentId owner);
    void (*itemEvent)(uint32_t value, AgentId agent);
    void (*compositeItemChanged)(uint32_t itemId);
    void (*compositeEnumManifestFiles)(uint32_t count, const uint32_t* compositeIds, TArray<uint32_t>* files);
};
// The item protocol's rows, as other protocols publish theirs.
const MsgSendDef* ItemCliSendRows(uint32_t* count);
const MsgRecvDef* ItemCliRecvRows(uint32_t* count);
// Sends the requests on conn in place of the game connection (null: the game connection again).
void ItemCliSetConn(CMsgConn* conn);
void ItemCliSetViewHooks(const ItemCliViewHooks* hooks);

// The content download's calls, set by the download module at start-up (it builds on the item
// client, not the other way round). Unset entries do nothing.
struct ItemCliDownloadProcs {
    void (*files)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*callWhenDone)(void (*callback)(), bool idle);
    void (*callWhenDoneCancel)(void (*callback)());
};
void ItemCliSetDownloadProcs(const ItemCliDownloadProcs* procs);
// The file table's completion callback (what the download layer runs when the batch is done).
void ItemCliFileTableOnDownloadsDone();
