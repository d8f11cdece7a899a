// The environment's own records, shared by its modules and tests.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Services/Partition.h"

#include <cstdint>

struct EnvRecord;
struct EnvCloudDraw;
struct CFireworks;

struct EnvTag {
    uint32_t tag;
    // Index into envArray; 0xffffffff for the global record.
    uint32_t envIndex;
    uint32_t disabled;
};

struct EnvRecord {
    EnvParams params;
    int32_t index = -1;
    // owner word 0 is the stamp of the last partition query that returned the record
    IPartition::Record part;
    EnvTag* tag = nullptr;
    TArray<Vec2> polygon{32};
};

// One weighted entry of the sky's or the cloud planes' selection: record index (-1 global).
struct EnvSelection {
    int32_t index;
    float weight;
};

// The selection key meaning "rebuild at the next update".
constexpr int32_t ENV_SELECT_REBUILD = -2;

struct CEnvironment {
    // cloud part
    TArray<EnvSelection> cloudSelect{32};
    TArray<int32_t> cloudKey;
    bool cloudRebuild = false;
    Vec2 cloudScroll = {0, 0};
    // The cloud heights that terrain masks were made for (0: slot free).
    float cloudMaskHeights[5] = {};
    // Disc, masks and models, made on first need.
    EnvCloudDraw* cloudDraw = nullptr;
    CFireworks* fireworks = nullptr;
    // light part
    Vec3 sunDir = {1, 0, 0};
    HGrLight sunLight = nullptr;
    // zone 1: the camera light; zone 2: the sun alone
    HGrLight zoneLight0 = nullptr;
    HGrLightZone zone0 = nullptr;
    HGrLight zoneLight1 = nullptr;
    HGrLightZone zone1 = nullptr;
    // sky part
    TArray<EnvSelection> skySelect{32};
    TArray<int32_t> skyKey;
    float skyFarDist = 0;
    float skyRotate1 = 0, skyRotate2 = 1.5707964f;
    // Set when the selection's records changed; the sky's materials follow it.
    bool skyRebuild = false;
    // Base sky textures by interned name, for the map's lifetime; names without a picture hold a
    // duplicate of the placeholder.
    struct SkyTexture {
        const char16_t* name;
        HGrTexture texture;
    };
    TArray<SkyTexture> skyTextures{8};
    HGrTexture skyPlaceholder = nullptr;
    // The domes and the sun sprite, made by the first update with a device.
    uint32_t skyCreated = 0;
    uint32_t skyUseShaders = 0;
    uint32_t skyHasInner = 1;
    HGrModel skyDome = nullptr;
    HGrModel skyInnerDome = nullptr;
    HGrModel skySprite = nullptr;
    // How the outer dome's material was made last: 0 layers, 1 material data, 2 programs.
    uint32_t skyMaterialPath = 0;
    // Outer and inner vertex programs, outer one- and two-record and inner one- and two-record
    // pixel programs, for devices that take programs.
    HGrMaterialProgram skyPrograms[6] = {};
    uint32_t skyConstBlend0 = 0, skyConstBlend1 = 0, skyConstScroll1 = 0, skyConstScroll2 = 0,
             skyConstHaze = 0;

    EnvParams current{};
    uint32_t waterFlag = 0;
    float appliedFogScale = 1.0f;
    Vec3 windDir = {1, 0, 0};
    EnvRecord envGlobal;
    TArray<EnvRecord*> envArray{64};
    EnvParams savedGlobal{};
    CPartition partition;
    TArray<EnvTag*> tags{8};
};

// Record names are interned in one process-wide table, case-insensitively, with counts.
const char16_t* EnvNameAcquire(const char16_t* name);
void EnvNameRelease(const char16_t* name);
void EnvParamsAcquireNames(EnvParams* params);
void EnvParamsReleaseNames(EnvParams* params);
// The count of the interned copy of a name (0 when absent), and the number of names held.
uint32_t EnvNameCount(const char16_t* name);
uint32_t EnvNameTableSize();

const EnvParams& EnvDefaults();
// A zeroed environment with the global record at the defaults; its names are acquired.
CEnvironment* EnvAllocate();
// Frees what the environment holds without touching the device or post-processing.
void EnvFree(CEnvironment* environment);
EnvTag* EnvFindTag(CEnvironment* environment, uint32_t tag);
// Sorts a selection heaviest first, cuts it to two renormalised entries, and compares its record
// indices with the key of the last build; true (and the key updated) when they differ.
bool EnvSelectionCut(TArray<EnvSelection>* select, TArray<int32_t>* key);
// The cloud planes' part of an update: their selection, and the texture scroll along the wind.
void EnvCloudsUpdate(CEnvironment* environment, float elapsed, const Vec3& windDir);
// The update's weighting: a weight joins the entry of its record (-1: the global record), and
// scaling by the total makes the weights sum to 1.
void EnvCloudsAddSelection(CEnvironment* environment, int32_t index, float weight);
void EnvCloudsScaleSelection(CEnvironment* environment, float total);
void EnvSkyAddSelection(CEnvironment* environment, int32_t index, float weight);
void EnvSkyScaleSelection(CEnvironment* environment, float total);
// The terrain mask's alpha at altitude a under a cloud plane at height h with fade f.
float EnvCloudMaskAlpha(float altitude, float height, float fade);
// Offers every cloud record a mask slot by its height (five at most); the records that got a new
// slot are listed.
void EnvCloudsAssignMasks(CEnvironment* environment, TArray<const EnvRecord*>* made);
// The sky's part of an update: its selection cut to the two heaviest records, renormalised, and
// compared by record index with the last one (a key of ENV_SELECT_REBUILD always differs); then its
// cloud layers turn at the previous blend's speeds.
void EnvSkySelect(CEnvironment* environment, float elapsed);
// The environment chunk; null when broken.
CEnvironment* EnvImport(uint32_t bytes, const void* data, const char16_t* names, uint32_t nameChars);
// The weight of a record at a point; false when it does not reach the point.
bool EnvRecordWeight(const EnvRecord& record, const Vec2& point, float* weight);

// ---- Light ----
// Creates the sun light, the camera light of zone 1 and the sun-only light of zone 2 from a light
// group; closes them.
void EnvLightSetup(CEnvironment* environment, const Rect& mapRect, const EnvParams& group);
void EnvLightUpdate(CEnvironment* environment, const Vec3& viewDir, const EnvParams& oldGroup,
                    const EnvParams& newGroup);
void EnvLightDestroy(CEnvironment* environment);
// What the light part hands to the graphics core; tests install a recorder.
class IEnvLightOutput {
public:
    virtual ~IEnvLightOutput() = default;
    virtual void SelectDefaultZone();
    virtual void SelectZone(HGrLightZone zone);
};
void EnvSetLightOutput(IEnvLightOutput* output);

// ---- Sky texture cache ----
// Loads a named texture into the sky's cache unless it is null or already there; true when the
// cache holds the name afterwards. The placeholder is made on first need.
bool EnvSkyAddTexture(CEnvironment* environment, const char16_t* name);
// The next update rebuilds the sky's materials.
void EnvSkyInvalidate(CEnvironment* environment);
// The sky's per-frame work after its selection: made on first use with a device, the sun sprite
// when it or the sun's angle changed, the materials when the selection did, the blend weights.
void EnvSkyUpdate(CEnvironment* environment, const EnvParams& blend, bool rebuild);
// Appends the domes and the sprite, with the haze and scroll constants of the blended sky group.
void EnvSkyAddRenderModels(CEnvironment* environment, const EnvParams& blend, MapModelList* models);
void EnvSkyDestroy(CEnvironment* environment);
// The haze constant (k, -hazeOffset, 0, 0), k = 1 / hazeHeight^2 (1e8 for height 0), and the inner
// dome's scale 0.5 + 0.5 x min(innerDomeScale, 0.95).
void EnvSkyHazeScale(const EnvParams& blend, float out[4]);
float EnvSkyInnerScale(float innerDomeScale);
// The dome's geometry: 264 vertices of format 265 (position, colour, one texture coordinate) and
// 1380 indices, each a MemAlloc block the caller owns.
void EnvSkyDomeGeometry(float radius, void** vertices, uint16_t** indices);
constexpr uint32_t ENV_SKY_DOME_VERTICES = 264;
constexpr uint32_t ENV_SKY_DOME_INDICES = 1380;

// ---- Fireworks ----
constexpr uint32_t FIREWORKS_ROWS = 4;
constexpr uint32_t FIREWORKS_KINDS = 3;
constexpr uint32_t FIREWORKS_MAX_OBJECTS = 20;

struct FireworksParticle {
    Vec3 pos, vel, acc;
    float age, life;
    float size0, size1;
    GrColor color;
    uint32_t carriesLight;
    // fractions of life: alpha rises over fadeIn, stays for hold, then falls to 0
    float fadeIn, hold;
};

// A launch: a flash or a rocket. Update returns true while it lives.
class CFireworksObject {
public:
    explicit CFireworksObject(CFireworks* display);
    virtual ~CFireworksObject();
    virtual bool Update(float elapsed) = 0;

protected:
    CFireworks* m_display;
};

struct CFireworks {
    HGrDynaset dynasets[FIREWORKS_ROWS] = {};
    TArray<CFireworksObject*> rockets{8};
    HGrLight flashLight = nullptr;
    uint32_t lightTaken = 0;
    HGrModel model = nullptr;
    float launchTimer[FIREWORKS_KINDS] = {};
    TArray<FireworksParticle> rows[FIREWORKS_ROWS] = {
        TArray<FireworksParticle>(3), TArray<FireworksParticle>(3), TArray<FireworksParticle>(3),
        TArray<FireworksParticle>(3)};
    void* sound = nullptr;
    uint32_t palette = 0;
    // The minimum and maximum particle position of the last integration.
    Vec3 boundsMin = {0, 0, 0}, boundsMax = {0, 0, 0};
};

// Launch objects of every display alive now.
uint32_t EnvFireworksObjectCount();
// The generator the displays draw their directions and colours from (0..32767 per draw).
CRandom& EnvFireworksRandom();
void EnvFireworksUpdate(CFireworks* display, float elapsed, const Vec3& focus, const Vec3& viewDir);
void EnvFireworksAddModel(CFireworks* display, MapModelList* models);
// The alpha ramp of a particle at t (0..1 of its life).
float EnvFireworksAlpha(const FireworksParticle& particle, float t);

constexpr uint32_t ENV_SIGNATURE = 0x92991030u;
constexpr uint32_t ENV_VERSION = 16;
