// The character's explored map as the world picture reads it: one bit per 32 x 32 block of
// world-map pixels (one 4 x 4 texel block of the satellite picture), and what follows from it: the
// explored value at each block corner, the fade of the chunk grids and the satellite picture's
// alpha.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>
#include <functional>

constexpr uint32_t GM_MAP_EXPLORED_BLOCK = 32;  // world-map pixels per explored block
constexpr uint32_t DXT_BLOCK_SIZE = 4;
constexpr uint32_t GM_MAP_CHUNK_SIZE = 512;  // world-map pixels per chunk side
constexpr uint32_t GM_MAP_CHUNK_CELLS = 16;  // explored blocks per chunk side
constexpr uint32_t GM_MAP_CHUNK_VERTICES = GM_MAP_CHUNK_CELLS * GM_MAP_CHUNK_CELLS * 4;
constexpr uint32_t GM_MAP_CHUNK_INDICES = GM_MAP_CHUNK_CELLS * GM_MAP_CHUNK_CELLS * 6;

// A view of an explored-map bit grid; bit (x + y * dims.x), bits past words count as clear.
struct GmMapExplored {
    uint32_t dimsX = 0;
    uint32_t dimsY = 0;
    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;

    bool Test(int64_t x, int64_t y) const;  // outside the grid: unexplored
};
// The character client's explored map.
GmMapExplored GmMapExploredCurrent();

// Whether the block under a world-map pixel is explored. A map without explored-area data counts
// everywhere as explored; a point outside the grid (server positions can lie anywhere) does not.
bool GmMapIsBlockExplored(const Vec2& pixel);
bool GmMapIsBlockExplored(const GmMapExplored& explored, const Vec2& pixel);

// The 3 x 3 neighbourhood of a block: bit 0 the upper-left neighbour, row by row, bit 4 the block.
uint32_t GmMapExploredNeighbours(const GmMapExplored& explored, int64_t x, int64_t y);
// The explored value at the block's corners: upper-left, upper-right, lower-left, lower-right.
void GmMapExploredCorners(uint32_t neighbours, float corners[4]);

// A chunk's 16 x 16 grid, each cell a quad fading with the explored corners.
struct GmMapChunkVertex {
    float x, y, z;  // view space: y negated
    float u, v;     // 0..1 over the chunk
    float e0, e1;   // the explored value, twice
};
void GmMapChunkGeoset(const GmMapExplored& explored, uint32_t chunkX, uint32_t chunkY,
                      TArray<GmMapChunkVertex>* vertices, TArray<uint16_t>* indices);

// The alpha half of a DXT3 block for a block's neighbourhood (8 bytes, 4 bits a texel).
void GmMapSatelliteAlphaBlock(uint32_t neighbours, uint8_t alpha[8]);

// A rectangle of satellite alpha ready to copy into one tile: DXT3 blocks, colour halves zero, to
// be copied keeping the tile's colour.
struct GmMapSatellitePatch {
    uint32_t tileX, tileY;      // which tile
    uint32_t originX, originY;  // texel origin inside the tile
    uint32_t width, height;     // texels, powers of two, at least 4
    const uint8_t* blocks;      // (width / 4) x (height / 4) blocks of 16 bytes, row by row
};
using GmMapSatelliteSink = std::function<void(const GmMapSatellitePatch&)>;

// Recomputes the satellite alpha of the texel rectangle (x1, y1 exclusive) over tiles of tileSize
// texels, tilesX x tilesY of them. Returns false, logging once, when the explored grid does not
// match the picture (no explored map yet, or another world's), and false with a log line for an
// inverted rectangle; an empty one hands on nothing.
bool GmMapSatelliteUpdateAlpha(const GmMapExplored& explored, uint32_t tilesX, uint32_t tilesY,
                               uint32_t tileSize, const uint32_t rect[4], const GmMapSatelliteSink& sink);
