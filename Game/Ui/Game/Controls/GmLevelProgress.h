// The experience bar of the head-up display: how far the character's experience has gone through
// its level step, labelled with the level, and the button that waits above (or below) it while
// attribute points from a level-up are unspent.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_LEVEL_PROGRESS_CHILD_BUTTON = 0,
    GM_LEVEL_PROGRESS_CHILD_BAR = 1,
};
// Frame style of the mobile head-up display.
constexpr uint32_t GM_LEVEL_PROGRESS_STYLE_MOBILE = 0x1000;
// The parent hears this code when the attribute-points button is clicked.
constexpr uint32_t GM_LEVEL_PROGRESS_NOTIFY_ATTRIBUTES = 7;
// The flag preference that keeps the button across sessions.
constexpr uint32_t GM_LEVEL_PROGRESS_PREF_POINTS_WAITING = 49;

uint32_t GmLevelProgressProc(const FrameMsgHdr& hdr, void* data, void* out);

// The bar's range and value for the experience: a full 1 of 1 outside the step's bounds.
void GmLevelProgressFigures(uint32_t xp, uint32_t low, uint32_t high, uint32_t* range, uint32_t* value);
// The desired size within the available size.
Vec2 GmLevelProgressMeasure(float width, float height);
// Where the button goes: its rectangle from the bar's lower-left corner.
struct GmLevelProgressSide {
    bool vertical;
    bool lowerHalf;
    bool rightHalf;
    bool mobile;
};
Rect GmLevelProgressButtonRect(const GmLevelProgressSide& side, float w, float h, float bw, float bh);
