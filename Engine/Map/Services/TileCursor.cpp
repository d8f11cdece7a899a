/*
 * Maps a cell to its tile and to the first and last cells of the contiguous run there; grid,
 * cellBytes and x1 must be set before Seek.
 */
#include "Engine/Map/Services/TileCursor.h"

#include "Base/Os/Assert.h"

void CTileCursor::Seek(uint32_t cx, uint32_t cy) {
    ASSERT(cellBytes == 1 || cellBytes == 4);
    const uint32_t CELL_BYTES = cellBytes;
    uint32_t index = cx / TILE_CELLS_XY + (cy / TILE_CELLS_XY) * grid->tilesPerRow;
    if (index >= grid->tiles.Count()) {
        cx = cy = 0;
        index = 0;
    }
    x = cx;
    y = cy;
    const uint32_t toTileEdge = TILE_CELLS_XY - cx % TILE_CELLS_XY;
    // For cx 33 and x1 40, the rectangle leaves 7 cells and the tile 31, so run is 7.
    run = x1 - cx < toTileEdge ? x1 - cx : toTileEdge;
    const uint32_t m_count = grid->tiles.Count();
    ASSERT(index < m_count);
    tileSlot = &grid->tiles.Ptr()[index];
    first = *tileSlot + ((cy % TILE_CELLS_XY) * TILE_CELLS_XY + cx % TILE_CELLS_XY) * CELL_BYTES;
    last = first + (run - 1) * CELL_BYTES;
}
