// Least form of the budgeted task loop, the chunk level computation, the decimate run-out and the
// model collection: tasks stay queued, levels never change, nothing is drawn.
#include "Engine/Map/Terrain/TrnUpdate.h"

void TrnUpdateRun(CTerrain*, uint32_t) {}

uint32_t TrnChunkComputeLevel(CTerrain*, TrnChunk*) {
    return TRN_LEVEL_NOTHING;
}

void TrnDecimateRunOut(CTerrain*, uint32_t) {}

void TrnCollectModels(CTerrain*, uint32_t, TArray<HGrModel>*) {}
