// The agent name label: one line with the name of a character, gadget, item or player, followed by
// the character's professions (with or without the level). It keeps itself current from the agent
// view's and the character client's messages.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// Styles of the label frame.
constexpr uint32_t GM_NAME_LABEL_STYLE_NO_LEVEL = 0x1000;
constexpr uint32_t GM_NAME_LABEL_STYLE_NO_NAME = 0x2000;
constexpr uint32_t GM_NAME_LABEL_STYLE_FADED = 0x4000;
constexpr uint32_t GM_NAME_LABEL_STYLE_CHARACTER = 0x8000;
constexpr uint32_t GM_NAME_LABEL_STYLE_LEVEL_ONLY = 0x10000;

enum : uint32_t {
    GM_NAME_LABEL_MSG_SET_AGENT = 86,        // agent id in place of the pointer
    GM_NAME_LABEL_MSG_SET_COLOUR = 87,       // pointer to an ARGB colour
    GM_NAME_LABEL_MSG_SET_LIVE = 88,         // 0 freezes, non-zero thaws (and refreshes)
    GM_NAME_LABEL_MSG_SET_FLAGS = 89,        // the mark-up flags of both lines
    GM_NAME_LABEL_MSG_SET_PLAYER = 90,       // player id in place of the pointer
    GM_NAME_LABEL_MSG_SET_NAME = 91,         // coded text
    GM_NAME_LABEL_MSG_SET_PROFESSIONS = 92,  // GmNameLabelProfessions
    GM_NAME_LABEL_MSG_SET_STYLE = 93,        // text style in place of the pointer
};
enum : uint32_t {
    GM_NAME_LABEL_CHILD_NAME = 0,
    GM_NAME_LABEL_CHILD_PROFESSIONS = 1,
};
struct GmNameLabelProfessions {
    uint32_t profession;
    uint32_t secondProfession;
    int32_t level;  // -1: none
};

uint32_t GmAgentNameLabelProc(const FrameMsgHdr& hdr, void* data, void* out);

// The professions line: their abbreviations, with the level unless it is -1 (into the buffer).
CodedString GmTipProfessionText(TArray<char16_t>* buffer, uint32_t profession, uint32_t secondProfession,
                                int32_t level);
// The agent's professions line, with its level when withLevel is non-zero.
CodedString GmAgentProfessionText(TArray<char16_t>* buffer, AgentId agent, uint32_t withLevel);

// What the label reads of an agent that the agent view does not offer yet; tests replace it.
struct GmNameLabelSource {
    uint32_t (*itemId)(AgentId agent);  // the item behind an item agent, 0 unknown
};
void GmNameLabelSetSource(const GmNameLabelSource* source);
