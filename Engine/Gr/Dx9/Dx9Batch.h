// Draw batches of the Direct3D 9 back end: light slots, the draw order of a batch's items, the
// per-item rules for depth, time and lights, and the transforms and constants uploaded for them.
// The 4 x 4 matrix helpers hold no Direct3D types: the OpenGL ES 3 back end shares them.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrModel.h"

#include <vector>

// ---- 4 x 4 matrices (row vectors: v' = v x M, rows stored one after another) ----

void DxMatrixMultiply(float out[16], const float a[16], const float b[16]);
void DxMatrixTranspose(float out[16], const float m[16]);
// transpose(a x b), bit for bit the same as the two steps.
void DxMatrixMultiplyTransposed(float out[16], const float a[16], const float b[16]);
// transpose(inverse(m)); the zero matrix when |det| <= 1e-8. A mirrored matrix has a negative
// determinant and is as invertible as any other.
void DxMatrixInverseTranspose(float out[16], const float m[16]);
// P with its third column replaced by the clip plane q (in world space) carried into clip space
// by view x projection: the near plane becomes the clip plane.
void DxObliqueProjection(float out[16], const float view[16], const float projection[16],
                         const float plane[4]);
// A bump-environment matrix entry as the device can take it: [-1, 1], NaN as 0.
float DxBumpEnvEntry(float value);

// Sets a stage's bump-environment matrix from model data (00, 01, 10, 11), clamped.
void Dx9BatchSetBumpEnv(Dx9Context* context, uint32_t stage, const float matrix[4]);

// ---- Lights ----

constexpr uint32_t DX_LIGHT_SLOTS = 32;
constexpr uint32_t DX_MAX_LIGHTS_OF_A_KIND = 8;

// DDI_CMD_DRAW_BATCH: 0, 2 on a lost device, 3 with a reset pending (also when the driver failed
// inside a draw, which stops the batch), or what beginning the scene returned.
uint32_t Dx9BatchDraw(Dx9Context* context, const DdiRecord& batch);

// DDI_CMD_SET_LIGHT.
uint32_t Dx9BatchSetLight(Dx9Context* context, const DdiRecord& record);

struct Dx9ItemLights {
    uint32_t directionalCount = 0;
    uint32_t directional[DX_MAX_LIGHTS_OF_A_KIND];
    uint32_t omniCount = 0;
    uint32_t omni[DX_MAX_LIGHTS_OF_A_KIND];
    float ambient[4] = {};
};
// The lights of an item's light set, highest slot first; every light's ambient adds up. False for
// a slot of another type (from the light records; the item is then drawn unlit).
bool Dx9BatchGatherLights(const Dx9Context* context, uint32_t lightSet, uint32_t itemFlags,
                          Dx9ItemLights* out);
// Uploads the light constants the register map names.
void Dx9BatchUploadLights(Dx9Context* context, const Dx9ItemLights& lights, const uint32_t* registerMap);

// ---- Constants ----

// Registers below 53 compare with the context's copy first; a word's count of rows go up.
void DxSetVertexConstant(Dx9Context* context, uint32_t reg, const float vector[4]);
void DxSetVertexConstants(Dx9Context* context, uint32_t registerWord, const float* vectors);
void DxSetPixelConstant(Dx9Context* context, uint32_t reg, const float vector[4]);
// The named constants the pass's pixel shader reads (pairs of constant id and register word),
// null for none: every step that uploads a named constant to the vertex shader gives it to the
// pixel shader too.
void Dx9BatchSelectPixelConstants(Dx9Context* context, const TArray<uint32_t>* constants);
// A named constant's rows to the pixel shader, as many as its registers hold, when it reads it.
void DxSetPixelNamed(Dx9Context* context, uint32_t id, const float* rows, uint32_t rowCount);
// grView, grProjection, grViewProj, grWorld, grWorldView, grWorldViewProj and grCameraPosition,
// transposed where matrices, for the registers the map names. world null: the identity.
void Dx9BatchUploadTransforms(Dx9Context* context, const float view[16], const float projection[16],
                              const float eye[3], const float* world, const uint32_t* registerMap);

// The pixel-shader constants of a pass (pairs of constant key and register word) for an item:
// material constants from the item's list (records of id and four floats, sorted by id) or the
// device's, the ambient sum, the first directional light, the item colour and the haze colour.
void Dx9BatchUploadPixelConstants(Dx9Context* context, const TArray<uint32_t>& constants, uint32_t itemCount,
                                  const uint8_t* itemConstants, const Dx9ItemLights& lights,
                                  uint32_t itemColor, uint32_t itemFlags);
// Whether an item is lit: a lit material on vertices without their own colours.
bool Dx9BatchItemIsLit(uint32_t shaderFlags, uint32_t vertexFormat);

// ---- Per-item rules ----

struct Dx9DepthStates {
    uint32_t zfunc;
    uint32_t zwrite;
    uint32_t zenable;
    float depthBias;
};
Dx9DepthStates Dx9BatchDepthStates(bool depthDisabled, uint32_t pass, uint32_t appliedFlags,
                                   uint32_t shaderFlags, uint32_t itemFlags);
// grTime: seconds of the 100 ns clock, repeating every 8 hours.
float Dx9BatchTime(uint64_t clock);

// ---- Draw order ----

// The items of a batch in draw order: within each run of one state sequence number, items keep
// their order per vertex format, and formats follow in the order they first appeared; a fifth
// and later format share the fourth chain.
class CDx9DrawOrder {
public:
    // Adds the next item; returns its index.
    uint32_t Add(uint32_t sequence, uint32_t format);
    // Closes the last run; the order is then complete.
    void Finish();
    const std::vector<uint32_t>& Order() const { return m_order; }

private:
    void CloseRun();

    struct Chain {
        uint32_t format = 0;
        bool used = false;
        std::vector<uint32_t> items;
    };
    Chain m_chains[4];
    uint32_t m_sequence = 0;
    uint32_t m_count = 0;
    std::vector<uint32_t> m_order;
};
