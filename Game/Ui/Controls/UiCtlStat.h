// The statistic control: a name and a value side by side, the value in a small bordered box.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_CTL_STAT_MSG_SET_NAME = 86,    // data: coded name
    UI_CTL_STAT_MSG_SET_VALUE = 87,   // data: coded value
    UI_CTL_STAT_MSG_SET_NUMBER = 88,  // data: the signed 32-bit number in place of the pointer
};
enum : uint32_t {
    UI_CTL_STAT_NAME = 0,
    UI_CTL_STAT_VALUE = 1,
};
constexpr float UI_CTL_STAT_VALUE_MIN_WIDTH = 23;
constexpr float UI_CTL_STAT_GAP = 5;
uint32_t UiCtlStatProc(const FrameMsgHdr& hdr, void* data, void* out);
// The value box: a static text in a thin game frame, at least 23 units wide.
uint32_t UiCtlStatValueProc(const FrameMsgHdr& hdr, void* data, void* out);
