// The environment's own records, shared by its modules and tests.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Services/Partition.h"

#include <cstdint>

struct EnvRecord;
struct EnvCloudDraw;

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
    // light part
    Vec3 sunDir = {1, 0, 0};
    // sky part
    TArray<EnvSelection> skySelect{32};
    TArray<int32_t> skyKey;
    float skyFarDist = 0;
    float skyRotate1 = 0, skyRotate2 = 0;
    // Set when the selection's records changed; the sky's materials follow it.
    bool skyRebuild = false;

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
void EnvCloudsSelect(CEnvironment* environment, float elapsed, const Vec3& windDir);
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

constexpr uint32_t ENV_SIGNATURE = 0x92991030u;
constexpr uint32_t ENV_VERSION = 16;
