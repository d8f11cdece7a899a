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

// Cuts the chunk's leaf boxes into triangles from scratch, refined wherever the box beside them is
// finer; splits the neighbours must make go to the chunk's split lists, and a neighbour that had
// applied splits no longer asked for is listed for triangulation again.
void TrnChunkTriangulate(CTerrain* terrain, TrnChunk* chunk);
// Cuts one leaf box into its two root triangles and refines its sides against finer boxes.
void TrnChunkTriangulateBox(CTerrain* terrain, TrnChunk* chunk, uint32_t box);
// Makes the leaf holding `box` take the midpoint of the `edge` side of box's parent as a vertex.
void TrnChunkSplitToBox(CTerrain* terrain, TrnChunk* chunk, uint32_t box, uint32_t edge);
// Node `node` of leaf box `box` was split with its hypotenuse on the box's side: the box across
// takes the new vertex, inside the chunk through the pending list, across its edge through the
// split list and a stitch message.
void TrnChunkPropagateSplit(CTerrain* terrain, TrnChunk* chunk, uint32_t box, uint32_t node);
// After a fresh triangulation, asks each neighbour holding splits for the chunk to send them again.
void TrnChunkRequestSplits(CTerrain* terrain, TrnChunk* chunk);
// Delivers the sender's split list for a direction to the neighbour there.
void TrnChunkApplySplits(CTerrain* terrain, TrnChunk* sender, TrnChunk* receiver, uint32_t direction);
// Builds the index buffer of an awaiting chunk.
void TrnChunkModel(TrnChunk* chunk);
// Writes one leaf box's triangles as vertex numbers; answers the count written.
uint32_t TrnChunkEmitBox(const TrnChunkBox* map, uint32_t box, uint16_t* out);
// The three phases of the decimate task over the update state's lists; 0 when the allowance ran
// out (the phase stays where it was), 1 when the task is done.
uint32_t TrnUpdateDecimateTask(CTerrain* terrain, uint32_t* phase, int32_t* allowance);
// Links a newly built chunk with its built neighbours.
void TrnChunkLinkNeighbours(CTerrain* terrain, TrnChunk* chunk);
