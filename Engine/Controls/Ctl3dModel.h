// The 3-D model view: one model with its own camera and one directional light, drawn on the
// frame system's 3-D pass over a cleared depth buffer with fog and haze off. Its frame needs style
// 0x40 so that the render cache sends it the 3-D pass.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Frame.h"

HANDLE_DECLARE(HModel);

constexpr uint32_t CTL3D_MSG_SET_EYE = 86;
constexpr uint32_t CTL3D_MSG_SET_LIGHT = 87;
constexpr uint32_t CTL3D_MSG_RESERVED = 88;
constexpr uint32_t CTL3D_MSG_SET_MODEL = 89;
constexpr uint32_t CTL3D_MSG_PLAY_SEQUENCE = 90;
constexpr uint32_t CTL3D_MSG_SET_TARGET = 91;

// Message 87: the light's two colours (red, green, blue and a pad byte), intensities and
// direction, in this order.
struct Ctl3dModelLight {
    uint8_t secondColor[4];
    float secondIntensity;
    Vec3 direction;
    uint8_t mainColor[4];
    float mainIntensity;
};

struct Ctl3dModelSequence {
    uint32_t flags;
    uint32_t sequenceId;
};

uint32_t Ctl3dModelProc(const FrameMsgHdr& hdr, void* data, void* out);

void Ctl3dModelSetEye(HFrame frameId, const Vec3& eye);
void Ctl3dModelSetTarget(HFrame frameId, const Vec3& target);
void Ctl3dModelSetLight(HFrame frameId, const Vec3& direction, const uint8_t mainColor[3],
                        float mainIntensity, const uint8_t secondColor[3], float secondIntensity);
void Ctl3dModelSetModel(HFrame frameId, const char16_t* fileName);
void Ctl3dModelPlaySequence(HFrame frameId, uint32_t sequenceId, uint32_t flags);
// The model the view shows (null before one is set or when its file did not open).
HModel Ctl3dModelGetModel(HFrame frameId);
