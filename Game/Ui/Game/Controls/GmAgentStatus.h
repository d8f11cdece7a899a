// The agent status control: one agent's name, health and energy bars, with an optional status dot
// row, core-action button and party marker. The game view shows the player's own bars with it, the
// selection frame the current target, and the party and commander windows their members; any
// window may create it with GmAgentStatusProc and feed it the messages below. Beside it, the status
// dot row and the selection frame that shows the current target over the game view.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AvCharApi.h"

#include <cstdint>

// Frame styles of the status control.
enum : uint32_t {
    AGENT_STATUS_STYLE_NO_DOT = 0x1000,
    AGENT_STATUS_STYLE_THIN = 0x2000,
    AGENT_STATUS_STYLE_CORE_ACTION = 0x4000,
    AGENT_STATUS_STYLE_LOOKS = 0x8000,
    AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000,
    AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000,
    AGENT_STATUS_STYLE_MARK_NO_VIEW = 0x40000,
    AGENT_STATUS_STYLE_NUMBERS = 0x80000,
    AGENT_STATUS_STYLE_VIEW_COLOUR = 0x100000,
    AGENT_STATUS_STYLE_BAR_20000 = 0x200000,
    AGENT_STATUS_STYLE_FULL_WITHOUT_VIEW = 0x400000,
    AGENT_STATUS_STYLE_BAR_40000 = 0x800000,
    AGENT_STATUS_STYLE_BAR_80000 = 0x1000000,
    AGENT_STATUS_STYLE_NAME_10000 = 0x2000000,
};
// Messages of the status control.
enum : uint32_t {
    GM_AGENT_STATUS_MSG_SET_AGENT = 86,   // agent id in place of the pointer
    GM_AGENT_STATUS_MSG_SET_ACTIVE = 87,  // 0 inactive, else active
    GM_AGENT_STATUS_MSG_SET_PLAYER = 88,  // player id: follows that player's agent
    GM_AGENT_STATUS_MSG_SET_MARK = 89,    // non-zero sets the target mark, 0 clears it
    GM_AGENT_STATUS_MSG_NAME_91 = 90,     // handed to the name label as its message 91
    GM_AGENT_STATUS_MSG_NAME_92 = 91,     // handed to the name label as its message 92
};
// Children by code.
enum : uint32_t {
    GM_AGENT_STATUS_CHILD_CORE_ACTION = 0,
    GM_AGENT_STATUS_CHILD_PARTY_MARKER = 1,
    GM_AGENT_STATUS_CHILD_NAME = 2,
    GM_AGENT_STATUS_CHILD_HEALTH = 3,
    GM_AGENT_STATUS_CHILD_ENERGY = 4,
    GM_AGENT_STATUS_CHILD_DOT = 5,
};
// The control's state flags.
enum : uint32_t {
    GM_AGENT_STATUS_DEAD = 0x01,
    GM_AGENT_STATUS_INACTIVE = 0x02,
    GM_AGENT_STATUS_HOVER = 0x04,
    GM_AGENT_STATUS_NO_VIEW = 0x08,
    GM_AGENT_STATUS_MARKED = 0x10,
};
// The notification the control and the selection frame send their parent on an outpost.
constexpr uint32_t GM_AGENT_STATUS_NOTIFY_OUTPOST = 7;

uint32_t GmAgentStatusProc(const FrameMsgHdr& hdr, void* data, void* out);

// The bars' fixed range.
constexpr uint32_t GM_AGENT_STATUS_RANGE = 2048;
// What one bar is told for a stat record: value and limit out of the range, the shown number
// (-1 for none) and the rate arrows.
struct GmAgentStatusFill {
    uint32_t value;
    uint32_t limit;
    int32_t number;
    int32_t pips;
};
// scale 0 is none; numbers is the numbers style.
GmAgentStatusFill GmAgentStatusComputeFill(const AvStatRecord& stat, float divisor, float minimum,
                                           float scale, bool numbers);
// The health bar's skin from the stat flags.
uint32_t GmAgentStatusHealthKind(uint32_t statFlags);
// The name colour for the state flags and styles.
uint32_t GmAgentStatusNameColour(uint32_t flags, uint32_t styles);
// The size the control asks for within the available size.
Vec2 GmAgentStatusMeasure(uint32_t styles, float width, float height);

// What the control and the dot row read of an agent; tests replace it, the default is the agent
// view's and the chat window's.
struct GmAgentStatusSource {
    uint32_t (*viewType)(AgentId agent);  // the agent view's type (219 a character), 0 for none
    uint32_t (*validate)(AgentId agent);  // non-zero while the agent has a live view
    uint32_t (*statusFlags)(AgentId agent);
    uint32_t (*comboState)(AgentId agent);  // for characters only
    void (*health)(AgentId agent, AvStatRecord* stat);
    void (*energy)(AgentId agent, AvStatRecord* stat);
    uint32_t (*barColour)(AgentId agent);  // for live characters only
    bool (*callKeyDown)();
    uint32_t (*allegiance)(AgentId agent);
    uint32_t (*agentColour)(AgentId agent);  // ARGB, for live characters only
    uint32_t (*teamToken)(AgentId agent);
};
void GmAgentStatusSetSource(const GmAgentStatusSource* source);
const GmAgentStatusSource& GmAgentStatusGetSource();

// ---- The status dot row ----
enum : uint32_t {
    GM_AGENT_STATUS_DOT_MSG_SET_AGENT = 86,  // agent id in place of the pointer
};
enum : uint32_t {
    GM_AGENT_STATUS_DOT_CHILD_COMBO = 0,  // then 1..4 the dots
};
constexpr uint32_t CHAR_COMBO_STATES = 4;
uint32_t GmAgentStatusDotProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The selection frame ----
enum : uint32_t {
    GM_AGENT_SELECTION_CHILD_STATUS = 0,
    GM_AGENT_SELECTION_CHILD_BACKDROP = 1,
    GM_AGENT_SELECTION_CHILD_CLOSE = 2,
};
uint32_t GmAgentSelectionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AgentSelectionCloseProc(const FrameMsgHdr& hdr, void* data, void* out);
// The backdrop's tint for a target (0: none).
uint32_t GmAgentSelectionTint(AgentId target);
