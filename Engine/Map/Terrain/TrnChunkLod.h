// How finely each built chunk is drawn: its distance ring around the camera, the flatness error
// of every box of its quadtree, and the set of boxes it is split into this time.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cstdint>

struct CTerrain;
struct TrnChunk;

// 1 / the level-of-detail factor, for the program.
extern float g_trnLodFactorRecip;
extern const float g_trnLevelThreshold[5];

// A factor below 0.1 counts as 0.1; with a terrain, a re-evaluation is requested.
void TrnSetLodFactor(CTerrain* terrain, float factor);
// The level for a camera position and texture quality; TRN_LEVEL_*.
uint32_t TrnChunkComputeLevelAt(TrnChunk* chunk, const Vec3& camera, uint32_t quality);
// One byte per box 0..340: how far the heights inside depart from the box's two triangles.
void TrnChunkComputeBoxErrors(const CTerrain* terrain, TrnChunk* chunk);
// Chooses the chunk's boxes for the camera; a change lists the chunk (and, where box edges
// changed, its built neighbours) for triangulation.
void TrnChunkPredecimate(TrnChunk* chunk, const Vec3& camera, TArray<TrnCoord>* triangulateList);
