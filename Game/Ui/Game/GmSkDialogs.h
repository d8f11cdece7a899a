// The game view's three skill dialogs: capturing a skill from defeated bosses, placing a newly
// obtained skill on the skill bar, and choosing the skill a tome teaches. Each answers the server
// once, however it closes.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Skill capture (the game view's dialog 44) ----
struct GmSkCaptureCreate {
    uint32_t bossCount;
    const AgentId* bosses;
    uint32_t skillCount;
    const uint32_t* skills;
};
enum : uint32_t {
    GM_SK_CAPTURE_CHILD_CAPTURE = 0,
    GM_SK_CAPTURE_CHILD_CANCEL = 1,
    GM_SK_CAPTURE_CHILD_BOSSES = 2,
    GM_SK_CAPTURE_CHILD_SKILLS = 3,
    GM_SK_CAPTURE_CHILD_TITLE = 4,
    GM_SK_CAPTURE_CHILD_INFO = 5,
};
uint32_t DlgSkillCaptureProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skill placement (dialog 45) ----
struct GmSkPlaceCreate {
    uint32_t skillId;
    uint32_t reserved;
    uint32_t owned;  // 0: the character does not own the skill
};
enum : uint32_t {
    GM_SK_PLACE_CHILD_TITLE = 0,
    GM_SK_PLACE_CHILD_LEARNED = 1,
    GM_SK_PLACE_CHILD_CARD = 2,
    GM_SK_PLACE_CHILD_NO_ROOM = 3,
    GM_SK_PLACE_CHILD_LATER = 4,
    GM_SK_PLACE_CHILD_EQUIP = 5,
    GM_SK_PLACE_CHILD_CANCEL = 6,
    GM_SK_PLACE_CHILD_BORDER = 7,
    GM_SK_PLACE_CHILD_NEW_ICON = 8,
    GM_SK_PLACE_CHILD_SLOT_FIRST = 9,  // 9..16: bar slots 0..7
};
uint32_t DlgSkillPlaceProc(const FrameMsgHdr& hdr, void* data, void* out);
// A bar slot's icon in the placement dialog: drawn a tenth larger on every side while hovered.
uint32_t SkillSlotIconProc(const FrameMsgHdr& hdr, void* data, void* out);
// The rectangle a hovered slot icon draws in.
GrRect GmSkPlaceHoverRect(const GrRect& rect);

// ---- Skill tome (dialog 46) ----
struct GmSkTomeCreate {
    uint32_t itemId;
    uint32_t profession;
    uint32_t elite;
};
enum : uint32_t {
    GM_SK_TOME_CHILD_LEARN = 0,
    GM_SK_TOME_CHILD_CANCEL = 1,
    GM_SK_TOME_CHILD_SKILLS = 2,
    GM_SK_TOME_CHILD_TEXT = 3,
};
uint32_t SkillTomeProc(const FrameMsgHdr& hdr, void* data, void* out);
