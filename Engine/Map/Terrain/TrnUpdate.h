// The terrain's per-frame driver: it follows the camera, keeps a window of built chunks around it,
// queues the chunks' tasks in generations and holds the terrain preferences and work budgets.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct CTerrain;
struct TrnChunk;
using HGrModel = struct HGrModel__*;

constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;
constexpr uint32_t TRN_MAX_VIEW_RADIUS = 12;

constexpr uint32_t CHUNK_FLAG_UPGRADE_PENDING = 0x1;
constexpr uint32_t CHUNK_FLAG_BUILDING = 0x20;
constexpr uint32_t CHUNK_FLAG_LIGHTING = 0x40;
constexpr uint32_t CHUNK_FLAG_TEXTURING = 0x80;
constexpr uint32_t CHUNK_FLAG_MODEL_FULL_DETAIL = 0x400;
constexpr uint32_t CHUNK_FLAG_GEOMETRY_CHANGED = 0x1000;
constexpr uint32_t CHUNK_FLAG_NEAREST = 0x4000;
constexpr uint32_t CHUNK_FLAG_BUILD_QUEUED = 0x20000;
constexpr uint32_t CHUNK_FLAG_LIGHT_QUEUED = 0x40000;
constexpr uint32_t CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000;
constexpr uint32_t CHUNK_FLAG_TEXTURE_QUEUED = 0x100000;
constexpr uint32_t CHUNK_FLAGS_BUILD_TASKS = 0x1A0000;

// Update flags.
constexpr uint32_t TRN_UPDATE_UPGRADE_NEAR = 0x1;
constexpr uint32_t TRN_UPDATE_DISABLED = 0x2;
constexpr uint32_t TRN_UPDATE_REEVALUATE = 0x4;
constexpr uint32_t TRN_UPDATE_BURST_CARRIED = 0x8;

struct TrnChunkRect {
    uint32_t x0, y0, x1, y1;
};
struct TrnCoord {
    uint32_t x, y;
};
struct TrnStitch {
    uint32_t x, y, direction;
};

struct TrnUpdateState {
    uint32_t processedKey = 0;
    TrnChunkRect viewRect{0, 0, 0, 0};
    int32_t generation = 0;
    uint32_t burst = 3;
    uint32_t budget = 3000;
    int32_t scratchChunkX = -1, scratchChunkY = -1;
    Vec3 cameraPos{-50000.0f, 50000.0f, 0.0f};
    uint32_t viewData[3] = {};
    int32_t cameraChunkX = INT32_MIN, cameraChunkY = INT32_MIN;
    int32_t cameraHalfCellX = INT32_MIN, cameraHalfCellY = INT32_MIN;
    uint32_t flags = 0;
    uint32_t modelIndex = 0, stitchIndex = 0, triangulateIndex = 0;
    TArray<TrnCoord> installList{32};
    TArray<TrnCoord> modelList{32};
    TArray<TrnStitch> stitchList{21};
    TArray<TrnCoord> triangulateList{32};
    uint8_t* fullDetailVertices = nullptr;
    void* scratchVertices = nullptr;  // 1089 reduced vertices of scratchChunk
    int32_t lastAllowance = 0;        // what the last run of the task loop was given
    uint64_t unitsSpent = 0;          // all the task loop has charged
    // The last main-pass collection: built chunks of the window drawn, and those the map's
    // visibility left out.
    uint32_t chunksDrawn = 0, chunksHidden = 0;
    uint32_t viewRadius = 8;
    float viewRange = 0.0f;
};

// ---- Preferences and budgets ----
void TrnSetPref(uint32_t pref, uint32_t value);
uint32_t TrnGetPref(uint32_t pref);
void TrnSetViewRangeScale(uint32_t scale);
void TrnApplyPrefs(CTerrain* terrain);
void TrnSetBudget(CTerrain* terrain, uint32_t budget);
void TrnEnableUpdates(CTerrain* terrain, uint32_t on);
// The window's half width in chunks from a view distance: at least 3; a huge distance saturates.
void TrnSetViewRadius(TrnUpdateState* update, float distance);

// ---- Per frame ----
void TrnUpdateInit(TrnUpdateState* update);
void TrnUpdateDestroy(TrnUpdateState* update);
void TrnUpdateView(CTerrain* terrain, const Vec3& cameraPos, const uint32_t viewData[3], uint32_t run);
void TrnUpdateTrackView(CTerrain* terrain, const Vec3& cameraPos, const uint32_t viewData[3], uint32_t run);
void TrnUpdateSetViewRect(CTerrain* terrain, int32_t cameraChunkX, int32_t cameraChunkY);
void TrnUpdateFlush(CTerrain* terrain);
void TrnUpdateForQuery(CTerrain* terrain, const TrnChunk* chunk, uint32_t allowanceOverride);
void TrnUpdateReleaseRect(CTerrain* terrain, const TrnChunkRect& rect);
void TrnUpdateQueueRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags);
void TrnUpdateRequeueRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags);
void TrnUpdateRebuildRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags);
void TrnUpdateRetextureRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags);
void TrnUpdateReevaluate(CTerrain* terrain);

// ---- Work of the level-of-detail and build code ----
constexpr uint32_t TRN_LEVEL_NOTHING = 0;
constexpr uint32_t TRN_LEVEL_REBUILD = 1;
constexpr uint32_t TRN_LEVEL_RETEXTURE = 2;
// The budgeted task loop.
void TrnUpdateRun(CTerrain* terrain, uint32_t allowanceOverride);
// Recomputes a built chunk's level: TRN_LEVEL_REBUILD, TRN_LEVEL_RETEXTURE or TRN_LEVEL_NOTHING.
uint32_t TrnChunkComputeLevel(CTerrain* terrain, TrnChunk* chunk);
// Runs the active decimate task through all its remaining phases at once.
void TrnDecimateRunOut(CTerrain* terrain, uint32_t allowance);
void TrnCollectModels(CTerrain* terrain, uint32_t pass, TArray<HGrModel>* models);

// The map's visibility lists, which the program's wiring hands in: for a pass at a level, one mask
// per chunk row from the camera's row - 12 on (bit column - camera's column + 12); without a proc,
// or with a null list, every chunk is visible.
using TrnVisListProc = const uint32_t* (*)(uint32_t pass, uint32_t level, void* context);
void TrnSetVisListProc(TrnVisListProc proc, void* context);
// What the last main-pass collection drew and left out (see TrnUpdateState).
void TrnGetDrawCounts(const CTerrain* terrain, uint32_t* drawn, uint32_t* hidden);
