// The placement frame over a game window on the layout page: created on the window's parent, it
// takes the window's rectangle, and dragging, resizing or nudging it moves the window and stores
// the window's placement.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

struct UiCtlPlaceParam {
    uint32_t windowChildCode;  // the window's child code in the placement frame's parent
    uint32_t windowPref;       // the window preference that keeps its placement
};
uint32_t UiCtlPlaceProc(const FrameMsgHdr& hdr, void* data, void* out);
// The part under a point of a frame of the size: 4 to 11 the resize handles (squares 4 units around
// the corners and edge middles), 12 the body, 0 outside.
uint32_t UiCtlPlaceHitPart(float x, float y, float width, float height);
