// Which blocks of the terrain around the focus point can be seen: rays from an eye above the
// focus over a height field of per-block bounds, cut to the view frustum and reduced into five
// levels of bit maps that the terrain, props, zones, shores and agents test.
#pragma once

#include "Base/Rtl/Math.h"

#include <cstdint>

struct MapVisHeight;

constexpr uint32_t MAP_VIS_CX = 400;
constexpr uint32_t MAP_VIS_CY = 400;
constexpr uint32_t MAP_VIS_CX_DWORDS = 13;
constexpr uint32_t MAP_VIS_KINDS = 2;
constexpr uint32_t MAP_VIS_LEVELS = 5;
constexpr float MAP_VIS_CELL = 96.0f;
constexpr uint32_t MAP_VIS_CHUNK_CELLS = 32;

// What the visibility reads of the map: a chunk's heights, the map's visibility data and the
// view frustum's spans over the block grid.
class IMapVisSource {
public:
    virtual ~IMapVisSource() = default;
    // The 33 x 33 vertex z values of chunk (cx, cy), row by row from the chunk's top edge; false
    // when the map has no such chunk.
    virtual bool ChunkHeights(uint32_t cx, uint32_t cy, float z[33 * 33]) = 0;
    // Lowers the 16 x 16 block tops (row by row) of a chunk to the map's visibility data; false
    // without data.
    virtual bool VisHeights(uint32_t cx, uint32_t cy, MapVisHeight heights[256]);
    // For the 400 grid lines firstLine .. firstLine + 399, the {min, max} block columns the view
    // frustum covers; the default covers everything.
    virtual void GridSpans(int32_t firstLine, int32_t spans[MAP_VIS_CY][2]);
};

void MapVisInit();
void MapVisReset();
void MapVisToggleVisData();
void MapVisSetAllowance(float allowance);
// Once per frame; mapRect is the current map's rectangle, waterZ the water plane's z.
void MapVisUpdate(const Rect& mapRect, IMapVisSource* source, float x, float y, float z, float waterZ,
                  uint32_t* changed, uint32_t* anyVisible);
void MapVisSetAllVisible();
// The bit list of a kind (0..1) and level (0..4); end (when given) receives the pointer past it.
const uint32_t* MapVisGetList(uint32_t kind, uint32_t level, const uint32_t** end);

// For tests: the pair-reduction table, and the block grid's bounds {top, bottom} at a block.
const uint16_t* MapVisReduceTable();
void MapVisGetBlock(uint32_t x, uint32_t y, float* top, float* bottom);
// The window origin in cells and the camera block of the last update.
void MapVisGetWindow(int32_t* windowX, int32_t* windowY, uint32_t* cameraX, uint32_t* cameraY);

// What the debug drawing reads of the last update: the window's origin in world units, the part
// of the window inside the map in blocks {x0, y0, x1, y1}, the water plane and the allowance.
struct MapVisDebugInfo {
    float originX, originY;
    int32_t blocks[4];
    float waterZ, allowance;
};
void MapVisGetDebugInfo(MapVisDebugInfo* out);
// Whether the last sweep marked a block (window columns and rows 0..399) in a kind.
bool MapVisIsMarked(uint32_t kind, uint32_t x, uint32_t y);
