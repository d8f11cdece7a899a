// What the commander windows share inside the module.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The agent's name as a coded text (text 704 without one).
void GmCommanderAgentName(AgentId agent, TArray<char16_t>* out);
// The agent's professions as a coded text.
void GmCommanderProfessionText(AgentId agent, TArray<char16_t>* out);
// The procedure of the effect rows (an empty frame until the effect monitor is registered).
FrameProc GmCommanderEffectMonitorProc();
// A live character view (the agent status source's answer, which tests replace).
bool GmCommanderIsCharacter(AgentId agent);
// A character hostile to the player: what an attack or lock button may aim at.
bool GmCommanderIsHostile(AgentId target);
// A target's name as a coded text ("no target" for anything but a character).
void GmCommanderTargetName(AgentId target, TArray<char16_t>* out);
// A button's tooltip: the text with the commanded agent's name and, when there is one, the
// target's.
void GmCommanderEncodeTip(TArray<char16_t>* tip, uint32_t textId, const TArray<char16_t>& name,
                          const TArray<char16_t>& other);
