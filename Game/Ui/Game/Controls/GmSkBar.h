// The skill bar and its slots: the eight hot keys of one agent's skill bar (the controlled
// character's in the game view, a hero's in its commander window, the one being edited in the deck
// builder), laid out in the grid that best fits the bar's size, framed by art whose thick side faces
// the screen edge the bar lies nearest. A slot shows its hot key's skill through a skill image and
// is how the player uses, rearranges and fills skills.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

// ---- Skill bar ----
constexpr uint32_t SKILL_BAR_MODE_EDGES = 4;
constexpr uint32_t SKILL_BAR_MODE_TYPES = 2;
constexpr uint32_t SKILL_BAR_STYLE_FRAME_ART = 0x8000;
constexpr uint32_t SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;
constexpr uint32_t SKILL_BAR_SLOT_STYLES = 0x1000 | 0x2000 | 0x4000;
constexpr uint32_t SKILL_BAR_CHILD_PAD_1 = 9;
constexpr uint32_t SKILL_BAR_CHILD_PAD_2 = 10;
constexpr uint32_t SKILL_BAR_PAD_ART = 17160899;

enum : uint32_t {
    GM_SK_BAR_MSG_ICON_DIMS = 86,  // out float[2]: slot 0's size
    GM_SK_BAR_MSG_AGENT = 87,      // agent id by value
};

// One row of the mode table: the frame art by type, the insets by which the art exceeds the bar,
// where the slots' tooltips open, and which sides the art is mirrored across.
struct SkillBarModeDef {
    uint32_t artFileId;
    const char* artName;
    float insets[4];  // x0, y0, x1, y1
    uint32_t tipFlags;
    uint32_t tipAnchor;
    float tipOffset[2];
    uint32_t mirror;  // 1: x0 <-> x1, 2: y0 <-> y1
};
const SkillBarModeDef& GmSkBarGetModeDef(uint32_t modeType, uint32_t modeEdge);

struct SkillBarGrid {
    uint32_t columns;
    uint32_t rows;
    float icon;
};
SkillBarGrid GmSkBarComputeGrid(float width, float height, bool singleRow, bool gamepad);
// The edge a bar rectangle lies nearest within its parent.
uint32_t GmSkBarModeEdge(float x, float y, float w, float h, float parentW, float parentH);

uint32_t GmSkBarProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmSkBarPadIndicatorProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skill slot ----
constexpr uint32_t SKILL_SLOT_STYLE_FORCE_TOOLTIP = 0x1000;
constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;
constexpr uint32_t SKILL_SLOT_STYLE_ACTIVE = 0x4000;
constexpr uint32_t SKILL_SLOT_STYLE_NO_HOTKEY_LABEL = 0x8000;
constexpr uint32_t SKILL_SLOT_CHILD_DARKENER = 0;
constexpr uint32_t SKILL_SLOT_CHILD_IMAGE = 2;
// Flag preferences: no skill tooltips on bars; the concise skill texts.
constexpr uint32_t SKILL_SLOT_PREF_NO_TOOLTIP = 52;
// Key actions of the hot keys (skill 1 .. 8).
constexpr uint32_t SKILL_SLOT_KEY_ACTION_FIRST = 164;
// Cursors while a skill is dragged: refused, and accepted.
constexpr uint32_t SKILL_SLOT_CURSOR_REFUSED = 16786428;
constexpr uint32_t SKILL_SLOT_CURSOR_REFUSED_TEXTURE = 16867547;
constexpr uint32_t SKILL_SLOT_CURSOR_ACCEPTED = 16786546;
// The replacement a table row names, and the skill placed as another.
constexpr uint32_t SKILL_FLAG_REPLACED = 0x400000;
constexpr uint32_t SKILL_PLACED_AS_FROM = 3068;
constexpr uint32_t SKILL_PLACED_AS_TO = 411;
// The chat line that names a skill removed from the bar by a conflict.
constexpr uint32_t SKILL_SLOT_TEXT_REMOVED = 0x11A04;

enum : uint32_t {
    GM_SK_SLOT_MSG_AGENT = 86,  // agent id by value
    GM_SK_SLOT_MSG_MODE = 87,   // const SkillSlotMode*
};
struct SkillSlotMode {
    uint32_t modeEdge;
    uint32_t modeType;
};

// MOUSE_OP_DRAG_SKILL's payload; hot key CHAR_SKILL_HOTKEYS (8) when dragged from a skill list.
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
struct MouseOpDragSkill {
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex;
};
static_assert(sizeof(MouseOpDragSkill) == 12);

// The recharge a slot shows for the client's milliseconds left and the skill's table time:
// {remaining, total} seconds.
void GmSkSlotRechargeSeconds(uint32_t ms, uint32_t tableSeconds, float out[2]);

uint32_t GmSkSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
// The veil a deck-builder slot shows while the builder darkens the bar.
uint32_t GmSkSlotDarkenerProc(const FrameMsgHdr& hdr, void* data, void* out);
