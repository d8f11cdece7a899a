// The terrain of a map: a height field with per-vertex maps, a grid of chunk records that hold
// each chunk's run-time state, and the texture and update state. Made from the map's terrain
// chunk (bloated stage), from a stripped chunk through the bloat, or empty.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnChunkBox.h"
#include "Engine/Map/Terrain/TrnMap.h"
#include "Engine/Map/Terrain/TrnSplit.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cstdint>

class MsProgress;
struct HandleRec;

constexpr uint32_t TERRAIN_TYPE_CLIENT = 0;
constexpr uint32_t TRN_MAGIC = 0x87821134;
constexpr uint32_t TRN_VERSION = 17;

constexpr uint32_t CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2;
constexpr uint32_t CHUNK_FLAG_AWAITING_MODELING = 0x4;
constexpr uint32_t CHUNK_FLAG_AWAITING_INSTALL = 0x8;
constexpr uint32_t CHUNK_FLAG_BUILT = 0x10;  // ChunkIsBuilt
constexpr uint32_t CHUNK_FLAG_DESTROYED = 0x100;
constexpr uint32_t CHUNK_FLAG_HEIGHTS_CHANGED = 0x200;
constexpr uint32_t CHUNK_FLAG_UNSTITCHED = 0x800;
constexpr uint32_t CHUNK_FLAG_FULL_DETAIL = 0x2000;
constexpr uint32_t CHUNK_FLAG_GEOSET_FULL_DETAIL = 0x8000;
constexpr uint32_t CHUNK_FLAG_MATERIAL_FULL_DETAIL = 0x10000;

constexpr uint32_t TRN_PEAK_FIELD_BYTES = 1023;
constexpr uint32_t TRN_ERROR_FIELD_OFFSET = 682;

// The run-time record of one chunk; parked, never freed, until the terrain goes.
struct TrnChunk {
    uint32_t coordX, coordY;
    float originX, originY;
    TrnChunk* neighbours[4];  // left, right, up, down
    float lodDistance;
    float cornerHeights[4];
    uint8_t* m_errorField;
    uint32_t indexCount, vertexCount;
    uint16_t* indices;
    uint8_t* m_peakField;
    float heightMax, heightMin;
    uint32_t flags;
    int32_t texLevel, texLevelApplied;
    uint32_t triangleCount;
    uint8_t edgeBits, m_splitsToBeSent;
    // Box maps and split lists keep their blocks and pool use while the record is reused.
    TrnChunkBox boxMap, prevBoxMap;
    TrnChunkBox* activeBoxMap;
    EdgeSplitList splitLists[4];
    // geoset, pendingGeoset, material, pendingMaterial, model, lightMap, borderModel
    HandleRec* handles[7];

    bool FlagTest(uint32_t flag) const { return (flags & flag) != 0; }
};

struct TrnChunkGrid {
    TArray<TrnChunk*> chunkArray;
    uint32_t m_gridDimsX = 0, m_gridDimsY = 0;
    TArray<TrnChunk*> freeChunks;  // oldest parked first
    TrnChainPool chainPool;
};

struct TrnDims {
    uint32_t x, y;
};

struct CTerrain {
    uint32_t type = TERRAIN_TYPE_CLIENT;
    TrnDims dims{0, 0};
    struct {
        int32_t x, y;
    } chunkDims{0, 0};
    uint32_t flags = 0;
    Rect mapRect{};
    TrnMap mapMgr;
    uint32_t debugView = 0;
    TrnChunkGrid chunkGrid;
    TrnTaskMgr tasks;
    TrnTexState tex;
    TrnUpdateState update;
};

// Cells for a map rectangle: widths rounded to whole cells, 0 made 64, others up to a multiple of
// 32; the rectangle keeps x0 and y1 and grows right and down.
void TrnAdjustRect(const Rect& mapRect, TrnDims* adjDims, Rect* adjRect);
CTerrain* TrnCreateEmpty(const Rect& mapRect, uint32_t flags);
// Null, with one log line, when the bloated chunk does not import.
CTerrain* TrnCreate(const Rect& mapRect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                    const char16_t* deps, MsProgress* progress);
CTerrain* TrnDataImport(const Rect& mapRect, uint32_t flags, uint32_t dataLength, const void* data,
                        const char16_t* paths, MsProgress* progress);
// Appends the bloated form of a stripped chunk; false on damaged data (what was appended stays).
bool TrnDataBloat(const Rect& mapRect, uint32_t stripDataLength, const void* stripData, MsProgress* progress,
                  TArray<uint8_t>* buffer);
void TrnDestroy(CTerrain* terrain);
// The construction both creations share: the object and its grids for dims, nothing loaded.
CTerrain* TrnConstruct(uint32_t dimsX, uint32_t dimsY, const Rect& mapRect, uint32_t flags);
void TrnToggleDebugView(CTerrain* terrain);

// ---- Tile map queries ----
struct TrnChunkBounds {
    float x0, y0, x1, y1, zmin, zmax;
};
void TrnMapGetHeightCursor(TrnBlockCursor<float>* cursor, const CTerrain* terrain, const TrnChunkRect& rect);
void TrnMapGetTileIdCursor(TrnBlockCursor<uint8_t>* cursor, const CTerrain* terrain,
                           const TrnChunkRect& rect);
uint32_t TrnMapGetTileSurface(const CTerrain* terrain, uint32_t x, uint32_t y);
const uint32_t* TrnMapGetTiles(const CTerrain* terrain, uint32_t* count);
// The mean colour (RGB 565) of the tile texture at the grid vertex nearest a world point; false
// outside the map, without tile colours, or for a tile id past them.
bool TrnMapGetTileColor(const CTerrain* terrain, const Vec2& point, uint16_t* color);
// The world box of a chunk: columns from the rectangle's x0, rows down from its y1.
TrnChunkBounds TrnMapGetChunkBounds(const CTerrain* terrain, uint32_t cx, uint32_t cy);

// ---- Chunk records ----
TrnChunk* TrnChunkGet(TrnChunkGrid* grid, uint32_t x, uint32_t y);
TrnChunk* TrnChunkFind(const TrnChunkGrid* grid, uint32_t x, uint32_t y);
void TrnChunkRelease(TrnChunkGrid* grid, uint32_t x, uint32_t y);
void TrnChunkReleaseResources(TrnChunk* chunk);
void TrnChunkSetOrigin(TrnChunk* chunk, uint32_t x, uint32_t y, const Rect& mapRect);
void TrnChunkSetCornerHeights(TrnChunk* chunk, float h0, float h1, float h2, float h3);
// Slots of TrnChunk::handles.
constexpr uint32_t TRN_SLOT_GEOSET = 0, TRN_SLOT_PENDING_GEOSET = 1, TRN_SLOT_MATERIAL = 2,
                   TRN_SLOT_PENDING_MATERIAL = 3, TRN_SLOT_MODEL = 4, TRN_SLOT_LIGHT_MAP = 5,
                   TRN_SLOT_BORDER_MODEL = 6;
// Each keeps a duplicate of the handle (the caller keeps its own) and notes its detail.
void TrnChunkSetGeometry(TrnChunk* chunk, HandleRec* geoset);
void TrnChunkSetMaterial(TrnChunk* chunk, HandleRec* material);
void TrnChunkSetTexture(TrnChunk* chunk, HandleRec* texture);

// Work buffers of the terrain queries, four slots of TRN_STACK_BYTES from the scratch pool; a slot
// serves one caller at a time.
constexpr uint32_t TRN_STACK_BYTES = 16376;
void* TrnStackAlloc(uint32_t index);
void* TrnStackGet(uint32_t index);
void TrnStackFree(uint32_t index);

// 1024 quads of four vertices as two triangles each: 6144 indices.
constexpr uint32_t TRN_QUAD_INDEX_COUNT = 6144;
void TrnFillQuadIndices(uint16_t* out);

// ---- Intensity ----
// MathRoundToUnsigned for values from 0 to 256.
uint32_t TrnRoundByte(float value);
uint8_t TrnVertexIntensity(float up, float left, float centre, float right, float down,
                           const float lightDir[3]);
// Intensities of a dims.x x dims.y height array given in 32 x 32 block order, appended in block order.
void TrnComputeIntensities(uint32_t dimsX, uint32_t dimsY, const float lightDir[3], const float* heights,
                           TArray<uint8_t>* out);
// Recomputes the intensity grid over a vertex rectangle (clamped to the grid) from the heights.
void TrnUpdateIntensities(CTerrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// Decodes a chunk's shadow image into the texture state's buffer; a damaged image leaves it all
// zero (fully lit) and is logged.
bool TrnTexShadowDecode(CTerrain* terrain, uint32_t cx, uint32_t cy);

// The step (1..11) at which the last import failed, 0 after a success.
extern uint32_t g_trnImportFailedStep;
// The same for the last bloat.
extern uint32_t g_trnBloatFailedStep;
