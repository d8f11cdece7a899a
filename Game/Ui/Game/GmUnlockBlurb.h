// The unlock blurb: the transient panel that tells the player that a hero, an item, a map or a
// skill was unlocked for the account. It shows a picture, a title, the name and the description,
// fades in when the game view's blurb queue gives it its turn, stays as long as the description
// takes to read (at least 6 seconds), fades out and adds one line about the unlock to the chat.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_UNLOCK_HERO = 0,   // data: {hero id, a value, two model words} (UI_MSG_ACCOUNT_FLAG_SET)
    GM_UNLOCK_ITEM = 1,   // data: AccountPvpUnlockNotice
    GM_UNLOCK_MAP = 2,    // data: {map id, announce flag} (UI_MSG_LOCATION_BIT)
    GM_UNLOCK_SKILL = 3,  // data: {skill id, ...} (UI_MSG_SKILL_UNLOCKED)
    GM_UNLOCK_TYPES = 4,
};
struct GmUnlockBlurbCreate {
    uint32_t type;
    const void* data;
};
enum : uint32_t {
    GM_UNLOCK_CHILD_ITEM = 0,
    GM_UNLOCK_CHILD_HERO = 1,
    GM_UNLOCK_CHILD_SKILL = 2,
    GM_UNLOCK_CHILD_MAP = 3,
    GM_UNLOCK_CHILD_TITLE = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};
enum : uint32_t {
    GM_UNLOCK_MSG_SECONDS = 120,  // out: float, the display time (0 until known)
};
constexpr float GM_UNLOCK_MIN_SECONDS = 6.0f;
constexpr float GM_UNLOCK_WRAP_WIDTH = 200.0f;
constexpr uint32_t GM_UNLOCK_CHAT_CHANNEL = 10;
uint32_t GmUnlockBlurbProc(const FrameMsgHdr& hdr, void* data, void* out);
// Where the chat lines go (null: the chat client).
void GmUnlockBlurbSetChatHook(void (*add)(uint32_t channel, const char16_t* codedText));
// The hero's model view (null: the character doll; a test stands in for it).
void GmUnlockBlurbSetDollProc(FrameProc proc);
