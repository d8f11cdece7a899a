/*
 * Creates empty terrains, destroys terrains, answers queries on their tile maps and manages the
 * records that hold the run-time state of chunks. TrnCreateEmpty rounds the rectangle to whole
 * chunks and fills the maps of the object TrnConstruct makes. Chunk records appear on demand:
 * TrnChunkGet reuses a parked record or allocates one, the setters fill it, and TrnChunkRelease
 * drops its resources and parks it. The work buffers near the end belong to no single terrain.
 */
#include "Engine/Map/Terrain/Terrain.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Space.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnSegment.h"
#include "Engine/Map/Terrain/TrnTex.h"

#include <cmath>
#include <cstring>

// Counts are rounded to cells first and padded afterwards: 33 cells become 64, while 32 stay 32.
// The rectangle is then rebuilt from the counts, so its size matches the grids even if the input
// was not a whole number of cells.
void TrnAdjustRect(const Rect& mapRect, TrnDims* adjDims, Rect* adjRect) {
    ASSERT(mapRect.x1 - mapRect.x0 >= 0);
    ASSERT(mapRect.y1 - mapRect.y0 >= 0);
    uint32_t n[2] = {MathRoundToUnsigned((mapRect.x1 - mapRect.x0) / XY_DIST),
                     MathRoundToUnsigned((mapRect.y1 - mapRect.y0) / XY_DIST)};
    for (uint32_t& count : n) {
        if (!count)
            count = 64;
        else if (count % CHUNK_SIZE)
            count += CHUNK_SIZE - count % CHUNK_SIZE;
    }
    adjDims->x = n[0];
    adjDims->y = n[1];
    ASSERT(adjDims->x <= 4096);
    ASSERT(adjDims->y <= 4096);
    adjRect->x0 = mapRect.x0;
    adjRect->y1 = mapRect.y1;
    adjRect->x1 = mapRect.x0 + float(n[0]) * XY_DIST;
    adjRect->y0 = mapRect.y1 - float(n[1]) * XY_DIST;
}

namespace TerrainDetail {

void ChunkGridInit(TrnChunkGrid* grid, uint32_t chunksX, uint32_t chunksY) {
    grid->m_gridDimsX = chunksX;
    grid->m_gridDimsY = chunksY;
    grid->chunkArray.SetCount(chunksX * chunksY);
    memset(grid->chunkArray.Ptr(), 0, grid->chunkArray.Bytes());
}

void ChunkFree(TrnChunk* chunk) {
    TrnChunkReleaseResources(chunk);
    // A non-null peak field marks a record whose box maps and split lists were set up by
    // ChunkReset. The error field lies in the same block, so it is not freed separately.
    if (chunk->m_peakField) {
        TrnChunkBoxFree(&chunk->boxMap);
        TrnChunkBoxFree(&chunk->prevBoxMap);
        for (EdgeSplitList& list : chunk->splitLists)
            TrnSplitListDestroy(&list);
    }
    MemFree(chunk->m_peakField);
    MemFree(chunk);
}

void ChunkGridDestroy(TrnChunkGrid* grid) {
    // TrnChunkRelease moves a record from the grid to the parked list, so none is in both and
    // freed twice. The chain pool goes last because the box maps draw from it.
    for (TrnChunk* chunk : grid->chunkArray)
        if (chunk)
            ChunkFree(chunk);
    for (TrnChunk* chunk : grid->freeChunks)
        ChunkFree(chunk);
    grid->chunkArray.Destroy();
    grid->freeChunks.Destroy();
    TrnChainPoolDestroy(&grid->chainPool);
}

// Wipes the record but carries its owned memory across the memset, which would otherwise lose it.
// A new record has no peak field and gets its blocks here; a reused one keeps them and has its box
// maps and split lists emptied. The peak and error bytes of a reused record are not cleared.
void ChunkReset(TrnChunk* chunk, TrnChainPool* pool) {
    uint8_t* peak = chunk->m_peakField;
    uint8_t* error = chunk->m_errorField;
    TrnChunkBox boxMap = chunk->boxMap, prevBoxMap = chunk->prevBoxMap;
    EdgeSplitList lists[4];
    memcpy(lists, chunk->splitLists, sizeof(lists));
    memset(chunk, 0, sizeof(*chunk));
    if (!peak) {
        ASSERT(!error);
        peak = static_cast<uint8_t*>(ALLOCZERO(TRN_PEAK_FIELD_BYTES));
        error = peak + TRN_ERROR_FIELD_OFFSET;
        TrnChunkBoxInit(&chunk->boxMap, pool);
        TrnChunkBoxInit(&chunk->prevBoxMap, pool);
        for (EdgeSplitList& list : chunk->splitLists)
            TrnSplitListInit(&list);
    } else {
        chunk->boxMap = boxMap;
        chunk->prevBoxMap = prevBoxMap;
        TrnChainRelease(&chunk->boxMap.leaves);
        TrnChainRelease(&chunk->prevBoxMap.leaves);
        TrnChunkBoxClear(&chunk->boxMap);
        TrnChunkBoxClear(&chunk->prevBoxMap);
        memcpy(chunk->splitLists, lists, sizeof(lists));
        for (EdgeSplitList& list : chunk->splitLists)
            TrnSplitListEmpty(&list);
    }
    // Points into the record itself, so a record copied bit by bit to another address would refer
    // to the old one.
    chunk->activeBoxMap = &chunk->boxMap;
    chunk->m_peakField = peak;
    chunk->m_errorField = error;
    chunk->flags = CHUNK_FLAG_HEIGHTS_CHANGED | CHUNK_FLAG_UNSTITCHED;
    chunk->texLevel = chunk->texLevelApplied = -1;
}

}  // namespace TerrainDetail

// Dimensions must already be multiples of CHUNK_SIZE, as TrnAdjustRect returns them; the divisions
// here would drop a partial chunk.
CTerrain* TrnConstruct(uint32_t dimsX, uint32_t dimsY, const Rect& mapRect, uint32_t flags) {
    CTerrain* terrain = NEW(CTerrain);
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims.x = dimsX;
    terrain->dims.y = dimsY;
    terrain->chunkDims.x = int32_t(dimsX / CHUNK_SIZE);
    terrain->chunkDims.y = int32_t(dimsY / CHUNK_SIZE);
    terrain->flags = flags;
    terrain->mapRect = mapRect;
    terrain->tex.owner = terrain;
    TrnMapInit(&terrain->mapMgr, dimsX, dimsY);
    TerrainDetail::ChunkGridInit(&terrain->chunkGrid, dimsX / CHUNK_SIZE, dimsY / CHUNK_SIZE);
    TrnUpdateInit(&terrain->update);
    TrnApplyPrefs(terrain);
    if (flags & 0x20)
        TrnTexSetMaterialVariant(&terrain->tex, 1);
    return terrain;
}

CTerrain* TrnCreateEmpty(const Rect& mapRect, uint32_t flags) {
    TrnDims dims;
    Rect rect;
    TrnAdjustRect(mapRect, &dims, &rect);
    const uint32_t dimsX = dims.x, dimsY = dims.y;
    CTerrain* terrain = TrnConstruct(dimsX, dimsY, rect, flags);
    TrnMap& map = terrain->mapMgr;
    for (uint32_t y = 0; y <= dimsY; ++y)
        for (uint32_t x = 0; x <= dimsX; ++x)
            map.heightGrid.Cell(x, y) = -100.0f;
    const uint8_t type = 0;
    const uint32_t surface = 0;
    TrnMapSetTileTypes(&map, 1, &type);
    TrnMapSetTileSurfaces(&map, 1, &surface);
    // Flat ground needs just one intensity for all vertices. The cap matters: a sum of 1.2 would
    // give 306, which wraps to 50 in a byte, while 0.8 gives 204.
    float v = terrain->tex.ambient + terrain->tex.diffuse * std::sin(terrain->tex.lightAngle);
    v = v > 1.0f ? 1.0f : v;
    const uint8_t intensity = uint8_t(MathRoundToUnsigned(v * 255.0f));
    for (uint32_t y = 0; y <= dimsY; ++y)
        for (uint32_t x = 0; x <= dimsX; ++x)
            map.intensityGrid.Cell(x, y) = intensity;
    TrnMapShadowSetDefault(&map.shadow);
    TrnTexSetTileTextures(&terrain->tex, 0, nullptr);
    const uint8_t black[3] = {0, 0, 0};
    TrnTexSetShadowColor(&terrain->tex, black);
    return terrain;
}

// Pending updates are flushed while the chunks and maps still exist. Chunk records go before the
// idle split blocks are released, since freeing a record destroys its split lists.
void TrnDestroy(CTerrain* terrain) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    TrnUpdateFlush(terrain);
    TrnUpdateReleaseRect(terrain, terrain->update.viewRect);
    TrnUpdateDestroy(&terrain->update);
    TrnTexDestroy(&terrain->tex);
    TrnTaskMgrDestroy(&terrain->tasks);
    TerrainDetail::ChunkGridDestroy(&terrain->chunkGrid);
    TrnSplitPoolReleaseIdle();
    TrnMapFree(&terrain->mapMgr);
    TrnOverlayFreeScratch();
    TrnSegmentFreeScratch();
    DEL(terrain);
}

void TrnToggleDebugView(CTerrain* terrain) {
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    terrain->debugView = !terrain->debugView;
}

// ---- Tile map queries ----

namespace TerrainDetail {

template <class T>
void InitCursor(TrnBlockCursor<T>* cursor, const TrnBlockGrid<T>* grid, const CTerrain* terrain,
                const TrnChunkRect& rect) {
    // The ends may reach dims + 1, the number of vertices along a side: with 64 cells the limit is
    // 65.
    ASSERT(terrain);
    ASSERT(rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y1 <= terrain->dims.y + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
    cursor->Init(grid, rect.x0, rect.y0, rect.x1, rect.y1);
}

}  // namespace TerrainDetail

void TrnMapGetHeightCursor(TrnBlockCursor<float>* cursor, const CTerrain* terrain, const TrnChunkRect& rect) {
    TerrainDetail::InitCursor(cursor, &terrain->mapMgr.heightGrid, terrain, rect);
}

void TrnMapGetTileIdCursor(TrnBlockCursor<uint8_t>* cursor, const CTerrain* terrain,
                           const TrnChunkRect& rect) {
    TerrainDetail::InitCursor(cursor, &terrain->mapMgr.tileIdGrid, terrain, rect);
}

uint32_t TrnMapGetTileSurface(const CTerrain* terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    const uint32_t tileId = terrain->mapMgr.tileIdGrid.Cell(x, y);
    ASSERT(tileId < terrain->mapMgr.GetTileCount());
    return terrain->mapMgr.tileSurfaces[tileId];
}

// Writes the colour only on success. Unlike TrnMapGetTileSurface, it treats a null terrain or a
// tile id out of range as an ordinary failure instead of asserting.
bool TrnMapGetTileColor(const CTerrain* terrain, const Vec2& point, uint16_t* color) {
    TrnVertexCoord coord;
    if (!terrain || terrain->type != TERRAIN_TYPE_CLIENT || !TrnGetVertexCoord(terrain, point, &coord))
        return false;
    uint32_t count = 0;
    const uint16_t* colors = TrnGetTileColors(terrain, &count);
    const uint32_t tileId = terrain->mapMgr.tileIdGrid.Cell(coord.x, coord.y);
    if (tileId >= count)
        return false;
    *color = colors[tileId];
    return true;
}

const uint32_t* TrnMapGetTiles(const CTerrain* terrain, uint32_t* count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileSurfaces.Ptr();
}

// Rows run down from the top edge, so y falls as cy grows. Chunk (2, 1) spans x0 + 6144 to x0 +
// 9216 and y1 - 6144 to y1 - 3072 of the map rectangle. Heights come from the stored range and are
// not measured here.
TrnChunkBounds TrnMapGetChunkBounds(const CTerrain* terrain, uint32_t cx, uint32_t cy) {
    const Rect& r = terrain->mapRect;
    const TrnHeightRange& range = terrain->mapMgr.chunkHeightRange[cx + cy * uint32_t(terrain->chunkDims.x)];
    TrnChunkBounds bounds;
    bounds.x0 = r.x0 + float(cx) * 3072.0f;
    bounds.x1 = bounds.x0 + 3072.0f;
    bounds.y1 = r.y1 - float(cy) * 3072.0f;
    bounds.y0 = bounds.y1 - 3072.0f;
    bounds.zmin = range.min;
    bounds.zmax = range.max;
    return bounds;
}

// ---- Chunk records ----

TrnChunk* TrnChunkFind(const TrnChunkGrid* grid, uint32_t x, uint32_t y) {
    ASSERT(x < grid->m_gridDimsX);
    ASSERT(y < grid->m_gridDimsY);
    return grid->chunkArray[y * grid->m_gridDimsX + x];
}

// Returns the existing record, or resets the oldest parked one or a new one and puts it into the
// grid. The reset leaves the origin at zero, so the caller still has to set it.
TrnChunk* TrnChunkGet(TrnChunkGrid* grid, uint32_t x, uint32_t y) {
    TrnChunk* chunk = TrnChunkFind(grid, x, y);
    if (chunk)
        return chunk;
    if (grid->freeChunks.Count()) {
        chunk = grid->freeChunks[0];
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        grid->freeChunks.DeleteOrdered(0);
    } else {
        // Zeroed memory is required: ChunkReset reads the peak field to tell a new record from a
        // reused one.
        chunk = static_cast<TrnChunk*>(ALLOCZERO(sizeof(TrnChunk)));
    }
    TerrainDetail::ChunkReset(chunk, &grid->chainPool);
    grid->chunkArray[y * grid->m_gridDimsX + x] = chunk;
    return chunk;
}

void TrnChunkRelease(TrnChunkGrid* grid, uint32_t x, uint32_t y) {
    TrnChunk* chunk = TrnChunkFind(grid, x, y);
    ASSERT(chunk);
    // Neighbours stop pointing at the parked record.
    for (uint32_t d = 0; d < 4; ++d) {
        // Directions come in pairs, so d ^ 1 is the opposite side: 0 with 1, 2 with 3. The back
        // link is cleared only if it still points here.
        TrnChunk* n = chunk->neighbours[d];
        if (n && n->neighbours[d ^ 1] == chunk)
            n->neighbours[d ^ 1] = nullptr;
        chunk->neighbours[d] = nullptr;
    }
    TrnChunkReleaseResources(chunk);
    grid->freeChunks.Add(chunk);
    grid->chunkArray[y * grid->m_gridDimsX + x] = nullptr;
}

// Runs again when a parked record is finally freed, so handles and indices are set to null to keep
// them from being released twice. The peak field and split lists stay for reuse.
void TrnChunkReleaseResources(TrnChunk* chunk) {
    for (HandleRec*& handle : chunk->handles) {
        HandleCloseSafe(handle);
        handle = nullptr;
    }
    MemFree(chunk->indices);
    chunk->indices = nullptr;
    chunk->indexCount = 0;
    if (chunk->boxMap.leaves.m_allocator) {
        TrnChainRelease(&chunk->boxMap.leaves);
        TrnChainRelease(&chunk->prevBoxMap.leaves);
    }
    chunk->flags |= CHUNK_FLAG_DESTROYED;
}

void TrnChunkSetOrigin(TrnChunk* chunk, uint32_t x, uint32_t y, const Rect& mapRect) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    chunk->coordX = x;
    chunk->coordY = y;
    chunk->originX = mapRect.x0 + float(x) * 3072.0f;
    chunk->originY = mapRect.y1 - float(y) * 3072.0f;
}

namespace {
void SetSlot(TrnChunk* chunk, uint32_t slot, HandleRec* handle) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    HandleCloseSafe(chunk->handles[slot]);
    chunk->handles[slot] = handle ? HandleDuplicate(handle) : nullptr;
}
}  // namespace

// Copies the chunk's present detail into a separate bit, so a later change to
// CHUNK_FLAG_FULL_DETAIL does not alter what is recorded for this geometry. Flags of 0x2000 become
// 0xA000; without 0x2000 an old 0x8000 is cleared.
void TrnChunkSetGeometry(TrnChunk* chunk, HandleRec* geoset) {
    SetSlot(chunk, TRN_SLOT_PENDING_GEOSET, geoset);
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_GEOSET_FULL_DETAIL) |
                   (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? CHUNK_FLAG_GEOSET_FULL_DETAIL : 0);
}

void TrnChunkSetMaterial(TrnChunk* chunk, HandleRec* material) {
    SetSlot(chunk, TRN_SLOT_PENDING_MATERIAL, material);
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_MATERIAL_FULL_DETAIL) |
                   (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? CHUNK_FLAG_MATERIAL_FULL_DETAIL : 0);
}

// Goes straight into its slot, with no pending stage and no detail flag.
void TrnChunkSetTexture(TrnChunk* chunk, HandleRec* texture) {
    SetSlot(chunk, TRN_SLOT_LIGHT_MAP, texture);
}

void TrnChunkSetCornerHeights(TrnChunk* chunk, float h0, float h1, float h2, float h3) {
    chunk->cornerHeights[0] = h0;
    chunk->cornerHeights[1] = h1;
    chunk->cornerHeights[2] = h2;
    chunk->cornerHeights[3] = h3;
}

namespace TerrainDetail {
// Null marks a free slot. The slots are shared by the whole process and have no lock here.
void* s_stack[4];
}  // namespace TerrainDetail

void* TrnStackAlloc(uint32_t index) {
    using TerrainDetail::s_stack;
    ASSERT(index < arrsize(s_stack));
    // Taking a slot in use would overwrite the only pointer kept here to its buffer.
    ASSERT(!s_stack[index]);
    s_stack[index] = SpaceAlloc(TRN_STACK_BYTES, false);
    return s_stack[index];
}

void* TrnStackGet(uint32_t index) {
    using TerrainDetail::s_stack;
    ASSERT(index < arrsize(s_stack));
    ASSERT(s_stack[index]);
    return s_stack[index];
}

void TrnStackFree(uint32_t index) {
    using TerrainDetail::s_stack;
    ASSERT(index < arrsize(s_stack));
    ASSERT(s_stack[index]);
    SpaceFree(s_stack[index]);
    s_stack[index] = nullptr;
}

// Quad k uses vertices 4k to 4k + 3, and its two triangles share the edge between the second and
// third: k = 1 gives 4, 5, 6 and 6, 5, 7. The largest index is 4095, which fits 16 bits. The
// output needs room for all 6144 indices.
void TrnFillQuadIndices(uint16_t* out) {
    for (uint32_t k = 0; k < TRN_QUAD_INDEX_COUNT / 6; ++k) {
        const uint16_t base = uint16_t(4 * k);
        const uint16_t group[6] = {base,
                                   uint16_t(base + 1),
                                   uint16_t(base + 2),
                                   uint16_t(base + 2),
                                   uint16_t(base + 1),
                                   uint16_t(base + 3)};
        memcpy(out + 6 * k, group, sizeof(group));
    }
}
