// The NPC interaction window: one dialogue of a character or an interactive object, with the
// speaker's name as its title, the body as mark-up text and the player's choices as buttons. The
// game view opens it with the character client's CharDialogNotice {type, speaker, coded body}; the
// options arrive afterwards as UI_MSG_GADGET_NOTICE records (CharGadgetNotice {type, coded label,
// choice, extra}). One choice per window is answered to the server: message 83 for a gadget
// (type 0), 59 for an agent (type 1); other dialogue types answer nothing.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    NPC_CHILD_TITLE = 0,
    NPC_CHILD_BUTTON = 1,  // a bottom-row button (option type 12)
    NPC_CHILD_VIEW = 2,
};
enum : uint32_t {
    NPC_PAGE_CHILD_BODY = 0,
    NPC_PAGE_CHILD_OPTION = 1,  // an option the server sent
    NPC_PAGE_CHILD_LINK = 2,    // an option made from a link of the body
};
enum : uint32_t {
    NPC_OPTION_CHILD_LABEL = 0,
    NPC_OPTION_CHILD_ICON = 1,
    NPC_OPTION_CHILD_SKILL = 2,
};
enum : uint32_t {
    NPC_PAGE_MSG_SEND = 86,          // data: the choice in place of the pointer
    NPC_PAGE_MSG_OPTION_COUNT = 87,  // out: uint32_t, option buttons of both kinds
};
enum : uint32_t {
    NPC_OPTION_TYPE_BOTTOM = 12,
    NPC_OPTION_TYPE_SKILL = 27,
    NPC_OPTION_TYPE_URL = 28,
    NPC_OPTION_TYPE_UNSET = 29,
};
enum : uint32_t {
    NPC_CHOICE_LINK_127 = 127,
    NPC_CHOICE_CLOSE = 128,
    NPC_CHOICE_LINK_130 = 130,
};
// Art files by their two-word references (high word, low word), as the file table numbers them.
constexpr uint32_t NpcArtFile(uint32_t reference) {
    return ((reference & 0xFFFF) - 0x100) + ((reference >> 16) - 0x100) * 0xFF00 + 1;
}
constexpr uint32_t NPC_ICONS_LARGE_ART = NpcArtFile(0x1023797);
constexpr uint32_t NPC_ICONS_SMALL_ART = NpcArtFile(0x1023798);
constexpr uint32_t NPC_OPTION_BACK_ART = NpcArtFile(0x1021127);
constexpr uint32_t NPC_OPTION_BACK_HOVER_ART = NpcArtFile(0x1021129);
static_assert(NPC_OPTION_BACK_ART == 134696 && NPC_OPTION_BACK_HOVER_ART == 134698);
constexpr float NPC_COLUMN_MAX = 250.0f;
constexpr float NPC_OPTION_GAP = 4.0f;
constexpr float NPC_BUTTON_MIN = 100.0f;
constexpr float NPC_WINDOW_MIN = 272.0f;
constexpr float NPC_VIEW_MAX = 350.0f;

// The icon an option type shows: false for none (label only, or the skill icon of type 27);
// large picks the 32-unit list, index is the normal image (the next one is its highlighted form).
bool NpcOptionIcon(uint32_t type, bool* large, uint32_t* index);
// The option type a body link gets for its choice.
uint32_t NpcLinkType(uint32_t choice);

uint32_t NpcInteractProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t NpcInteractPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t NpcOptionBtnProc(const FrameMsgHdr& hdr, void* data, void* out);

// The character doll under the windows' previews and portraits (null: the real one); tests put a
// stand-in there, since the real doll needs a catalogue and a device.
void GmNpcSetDollProc(FrameProc proc);
FrameProc GmNpcDollProc();
