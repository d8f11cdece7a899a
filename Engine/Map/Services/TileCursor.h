// A cursor over a grid kept as tiles of 32 x 32 cells: it positions on a cell and spans the run of
// the current row that lies contiguous in memory, up to the tile's or the rectangle's right edge.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t TILE_CELLS_XY = 32;

// The fields a cursor reads of a tiled grid: tile index = tileX + tileY * tilesPerRow.
struct CTiledGrid {
    uint32_t tilesPerRow = 0;
    TArray<uint8_t*> tiles;
};

class CTileCursor {
public:
    // Positions on cell (x, y); a cell whose tile does not exist falls back to cell (0, 0) of
    // tile 0.
    void Seek(uint32_t x, uint32_t y);

    // Filled by the caller. The cells are 4 bytes wide (floats, words) or 1 byte wide (the
    // terrain's byte grids); both share the tile layout.
    const CTiledGrid* grid = nullptr;
    uint32_t cellBytes = 4;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Set by Seek.
    uint32_t x = 0, y = 0;
    uint8_t* const* tileSlot = nullptr;
    uint32_t run = 0;
    uint8_t* first = nullptr;
    uint8_t* last = nullptr;
};
