// The PvP item window's rules: tabs, slots, types and colours, which table rows a list takes, and
// what a creation request carries.
#include "Base/Os/Assert.h"
#include "Base/Rtl/BitArray.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Game/Pvp/PvpItemInt.h"

#include <algorithm>

namespace {

// Entries of types past count are zero-filled, and 0 is a type number in use elsewhere in these
// rules, so a scan has to stop at count: tab 3 holds {16} with count 1, and type 0 is not in it.
struct PvpTabDef {
    uint32_t text;
    uint32_t slot;
    uint32_t types[5];
    uint32_t count;
};
// Indexed by tab. Tabs 0 and 1 share slot 0, so a slot alone does not identify a tab, and list
// filters carry both.
constexpr PvpTabDef s_pvpTabs[PVP_ITEM_TABS] = {
    {54107, 0, {5, 15, 26, 32, 35}, 5},
    {54108, 0, {2, 22, 27, 28, 36}, 5},
    {50509, 1, {12, 24, 39}, 3},
    {54109, 4, {16}, 1},
    {54110, 2, {7}, 1},
    {54111, 6, {13}, 1},
    {54112, 3, {19}, 1},
    {54113, 5, {4}, 1},
};
// The position is the picker's index and the value is what a selection carries: index 0 gives 9,
// index 4 gives 5.
constexpr uint32_t s_pvpColors[PVP_ITEM_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};

const PvpTabDef& PvpTab(uint32_t tab) {
    if (tab >= PVP_ITEM_TABS)
        AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    return s_pvpTabs[tab];
}

}  // namespace

bool PvpItemTypeInTab(uint32_t tab, uint32_t type) {
    const PvpTabDef& def = PvpTab(tab);
    return std::find(def.types, def.types + def.count, type) != def.types + def.count;
}

uint32_t PvpItemTabSlot(uint32_t tab) {
    return PvpTab(tab).slot;
}

uint32_t PvpItemTabText(uint32_t tab) {
    return PvpTab(tab).text;
}

// Slots 2 to 6 each belong to a tab with a single type, and these values repeat that type from
// s_pvpTabs, so change both together. Slots 0 and 1 take several types and therefore have no
// default.
uint32_t PvpItemDefaultType(uint32_t slot) {
    switch (slot) {
        case 2:
            return 7;
        case 3:
            return 19;
        case 4:
            return 16;
        case 5:
            return 4;
        case 6:
            return 13;
        default:
            return PVP_ITEM_TYPE_NONE;
    }
}

// Unlike the tab lookups, an index out of range yields 0 instead of asserting.
uint32_t PvpItemColorValue(uint32_t index) {
    return index < PVP_ITEM_COLORS ? s_pvpColors[index] : 0;
}

const uint32_t* PvpItemColorTable() {
    return s_pvpColors;
}

// The item's own type fits, and with no item type every row does. The switch adds the further row
// types: a list for type 26 takes 26, 37, 40 and 41 but not 38, while type 28 has no case and
// takes only 28.
bool PvpItemUpgradeFits(uint32_t listType, uint32_t rowType) {
    if (listType == PVP_ITEM_TYPE_NONE || rowType == listType)
        return true;
    switch (listType) {
        case 2:
        case 5:
        case 15:
        case 27:
        case 32:
        case 35:
        case 36:
            return rowType == 37 || rowType == 38 || rowType == 40;
        case 4:
        case 7:
        case 13:
        case 16:
        case 19:
            return rowType == 0;
        case 12:
        case 24:
        case 39:
            return rowType == 39 || rowType == 40;
        case 22:
        case 26:
            return rowType == 37 || rowType == 40 || rowType == 41;
        default:
            return false;
    }
}

uint32_t PvpItemProfessionOf(uint32_t word) {
    return std::min(word, PVP_ITEM_PROFESSION_ANY);
}

uint32_t PvpItemAgentGetProfession(uint32_t agent) {
    if (!agent)
        return PVP_ITEM_PROFESSION_ANY;
    // Summary words come from the server: a value past the professions counts as none known.
    if (agent == CharCliAgentGetControlled())
        return PvpItemProfessionOf(CharCliAgentGetCharInfo(agent)->primary);
    // A hero agent is resolved in two steps, from agent to active hero and from there to the
    // hero's data. If either is missing, the result is the "any" value.
    const CharActiveHero* active = CharCliHeroGet(agent);
    const CharHeroData* hero = active ? CharCliHeroFind(active->hero) : nullptr;
    return hero ? PvpItemProfessionOf(hero->profession) : PVP_ITEM_PROFESSION_ANY;
}

// An agent that is not controlled gets the picker on tabs 0 to 2 only. Professions 6 and 9 lose it
// on tab 3 even when controlled.
bool PvpItemPickerShown(bool controlled, uint32_t tab, uint32_t profession) {
    return (controlled || tab <= 2) && !(tab == 3 && (profession == 6 || profession == 9));
}

// Slot 1 counts only when slot 0 is empty: (26, 12) gives tab 0, (none, 24) gives tab 2. A slot 0
// type outside the first three tabs, such as 16, gives 3 without a look at slot 1.
uint32_t PvpItemStartTab(uint32_t typeSlot0, uint32_t typeSlot1) {
    const uint32_t type = typeSlot0 != PVP_ITEM_TYPE_NONE ? typeSlot0 : typeSlot1;
    for (uint32_t tab = 0; tab < 3; ++tab)
        if (type != PVP_ITEM_TYPE_NONE && PvpItemTypeInTab(tab, type))
            return tab;
    return 3;
}

bool PvpItemUnlockIsLocked(uint32_t unlock) {
    if (unlock >= ITEM_PVP_UNLOCK_COUNT)
        AssertFailed("unlockIndex < ITEM_PVP_UNLOCK_COUNT", __FILE__, __LINE__);
    const TBitArray& bits = AccountCliPvpUnlockGetBits();
    // The bits come in words of 32 and the array may be shorter than the table, so the word is
    // checked before Test reads it. Unlock 40 lies in word 1 and counts as locked while Count() is
    // below 2.
    return unlock / 32 >= bits.Count() || !bits.Test(unlock);
}

bool PvpItemRowListed(const PvpItemListFilter& f, uint32_t row) {
    const bool items = f.kind == 0;
    if (items && f.heroArmour)
        return false;
    // Row 0 stands for no row. The bounds are checked before the table is read.
    if (row == 0 || row >= (items ? ITEM_PVP_ITEM_COUNT : ITEM_PVP_UNLOCK_COUNT))
        return false;
    const PvpRow r = items ? PvpItemRow(row) : PvpUnlockRow(row);
    // The & 31 keeps the shift within 32 bits: chapter 20 needs bit 20 of the access mask.
    if (!(f.accessMaskB & (1u << (r.chapter & 31))) || !r.inUse)
        return false;
    if (!items && (r.flags & 1))
        return false;
    if (!(r.mask & f.mask))
        return false;
    if (r.profession != PVP_ITEM_PROFESSION_ANY && r.profession != f.profession)
        return false;
    if (items)
        return ItemCliGetSlotForType(r.type) == f.slot && f.tab < PVP_ITEM_TABS &&
               PvpItemTypeInTab(f.tab, r.type);
    return PvpItemUpgradeFits(f.itemType, r.type);
}

// Returns how many rows match, which may exceed max. Only the first max are written, so a caller
// must clamp the count before reading rows.
uint32_t PvpItemListRows(const PvpItemListFilter& filter, uint32_t* rows, uint32_t max) {
    const uint32_t end = filter.kind == 0 ? ITEM_PVP_ITEM_COUNT : ITEM_PVP_UNLOCK_COUNT;
    uint32_t n = 0;
    for (uint32_t row = 1; row < end; ++row)
        if (PvpItemRowListed(filter, row)) {
            if (n < max)
                rows[n] = row;
            ++n;
        }
    return n;
}

// Brings both tables into one row form. Their words are ordered differently (the profession is
// word 2 here, word 4 in an unlock), and items have no flags or sort key, hence the zeros.
PvpRow PvpItemRow(uint32_t row) {
    const ConstItemPvpItem* r = ConstItemPvpGetItem(row);
    return {r->id != 0, r->word[0], r->word[2], r->word[3], r->word[4], 0, 0};
}

PvpRow PvpUnlockRow(uint32_t row) {
    const ConstItemPvpUnlock* r = ConstItemPvpGetUnlock(row);
    return {r->id != 0, r->word[0], r->word[4], r->word[1], r->word[2], r->word[3], r->word[5]};
}

PvpItemCreatePlan PvpItemPlanCreation(const PvpItemSelection& selection, uint32_t tab, bool equipMode,
                                      bool slotHasItem, uint32_t equippedFlags, bool confirmed) {
    // The starting plan sends without equipping: no slot and equip value 255.
    PvpItemCreatePlan plan = {PVP_ITEM_CREATE_SEND, PVP_ITEM_SLOT_NONE, 255, 0, {0, 0, 0}};
    if (equipMode) {
        plan.slot = PvpItemTabSlot(tab);
        plan.equipValue = 0;
        // Both questions concern the item about to be replaced, so an empty slot or an earlier
        // confirmation skips them. These early returns leave the upgrades unpacked, so the caller
        // must plan again with confirmed set to get a sendable request.
        if (!confirmed && slotHasItem) {
            if (!(equippedFlags & PVP_ITEM_FLAG_PVP)) {
                plan.action = PVP_ITEM_CREATE_CONFIRM;
                return plan;
            }
            if ((equippedFlags & PVP_ITEM_FLAG_NOTICE) && selection.pvpItem) {
                plan.action = PVP_ITEM_CREATE_NOTICE;
                return plan;
            }
        }
    }
    // Closes the gaps: {3, 0, 5} becomes {3, 5} with count 2.
    for (uint32_t upgrade : selection.upgrade)
        if (upgrade)
            plan.upgrades[plan.count++] = upgrade;
    return plan;
}

uint32_t PvpItemEquipped(uint32_t inventoryId, uint32_t slot) {
    if (!inventoryId || slot >= PVP_ITEM_SLOT_NONE || !ItemCliHasInventoryId(inventoryId))
        return 0;
    bool active = false;
    return ItemCliGetEquippedItem(inventoryId, slot, &active);
}

uint32_t PvpItemAgentInventory(uint32_t agent) {
    if (!agent)
        return 0;
    // The controlled character uses the client's main inventory, a hero its own. 0 means none,
    // which PvpItemEquipped accepts and answers with 0.
    if (agent == CharCliAgentGetControlled())
        return ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
    const CharActiveHero* hero = CharCliHeroGet(agent);
    return hero ? hero->inventoryId : 0;
}
