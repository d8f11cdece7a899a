// The fixed character rules shared with the screens: the packed appearance word, attribute point
// costs, the experience each skill point needs and the price steps of the skill-learning service.
// Pure arithmetic over constant tables.
#pragma once

#include "Game/Const/Const.h"

#include <cstdint>

constexpr uint32_t CHAR_APPEARANCE_FACE = 0;
constexpr uint32_t CHAR_APPEARANCE_HAIR_COLOR = 1;
constexpr uint32_t CHAR_APPEARANCE_HAIR_STYLE = 2;
constexpr uint32_t CHAR_APPEARANCE_PROFESSION = 3;
constexpr uint32_t CHAR_APPEARANCE_RACE = 4;
constexpr uint32_t CHAR_APPEARANCE_HEIGHT = 5;
constexpr uint32_t CHAR_APPEARANCE_SEX = 6;
constexpr uint32_t CHAR_APPEARANCE_SKIN_COLOR = 7;
constexpr uint32_t CHAR_APPEARANCE_RACES = 3;

// The value cut to the slot's width and shifted into place; callers OR the eight results.
uint32_t CharDataAppearanceSet(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceGet(uint32_t slot, uint32_t appearance);

// The cost of the step that reached level (0 for level 0); levels run 0 to 12.
int32_t CharDataAttribPointsForLevel(uint32_t level);
// The cost of the next step; -1 at the top level.
int32_t CharDataAttribPointsForNextLevel(uint32_t level);

// The experience the n-th skill point needs, saturated at 0xFFFFFFFF.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t n);
// The requirements of the skill-point count an experience total has reached and of the next.
void CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t* current, uint32_t* next);

// The price of the index-th skill (indices above 20 cost as 20), from the reduced list when set.
uint32_t CharDataSkillGetPrice(uint32_t index, uint32_t reduced);

// Registers the character client context's creator and destroyer in its property-context slot.
void CharCliRegisterContext();
