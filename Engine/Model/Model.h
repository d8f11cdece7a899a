// Model instances behind HModel handles: created from model files, sharing the files' geometry and
// skeleton data, linked to one another at link points, and drawn through the graphics core.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>

HANDLE_DECLARE(HModel);

constexpr uint32_t MODEL_KEY = 0x6D646C20;  // 'mdl '
constexpr uint32_t MODEL_FOCUS_LINK_KEY = 0x64B0B3FA;
// The hands of a character's skeleton: what a character holds, sheathes or casts from hangs there.
constexpr uint32_t MODEL_MAIN_HAND_LINK_KEY = 0x5F19EA9B;
constexpr uint32_t MODEL_OFF_HAND_LINK_KEY = 0x0932B878;

// The blit texture slots of an instance (the array ModelCreate takes).
constexpr uint32_t MODEL_BLIT_TEXTURES = 6;

// Creation flags.
constexpr uint32_t MODEL_CREATE_RECOMBINED = 0x1;
constexpr uint32_t MODEL_CREATE_NO_IMPOSTOR = 0x2;
constexpr uint32_t MODEL_CREATE_NO_AMBIENT_SOUNDS = 0x4;
constexpr uint32_t MODEL_CREATE_FULL_DETAIL = 0x10;
constexpr uint32_t MODEL_CREATE_MATERIALS_READY = 0x20;
// The impostor pictures of such models are kept apart from those of the others of their kind.
constexpr uint32_t MODEL_CREATE_IMPOSTOR_FLAG = 0x40;

// Instance flags beyond the creation flags.
constexpr uint32_t MODEL_FLAG_TEXTURE_MODE_2 = 0x1000;
constexpr uint32_t MODEL_FLAG_FOLLOW_OPACITY = 0x2000;
constexpr uint32_t MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000;
constexpr uint32_t MODEL_FLAG_PLACE_ONLY = 0x8000;
constexpr uint32_t MODEL_FLAG_ORIENTED = 0x20000;
constexpr uint32_t MODEL_FLAG_ANIMATE = 0x40000;
constexpr uint32_t MODEL_FLAG_UNLINK_AT_REST = 0x80000;
constexpr uint32_t MODEL_FLAG_EMITTERS_STOPPED = 0x100000;
constexpr uint32_t MODEL_FLAG_STEP_INACTIVE = 0x200000;
constexpr uint32_t MODEL_FLAG_AMBIENT_SOUNDS = 0x400000;
constexpr uint32_t MODEL_FLAG_LINKED = 0x800000;
constexpr uint32_t MODEL_FLAG_LOADED = 0x1000000;
constexpr uint32_t MODEL_FLAG_POSED = 0x2000000;
constexpr uint32_t MODEL_FLAG_TRANSFORM_DIRTY = 0x4000000;
constexpr uint32_t MODEL_FLAG_IMPOSTOR = 0x8000000;
constexpr uint32_t MODEL_FLAG_PARTICLES_LIVE = 0x10000000;
constexpr uint32_t MODEL_FLAG_COLORS_DIRTY = 0x20000000;
constexpr uint32_t MODEL_FLAG_COLOR_TRACKS = 0x40000000;
constexpr uint32_t MODEL_FLAG_BINARY_MATERIALS = 0x80000000;

// Link flags.
constexpr uint32_t MODEL_LINK_UNLINK_AT_REST = 0x1;
constexpr uint32_t MODEL_LINK_OWN_OPACITY = 0x2;
constexpr uint32_t MODEL_LINK_STEP_INACTIVE = 0x4;
constexpr uint32_t MODEL_LINK_PLACE_ONLY = 0x8;
constexpr uint32_t MODEL_LINK_OWN_SEQUENCE = 0x10;

HModel ModelCreate(const char16_t* fileName, const Vec3& position, uint32_t flags = 0,
                   const HGrTexture* textures = nullptr);
HModel ModelCreateFromSkeleton(const char16_t* skeletonFileName, const Vec3& position, uint32_t flags = 0,
                               const HGrTexture* textures = nullptr);
void ModelClose(HModel model);
// Replaces the geometry of a model of a composited (or invalid) skeleton by the combination of the
// geometry files; children stay linked at keys the skeleton still has.
void ModelSetGeometryFiles(HModel model, uint32_t count, const char16_t* const* names, uint32_t* out);
void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* out);
// Whether the model's skeleton takes geometry files (a composited skeleton, or one without
// sequences): the others' geometry is their file's own.
bool ModelTakesGeometryFiles(HModel model);

void ModelLink(HModel parent, uint32_t key, HModel child, uint32_t linkFlags);
void ModelUnlink(HModel parent, uint32_t key, HModel child);
void ModelGetLinkPoints(HModel model, uint32_t key, TArray<Vec3>* positions, TArray<Vec3>* directions);
void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys);
// The key of the parent's link point that the model file means the model to hang under; 0 none.
uint32_t ModelGetLinkKey(HModel model);
uint32_t ModelGetFocusSphere(HModel model, uint32_t kind, Vec3* centre, float* radius);
void ModelGetCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom);
void ModelGetCamera(HModel model, uint32_t id, Vec3* position, float orientation[4], float* fov);
void ModelGetFileName(HModel model, uint32_t capacity, char16_t* out);
// Appends the archive file id of the sound file of every event row with that id.
void ModelGetEventFiles(HModel model, uint32_t eventId, TArray<uint32_t>* files);
uint32_t ModelGetGeometryFlags(HModel model);
uint32_t ModelGetSkeletonFlags(HModel model);
uint32_t ModelIsLoaded(HModel model);
uint32_t ModelIsPosed(HModel model);
void ModelSetOpacity(HModel model, uint32_t alpha);
// The animation pass's form: the effective opacity, which picks the material set.
void ModelSetEffectiveOpacity(HModel model, uint32_t alpha);
void ModelSetRenderGroup(HModel model, uint32_t group);
void ModelSetImpostorDistance(HModel model, float distance);
void ModelSetMaterialParam(HModel model, uint32_t slot, const float value[4]);
// New handles (or null) on the instance's blit texture of an id and on the geometry's.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* instance, HGrTexture* geometry);
// Replaces the instance's blit texture of an id (null removes it).
void ModelSetTexture(HModel model, uint32_t blitId, HGrTexture texture);
// Copies the geometry's source texture of an id over the instance's blit texture of that id.
void ModelResetBlitTexture(HModel model, uint32_t blitId);

// Effects (ids 0-255, up to four, from the effects file) and how materials are made.
void ModelEffectAdd(HModel model, uint32_t id);
void ModelEffectRemove(HModel model, uint32_t id);
// The four effect ids as one little-endian word, largest first.
uint32_t ModelGetEffectKey(HModel model);
// Loads effect table 0 from an archive file (0 none) and table 1 from a path (null none).
void ModelEffectsLoad(uint32_t fileId, const char16_t* path);
// 0 the materials, 1 mip-level-tinted textures, 2 colours by complexity; 0 for another mode.
uint32_t ModelSetTextureMode(HModel model, uint32_t mode);
// The inspection model drawn with the instance (0 none, 1-10).
void ModelSetEffectModel(HModel model, uint32_t type);
void ModelSetMaterialQuality(bool on);
bool ModelGetMaterialQuality();
void ModelSetMaterialsImmediate(bool on);
bool ModelMaterialsReady(HModel model);
// A 4 x 4 white DXT1 texture of three levels.
HGrTexture ModelTexCreateWhite(uint32_t flags);

// Sequences: played by id (a missing id takes its fallback, else the first row) or by index,
// cross-faded or blended in; children that follow their parent play the same id.
struct ModelSequenceData {
    uint32_t id;
    float duration;  // seconds
    float value;
};
struct ModelSequenceMarker {
    uint32_t id;
    float time;  // seconds
};
void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags);
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags);
void ModelBlendSequence(HModel model, uint32_t index, float offset, float blend, float rampIn, float rampOut,
                        float ratio);
// The weight of the second sequence at the blend's elapsed time.
float ModelGetBlendWeight(HModel model);
// The row's length in time units (1e-5 s).
int32_t ModelQuerySequence(HModel model, uint32_t index, ModelSequenceData* data);
void ModelGetSequenceRange(HModel model, uint32_t id, uint32_t* count, uint32_t* start);
void ModelGetSequenceMarkers(HModel model, uint32_t index, TArray<ModelSequenceMarker>* markers);
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids);
// The row playing and the flags it was played with; false for a model without sequences.
bool ModelGetPlaying(HModel model, uint32_t* index, uint32_t* flags);
// Once per process: {id, fallback id} pairs, 0xFFFFFFFF for none.
void ModelSetSequenceFallbacks(uint32_t count, const uint32_t (*pairs)[2]);
void ModelAddDeformers(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelSetDeformerPhase(HModel model, uint32_t id, float phase);
// The weight of the row's active deformers, clamped to [0, 1] as adding clamps it.
void ModelSetDeformerWeight(HModel model, uint32_t id, float weight);
// False when none of the row's deformers is active; else true with their weight.
bool ModelGetDeformerWeight(HModel model, uint32_t id, float* weight);
void ModelRemoveDeformers(HModel model, uint32_t id);
// Cluster models (one mesh, one material): a geoset, a texture index and flags per file, and the
// distinct textures.
void ModelGetClusterInfo(uint32_t count, const char16_t* const* names, HGrGeoset* geosets,
                         uint32_t* textureIndices, HGrTexture* textures, uint32_t* clusterFlags,
                         uint32_t* textureCount);

// One step of the model and its linked children; with a list, appends the draw models to draw
// (beyond its switch distance a model may hand over its impostor quad instead).
void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);

// Nonzero keeps the data of unused models for a while after their last instance goes; zero frees
// it at once when the last instance goes.
void ModelSetKeepUnused(uint32_t keep);
// Releases the model file data that no instance uses.
void ModelShutdown();
// The number of live instances.
uint32_t ModelGetInstanceCount();

// Counts impostor suppression up (on) or down; while the count is nonzero no model is drawn as an
// impostor. Returns the step taken, +1 or -1.
int32_t ModelSuppressImpostors(bool on);
// Counts a loading hold up (on) or down around the warm-up render before a map shows; the count
// changes nothing a model does. Asserts on a release without a hold.
void ModelLoadingHold(bool on);
// The impostor system's start and end around the interface's life: the start makes the picture
// sheets once the graphics device exists (nothing where it cannot render to textures, and nothing
// again while sheets stand); the end releases every sheet, picture and quad, so that models draw as
// models until the next start.
void ModelImpostorsInit();
void ModelImpostorsShutdown();
// Counts full detail up (on) or down; while the count is nonzero every model takes level 1.
void ModelForceFullDetail(bool on);
// Placement: position and forward (up (0, 0, -1)), or all three, or a plain translation. A forward
// or up whose squared length is 0.01 or more off 1 is logged; with up given both fall back to the
// defaults. Each marks the model for a new pose.
void ModelSetPosition(HModel model, const Vec3& position, const Vec3& forward);
void ModelSetPosition(HModel model, const Vec3& position, const Vec3& forward, const Vec3& up);
void ModelSetTranslation(HModel model, const Vec3& position);
// 0 < scale < 10000.
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// The scale the model file's skeleton stores; 1 when it stores none (0).
float ModelGetSkeletonScale(HModel model);
// Named values an instance carries for its animation; 0 for a key never set.
void ModelSetAnimationProperty(HModel model, uint32_t key, uint32_t value);
uint32_t ModelGetAnimationProperty(HModel model, uint32_t key);
// The placement rows of a position, forward and up with the rotation scaled.
void ModelBuildAxes(const Vec3& position, const Vec3& forward, const Vec3& up, float scale, float row0[4],
                    float row1[4], float row2[4]);
// The view the models are seen from: the top record of a small stack (at most 9 records).
void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ);
void ModelViewPush();
void ModelViewPop();
// The wind the cloths of every model feel.
void ModelSetWind(const Vec3& wind);
// Passes a sound parameter to every sound of the model, now and later.
void ModelSetSoundParam(HModel model, uint32_t param, uint32_t value);
// Stops the emission of the model's particle clouds and those of its linked children; the longest
// remaining particle life in seconds. With hide, their geometry is hidden too.
float ModelStopEmitters(HModel model, bool hide);
// The per-frame tick of the model system, once before the models are animated: the model clock
// advances, preloads finish, cleanups and the material purge run.
void ModelUpdate(float seconds);

// Bloats a downloaded model container (types 2 and 5) and writes it itself; nonzero on success.
// state, when given, may carry work between calls.
uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const void* data, void** state);
// Copies the embedded files of a type-5 model file (stream 0) to streams 1 and 12.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);
