// The hair stylist: the controlled character's hair style and colour, face, skin colour and size,
// and a sex switch, chosen on pickers of small previews and sent to the server after a
// confirmation.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    STYLIST_CHILD_APPLY = 0,
    STYLIST_CHILD_CANCEL = 1,
    STYLIST_CHILD_RANDOM = 3,
    STYLIST_CHILD_PREVIEW = 4,
    STYLIST_CHILD_SEX = 12,
    STYLIST_CHILD_HELM = 13,
    STYLIST_CHILD_STYLE_PICKER = 14,
    STYLIST_CHILD_COLOR_PICKER = 15,
    STYLIST_CHILD_FACE_PICKER = 16,
    STYLIST_CHILD_SKIN_PICKER = 17,
    STYLIST_CHILD_SIZE = 18,
    STYLIST_CHILD_CONFIRM = 19,
    STYLIST_LABEL_FIRST = 20,  // the five labels
};
// Appearance slots the stylist changes.
enum : uint32_t {
    STYLIST_SLOT_FACE = 0,
    STYLIST_SLOT_HAIR_COLOR = 1,
    STYLIST_SLOT_HAIR_STYLE = 2,
    STYLIST_SLOT_PROFESSION = 3,
    STYLIST_SLOT_SIZE = 5,
    STYLIST_SLOT_SEX = 6,
    STYLIST_SLOT_SKIN = 7,
};
enum : uint32_t {
    STYLIST_PICKER_MSG_BASE = 100,
    STYLIST_PICKER_MSG_SELECT = 101,
    STYLIST_PICKER_MSG_LARGEST = 102,
    STYLIST_PICKER_MSG_SLOT = 103,
    STYLIST_PICKER_MSG_SCROLL = 104,
    STYLIST_PREVIEW_MSG_FACE = 101,
    STYLIST_PREVIEW_MSG_SEX = 102,
    STYLIST_PREVIEW_MSG_HAIR_COLOR = 103,
    STYLIST_PREVIEW_MSG_HAIR_STYLE = 104,
    STYLIST_PREVIEW_MSG_SIZE = 105,
    STYLIST_PREVIEW_MSG_SKIN = 106,
    STYLIST_PREVIEW_MSG_HELM = 107,
};
constexpr uint32_t STYLIST_NOTIFY_PICK = 9;
constexpr uint32_t STYLIST_NOTIFY_CONFIRMED = 12;
constexpr uint32_t STYLIST_NONE = 0xFFFFFFFFu;  // a choice with nothing to pick
constexpr uint32_t STYLIST_TEXT_CONFIRM = 87543;
constexpr uint32_t STYLIST_TEXT_CONFIRM_SEX = 87544;
constexpr uint32_t STYLIST_SOUND = 144759;

// The five choices in the window's terms (size 0..15).
struct StylistChoices {
    uint32_t hairStyle;
    uint32_t hairColor;
    uint32_t face;
    uint32_t skin;
    uint32_t size;
};
// The largest index of each choice; STYLIST_NONE where the profession offers none.
struct StylistLimits {
    uint32_t hairStyle;
    uint32_t hairColor;
    uint32_t face;
    uint32_t skin;
};

// One past the largest wraps to 0; anything further (a step below 0) to the largest.
uint32_t StylistWrap(uint32_t value, uint32_t largest);
// The limits for a profession and sex; every choice has none for a profession outside 1..10.
StylistLimits StylistGetLimits(uint32_t profession, uint32_t sex);
// The current appearance with the choices set where they fit, and the sex flipped when asked.
uint32_t HairStylePackAppearance(uint32_t current, const StylistChoices& choices, bool switchSex);
// The hair style a hair-colour preview shows for that profession and sex.
uint32_t HairStyleSubstitute(uint32_t profession, uint32_t sex, uint32_t hairStyle);
// An appearance word with one slot replaced.
uint32_t StylistSlotPut(uint32_t appearance, uint32_t slot, uint32_t value);

uint32_t HairStyleProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t HairStylePreviewProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t HairStyleOptionsProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t HairStyleOptionIconProc(const FrameMsgHdr& hdr, void* data, void* out);
