// The mercenary roster: eight hero slots the player's character may lend its looks to. The window
// shows a portrait per slot and a preview of the selected one; a free slot takes the character
// with a chosen chatter, a taken one is dismissed after its name is typed.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    MERC_CHILD_APPLY = 0,  // dismiss the selected mercenary
    MERC_CHILD_CANCEL = 1,
    MERC_CHILD_RANDOM = 2,  // make the character the selected slot's mercenary
    MERC_CHILD_PREVIEW = 3,
    MERC_CHILD_SPINNER = 4,
    MERC_CHILD_COST_TEXT = 5,  // the chatter's text
    MERC_CHILD_INFO_TEXT = 6,
    MERC_CHILD_PICKER = 7,
    MERC_CHILD_CONFIRM = 8,
};
enum : uint32_t {
    MERC_PICKER_MSG_SET = 100,
    MERC_PICKER_MSG_SELECT = 101,
    MERC_PICKER_MSG_COUNT = 102,
    MERC_PICKER_MSG_REFRESH = 103,
    MERC_PREVIEW_MSG_SLOT = 101,
    MERC_PORTRAIT_MSG_SELECTED = 100,
};
constexpr uint32_t MERC_SLOTS = 8;
constexpr uint32_t MERC_CHATTERS = 14;
constexpr uint32_t MERC_NOTIFY_SLOT = 9;
constexpr uint32_t MERC_TEXT_ALREADY = 93733;
constexpr uint32_t MERC_TEXT_FREE = 93734;
constexpr uint32_t MERC_TEXT_PROMPT = 93646;
constexpr uint32_t MERC_DOLL_VARIANT_DEFAULT = 43;

// The text of a chatter (0..13).
uint32_t MercenaryChatterText(uint32_t chatter);
// One step up (+1) or down (-1) from a chatter, wrapping within 0..13.
uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step);

uint32_t MercenaryRosterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t MercenaryRosterPickerProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t MercenaryRosterPreviewProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t MercenaryRosterPortraitProc(const FrameMsgHdr& hdr, void* data, void* out);
// The typed-name confirmation (create parameter: a pointer to the name): notifies 7 with the name
// when confirmed, 8 when cancelled, then ends.
uint32_t MercenaryNameConfirmProc(const FrameMsgHdr& hdr, void* data, void* out);
