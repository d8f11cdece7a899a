// The colour picker: a grid of swatches built from packed colour values (guild colours or item
// dyes), each the same base picture recoloured, one of which may be chosen. Swatches grow on a
// critically damped spring when hovered, focused, pushed or chosen.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

struct GmCtlColorPickCreateParam {
    const uint32_t* colors;   // packed colour values, count of them
    uint32_t guildPalette;    // non-zero: guild colours, else item dyes
    uint32_t noFirstPicture;  // non-zero: swatch 0 shows no colour picture
    uint32_t count;
    uint32_t rows;
    int32_t selected;  // -1: none
};
// 86: returns the chosen index (-1 for none).
constexpr uint32_t GMCTL_COLOR_PICK_MSG_GET_SELECTED = 86;
// 87: data the index in place of the pointer; clicks that swatch, so the parent hears of it.
constexpr uint32_t GMCTL_COLOR_PICK_MSG_SELECT = 87;
// 88: data GmCtlColorPickColors; rebuilds every swatch picture and chooses the index silently.
constexpr uint32_t GMCTL_COLOR_PICK_MSG_SET_COLORS = 88;
struct GmCtlColorPickColors {
    const uint32_t* colors;  // as many as the picker was made with
    int32_t selected;
};
// Notification 7 when a swatch is clicked: data the index in place of the pointer.
constexpr uint32_t GMCTL_COLOR_PICK_NOTIFY_PICKED = 7;
uint32_t GmCtlColorPickProc(const FrameMsgHdr& hdr, void* data, void* out);
int32_t GmCtlColorPickGetSelected(HFrame frame);

// The swatch: a checkable button; message 97 tells it what to draw.
constexpr uint32_t GMCTL_COLOR_SWATCH_MSG_SET_IMAGES = 97;
struct GmCtlColorSwatchImages {
    HFrameImageList shared;  // frame pictures
    uint32_t reserved;
    HFrameImageList own;  // colour pictures, at the swatch's own index
    uint32_t noPicture;
};
uint32_t GmCtlColorSwatchProc(const FrameMsgHdr& hdr, void* data, void* out);
// The scale the swatch draws at now (0 for a frame that is no swatch).
float GmCtlColorSwatchGetScale(HFrame swatch);

// Swatch pictures in the shared art: the frame, the highlighted frame, the base to recolour.
constexpr uint32_t GMCTL_COLOR_ART_FRAME = 0;
constexpr uint32_t GMCTL_COLOR_ART_HIGHLIGHT = 2;
constexpr uint32_t GMCTL_COLOR_ART_BASE = 3;
constexpr float GMCTL_COLOR_SWATCH_SMALL = 0.85f;
constexpr float GMCTL_COLOR_SWATCH_LARGE = 1.0f;
constexpr float GMCTL_COLOR_SWATCH_SMOOTHING = 0.075f;

// The rules, for the control and its tests.
struct GmCtlColorSpring {
    float current;
    float velocity;
};
// One step of the critically damped spring towards target over seconds.
GmCtlColorSpring GmCtlColorSpringStep(GmCtlColorSpring state, float target, float seconds);
// Swatch k's lower-left corner and side in a client area of width x height (y up).
struct GmCtlColorCell {
    float x;
    float y;
    float side;
};
GmCtlColorCell GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height, uint32_t k);
// The swatch's state: large (ring shown only when checked or pushed) and its frame picture.
struct GmCtlColorSwatchLook {
    bool ring;
    float target;
    uint32_t artIndex;
};
GmCtlColorSwatchLook GmCtlColorSwatchLookOf(bool checked, bool pushed, bool hovered, bool focused);
