// The friends list (the game view's "Friends" dialog): the player's own online status over five
// collapsible groups of the friend table: online friends, offline friends, ignored players and two
// lists kept only here. Names are added by typing them into a group's box; each row offers its
// group's actions (whisper, move, remove, rename) through a character action button. The window
// keeps no friend data: it sends requests and follows the friend table's broadcasts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Game/Friend/FriendCli.h"

#include <cstdint>

constexpr uint32_t GM_DLG_FRIENDS = 13;
constexpr uint32_t FRIENDS_GROUPS = 5;
constexpr uint32_t FRIENDS_GROUP_NONE = FRIENDS_GROUPS;
// The box limits: the add-friend box takes names while there are fewer friends than this, the
// ignore box while there are fewer ignored players than its own.
constexpr uint32_t FRIENDS_MAX_FRIENDS = 100;
constexpr uint32_t FRIENDS_MAX_IGNORED = 20;
constexpr uint32_t FRIENDS_OPEN_ALL = 0x1F;

// Group flag bits: double click whispers, the actions a row offers, and the two boxes.
enum : uint32_t {
    FRIENDS_FLAG_WHISPER = 0x01,
    FRIENDS_FLAG_ACTIONS = 0x3F,
    FRIENDS_FLAG_ADD_BOX = 0x40,
    FRIENDS_FLAG_IGNORE_BOX = 0x80,
};
// Row actions (the character action button's entries).
enum : uint32_t {
    FRIENDS_ACTION_WHISPER = 0,
    FRIENDS_ACTION_TO_FRIENDS = 1,
    FRIENDS_ACTION_REMOVE = 2,
    FRIENDS_ACTION_TO_IGNORED = 3,
    FRIENDS_ACTION_REMOVE_IGNORED = 4,
    FRIENDS_ACTION_RENAME = 5,
};

// The group a table entry shows in (FRIENDS_GROUP_NONE: not shown).
uint32_t FriendsGroupOf(const FriendRec& rec);
uint32_t FriendsGroupFlags(uint32_t group);
uint32_t FriendsGroupHeaderText(uint32_t group);
// The own-status list: the status an index sends, and the index a status selects
// (CTL_DROPLIST_INDEX_NULL for a status outside 0..3).
uint32_t FriendsStatusOfIndex(uint32_t index);
uint32_t FriendsIndexOfStatus(uint32_t status);
// The name line of a row: text 489 {name, character name} or 8 {name}, with the map's text 2067
// appended where the group shows it and the map id names a map.
const char16_t* FriendsRowName(TArray<char16_t>* buffer, const FriendRec& rec, uint32_t group);
// The group open mask, kept for the whole run.
uint32_t FriendsGetOpenMask();
void FriendsSetOpenMask(uint32_t mask);

// ---- Frames ----
// The dialog's children.
enum : uint32_t {
    FRIENDS_CHILD_LIST = 0,
    FRIENDS_CHILD_REAUTH = 1,
};
// The list: child 0 the scroll view; page items 1 the status row, 2..6 the groups.
constexpr uint32_t FRIENDS_LIST_VIEW = 0;
constexpr uint32_t FRIENDS_ITEM_STATUS = 1;
constexpr uint32_t FRIENDS_ITEM_GROUP0 = 2;
// A group's frame list items, and the rename dialog beside it.
enum : uint32_t {
    FRIENDS_GROUP_LIST = 0,
    FRIENDS_GROUP_ADD_BOX = 1,
    FRIENDS_GROUP_IGNORE_BOX = 2,
    FRIENDS_GROUP_ROWS = 3,
    FRIENDS_GROUP_HEADER = 4,
    FRIENDS_GROUP_RENAME = 5,
};
enum : uint32_t {
    FRIENDS_GROUP_MSG_ADD = 86,       // data: const FriendRec*
    FRIENDS_GROUP_MSG_ENABLE = 87,    // data: flag
    FRIENDS_GROUP_MSG_REMOVE = 88,    // data: the table index
    FRIENDS_GROUP_MSG_REENABLE = 89,  // data: clear flag
};
// A row's children.
enum : uint32_t {
    FRIENDS_ROW_ACTION = 0,
    FRIENDS_ROW_NAME = 1,
    FRIENDS_ROW_STATUS = 2,
};
// The rename dialog's children.
enum : uint32_t {
    FRIENDS_RENAME_OK = 0,
    FRIENDS_RENAME_CANCEL = 1,
    FRIENDS_RENAME_LABEL = 2,
    FRIENDS_RENAME_CURRENT = 3,
    FRIENDS_RENAME_LABEL_NEW = 4,
    FRIENDS_RENAME_BOX = 5,
    FRIENDS_RENAME_ERROR = 6,
};
constexpr uint32_t FRIENDS_NOTIFY_ADD_NAME = 7;    // a group's typed name (data: const char16_t*)
constexpr uint32_t FRIENDS_ROW_NOTIFY_ACTION = 7;  // a row's chosen action (data: the action)

// The row's create parameter.
struct FriendsRowParam {
    const FriendRec* record;
    uint32_t group;
};

uint32_t FriendsProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FriendsListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FriendsStatusRowProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FriendsGroupProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FriendRowProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FriendRenameProc(const FrameMsgHdr& hdr, void* data, void* out);

// What tests and the view read: a list's group frame, a group's rows list, the row of an entry.
HFrame FriendsListGetGroup(HFrame list, uint32_t group);
HFrame FriendsGroupGetItem(HFrame group, uint32_t item);
HFrame FriendsGroupGetRow(HFrame group, uint32_t friendId);

// Registers the dialog with the game view.
void FriendsUiRegister();
