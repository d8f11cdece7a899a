// The colour picker in its least form: a row of colour swatches, one of which may be chosen.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Colour picker. Create parameter: GmCtlColorPickParam, its colour list copied.
struct GmCtlColorPickParam {
    const uint32_t* colors;  // colour ids
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t count;
    uint32_t rows;
    int32_t selected;  // -1: none
};
constexpr uint32_t GMCTL_COLOR_PICK_MAX = 32;
// 87: data the index in place of the pointer, selects that entry without telling the parent.
constexpr uint32_t GMCTL_COLOR_PICK_MSG_SELECT = 87;
// Notification 7 when the player picks a swatch: data the index in place of the pointer.
constexpr uint32_t GMCTL_COLOR_PICK_NOTIFY_PICKED = 7;
uint32_t GmCtlColorPickProc(const FrameMsgHdr& hdr, void* data, void* out);
// The chosen index, -1 for none.
int32_t GmCtlColorPickGetSelected(HFrame frame);
// The swatch under a point of the picker's client area, -1 for none.
int32_t GmCtlColorPickHit(HFrame frame, float x, float y);
