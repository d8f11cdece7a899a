// Two small controls of the attributes window: the attribute tooltip, which explains one attribute
// of one agent (its rank, what lowering or raising it costs and returns, or what it is), and the
// character statistic, one of the character's stats with its label and an explaining tooltip.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Attribute tooltip ----
// Frame styles choose the lines; with none the tip shows the attribute's name and description.
enum : uint32_t {
    GM_TIP_CHAR_ATTRIB_RANK = 0x1000,
    GM_TIP_CHAR_ATTRIB_LOWER = 0x2000,
    GM_TIP_CHAR_ATTRIB_RAISE = 0x4000,
};
constexpr float GM_TIP_CHAR_ATTRIB_WIDTH = 400.0f;
// The create parameter (copied by FrameSetTooltip).
struct GmTipCharAttribParam {
    AgentId agent;
    uint32_t attrib;
};
uint32_t GmTipCharAttribProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tip's coded text for the styles.
void GmTipCharAttribText(AgentId agent, uint32_t attrib, uint32_t styles, TArray<char16_t>* coded);

// ---- Character statistic ----
// Create parameter: const uint32_t* naming the stat.
uint32_t GmCharStatProc(const FrameMsgHdr& hdr, void* data, void* out);
// The tooltip text of a stat's control.
void GmCharStatTipText(uint32_t stat, TArray<char16_t>* coded);
