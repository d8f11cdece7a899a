// The low-quality path: a chunk's one colour texture composed on the processor straight in DXT1
// from the tiles' low-resolution sub-tiles, cell by cell and block by block, then its small levels
// by a block downsampler. Runs as phases 3 and 4 of the chunk's texture task.
#pragma once

#include <cstdint>

struct CTerrain;
struct TrnChunk;
struct TrnTask;

constexpr uint32_t TILE_LEVELS = 4;

// The chunk's corner codes into the texture state, unless they are cached for it already.
void TrnTexComputeCornerCodes(CTerrain* terrain, uint32_t chunkX, uint32_t chunkY);

// One DXT1 block from 16 texels in RGB 565, row by row (the block encoder of both phases).
void TrnTexEncodeDxt1(const uint16_t texels[16], uint8_t out[8]);
// The 16 texels of a DXT colour block with the four-colour palette, in 565 units.
void TrnTexDecodeColors(const uint8_t block[8], uint16_t texels[16]);
// One cell's block from its three layers' DXT3 blocks (null: no layer).
void TrnTexComposeBlock(const uint8_t* const layers[3], uint8_t out[8]);

// Phase 3 step and phase 4: LO_WAIT when the budget does not cover the step, LO_STEPPED when more
// steps follow, LO_DONE when the phase is over (the task's phase is advanced).
enum { LO_WAIT, LO_STEPPED, LO_DONE };
int TrnTexBlendLoPhase(CTerrain* terrain, TrnTask* task, TrnChunk* chunk, int32_t* allowance);
int TrnTexBlendLoMips(CTerrain* terrain, TrnTask* task, TrnChunk* chunk, int32_t* allowance);
// The mip levels of a DXT1 image below 128 x 128 from its 128 x 128 level (levels from `first`,
// the index of that level).
void TrnTexDownsampleDxt1(uint8_t** levels, uint32_t first, uint32_t levelCount);
