// The tile atlas of the high-quality path and the per-cell layer choice shared with the low one:
// the corner code of a cell, the walk that groups its corners into layers, and the atlas
// coordinates of a full-detail cell's three layers.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

struct CTerrain;
struct TrnMap;
struct TrnTexState;
struct TrnTexTile;
struct TrnFullVertex;

struct TrnTexAtlas {
    HandleRec* texture = nullptr;  // DXT3, cols x 256 by rows x 256, 6 levels
    float next[2] = {};
    uint32_t m_advTilePos[2] = {};
    float emptyOrigin[2] = {};
    uint32_t m_tileDims[2] = {};  // cols, rows
    float step[2] = {};
    float texel[2] = {};
    float emptyCenter[2] = {};
    float quadExtent[2] = {};
    float quadOrigin[4][2] = {};
};

// Makes the atlas for count tiles (at most MAP_TILE_MAX_COUNT) with its empty slot filled.
void TrnTexAtlasInit(TrnTexAtlas* atlas, uint32_t count);
// Copies the tile's image into the next slot and drops the image.
void TrnTexAtlasPlace(TrnTexAtlas* atlas, TrnTexTile* tile);
void TrnTexAtlasFree(TrnTexAtlas* atlas);
HGrTexture TrnTexAtlasTexture(const TrnTexState* tex);

// The corner slots 0 (x, y), 1 (x+1, y), 2 (x, y+1), 3 (x+1, y+1) sorted by type, two bits each,
// lowest first; ties ordered by the fixed comparison network.
uint8_t TrnTexCornerCode(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// A cell's layers above its base: up to three groups of corners of one type, each with the tile of
// its first corner and the mask of its corners (bit = slot). Groups past the third are dropped.
struct TrnTexCellLayers {
    uint8_t baseTile;
    uint8_t variation;
    uint32_t groups;
    uint8_t tile[3];
    uint8_t mask[3];
};
// The walk over the sorted corners; draws one random number whatever the override (override 0:
// the variation is the draw & 3).
TrnTexCellLayers TrnTexCellWalk(TrnTexState* tex, const uint8_t tileIds[4], const uint8_t types[4],
                                uint8_t code, uint32_t variationOverride);

// A quadrant reference of the mask table: quadrant in bits 0-1, 0x8000 rotated; -1 none.
extern const int32_t s_maskQuads[16][2];

// One atlas layer: tile id (or -1 for the empty layer), quadrant, rotated.
struct TrnTexLayerRef {
    int32_t tile;
    uint32_t quadrant;
    bool rotated;
};
// The three layers of a cell (the empty layer where fewer), for tests and the coordinates below.
void TrnTexAtlasCellLayers(const TrnTexCellLayers& walk, TrnTexLayerRef out[3]);
// Writes the three layer coordinate sets of the cell's four vertices (A, B, C, D).
void TrnTexAtlasGetLayerCoords(TrnTexState* tex, const uint8_t tileIds[4], const uint8_t types[4],
                               uint8_t code, uint32_t variationOverride, TrnFullVertex* vertices);
// A tile id's type (0 for an id without one), a cell's variation override from the cell bits (0
// where the map has none), and a cell's four corner tile ids and types.
uint8_t TrnTexTileType(const TrnMap& map, uint8_t id);
uint32_t TrnTexCellVariation(const TrnMap& map, uint32_t x, uint32_t y);
void TrnTexCellCorners(const TrnMap& map, uint32_t x, uint32_t y, uint8_t ids[4], uint8_t types[4]);
// All cells of a full-detail chunk, from the terrain's grids (the generator seeded per chunk).
void TrnTexFillChunkLayers(CTerrain* terrain, uint32_t chunkX, uint32_t chunkY, TrnFullVertex* vertices);
