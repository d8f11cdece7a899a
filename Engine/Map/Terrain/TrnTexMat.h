// The chunk materials: which of the terrain's materials a chunk is drawn with (by device
// capabilities, the texture quality, the display mode and the shiny parameters), the built-in
// programs and material files, and the once-only validation of the three validated kinds.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

struct TrnTexState;

// Device capability bits the choice reads (metric 19).
constexpr uint32_t TRN_CAP_PROGRAMS = 0x200;  // programs may be given as programs, not only as data
constexpr uint32_t TRN_CAP_PIXEL_SHADERS = 0x8000;
constexpr uint32_t TRN_CAP_PASSES = 0x1000000;
constexpr uint32_t TRN_CAP_VERTEX_SHADERS = 0x2000000;

// What a chunk is drawn with. For a full-detail chunk `color` is the tile atlas, else the chunk's
// colour texture; `cube` may be null (no shiny pass). `shiny` says the chunk lies in the shiny
// range. A new material, or null when none could be made.
struct TrnMaterialArgs {
    bool fullDetail;
    bool shiny;
    HGrTexture color;
    HGrTexture lightMap;
    HGrTexture cube;
};
// The cube map a shiny chunk reflects, at (origin x, origin y, highest point): the finder's own
// texture (not to be closed), or null. Set by the map, which owns the cube-map samples; without
// it nothing is shiny.
using TrnFindCubeMapProc = HGrTexture (*)(const Vec3& position);
extern TrnFindCubeMapProc g_trnFindCubeMap;
HGrMaterial TrnTexCreateChunkMaterial(TrnTexState* tex, const TrnMaterialArgs& args);
// The layer flags each kind copied at its first creation, and whether it was made yet (for tests
// and for a new device: TrnTexResetMaterialKinds forgets both and the validation outcomes).
enum TrnMaterialKind : uint32_t {
    TRN_KIND_H1_SHADER,
    TRN_KIND_H1_PASSES,
    TRN_KIND_H2_SHADER,
    TRN_KIND_H2_SHADER2,
    TRN_KIND_L1_SHADER,
    TRN_KIND_L2_SHADER,
    TRN_KIND_L2_SHADER2,
    TRN_KINDS
};
uint32_t TrnTexKindLayerFlags(TrnMaterialKind kind);
void TrnTexResetMaterialKinds();
// The built-in material file of each data kind, by material variant (tests draw them).
enum TrnBuiltinMaterial : uint32_t {
    TRN_BUILTIN_MEDIUM,
    TRN_BUILTIN_HIGH_SHINY,
    TRN_BUILTIN_HIGH_SHINY2,
    TRN_BUILTIN_HIGH_DEBUG,
    TRN_BUILTIN_LOW,
    TRN_BUILTIN_LOW_SHINY,
    TRN_BUILTIN_LOW_SHINY2,
    TRN_BUILTIN_LOW_DEBUG,
    TRN_BUILTINS
};
const uint8_t* TrnTexBuiltinMaterial(TrnBuiltinMaterial which, uint32_t variant, uint32_t* bytes);
// The built-in programs: pixel P128 (three layers and light map), P72 (colour and light map), P64
// (shiny pass with normal maps), P28 (shiny pass); vertex V592 and V496 (the shiny passes).
enum TrnProgram : uint32_t { TRN_P128, TRN_P72, TRN_P64, TRN_P28, TRN_V592, TRN_V496, TRN_PROGRAMS };
HGrMaterialProgram TrnTexCreateProgram(TrnProgram program);
// The 15 constant names every built-in program is created with, in register order.
const char* const* TrnTexConstantNames();
