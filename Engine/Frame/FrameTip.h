// Per-frame timers and tooltips.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// FRAME_MSG_TIMER: the timer that fired and the seconds it accumulated.
struct FrameTimerMsg {
    uint32_t timerId;
    float seconds;
};

// FRAME_MSG_TIP_QUERY, broadcast before a tooltip frame is made: a receiver that shows the
// tooltip its own way sets *handled.
struct FrameTipQueryMsg {
    HFrame owner;
    FrameProc proc;
    void* createParam;
    uint32_t* handled;
};

// Timers fire once, after at least the given seconds of frame time.
void FrameSetTimer(HFrame frameId, uint32_t timerId, float seconds);
void FrameKillTimer(HFrame frameId, uint32_t timerId);
// Advances every frame's timers by the frame time; the render step calls it.
void FrameTimersRun(float seconds);

// Placement flags and anchor: 2 left, 4 right, else the centre; 1 bottom, 8 top, else the middle.
constexpr uint32_t FRAME_TIP_PLACEMENT_DEFAULT = 12;
constexpr uint32_t FRAME_TIP_ANCHOR_DEFAULT = 3;
// The create data is copied when createBytes is non-zero.
void FrameSetTooltip(HFrame frameId, uint32_t styles, FrameProc proc, const void* createParam,
                     uint32_t createBytes);
void FrameSetTooltipPlacement(HFrame frameId, uint32_t placementFlags, uint32_t anchor, const Vec2& offset);
bool FrameHasTooltip(HFrame frameId);
void FrameClearTooltip(HFrame frameId);
// Makes the frame the tooltip owner (0: none); the mouse and gamepad parts name the hover frame.
void FrameTipActivate(HFrame frameId);
// The tooltip frame on show, or 0.
HFrame FrameGetTooltipFrame();
// Measures the tooltip frame on show again and places it anew by its owner: a tooltip whose texts
// arrive after it showed grows to hold them. Nothing without a tooltip frame.
void FrameTipRefit();
