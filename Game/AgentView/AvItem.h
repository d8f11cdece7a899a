// The item view (an item agent lying in the world: loot and dropped items), the mannequins (player
// figures without agents that the interface places) and the ground flags. The item view waits
// hidden while the gadget or character that drops it still holds it, drops out with its effect,
// shows its bag and names, and goes when a pick-up completes.
//
// Main thread only.
#pragma once

#include "Game/AgentView/AgentView.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

// The item view's entries of the hook table (view creation, shut-down, the followed agent's
// change, pick-ups done) and the mannequins' and flags' shut-down and rendering.
void AvItemSetViewHooks(AvHooks* hooks);

// Sounds by item type (archive files): types without a row use the defaults.
uint32_t AvItemGetDropSound(uint32_t itemType);
uint32_t AvItemGetPickUpSound(uint32_t itemType);

// The item view of this agent, once made, waits hidden for its drop.
void AvItemAddPendingDrop(AgentId itemAgent);
// The item drops now (animated: out of its drop effect); nothing without an item view.
void AvItemDrop(AgentId itemAgent, bool animate);
// The gadget drops: items that drop out of a gadget at its activation event. AvItemTakeGadgetDrops
// hands over (and forgets) the item agents of one gadget.
void AvItemAddGadgetDrop(AgentId itemAgent, AgentId gadgetAgent);
void AvItemTakeGadgetDrops(AgentId gadgetAgent, TArray<AgentId>* items);
// Frees the gadget-drop table (the gadget views' class shut-down).
void AvItemFreeGadgetDrops();
// The item client's reassignment: the owner when the view layer knows its agent, else none.
void AvItemChangeOwner(AgentId agent, AgentId owner);
// The picker's pick-up trigger fired: its items are picked up.
void AvItemPickupDone(AgentId picker);
void AvItemShutdown();

// ---- Mannequins: up to 64 player figures, each a player composite at a position ----
constexpr uint32_t AV_MANNEQUINS = 64;
constexpr float AV_MANNEQUIN_RANGE = 5000.0f;
// Refused (logged) for an index of 64 or more.
void MannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const CompositeId* ids,
                  const uint32_t* dyes, const uint32_t* dyeExtras);
void MannequinClear(uint32_t index);
void MannequinSetPlacement(uint32_t index, const Vec3& position, const Vec2& facing);
void MannequinRenderAll(float elapsed, const Vec3& focus, TArray<HGrModel>* list);
// The figure's model (null when none), for tests and the interface.
HModel MannequinGetModel(uint32_t index);
void MannequinShutdown();

// ---- Flags: up to eight marker models on the ground, one per flag number ----
constexpr uint32_t AV_FLAGS = 8;
// Refused (logged) for a flag of 8 or more.
void AvFlagSet(uint32_t flag, const AgentPosition& point);
void AvFlagClear(uint32_t flag);
bool AvFlagIsPlaced(uint32_t flag);
void AvFlagShutdown();
