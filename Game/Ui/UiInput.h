// The pictures of what triggers a key-binding action (a key cap or a pad button of the pad in
// use), and the default gamepad maps that the interface's start hands the frame system.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

constexpr uint32_t GAMEPAD_FAMILY_NONE = 0;
constexpr uint32_t GAMEPAD_FAMILY_COUNT = 3;
constexpr uint32_t GAMEPAD_BUTTON_NONE = 0;

enum : uint8_t {
    UI_INPUT_KIND_NONE = 0,
    UI_INPUT_KIND_KEYBOARD = 1,
    UI_INPUT_KIND_GAMEPAD = 2,
};

// The default button map of a modifier (FRAME_GAMEPAD_BUTTONS entries) and the axis map
// (FRAME_GAMEPAD_AXES entries, the same under every modifier).
const FrameGamepadButtonEntry* UiInputDefaultButtons(uint32_t modifier);
const uint32_t* UiInputDefaultAxes();
// The actions whose buttons hold modifiers 0, 1 and 2 (none for 0).
const uint32_t* UiInputDefaultModifierKeys();
// Installs the three default maps and the modifier keys.
void UiInputInstallDefaultMaps();

// True with the picture of what triggers the action on the input in use; false (null list,
// index 0, kind 0) when nothing is bound or the bound key has no picture. The optional outputs
// get the key number, the pad binding and the kind.
bool UiInputGetActionButtonArt(uint32_t action, HFrameImageList* list, uint32_t* index, uint32_t* key,
                               FrameGamepadBinding* binding, uint8_t* kind);
// The picture of a pad button in the active pad's family (family 1 when no pad is active).
void UiInputGetButtonArt(uint32_t button, HFrameImageList* list, uint32_t* index);
// Closes every picture list; a later call makes them again.
void UiInputReleaseArt();
