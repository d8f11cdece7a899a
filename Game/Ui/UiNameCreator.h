// The name entry: an edit field for a character name, guild name or guild tag that checks the text
// against the name rules after every change and tells its parent whether the name is acceptable.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    NAME_CREATOR_CHAR_NAME = 0,
    NAME_CREATOR_GUILD_NAME = 1,
    NAME_CREATOR_GUILD_TAG = 2,
    NAME_CREATOR_TYPES = 3,
};
enum : uint32_t {
    UI_NAME_CREATOR_MSG_GET_TEXT = 86,  // data: characters (in place of the pointer), out: buffer
    UI_NAME_CREATOR_MSG_LENGTH = 87,    // out: uint32_t
    UI_NAME_CREATOR_MSG_VALID = 88,     // out: uint32_t
    UI_NAME_CREATOR_MSG_BLUR = 89,
};
enum : uint32_t {
    UI_NAME_CREATOR_CHILD_MODE = 0,
    UI_NAME_CREATOR_CHILD_EDIT = 1,
    UI_NAME_CREATOR_CHILD_DESCRIPTION = 2,
    UI_NAME_CREATOR_CHILD_MODE_LABEL = 3,
    UI_NAME_CREATOR_CHILD_RESULT = 4,
    UI_NAME_CREATOR_CHILD_RULE0 = 5,
};
constexpr uint32_t UI_NAME_CREATOR_NOTIFY_CHANGED = 7;
// The timer after which the result line no longer names a refused character, and its time.
constexpr uint32_t UI_NAME_CREATOR_REFUSAL_TIMER = 0;
constexpr float UI_NAME_CREATOR_REFUSAL_SECONDS = 4.0f;
constexpr uint32_t UI_NAME_RULE_CHECKS = 6;

// The rule check of the first matching group of failed-rule flags, UI_NAME_RULE_CHECKS for none.
// *consumed receives the group's bits.
uint32_t UiNameRuleCheck(uint32_t flags, uint32_t* consumed);
// The result line's text: 1173 for a length fault, 1171 while characters remain, else 1172.
uint32_t UiNameResultText(uint32_t failedFlags, uint32_t remaining);
// The rule line's text id (passed: id + 1) and its number parameter (-1 for none).
uint32_t UiNameRuleText(uint32_t check, uint32_t mode, uint32_t creatorType, bool passed, int32_t* parameter);

// Create parameter: the creator type (in place of the pointer).
uint32_t UiNameCreatorProc(const FrameMsgHdr& hdr, void* data, void* out);
