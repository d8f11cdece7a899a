// The attributes window and its parts: the character's name, professions, level and experience, a
// doll of the character, and tabs of factions, titles and the account; the attribute list with its
// rank buttons, which the game view's deck builder embeds.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Attribute list ----
// One row per attribute of the list's agent: a minus and a plus button that spend and refund the
// agent's attribute points, the attribute's rank and its name.
constexpr uint32_t ATTRIB_LIST_MSG_SET_AGENT = 86;  // data: the agent id in place of the pointer
constexpr uint32_t ATTRIB_LIST_STYLE_NO_PANEL = 0x1000;
enum : uint32_t {
    ATTRIB_ROW_DEC = 0,
    ATTRIB_ROW_INC = 1,
    ATTRIB_ROW_LEVEL = 2,
    ATTRIB_ROW_NAME = 3,
};
constexpr uint32_t ATTRIB_BUTTON_ART = 109042;
constexpr uint32_t ATTRIB_RANK_BELOW = 0xffe65046;
constexpr uint32_t ATTRIB_RANK_ABOVE = 0xff4bb3f6;
constexpr uint32_t ATTRIB_RANK_EQUAL = 0xfff0f0f0;
// The row's and the controls' create parameter.
struct AttribRowParam {
    AgentId agent;
    uint32_t attrib;
};
uint32_t AttribListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribListItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribBtnDecProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribBtnIncProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t AttribLevelProc(const FrameMsgHdr& hdr, void* data, void* out);
// The list's frame list (inside its scrolled view).
HFrame AttribListGetList(HFrame list);
// The rank buttons' look: the image (state + 4 x kind; state 3 disabled, 2 pushed, 1 under the
// mouse or focused, else 0), the label's colour and its square's offset from the centred 32 x 32
// (that one moves only under the mouse).
uint32_t AttribRankImage(uint32_t kind, bool enabled, bool pushed, bool hot);
uint32_t AttribRankLabelColor(bool enabled, bool hot);
Vec2 AttribRankLabelOffset(uint32_t kind, bool enabled, bool pushed, bool hot);
