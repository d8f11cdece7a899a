// What control tests set inside a frame that no public call reaches: the mouse-focus state and the
// non-client events the layout's parts report.
#pragma once

#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"

namespace Testing {

// Marks the frame as under the pointer, as the mouse part does before it sends the focus message.
inline void FrameSetMouseFocusState(HFrame frame) {
    Frame* f = Frame::FromId(frame);
    f->state.Change(f, FRAME_STATE_MOUSE_FOCUS, 0, 0);
}

inline void FrameNcEnter(HFrame frame) {
    FrameNonclientEnter(Frame::FromId(frame));
}
inline void FrameNcMove(HFrame frame, float x, float y, uint32_t element) {
    FrameNcEvent move = {};
    move.x = x;
    move.y = y;
    FrameNonclientMove(Frame::FromId(frame), move, element);
}
inline void FrameNcLeave(HFrame frame) {
    FrameNonclientLeave(Frame::FromId(frame));
}

// The layout's rectangle parts installed for the scope, so the non-client part reads real rectangles.
class LayoutPartsScope {
public:
    LayoutPartsScope() { FrameLayoutInstallParts(true); }
    ~LayoutPartsScope() { FrameLayoutInstallParts(false); }
    LayoutPartsScope(const LayoutPartsScope&) = delete;
    LayoutPartsScope& operator=(const LayoutPartsScope&) = delete;
};

}  // namespace Testing
