// The agent doll: a character doll that shows one agent (the controlled character, a hero, a party
// member or anyone else) and keeps it current from game state: its look, its equipment, its guild
// cape and what the character chose to hide. It can wear a framed background, a highlight and a
// selection frame and a name tooltip, and it takes storage gold and usable items dropped on it.
// The posse roster and the character windows build on it.
//
// The posse roster: a row (or column) of agent dolls for the player's own character and the
// player's heroes in the own party, filled with empty places to eight. One agent is selected, and
// every roster on screen shares that selection.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Agent doll ----
enum : uint32_t {
    GM_AGENT_DOLL_STYLE_BACKGROUND = 0x1000,  // the doll takes background colours (message 101)
    GM_AGENT_DOLL_STYLE_FRAME = 0x2000,       // a framed panel behind the doll
    GM_AGENT_DOLL_STYLE_NAME_TIP = 0x4000,    // the agent's name as the doll's tooltip
};
enum : uint32_t {
    GM_AGENT_DOLL_CHILD_FRAME = 0,
    GM_AGENT_DOLL_CHILD_DOLL = 1,
    GM_AGENT_DOLL_CHILD_OVERLAY = 2,
};
// The agent doll's own messages start where the doll's (86 to 99) end; those are refused.
enum : uint32_t {
    GM_AGENT_DOLL_MSG_SET_AGENT = 100,   // data: the agent id in place of the pointer
    GM_AGENT_DOLL_MSG_BACKGROUND = 101,  // GmDollBackground*
    GM_AGENT_DOLL_MSG_HIGHLIGHT = 102,   // data: flag in place of the pointer
    GM_AGENT_DOLL_MSG_SELECTED = 103,    // data: flag in place of the pointer
    GM_AGENT_DOLL_MSG_VIEW = 104,        // GmDollView*
    GM_AGENT_DOLL_MSG_CAPE = 105,        // const CompositeTabard* or null
    GM_AGENT_DOLL_MSG_PRESET = 106,      // GmDollPreset*
};
// Notifications to the parent: a mouse button on the doll (data: the mouse message, button first)
// and the mouse entering or leaving it (data: the hover flag).
constexpr uint32_t GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN = 9;
constexpr uint32_t GM_AGENT_DOLL_NOTIFY_MOUSE_OVER = 10;
// Drag kinds a doll answers and its accept codes; an item dropped on it is to be used on the agent.
constexpr uint32_t GM_AGENT_DOLL_DRAG_ITEM = 5;
constexpr uint32_t GM_AGENT_DOLL_ACCEPT_GOLD = 5;
constexpr uint32_t GM_AGENT_DOLL_ACCEPT_ITEM = 6;
// The four bits of doll message 97 for an agent on a map of a kind with the character's flags.
uint32_t GmAgentDollDisplayFlags(uint32_t mapKind, uint32_t mapFlags, uint32_t charFlags, bool customCape);

uint32_t GmAgentDollProc(const FrameMsgHdr& hdr, void* data, void* out);
// The procedure of the doll child that agent dolls made from now on get (null: GmDollProc): a test
// stands in for the doll, which needs the composite catalogue and a device.
void GmAgentDollSetDollProc(FrameProc proc);
uint32_t GmAgentDollOverlayProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Posse roster ----
constexpr uint32_t GM_POSSE_CHILD_DOLL_FIRST = 0x1000000;  // + agent id
constexpr uint32_t GM_POSSE_CHILD_DOLL_TERM = 0x2000000;
constexpr uint32_t GM_POSSE_PLACES = 8;
constexpr uint32_t GM_POSSE_COLOR_AGENT = 0xFF100060;
constexpr uint32_t GM_POSSE_COLOR_SELECTED = 0xFFF0D050;
constexpr uint32_t GM_POSSE_COLOR_EMPTY = 0xFF000000;
enum : uint32_t {
    GM_POSSE_MSG_GET_SELECTED = 86,  // out: AgentId
    GM_POSSE_MSG_SELECT = 87,        // data: the agent id in place of the pointer
};
constexpr uint32_t GM_POSSE_NOTIFY_SELECTED = 7;  // data: the newly selected agent in place of the pointer

uint32_t GmPosseRosterProc(const FrameMsgHdr& hdr, void* data, void* out);
// The width of each doll for c dolls in the available size, horizontally or vertically.
float GmPosseDollWidth(uint32_t count, float width, float height, bool vertical);
