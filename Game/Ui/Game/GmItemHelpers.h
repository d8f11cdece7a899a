// Stateless helpers that the item windows share: equip-mask tests, which agent owns an inventory
// and which inventory an agent has, whether one item can be used on another or at the moment, and
// the requests that give an item to an agent, move it into a bag slot or take it off an agent.
// They read the item and character clients and send through them; the server answers through
// the same clients.
//
// A drag can outlive what it started from: the item may be gone, its stack may have changed or
// its owner may no longer be the player or a hero when the drop arrives. The requests then log
// one line and send nothing; only a caller's own argument faults assert.
#pragma once

#include "Engine/Agent/Agent.h"

#include <cstdint>

constexpr uint32_t EQUIP_MASK_ALL = 0x1ff;
constexpr uint32_t EQUIP_MASK_WEAPONS = 0x3;
// Equip slot the item client gives an item that is not equipped.
constexpr uint32_t GM_ITEM_NOT_EQUIPPED = 9;
// Bag kind of an item that fills no bag slot.
constexpr uint32_t GM_ITEM_KIND_NONE = 21;
constexpr uint32_t GM_ITEM_SOUND_TO_AGENT = 91608;
constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;
constexpr uint32_t GM_ITEM_TYPE_DYE = 10;

// GmItemCanUseOn's answers.
constexpr uint32_t GM_ITEM_USE_NONE = 0;
constexpr uint32_t GM_ITEM_USE_EQUIPPED_BAG = 8;
constexpr uint32_t GM_ITEM_USE_APPLIES = 11;
constexpr uint32_t GM_ITEM_USE_APPLIES_KIT = 12;

bool GmItemEquipMaskTest(uint32_t equipMask);
bool GmItemEquipMaskIsWeapon(uint32_t equipMask);

// The agent that owns an inventory (the controlled character, else a hero), 0 for none.
AgentId GmItemInventoryAgent(uint32_t inventoryId);
// The inventory id of an agent (not an amount of gold: callers pass it to the item client), 0
// when the agent is neither the controlled character nor a hero.
uint32_t GmItemGetAgentGold(AgentId agentId);

uint32_t GmItemCanUseOn(uint32_t itemId, uint32_t targetItemId);
// In an explorable map and with no cinematic playing.
bool GmItemCanUseNow();
// As GmItemCanUseNow, for an item that may leave the inventory (no flag 0x100); also what
// dropping an item or a bag asks.
bool GmItemCanUseInMap(uint32_t itemId);
bool GmItemCanUseKindNow(uint32_t itemId);
bool GmItemHasKindWithoutValue(uint32_t itemId);
// A bag that fills a bag slot (0 for item 0).
bool GmItemIsSpecialBag(uint32_t itemId);
bool GmItemIsEquippedBag(uint32_t itemId);
// False for a bag that holds items or fills bag slot 0.
bool GmItemIsRemovable(uint32_t itemId);
// The item exists, may be dyed (no flag 0x200), is no dye, and lies in an inventory of the
// controlled character.
bool GmItemCanDye(uint32_t itemId);

void GmItemUseOnAgent(uint32_t sourceItemId, AgentId targetAgentId);
struct GmItemMove {
    uint32_t sourceItemId;
    uint32_t quantity;
    uint32_t targetBag;
    uint32_t slot;
};
void GmItemMoveToBag(const GmItemMove& move);
void GmItemUnequipToBag(AgentId sourceAgentId, uint32_t equipSlot, uint32_t targetBag, uint32_t slot);

// How the helpers play their sounds (archive file ids); null plays them through the interface.
using GmItemSoundProc = void (*)(uint32_t fileId);
void GmItemSetSoundProc(GmItemSoundProc proc);
// Plays an item sound (archive file id) through the sound procedure above, else the interface.
void GmItemPlaySound(uint32_t fileId);
