// What the rest of the program asks of the item client: item fields, code readers, bags and
// inventories, and the composed names.
#include "Base/Os/Assert.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemName.h"

namespace ItemClient {
namespace {

// Looks up an item that must also pass IsDetailHigh. The queries that need only basic fields, such
// as quantity or slot, call ItemNeed directly and so also work on an item that has not reached
// that level.
CItem* NeedDetails(uint32_t itemId) {
    CItem* item = ItemNeed(itemId);
    if (!item->IsDetailHigh())
        AssertFailed("item->IsDetailHigh()", __FILE__, __LINE__);
    return item;
}

// For ids the caller vouches for: an unknown one asserts. Queries that must tolerate an unknown
// inventory, such as ItemCliGetEquipSpec, call InvFind themselves and test for null.
CInventory* NeedInventory(uint32_t inventoryId) {
    CInventory* inventory = InvFind(inventoryId);
    if (!inventory)
        AssertFailed("inventory", __FILE__, __LINE__);
    return inventory;
}

// The player's inventory as the queries read it: until the server has sent it, the player carries
// nothing. The server decides the order of its messages (a vendor or the inventory window may open
// first), so the queries answer as for an empty inventory instead of asserting.
const CInventory* PlayerOrNull() {
    return Context()->playerInventory;
}

// Null means either that the player has no inventory yet or that the slot holds no bag; the
// callers treat both as an empty bag. The range is checked first, so a bad slot asserts even while
// there is no inventory. -1 has no special meaning here and asserts as well.
CBag* PlayerBag(int32_t bagSlot) {
    if (bagSlot < 0)
        AssertFailed("bagSlot >= 0", __FILE__, __LINE__);
    if (uint32_t(bagSlot) >= ITEM_BAG_SLOTS)
        AssertFailed("bagSlot < ITEM_BAG_SLOTS", __FILE__, __LINE__);
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->m_bag[bagSlot] : nullptr;
}

// Coded buffers hold their final terminator; the appends keep it at the end.
void AppendCustomAndNote(const CItem* item, uint32_t options, TArray<char16_t>* description) {
    // Each part needs both its option bit and something to show: bit 0x04 with a custom name, bit
    // 0x10 with the item's note flag. Text 2 goes in front only when the description already holds
    // text, so a description made of just one of these parts does not begin with it.
    if ((options & 0x04) && item->customName.Count()) {
        if (description->Count())
            TextAppendIdToBuffer(description, 2);
        // The parameters are a tagged list: the tag says that a literal string follows, and
        // TEXT_PARAM_END must close the list.
        TextAppendToBuffer(description, 2503, uint32_t(TEXT_PARAM_LITERAL1), item->customName.Ptr(),
                           uint32_t(TEXT_PARAM_END));
    }
    if ((options & 0x10) && (item->data.flags & ITEM_FLAG_NAME_NOTE)) {
        if (description->Count())
            TextAppendIdToBuffer(description, 2);
        TextAppendIdToBuffer(description, 77462);
    }
}

// A PvP item row's words past its id and name: word 2 the item type, word 6 the mask.
constexpr uint32_t PVP_ITEM_WORD_TYPE = 0;
// These constants index the row's word array, which begins at the row's word 2: word 2 is word[0],
// so word 6 is word[4], and the unlock row's word 4 is word[2].
constexpr uint32_t PVP_ITEM_WORD_MASK = 4;
// A PvP unlock row's flags (its word 4).
constexpr uint32_t PVP_UNLOCK_WORD_FLAGS = 2;

// A PvP row's name: its name text as the base name, a single item, and the row's flags without
// bit 0.
void ComposePvpRow(TextId nameText, uint32_t type, uint32_t flags, uint32_t options, uint32_t codeCount,
                   const uint32_t* codes, TArray<char16_t>* name, TArray<char16_t>* description) {
    TArray<char16_t> baseName;
    TextAppendIdToBuffer(&baseName, nameText);
    baseName.Add(0);
    CodedString composedName = nullptr, composedDescription = nullptr;
    // The 1 is the quantity. Bit 0 is masked out of the flags, so a row with 0x13 is composed with
    // 0x12. The null stands where a caller could ask for the single-item name, which is not wanted
    // here.
    ItemNameCompose(baseName.Ptr(), 1, type, 0, options, flags & ~1u, 0, 0, codeCount, codes, &composedName,
                    nullptr, &composedDescription);
    SetText(name, composedName);
    SetText(description, composedDescription);
}
}  // namespace
}  // namespace ItemClient

using namespace ItemClient;

// ---- Context and validity ----

bool ItemCliHasInventory() {
    return Context()->playerInventory != nullptr;
}

// Lets a caller test an id first, since queries such as ItemCliGetEquippedItem assert on an
// unknown inventory.
bool ItemCliHasInventoryId(uint32_t inventoryId) {
    return InvFind(inventoryId) != nullptr;
}

// ---- Item fields ----

const ItemData* ItemCliGetData(uint32_t itemId) {
    // The pointer leads into the live item, so it must not be kept beyond the item's lifetime.
    return &ItemNeed(itemId)->data;
}
uint32_t ItemCliGetQuantity(uint32_t itemId) {
    return ItemNeed(itemId)->quantity;
}
uint32_t ItemCliGetSetMask(uint32_t itemId) {
    return ItemNeed(itemId)->setMask;
}
uint32_t ItemCliGetSlot(uint32_t itemId) {
    return ItemNeed(itemId)->slot;
}
uint32_t ItemCliGetEquipSlot(uint32_t itemId) {
    const CItem* item = ItemNeed(itemId);
    // A slot number means an equipment slot only inside a bag of type 2. An item in another bag,
    // or in none, answers ITEM_SLOT_NONE.
    return item->container && item->container->bagType == 2 ? item->slot : ITEM_SLOT_NONE;
}
uint32_t ItemCliGetContainerKind(uint32_t itemId) {
    const CItem* item = ItemNeed(itemId);
    // The answer is the slot that the containing bag occupies in its inventory, not the bag's
    // type.
    return item->container ? item->container->bagSlot : ITEM_BAG_SLOT_NONE;
}
uint32_t ItemCliGetFormula(uint32_t itemId) {
    return ItemNeed(itemId)->formula;
}
uint32_t ItemCliGetFormulaCount(uint32_t itemId) {
    const CItem* item = ItemNeed(itemId);
    // The stored count is ignored when there is no formula, so callers need not test for
    // ITEM_FORMULAS_NONE first.
    return item->formula == ITEM_FORMULAS_NONE ? 0 : item->formulaCount;
}
uint32_t ItemCliGetProfession(uint32_t itemId) {
    return NeedDetails(itemId)->profession;
}
bool ItemCliIsCustomized(uint32_t itemId) {
    return NeedDetails(itemId)->customName.Count() != 0;
}
bool ItemCliIsPlaced(uint32_t itemId) {
    return ItemNeed(itemId)->IsInInventory();
}
uint32_t ItemCliGetPrice(uint32_t itemId) {
    return ItemNeed(itemId)->price;
}

// Accepts ids that may no longer exist: an unknown item and an item outside any inventory both
// answer 0 instead of asserting.
uint32_t ItemCliGetItemInventoryId(uint32_t itemId) {
    const CItem* item = ItemFind(itemId);
    const CInventory* inventory = item ? ItemInventory(item) : nullptr;
    return inventory ? inventory->inventoryId : 0;
}

// defId has two readings, told apart by ITEM_FLAG_LOOT_DEF. This query and ItemCliGetLootDef test
// the flag in opposite ways, so exactly one of them succeeds for an item with high detail. An
// unknown or less detailed item fails in both, with *defId set to 0.
bool ItemCliGetItemDef(uint32_t itemId, uint32_t* defId) {
    const CItem* item = ItemFind(itemId);
    const bool ok = item && item->IsDetailHigh() && !(item->data.flags & ITEM_FLAG_LOOT_DEF);
    *defId = ok ? item->defId : 0;
    return ok;
}

// The counterpart of ItemCliGetItemDef for items whose flag is set, with the same quiet failure.
bool ItemCliGetLootDef(uint32_t itemId, uint32_t* defId) {
    const CItem* item = ItemFind(itemId);
    const bool ok = item && item->IsDetailHigh() && (item->data.flags & ITEM_FLAG_LOOT_DEF);
    *defId = ok ? item->defId : 0;
    return ok;
}

// One unit at most, no custom name and flag 0x80 clear. A quantity of 0 passes too.
bool ItemCliIsPlainItem(uint32_t itemId) {
    const CItem* item = ItemNeed(itemId);
    return item->quantity <= 1 && !item->customName.Count() && !(item->data.flags & 0x80);
}

// Describes the bag that the item itself provides (item->bag), not the bag it lies in
// (item->container). A bag item whose bag is not part of an inventory answers like an item that is
// no bag: ITEM_BAG_SLOT_NONE and a count of 0.
void ItemCliGetKindData(uint32_t itemId, uint32_t* bagSlot, uint32_t* itemCount) {
    const CItem* item = ItemNeed(itemId);
    if (item->data.type == ITEM_TYPE_BAG && item->bag && item->bag->inventory) {
        *bagSlot = item->bag->bagSlot;
        *itemCount = item->bag->itemCount;
    } else {
        *bagSlot = ITEM_BAG_SLOT_NONE;
        *itemCount = 0;
    }
}

// An item is refused when it lies in bag slot 6, when its type has no slot, or when its type is 0.
// An item without a container passes the first test and is judged by its type alone.
bool ItemCliIsUsable(uint32_t itemId) {
    const CItem* item = NeedDetails(itemId);
    if (item->container && item->container->bagSlot == 6)
        return false;
    if (ItemTypeGetSlot(item->data.type) == ITEM_SLOT_NONE)
        return false;
    return item->data.type != 0;
}

uint32_t ItemCliGetTypeClass(uint32_t itemId) {
    return ItemTypeGetClassMask(NeedDetails(itemId)->data.type);
}

TextId ItemCliGetElementName(uint32_t element) {
    return ConstItemGetElement(element)->name;
}

uint32_t ItemCliGetSlotForType(uint32_t type) {
    return ItemTypeGetSlot(type);
}

bool ItemCliIsInventoryBagKind(uint32_t kind) {
    return kind < 5;
}

// ---- Code readers ----

uint32_t ItemCliGetBookIndex(uint32_t itemId) {
    return CodeValue(NeedDetails(itemId), 647, ITEM_BOOKS);
}
uint32_t ItemCliGetBookPageMask(uint32_t itemId) {
    return CodeValue(NeedDetails(itemId), 648, 0);
}
uint32_t ItemCliGetToolOrder(uint32_t itemId) {
    return CodeValue(ItemNeed(itemId), 581, 0);
}
uint32_t ItemCliGetDamageType(uint32_t itemId) {
    return CodeParam(NeedDetails(itemId), 587, 14);
}
uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* components) {
    if (!components)
        AssertFailed("components", __FILE__, __LINE__);
    const CItem* item = NeedDetails(itemId);
    *components = CodeValue(item, 590, 0);
    return CodeValue(item, 590, 14);
}
uint32_t ItemCliGetElement(uint32_t itemId) {
    return CodeParam(NeedDetails(itemId), 592, ITEM_ELEMENTS);
}
uint32_t ItemCliGetCodeValue598(uint32_t itemId) {
    return CodeValue(NeedDetails(itemId), 598, 0);
}
// Only upgrades are searched for code 603. Any other item answers 46, the same value that is
// handed to CodeParam, so callers have a single number to test for.
uint32_t ItemCliGetTypeModifier(uint32_t itemId) {
    const CItem* item = NeedDetails(itemId);
    return item->data.type == ITEM_TYPE_UPGRADE ? CodeParam(item, 603, 46) : 46;
}
uint32_t ItemCliGetUseKind(uint32_t itemId) {
    return CodeParam(NeedDetails(itemId), 606, 10);
}
uint32_t ItemCliGetCodeValue614(uint32_t itemId) {
    return CodeValue(NeedDetails(itemId), 614, 0);
}
// 0 stands for no row. It is the answer for an item without the PvP flag, for an index outside the
// table and for a row whose id is 0.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    const CItem* item = NeedDetails(itemId);
    if (!(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    const uint32_t index = CodeValue(item, 630, 0);
    // The range test has to come first, because the second half reads the row at that index.
    if (index >= ITEM_PVP_ITEM_COUNT || !ConstItemPvpGetItem(index)->id)
        return 0;
    return index;
}
uint32_t ItemCliGetAttribRequirement(uint32_t itemId, uint32_t* rank) {
    const CItem* item = NeedDetails(itemId);
    // 51 stands for no attribute, in which case the rank is 0. ItemCliGetPvpItemAttribute uses the
    // same number.
    const uint32_t attribute = CodeParam(item, 633, 51);
    *rank = attribute == 51 ? 0 : (CodeValue(item, 633, 0) & 0xFF);
    return attribute;
}

// Hands out the item's own array without copying it, so the pointer holds only while the item and
// its codes stay as they are. The count is the array's full length; a reader should also stop at
// ITEM_CODE_TERMINATOR, as ItemCliCanApplyComponent does.
const ItemCode* ItemCliGetCodes(uint32_t itemId, uint32_t* count) {
    const CItem* item = NeedDetails(itemId);
    *count = item->codes.Count();
    return const_cast<CItem*>(item)->codes.Ptr();
}

// The strings point into the book's own entry and are not copies. The outputs are cleared before
// the range test, so a false answer leaves four nulls. True says only that the page exists: each
// empty text is still null.
bool ItemCliGetBookPage(uint32_t itemId, uint32_t page, const char16_t* strings[4]) {
    const uint32_t book = ItemCliGetBookIndex(itemId);
    ItemCliContext* context = Context();
    for (uint32_t i = 0; i < 4; ++i)
        strings[i] = nullptr;
    // The book index is tested before the page, since the page count is read from that book.
    if (book >= context->books.Count() || page >= context->books[book].Count())
        return false;
    BookEntry& entry = context->books[book][page];
    for (uint32_t i = 0; i < 4; ++i)
        strings[i] = entry.text[i].Count() ? entry.text[i].Ptr() : nullptr;
    return true;
}

// ---- Bags and inventories ----

uint32_t ItemCliGetInventoryId() {
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->inventoryId : 0;
}
// 0 means either no gold or no inventory yet, as with the neighbouring counts; ItemCliHasInventory
// tells the two apart.
uint32_t ItemCliGetGold() {
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->gold : 0;
}
uint32_t ItemCliGetStorageGold() {
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->storageGold : 0;
}
uint32_t ItemCliGetStorageBagCount() {
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->storageBagCount : 0;
}
uint32_t ItemCliGetCurrentSet() {
    const CInventory* inventory = PlayerOrNull();
    return inventory ? inventory->currentSet : 0;
}

// Fills pair with the ids of the main and off hand items and also returns the main one. The set
// number is checked even without an inventory. A return of 0 does not mean an empty set, since
// pair[1] may still be filled.
uint32_t ItemCliGetWeaponSet(uint32_t set, uint32_t pair[2]) {
    const CInventory* inventory = PlayerOrNull();
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        AssertFailed("set < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
    pair[0] = pair[1] = 0;
    if (!inventory)
        return 0;
    const CItem* main = inventory->equipSets[set][0];
    const CItem* off = inventory->equipSets[set][1];
    pair[0] = main ? main->itemId : 0;
    // A two-handed main item hides the second entry. Main 70 and off 71 give {70, 71}, but {70, 0}
    // if item 70 is two-handed; with no main item the answer is {0, 71}.
    pair[1] = off && !(main && (main->data.flags & ITEM_FLAG_TWO_HANDED)) ? off->itemId : 0;
    return pair[0];
}

// -1 is accepted as no bag and must be caught before PlayerBag, which asserts on negative slots.
// In the move requests -1 means something else: the first basic bag with room.
uint32_t ItemCliGetBagOfSlot(int32_t bagSlot) {
    if (bagSlot == -1)
        return 0;
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->bagId : 0;
}
uint32_t ItemCliGetBagItemCount(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}
uint32_t ItemCliGetBagItemId(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    // A bag may have no item of its own, so a bag that exists can still answer 0.
    return bag && bag->bagItem ? bag->bagItem->itemId : 0;
}
// Counts the places, filled or empty, while ItemCliGetBagItemCount gives the bag's stored item
// count.
uint32_t ItemCliGetBagSize(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->slots.Count() : 0;
}
// Positions are kept: a bag of three places with item 40 in the middle gives {0, 40, 0}. Without a
// bag the list is not touched, so the caller should pass an empty one.
void ItemCliGetBagItems(int32_t bagSlot, TArray<uint32_t>* items) {
    CBag* bag = PlayerBag(bagSlot);
    if (!bag)
        return;
    items->SetCount(bag->slots.Count());
    for (uint32_t i = 0; i < bag->slots.Count(); ++i)
        (*items)[i] = bag->slots[i] ? bag->slots[i]->itemId : 0;
}

// An empty slot, a missing equipment bag and a bag shorter than the slot number all answer 0 with
// *active false. HandActive is asked only about an item that was found.
uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, bool* active) {
    if (slot >= ITEM_EQUIP_SLOTS)
        AssertFailed("slot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
    const CInventory* inventory = NeedInventory(inventoryId);
    *active = false;
    CBag* equip = inventory->m_bagEquip;
    const CItem* item = equip && slot < equip->slots.Count() ? equip->slots[slot] : nullptr;
    if (!item)
        return 0;
    *active = HandActive(item);
    return item->itemId;
}

// Fills ids, which needs room for max entries, from the basic bags first and the equipment bag
// last. When max is too small, the equipped items are the first to be lost: with max 3, two items
// in bags and two equipped, only one equipped item is returned. A count equal to max may mean that
// more were left out.
void ItemCliGetInventoryItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count) {
    const CInventory* inventory = NeedInventory(inventoryId);
    *count = 0;
    auto take = [&](CBag* bag) {
        if (!bag)
            return;
        for (CItem* item : bag->slots)
            if (item && *count < max)
                ids[(*count)++] = item->itemId;
    };
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot)
        take(inventory->m_bag[slot]);
    take(inventory->m_bagEquip);
}

// Steps through the player's items of one definition: pass 0 to start, then the id last returned,
// until the answer is 0. No cursor is kept. Each call continues from where the previous item lies
// now, so moving items between calls changes what is visited.
uint32_t ItemCliFindNextByDef(uint32_t defId, uint32_t prevItemId) {
    const CInventory* inventory = PlayerOrNull();
    if (!inventory)
        return 0;
    uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST, slot = 0;
    if (prevItemId) {
        const CItem* prev = ItemNeed(prevItemId, "prevItem");
        if (ItemInventory(prev) != inventory)
            AssertFailed("prevItem->GetInventory() == this", __FILE__, __LINE__);
        // A previous item that has left the basic bags gives no place to continue from, so the
        // search ends.
        if (!prev->container || prev->container->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
            return 0;
        bagSlot = prev->container->bagSlot;
        // Continues one place further: after slot 4 the search begins at slot 5. If that is past
        // the bag's end, the inner loop does nothing and the next bag begins at 0.
        slot = prev->slot + 1u;
    }
    uint32_t firstType = 0;
    // The slot is reset in the loop step rather than in the body, so that it also happens when a
    // missing bag is skipped. Only the first bag searched may begin past 0.
    for (; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot, slot = 0) {
        CBag* bag = inventory->m_bag[bagSlot];
        if (!bag)
            continue;
        // The first bag present sets the type, and a later bag of a higher type ends the search.
        // With bag types 1, 1 and 4, the third bag is not searched. When continuing, the previous
        // item's bag is that first bag.
        if (!firstType)
            firstType = bag->bagType;
        else if (bag->bagType > firstType)
            break;
        for (; slot < bag->slots.Count(); ++slot) {
            const CItem* item = bag->slots[slot];
            // defId is compared only on items with high detail; the others are passed over without
            // an assertion.
            if (item && item->IsDetailHigh() && item->defId == defId)
                return item->itemId;
        }
    }
    return 0;
}

// An unknown inventory, a missing spec and one that is not ready all answer false, with the count
// and the entries zeroed. ItemCliRequestEquipSpec clears ready, so after a request this stays
// false until ready is set again.
bool ItemCliGetEquipSpec(uint32_t inventoryId, uint32_t* count, uint32_t entries[7][7]) {
    const CInventory* inventory = InvFind(inventoryId);
    const CEquipSpec* spec = inventory ? inventory->m_equipSpec : nullptr;
    if (!spec || !spec->ready) {
        *count = 0;
        for (uint32_t i = 0; i < ITEM_EQUIP_SPEC_ENTRIES; ++i)
            for (uint32_t w = 0; w < 7; ++w)
                entries[i][w] = 0;
        return false;
    }
    *count = spec->count;
    // Copies all rows, not just the first count, so the caller must go by *count.
    // ITEM_EQUIP_SPEC_ENTRIES must not exceed 7, the number of rows in the caller's array.
    for (uint32_t i = 0; i < ITEM_EQUIP_SPEC_ENTRIES; ++i)
        for (uint32_t w = 0; w < 7; ++w)
            entries[i][w] = spec->entries[i][w];
    return true;
}

// The same condition under which ItemCliGetEquipSpec succeeds, without the copying.
bool ItemCliIsEquipSpecReady(uint32_t inventoryId) {
    const CInventory* inventory = InvFind(inventoryId);
    return inventory && inventory->m_equipSpec && inventory->m_equipSpec->ready;
}

// Both items must be known and have high detail. The component must then pass each test in turn:
// it is an upgrade, its profession fits, its flags suit the base item, and one of its codes names
// an upgrade that the base type accepts.
bool ItemCliCanApplyComponent(uint32_t baseItemId, uint32_t componentItemId) {
    const CItem* base = ItemNeed(baseItemId, "baseItem");
    if (!base->IsDetailHigh())
        AssertFailed("baseItem->IsDetailHigh()", __FILE__, __LINE__);
    const CItem* component = ItemNeed(componentItemId, "componentItem");
    if (!component->IsDetailHigh())
        AssertFailed("componentItem->IsDetailHigh()", __FILE__, __LINE__);
    if (component->data.type != ITEM_TYPE_UPGRADE)
        return false;
    // A component without a profession fits every base item. One that has a profession needs the
    // same on the base item, so it is refused where the base item has none.
    if (component->profession != ITEM_PROFESSION_NONE && component->profession != base->profession)
        return false;
    if (!ItemTypeAcceptsComponent(component->data.flags, base->data.type, base->data.flags, true))
        return false;
    for (const ItemCode& word : const_cast<CItem*>(component)->codes) {
        if (word == ITEM_CODE_TERMINATOR)
            break;
        // One matching 603 word is enough, and the other words are ignored. A component with no
        // 603 word before the terminator is refused.
        if (ItemCodeId(word) == 603 && ItemTypeAcceptsUpgrade(ItemCodeP(word), base->data.type))
            return true;
    }
    return false;
}

// ---- Names ----

CodedString ItemCliGetName(uint32_t itemId, uint32_t options, uint32_t quantity) {
    const CItem* item = NeedDetails(itemId);
    // The stored name serves only when both low option bits are set and quantity is 0, which
    // stands for the item's own quantity: options 0x7 with quantity 0 use it. Passing the item's
    // quantity explicitly gives a fresh composition. Bit 0x2 chooses between the name and the
    // single-item name.
    if ((options & 0x3) == 0x3 && !quantity)
        return item->name.Ptr();
    CodedString name = nullptr, single = nullptr;
    ItemCompose(item, options, quantity ? quantity : item->quantity, 0, &name, &single, nullptr);
    return (options & 0x2) ? name : single;
}

void ItemCliGetNameEx(uint32_t itemId, uint32_t options, uint32_t quantity, uint32_t extra,
                      TArray<char16_t>* name, TArray<char16_t>* description) {
    const CItem* item = NeedDetails(itemId);
    CodedString composedName = nullptr, single = nullptr, composedDescription = nullptr;
    // The cached texts were composed without an extra value: one that scales the figures (the
    // owner's level) needs its own composition.
    if ((options & 0xFD) == 0xFD && !quantity && !extra) {
        // The test above leaves out bit 0x02 because both forms of the name are stored: 0xFF takes
        // name and 0xFD takes nameSingle. Any other missing bit in the low byte, as in 0xEF, calls
        // for a composition.
        composedName = (options & 0x2) ? item->name.Ptr() : item->nameSingle.Ptr();
        composedDescription = item->description.Count() ? item->description.Ptr() : nullptr;
    } else {
        ItemCompose(item, options, quantity ? quantity : item->quantity, extra, &composedName, &single,
                    &composedDescription);
        if (!(options & 0x2))
            composedName = single;
    }
    SetText(name, composedName);
    // The description is optional here, so a caller that wants only the name passes null.
    if (!description)
        return;
    SetText(description, composedDescription);
    // Must follow SetText, because AppendCustomAndNote looks at the text already there to decide
    // whether to put text 2 in front.
    AppendCustomAndNote(item, options, description);
}

// Passes 0 as the extra value, so the stored texts remain usable.
void ItemCliGetNameShort(uint32_t itemId, uint32_t options, uint32_t quantity, TArray<char16_t>* name,
                         TArray<char16_t>* description) {
    ItemCliGetNameEx(itemId, options, quantity, 0, name, description);
}

// Produces only the description, which is not optional as it is in ItemCliGetNameEx. The quantity
// is always the item's own. Bits 0x02, 0x08 and 0x10 play no part in choosing the stored text;
// 0x10 still takes effect in AppendCustomAndNote.
void ItemCliGetDisplayName(uint32_t itemId, uint32_t options, uint32_t extra, TArray<char16_t>* description) {
    const CItem* item = NeedDetails(itemId);
    CodedString composed = nullptr;
    if ((options & 0xE5) == 0xE5 && !extra)
        composed = item->description.Count() ? item->description.Ptr() : nullptr;
    else
        ItemCompose(item, options, item->quantity, extra, nullptr, nullptr, &composed);
    SetText(description, composed);
    AppendCustomAndNote(item, options, description);
}

// Composes from the constant tables alone, so no item has to exist. Type, mask and codes all come
// from the row at this index.
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t options, TArray<char16_t>* name,
                           TArray<char16_t>* description) {
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT)
        AssertFailed("pvpItemIndex < ITEM_PVP_ITEM_COUNT", __FILE__, __LINE__);
    const ConstItemPvpItem* row = ConstItemPvpGetItem(pvpItemIndex);
    uint32_t codeCount;
    const uint32_t* codes = ConstItemPvpGetItemCode(pvpItemIndex, &codeCount);
    ComposePvpRow(row->name, row->word[PVP_ITEM_WORD_TYPE], row->word[PVP_ITEM_WORD_MASK], options, codeCount,
                  codes, name, description);
}

// Returns true only when the row has a code 633. Without that code and code 1, the outputs stay at
// 51 and 0.
bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* rank) {
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT)
        AssertFailed("pvpItemIndex < ITEM_PVP_ITEM_COUNT", __FILE__, __LINE__);
    *attribute = 51;
    *rank = 0;
    uint32_t codeCount;
    const uint32_t* codes = ConstItemPvpGetItemCode(pvpItemIndex, &codeCount);
    for (uint32_t i = 0; i < codeCount; ++i) {
        const uint32_t id = ItemCodeId(codes[i]);
        // Code 633 decides and ends the search, while code 1 only fills the outputs and lets it go
        // on. A row with 1 and then 633 reports the 633 values and true; a row with only code 1
        // reports that code's values but returns false.
        if (id != 633 && id != 1)
            continue;
        *attribute = ItemCodeP(codes[i]);
        *rank = ItemCodeB(codes[i]);
        if (id == 633)
            return true;
    }
    return false;
}

// Unlike the PvP item query, this one takes the codes from the caller, and the row supplies only
// text and flags. The type is always ITEM_TYPE_UPGRADE and the return value is always 1.
uint32_t ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t options, uint32_t codeCount,
                                 const uint32_t* codes, TArray<char16_t>* name,
                                 TArray<char16_t>* description) {
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT)
        AssertFailed("unlockIndex < ITEM_PVP_UNLOCK_COUNT", __FILE__, __LINE__);
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
    ComposePvpRow(row->text, ITEM_TYPE_UPGRADE, row->word[PVP_UNLOCK_WORD_FLAGS], options, codeCount, codes,
                  name, description);
    return 1;
}
