// Triangulation of chunks from their box maps: each leaf box is cut into bintree triangles, refined
// wherever the box or chunk beside it is finer so that neighbouring triangles meet at the same
// vertices, and written out as 16-bit indices over the chunk's 33 x 33 vertices.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cstdint>

struct CTerrain;
struct TrnChunk;
struct TrnChunkBox;

constexpr uint32_t TRN_DECIMATE_TRIANGULATE = 0;
constexpr uint32_t TRN_DECIMATE_STITCH = 1;
constexpr uint32_t TRN_DECIMATE_MODEL = 2;

// Cuts the chunk's leaf boxes into triangles from scratch, lists neighbours that kept vertices this
// chunk no longer has, and queues the edge synchronisations with its neighbours.
void TrnChunkTriangulate(CTerrain* terrain, TrnChunk* chunk);
// Makes both chunks' triangles meet along their shared edge (direction from a to b).
void TrnChunkApplySplits(CTerrain* terrain, TrnChunk* a, TrnChunk* b, uint32_t direction);
// Builds the index buffer of an awaiting chunk.
void TrnChunkModel(TrnChunk* chunk);
// Writes one leaf box's triangles as vertex numbers; answers the count written.
uint32_t TrnChunkEmitBox(const TrnChunkBox* map, uint32_t box, uint16_t* out);
// The three phases of the decimate task over the update state's lists; 0 when the allowance ran
// out (the phase stays where it was), 1 when the task is done.
uint32_t TrnUpdateDecimateTask(CTerrain* terrain, uint32_t* phase, int32_t* allowance);
// Links a newly built chunk with its built neighbours.
void TrnChunkLinkNeighbours(CTerrain* terrain, TrnChunk* chunk);
// The grid points of the chunk's edge in a direction (bit i for point i along it) used by its triangles.
uint64_t TrnChunkBorderVertices(const TrnChunk* chunk, uint32_t direction);
