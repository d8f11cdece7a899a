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

// The menu button (86 {agent id}, 87 {name}, 88 and 89 {other target ids} are to set its target).
// Until the menu is built it is an empty frame.
uint32_t CoreActionMenuProc(const FrameMsgHdr& hdr, void* data, void* out);
