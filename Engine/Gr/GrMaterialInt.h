// Materials inside the graphics core: the stage record that every pass is made of, the texture-op
// and texture-flag numbers, and the stage planner that turns texture layers into passes. Only
// modules of the graphics core include this header.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_PASS_ALPHA = 16;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
constexpr uint32_t GR_TEXOP_BUMP_ENV = 23;
constexpr uint32_t GR_TEXOPS = 24;

constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;
constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;
constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
constexpr uint32_t GR_TEXFLAG_PROCEDURAL_COORDS = 0x1000;
constexpr uint32_t GR_TEXFLAG_KEEP_OPAQUE = 0x40000;
constexpr uint32_t GR_TEXFLAG_DIFFUSE_PASS = 0x80000;
constexpr uint32_t GR_TEXFLAG_NEW_PASS = 0x400000;
constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;
constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;
constexpr uint32_t GR_TEXFLAG_BUMP_ENV = 0x800000;

constexpr uint32_t GR_MATERIAL_NO_ARRAY = 0x7FFFFFFF;

// The pass handed out when a pass cannot be built: diffuse colour, alpha passed through, op 0.
extern const GrMaterialStage GrMaterialDefaultPass[2];

bool GrStageIsLoadOp(uint32_t op);
bool GrStageNeedsAlpha(uint32_t op);
// The colour op that a layer's op-argument texture flags ask for, or GR_TEXOPS for none.
uint32_t GrStageOpArgOp(uint32_t texFlags);
// The op that gives the same result with its arguments swapped, or GR_TEXOPS.
uint32_t GrStageReverseOp(uint32_t op);

// Plans pass `pass` of a layer list. The status entries of the earlier passes hold the record
// counts returned for them (they are re-planned, not written); the entry of `pass` holds the room
// of `out` on entry and the record count on return. With `fromFile`, a rule that the layers break
// fails the pass instead of asserting, since file layers were never checked at creation.
// Returns false when the pass cannot be built (no such pass, no room for two records, or a
// broken rule of file layers).
bool GrMaterialPlanPass(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags, uint32_t pass,
                        uint32_t* stageCount, GrMaterialStage* out, bool* lastPass, bool fromFile);

// Turns planned records into drawable ones: argument sources, coordinate arrays and transforms
// of the layers (layer arrays of `layerCount` entries). Returns false when a record names a layer
// outside the arrays (only file layers can; API layers assert).
bool GrMaterialCompleteStages(GrMaterialStage* records, uint32_t count, uint32_t layerCount,
                              const int32_t* texArray, const int32_t* texTransform, bool fromFile);

// What a handle holds, for tests.
uint32_t IGrMaterialTestShaderId(HGrMaterial material);
uint32_t IGrMaterialTestSortOrder(HGrMaterial material);
uint32_t IGrMaterialTestPassFlags(HGrMaterial material);
const void* IGrMaterialTestObject(HGrMaterial material);
uint32_t IGrMaterialTestTexturesId(HGrMaterial material);

// ---- Debug materials ----

class CGrIdObject;
// The debug materials of a mode (one reference), or null for modes 0, 1 and others; always
// queues the debug-overlay record (1 for mode 1) on the current device.
CGrIdObject* GrDebugCreate(uint32_t debugMode);
// Replaces a submodel material's draw information by the debug material chosen by its flags.
void GrDebugGetMaterial(CGrIdObject* debugObject, uint32_t* shaderId, uint32_t* passFlags,
                        uint32_t* texturesId, uint32_t* flags);
// Modes that force clears: the colour bit joins the request and the colour becomes 0x80.
void GrDebugAdjustClear(CGrIdObject* debugObject, uint32_t* clearFlags, uint32_t* color);
