// The path map of a map: walkable planes as trapezoid maps, joined by portals, with static obstacle
// circles; point location, path planning, directed movement and the obstacle sweep over it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/MapLayers.h"

#include <cstdint>

class MsProgress;

// ---- Chunk operations ----
// A path map without planes, holding the start points.
PathMap* PathCreate(const uint32_t guid[4], uint32_t startCount, const Vec2* startPoints);
// Reads the bloated path chunk; null, with one log line, when the bytes are not a sound path map.
PathMap* PathLoad(const uint32_t guid[4], uint32_t bytes, const void* data, MsProgress* progress);
void PathFree(PathMap* path);

// ---- Queries ----
// The map rectangle the queries work in (the obstacle grid's frame, the reach of directed movement).
void PathSetMapRect(PathMap* path, const Rect& rect);
constexpr uint32_t PATH_DIR_SLIDE = 0;
constexpr uint32_t PATH_DIR_STOP = 1;

// Plans a path; count 0 means none. The start is not a waypoint.
void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
              uint32_t maxCount, uint32_t* count, PathPoint* points);
// Moves from the start along a unit direction for a length, stopping at (mode 1) or sliding along
// (mode 0) walls.
void PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
             uint32_t maxCount, uint32_t* count, PathPoint* points);
bool PathIsValidPoint(PathMap* path, const PathPoint& point);
bool PathContainsPoint(PathMap* path, const PathPoint& point);
// The fraction of the move at which a circle first touches a static obstacle, +infinity for none.
float PathFindObstacle(PathMap* path, const Rect& mapRect, const Vec2& start, const Vec2& move, float radius,
                       const Rect& bounds, Vec2* obstacleCenter, float* obstacleRadius);
uint32_t PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer);
// False (prop and layer -1) for a plane the map does not have.
bool PathGetProp(PathMap* path, uint32_t plane, int32_t* prop, int32_t* layer);
void PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on);
bool PathChecksumOk(PathMap* path);
uint32_t PathPlaneCount(PathMap* path);
// Turns the display of the ground plane's walls and the obstacles (colour 0xAARRGGBB) on when it is
// off and off when it is on; a map without planes shows nothing.
void PathToggleDisplay(PathMap* path, uint32_t color);
// Appends the display's model while the display is on.
void PathCollectModels(PathMap* path, TArray<HGrModel>* models);
// One byte per 96-unit tile of the map rectangle: 0 where the ground plane reaches, else 1.
void PathGetTileMap(PathMap* path, const Rect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap);
