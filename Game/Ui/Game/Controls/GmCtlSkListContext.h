// Which groups of the skill lists stand open, per character (the controlled one and each of its
// heroes), kind of list, sort method and group. Every list of one character, kind and sort method
// shares the states: a heading toggled in one opens or closes the group in all of them. Lists of
// kind 1 sorted by attribute also follow the character's ranks: a rank gained opens the
// attribute's group, the last one lost closes it. Nothing is stored between sessions.
#pragma once

#include "Engine/Agent/Agent.h"

#include <cstdint>

constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPES = 5;  // 5 itself: every group open, nothing kept

namespace SkillListContext {

constexpr uint32_t SKILL_LIST_USERS = 39;

// The record of UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED.
struct GroupState {
    AgentId agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    uint32_t open;
};

// The state a group starts in: closed for the attribute groups of kind 1 sorted by attribute.
bool DefaultState(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
bool GetState(AgentId agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
// Flips a group's state; only for the controlled character or one of its heroes.
void Toggle(AgentId agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
// Follows one attribute of a character: its group opens with a first rank and closes without one.
void AttributeChanged(AgentId agent, uint32_t attribute);
void RefreshAgent(AgentId agent);
// The controlled character and every hero of the player.
void RefreshAll();
// Forgets every state (the game interface ends).
void Clear();

}  // namespace SkillListContext
