// The terrain's per-vertex and per-tile data: heights, tile ids, intensities, the tile tables, the
// stored shadow images of every chunk, the 2-bit tile variation map and every chunk's height
// range. Per-vertex data lives in grids of 32 x 32-cell blocks with one extra vertex each way.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Services/TileCursor.h"

#include <cstdint>

constexpr uint32_t CHUNK_SIZE = 32;
constexpr float XY_DIST = 96.0f;
constexpr uint32_t TRN_MAX_DIM = 4096;
constexpr uint32_t TRN_MASK_BYTES = 128;

// A grid of (dims.x + 1) x (dims.y + 1) cells kept as blocks of 32 x 32. Full blocks come first in
// row order; the right-edge blocks, which only use their column 0, share 1024-cell pages at a
// one-cell offset from each other; the bottom-edge blocks, which only use their row 0, take 32
// cells each. `tiles` is the block pointer table the map core's tile cursor reads.
template <class T>
struct TrnBlockGrid {
    uint32_t dimsX = 0, dimsY = 0;
    uint32_t blocksPerRow = 0, blockRows = 0;
    CTiledGrid tiles;
    T* storage = nullptr;

    void Init(uint32_t cellsX, uint32_t cellsY);
    void Free();
    T* Block(uint32_t bx, uint32_t by) const {
        return reinterpret_cast<T*>(tiles.tiles.Ptr()[bx + by * blocksPerRow]);
    }
    T& Cell(uint32_t x, uint32_t y) const {
        return Block(x / CHUNK_SIZE, y / CHUNK_SIZE)[(y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE];
    }
    // The full blocks, in the stored block order of the map chunk.
    T* FullBlocks() const { return storage; }
    uint32_t FullCells() const { return dimsX * dimsY; }
    // Copies the far column and row from their neighbours (corner last).
    void FillEdges();
};

// A row walker over a rectangle of a block grid (half-open), run by run within blocks.
template <class T>
struct TrnBlockCursor {
    const TrnBlockGrid<T>* grid = nullptr;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t x = 0, y = 0;
    uint32_t run = 0;
    T* cur = nullptr;
    T* last = nullptr;

    void Init(const TrnBlockGrid<T>* g, uint32_t rx0, uint32_t ry0, uint32_t rx1, uint32_t ry1) {
        grid = g;
        x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
        Seek(x0, y0);
    }
    void Seek(uint32_t cx, uint32_t cy) {
        uint32_t index = cx / CHUNK_SIZE + (cy / CHUNK_SIZE) * grid->blocksPerRow;
        if (index >= grid->tiles.tiles.Count()) {
            cx = cy = 0;
            index = 0;
        }
        x = cx;
        y = cy;
        const uint32_t toEdge = CHUNK_SIZE - cx % CHUNK_SIZE;
        run = x1 - cx < toEdge ? x1 - cx : toEdge;
        cur = reinterpret_cast<T*>(grid->tiles.tiles.Ptr()[index]) + (cy % CHUNK_SIZE) * CHUNK_SIZE +
              cx % CHUNK_SIZE;
        last = cur + (run ? run - 1 : 0);
    }
    // Whether the walk still has a cell.
    bool Valid() const { return y < y1 && x < x1; }
    // The next cell of the row, the next block of the row past a run's end, else the next row.
    void Next() {
        ++x;
        if (cur != last) {
            ++cur;
            return;
        }
        if (x < x1)
            Seek(x, y);
        else if (y + 1 < y1)
            Seek(x0, y + 1);
        else
            y = y1;
    }
};

struct TrnHeightRange {
    float min, max;
};

struct TrnShadowRecord {
    uint32_t bytes;
    uint32_t offset;  // into m_shadowData
};

struct TrnShadowSet {
    uint32_t chunksX = 0, chunksY = 0;
    TArray<TrnShadowRecord> records;
    TArray<uint8_t> masks{64};
    TArray<uint8_t> m_shadowData{256};
};

struct TrnMap {
    uint32_t dimsX = 0, dimsY = 0;
    TrnBlockGrid<float> heightGrid;
    TArray<TrnHeightRange> chunkHeightRange;
    TrnBlockGrid<uint8_t> tileIdGrid;
    TArray<uint32_t> tileSurfaces;
    TArray<uint8_t> tileTypes;
    TrnBlockGrid<uint8_t> intensityGrid;
    TrnShadowSet shadow;
    TArray<uint8_t> cellBits;

    uint32_t GetTileCount() const { return tileTypes.Count(); }
};

void TrnMapInit(TrnMap* map, uint32_t dimsX, uint32_t dimsY);
void TrnMapFree(TrnMap* map);
void TrnShadowSetInit(TrnShadowSet* set, uint32_t chunksX, uint32_t chunksY);
// One all-zero image, coded once and shared by every chunk; every tile mask zero.
void TrnMapShadowSetDefault(TrnShadowSet* set);
void TrnMapSetTileSurfaces(TrnMap* map, uint32_t count, const uint32_t* values);
void TrnMapSetTileTypes(TrnMap* map, uint32_t count, const uint8_t* values);
// Reads one record per chunk (u32 n, n coded bytes, 128 mask bytes) inside [cursor, end); false
// when a record or the coded bytes together run past the sub-chunk.
bool TrnMapShadowRead(TrnShadowSet* set, const uint8_t** cursor, const uint8_t* end);
void TrnMapShadowWrite(const TrnShadowSet* set, TArray<uint8_t>* out);
bool TrnMapReadCellBits(TrnMap* map, const uint8_t** cursor, const uint8_t* end);
uint32_t TrnMapGetCellBits(const TrnMap* map, uint32_t x, uint32_t y);
// Min and max over each chunk's 33 x 33 vertices, for chunks [cx0, cx1) x [cy0, cy1).
void TrnMapUpdateHeightRanges(TrnMap* map, uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1);
// Heights of the vertices below dims, row-major.
void TrnMapGetHeights(const TrnMap* map, uint32_t* dimsX, uint32_t* dimsY, TArray<float>* out);
// Decodes a chunk's stored image into 9248 bytes.
bool TrnMapShadowDecode(const TrnShadowSet* set, uint32_t cx, uint32_t cy, uint8_t* buffer);
