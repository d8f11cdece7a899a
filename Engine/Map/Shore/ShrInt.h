// The shore's records: the chains read from the chunk, the 11 x 11 slots of built cells around the
// camera, and the strip builder's output.
#pragma once

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Shore/Shr.h"

#include <cstdint>

// A shore cell is one terrain chunk.
constexpr float SHR_CELL_SIZE = 3072.0f;
constexpr uint32_t SHR_GRID_DIMS = 11;
constexpr int32_t SHR_WINDOW_HALF = 5;
// The vertex format of a strip: position, diffuse colour, one texture-coordinate pair.
constexpr uint32_t SHR_STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
// Indices are 16 bits, so one strip holds this many vertices at most.
constexpr uint32_t SHR_STRIP_MAX_VERTICES = 65536;
// Material flags: the pass material still waits for its one validation, or validated.
constexpr uint32_t SHR_MATERIAL_UNTESTED = 0x1;
constexpr uint32_t SHR_MATERIAL_PASSES = 0x2;

struct ShrTexDims {
    uint32_t x, y;
};

struct ShrChain {
    float waveRate = 0.0f;
    Rect bounds = {0, 0, 0, 0};  // minX, minY, maxX, maxY
    float height = 0.0f;
    uint32_t loop = 0;
    float opacity = 0.0f;
    ShrTexDims m_texDims = {0, 0};
    char16_t* m_texture = nullptr;
    TArray<Vec2> points{64};

    uint32_t GetPointCount() const { return points.Count(); }
};

ShrChain* ShrChainCreate(const Vec2* points, uint32_t count, float height, uint32_t loop, float opacity,
                         float waveRate);
void ShrChainDestroy(ShrChain* chain);
void ShrChainSetTexture(ShrChain* chain, const char16_t* name);
// The texture's size from its file header, read once; 128 x 128 (logged) when it cannot be read.
ShrTexDims ShrChainGetTexDims(ShrChain* chain);
void ShrAddChain(CShore* shore, ShrChain* chain);

struct ShrIntRect {
    int32_t x0, y0, x1, y1;
};

struct ShrCell {
    uint32_t count = 0;
    float* waveScales = nullptr;
    HGrModel model = nullptr;
    HGrModel modelDup = nullptr;
};

struct ShrGrid {
    ShrIntRect active = {0, 0, 0, 0};
    int32_t minCell[2] = {0, 0};
    int32_t mapCells[2] = {0, 0};
    TArray<ShrCell> cells;
    uint32_t m_gridDims[2] = {SHR_GRID_DIMS, SHR_GRID_DIMS};
    int32_t origin[2] = {0, 0};
};

struct ShrMap {
    Vec3 camera = {0, 0, 0};
    TArray<ShrChain*> candidates{64};
    ShrGrid m_grid;
    double time = 0.0;
    uint8_t color[3] = {255, 255, 255};  // blue, green, red
    Rect rect = {0, 0, 0, 0};
    uint32_t materialFlags = SHR_MATERIAL_UNTESTED;
    TArray<HGrModel> models{64};
};

struct CShore {
    TArray<ShrChain*> chains{64};
    ShrMap map;
};

// ---- Map (cells around the camera) ----
void ShrMapInit(ShrMap* map, const Rect& mapRect);
void ShrMapFree(ShrMap* map);
void ShrMapSetCamera(CShore* shore, const Vec3& camera);
void ShrMapAnimate(ShrMap* map, float elapsed, float waterLevel);
// The slot record of map cell (x, y); the cell must lie in the grid's current window.
ShrCell* ShrMapSlot(ShrMap* map, int32_t x, int32_t y);

// ---- Strip build ----

struct ShrVertex {
    float x, y, z;
    uint32_t color;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(ShrVertex) == 24, "a strip vertex is six words");

// The strip of a chain inside one cell: blocks of exactly the counts, from MemAlloc (a geoset
// takes them over, or ShrStripFree frees them).
struct ShrStrip {
    ShrVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// The left-hand normal of a chain at a point, summed over the segments near it, weighted by their
// length.
Vec2 ShrChainNormal(const Vec2* points, uint32_t pointCount, uint32_t loop, uint32_t index);
// False, with nothing allocated, when the chain has no point in the cell or its strip would need
// more vertices than 16-bit indices reach (logged).
bool ShrBuildStripData(const Rect& cell, const ShrChain& chain, ShrTexDims texDims, ShrStrip* out);
void ShrStripFree(ShrStrip* strip);
// The geoset of that strip, or null.
HGrGeoset ShrBuildStrip(const Rect& cell, const ShrChain& chain, ShrTexDims texDims);
