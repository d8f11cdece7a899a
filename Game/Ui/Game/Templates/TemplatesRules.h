// The rules every template window shares: how an agent's current build becomes skill template
// data, whether a skill or equipment template may be applied to an agent (and why not), how it is
// applied, and the texts that name a template type or explain a refusal.
//
// A template can be applied to the controlled character or to one of the player's heroes. Skills
// are applied through the character client (secondary profession, attributes, skill bar, in that
// order); equipment through the item client's PvP item requests, one per entry.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Game/Account/AccountCli.h"

#include <cstdint>

// Why a template cannot be applied (a bit set).
constexpr uint32_t TEMPLATES_APPLY_NOT_HERE = 0x01;   // observing, or not in an outpost
constexpr uint32_t TEMPLATES_APPLY_SECONDARY = 0x02;  // the secondary is not open to the agent
constexpr uint32_t TEMPLATES_APPLY_CHAPTER = 0x04;    // its chapter is missing from the combined access
constexpr uint32_t TEMPLATES_APPLY_CHAPTER_B = 0x08;  // its chapter is missing from the second access
constexpr uint32_t TEMPLATES_APPLY_PRIMARY = 0x10;    // a profession differs from the agent's primary
constexpr uint32_t TEMPLATES_APPLY_EXPLAINED = 0x1E;  // the reasons a text can explain
constexpr uint32_t TEMPLATES_PROFESSION_ANY = 11;

// The skill ids a template stores for a bar's skill: 3068 as 411, a skill with a related form
// (row flag 0x400000) as that form.
constexpr uint32_t TEMPLATES_SKILL_SEALED = 3068;
constexpr uint32_t TEMPLATES_SKILL_STORED_SEALED = 411;
constexpr uint32_t TEMPLATES_SKILL_FLAG_RELATED = 0x400000;
uint32_t TemplatesSkillStoredId(uint32_t skill);

// Texts.
constexpr uint32_t TEMPLATES_TEXT_PRIMARY = 47356;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER_BOTH = 47353;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER = 47354;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER_B = 47355;
constexpr uint32_t TEMPLATES_TEXT_SECONDARY = 47352;
constexpr uint32_t TEMPLATES_TEXT_TYPE_SKILLS = 54246;
constexpr uint32_t TEMPLATES_TEXT_TYPE_EQUIPMENT = 54245;

// The agent's build: professions, the attributes it has ranks in, the bar's skills as a template
// stores them, and the secondary profession only when something uses it. Attributes past what a
// template holds are left out (logged once).
void TemplatesGetAgentSkillData(AgentId agent, AccountTemplateDataSkill* data);
// The tests report through flags (may be null); true when no flag is set. Equipment is also
// refused without a flag for the controlled character while its summary bit 11 is clear.
bool TemplatesSkillsCanApply(AgentId agent, const AccountTemplateDataSkill& data, uint32_t* flags);
bool TemplatesEquipmentCanApply(AgentId agent, const AccountTemplateDataEquip& data, uint32_t* flags,
                                uint32_t* profession);
// Applies; the can-apply test must pass (asserted).
void TemplatesSkillsApply(AgentId agent, const AccountTemplateDataSkill& data);
void TemplatesEquipmentApply(AgentId agent, const AccountTemplateDataEquip& data);
// The coded text that explains a refusal; false (text empty) for flags that name no reason a
// text explains (TEMPLATES_APPLY_EXPLAINED).
bool TemplatesGetApplyErrorText(AgentId agent, uint32_t flags, uint32_t primary, uint32_t secondary,
                                TArray<char16_t>* text);
// The coded name of a template type of a store.
const char16_t* TemplatesGetTypeName(uint32_t store, uint32_t type, TArray<char16_t>* text);
