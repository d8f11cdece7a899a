// Least form of the budgeted task loop, the decimate run-out and the model collection: tasks stay
// queued, nothing is drawn.
#include "Engine/Map/Terrain/TrnUpdate.h"

void TrnUpdateRun(CTerrain*, uint32_t) {}

void TrnDecimateRunOut(CTerrain*, uint32_t) {}

void TrnCollectModels(CTerrain*, uint32_t, TArray<HGrModel>*) {}
