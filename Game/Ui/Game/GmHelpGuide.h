// The help guide's list of recently met skills, as far as the head-up display feeds it. Until the
// guide's window is built, the list only keeps its order here.
#pragma once

#include <cstdint>

constexpr uint32_t HELP_GUIDE_RECENT_SKILLS = 16;

// Puts the skill at the front of the recent skills (moving it there when it is already listed).
void HelpGuideAddRecentSkill(uint32_t skillId);
// The recent skills, newest first; answers how many were written.
uint32_t HelpGuideGetRecentSkills(uint32_t* out, uint32_t capacity);
void HelpGuideClearRecentSkills();
