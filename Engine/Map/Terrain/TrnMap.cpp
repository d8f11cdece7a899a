/*
 * Allocates, fills and reads the terrain's map data. TrnMapInit sizes everything from the
 * dimensions and must run before the readers, which take their expected byte counts from those
 * sizes. Per-vertex grids keep whole blocks in stream order with a pointer table on top, while
 * cell bits are rearranged from chunk order into plain rows. Shadow images stay coded in one
 * shared byte array, found through a record per chunk, until TrnMapShadowDecode expands one.
 */
#include "Engine/Map/Terrain/TrnMap.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include <cstring>
#include <limits>

// Makes one zeroed allocation and points the block table into it. For 64 x 64 cells there are 4
// full pages, 1 page for the right edge and 1 for the bottom, 6144 cells in all. Storage is
// overwritten without being freed, so a grid in use needs Free first.
template <class T>
void TrnBlockGrid<T>::Init(uint32_t cellsX, uint32_t cellsY) {
    ASSERT(cellsX % CHUNK_SIZE == 0 && cellsY % CHUNK_SIZE == 0);
    ASSERT(cellsX <= TRN_MAX_DIM && cellsY <= TRN_MAX_DIM);
    dimsX = cellsX;
    dimsY = cellsY;
    const uint32_t fullX = cellsX / CHUNK_SIZE, fullY = cellsY / CHUNK_SIZE;
    blocksPerRow = fullX + 1;
    blockRows = fullY + 1;
    constexpr uint32_t PAGE = CHUNK_SIZE * CHUNK_SIZE;
    // 32 blocks share one edge page. The bottom row has fullX + 1 blocks because it also holds the
    // corner.
    const uint32_t edgePages = (fullY + 31) / 32 + (fullX + 1 + 31) / 32;
    const size_t cells = size_t(fullX) * fullY * PAGE + size_t(edgePages) * PAGE;
    storage = static_cast<T*>(MemAlloc(cells * sizeof(T), MEM_FLAG_ZERO, __FILE__, __LINE__));
    tiles.tilesPerRow = blocksPerRow;
    tiles.tiles.SetCount(blocksPerRow * blockRows);
    uint8_t** slots = tiles.tiles.Ptr();
    for (uint32_t by = 0; by < fullY; ++by)
        for (uint32_t bx = 0; bx < fullX; ++bx)
            slots[bx + by * blocksPerRow] =
                reinterpret_cast<uint8_t*>(storage + size_t(by * fullX + bx) * PAGE);
    T* edge = storage + size_t(fullX) * fullY * PAGE;
    // A right-edge block uses only its column 0, every 32nd cell, so blocks one cell apart
    // interleave without overlapping. In the 64 x 64 case they start at cells 4096 and 4097.
    for (uint32_t by = 0; by < fullY; ++by)
        slots[fullX + by * blocksPerRow] =
            reinterpret_cast<uint8_t*>(edge + size_t(by / 32) * PAGE + by % 32);
    T* bottom = edge + size_t((fullY + 31) / 32) * PAGE;
    // A bottom block uses only its row 0, so blocks sit 32 cells apart: 5120, 5152 and 5184 in the
    // same case. The loop includes fullX, the corner block.
    for (uint32_t bx = 0; bx <= fullX; ++bx)
        slots[bx + fullY * blocksPerRow] =
            reinterpret_cast<uint8_t*>(bottom + size_t(bx / 32) * PAGE + (bx % 32) * CHUNK_SIZE);
}

template <class T>
void TrnBlockGrid<T>::Free() {
    tiles.tiles.Destroy();
    MemFree(storage);
    storage = nullptr;
}

// The column goes first because the row loop runs to dimsX inclusive and takes the corner from the
// column cell above it. Both dimensions must be nonzero, or the subtraction wraps.
template <class T>
void TrnBlockGrid<T>::FillEdges() {
    for (uint32_t y = 0; y < dimsY; ++y)
        Cell(dimsX, y) = Cell(dimsX - 1, y);
    for (uint32_t x = 0; x <= dimsX; ++x)
        Cell(x, dimsY) = Cell(x, dimsY - 1);
}

// The member definitions live in this source file, so other files can link only against the
// element types instantiated here.
template struct TrnBlockGrid<float>;
template struct TrnBlockGrid<uint8_t>;

void TrnShadowSetInit(TrnShadowSet* set, uint32_t chunksX, uint32_t chunksY) {
    set->chunksX = chunksX;
    set->chunksY = chunksY;
    const uint32_t count = chunksX * chunksY;
    set->records.SetCount(count);
    memset(set->records.Ptr(), 0, size_t(count) * sizeof(TrnShadowRecord));
    set->masks.SetCount(count * TRN_MASK_BYTES);
    memset(set->masks.Ptr(), 0, set->masks.Count());
    set->m_shadowData.Clear();
}

void TrnMapInit(TrnMap* map, uint32_t dimsX, uint32_t dimsY) {
    map->dimsX = dimsX;
    map->dimsY = dimsY;
    map->heightGrid.Init(dimsX, dimsY);
    map->tileIdGrid.Init(dimsX, dimsY);
    map->intensityGrid.Init(dimsX, dimsY);
    const uint32_t chunksX = dimsX / CHUNK_SIZE, chunksY = dimsY / CHUNK_SIZE;
    map->chunkHeightRange.SetCount(chunksX * chunksY);
    memset(map->chunkHeightRange.Ptr(), 0, map->chunkHeightRange.Bytes());
    TrnShadowSetInit(&map->shadow, chunksX, chunksY);
    // Four 2-bit values fit in a byte, so 64 x 64 cells take 1024 bytes.
    map->cellBits.SetCount(dimsX * dimsY / 4);
    memset(map->cellBits.Ptr(), 0, map->cellBits.Count());
    map->tileSurfaces.Clear();
    map->tileTypes.Clear();
}

void TrnMapFree(TrnMap* map) {
    map->heightGrid.Free();
    map->tileIdGrid.Free();
    map->intensityGrid.Free();
    map->chunkHeightRange.Destroy();
    map->shadow.records.Destroy();
    map->shadow.masks.Destroy();
    map->shadow.m_shadowData.Destroy();
    map->cellBits.Destroy();
    map->tileSurfaces.Destroy();
    map->tileTypes.Destroy();
}

// Encodes a blank image into a full-size buffer, then trims the buffer to the bytes written. Every
// record gets that length and offset 0, so the image is stored once however many chunks there are.
// The records must already be sized by TrnShadowSetInit.
void TrnMapShadowSetDefault(TrnShadowSet* set) {
    uint8_t* image = static_cast<uint8_t*>(ALLOCZERO(TRN_SHADOW_BYTES));
    set->m_shadowData.SetCount(TRN_SHADOW_BYTES);
    uint32_t count = 0;
    const uint32_t result = TrnShadowEncode(image, TRN_SHADOW_WIDTH, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS,
                                            set->m_shadowData.Count(), set->m_shadowData.Ptr(), &count);
    ASSERT(result);
    ASSERT(count <= set->m_shadowData.Count());
    set->m_shadowData.SetCount(count);
    FREE(image);
    memset(set->masks.Ptr(), 0, set->masks.Count());
    for (TrnShadowRecord& record : set->records)
        record = TrnShadowRecord{count, 0};
}

void TrnMapSetTileSurfaces(TrnMap* map, uint32_t count, const uint32_t* values) {
    map->tileSurfaces.Assign(values, count);
}

void TrnMapSetTileTypes(TrnMap* map, uint32_t count, const uint8_t* values) {
    map->tileTypes.Assign(values, count);
}

// Replaces the stored images with those of the stream, one record per chunk in row order. On
// failure the cursor stays put, but records, masks and coded bytes may be partly replaced, so the
// set should not be used.
bool TrnMapShadowRead(TrnShadowSet* set, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = *cursor;
    const uint32_t count = set->records.Count();
    const uint64_t available = uint64_t(end - p);
    if (available < uint64_t(count) * 4)
        return false;
    // Upper bound for all coded bytes together: what remains once each record's 4-byte count is
    // set aside.
    const uint64_t maxBytes = available - uint64_t(count) * 4;
    set->m_shadowData.Clear();
    // The size comes from the stream's length, so the amount requested up front is capped at 16
    // MiB.
    set->m_shadowData.AdjustSize(uint32_t(maxBytes < (1u << 24) ? maxBytes : (1u << 24)), 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (end - p < 4)
            return false;
        uint32_t bytes;
        memcpy(&bytes, p, 4);
        p += 4;
        // Added in 64 bits: a count of 0xFFFFFFFF plus 128 would wrap to 127 in 32 bits and pass.
        if (uint64_t(end - p) < uint64_t(bytes) + TRN_MASK_BYTES)
            return false;
        if (uint64_t(set->m_shadowData.Count()) + bytes > maxBytes)
            return false;
        set->records[i] = TrnShadowRecord{bytes, set->m_shadowData.Append(p, bytes)};
        p += bytes;
        memcpy(set->masks.Ptr() + size_t(i) * TRN_MASK_BYTES, p, TRN_MASK_BYTES);
        p += TRN_MASK_BYTES;
    }
    *cursor = p;
    return true;
}

// Writes the layout TrnMapShadowRead takes. Each record writes its own bytes even where several
// share an offset, so a default image is repeated for every chunk in the output.
void TrnMapShadowWrite(const TrnShadowSet* set, TArray<uint8_t>* out) {
    for (uint32_t i = 0; i < set->records.Count(); ++i) {
        const TrnShadowRecord& record = set->records[i];
        uint8_t head[4];
        memcpy(head, &record.bytes, 4);
        out->Append(head, 4);
        if (record.bytes)
            out->Append(set->m_shadowData.Ptr() + record.offset, record.bytes);
        out->Append(set->masks.Ptr() + size_t(i) * TRN_MASK_BYTES, TRN_MASK_BYTES);
    }
}

// The stream holds the bits chunk by chunk, 32 rows of 8 bytes each, while cellBits holds whole
// map rows. On a map 64 cells wide a map row is 16 bytes, so row 1 of chunk (1, 0) moves from byte
// 264 to byte 24.
bool TrnMapReadCellBits(TrnMap* map, const uint8_t** cursor, const uint8_t* end) {
    const uint32_t bytes = map->dimsX * map->dimsY / 4;
    if (uint64_t(end - *cursor) < bytes)
        return false;
    const uint8_t* src = *cursor;
    const uint32_t rowBytes = map->dimsX / 4;
    for (uint32_t by = 0; by < map->dimsY / CHUNK_SIZE; ++by)
        for (uint32_t bx = 0; bx < map->dimsX / CHUNK_SIZE; ++bx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r, src += 8)
                memcpy(map->cellBits.Ptr() + size_t(by * CHUNK_SIZE + r) * rowBytes + bx * 8, src, 8);
    *cursor += bytes;
    return true;
}

uint32_t TrnMapGetCellBits(const TrnMap* map, uint32_t x, uint32_t y) {
    ASSERT(x < map->dimsX && y < map->dimsY);
    // The first cell of a byte sits in its lowest bits. On a map 64 cells wide, cell (5, 1) has
    // index 69, which is byte 17 shifted right by 2.
    const uint32_t index = y * map->dimsX + x;
    return (map->cellBits[index / 4] >> (2 * (index % 4))) & 3u;
}

void TrnMapUpdateHeightRanges(TrnMap* map, uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1) {
    const uint32_t chunksX = map->dimsX / CHUNK_SIZE;
    for (uint32_t cy = cy0; cy < cy1; ++cy) {
        for (uint32_t cx = cx0; cx < cx1; ++cx) {
            // Starts inverted so that the first height replaces both bounds. A not-a-number height
            // fails both comparisons and leaves the range alone.
            TrnHeightRange range{std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
            TrnBlockCursor<float> cursor;
            // The extra vertex each way is the neighbour's first column or row, so adjacent chunks
            // both count their shared border. At the map's far sides it is the edge that FillEdges
            // writes, which must be up to date.
            cursor.Init(&map->heightGrid, cx * CHUNK_SIZE, cy * CHUNK_SIZE, cx * CHUNK_SIZE + CHUNK_SIZE + 1,
                        cy * CHUNK_SIZE + CHUNK_SIZE + 1);
            for (; cursor.Valid(); cursor.Next()) {
                const float h = *cursor.cur;
                range.min = h < range.min ? h : range.min;
                range.max = h > range.max ? h : range.max;
            }
            map->chunkHeightRange[cx + cy * chunksX] = range;
        }
    }
}

void TrnMapGetHeights(const TrnMap* map, uint32_t* dimsX, uint32_t* dimsY, TArray<float>* out) {
    *dimsX = map->dimsX;
    *dimsY = map->dimsY;
    out->SetCount(map->dimsX * map->dimsY);
    // Goes through Cell to turn block order into row order; the extra column and row are left out.
    for (uint32_t y = 0; y < map->dimsY; ++y)
        for (uint32_t x = 0; x < map->dimsX; ++x)
            (*out)[y * map->dimsX + x] = map->heightGrid.Cell(x, y);
}

bool TrnMapShadowDecode(const TrnShadowSet* set, uint32_t cx, uint32_t cy, uint8_t* buffer) {
    // The assert below tests only the combined index, so the caller must keep cx below chunksX; cx
    // equal to chunksX with cy 0 would pick the first chunk of the next row.
    const uint32_t index = cx + cy * set->chunksX;
    const uint32_t m_count = set->records.Count();
    ASSERT(index < m_count);
    const TrnShadowRecord& record = set->records[index];
    return TrnShadowDecode(record.bytes, set->m_shadowData.Ptr() + record.offset, buffer, TRN_SHADOW_WIDTH,
                           TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS);
}
