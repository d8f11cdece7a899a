// The help guide: the wiki search box and the page of link groups (row "HelpGuide" of the game
// view's floating dialogs), and the help context that remembers the recently met missions and
// skills for as long as the game interface runs.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t HELP_GUIDE_RECENT_MISSIONS = 5;
constexpr uint32_t HELP_GUIDE_RECENT_SKILLS = 18;
constexpr uint32_t HELP_ENTRY_GROUP_TYPES = 6;

// The help context lives from the game interface's start to its end.
void HelpGuideContextCreate();
void HelpGuideContextReset();
void HelpGuideContextDestroy();
bool HelpGuideContextExists();
// Puts the mission (map id, kind 0 outpost or 1 explorable) at the front of the recent missions;
// a sixth one drops the oldest. Broadcasts UI_MSG_HELP_RECENT_MISSIONS_CHANGED unless it was
// already at the front.
void HelpGuideAddRecentMission(uint32_t mapId, uint32_t mapKind);
// The same for skills (at most 18), with UI_MSG_HELP_RECENT_SKILLS_CHANGED. Without a context the
// skill is not remembered.
void HelpGuideAddRecentSkill(uint32_t skillId);

struct HelpGuideMission {
    uint32_t mapId;
    uint32_t mapKind;
};
// Newest first; answer how many were written.
uint32_t HelpGuideGetRecentSkills(uint32_t* out, uint32_t capacity);
uint32_t HelpGuideGetRecentMissions(HelpGuideMission* out, uint32_t capacity);
