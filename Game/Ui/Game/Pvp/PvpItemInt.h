// What the PvP item window's files share: the table rows in the words the lists read.
#pragma once

#include <cstdint>

struct PvpRow {
    bool inUse;
    uint32_t type;
    uint32_t profession;  // 11: any
    uint32_t chapter;
    uint32_t mask;     // the row mask (items) or the slot mask (unlocks)
    uint32_t flags;    // unlocks: bit 0 never listed
    uint32_t sortKey;  // unlocks
};
PvpRow PvpItemRow(uint32_t row);
PvpRow PvpUnlockRow(uint32_t row);
// The item equipped in an inventory's slot; 0 for none, an unknown inventory or a slot past the
// equip slots.
uint32_t PvpItemEquipped(uint32_t inventoryId, uint32_t slot);
// The inventory of the controlled character or of a hero; 0 for another agent.
uint32_t PvpItemAgentInventory(uint32_t agent);
