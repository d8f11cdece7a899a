// The gadget view's entry of the hook table, and what tests read of a gadget's pending work. The
// view's operations are reached through the view API (AvCharApi.h: AvGadgetPlayActivate and the
// rest); the items a gadget holds are the item views' (AvItem.h).
//
// Main thread only.
#pragma once

#include "Game/AgentView/AgentView.h"

#include <cstdint>

struct GadgetCliHooks;

void AvGadgetSetViewHooks(AvHooks* hooks);
// The gadget client's hooks that drive the gadget views.
const GadgetCliHooks* AvGadgetGetClientHooks();

// The gadget's own triggers of a type, and its queued actions (0 without a gadget view).
uint32_t AvGadgetTriggerCount(AgentId agent, int32_t type);
uint32_t AvGadgetActionCount(AgentId agent);
