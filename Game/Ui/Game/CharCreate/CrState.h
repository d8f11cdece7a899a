// The creation step header's rules: the pregame scene's camera for each step and the bar under the
// current step's label.
#pragma once

#include "Engine/Frame/FrameModel.h"
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include <cstdint>

// Step button messages.
enum : uint32_t {
    CR_STATE_MSG_CURRENT = 86,      // data: the current state in place of the pointer
    CR_STATE_MSG_GET_CURRENT = 87,  // out: uint32_t, the state the button last heard
};

// The camera preset of a state; the latch is set by the close-up steps and keeps the first steps
// on the wide view after them.
uint32_t CrStateCameraPreset(uint32_t state, bool* latch);
// Three quads of the button's height: a left cap of 16, a stretch under the label, a right cap.
void CrStateBarGeometry(float labelWidth, float width, float height, FrameModelGeometry* out);
