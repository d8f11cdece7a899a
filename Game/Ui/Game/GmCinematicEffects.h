// The layer of the game view that dresses a cinematic: letterbox bars, the skip button with its
// vote count, subtitles, the title label and full-screen fades to and from a colour.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GMCINE_CHILD_SKIP = 0,
    GMCINE_CHILD_BAR_BOTTOM = 1,
    GMCINE_CHILD_BAR_TOP = 2,
    GMCINE_CHILD_FADE = 3,
    GMCINE_CHILD_LABEL = 4,
    GMCINE_CHILD_VOTES = 5,
    GMCINE_CHILD_SUBTITLE = 6,
};
constexpr uint32_t GMCINE_STYLE_START_BLACK = 0x1000;
constexpr uint32_t GMCINE_KEY_DEV_BARS = 66;
constexpr uint32_t GMCINE_KEY_SKIP = 302;

uint32_t GmCinematicEffectsProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCinematicSkipBtnProc(const FrameMsgHdr& hdr, void* data, void* out);

struct GmInsets {
    float left;
    float bottom;
    float right;
    float top;
};
// The bars' margins for the current root size: HUD panels keep clear of them.
GmInsets* GmCinematicEffectsGetBarInsets(GmInsets* out);
// The height of one bar for a root of width x height.
float GmCinematicBarHeight(float width, float height);
