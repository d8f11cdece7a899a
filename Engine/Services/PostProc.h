// Full-screen post-processing of the 3-D view: bloom, motion blur, a distortion wave, tint and
// saturation, ambient occlusion and anti-aliasing through off-screen surfaces, with the effect
// parameters on springs and one fade weight blending them in and out. Without render targets, in
// a debug display mode, or when the surfaces cannot be made, one full-screen quad brightens the
// frame instead.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

// Feature bits (requested and allowed) and active-pass bits.
constexpr uint32_t POST_BLOOM = 0x01;
constexpr uint32_t POST_BLOOM_HD = 0x02;
constexpr uint32_t POST_OVERLAY = 0x04;
constexpr uint32_t POST_MOTION_BLUR = 0x08;
constexpr uint32_t POST_COLOR = 0x10;
constexpr uint32_t POST_ANTI_ALIAS = 0x20;
constexpr uint32_t POST_AMBIENT_OCCLUSION = 0x40;

// Surfaces: the back buffer, its depth, two half-size, two quarter-size and two full-size colour
// surfaces, and a full-size depth texture.
constexpr uint32_t POST_SURFACE_BACK_BUFFER = 0;
constexpr uint32_t POST_SURFACE_BACK_BUFFER_DEPTH = 1;
constexpr uint32_t POST_SURFACE_HALF0 = 2;
constexpr uint32_t POST_SURFACE_HALF1 = 3;
constexpr uint32_t POST_SURFACE_QUARTER0 = 4;
constexpr uint32_t POST_SURFACE_QUARTER1 = 5;
constexpr uint32_t POST_SURFACE_FULL0 = 6;
constexpr uint32_t POST_SURFACE_FULL1 = 7;
constexpr uint32_t POST_SURFACE_DEPTH = 8;
constexpr uint32_t POST_SURFACES = 9;

void PostProcInit(uint32_t requestedMask);
void PostProcShutdown();
bool PostProcIsInitialized();
void PostProcFadeIn(float smoothTime);
void PostProcFadeOut(float smoothTime);
void PostProcSetDefault(float bloomAmount, uint32_t bloomAddSmooth);
void PostProcSetBloom(float amount);
void PostProcSetDistort(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float a, float b);
void PostProcSetColor(float tintAmount, const GrColor& color, float saturation);
void PostProcSetColorBase(float tintAmount, const GrColor& color, float saturation);
void PostProcResetParams();
void PostProcUpdate(float seconds);
// Draws the render list through the passes onto the back buffer, then the overlay list (null or
// empty for none). clearColor != 0 clears colour as well as depth.
void PostProcRender(const TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColor,
                    const GrColor& color);
HGrTexture PostProcGetSurface(uint32_t surface);

// What the last update computed, for the render sequence and for callers that show it.
struct PostProcOutputs {
    float bloomAmount;
    float motionBlur[2];
    float color[2];  // tint amount, saturation
    float tintColor[3];
    float distort[3];  // amplitude, frequency, speed (unblended)
    float distortPhase;
    float fadeWeight;
    uint32_t activeMask;
    uint32_t setMask;  // 1 bloom, 2 distortion, 4 motion blur, 8 colour
};
const PostProcOutputs& PostProcGetOutputs();
uint32_t PostProcGetFeatureMask();

// The rules the manager applies, exposed for their tests.
// The features a device allows from its capability word (metric 19) and video memory (metric 25).
uint32_t PostProcAllowedMask(uint32_t caps, uint32_t videoMemory);
// The surfaces a feature mask needs, bit i for surface i.
uint32_t PostProcSurfaceMask(uint32_t featureMask);
// The high-definition bloom chain's level count for a back buffer, at least 1.
uint32_t PostProcBloomLevels(uint32_t width, uint32_t height);
// The fallback quad's colour byte for a bloom amount.
uint32_t PostProcFallbackColor(float bloomAmount, uint32_t bloomAddSmooth);
// The inverse of a row-major 4 x 4 matrix by cofactors; zero when the determinant is at most
// 1e-8.
void PostProcInvert4x4(const float in[16], float out[16]);
