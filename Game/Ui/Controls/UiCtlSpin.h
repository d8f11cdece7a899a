// The game interface's spin control: an up and a down button stacked in the control's rectangle;
// a click notifies the parent, which owns the value and its steps.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_CTL_SPIN_NOTIFY_DOWN = 7,
    UI_CTL_SPIN_NOTIFY_UP = 8,
};
enum : uint32_t {
    UI_CTL_SPIN_CHILD_DOWN = 0,
    UI_CTL_SPIN_CHILD_UP = 1,
};
// Data: two words {first, second} kept for the owner's reading (message 96 answers them).
constexpr uint32_t UI_CTL_SPIN_MSG_RANGE = 95;
constexpr uint32_t UI_CTL_SPIN_MSG_GET_RANGE = 96;
uint32_t UiCtlSpinProc(const FrameMsgHdr& hdr, void* data, void* out);
