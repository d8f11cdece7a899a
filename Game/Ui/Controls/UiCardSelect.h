// The card carousel: a choice among a few options shown as three-dimensional cards standing on a
// curved row. The cards deal themselves in one after another, the card under the mouse grows a
// little and the selected one more, the row scrolls when there are more cards than fit, and clicks,
// keys, the wheel and the mouse near the row's ends move through it.
//
// Create parameter: const UiCardSelectParams* (copied).
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

struct UiCardSelectParams {
    float cardWidth;
    float cardHeight;
    float endDepth;         // depth of the row's ends
    float middleDepth;      // depth reference of the row's middle
    float labelScale;       // divides a card's pixel size for its label
    uint32_t visibleCards;  // at least 2
};

// Messages of the control.
enum : uint32_t {
    UI_CARD_SELECT_MSG_ADD = 86,           // data: const UiCardSelectAdd*
    UI_CARD_SELECT_MSG_CLEAR = 87,         // removes every card
    UI_CARD_SELECT_MSG_DISABLE = 88,       // data: the index in place of the pointer
    UI_CARD_SELECT_MSG_ENABLE = 89,        // data: the index in place of the pointer
    UI_CARD_SELECT_MSG_GET_SELECTED = 90,  // out: uint32_t, ~0u for none
    UI_CARD_SELECT_MSG_IS_IN_VIEW = 91,    // data: the index in place of the pointer; out: uint32_t 0 or 1
    UI_CARD_SELECT_MSG_DEAL = 92,          // deals the cards again
    UI_CARD_SELECT_MSG_SELECT = 93,        // data: the index in place of the pointer; no notification
    UI_CARD_SELECT_MSG_SET_MATERIAL = 94,  // data: const UiCardSelectMaterial*
    UI_CARD_SELECT_MSG_SET_LABEL = 95,     // data: const UiCardSelectLabel*
};

struct UiCardSelectAdd {
    uint32_t enabled;
    HGrMaterial material;  // the card takes its own reference
    GrRect face;
    GrRect color;
};
struct UiCardSelectMaterial {
    uint32_t index;
    HGrMaterial material;
};
constexpr uint32_t UI_CARD_SELECT_LABEL_VERTICAL = 0x1;
struct UiCardSelectLabel {
    uint32_t index;
    uint32_t flags;
    HFrame frame;          // the frame whose text style decodes the label
    const char16_t* text;  // coded text
};

// Notifications to the parent.
enum : uint32_t {
    UI_CARD_SELECT_NOTIFY_HOVER = 7,     // data: const UiCardSelectHover*
    UI_CARD_SELECT_NOTIFY_PICK = 8,      // data: const UiCardSelectPick*
    UI_CARD_SELECT_NOTIFY_DISABLED = 9,  // data: the index in place of the pointer
};
struct UiCardSelectHover {
    uint32_t index;
    uint32_t hovered;
};
struct UiCardSelectPick {
    uint32_t activate;  // 1 when a double click picked the card
    uint32_t index;
};

// Sounds the carousel plays.
constexpr uint32_t UI_CARD_SELECT_SOUND_HOVER = 175324;
constexpr uint32_t UI_CARD_SELECT_SOUND_DEAL = 175326;
constexpr uint32_t UI_CARD_SELECT_SOUND_SELECT = 175330;
// Art of the card back and of the selected card's frame.
constexpr uint32_t UI_CARD_SELECT_ART_BACK = 164307;
constexpr uint32_t UI_CARD_SELECT_ART_FRAME = 164397;

uint32_t UiCardSelectProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The carousel's geometry, for its users and tests ----

// Row width and field of view across the frame for a frame of aspect (width / height): seen from the
// row's eye the row fills the frame's width, and a frame too wide for that keeps the cards' height
// (1.2 cards) and widens the row instead.
void UiCardSelectLayout(const UiCardSelectParams& params, float aspect, float* rowWidth, float* fov);
// Position along the row (0..1 is drawn) of card i of count at the given scroll.
float UiCardSelectCardT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll);
// How far the row may scroll each way; negative when it never scrolls.
float UiCardSelectScrollLimit(uint32_t count, uint32_t visibleCards);
// Deal-clock time at which card i starts to fade in.
float UiCardSelectDealStart(uint32_t i, uint32_t count);
// Scroll change of one wheel unit.
float UiCardSelectWheelStep(uint32_t visibleCards);
// Grey level of the generated glow texture at column j, row i (32 x 32).
uint8_t UiCardSelectGlowTexel(uint32_t j, uint32_t i);
// The fixed card-back mesh: vertices of nine 32-bit words (the fourth an integer group 0..3, the
// others floats) and its triangle indices.
constexpr uint32_t UI_CARD_BACK_VERTICES = 184;
constexpr uint32_t UI_CARD_BACK_VERTEX_WORDS = 9;
constexpr uint32_t UI_CARD_BACK_INDICES = 1014;
constexpr uint32_t UI_CARD_BACK_GROUPS = 4;  // the fourth word of a vertex: 0 to 3
const uint32_t* UiCardSelectBackVertices();
const uint16_t* UiCardSelectBackIndices();
