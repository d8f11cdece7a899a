// Stateless helpers that every window showing a skill uses: the coded text of a skill's
// description (type label, description with its rank-scaled numbers, attribute or title line),
// the rank of the skill's attribute or title for an agent, whether a skill may be used in the
// current map, times in quarter seconds, and using the skill of a hot key on a chosen target.
// Coded strings returned live in the text module's scratch buffers.
#pragma once

#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

constexpr uint32_t SKILLFLAG_TOUCH = 0x2;
constexpr uint32_t SKILLFLAG_ELITE = 0x4;
constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;
// Flag preference: skill texts in their concise form.
constexpr uint32_t GM_SK_PREF_CONCISE = 50;
// Value preference: the sealed deck in force (0 = none).
constexpr uint32_t GM_SK_PREF_SEALED_DECK = 33;

TextId GmSkGetTypeTextId(uint32_t skillId, bool omitVariants);
CodedString GmSkGetTypeText(uint32_t skillId);
CodedString GmSkGetAttributeName(uint32_t skillId);
float GmSkGetTimeSeconds(uint32_t skillId);
CodedString GmSkFormatQuarterSeconds(float seconds);
CodedString GmSkBuildDescription(uint32_t skillId, uint32_t rankFrom, uint32_t rankTo, bool concise);
CodedString GmSkGetDescriptionRange(uint32_t skillId);
CodedString GmSkGetDescriptionRangeEx(uint32_t skillId, bool concise);
CodedString GmSkGetDescriptionAtRank(uint32_t skillId, uint32_t rank);
uint32_t GmSkGetAttributeRank(uint32_t skillId, AgentId agent);
// The rank a title's tier gives: tier value x 30 / scale, at most 15; 0 (logged) for a record
// that cannot be ranked.
uint32_t GmSkTitleRank(uint32_t scale, uint32_t tierIndex, uint32_t tierCount, uint32_t tierFlags,
                       uint32_t tierValue);
uint32_t GmSkCanUseInMap(uint32_t skillId);
uint32_t GmSkUseHotKey(AgentId agent, uint32_t hotKey);

// What the helpers ask of the chat window and the agent view's selection; by default those answer,
// tests put their own answers in place. Null members answer false.
struct GmSkHooks {
    // Whether a key bound to the call action is held (the chat window answers; false while
    // observing).
    bool (*IsCallKeyDown)();
    // Whether the agent view's auto target is being held (its hold timer runs).
    bool (*IsAutoTargetHeld)();
};
// Installs hooks (null restores the defaults).
void GmSkSetHooks(const GmSkHooks* hooks);
