// The post-processing pass library: the surface set, the pass slots with their built-in
// materials, and the shader constants.
#pragma once

#include "Engine/Services/PostProc.h"

#include <cstdint>

enum : uint32_t {
    PASS_LEVEL_FIRST,
    PASS_LEVEL_DOWN,
    PASS_LEVEL_UP,
};
enum : uint32_t {
    PASS_COMPOSITE_BLOOM,
    PASS_COMPOSITE_SMOOTH,
    PASS_COMPOSITE_SATURATION,
    PASS_COMPOSITE_TINT,
    PASS_COMPOSITE_GRID,
};

struct PostProcComposite {
    float bloom;
    float saturation;
    float tint[4];  // red, green, blue, amount
    float distortAft[4];
};

// Makes the shared quad, adds the surfaces of the mask and looks the constants up.
void PostProcPassInit(uint32_t surfaceMask);
void PostProcPassShutdown();
// Makes or re-checks the surfaces for the back buffer; false when they cannot be used.
bool PostProcPassMakeSurfaces();
// Binds a surface (0 the back buffer) with a depth surface (1 the back buffer's, 8 the depth
// texture); nothing when they are bound already.
void PostProcPassBind(uint32_t surface, uint32_t depth);
void PostProcPassCopy(uint32_t source, uint32_t dest);
// A texture of the target's size drawn onto a surface as the copy pass draws.
void PostProcPassDrawTexture(HGrTexture texture, uint32_t dest);
void PostProcPassTransfer(uint32_t source, uint32_t dest, float strength);
void PostProcPassBlur(uint32_t source, uint32_t dest, bool vertical, float strength);
void PostProcPassQuarter(uint32_t source, uint32_t dest);
// A downsample or upsample of the source's top-left region of that size.
void PostProcPassLevel(uint32_t source, uint32_t dest, uint32_t width, uint32_t height, uint32_t kind);
void PostProcPassComposite(uint32_t kind, uint32_t scene, uint32_t bloom, uint32_t dest,
                           const PostProcComposite& params);
void PostProcPassAntiAlias(uint32_t source, uint32_t dest);
void PostProcPassMotionBlur(uint32_t scene, uint32_t dest, const float pair[2]);
void PostProcPassOcclusion(uint32_t depth, uint32_t dest);
// Draws the fallback quad, its colour byte in all four channels, over the whole target; the quad
// is made on first use.
void PostProcPassDrawFallback(uint32_t colorByte);

// What tests look at: the constant ids in their order and the slot a pass used last.
uint32_t PostProcPassConstantId(uint32_t index);
uint32_t PostProcPassMaterialRebuilds();
// The built-in material file of pass `index` (0 up) and its name; null past the last.
const uint8_t* PostProcPassMaterialFile(uint32_t index, uint32_t* bytes, const char** name);
// Makes a texture of the test's stand for a surface (of the size GetDims gives it for a back
// buffer of width x height), for back ends that cannot draw into textures.
void PostProcPassUseTextureForTest(uint32_t surface, HGrTexture texture, uint32_t width, uint32_t height);
// Tells a test each pass drawn (its material's name and target) and each list rendered ("list"
// and its render flags).
using PostProcTraceProc = void (*)(const char* what, uint32_t value);
void PostProcPassSetTrace(PostProcTraceProc trace);
void PostProcPassTrace(const char* what, uint32_t value);
