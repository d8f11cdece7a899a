// The instance record behind an HModel, shared by the model module's sources and its tests.
#pragma once

#include "Engine/Gr/GrEffect.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Sound/Sound.h"

struct ModelActionPoint {
    Vec3 position;
    Vec3 direction;
    uint32_t active;
    uint32_t key;
    TArray<class CModel*>* children;  // made on the first link
    // Set once a pose has hung the point on its bone (and its children's transform 0 there).
    bool placed = false;
};

struct ModelCloud {
    uint32_t enabled;
    HGrCloud cloud;
};

struct ModelStreakState {
    uint32_t colorTrack;  // 1-based, 0 none
    Vec3 directions[2];
    uint32_t emitter;  // in its group's streak; GR_STREAK_INVALID_EMITTER when refused
};

struct ModelSound {
    HSound sound;
    Vec3 offset;
};

// A sequence an instance plays: its row, its time and the play flags it was started with.
struct ModelSeqState {
    uint32_t flags;
    int32_t time;
    uint32_t row;
};

struct ModelDeformer {
    uint32_t flags;
    int32_t time;
    uint32_t row;
    uint32_t index;  // a bone
    float weight;
};

// The event windows one advance passes over, each [from, to): sound event times relative to the
// row's start, spawn event times absolute.
struct ModelSeqWindows {
    uint32_t count = 0;
    int32_t sound[2][2] = {};
    int32_t spawn[2][2] = {};
};

// Advances one sequence record by units within its row (play flag 0x8 frozen, 0x4 once, else
// looping); false once it no longer plays. The windows, when given, receive the events passed.
bool ModelSeqAdvance(const ModelSequence& row, ModelSeqState* seq, int64_t units, ModelSeqWindows* windows);

class CModel : public CHandleObject {
public:
    ~CModel() override;

    CModelGeometry* m_geom = nullptr;
    CModelSkeleton* m_skel = nullptr;
    Vec3 m_position{};
    Vec3 m_forward{0, 1, 0};
    Vec3 m_up{0, 0, -1};
    float m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_impostor = 0;
    float m_impostorDistance = 0;  // the signed square
    uint32_t m_linkedChildCount = 0;
    uint32_t m_seqIndex = 0;  // the current sequence row
    int32_t m_seqTime = 0;
    uint32_t m_seqPlayFlags = 0;
    ModelSeqState m_seq2{};  // faded out (cross-fade) or blended in (timed blend)
    int32_t m_blendElapsed = 0;
    float m_blendRatio = 0;
    int32_t m_blendTime = 0;
    int32_t m_rampIn = 0;
    int32_t m_rampOut = 0;
    TArray<ModelDeformer> m_deformers{12};
    TArray<HGrLight> m_lights;
    TArray<ModelCloud> m_clouds;  // one per emitter group
    TArray<HGrCloth> m_iCloths;
    TArray<HGrLightning> m_iLightnings;
    TArray<HGrStreak> m_streaks;  // one per streak group
    TArray<ModelStreakState> m_streakStates;
    int32_t m_emitterTime = 0;
    TArray<ModelSound> m_ambientSounds;
    TArray<ModelSound> m_eventSounds;                 // started by sequence events, kept while they play
    TArray<uint32_t> m_soundParams;                   // parameter id and value pairs
    TArray<uint32_t> m_animProperties;                // key and value pairs
    struct CModelMtls* m_iOpaqueMtls = nullptr;       // under the effect key or texture mode
    struct CModelMtls* m_iTranslucentMtls = nullptr;  // key 1
    uint8_t m_effectIds[4] = {};                      // descending, empty bytes 0
    uint32_t m_textureMode = 0;
    uint32_t m_effectModelType = 0;
    TArray<ModelActionPoint> m_actionPoints;
    HGrTexture m_blitTextures[MODEL_BLIT_TEXTURES] = {};
    uint32_t m_partMask = 0xFFFFFFFF;
    uint32_t m_opacity = 255;
    uint32_t m_effectiveOpacity = 255;
    uint32_t m_flags = 0;
    uint32_t m_animWord = 0;
    int32_t m_readyTime = 0;  // the model clock when its materials were found ready
    uint32_t m_submodelCount = 0;
    GrColor m_color = 0;  // the colour every submodel was given
    uint32_t m_tag = 0;
    uint32_t m_materialSet = 0;         // 1 while the translucent set is applied
    uint32_t m_materialApplyCount = 0;  // how often a set was applied
    float m_materialParams[4][4] = {{}, {}, {}, {0.4f, 0.4f, 0.5f, 1.0f}};

    uint32_t EffectKey() const {
        return uint32_t(m_effectIds[0]) | uint32_t(m_effectIds[1]) << 8 | uint32_t(m_effectIds[2]) << 16 |
               uint32_t(m_effectIds[3]) << 24;
    }
};

// Advances a model's current sequence, its blend or loop-seam cross-fade and its deformers by
// units, setting the dirty bit while any plays; the second sequence's weight in the pose.
float ModelAdvanceSequences(CModel* model, int64_t units);
// Plays the row the id's lookup finds (the id, its fallback, else the first row); nothing for a
// model without sequences.
void ModelPlaySequenceInstance(CModel* model, uint32_t id, uint32_t flags);

// Poses the skeleton on the world transform, which holds the model's placement: each bone's
// matrix slot of the draw models, the link points and what hangs there; w is the second
// sequence's weight. False (logged) when an animation set is missing or unsound.
bool ModelPoseSkeleton(CModel* model, float w);
// Tests: every pose takes the bone-by-bone walk on the world transform, the reference form of
// the common pose's private stack.
void ModelPoseWalkAlwaysForTest(bool always);

// The placement rows of a model (forward, up and position) for multiply-by-axes.
void ModelPlacementRows(const CModel* model, float rows[3][4]);
// Transform 2 becomes the model's placement (rows when oriented, else its position) and scale;
// stored as transform 0 of its draw models when asked.
void ModelApplyPlacement(CModel* model, bool store);

// ModelSetEffectiveOpacity on an instance.
void ModelSetEffectiveInstance(CModel* model, uint32_t alpha);

// The top view record: the eye, the facing rotation and the upright facing rotation.
struct ModelView {
    Vec3 eye;
    float facing[3][4];
    float upright[3][4];
};
const ModelView& ModelGetView();
// Chooses the model's level of detail (1, 2 or 4) from its distance to the eye unless step flag
// 0x2 keeps it; the draw model's geometry changes only with the level.
void ModelChooseDetail(CModel* model, uint32_t stepFlags);

// The switches of ModelSuppressImpostors and ModelForceFullDetail.
bool ModelImpostorsSuppressed();
bool ModelFullDetailForced();
// The model clock in units; it wraps past the 32-bit range, and free-running time is taken as a
// non-negative remainder, so the wrap costs at most one jump.
int32_t ModelGetTime();
// The model clock's time within a track of the given length (0 for a length of 0 or less).
int32_t ModelFreeRunningTime(int32_t length);
// Seconds to units, truncated toward zero; beyond the 32-bit range clamped.
int32_t ModelUnits(float seconds);
// Sets the clock and the cleanup accumulator to 0.
void ModelResetClock();
// Sets the clock (tests: the wrap).
void ModelSetTimeForTest(int32_t time);
// The cleanup accumulator, for tests.
int32_t ModelGetCleanupTimeForTest();

// ModelUnlink on instances, for the animation work that lets children go whose handles are
// closed; the child is destroyed when the parent held its last reference.
void ModelUnlinkInstance(CModel* parent, uint32_t key, CModel* child);

// The colour every submodel gets: the effective opacity as alpha, material parameter slot 3 as
// red, green and blue.
GrColor ModelSubmodelColor(const CModel* model);
// The graphics light type of a file's light kind: 0 a placed (omni) light, 1 a directional one.
uint32_t ModelLightType(uint32_t kind);
// The cloud emitter shape of a file's emitter kind.
uint32_t ModelEmitterShape(uint32_t kind);

// Makes the instance's clouds, cloths, lightnings and streaks from the geometry's records and
// appends each as a submodel with its material index; false (logged) when the graphics core
// refuses one, with what was made already closed.
bool ModelBuildEffects(CModel* model, TArray<HGrGeoset>* submodels, TArray<uint32_t>* materials);
// Closes the instance's effect objects.
void ModelCloseEffects(CModel* model);
// Attaches (or, with a null model, detaches) the clouds' emitters of kind 2 to a parent's surface.
void ModelBindEmitters(CModel* child, HGrModel parentModel, uint32_t geosetCount);

// Sound calls of the instances, replaceable by tests.
struct ModelSoundProcs {
    HSound (*play3d)(const char16_t* name, uint32_t flags, const SndVec3& position, float distance);
    void (*setParam)(HSound sound, uint32_t key, int32_t value);
    void (*close)(HSound sound);
    uint32_t (*setPosition)(HSound sound, const SndVec3& position);  // 1 while it plays
};
// Installs procs (null: the sound system's own); returns the previous ones.
ModelSoundProcs ModelSetSoundProcs(const ModelSoundProcs* procs);

// A sound of the model through the procs: played with every sound parameter of the model passed
// on; moved (1 while it plays); a parameter set; closed (null ignored).
HSound ModelSoundPlay(const CModel* model, const char16_t* name, uint32_t flags, const SndVec3& position,
                      float parameter);
uint32_t ModelSoundPosition(HSound sound, const SndVec3& position);
void ModelSoundSetParam(HSound sound, uint32_t param, int32_t value);
void ModelSoundClose(HSound sound);
// A model made from a path the model file names (resolved beside it), linked at its own link key
// with the link flags when it has one; its handle is closed, so the link keeps it.
void ModelSpawnLinked(CModel* model, const char16_t* path, uint32_t linkFlags);
// ModelLink on instances.
void ModelLinkInstance(CModel* parent, uint32_t key, CModel* child, uint32_t linkFlags);
// A local offset placed by the model's placement rows, without its scale.
Vec3 ModelPlaceOffset(const CModel* model, const Vec3& local);

// The effect calls of a model step, replaceable by tests.
struct ModelFxProcs {
    uint32_t (*cloudUpdate)(HGrCloud cloud, float dt, const Vec3& wind, uint32_t count,
                            const uint32_t* enabled);
    void (*cloudPlace)(HGrCloud cloud, uint32_t emitter);
    float (*cloudStop)(HGrCloud cloud);
    void (*clothLod)(HGrCloth cloth, uint32_t lod);
    void (*clothUpdate)(HGrCloth cloth, float dt, uint32_t rigidness, HGrModel model, uint32_t submodel,
                        const Vec3& force, float mass);
    void (*lightningSource)(HGrLightning lightning, uint32_t index, uint32_t kind, float period,
                            const float range[2], const Vec3& position, uint32_t targetMask);
    void (*lightningTarget)(HGrLightning lightning, uint32_t index, uint32_t kind, const float range[2],
                            const Vec3& position);
    uint32_t (*lightningUpdate)(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask);
    void (*streakUpdate)(HGrStreak streak, uint32_t emitter, float dt, const Vec3& a, const Vec3& directionA,
                         const Vec3& b, const Vec3& directionB);
    void (*streakColor)(HGrStreak streak, uint32_t emitter, uint32_t color);
    void (*streakBounds)(HGrStreak streak);
    void (*lightColor)(HGrLight light, const GrLightColor& color, float intensity);
    void (*lightRange)(HGrLight light, float nearDist, float farDist);
    void (*lightPosition)(HGrLight light, const Vec3& position, bool useWorldTransform);
    void (*lightDirection)(HGrLight light, const Vec3& direction, bool useWorldTransform);
};
// Installs procs (null: the graphics core's own); returns the previous ones.
ModelFxProcs ModelSetFxProcs(const ModelFxProcs* procs);

// The animation set of the current sequence's row: the skeleton's own or one of its lineage; null
// when the row names a source that is missing.
const CModelSkeleton* ModelPrimarySet(const CModel* model);
// The steps of a full animation step, in its order. Emitters answer whether particles live.
void ModelMoveSounds(CModel* model);
void ModelStepColors(CModel* model);
void ModelStepMaterialConstants(CModel* model);
void ModelStepVisibility(CModel* model);
bool ModelStepEmitters(CModel* model, int32_t units);
void ModelStepCloth(CModel* model, int32_t units, bool tellDetail);
void ModelStepLightning(CModel* model, int32_t units);
void ModelStepStreaks(CModel* model, int32_t units);
void ModelStepLights(CModel* model);
// Events that a sequence advance passed over: sound events of the row's sequence index with times
// in [from, to) relative to its start; spawn events of its animation set in [from, to) absolute.
void ModelFireSoundEvents(CModel* model, uint32_t sequence, int32_t from, int32_t to);
void ModelFireSpawnEvents(CModel* model, uint32_t sequence, int32_t from, int32_t to);
// ModelStopEmitters on an instance.
float ModelStopEmittersInstance(CModel* model, bool hide);
// Inside the pose: the emitters and streaks that hang at a link point, placed at its local position
// on the current transform; a bone light taking the current transform; after the walk, one line
// when some emitter or streak names no link point.
void ModelPlaceEffects(CModel* model, uint32_t link, const Vec3& local);
void ModelPlaceBoneLight(CModel* model, uint32_t* next);
void ModelCheckEffectsPlaced(const CModel* model);
// A lightning bolt kind as the graphics core takes it: 0, 1 and 2 as they are, any other 0.
uint32_t ModelBoltKind(uint32_t kind);
Vec3 ModelGetWind();

// Makes the geometry's draw geosets (one per mesh, with its reduced levels) once.
void ModelMakeDrawGeosets(CModelGeometry* g);

// A model instance of loaded data (tests and impostor pictures).
HModel ModelCreateFromData(CModelGeometry* geometry, CModelSkeleton* skeleton, uint32_t flags,
                           const Vec3& position);

// The instance behind a handle; asserts "iModel" when the handle does not resolve.
CModel* ModelFromHandle(HModel model);
