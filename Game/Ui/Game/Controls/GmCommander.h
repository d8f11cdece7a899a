// The commanders of heroes and pets: the agent commander bar (one floating dialog per hero slot:
// portrait, status bars, skill bar, effect rows, the three AI-mode buttons and the target button)
// and the pet commander (one floating dialog per pet: portrait, health, effects and its three
// mode buttons).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_COMMANDER_CHILD_AI_FIRST = 0,  // 0, 1, 2: the AI-mode buttons, mode = code
    GM_COMMANDER_CHILD_DOLL = 3,
    GM_COMMANDER_CHILD_EFFECTS = 4,
    GM_COMMANDER_CHILD_SKILL_BAR = 5,
    GM_COMMANDER_CHILD_STATUS_TOP = 6,
    GM_COMMANDER_CHILD_STATUS_BOTTOM = 7,
    GM_COMMANDER_CHILD_TARGET = 8,
    GM_COMMANDER_CHILD_EFFECTS_ABOVE = 9,
    GM_COMMANDER_CHILDREN = 10,
};
enum : uint32_t {
    GM_COMMANDER_MSG_SET_AGENT = 86,  // the agent id in place of the pointer
    GM_COMMANDER_MSG_GET_AGENT = 87,  // out: AgentId (the bar's agent, the pet commander's pet)
    GM_COMMANDER_MSG_GET_TITLE = 88,  // out: TArray<char16_t>*, the coded title
};
// A button's messages.
enum : uint32_t {
    GM_COMMANDER_BTN_MSG_AGENT = 86,     // the agent id in place of the pointer
    GM_COMMANDER_BTN_MSG_MODE = 87,      // the mode in place of the pointer (AI buttons)
    GM_COMMANDER_BTN_MSG_STATE = 120,    // out: GmCommanderButtonState
    GM_COMMANDER_EFFECTS_MSG_ICON = 87,  // the icon size (float bits in place of the pointer)
};
// What a button shows now: its image, whether it takes clicks and its tooltip's text id (0: none).
struct GmCommanderButtonState {
    uint32_t image;
    uint32_t enabled;
    uint32_t tipTextId;
};
constexpr uint32_t GM_COMMANDER_TARGET_NAME_NONE = 704;
constexpr uint32_t GM_COMMANDER_ART_AI = 265563;
constexpr uint32_t GM_COMMANDER_ART_TARGET = 265564;
constexpr uint32_t GM_COMMANDER_ART_HIGHLIGHT = 152636;
constexpr uint32_t GM_PET_COMMANDER_ART_MODES = 0x1045a5e;
constexpr uint32_t GM_PET_COMMANDER_ART_HIGHLIGHT = 0x102573b;

// Rows AgentCommander0..6.
uint32_t AgentCommanderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AgentCommanderAiButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AgentCommanderTargetButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
// The effect rows stand in an empty frame until the effect monitor exists; null restores it.
void GmCommanderSetEffectMonitorProc(FrameProc proc);

// Rows PetCommanderPlayer and PetCommanderHero0..6; create parameter: the pet's agent id.
enum : uint32_t {
    GM_PET_COMMANDER_CHILD_MODE_FIRST = 0,  // 0, 1, 2
    GM_PET_COMMANDER_CHILD_DOLL = 4,
    GM_PET_COMMANDER_CHILD_EFFECTS = 5,
    GM_PET_COMMANDER_CHILD_STATUS = 6,
    GM_PET_COMMANDER_CHILD_EFFECTS_ABOVE = 7,
};
uint32_t PetCommanderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PetCommanderModeButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
