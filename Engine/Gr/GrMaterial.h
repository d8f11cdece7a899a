// Materials: shader constants shared by client code and the back ends, and the reading of
// material files ("AMAT") that artists' materials come in.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Shader constants ----

// The id of a named constant, made on first use. Asking again with another register count logs
// and keeps the smaller count.
uint32_t GrMaterialConstantAdd(const char* name, uint32_t registerCount);
// GrMaterialConstantAdd with one register.
uint32_t GrMaterialConstantGetId(const char* name);
// The name of a constant id, or "" for an id never handed out.
const char* IGrMaterialConstantGetName(uint32_t constantId);
// The register count kept for a constant id, 0 for an unknown id.
uint32_t IGrMaterialConstantGetRegisters(uint32_t constantId);

// ---- Stage records ----

// One texture stage of a pass, or the terminator that ends the pass (alphaOp == GR_TEXOPS): what
// back ends draw a pass from.
struct GrMaterialStage {
    uint32_t argBits;
    uint32_t colorOp;  // the frame-buffer op on a terminator
    uint32_t alphaOp;
    uint32_t texFlags;
    int32_t texLayer;
    int32_t texArray;
    int32_t texTransform;
    uint32_t pixelProgram;
    uint32_t vertexProgram;
};
static_assert(sizeof(GrMaterialStage) == 36, "nine words a record");

// ---- Material files ----

constexpr uint32_t AMAT_SIGNATURE = 0x54414D41;  // "AMAT"
constexpr uint32_t AMAT_VERSION = 4;
constexpr uint32_t AMAT_HEADER_BYTES = 8;
constexpr uint32_t AMAT_CHUNK_GRMT = 0x544D5247;
constexpr uint32_t AMAT_CHUNK_GRSN = 0x4E535247;
constexpr uint32_t AMAT_CHUNK_DX9S = 0x53395844;
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = 0x48434554;  // "TECH"
constexpr uint32_t AMAT_DATA_CHUNK_PASS = 0x53534150;       // "PASS"
constexpr uint32_t AMAT_GRMT_BYTES = 24;
constexpr uint32_t AMAT_MAX_RANGE = 8;
constexpr uint32_t SHADER_MAX_STAGES = 7;

// Null when the data starts a material file, else the reason to log.
const char* GrMaterialFileCheckHeader(const uint8_t* data, uint32_t bytes);

// The chunk of that id (pointing at its id field) with its whole size (8 + data) in *chunkBytes,
// or null. A chunk that would run past the end of the data ends the walk.
const uint8_t* GrMaterialFileFindChunk(const uint8_t* data, uint32_t bytes, uint32_t chunkId,
                                       uint32_t* chunkBytes);

// Chunk "GRMT".
struct GrMaterialFileHeader {
    uint32_t texArrayRange;
    uint32_t textureCount;
    uint32_t texTransformRange;
    uint32_t sortCode;
    uint32_t flags;
    uint32_t textureTypes;
    uint32_t textureMask[4];
};
// False without a "GRMT" of at least 24 bytes.
bool GrMaterialFileReadHeader(const uint8_t* data, uint32_t bytes, GrMaterialFileHeader* header);
uint32_t GrMaterialFileSortOrder(uint32_t sortCode);
uint32_t GrMaterialFileHeaderPassFlags(uint32_t headerFlags);

// Chunk "GRSN": the fallback layers, converted to the core's ops and texture flags.
uint32_t GrMaterialFileOp(uint32_t fileOp);
int32_t GrMaterialFileTexArray(int32_t fileTexArray);
uint32_t GrMaterialFileLayerFlags(uint32_t fileFlags);

struct GrMaterialFallback {
    uint32_t layerCount = 0;
    // Arrays of layerCount entries, owned.
    uint32_t* texOp = nullptr;
    uint32_t* texFlags = nullptr;
    int32_t* texArray = nullptr;
    int32_t* texTransform = nullptr;  // already mapped through the material's transform list
    int32_t* texIndex = nullptr;
    GrMaterialFallback() = default;
    GrMaterialFallback(const GrMaterialFallback&) = delete;
    GrMaterialFallback& operator=(const GrMaterialFallback&) = delete;
    ~GrMaterialFallback();
};
// Reads and checks the fallback layers: at least one layer, five arrays inside the chunk, texture
// indices below textureCount, transforms -1 or below transformCount. Null on success, else the
// reason.
const char* GrMaterialFileReadFallback(const uint8_t* data, uint32_t bytes, uint32_t textureCount,
                                       uint32_t transformCount, const uint32_t* transforms,
                                       GrMaterialFallback* fallback);
// Plans and completes pass `pass` of the fallback layers (status entries as for layer materials).
// False when the pass cannot be built from them.
bool GrMaterialFallbackGetPass(const GrMaterialFallback& fallback, uint32_t pass, uint32_t* stageCount,
                               GrMaterialStage* out, bool* lastPass);

// Whether a "DX9S" chunk (from its id field, chunkBytes long) can be used as it stands: every
// table, record, list and name inside the chunk, ids and counts as the records need them.
bool Dx9ShaderBinaryIsValid(const uint8_t* chunk, uint32_t chunkBytes);

// ---- Materials ----

HANDLE_DECLARE(HGrMaterial);

constexpr uint32_t GR_SORTS = 17;
constexpr uint32_t GR_SORT_DEFAULT = 0;
constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;

// A layer material: one texture per layer, combined by the layers' ops. Missing arrays read as
// zeros. Layers below the highest one with op 0 are dropped.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* texture, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t flags, uint32_t sortOrder);
// Whether GrMaterialCreate takes these layers (ops below the effect ops, flag combinations it
// accepts): for callers whose layers come from files.
bool GrMaterialLayersAreValid(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags);
// A material of explicit passes and stages (null textures allowed).
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argBits,
                                   const HGrTexture* texture, const uint32_t* texColorOp,
                                   const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder);
bool GrMaterialIsReady(HGrMaterial material);
// Whether the device (null: the current one) can draw the material: false while it is not ready,
// else the back end's answer to a validate-material record, sent at once. Not inside a sub-frame.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
// Whether the device (null: the current one) is between a frame's first drawing record and its
// end, where it cannot be asked about materials.
bool GrDeviceInSubFrame(HGrDevice device);
// What render submission sorts and batches a material by.
void IGrMaterialGetDrawInfo(HGrMaterial material, uint32_t* shaderId, uint32_t* passFlags,
                            uint32_t* texturesId, uint32_t* flags, uint32_t* sortOrder);
// Binds a binary material first when needed.
bool IGrMaterialIsValid(HGrMaterial material);
// Texture-coordinate arrays and texture transforms the material uses (binding it first).
uint32_t IGrMaterialGetTexArrayRange(HGrMaterial material);
uint32_t IGrMaterialGetTexTransformRange(HGrMaterial material);
// Marks, for the device, the material's textures that drawing at the shader quality (0..3) needs.
void IGrMaterialMarkTextures(HGrMaterial material, uint32_t deviceId, uint32_t quality, float depth);

// Callback table entries: the DDI ids of a texture set's textures (entry 0) and the stage
// records of one pass of a material shader (entry 23; the status entry holds the room of `out`
// on entry and the record count on return; on failure the default pass and status 2).
void IGrMaterialTexturesGetIds(uint32_t texturesId, uint32_t* count, const uint32_t** ids);
bool IGrMaterialGetPass(uint32_t materialId, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out,
                        uint32_t* passFlags, uint32_t* renderTargetMask, bool* lastPass);

// A material from material-file data in memory (copied; bound at once).
HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* data, uint32_t textureCount,
                                     const HGrTexture* texture, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags);
// Callback entries 26 and 29: a chunk of a binary material's file, and whether a material shader
// is binary.
const uint8_t* IGrMaterialGetBinary(uint32_t materialId, uint32_t chunkId, uint32_t* passFlags,
                                    uint32_t* renderTargetMask, uint32_t* texTransformCount,
                                    const uint32_t** texTransform);
bool IGrMaterialIsBinary(uint32_t materialId);

// ---- Material programs ----

HANDLE_DECLARE(HGrMaterialProgram);

constexpr uint32_t GR_PROGRAM_VERTEX = 0;
constexpr uint32_t GR_PROGRAM_PIXEL = 1;

// A compiled program (bytes copied) with the names of the constants it reads. Programs of equal
// type and bytes are one program; the first one's names stay.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t type, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants);
// A material drawn with programs: per pass a pixel program, an optional vertex program, its
// textures and its frame-buffer op.
HGrMaterial GrMaterialCreateShader(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                   const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                   const HGrTexture* texture, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t flags, uint32_t sortOrder);
// Callback entries 27 and 28: a program's bytes and constant names by DDI id.
void IGrVertexProgramGetData(uint32_t programId, uint32_t* size, const void** data, uint32_t* constantCount,
                             const char* const** constants);
void IGrPixelProgramGetData(uint32_t programId, uint32_t* size, const void** data, uint32_t* constantCount,
                            const char* const** constants);
// A material from a material file loaded in the background; bound on first use.
HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, uint32_t textureCount,
                                     const HGrTexture* texture, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags);
// Advances pending material-file loads without waiting (the device runs it once a frame).
void GrMaterialPollFiles();
