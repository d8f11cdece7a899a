// The current map's own picture, shown in place of the world picture on maps that have one: a DXT1
// image cut into 256 x 256 tiles, zero-filled past the picture's right and bottom edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr uint32_t GM_MAP_MISSION_TILE = 256;
constexpr uint32_t GM_MAP_DXT1_BLOCK_BYTES = 8;
constexpr size_t GM_MAP_MISSION_TILE_BYTES =
    size_t(GM_MAP_MISSION_TILE / 4) * (GM_MAP_MISSION_TILE / 4) * GM_MAP_DXT1_BLOCK_BYTES;

// Receives tile (col, row) as GM_MAP_MISSION_TILE_BYTES of DXT1 blocks, row by row; rows outer.
using GmMapTileSink = std::function<void(uint32_t col, uint32_t row, const uint8_t* blocks)>;

// Cuts a width x height DXT1 picture (ceil(width / 4) x ceil(height / 4) blocks, row by row) into
// tiles. False, with nothing cut, when the bytes are too few for the size.
bool GmMapCutDxt1Tiles(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height,
                       const GmMapTileSink& sink);
