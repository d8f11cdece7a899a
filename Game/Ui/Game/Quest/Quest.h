// The quest log (a floating dialog of the game view: the character's quests and the current map's
// objectives in collapsible groups, with the selected entry's page) and the task tracker (the small
// heads-up panel that keeps the current goal in view). Both read the character client and follow
// its challenge and objective notices; selecting an entry makes it the active quest on the server.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Tags ----
enum : uint32_t {
    QUEST_TYPE_CHALLENGE = 0,  // a quest of the character's table; id = the quest id
    QUEST_TYPE_MISSION = 1,    // the current map's objectives; id -1
    QUEST_TYPE_NONE = 2,       // nothing; id -1
};
struct QuestTag {
    uint32_t type;
    uint32_t id;
};
constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, 0xFFFFFFFF};
constexpr QuestTag QUEST_TAG_MISSION = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
// Entry child codes inside a group: 0 the objectives, quest id + this for a quest. Quest ids from
// here on have no code: such a quest is never listed.
constexpr uint32_t QUEST_ITEM_CODE_CHALLENGE_FIRST = 0x80000000;
constexpr uint32_t QUEST_MAX_CHALLENGE_ID = 0x7FFFFFFF;

// ---- Groups ----
enum : uint32_t {
    QUEST_SORT_MISSION = 0,   // the objectives and quests with flag 0x10
    QUEST_SORT_PRIMARY = 1,   // quests with flag 0x20
    QUEST_SORT_CATEGORY = 2,  // quests with flag 0x40, by category
    QUEST_SORT_OTHER = 3,     // the rest, by category
};
enum : uint32_t {
    QUEST_FLAG_NAME_MARKED = 0x2,
    QUEST_FLAG_GUIDE = 0x4,
    QUEST_FLAG_NO_ABANDON = 0x8,
    QUEST_FLAG_MISSION = 0x10,
    QUEST_FLAG_PRIMARY = 0x20,
    QUEST_FLAG_CATEGORY = 0x40,
};
uint32_t QuestSortCode(uint32_t flags);
// The expanded state of a group title, kept while the program runs (new titles start expanded).
bool QuestGroupIsExpanded(const char16_t* codedTitle);
void QuestGroupSetExpanded(const char16_t* codedTitle, bool expanded);
// Forgets what the quest log keeps while the program runs: the group states and the one log line
// about quest ids without an entry.
void QuestLogStateReset();

// ---- Steps ----
// A step of a decoded steps text: "{s}" opens an open step, "{sc}" a completed one, and the step
// runs to the next "{". Text outside steps and empty steps give nothing; at most QUEST_MAX_STEPS.
struct QuestStep {
    uint32_t start;   // in characters from the text's start
    uint32_t length;  // never 0
    bool completed;
};
constexpr uint32_t QUEST_MAX_STEPS = 64;
void QuestStepSplit(const char16_t* text, uint32_t length, TArray<QuestStep>* steps);
// The coded text that shows a step's characters as they are.
void QuestStepEncode(const char16_t* text, const QuestStep& step, TArray<char16_t>* coded);

// ---- The quest log ----
enum : uint32_t {
    QUEST_LOG_CHILD_ABANDON = 0,
    QUEST_LOG_CHILD_CONFIRM = 1,
    QUEST_LOG_CHILD_LIST = 3,
    QUEST_LOG_CHILD_TITLE = 4,
    QUEST_LOG_CHILD_DETAILS_TITLE = 5,
    QUEST_LOG_CHILD_DETAILS = 6,
};
enum : uint32_t {
    QUEST_LIST_MSG_ADD = 86,           // data: const QuestTag*
    QUEST_LIST_MSG_GET_SELECTED = 87,  // out: QuestTag*
    QUEST_LIST_MSG_REMOVE = 88,        // data: const QuestTag*
    QUEST_LIST_MSG_SELECT = 89,        // data: const QuestTag*
};
enum : uint32_t {
    QUEST_GROUP_MSG_CLEAR_SELECTION = 86,
    QUEST_GROUP_MSG_SELECT_FIRST = 87,
    QUEST_GROUP_MSG_ADD = 88,        // data: const QuestTag*
    QUEST_GROUP_MSG_IS_EMPTY = 89,   // out: uint32_t*
    QUEST_GROUP_MSG_TITLE = 90,      // out: TArray<char16_t>* decoded title
    QUEST_GROUP_MSG_SELECTED = 91,   // out: QuestTag*
    QUEST_GROUP_MSG_SORT_CODE = 92,  // out: uint32_t*
    QUEST_GROUP_MSG_REMOVE = 93,     // data: const QuestTag*
    QUEST_GROUP_MSG_SELECT = 94,     // data: const QuestTag*
};
enum : uint32_t {
    QUEST_ENTRY_MSG_UNSELECTED = 86,
    QUEST_ENTRY_MSG_SELECTED = 87,
    QUEST_ENTRY_MSG_IS_GUIDE = 88,  // out: uint32_t*
    QUEST_ENTRY_MSG_NAME = 89,      // out: TArray<char16_t>* decoded name
    QUEST_ENTRY_MSG_TAG = 90,       // out: QuestTag*
    QUEST_ENTRY_MSG_REFRESH = 91,
    QUEST_ENTRY_MSG_CODED_NAME = 92,  // out: TArray<char16_t>*
    QUEST_ENTRY_MSG_GUIDE = 93,       // out: uint32_t*
};
constexpr uint32_t QUEST_PAGE_MSG_TAG = 86;         // out: QuestTag*
constexpr uint32_t QUEST_TASK_MSG_COMPLETED = 86;   // data: flag
constexpr uint32_t QUEST_TASK_MSG_TEXT = 87;        // data: coded text
constexpr uint32_t QUEST_CONFIRM_MSG_GET_TAG = 96;  // out: QuestTag*
constexpr uint32_t QUEST_CONFIRM_MSG_SET_TAG = 97;  // data: const QuestTag*
constexpr uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
enum : uint32_t {
    QUEST_PAGE_CHILD_STEPS = 0,
    QUEST_PAGE_CHILD_DESCRIPTION = 1,
    QUEST_PAGE_CHILD_LOCATION = 2,
};
struct QuestTaskParam {
    const char16_t* codedText;
    uint32_t completed;
};
struct QuestGroupParam {
    const char16_t* codedTitle;
    uint32_t sortCode;
};

uint32_t QuestLogProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestLogConfirmProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestEntryGroupProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestChallengeEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestMissionEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestChallengePageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestMissionPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestTaskProc(const FrameMsgHdr& hdr, void* data, void* out);

// The list frame (the selectable frame list of groups) inside the dialog's scrolled view.
HFrame QuestLogGetList(HFrame dialog);
// The group frame list of a quest list, and the entry list of a group.
HFrame QuestListGetGroups(HFrame list);
HFrame QuestGroupGetEntries(HFrame group);
// The page the detail view shows, 0 for none.
HFrame QuestLogGetPage(HFrame dialog);

// ---- The task tracker ----
enum : uint32_t {
    QUEST_TRACKER_CHILD_PANEL = 0,
    QUEST_TRACKER_CHILD_HINT = 1000,
};
enum : uint32_t {
    QUEST_PANEL_CHILD_IMAGE = 0,
    QUEST_PANEL_CHILD_LABEL = 1,
};
constexpr uint32_t QUEST_TRACKER_PREF_PANEL = 36;
constexpr uint32_t QUEST_TRACKER_PREF_HINT = 14;
constexpr uint32_t QUEST_TRACKER_DEFAULT_IMAGE = 164483;
// Quests past this id are not tracked.
constexpr uint32_t QUEST_TRACKER_MAX_QUEST = 1452;
uint32_t QuestTaskTrackerProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t QuestTaskTrackerPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
struct QuestTrackerPick {
    uint32_t quest;      // 0xFFFFFFFF none
    uint32_t objective;  // 0xFFFFFFFF none
};
QuestTrackerPick QuestTaskTrackerPick(uint32_t position);
// What a panel shows: its quest and objective, and the image file it last set (0: hidden).
struct QuestTrackerState {
    uint32_t quest;
    uint32_t objective;
    uint32_t imageFile;
    bool imageLeft;
};
bool QuestTaskTrackerGetState(HFrame panel, QuestTrackerState* out);
