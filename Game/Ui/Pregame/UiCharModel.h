// What the pre-game screens need to show a character's model outside the game world: one shared
// light zone with two directional lights for every character preview, the rule that puts a
// character's equipment into its composite slot by slot, and the idle stance that fits the weapon
// in hand.
#pragma once

#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

// Equipment slots a character preview carries (0 and 1 are the weapon pair).
constexpr uint32_t UI_CHAR_MODEL_SLOTS = 9;

// Flags of UiCharModelSetParts.
enum : uint32_t {
    UI_CHAR_MODEL_EMPTY_SLOT_4 = 0x1,
    UI_CHAR_MODEL_ALT_STANCE = 0x2,
    UI_CHAR_MODEL_EMPTY_SLOT_7 = 0x4,
    UI_CHAR_MODEL_EMPTY_SLOT_8 = 0x8,
};

// Item flag of a weapon held in both hands: the off-hand slot stays empty.
constexpr uint32_t UI_CHAR_MODEL_ITEM_TWO_HANDED = 0x200000;
// The stance every model is asked for when none of the weapon's letters has a sequence.
constexpr uint32_t UI_CHAR_MODEL_DEFAULT_STANCE = 0x33E46F23;

// Reference-counted shared lights: the first acquisition creates the zone and its two lights at the
// model system's material quality of that moment, the last release closes them.
void UiCharModelAcquireLights();
void UiCharModelReleaseLights();
// Moves the models into the shared zone; the lights must be held.
void UiCharModelSetLightZone(uint32_t count, const HGrModel* models);
// The shared zone while held (null otherwise) and the number of holders.
HGrLightZone UiCharModelGetLightZone();
uint32_t UiCharModelLightUsers();

// Applies one equipment slot of a character (items and dyes hold UI_CHAR_MODEL_SLOTS entries; dyes
// may be null) to its composite; the weapon slots 0 and 1 are applied together and play the stance.
void UiCharModelSetParts(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                         uint32_t slot, uint32_t flags);
// Plays the idle stance that fits the weapon (0: none) on the model.
void UiCharModelPlayStance(HModel model, uint32_t weaponItem, bool alternative);
// The stance letters in order of preference for a weapon's item type, and one letter's sequence id
// (0 for a letter without one).
const char* UiCharModelStanceLetters(uint32_t itemType);
uint32_t UiCharModelStanceSequence(char letter);
