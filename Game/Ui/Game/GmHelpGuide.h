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

// ---- The window ----
// The dialog (row "HelpGuide"): the search box and button over a scrolling page of link groups.
uint32_t HelpGuideProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t HelpGuidePageProc(const FrameMsgHdr& hdr, void* data, void* out);
// One group of links; create parameter: the group type (below) in place of the pointer.
uint32_t HelpEntryGroupProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    HELP_GUIDE_CHILD_SEARCH = 0,
    HELP_GUIDE_CHILD_EDIT = 1,
    HELP_GUIDE_CHILD_DIVIDER = 2,
    HELP_GUIDE_CHILD_VIEW = 3,
};
enum : uint32_t {
    HELP_GUIDE_PAGE_CHILD_GENERAL = 0,  // list of the general group
    HELP_GUIDE_PAGE_CHILD_GROUPS = 1,   // list of the other groups, with headers
    HELP_GUIDE_PAGE_CHILD_GENERAL_TEXT = 2,
    HELP_GUIDE_PAGE_CHILD_GROUPS_TEXT = 3,
};
enum : uint32_t {
    HELP_ENTRY_GROUP_CHILD_HEADER = 0,
    HELP_ENTRY_GROUP_CHILD_LIST = 1,
};
enum : uint32_t {
    HELP_GROUP_QUESTS = 0,
    HELP_GROUP_GUILDS = 1,
    HELP_GROUP_RECENT_MISSIONS = 2,
    HELP_GROUP_RECENT_SKILLS = 3,
    HELP_GROUP_CHARACTER = 4,
    HELP_GROUP_GENERAL = 5,
};
// A group's query: out word 1 while one of its links has a page.
constexpr uint32_t HELP_ENTRY_GROUP_MSG_HAS_PAGES = 86;
constexpr uint32_t HELP_GUIDE_SEARCH_URL_CHARS = 256;
constexpr uint32_t HELP_GROUP_RECENT_SKILLS_SHOWN = 10;

// The text naming a map's kind in a mission link: by the map's type column and the kind (0
// outpost, 1 explorable); a pair without its own text logs (naming the map) and reads text 3.
uint32_t HelpGuideMissionKindText(uint32_t mapId, uint32_t mapType, uint32_t mapKind);
// Whether a group type's list is open (shared by every help guide while the class lives).
bool HelpGuideGroupIsOpen(uint32_t groupType);
