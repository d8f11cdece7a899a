// Texture sizing and the per-frame video-memory budget, shared by the Direct3D 9 and OpenGL ES 3
// back ends: no device type appears here.
#pragma once

#include <cstdint>

// Bytes charged to a texture with skipped top levels in force; more than one level counts a
// third more for the chain.
uint32_t DxTextureEstimateBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t levels,
                                uint32_t skipped);

// Texture flags the budget reads.
constexpr uint32_t DX_TEXTURE_FIXED_LOD = 0x10;
constexpr uint32_t DX_TEXTURE_NO_BUDGET = 0x20;

struct DxBudgetTexture {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    uint32_t levels;
    uint32_t skipped;
    uint32_t flags;
    float nearestUse;  // smallest depth of this frame's uses
    bool managed;
    bool usedThisFrame;
};

struct DxBudgetState {
    uint32_t baseSkip;       // the quality setting's skip
    uint32_t reducedCount;   // textures the budget put below the base
    uint32_t lastReduction;  // frame of the last reduction
};

// One frame of the budget: B the budget, used the bytes of this frame's textures, surfaces the
// frame's own surface bytes. Over budget, up to four textures drop a level (fewest skipped first,
// then the farthest); long after the last drop and well under budget, one level comes back.
// Changes the skipped levels of the textures; returns how many changed.
uint32_t DxTextureManageBudgetStep(DxBudgetState* state, DxBudgetTexture* textures, uint32_t count,
                                   uint32_t frame, uint64_t budget, uint64_t used, uint64_t surfaces);
