/*
 * Finds the picture of whatever triggers an action, and holds the default gamepad maps.
 * UiInputGetActionButtonArt asks the frame system for the action's binding, on the pad if one is
 * in use and otherwise on the keyboard, and turns it into an image list and index through PadImage
 * or KeyCapImage. The lists are made on first use and shared by all callers, who must not close
 * them. UiInputReleaseArt closes them, and the next request makes them again.
 */
#include "Game/Ui/UiInput.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/UiApi.h"

namespace UiInputDetail {

using Entry = FrameGamepadButtonEntry;

// Button 0 is empty in every map; a single action is slot 0, {0, tap, hold} waits for the
// release or the hold.
constexpr Entry s_buttons[FRAME_GAMEPAD_MODIFIERS][FRAME_GAMEPAD_BUTTONS] = {
    {{},
     {128, 0, 0},
     {302, 0, 0},
     {311, 0, 0},
     {309, 0, 0},
     {303, 0, 0},
     {140, 0, 0},
     {0, 306, 147},
     {0, 305, 147},
     {307, 0, 0},
     {308, 0, 0},
     {183, 0, 0},
     {312, 0, 0},
     {0, 202, 188},
     {304, 0, 0},
     {0, 203, 160},
     {317, 0, 0}},
    {{},
     {164, 0, 0},
     {165, 0, 0},
     {166, 0, 0},
     {167, 0, 0},
     {136, 0, 0},
     {161, 0, 0},
     {},
     {},
     {},
     {},
     {183, 0, 0},
     {207, 0, 0},
     {0, 159, 0},
     {316, 0, 0},
     {0, 160, 253},
     {315, 0, 0}},
    {{},
     {168, 0, 0},
     {169, 0, 0},
     {170, 0, 0},
     {171, 0, 0},
     {},
     {},
     {},
     {},
     {},
     {},
     {183, 0, 0},
     {206, 0, 0},
     {310, 0, 0},
     {182, 0, 0},
     {142, 0, 0},
     {143, 0, 0}},
};
constexpr uint32_t s_axes[FRAME_GAMEPAD_AXES] = {1, 2, 0, 0, 0, 0};
// These are actions, not buttons: map 0 binds 307 to button 9 and 308 to button 10, and maps 1 and
// 2 leave both buttons empty.
constexpr uint32_t s_modifierKeys[FRAME_GAMEPAD_MODIFIERS] = {0, 307, 308};

constexpr uint32_t KEY_CAP_ART = 143032;
constexpr uint32_t PAD_ART = 382156;

struct PadSlot {
    HFrameImageList list;
    uint32_t columns;
    uint32_t rows;
    uint32_t count;
};

HFrameImageList s_keyCaps;
PadSlot s_pads[GAMEPAD_FAMILY_COUNT];

// The key-cap picture of a key number: digits 1-9 and 0 on the main row and the number pad, and
// the twelve function keys; other keys have none.
bool KeyCapImage(uint32_t key, uint32_t* image) {
    // Both digit runs share images 0 to 8 and both zeros share image 9: keys 49 and 96 give 0, key
    // 57 gives 8. Function keys follow from 10, so key 43 gives 43 - 32 + 10 = 21, the last of the
    // sheet's 22 images.
    if (key >= 49 && key <= 57)
        *image = key - 49;
    else if (key >= 96 && key <= 104)
        *image = key - 96;
    else if (key == 48 || key == 95)
        *image = 9;
    else if (key >= 32 && key <= 43)
        *image = key - 32 + 10;
    else
        return false;
    return true;
}

void PadImage(uint32_t button, HFrameImageList* list, uint32_t* index) {
    if (!(button < FRAME_GAMEPAD_BUTTONS))
        AssertFailed("buttonId >= GAMEPAD_BUTTON_NONE && buttonId < GAMEPAD_BUTTON_COUNT", __FILE__,
                     __LINE__);
    // Family 1 stands in when no pad is in use, so slot 0 of s_pads stays empty.
    uint32_t family = UiGetPadFamily();
    if (family == GAMEPAD_FAMILY_NONE)
        family = 1;
    if (!(family > GAMEPAD_FAMILY_NONE && family < GAMEPAD_FAMILY_COUNT))
        AssertFailed("family > GAMEPAD_FAMILY_NONE && family < GAMEPAD_FAMILY_COUNT", __FILE__, __LINE__);
    PadSlot& slot = s_pads[family];
    if (!slot.list) {
        slot.list =
            FrameImageListCreateFromArt(17, 7, 26, {64, 64}, {256, 512}, UiCtlArt::CPath(PAD_ART), 32);
        // A 256 x 512 sheet of 64 x 64 cells has 4 columns and 8 rows. Button 1 is image 0, and no
        // button is the last image, 32 - 1 = 31.
        slot.columns = 4;
        slot.rows = 8;
        slot.count = 32;
    }
    *list = slot.list;
    *index = button == GAMEPAD_BUTTON_NONE ? slot.count - 1 : button - 1;
}

}  // namespace UiInputDetail

const FrameGamepadButtonEntry* UiInputDefaultButtons(uint32_t modifier) {
    ASSERT(modifier < FRAME_GAMEPAD_MODIFIERS);
    return UiInputDetail::s_buttons[modifier];
}

const uint32_t* UiInputDefaultAxes() {
    return UiInputDetail::s_axes;
}

const uint32_t* UiInputDefaultModifierKeys() {
    return UiInputDetail::s_modifierKeys;
}

void UiInputInstallDefaultMaps() {
    for (uint32_t modifier = 0; modifier < FRAME_GAMEPAD_MODIFIERS; ++modifier)
        FrameGamepadSetButtonMap(modifier, FRAME_GAMEPAD_BUTTONS, UiInputDefaultButtons(modifier),
                                 FRAME_GAMEPAD_AXES, UiInputDefaultAxes());
    FrameGamepadSetModifierKeys(FRAME_GAMEPAD_MODIFIERS, UiInputDefaultModifierKeys());
}

bool UiInputGetActionButtonArt(uint32_t action, HFrameImageList* list, uint32_t* index, uint32_t* key,
                               FrameGamepadBinding* binding, uint8_t* kind) {
    using namespace UiInputDetail;
    ASSERT(list);
    ASSERT(index);
    if (key)
        *key = 0;
    if (binding)
        *binding = {};
    *list = nullptr;
    *index = 0;
    FrameGamepadBinding found = {};
    // The action goes in through the key field; on success the button to draw is read from the
    // same record.
    found.key = action;
    uint32_t keyNumber = 0;
    uint8_t foundKind = UI_INPUT_KIND_NONE;
    // Only the input in use is asked: with a pad active, an action bound to a key alone gives
    // false.
    if (UiGetPadFamily() != GAMEPAD_FAMILY_NONE) {
        if (FrameGamepadBindAction(&found))
            foundKind = UI_INPUT_KIND_GAMEPAD;
    } else {
        // One call from position 0 takes a single key; if it has no picture, other keys of the
        // action are not tried.
        uint32_t position = 0;
        if (FrameEnumKeys(action, &position, &keyNumber))
            foundKind = UI_INPUT_KIND_KEYBOARD;
    }
    if (foundKind == UI_INPUT_KIND_KEYBOARD) {
        // Written before the picture lookup, so the caller has the key number even when the result
        // is false for want of a picture.
        if (key)
            *key = keyNumber;
        uint32_t image = 0;
        if (!KeyCapImage(keyNumber, &image)) {
            foundKind = UI_INPUT_KIND_NONE;
        } else {
            if (!s_keyCaps)
                s_keyCaps = FrameImageListCreateFromArt(17, 7, 10, {24, 24}, {128, 128},
                                                        UiCtlArt::CPath(KEY_CAP_ART), 22);
            *list = s_keyCaps;
            *index = image;
        }
    } else if (foundKind == UI_INPUT_KIND_GAMEPAD) {
        if (binding)
            *binding = found;
        PadImage(found.button, list, index);
    }
    if (kind)
        *kind = foundKind;
    return foundKind != UI_INPUT_KIND_NONE;
}

void UiInputGetButtonArt(uint32_t button, HFrameImageList* list, uint32_t* index) {
    ASSERT(list);
    ASSERT(index);
    UiInputDetail::PadImage(button, list, index);
}

void UiInputReleaseArt() {
    using namespace UiInputDetail;
    HandleCloseSafe(reinterpret_cast<HandleRec*>(s_keyCaps));
    // Cleared so that the next request makes a new list and does not use a closed handle.
    s_keyCaps = nullptr;
    for (PadSlot& slot : s_pads) {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(slot.list));
        slot = {};
    }
}
