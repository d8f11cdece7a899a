// The friend client: the player's friend list, kept in one table for the whole program. Friends
// and ignored players are kept by the login server; two further categories live only here. The
// login server's answers and status changes arrive as game-client notifications of event 36
// (38 update, 39 rename, 40 value, 44 status); requests go out through the game client layer.
//
// A notification is not trusted: one shorter than its layout, with a name that is not terminated
// inside its field, that would add an entry without a friend name or past FRIEND_ENTRIES_MAX, or
// that would rename an entry to an empty name or to the name of another entry logs one line and
// changes nothing (a rename answer still reaches the interface).
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Text/Text.h"

#include <cstdint>

constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_CATEGORY_NONE = 0;
constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;
constexpr uint32_t FRIEND_CATEGORY_IGNORED = 2;
constexpr uint32_t FRIEND_STATUSES = 4;
constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;
constexpr uint32_t FRIEND_NAME_CHARS = 20;
// Update errors are chat lines of this channel.
constexpr uint32_t FRIEND_CHAT_CHANNEL = 7;
// The server adds entries one notification at a time; the table stops growing here.
constexpr uint32_t FRIEND_ENTRIES_MAX = 1024;

// Game-client notification codes of event 36 and their fixed payload sizes.
constexpr uint32_t FRIEND_NOTIFY_UPDATE = 38;
constexpr uint32_t FRIEND_NOTIFY_RENAME = 39;
constexpr uint32_t FRIEND_NOTIFY_VALUE = 40;
constexpr uint32_t FRIEND_NOTIFY_STATUS = 44;

struct FriendRec {
    uint32_t category;
    uint32_t status;
    uint8_t accountId[16];  // zero for client-only entries
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t friendId;
    uint32_t value;
    THashLink<FriendRec> friendLink;
    THashLink<FriendRec> characterLink;
    THashLink<FriendRec> guidLink;
};

// ---- Interface message payloads ----
// UI_MSG_FRIEND_ADDED carries the record's address, UI_MSG_FRIEND_REMOVED {friendId}.
struct FriendUiRename {
    const char16_t* name;
    uint32_t error;
};
struct FriendUiChanged {
    const FriendRec* record;
    uint32_t oldCategory;
    uint32_t oldStatus;
};

// ---- Seams to modules that do not exist yet, and to the login server ----
struct FriendHooks {
    // Posts a coded line to the chat log on a channel.
    void (*addMessage)(uint32_t channel, const char16_t* codedText);
    // The text of a login-server error code.
    TextId (*errorTextId)(uint32_t error);
};
// Unset entries do nothing: an update error then posts no chat line (FRIEND_ERROR still goes out).
void FriendSetHooks(const FriendHooks* hooks);

struct FriendRequestOps {
    void (*add)(const char16_t* characterName, const char16_t* friendName, uint32_t category);
    void (*setCategory)(const uint8_t (&accountId)[16], const char16_t* friendName, uint32_t category);
    void (*rename)(const uint8_t (&accountId)[16], const char16_t* newName);
    void (*setPlayerStatus)(uint32_t status);
};
// Requests go to these instead of the game client layer (null: the game client layer).
void FriendSetRequestOps(const FriendRequestOps* ops);

// ---- Requests ----
void FriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendRename(uint32_t friendId, const char16_t* newName);
void FriendChangeCategory(uint32_t friendId, uint32_t category);
void FriendSetPlayerStatus(uint32_t status);

// ---- Queries ----
uint32_t FriendGetPlayerStatus();
const FriendRec* FriendGetByIndex(uint32_t friendId);
// Start with *iterator 0; each call gives the next entry, then null.
const FriendRec* FriendEnum(uint32_t* iterator);
const FriendRec* FriendFindByName(const char16_t* name);
const FriendRec* FriendFindByCharacter(const char16_t* name);
const FriendRec* FriendFindByGuid(const uint8_t (&accountId)[16]);
uint32_t FriendGetCategoryCount(uint32_t category);
bool FriendIsIgnored(const char16_t* characterName);

// ---- Notifications (the data after the posted event's header); false: refused, logged ----
bool FriendOnNotify(uint32_t code, const void* data, uint32_t bytes);

// ---- Life cycle ----
void FriendTableInit();
void FriendStartEvents();
void FriendStopEvents();
void FriendClear();
void FriendTableDestroy();

// Walks the table; false and the broken rule when an invariant does not hold.
bool FriendCheckInvariants(const char** reason);
