// The effect floater, which animates one picture's opacity, position and size along three key
// tracks and tells its parent when the longest track ends, and the tooltip of an upkept effect.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct FloaterKey {
    float delay;    // seconds after the previous key (the first key's is ignored)
    uint32_t kind;  // curve of the segment ending here: 1 linear, 2 cubic, 3 cube root, else hold
    float value;
};
struct FloaterPointKey {
    float delay;
    uint32_t kind;
    float x;
    float y;
};
// The floater's create record. The picture is a material and the texture rectangle to show of
// it; the keys are read at creation only.
struct EffectFloaterCreate {
    HGrMaterial material;
    GrRect rect;  // texture coordinates of the picture, x1 >= x0, y1 >= y0
    float width;  // base size, multiplied by the scale track
    float height;
    const FloaterKey* opacityKeys;
    uint32_t opacityCount;
    const FloaterPointKey* offsetKeys;  // where the picture's centre goes
    uint32_t offsetCount;
    const FloaterKey* scaleKeys;
    uint32_t scaleCount;
};
// Sizes and offsets are fractions of the parent's size.
constexpr uint32_t GM_EFFECT_FLOATER_STYLE_FRACTIONS = 0x1000;
// Out: GmEffectFloaterState.
constexpr uint32_t GM_EFFECT_FLOATER_MSG_STATE = 86;
// The notification the parent gets once the animation has ended.
constexpr uint32_t GM_EFFECT_FLOATER_NOTIFY_ENDED = 7;

uint32_t GmEffectFloaterProc(const FrameMsgHdr& hdr, void* data, void* out);

// A track's value at a time, the keys' times being running sums of their delays.
float GmEffectFloaterValue(const FloaterKey* keys, uint32_t count, float time);
// A track's length: the sum of the delays after the first key.
float GmEffectFloaterLength(const FloaterKey* keys, uint32_t count);
// The floater's current values (tests).
struct GmEffectFloaterState {
    float time;
    float duration;
    float opacity;
    float x, y;
    float scale;
};
bool GmEffectFloaterGetState(HFrame floater, GmEffectFloaterState* out);

// The upkeep tooltip's create record.
struct UpkeepInfoCreate {
    uint32_t buffId;
    uint32_t skillId;
    uint32_t agentId;
};
enum : uint32_t {
    GM_UPKEEP_INFO_CHILD_SKILL = 0,
    GM_UPKEEP_INFO_CHILD_AGENT = 1,
    GM_UPKEEP_INFO_CHILD_NOTE = 2,
};
uint32_t GmUpkeepInfoProc(const FrameMsgHdr& hdr, void* data, void* out);
