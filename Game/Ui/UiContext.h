// The interface's per-login context: the logged-in account's key and the play-time clock. It owns
// the district counts cache and the game view's context, which follow the account.
#pragma once

#include <cstdint>

struct UiContext {
    uint8_t accountKey[16];  // zero before any login
    uint32_t playStart;      // minutes since 2001 when the key last changed or the context was made
    uint32_t lastReminder;   // the same clock at the last play-time reminder
};

void UiContextCreate();
void UiContextDestroy();
// A new account key empties the account's caches and restarts the play-time clock; the same key
// changes nothing.
void UiContextSetAccount(const uint8_t (&key)[16]);
UiContext* UiContextGet();
bool UiContextExists();
