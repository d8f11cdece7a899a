// The skill list: a set of skills chosen by its owner window, grouped under collapsible headings
// by one of eight sort methods, drawn as large icons, small icons or rows, with one selected entry
// shown on a skill card, entries dragged out as skills, and a bar with the sort-method and
// view-mode buttons (and the deck button on sealed-deck maps) beside a caption. The sort method
// and view mode are account preferences, so every list follows a change at once.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// What the owner adds: flags 0x1 greyed (unavailable), 0x2 and 0x4 the two reasons (texts 903 and
// 904) shown beside the name; the skill card gets flags & 7.
struct SkillListEntryRecord {
    uint32_t skillId;
    uint32_t flags;
};

constexpr uint32_t SKILL_LIST_SORT_METHODS = 8;
constexpr uint32_t SKILL_LIST_VIEW_MODES = 3;  // 3 itself: nothing drawn yet
constexpr uint32_t GM_CTL_SK_LIST_STYLE_NO_CARD = 0x1000;
constexpr uint32_t GM_CTL_SK_LIST_PREF_FILTER_RARITY = 16;
constexpr uint32_t GM_CTL_SK_LIST_PREF_SORT = 17;
constexpr uint32_t GM_CTL_SK_LIST_PREF_VIEW = 18;
constexpr uint32_t GM_CTL_SK_LIST_PREF_REFRESH_FLAG = 53;

enum : uint32_t {
    GM_CTL_SK_LIST_MSG_CLEAR = 86,
    GM_CTL_SK_LIST_MSG_ADD = 87,            // const SkillListEntryRecord*
    GM_CTL_SK_LIST_MSG_REMOVE = 88,         // skill id: one copy, the last
    GM_CTL_SK_LIST_MSG_IS_EMPTY = 89,       // out uint32_t
    GM_CTL_SK_LIST_MSG_GET_SELECTION = 90,  // out SkillListEntryRecord, zeroed for none
    GM_CTL_SK_LIST_MSG_COPY_COUNT = 91,     // skill id, out uint32_t
    GM_CTL_SK_LIST_MSG_SELECT = 92,         // skill id
    GM_CTL_SK_LIST_MSG_AGENT = 93,          // agent id
    GM_CTL_SK_LIST_MSG_REFRESH = 94,        // refresh options
    GM_CTL_SK_LIST_MSG_PREF_TYPE = 95,      // preference type (GM_CTL_SKILL_LIST_PREF_TYPES: all open)
    GM_CTL_SK_LIST_MSG_CAPTION = 96,        // coded text
};
// To the owner: 7 and 8 a dragged entry's image size and permission queries (out float[2] and
// out uint32_t), 9 an entry chosen (const SkillListEntryRecord*; zeroed while none is).
enum : uint32_t {
    GM_CTL_SK_LIST_NOTIFY_DRAG_SIZE = 7,
    GM_CTL_SK_LIST_NOTIFY_DRAG_ALLOWED = 8,
    GM_CTL_SK_LIST_NOTIFY_SELECTION = 9,
};
enum : uint32_t {
    GM_CTL_SK_LIST_CHILD_VIEW = 0,
    GM_CTL_SK_LIST_CHILD_DECK = 1,
    GM_CTL_SK_LIST_CHILD_SORT = 2,
    GM_CTL_SK_LIST_CHILD_VIEW_MODE = 3,
    GM_CTL_SK_LIST_CHILD_CARD = 4,
    GM_CTL_SK_LIST_CHILD_CAPTION = 5,
};
uint32_t GmCtlSkListProc(const FrameMsgHdr& hdr, void* data, void* out);
// The frame list inside the view that holds the groups (item code = group key).
HFrame GmCtlSkListGetGroups(HFrame list);

// ---- Sort methods ----
// Where a skill goes under a sort method: its group's key and sort code, and the heading.
struct GmCtlSkListGroupOf {
    uint32_t key;
    uint32_t sortCode;
};
GmCtlSkListGroupOf GmCtlSkListGroupFor(uint32_t sortMethod, uint32_t skillId, AgentId agent);
// The group's heading as a coded text (null: none).
CodedString GmCtlSkListHeading(uint32_t sortMethod, uint32_t skillId, AgentId agent);

// ---- Groups and entries ----
struct GmCtlSkListGroupCreate {
    uint32_t sortCode;
    const char16_t* heading;                    // coded, or null for no heading
    int32_t (*entryOrder)(HFrame a, HFrame b);  // above zero when a comes after b
};
uint32_t GmCtlSkListGroupProc(const FrameMsgHdr& hdr, void* data, void* out);
// While held, groups whose entries' names arrive put them in order once, when the last hold ends
// (a regroup adds every entry anew; sorting after each name would cost the square of the count).
void GmCtlSkListGroupHoldSort(bool hold);
uint32_t GmCtlSkListEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
// The entry's decoded name as the entry holds it (empty before it arrives), read in place: the
// entry order compares names thousands of times in one sort, and a copy per comparison would
// cost more than the sort.
const char16_t* GmCtlSkListEntryName(HFrame entry);
// A regroup re-adds entries whose names it already holds: while a name is offered, the next entry
// made for that skill takes it as if its decode had just finished, instead of decoding the skill's
// name text again (null: nothing offered).
void GmCtlSkListEntryOfferName(uint32_t skillId, const char16_t* name);
enum : uint32_t {
    GM_CTL_SK_GROUP_MSG_CLEAR_SELECTION = 86,
    GM_CTL_SK_GROUP_MSG_SELECT_FIRST = 87,
    GM_CTL_SK_GROUP_MSG_ADD = 88,
    GM_CTL_SK_GROUP_MSG_REMOVE = 89,
    GM_CTL_SK_GROUP_MSG_IS_EMPTY = 90,
    GM_CTL_SK_GROUP_MSG_GET_HEADING = 91,  // out TArray<char16_t>
    GM_CTL_SK_GROUP_MSG_GET_SELECTION = 92,
    GM_CTL_SK_GROUP_MSG_COPY_COUNT = 93,
    GM_CTL_SK_GROUP_MSG_GET_ENTRIES = 94,  // out TArray<SkillListEntryRecord>
    GM_CTL_SK_GROUP_MSG_GET_SORT_CODE = 95,
    GM_CTL_SK_GROUP_MSG_SELECT = 96,
    GM_CTL_SK_GROUP_MSG_AGENT = 97,
    GM_CTL_SK_GROUP_MSG_VIEW_MODE = 98,
    GM_CTL_SK_GROUP_MSG_OPEN = 99,
};
enum : uint32_t {
    GM_CTL_SK_GROUP_CHILD_HEADING = 0,
    GM_CTL_SK_GROUP_CHILD_ENTRIES = 1,
};
enum : uint32_t {
    GM_CTL_SK_ENTRY_MSG_DESELECT = 86,
    GM_CTL_SK_ENTRY_MSG_SELECT = 87,
    GM_CTL_SK_ENTRY_MSG_GET_NAME = 88,  // out TArray<char16_t>
    GM_CTL_SK_ENTRY_MSG_GET_RECORD = 89,
    GM_CTL_SK_ENTRY_MSG_AGENT = 90,
    GM_CTL_SK_ENTRY_MSG_VIEW_MODE = 91,
};
enum : uint32_t {
    GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT = 0,
    GM_CTL_SK_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SK_ENTRY_CHILD_COST = 2,
    GM_CTL_SK_ENTRY_CHILD_ACTIVATION = 3,
    GM_CTL_SK_ENTRY_CHILD_RECHARGE = 4,
    GM_CTL_SK_ENTRY_CHILD_EXTRA = 5,
    GM_CTL_SK_ENTRY_CHILD_NAME = 6,
    GM_CTL_SK_ENTRY_CHILD_REASON = 7,
};
// An entry's size in a view mode (the row's width is the available one).
Vec2 GmCtlSkListEntrySize(uint32_t viewMode, float availableWidth);
// The grid of icon modes: items per row and the margin on each side.
struct GmCtlSkListGrid {
    uint32_t perRow;
    float margin;
    uint32_t rows;
};
GmCtlSkListGrid GmCtlSkListGridFor(float width, float cellWidth, uint32_t count);

// ---- Menu buttons ----
struct GmCtlSkListMenuItem {
    uint32_t value;
    uint32_t icon;
    TextId label;
    TextId tip;
};
// The items of a menu mode (1 rarity, 2 two-way, 3 sort, 4 view, 5 deck), in menu order.
const GmCtlSkListMenuItem* GmCtlSkListMenuItems(uint32_t menuMode, uint32_t* count);
// The icon sheet's image of an icon (0..16).
uint32_t GmCtlSkListMenuIconImage(uint32_t icon);
enum : uint32_t {
    GM_CTL_SK_MENU_MSG_RARITY = 86,
    GM_CTL_SK_MENU_MSG_TWO_WAY = 87,
    GM_CTL_SK_MENU_MSG_SORT = 88,
    GM_CTL_SK_MENU_MSG_VIEW = 89,
    GM_CTL_SK_MENU_MSG_DECK = 90,
};
uint32_t GmCtlSkListMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
// The menu's icon, both on its button and beside each entry: a drop-menu button (create parameter:
// the icon 0..16) that draws the menu art's background, icon and highlight by the draw kind.
uint32_t GmCtlSkListMenuItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// The menu art: the button backgrounds, the icon sheet and the highlight.
enum : uint32_t {
    GM_CTL_SK_MENU_BACKGROUND_ART = 157938,
    GM_CTL_SK_MENU_ICON_ART = 157939,
    GM_CTL_SK_MENU_HIGHLIGHT_ART = 157940,
};
// The icon sheet's image of an icon in a draw kind (4 pressed, 5 resting), enabled or not.
uint32_t GmCtlSkListMenuDrawnIcon(uint32_t icon, uint32_t kind, bool enabled);
// The menu button's chosen value and mode (for the owner's tests and tools).
uint32_t GmCtlSkListMenuButtonValue(HFrame button);

// The deck button's broadcast.
struct GmSealedDeckCommand {
    uint32_t seed;
    uint32_t count;
    uint32_t cards[5];
    uint32_t value;
};
static_assert(sizeof(GmSealedDeckCommand) == 32);
