/*
 * Answers questions about items and sends item requests for the item windows, holding no state but
 * an optional sound procedure. Ownership runs through two opposite lookups, inventory to agent and
 * agent to inventory, which cover the controlled character and the heroes. The requests check
 * their item or agent first, then play a sound where they have one, then send, so a refused
 * request is silent. Moving an item into a bag branches on whether it is equipped, and an equipped
 * one goes on to the unequip request with the owner found for it.
 */
#include "Game/Ui/Game/GmItemHelpers.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Ui.h"

namespace {

constexpr uint32_t ITEM_FLAG_NOT_DROPPABLE = 0x100;
constexpr uint32_t ITEM_FLAG_NOT_DYEABLE = 0x200;
// Two bits, 0x1000 and 0x100, the latter being ITEM_FLAG_NOT_DROPPABLE; either one is enough to
// make an item not plain.
constexpr uint32_t ITEM_FLAGS_NOT_PLAIN = 0x1100;
constexpr uint32_t ITEM_FLAG_USABLE_IN_PLACE = 0x800000;
// This mask and the next share no bit, and each is tested for any of its bits.
constexpr uint32_t ITEM_FLAGS_APPLIES = 0x4110000;
constexpr uint32_t ITEM_FLAGS_APPLIES_PLAIN = 0x420000;
constexpr uint32_t ITEM_TYPE_MODIFIER_NONE = 46;
constexpr uint32_t ITEM_USE_KIND_NAMING = 6;
constexpr uint32_t ITEM_USE_KIND_KIT = 3;

GmItemSoundProc s_gmItemSoundProc;

void PlayItemSound(uint32_t fileId) {
    if (s_gmItemSoundProc) {
        s_gmItemSoundProc(fileId);
        return;
    }
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}

// The bag slot an item fills ({21, 0} for items that fill none) and how many items it holds.
void KindData(uint32_t itemId, uint32_t* kind, uint32_t* value) {
    ItemCliGetKindData(itemId, kind, value);
}

// Filled means that the bag fills a bag slot, not that it holds items. The item must be valid,
// since its data is read unchecked.
bool IsFilledBag(uint32_t itemId) {
    uint32_t kind, value;
    KindData(itemId, &kind, &value);
    return ItemCliGetData(itemId)->type == ITEM_TYPE_BAG && kind != GM_ITEM_KIND_NONE;
}

// Walks the heroes one by one, the enumeration advancing the index; null when none has this
// inventory.
const CharActiveHero* HeroWithInventory(uint32_t inventoryId) {
    uint32_t index = 0;
    while (const CharActiveHero* hero = CharCliHeroEnum(&index)) {
        if (hero->inventoryId == inventoryId)
            return hero;
    }
    return nullptr;
}

// Step 4 without the sound, once the owner is known to be the player or a hero.
bool SendUnequip(AgentId agent, uint32_t equipSlot, uint32_t targetBag, uint32_t slot) {
    // Callers name the target by bag slot, while the requests take the bag that belongs to it.
    const uint32_t bag = ItemCliGetBagOfSlot(int32_t(targetBag));
    if (agent == CharCliAgentGetControlled()) {
        CharCliUnequipItem(equipSlot, bag, slot);
        return true;
    }
    if (CharCliHeroGet(agent)) {
        CharCliHeroUnequipItem(agent, equipSlot, bag, slot);
        return true;
    }
    LogMsg(LOG_ERROR, "GmItemUnequipToBag: agent %u is neither the player nor a hero; nothing was sent",
           agent);
    return false;
}

}  // namespace

// True when the mask has a bit outside the two weapon bits: 0x3 gives false, 0x5 gives true. Bits
// above 0x1ff assert.
bool GmItemEquipMaskTest(uint32_t equipMask) {
    if (equipMask != (equipMask & EQUIP_MASK_ALL))
        AssertFailed("equipMask == (equipMask & EQUIP_MASK_ALL)", __FILE__, __LINE__);
    return (equipMask & (EQUIP_MASK_ALL & ~EQUIP_MASK_WEAPONS)) != 0;
}

// Not the opposite of GmItemEquipMaskTest: 0x5 is true for both, and 0 is false for both.
bool GmItemEquipMaskIsWeapon(uint32_t equipMask) {
    if (equipMask != (equipMask & EQUIP_MASK_ALL))
        AssertFailed("equipMask == (equipMask & EQUIP_MASK_ALL)", __FILE__, __LINE__);
    return (equipMask & EQUIP_MASK_WEAPONS) != 0;
}

AgentId GmItemInventoryAgent(uint32_t inventoryId) {
    if (!inventoryId)
        AssertFailed("inventoryId", __FILE__, __LINE__);
    // The player's own inventory is tried before the heroes are searched.
    if (ItemCliHasInventory() && ItemCliGetInventoryId() == inventoryId)
        return CharCliAgentGetControlled();
    const CharActiveHero* hero = HeroWithInventory(inventoryId);
    return hero ? hero->agent : 0;
}

// The reverse of GmItemInventoryAgent.
uint32_t GmItemGetAgentGold(AgentId agentId) {
    if (!agentId)
        AssertFailed("agentId", __FILE__, __LINE__);
    if (agentId == CharCliAgentGetControlled())
        return ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
    const CharActiveHero* hero = CharCliHeroGet(agentId);
    return hero ? hero->inventoryId : 0;
}

// Judges the item by its flags, type and formula and the target by its use kind. Every doubtful
// case falls out early as GM_ITEM_USE_NONE, so the order of the tests matters.
uint32_t GmItemCanUseOn(uint32_t itemId, uint32_t targetItemId) {
    // An item that left the client (or whose details have not come yet) cannot be judged.
    if (!itemId || !ItemCliValidate(itemId))
        return GM_ITEM_USE_NONE;
    // Answered before the target is looked at, so a bag in a bag slot needs no target.
    if (GmItemIsSpecialBag(itemId))
        return GM_ITEM_USE_EQUIPPED_BAG;
    if (!targetItemId || targetItemId == itemId || !ItemCliValidate(targetItemId))
        return GM_ITEM_USE_NONE;
    // The use kind, formula and type modifier below are read after both items' details have
    // arrived.
    if (!ItemCliIsDetailLoaded(itemId) || !ItemCliIsDetailLoaded(targetItemId))
        return GM_ITEM_USE_NONE;
    const uint32_t useKind = ItemCliGetUseKind(targetItemId);
    const ItemData* data = ItemCliGetData(itemId);
    const uint32_t flags = data->flags;
    if (flags & ITEM_FLAG_PVP)
        return GM_ITEM_USE_NONE;
    switch (data->type) {
        case 3:
        case 9:
        case 18:
        case 29:
        case 31:
            return GM_ITEM_USE_NONE;
        default:
            break;
    }
    if (ItemCliGetTypeModifier(itemId) != ITEM_TYPE_MODIFIER_NONE)
        return GM_ITEM_USE_NONE;
    // Plain needs all three: a formula, a target of another use kind than naming, and neither of
    // the two not-plain bits.
    const bool plain = !(ItemCliGetFormula(itemId) == ITEM_FORMULAS_NONE || useKind == ITEM_USE_KIND_NAMING ||
                         (flags & ITEM_FLAGS_NOT_PLAIN));
    // Together these two tests let an item that is not plain through just when it has an applies
    // bit and lacks the in-place bit: 0x10000 passes, 0x810000 does not.
    if ((flags & ITEM_FLAG_USABLE_IN_PLACE) && !plain)
        return GM_ITEM_USE_NONE;
    if (!(flags & ITEM_FLAGS_APPLIES) && !plain)
        return GM_ITEM_USE_NONE;
    // A kit as target decides the answer before the item's own flags do.
    if (useKind == ITEM_USE_KIND_KIT)
        return GM_ITEM_USE_APPLIES_KIT;
    // A plain item without an applies bit is split by the second mask: flags 0x20000 give
    // GM_ITEM_USE_APPLIES, flags 0 give GM_ITEM_USE_APPLIES_KIT.
    if (plain && !(flags & ITEM_FLAGS_APPLIES))
        return (flags & ITEM_FLAGS_APPLIES_PLAIN) ? GM_ITEM_USE_APPLIES : GM_ITEM_USE_APPLIES_KIT;
    return GM_ITEM_USE_APPLIES;
}

bool GmItemCanUseNow() {
    return MissionCliGetMap() == MISSION_MAP_GAME && !CinematicCliIsPlaying();
}

bool GmItemCanUseInMap(uint32_t itemId) {
    // The validity test must stay ahead of ItemCliGetData, whose result is used unchecked.
    return GmItemCanUseNow() && ItemCliValidate(itemId) &&
           !(ItemCliGetData(itemId)->flags & ITEM_FLAG_NOT_DROPPABLE);
}

// An item that fills no bag slot reads {21, 0} and so passes; kind 0 and a bag that holds items do
// not.
bool GmItemHasKindWithoutValue(uint32_t itemId) {
    if (!ItemCliValidate(itemId))
        return false;
    uint32_t kind, value;
    KindData(itemId, &kind, &value);
    return kind != 0 && value == 0;
}

bool GmItemCanUseKindNow(uint32_t itemId) {
    return GmItemCanUseNow() && GmItemHasKindWithoutValue(itemId);
}

bool GmItemIsSpecialBag(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && IsFilledBag(itemId);
}

bool GmItemIsEquippedBag(uint32_t itemId) {
    return GmItemIsSpecialBag(itemId);
}

// An item that is gone or is no bag counts as removable; the kind and value matter for bags alone.
bool GmItemIsRemovable(uint32_t itemId) {
    if (!ItemCliValidate(itemId) || ItemCliGetData(itemId)->type != ITEM_TYPE_BAG)
        return true;
    uint32_t kind, value;
    KindData(itemId, &kind, &value);
    return value == 0 && kind != 0;
}

bool GmItemCanDye(uint32_t itemId) {
    if (!itemId || !ItemCliValidate(itemId))
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    if ((data->flags & ITEM_FLAG_NOT_DYEABLE) || data->type == GM_ITEM_TYPE_DYE)
        return false;
    const uint32_t inventoryId = ItemCliGetItemInventoryId(itemId);
    const AgentId controlled = CharCliAgentGetControlled();
    // Both zero tests are needed: GmItemInventoryAgent asserts on inventory 0, and it returns 0
    // for an unowned inventory, which would match a missing controlled character.
    return inventoryId && controlled && GmItemInventoryAgent(inventoryId) == controlled;
}

void GmItemUseOnAgent(uint32_t sourceItemId, AgentId targetAgentId) {
    if (!sourceItemId)
        AssertFailed("sourceItemId", __FILE__, __LINE__);
    if (!targetAgentId)
        AssertFailed("targetAgentId", __FILE__, __LINE__);
    const bool self = targetAgentId == CharCliAgentGetControlled();
    if (!self && !CharCliHeroGet(targetAgentId)) {
        LogMsg(LOG_ERROR, "GmItemUseOnAgent: agent %u is neither the player nor a hero; item %u stays",
               targetAgentId, sourceItemId);
        return;
    }
    PlayItemSound(GM_ITEM_SOUND_TO_AGENT);
    if (self)
        CharCliItemToSelf(sourceItemId);
    else
        CharCliItemToHero(targetAgentId, sourceItemId);
}

// Sends at most one request: equip a bag, move a whole stack, split it, or unequip.
void GmItemMoveToBag(const GmItemMove& move) {
    if (!move.sourceItemId)
        AssertFailed("sourceItemId", __FILE__, __LINE__);
    if (!move.quantity)
        AssertFailed("quantity", __FILE__, __LINE__);
    if (move.targetBag >= ITEM_BAG_SLOTS)
        AssertFailed("targetBag < ITEM_BAG_SLOTS", __FILE__, __LINE__);
    if (!ItemCliValidate(move.sourceItemId)) {
        LogMsg(LOG_ERROR, "GmItemMoveToBag: item %u is gone; nothing was sent", move.sourceItemId);
        return;
    }
    uint32_t kind, value;
    KindData(move.sourceItemId, &kind, &value);
    if (kind != GM_ITEM_KIND_NONE && value != 0)
        return;  // a bag in use keeps its bag slot
    const uint32_t total = ItemCliGetQuantity(move.sourceItemId);
    const uint32_t equipSlot = ItemCliGetEquipSlot(move.sourceItemId);
    if (equipSlot == GM_ITEM_NOT_EQUIPPED) {
        // With 20 in the stack, a quantity of 5 splits it, while 20 or more moves it whole. A
        // stack that shrank during the drag is therefore moved, not split.
        if (kind != GM_ITEM_KIND_NONE)
            ItemCliEquipBag(move.sourceItemId, int32_t(move.targetBag), move.slot);
        else if (move.quantity >= total)
            ItemCliMoveItem(move.sourceItemId, int32_t(move.targetBag), move.slot);
        else
            ItemCliSplitStack(move.sourceItemId, move.quantity, int32_t(move.targetBag), move.slot);
        return;
    }
    // Unequipping takes no quantity, so an equipped item moves whole or not at all.
    if (move.quantity != total) {
        LogMsg(LOG_ERROR, "GmItemMoveToBag: equipped item %u now holds %u, not %u; nothing was sent",
               move.sourceItemId, total, move.quantity);
        return;
    }
    const uint32_t inventoryId = ItemCliGetItemInventoryId(move.sourceItemId);
    // Inventory 0 is kept away from GmItemInventoryAgent, which asserts on it.
    const AgentId owner = inventoryId ? GmItemInventoryAgent(inventoryId) : 0;
    if (!owner) {
        LogMsg(LOG_ERROR, "GmItemMoveToBag: equipped item %u has no owner any more; nothing was sent",
               move.sourceItemId);
        return;
    }
    GmItemUnequipToBag(owner, equipSlot, move.targetBag, move.slot);
}

void GmItemUnequipToBag(AgentId sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t slot) {
    if (!sourceAgentId)
        AssertFailed("sourceAgentId", __FILE__, __LINE__);
    // Checked here as well as in SendUnequip, because the sound plays in between.
    if (sourceAgentId != CharCliAgentGetControlled() && !CharCliHeroGet(sourceAgentId)) {
        LogMsg(LOG_ERROR, "GmItemUnequipToBag: agent %u is neither the player nor a hero; nothing was sent",
               sourceAgentId);
        return;
    }
    PlayItemSound(GM_ITEM_SOUND_UNEQUIP);
    SendUnequip(sourceAgentId, equipSlot, targetBag, slot);
}

void GmItemPlaySound(uint32_t fileId) {
    PlayItemSound(fileId);
}

void GmItemSetSoundProc(GmItemSoundProc proc) {
    s_gmItemSoundProc = proc;
}
