// The parts of drawing a batch that stand on their own: the lights of DDI command 29 and their
// choice per item, depth state per pass, fog enable, the projection with its oblique near plane,
// bump matrices, the time uniform, item chains by vertex format and wireframe edges. Only this
// module includes it (and its tests).
#pragma once

#include "Engine/Gr/Gles3/GlInt.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include <cstdint>
#include <vector>

constexpr uint32_t GL_LIGHT_DIRECTIONAL = 0;
constexpr uint32_t GL_LIGHT_OMNI = 1;
constexpr uint32_t GL_MAX_ITEM_LIGHTS = 8;

// DDI command 21: the items of a batch, each drawn once per pass of its material.
uint32_t GlDrawBatch(GlContext* context, const DdiRecord& batch);
void GlDrawDestroy(GlContext* context);
// Frees the module's growable arrays (at exit; they grow again when used).
void GlDrawReleaseArrays();
// Puts the draw state's caches back to their initial values (every device reset).
void GlDrawResetState(GlContext* context);
// Turns every colour channel's writes on (a clear of the colour must reach all of it, whatever
// mask the last draw left), keeping the draw code's cached mask in step.
void GlDrawEnableColorWrites(GlContext* context);
// Turns depth writes on (a clear of the depth must reach it whatever the last draw left), keeping
// the draw code's cached flag in step: a draw after the clear that writes no depth turns the
// writes off again, where a stale cache would leave them on and its picture would hide what the
// same pass draws behind it.
void GlDrawEnableDepthWrites(GlContext* context);

// DDI command 29: {bytes, 29, light index, type, words 4 to 14}.
uint32_t GlDevSetLight(GlContext* context, const DdiRecord& record);

struct GlLightChoice {
    uint32_t directionalCount;
    uint32_t directional[GL_MAX_ITEM_LIGHTS];
    uint32_t pointCount;
    uint32_t point[GL_MAX_ITEM_LIGHTS];
    float ambient[4];
};
// The lights of an item's mask, highest index first, at most 8 of a kind; every light of the mask
// adds its ambient colour. Unlit items get none.
void GlDrawChooseLights(const GlContext* context, uint32_t lightMask, uint32_t drawFlags, bool lit,
                        GlLightChoice* out);

// The pass's uniform list (pairs of constant id and register word) for an item, through the
// program's list cache: the ambient sum, the first directional light, the item colour, the fog
// colour, and material constants from the item's list, else the device's table, else zero.
void GlDrawSetConstants(GlContext* context, const GlConstantMap* list, const GlLightChoice& lights,
                        uint32_t drawFlags, uint32_t color, uint32_t constantCount, const uint8_t* constants);
// grTexTrans0 to grTexTrans7 from the model's matrices of the pass's coordinate sets.
void GlDrawSetTexTransforms(GlContext* context, uint32_t modelId, const GlPassOutputs& outputs);
// The model's bump-environment matrices of the stages that ask for them (clamped), into the
// fragment block.
void GlDrawSetBumpEnv(GlContext* context, uint32_t modelId, const GlPassOutputs& outputs);

struct GlDepthState {
    GLenum func;
    bool write;
    bool test;
    int32_t offsetUnits;  // polygon offset; 0 off
};
GlDepthState GlDrawDepthState(bool depthDisabled, uint32_t pass, uint32_t passFlags, uint32_t outputFlags,
                              uint32_t drawFlags);
// Sets fog enable (render state 28) for a draw whenever it differs from the stored value.
void GlDrawApplyFog(GlContext* context, uint32_t drawFlags);

// 4 x 4 matrices, rows of a row-vector convention (a point times the matrix).
struct GlMatrix4 {
    float m[4][4];
};
GlMatrix4 GlMatrixMultiply(const GlMatrix4& a, const GlMatrix4& b);
// The inverse by cofactors; the zero matrix when |determinant| <= 1e-8.
GlMatrix4 GlMatrixInverse(const GlMatrix4& a);
// P with the near plane replaced by `plane` (world space) when one is given, then depth mapped
// from 0..1 to -1..1.
GlMatrix4 GlDrawProjection(const GlMatrix4& view, const GlMatrix4& projection, const float* plane);

// A bump-environment matrix from model data, clamped to -1..1 with NaN as 0; false for the
// "no matrix" marker.
bool GlDrawBumpMatrix(const float in[4], float out[4]);
// Seconds within an 8-hour cycle of a wall-clock time in 100 ns units.
float GlDrawTime(uint64_t fileTime);

// The order of items of one group key: the first three vertex formats keep chains of their own,
// in order of first appearance, all others share a fourth; record order within a chain.
std::vector<uint32_t> GlDrawChainOrder(const std::vector<uint32_t>& formats);
// The edges of a triangle list as a line list, for wireframe fill.
void GlDrawEdgeList(const uint16_t* indices, uint32_t count, std::vector<uint16_t>* lines);
