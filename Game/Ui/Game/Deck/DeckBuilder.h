// The deck builder (the game view's "DeckBuilder" dialog): whose skill bar is edited (the player's
// character or one of its heroes, chosen in the party roster), its secondary profession, its
// attributes, the skills it may put on its bar and the bar itself, or the bar's eight skills with
// their full texts. Other windows embed parts of it through the create parameter's mask.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The create parameter (optional; none or parts 0 build every part).
struct DeckBuilderCreate {
    AgentId agent;
    uint32_t parts;
};
enum : uint32_t {
    DECK_BUILDER_PART_SKILLS = 0x2,      // the skills panel
    DECK_BUILDER_PART_ROSTER = 0x1,      // the party roster and its divider
    DECK_BUILDER_PART_ATTRIB = 0x8,      // the attribute panel
    DECK_BUILDER_PART_SECONDARY = 0x10,  // the profession list, its label and the templates menu
    DECK_BUILDER_PARTS_ALL = 0xFFFFFFFF,
};
enum : uint32_t {
    DECK_BUILDER_CHILD_ATTRIB = 0,
    DECK_BUILDER_CHILD_SECONDARY = 1,
    DECK_BUILDER_CHILD_DIVIDER = 2,
    DECK_BUILDER_CHILD_LABEL = 3,
    DECK_BUILDER_CHILD_ROSTER = 4,
    DECK_BUILDER_CHILD_SKILLS = 5,
    DECK_BUILDER_CHILD_TIP = 6,
    DECK_BUILDER_CHILD_TEMPLATES = 7,
};
enum : uint32_t {
    DECK_SKILLS_CHILD_TOGGLE = 0,
    DECK_SKILLS_CHILD_VIEW = 1,
    DECK_SKILLS_CHILD_BAR = 2,
    DECK_SKILLS_CHILD_LIST = 3,
    DECK_SKILLS_CHILD_HINT = 4,
    DECK_SKILLS_CHILD_NOTICE = 5,
};
enum : uint32_t {
    DECK_ATTRIB_CHILD_LIST = 0,
    DECK_ATTRIB_CHILD_HEADER = 1,
};
// Panels and the bar page take their agent by value with message 86.
constexpr uint32_t DECK_BUILDER_MSG_AGENT = 86;
// Preferences: the attribute list open, the list view (else the bar's texts), the attribute panel's
// first-open hint, the concise skill texts, the sealed deck's seed and size, its five campaign flags.
enum : uint32_t {
    DECK_BUILDER_PREF_ATTRIB_OPEN = 11,
    DECK_BUILDER_PREF_LIST_VIEW = 12,
    DECK_BUILDER_PREF_ATTRIB_HINT = 49,
    DECK_BUILDER_PREF_CONCISE = 50,
    DECK_BUILDER_PREF_SEALED_SEED = 33,
    DECK_BUILDER_PREF_SEALED_SIZE = 34,
    DECK_BUILDER_PREF_SEALED_C0 = 73,
};
constexpr uint32_t DECK_BUILDER_TOGGLE_ART = 277152;

uint32_t DeckBuilderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DeckBuilderAttribPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DeckBuilderSkillsPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DeckBuilderBarPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t DeckBuilderToggleProc(const FrameMsgHdr& hdr, void* data, void* out);
// Hands the game view the dialog's procedure.
void DeckBuilderUiRegister();

// ---- Rules ----
// The sealed deck a skills panel lists from: seed 0 for none.
struct DeckBuilderSealed {
    uint32_t seed;
    uint32_t size;
    uint32_t campaign[5];
    uint32_t showAll;
};
// The secondary professions offered for an agent (the current one always), in list order; returns
// the count, 0 without an agent.
uint32_t DeckBuilderSecondaryChoices(AgentId agent, uint32_t out[11]);
// The label of a choice: the primary's name alone for none, else text 44162 {primary, choice}; a
// hero's gets text 10 or 11 by its hero data.
const char16_t* DeckBuilderSecondaryLabel(TArray<char16_t>* buffer, AgentId agent, uint32_t profession);
// The skills the panel lists for an agent, in the order added (a skill once per copy for the
// character's own inventory). Nothing for no agent or an agent that is neither the controlled
// character nor one of its heroes.
void DeckBuilderFillSkills(AgentId agent, const DeckBuilderSealed& sealed, TArray<uint32_t>* skills);
// A skill as the map lists it: its twin where other rules apply, unless the skill keeps itself.
uint32_t DeckBuilderMapSkill(uint32_t skill);
// Where the context keeps the list's selection of an agent: -1 nowhere, 0 the controlled
// character's, 1..7 the heroes' in hero-table order.
int32_t DeckBuilderSelectionSlot(AgentId agent);
// The whole dialog's title: 35886 (78942 on maps of group 5), within 51772 {title, agent name}
// while the roster shows an agent.
const char16_t* DeckBuilderTitle(TArray<char16_t>* buffer, AgentId agent, bool rosterShown);
// The toggle button's image: 2 checked, plus 1 under the mouse.
uint32_t DeckBuilderToggleImage(bool checked, bool hovered);
// The bar page's text of a hot key: grey mark-up around text 58889 {name, description}, or the
// empty key's text.
const char16_t* DeckBuilderBarText(TArray<char16_t>* buffer, AgentId agent, uint32_t skill);
