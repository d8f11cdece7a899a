// What the account's pool heroes wear: each hero of the pool (hero 1 a warrior, hero 2 a ranger)
// has an inventory of its own (inventory 1 + hero, not the player's) whose equipment bag holds a
// sword in the main hand and the four armour pieces of its profession, and its agent is dressed in
// them (110). "host heroGear" runs where a hero is activated ($1 the hero, $2 its agent) and where
// the party's heroes come along into a map: the inventory and its items are sent once a map, the
// agent's equipment each time its figure stands in the map, so the party window's hero panel and
// the hero's figure show what it wears.
#pragma once

#include "Testing/MsgPeerScript.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// A pool hero's inventory, and the first of the ids of its items (its sword; the armour pieces
// follow it).
constexpr uint32_t VhServerHeroInventory(uint32_t hero) {
    return 1 + hero;
}
constexpr uint32_t VhServerHeroFirstItem(uint32_t hero) {
    return 100 + 10 * hero;
}

// The lines that make a hero's inventory and items ({324, ...} to {318, ...}), in the values form;
// the items' coded names live in texts.
std::vector<std::vector<uintptr_t>> VhServerHeroGearItems(uint32_t hero, std::deque<std::u16string>* texts);
// The line that dresses the hero's agent in them (110).
std::vector<uintptr_t> VhServerHeroGearWorn(uint32_t hero, uint32_t agent);

// Before the script loads (part of the protocols' set-up).
void VhServerAddHeroGear(Testing::MsgPeerScript* script);
