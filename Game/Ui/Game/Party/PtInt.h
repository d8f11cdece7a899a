// What the party controls share inside the module: the small controls' messages, their art and
// the account's hero set.
#pragma once

#include "Game/Ui/Game/Party/Party.h"

#include <cstdint>

// The assist button: 99 {value} marks it as the party's current call, 98 {value} draws it for the
// right side, 97 answers that side (out: uint32_t*).
enum : uint32_t {
    PT_ASSIST_MSG_IS_RIGHT = 97,
    PT_ASSIST_MSG_RIGHT = 98,
    PT_ASSIST_MSG_CURRENT = 99,
};

// The engine drop list's messages the add-hero list uses.
enum : uint32_t {
    PT_DROP_LIST_MSG_CLEAR = 88,
    PT_DROP_LIST_MSG_SELECT = 97,
};

// Art of the party controls (placeholder art made by the art generator).
constexpr uint32_t PT_ART_PROFESSIONS = 139001;  // 1024 x 64, eleven 64 x 64 images
constexpr uint32_t PT_ART_ASSIST = 139002;       // 64 x 32, four 32 x 16 images

// The account's hero set: the heroes of its pool (the set the add-hero list appends in order).
bool PtHeroSetHas(uint32_t hero);
uint32_t PtHeroSetCount();

// A team agent's info flags; false for an agent the character client cannot classify (it knows
// classes of minion records only), which then gets no row.
bool PtTeamAgentFlags(AgentId agent, uint32_t* flags);
// A collapsible group header (style 0x2300) with a coded text, open and hidden until its group has
// a row.
HFrame PtCreateGroupHeader(HFrame parent, uint32_t code, TextId text);
// Whether a frame list has no row.
bool PtListIsEmpty(HFrame list);
inline void* PtValue(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
