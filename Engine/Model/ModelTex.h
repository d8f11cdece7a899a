// Model materials: the material sets an instance draws with, built from its geometry's material
// rows, blit textures and effects, shared between instances of one geometry under one key, and
// the effects file the effects come from.
#pragma once

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelFile.h"

#include <cstdint>

class CModel;

constexpr uint32_t MODEL_MAX_MTL_LAYERS = 16;
constexpr uint32_t MODEL_MISSING_TEXTURE_COLOR = 0xff300000;
// Build types besides effect keys.
constexpr int32_t MODEL_MTLS_TRANSLUCENT = 1;
constexpr int32_t MODEL_MTLS_OVERLAY = 2;
constexpr int32_t MODEL_MTLS_MIP_TINT = -1;
constexpr int32_t MODEL_MTLS_COMPLEXITY = -2;

// ---- Effects file ----

// The layers one effect adds to a layered material, converted as the model file's layers are.
struct ModelLayerEffect {
    uint32_t flags = 0;  // 0x1 tinted, 0x2 the effect texture transform
    TArray<uint32_t> ops, kinds, indexes, layerFlags;
    TArray<int32_t> arrays;
};

// What one effect makes of one binary material: another material file, its textures and the
// constants it sets.
struct ModelMtlEntry {
    FileId fileId = 0;          // file-id mode; 0 no entry
    TArray<char16_t> path;      // path mode, relative to the art root; empty no entry
    TArray<uint32_t> texKinds;  // 1 an effect texture, 2 the binary material's own row
    TArray<uint32_t> texIndexes;
    TArray<uint32_t> itemKinds;  // 3 a constant value, 4 an animated constant
    TArray<uint32_t> itemValues;
    TArray<uint32_t> itemNames;  // offsets into names
    TArray<char> names;
    bool Present() const { return fileId || path.Count() > 1; }
    const char* Name(uint32_t item) const { return names.Ptr() + itemNames[item]; }
};

struct ModelEffectTable {
    bool loaded = false;
    uint32_t fileFlags = 0;  // 0x1 file ids, else paths
    TArray<uint32_t> ids;    // ascending
    TArray<ModelLayerEffect> layerEffects;
    TArray<uint32_t> keyIds;
    ModelStringList keyPaths;
    TArray<ModelMtlEntry> entries;  // effect-major, one per key
    TArray<float> constValues;      // four per value
    TArray<HGrTexture> textures;
    TArray<HGrTexture> colorTextures;
    TArray<uint8_t> fileData;
};

constexpr uint32_t AMET_SIGNATURE = 0x54454d41;  // "AMET"
constexpr uint32_t MODEL_EFFECTS_FILE_ID = 206255;

// Reads a whole effects file into data; false when it does not open or is not one.
bool AmetRead(const char16_t* path, TArray<uint8_t>* data, const uint8_t** effectData);
// Parses and checks every offset, count, index and name of a read file into a table (textures not
// made); false when anything lies outside the file or is out of range.
bool AmetParse(const uint8_t* data, uint32_t bytes, ModelEffectTable* table);
void ModelEffectsLoad(FileId fileId, const char16_t* path);
void ModelEffectsInitialize(uint32_t table, const char16_t* path);
void ModelEffectsFree(uint32_t table);
// The table a geometry's effects come from; null when it holds nothing.
const ModelEffectTable* ModelEffectTableOf(const CModelGeometry* geometry);
int32_t ModelEffectFind(const ModelEffectTable* table, uint32_t id);
const char16_t* ModelArtRoot();
// The material entry of a binary material for an effect; null (logged) when there is none.
const ModelMtlEntry* ModelEffectFindEntry(const CModelGeometry* geometry, const ModelEffectTable* table,
                                          uint32_t effectId, uint32_t binaryIndex);

// ---- Material sets ----

struct CModelMtls {
    CModelGeometry* geom = nullptr;
    int32_t type = 0;
    HGrTexture blits[6] = {};  // the key's handles, compared only
    uint32_t setFlags = 0;
    uint32_t modelFlags = 0;  // 0x1000, 0x800, 0x20000000
    TArray<HGrMaterial> mtls;
    TArray<uint32_t> constStart, constEnd;
    TArray<const ModelMtlEntry*> entries;
    const ModelEffectTable* effects = nullptr;
    TArray<uint32_t> animConsts;
    uint32_t refCount = 1;
    int32_t releaseTime = 0;
    bool idle = false;
};

// Built-in materials and textures, made on the first set build.
void ModelTexInitialize();
void ModelTexShutdown();
HGrMaterial ModelFallbackMaterial();  // a new handle
HGrTexture ModelColorTexture(uint32_t color);
HGrMaterial ModelBuiltinMaterial(uint32_t index);  // not a new handle
// The glow program of a type (GR_PROGRAM_VERTEX or GR_PROGRAM_PIXEL); not a new handle.
HGrMaterialProgram ModelGlowProgram(uint32_t type);
constexpr uint32_t MODEL_MTL_RED = 0, MODEL_MTL_GREEN = 1, MODEL_MTL_WHITE = 2, MODEL_MTL_WHITE_400000 = 3,
                   MODEL_MTL_FALLBACK = 4, MODEL_MTL_TRED = 5, MODEL_MTL_TGREEN = 6, MODEL_MTL_TBLUE = 7,
                   MODEL_MTL_PLAIN_WHITE = 8;

uint32_t ModelSetFlags(uint32_t instanceFlags);
void ModelLoadBaseTextures(CModelGeometry* g, uint32_t flag80, HGrTexture* blitTexs, uint32_t instanceFlags);
void ModelMtlsBuild(CModelGeometry* g, int32_t type, HGrTexture* blitTexs, uint32_t effectTransform,
                    CModelMtls** set, uint32_t* instanceFlags);
void ModelMtlsRelease(CModelGeometry* g, CModelMtls* set);
void ModelMtlsDestroy(CModelMtls* set);
// Destroys a geometry's sets (none may be held) and its textures.
void ModelMtlsDestroyGeometry(CModelGeometry* g);
void ModelMtlsPurge(int32_t elapsed);
// ModelMaterialsReady on an instance.
bool ModelMaterialsReadyInstance(const CModel* m);
void ModelMtlsPurgeAll();
uint32_t ModelMtlsIdleCount();

HGrTexture ModelTexLoad(const char16_t* geometryName, const char16_t* textureName, bool cube, uint32_t flags);
HGrMaterial ModelMaterialLoadFile(const char16_t* geometryName, const char16_t* fileName,
                                  uint32_t textureCount, const HGrTexture* textures, uint32_t transformCount,
                                  const uint32_t* transforms, uint32_t flags);
// The texture of a layer: the missing colour past the paths, a blit texture in its slot, else the
// base texture (loaded on demand).
HGrTexture ModelLayerTexture(CModelGeometry* g, uint32_t selector, uint32_t texture, HGrTexture* blitTexs);

// ---- Builders ----

HGrMaterial ModelBuildNormal(CModelGeometry* g, uint32_t row, int32_t key, HGrTexture* blitTexs,
                             uint32_t effectTransform, uint32_t setFlags, uint32_t* modelFlags);
HGrMaterial ModelBuildTranslucent(CModelGeometry* g, uint32_t row, HGrTexture* blitTexs,
                                  uint32_t effectTransform, uint32_t setFlags, uint32_t* modelFlags);
HGrMaterial ModelBuildOverlay(CModelGeometry* g, uint32_t row, HGrTexture* blitTexs, uint32_t setFlags);
HGrMaterial ModelBuildBinary(CModelGeometry* g, uint32_t row, HGrTexture* blitTexs, uint32_t setFlags,
                             uint32_t effectId, const ModelEffectTable* effects, const HGrTexture* textures,
                             const ModelMtlEntry** entry);
HGrMaterial ModelQualityCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* ops,
                               const uint32_t* layerFlags, const int32_t* arg1, const int32_t* arg2,
                               uint32_t flags, uint32_t sortOrder);
HGrTexture ModelTexLoadMipTinted(const char16_t* geometryName, const char16_t* textureName);
// The effect id list's edits; false when nothing changes.
bool ModelEffectIdsAdd(uint8_t ids[4], uint32_t id);
bool ModelEffectIdsRemove(uint8_t ids[4], uint32_t id);

// ---- Texture modes ----

// The colour of an instance of so many submodels in texture mode 2: white, green, yellow, red.
GrColor ModelComplexityColor(uint32_t submodels);
// The colour of a collision layer of the effect model by its flags.
GrColor ModelCollisionColor(uint32_t flags);
// Overwrites the colour end points of a DXT level's blocks with the tint of its level (1 red,
// 2 green, 3 and on blue); DXT1 blocks keep their mode.
void ModelTintDxtLevel(uint8_t* bits, uint32_t format, uint32_t blocks, uint32_t level);

// Reads a DXT picture and tints its levels; false (logged for a file that does not read or whose
// sides are not powers of two) for anything else. The bits are GrImageFree's.
bool ModelMipTintLoad(const char16_t* path, uint8_t*** bits, uint32_t* format, Coord2u* dims,
                      uint32_t* levels);

// ---- Instances ----

uint32_t ModelEffectTransform(const CModel* m);
// Once per geometry: the texture transform index each layered texture reads (its animation's,
// found by hash in the skeleton's texture transforms, or a reserved one).
void ModelResolveLayerTransforms(CModelGeometry* g, const CModelSkeleton* s);
// Closes the instance's effect model and makes the one of the type (0 none).
void ModelMakeEffectModel(CModel* m, uint32_t type);
// The instance's opaque set under its effect key (or texture mode) and its translucent set.
void ModelInstanceBuildMaterials(CModel* m, bool fromInstanceFlags);
void ModelInstanceReleaseMaterials(CModel* m);
void ModelApplyEffectConstants(CModel* m, const CModelMtls* set);
void ModelApplyTintColor(CModel* m);
// Hands the materials of the current set to the instance's draw model.
void ModelApplyMaterials(CModel* m);
// Gives each submodel drawn with a program material (pixel shader 1 or 2) the glow program's
// material constants; they stay with the draw model through every set it is given.
void ModelApplyGlowConstants(CModel* m);
