// What the party controls share inside the module: the small controls' messages, their art and
// the account's hero set.
#pragma once

#include "Base/Os/Mem.h"
#include "Engine/Frame/FrameContent.h"
#include "Game/Ui/Game/Party/Party.h"

#include <new>

#include <cstdint>

// The assist button: 99 {value} marks it as the party's current call, 98 {value} draws it for the
// right side, 97 answers that side (out: uint32_t*), 96 the key label it draws (out: const
// char16_t**, null while none is drawn).
enum : uint32_t {
    PT_ASSIST_MSG_LABEL = 96,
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
constexpr uint32_t PT_ART_PROFESSIONS = 139001;          // 1024 x 64, eleven 64 x 64 images
constexpr uint32_t PT_ART_ASSIST = 139002;               // 64 x 32, four 32 x 16 images
constexpr uint32_t PT_ART_COMMANDER = 139003;            // 64 x 32, two 20 x 20 images
constexpr uint32_t PT_ART_COMMANDER_HIGHLIGHT = 139004;  // 32 x 32
constexpr uint32_t PT_ART_PARTY_BUTTONS = 139005;        // 1024 x 64, twelve 64 x 64 images
constexpr uint32_t PT_ART_INVITE_BUTTON = 139006;        // 256 x 64, 22 x 22 images (6, 7, 8 used)
constexpr uint32_t PT_ART_ICON_HIGHLIGHT = 139007;       // 32 x 32, the icon buttons' highlight
constexpr uint32_t PT_ART_MODE_BUTTONS = 139008;         // 128 x 64, six 22 x 22 images
constexpr uint32_t PT_ART_MODE_TOGGLE = 139009;          // 256 x 64, two 128 x 64 images
constexpr uint32_t PT_ART_TEAM_BUTTONS = 139010;         // 128 x 64, six 32 x 32 images
constexpr uint32_t PT_ART_TEAM_HIGHLIGHT = 139011;       // 32 x 32
constexpr uint32_t PT_ART_MISSION_GLOW = 139012;         // 128 x 128, a 3 x 3 grid, 32-unit border cells
constexpr float PT_ICON_SIZE = 22.0f;
// An icon button's look: image `image` of a strip of 22 x 22 cells (art width x height) filling
// the rectangle in content layer 0, and the shared highlight centred over it in layer 5 when lit.
void PtIconContent(HFrame id, const FrameContentParams* build, uint32_t fileId, float artWidth,
                   float artHeight, uint32_t image, bool lit);
// The engine button's message that draws its label (a FrameTextMsg), which the commander button
// draws itself.
constexpr uint32_t PT_COMMANDER_MSG_DRAW_LABEL = 95;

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

// A control's instance in its class parameter slot: made on FRAME_MSG_CREATE, found on every later
// message (null before creation and after PtObjFree).
template <typename T>
T* PtObj(const FrameMsgHdr& hdr) {
    if (!hdr.param)
        return nullptr;
    void*& slot = *hdr.param;
    if (hdr.msgId == FRAME_MSG_CREATE && !slot)
        slot = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
    return static_cast<T*>(slot);
}
template <typename T>
void PtObjFree(const FrameMsgHdr& hdr) {
    if (T* obj = hdr.param ? static_cast<T*>(*hdr.param) : nullptr) {
        obj->~T();
        MemFree(obj);
        *hdr.param = nullptr;
    }
}
// A game button with a coded label from a text id.
HFrame PtTextButton(HFrame parent, uint32_t style, uint32_t code, TextId text,
                    const char16_t* name = nullptr);
// A coded text of a text id on a static or multi-line text.
void PtSetText(HFrame text, TextId id, bool multiLine);
// A tooltip of a text id.
void PtSetTooltip(HFrame frame, TextId id);
// The create parameter a frame procedure gets on FRAME_MSG_CREATE.
inline const void* PtCreateParam(void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}
