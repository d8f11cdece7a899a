// Notifications about other players (friends and guild members) coming online or going offline.
// Events about one character of one kind within two seconds become one notification, which is
// dispatched when its two seconds have run out (the timer is never restarted by a later event).
#pragma once

#include <cstdint>

enum : uint32_t {
    PERSON_NOTIFICATION_OFFLINE = 0,
    PERSON_NOTIFICATION_ONLINE = 1,
    NOTIFICATION_TYPES = 2,
};
constexpr float PERSON_DISPATCH_SECONDS = 2.0f;

void PersonContextCreate();
// Frees every pending notification without dispatching it.
void PersonContextReset();
void PersonContextDestroy();
bool PersonContextExists();
// A null or empty character name is refused (logged); a null friend or member name counts as empty.
void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyGuildMemberOffline(const char16_t* memberName, const char16_t* characterName);
void PersonNotifyGuildMemberOnline(const char16_t* memberName, const char16_t* characterName);
void PersonUpdate(float elapsedSeconds);

// What a pending notification holds, oldest first (for the game view's and the tests' eyes).
struct PersonPending {
    uint32_t type;
    float secondsUntilDispatch;
    const char16_t* characterName;
    const char16_t* friendName;       // empty when not given
    const char16_t* guildMemberName;  // empty when not given
};
uint32_t PersonGetPendingCount();
bool PersonGetPending(uint32_t index, PersonPending* out);
// Dispatched notifications go here (null: nothing); dispatch itself outputs nothing.
void PersonSetDispatchHook(void (*hook)(const PersonPending& notification));
