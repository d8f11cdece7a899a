// The skill tooltip: a skill's name, a row of its costs and times, and its description at a rank,
// optionally with the hint that toggles a hero's use of the skill. Any frame gets it through the
// frame system's tooltip call with GmTipSkillProc and a TipSkillMsgCreate record.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

struct TipSkillMsgCreate {
    enum : uint32_t {
        FLAG_SHOW_DISABLE_AI_HINT = 0x1,
        FLAG_SHOW_ENABLE_AI_HINT = 0x2,
    };
    enum : uint32_t {
        POWER_AGENT = 0,  // the rank from the agent's attributes or titles
        POWER_RANGE = 1,  // the rank range
        POWER_FIXED = 2,  // the fixed rank
    };
    uint32_t skillId;
    uint32_t tipSkillFlags;
    uint32_t powerType;
    uint32_t agentId;
    uint32_t rank;
};
static_assert(sizeof(TipSkillMsgCreate) == 20);

constexpr uint32_t GM_TIP_SKILL_CHILD_DESCRIPTION = 11;
constexpr uint32_t GM_TIP_SKILL_CHILD_NAME = 12;
constexpr uint32_t GM_TIP_SKILL_STAT_WIDTH = 35;
// The key action whose key the hero hints name.
constexpr uint32_t GM_TIP_SKILL_HINT_KEY_ACTION = 208;
constexpr uint32_t GM_TIP_SKILL_TEXT_DISABLE_AI = 0xD4F3;
constexpr uint32_t GM_TIP_SKILL_TEXT_ENABLE_AI = 0xDD68;

// The stat items a skill shows, in creation order (stat types; count returned).
uint32_t GmTipSkillStatTypes(uint32_t skillId, uint32_t out[7]);

uint32_t GmTipSkillProc(const FrameMsgHdr& hdr, void* data, void* out);
