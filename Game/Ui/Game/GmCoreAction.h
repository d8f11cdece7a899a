// Core actions: what the player can do with another agent of the world (attack, talk to or walk
// to it, use a gadget, pick up an item, two character actions, call it out to the party) and
// carrying it out. The game view runs the default world action when an agent is clicked or used,
// the proximity tracker asks which agents are interactable, and GmCoreActionList gives what a
// menu of the agent offers.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// World actions (0..5; 6 none) and core action numbers.
enum : uint32_t {
    GM_WORLD_ACTION_ATTACK = 0,
    GM_WORLD_ACTION_TALK = 1,  // talk to a living character, else walk to the agent
    GM_WORLD_ACTION_2 = 2,
    GM_WORLD_ACTION_PICK_UP = 3,
    GM_WORLD_ACTION_PLAYER = 4,
    GM_WORLD_ACTION_GADGET = 5,
    GM_WORLD_ACTIONS = 6,
};
enum : uint32_t {
    GM_CORE_ACTION_CALL_OUT = 3,
    GM_CORE_ACTION_WORLD_FIRST = 24,
    GM_CORE_ACTION_WORLD_TERM = 30,
    GM_CORE_ACTION_EMPTY = 31,
    GM_CORE_ACTIONS = 31,
};

// Whether the controlled character holds a weapon it can attack with.
bool GmCoreActionCanAttack();
// The agent's world action, GM_WORLD_ACTIONS for none; an agent without a valid view has none.
uint32_t GmCoreActionGetDefault(AgentId agent);
// Runs a world action on an agent; nothing for an agent without a valid view. The call flag goes
// with the request when suppressCall is 0 and the call-out key is held.
void GmCoreActionRun(uint32_t worldAction, AgentId agent, uint32_t suppressCall);
// The core actions offered for an agent, in menu order (empty for an agent without a valid view
// or while observing); the call-out is always last.
void GmCoreActionList(AgentId agent, TArray<uint32_t>* out);
// The call-out of an agent to the party.
void GmCoreActionCallOut(AgentId agent);

// The menu button: a drop menu (child 0) listing the core actions offered for its target each time
// it opens, and running the one chosen. A target is an agent, a player's name or one of two other
// ids; setting one clears the others, and a new non-zero target closes an open list. Only an agent
// offers actions: any other target, or none, lists the empty entry.
enum : uint32_t {
    GM_CORE_ACTION_MENU_MSG_AGENT = 86,  // agent id in place of the pointer
    GM_CORE_ACTION_MENU_MSG_NAME = 87,   // decoded name, at most 19 characters (empty: no target)
    GM_CORE_ACTION_MENU_MSG_ID_88 = 88,  // id in place of the pointer
    GM_CORE_ACTION_MENU_MSG_ID_89 = 89,  // id in place of the pointer
};
uint32_t CoreActionMenuProc(const FrameMsgHdr& hdr, void* data, void* out);
// The menu's button: the drop menu's button drawn as one flat quad of its state's colour.
uint32_t CoreActionMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
