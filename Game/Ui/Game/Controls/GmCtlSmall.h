// Small game controls of the skill and party windows: the badge list (up to three character
// badges side by side), the selection overlay of list entries, the skill capture effect (three
// spinning, shrinking, fading quads over a skill image) and an edit that gives up the keyboard
// focus on Enter, Escape or its third key notification.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CHAR_BADGES = 3;

// Create parameter: the badge mask. 86 mask, 87 shared value, 88 GmCtlBadgeTip, 89 compact flag.
uint32_t GmCtlBadgeListProc(const FrameMsgHdr& hdr, void* data, void* out);
struct GmCtlBadgeTip {
    uint32_t badgeIndex;
    const char16_t* text;  // coded text; null clears
};
// 86 highlighted flag, 87 selected flag.
uint32_t GmCtlSelectionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkCaptureProc(const FrameMsgHdr& hdr, void* data, void* out);
// A class over the game's edit (class flags 0x1, 0x2, 0x4 keep the focus on notifications 10, 11,
// 12).
uint32_t GmCtlFocusEditProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Their arithmetic ----

// The badge list's natural size, and its measured size for an available size (0: unconstrained).
Vec2 GmBadgeListNaturalSize(uint32_t mask, bool compact);
Vec2 GmBadgeListMeasure(uint32_t mask, bool compact, Vec2 available);
// The badges' x positions and side for an actual size; returns the badge count.
uint32_t GmBadgeListLayout(uint32_t mask, bool compact, Vec2 size, float x[CHAR_BADGES], float* side);

// The capture effect at t seconds: its alpha and the three groups' scale factors and angles.
struct GmSkCaptureGroup {
    float factor;
    float angle;
};
float GmSkCaptureAlpha(float seconds);
void GmSkCaptureGroups(float seconds, GmSkCaptureGroup out[3]);
constexpr float GM_SK_CAPTURE_SECONDS = 3.0f;

// Whether the focus edit gives up the focus on its own notification.
bool GmCtlFocusEditReleases(uint32_t notifyId, uint32_t classFlags);
