// The visibility's debug drawing: a picture of the window (one pixel per block, hidden blocks
// darkened) on a screen rectangle, and boxes around the blocks near the camera, green where the
// sweep marked them, red where it did not.
#pragma once

#include "Engine/Map/MapLayers.h"

#include <cstdint>

constexpr uint32_t MAP_VIS_DEBUG_CX = 256;
constexpr uint32_t MAP_VIS_DEBUG_CY = 256;
constexpr uint16_t MAP_VIS_DEBUG_BACKGROUND = 0x5555;
constexpr uint16_t MAP_VIS_DEBUG_WATER = 0x3391;
// The ground's colour above the water where the terrain gives no tile colour.
constexpr uint16_t MAP_VIS_DEBUG_GROUND = 0x8c51;
// How many blocks around the camera block get boxes.
constexpr int32_t MAP_VIS_DEBUG_REACH = 16;

// The RGB 565 picture of the last update, row by row from the window's top edge. Ground above the
// water takes the colour of the terrain's tile at the block's centre (through the map layers).
void MapVisDebugMakePicture(uint16_t picture[MAP_VIS_DEBUG_CX * MAP_VIS_DEBUG_CY],
                            CTerrain* terrain = nullptr);
// The colour a hidden block's pixel takes.
uint16_t MapVisDebugDim(uint16_t color);

// Remakes the picture's texture and the boxes (once per frame in the debug display mode).
void MapVisDebugDraw(CTerrain* terrain = nullptr);
// which 0: the boxes (drawn with the map's view); which 1: the picture, on a view of its own.
void MapVisAddDebugModels(MapModelList* models, uint32_t which);
// Closes the debug handles (map close).
void MapVisShutdown();
// The models the last draw made (null before it), for tests.
HGrModel MapVisDebugModel(uint32_t which);
