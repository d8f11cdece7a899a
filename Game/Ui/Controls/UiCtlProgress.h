// The game's bars: four skins over the engine progress bar (the stat bar of health and energy with
// skins, team colours, a marker and rate arrows; the action bar that cross-fades and pulses; the
// colour bar whose colours ease; the thin pixel-snapped bar that flashes) and the drawing kit they
// share. Each names CtlProgressProc its base; the owner sets value and maximum through the engine
// bar's messages and the look through the messages below.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- The kit ----
// 1 for duration <= 0; else the smoothstep c^2 (3 - 2c) of c = 1 - time / duration, within [0, 1].
float UiCtlProgressEase(float time, float duration);
// A colour easing over 0.5 s: `to` at time 0, `from` at 0.5, each channel from + e (to - from)
// rounded down between.
GrColor UiCtlProgressLerpColor(float time, GrColor from, GrColor to);
// The columns of a fill strip from x0 to x1 with its image's leading edge {a, b} (texels of an
// image `width` texels wide) at the fill end x0 + round((x1 - x0 - (b - a)) value / maximum);
// u is the texture coordinate across the image. Columns past the bar's ends are left out, so a
// strip has 2 to 4 columns. A maximum of 0 fills nothing.
struct UiCtlProgressColumn {
    float x;
    float u;
};
uint32_t UiCtlProgressFillColumns(float x0, float x1, float a, float b, float width, uint32_t value,
                                  uint32_t maximum, UiCtlProgressColumn columns[4]);
// Where the rate arrows go: |count| arrows of width `arrowWidth` (image 1 pointing to x1 for a
// positive count, image 0 pointing to x0 for a negative one), the first one half the gap from the
// centre, the others one arrow apart toward the bar's end; an arrow that would cross an end ends
// the row. The gap is textWidth + 2 arrowWidth with a text, 3 arrowWidth without. Answers how many
// fit; xs gets each arrow's left edge.
uint32_t UiCtlProgressArrowPositions(float x0, float x1, int32_t count, float arrowWidth, float textWidth,
                                     float xs[], uint32_t capacity);

// ---- Stat bar ----
enum : uint32_t {
    UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_1 = 96,  // data: flag; the state frame
    UI_CTL_PROGRESS_STAT_MSG_SET_MARKER = 97,  // data: marker value (-1: none)
    UI_CTL_PROGRESS_STAT_MSG_SET_RATE = 98,    // data: signed arrow count
    UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_2 = 99,  // data: flag; the state frame
    UI_CTL_PROGRESS_STAT_MSG_SET_SKIN = 100,   // data: skin 0..UI_CTL_PROGRESS_STAT_SKINS
    UI_CTL_PROGRESS_STAT_MSG_SET_TEAM = 101,   // data: team colour 0..UI_CTL_PROGRESS_TEAM_COLORS
};
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;      // no skin: the placeholder
constexpr uint32_t UI_CTL_PROGRESS_TEAM_COLORS = 8;     // no team colour
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKIN_TEAM = 5;  // the one skin drawn in a team's colour
// Fill sources of the stat set: 0..9 the skins' art, 10 + t team colour t, 18 none.
constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10;
constexpr uint32_t FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18;
constexpr uint32_t FILL_SOURCE_INDICES = 18;
constexpr uint32_t FILL_SOURCE_INDEX_MARKER = 7;
// Frame styles of the stat bar.
enum : uint32_t {
    UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS = 0x8000,
    UI_CTL_PROGRESS_STAT_STYLE_WIDE = 0x10000,
    UI_CTL_PROGRESS_STAT_STYLE_FAINT = 0x20000,
    UI_CTL_PROGRESS_STAT_STYLE_OPEN_RIGHT = 0x40000,
    UI_CTL_PROGRESS_STAT_STYLE_OPEN_LEFT = 0x80000,
};
// The fill source a skin and a team colour select (FILL_SOURCE_INDICES for none).
uint32_t UiCtlProgressStatFillSource(uint32_t skin, uint32_t teamColor);
// Whether the stat bar shows its text: with the style always, else only horizontal and at least
// 0.7 font heights high.
bool UiCtlProgressStatShowsText(uint32_t styles, const GrRect& bar, float fontHeight);
uint32_t UiCtlProgressStatProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Action bar ----
enum : uint32_t {
    UI_CTL_PROGRESS_ACTION_MSG_PULSE_0 = 96,
    UI_CTL_PROGRESS_ACTION_MSG_PULSE_1 = 97,
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 98,  // data: skin 0..UI_CTL_PROGRESS_ACTION_SKINS
};
constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;
// The pulse's strength t seconds into it: rising over 0.2 s, falling over the next second, then
// negative (the pulse is over).
float UiCtlProgressPulseStrength(float t);
uint32_t UiCtlProgressActionProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Colour bar ----
enum : uint32_t {
    UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER = 96,  // data: const GrColor*
    UI_CTL_PROGRESS_COLOR_MSG_SET_FILL = 97,    // data: const GrColor*
    UI_CTL_PROGRESS_COLOR_MSG_SET_RATE = 98,    // data: signed arrow count
};
uint32_t UiCtlProgressColorProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Thin bar ----
enum : uint32_t {
    UI_CTL_PROGRESS_THIN_MSG_FLASH = 96,
    UI_CTL_PROGRESS_THIN_MSG_SET_COLOR = 97,  // data: the GrColor in place of the pointer
};
// The thin bar's rectangles in whole interface units u: the background {0, 0, W, H} and the
// foreground from {u, u}, n units wide (never below 0.001, so that a maximum of 0 draws empty).
struct UiCtlProgressThinRects {
    GrRect background;
    GrRect foreground;
};
bool UiCtlProgressThinLayout(float width, float height, float unit, uint32_t value, uint32_t maximum,
                             UiCtlProgressThinRects* out);
// The foreground colour: each channel raised toward 255 by the flash, alpha from the opacity squared.
GrColor UiCtlProgressThinColor(GrColor color, float flash, float opacity);
uint32_t UiCtlProgressThinProc(const FrameMsgHdr& hdr, void* data, void* out);
