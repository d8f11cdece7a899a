// Simulated effects that the model system drives: cloth, particle clouds, lightning bolts between sources
// and targets, streaks.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

HANDLE_DECLARE(HGrLightning);
HANDLE_DECLARE(HGrStreak);
HANDLE_DECLARE(HGrCloud);
HANDLE_DECLARE(HGrCloth);
HANDLE_DECLARE(HGrModel);

struct GrRange;

constexpr uint32_t GR_LIGHTNING_RANDOM_OFFSET = 0x1;
constexpr uint32_t GR_LIGHTNING_SHAPE_RING = 0;
constexpr uint32_t GR_LIGHTNING_SHAPE_HEMISPHERE = 1;
constexpr uint32_t GR_LIGHTNING_SHAPE_BALL = 2;
constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;
// A source fires at most this many bolts in one step: a step that covers a long time (or a timer
// too large for its period to move) drops the rest, so that the step always ends.
constexpr uint32_t GR_LIGHTNING_MAX_FIRES_PER_STEP = 1024;
// Bolts are not fired past this many vertices, so that 16-bit indices reach every vertex.
constexpr uint32_t GR_LIGHTNING_MAX_VERTICES = 65536;

// Effects draw from one seedable generator of 0..32767 values.
void GrEffectSeed(uint32_t seed);

HGrLightning GrLightningCreate(uint32_t matrixIndex, const float lifetime[2], float flickerRate,
                               uint32_t numSegments, float scrollRate, float textureLength, float halfWidth,
                               float amplitude, uint32_t flags);
// range = {min, max}; returns the source's index.
uint32_t GrLightningAddSource(HGrLightning effect, uint32_t shape, float period, const float range[2],
                              const Vec3& position, uint32_t targetMask);
void GrLightningAddTarget(HGrLightning effect, uint32_t shape, const float range[2], const Vec3& position);
void GrLightningSetSource(HGrLightning effect, uint32_t index, uint32_t shape, float period,
                          const float range[2], const Vec3& position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning effect, uint32_t index, uint32_t shape, const float range[2],
                          const Vec3& position);
void GrLightningSetColorRamp(HGrLightning effect, uint32_t keyCount, const float* times,
                             const uint32_t* colors);
// Nonzero while bolts exist.
uint32_t GrLightningUpdate(HGrLightning effect, float dt, uint32_t sourceMask, uint32_t targetMask);
void GrLightningClose(HGrLightning effect);

// Streak emitter flags.
constexpr uint32_t GR_STREAK_NO_FADE = 0x1;
constexpr uint32_t GR_STREAK_FIXED_TEXTURE = 0x2;
constexpr uint32_t GR_STREAK_BY_DISTANCE = 0x4;
// The segments that one streak effect's rings may hold together, so that 16-bit indices reach
// every vertex; an emitter that would pass it is refused.
constexpr uint32_t GR_STREAK_MAX_SEGMENTS = 32768;
constexpr uint32_t GR_STREAK_INVALID_EMITTER = 0xFFFFFFFF;

HGrStreak GrStreakCreate(uint32_t matrixIndex);
// The emitter's index, or GR_STREAK_INVALID_EMITTER (logged) when the effect's rings are full.
uint32_t GrStreakAddEmitter(HGrStreak effect, float lifeTime, float period, float textureScale,
                            uint32_t flags);
void GrStreakUpdateEmitter(HGrStreak effect, uint32_t emitter, float dt, const Vec3& a, const Vec3& velocityA,
                           const Vec3& b, const Vec3& velocityB);
void GrStreakSetEmitterColor(HGrStreak effect, uint32_t emitter, uint32_t color);
void GrStreakUpdateBounds(HGrStreak effect);
void GrStreakClose(HGrStreak effect);

// Cloud creation flags.
constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1;
constexpr uint32_t GR_CLOUD_FLAT = 0x2;
// Emitter shapes.
constexpr uint32_t GR_CLOUD_SHAPE_RING = 0;
constexpr uint32_t GR_CLOUD_SHAPE_LINE = 1;
constexpr uint32_t GR_CLOUD_SHAPE_MODEL = 2;
constexpr uint32_t GR_CLOUD_SHAPE_RECT = 3;
constexpr uint32_t GR_CLOUD_SHAPE_BALL = 4;
// Obstacle kinds.
constexpr uint32_t GR_CLOUD_OBSTACLE_BOUNCE = 0;
constexpr uint32_t GR_CLOUD_OBSTACLE_DAMP = 1;
constexpr uint32_t GR_CLOUD_OBSTACLE_STICK = 2;
constexpr uint32_t GR_CLOUD_OBSTACLE_KILL = 3;
// Quads take four vertices each: past this many particles 16-bit indices would wrap, so emitters
// of a quad cloud release nothing more until particles die.
constexpr uint32_t GR_CLOUD_MAX_QUAD_PARTICLES = 16384;

// An emitter's period (seconds between particles) is at least this: a smaller one would not move
// the emitter's timer, and asks for more particles a step than a cloud can hold.
constexpr float GR_CLOUD_MIN_EMITTER_PERIOD = 1e-6f;
// No emitter releases more particles than this in one step, whatever its period and the step.
constexpr uint32_t GR_CLOUD_MAX_EMISSIONS_PER_STEP = 16384;

// Ranges are {min, max}.
HGrCloud GrCloudCreate(uint32_t matrixIndex, float scale, const Vec3& force, const Vec3& acceleration,
                       float drag, const float lifetime[2], float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags);
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const float size[2],
                           const Vec3& velocity, const float inherit[2], const float radial[2],
                           const float random[2], const float particleMass[2]);
// Places the emitter by the top of the world transform stack.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t* submodels);
// planes: four floats per obstacle (inside where a x + b y + c z + d <= 0).
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* factors);
// Nonzero while the cloud has particles.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, uint32_t reserved, uint32_t emitterCount,
                       const uint32_t* emitterEnabled);
// Removes the emitters; returns the time after which the last particle has died.
float GrCloudRemoveEmitters(HGrCloud cloud);
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float* times, const uint32_t* colors);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float* times, const float* scales);
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start, uint32_t count,
                        float fps);
void GrCloudClose(HGrCloud cloud);

// Cloth creation flags.
constexpr uint32_t GR_CLOTH_TWO_SIDED = 0x1;
constexpr uint32_t GR_CLOTH_NORMALIZE = 0x2;
constexpr uint32_t GR_CLOTH_SOFT_LOCK = 0x4;
constexpr uint32_t GR_CLOTH_COLLIDER_CYLINDER = 0;
constexpr uint32_t GR_CLOTH_COLLIDER_PLANE = 1;
constexpr uint32_t GR_CLOTH_COLLIDER_SPHERE = 2;
// Two-sided cloth doubles its vertices, which 16-bit indices must still reach.
constexpr uint32_t GR_CLOTH_MAX_TWO_SIDED_VERTICES = 32768;
constexpr float GR_CLOTH_STEP = 0.033333335f;

// Arrays come from model files: anything out of range fails the call with a log line (a null
// handle on creation, false elsewhere). vertices: per vertex a position, then texCoordCount (u, v).
HGrCloth GrClothCreate(uint32_t texCoordCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                       const uint32_t* vertGroups, uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t matrixRefCount, const uint32_t* matrixRefs, uint32_t flags);
// weights: three floats, sources: three u16 per level-0 vertex that level 1 drops.
bool GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                   const float* weights, const uint16_t* sources);
// pairs: two u16 per constraint; restLengths read without alignment requirements.
bool GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t* pairs,
                           const void* restLengths);
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t bone, const Vec3& center, const Vec3& axis,
                        float radius);
bool GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
void GrClothSetLod(HGrCloth cloth, uint32_t lod);
void GrClothUpdate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const Vec3& acceleration, float mass);
void GrClothEnable(uint32_t enabled);
void GrClothClose(HGrCloth cloth);
