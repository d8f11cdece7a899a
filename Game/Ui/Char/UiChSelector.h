// The character selector: one card per slot in the card carousel, a live portrait on each character
// card, and the player's pick passed on to the select screen.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameModel.h"
#include "Game/Net/Cli/Gc.h"

#include <cstdint>

enum : uint32_t {
    UI_CH_SELECTOR_MSG_ADD = 86,     // data: const UiChSelectCard*
    UI_CH_SELECTOR_MSG_CLEAR = 87,   // remove every card
    UI_CH_SELECTOR_MSG_SELECT = 88,  // data: name or null
    UI_CH_SELECTOR_MSG_GET = 89,     // out: int32_t, the selected index or -1
    UI_CH_SELECTOR_MSG_REMOVE = 90,  // data: name; its card becomes an empty one
    UI_CH_SELECTOR_MSG_RENAME = 91,  // data: const UiChSelectRename*
};
constexpr uint32_t UI_CH_SELECTOR_CHILD_CAROUSEL = 0;
constexpr uint32_t UI_CH_SELECTOR_NOTIFY_PICK = 8;

// The selector's pick, passed to the screen.
struct UiChSelectorPick {
    const char16_t* name;  // null for an empty slot
    uint32_t activate;
    uint32_t index;
};

// The archive file of a character card's background: the region of the summary's map, or the
// plain picture for a summary that does not decode or a map without a region.
constexpr uint32_t UI_CH_SELECTOR_BACKGROUND_DEFAULT = 164404;
uint32_t UiChSelectorRegionBackground(uint32_t region);
uint32_t UiChSelectorBackground(const GcCharacterInfo& record);

// The strip along the selector's bottom edge: end pieces of 502 units (half the width each when
// narrower than 1004, their texture run shortened alike) around a middle that stretches the end
// pieces' inner texel; eight vertices, the bottom row first in each column, and 18 indices.
constexpr uint32_t UI_CH_SELECTOR_STRIP_ART = 200570;
constexpr uint32_t UI_CH_SELECTOR_CARD_ART = 164398;
void UiChSelectorStripGeometry(float width, FrameModelGeometry* out);

uint32_t UiChSelectorProc(const FrameMsgHdr& hdr, void* data, void* out);
// The cards the selector holds (for the scene's and the tests' eyes): count, and the name of one
// (null for an empty slot or past the end).
uint32_t UiChSelectorCardCount(HFrame selector);
const char16_t* UiChSelectorCardName(HFrame selector, uint32_t index);
