// Bloating the path chunk: the stripped chunk's start points and checksum, with the ground traced
// from the terrain's heights and the walls, walkable planes and portals of the collision data and
// the props, become the bloated chunk.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Collision/CollApi.h"
#include "Engine/Map/Path/PathBuild.h"

#include <cstdint>
#include <vector>

class MsProgress;

// A point record that starts a walkable region of its plane (the other flags are the collision
// data's).
constexpr uint32_t PATH_POINT_SEED = 1;

// What the map's other layers hand to the bloat.
struct PathBloatSources {
    uint32_t mapType = 0;
    uint32_t mapFlags = 0;
    Rect mapRect{0, 0, 0, 0};
    // The terrain's corner grid: width x height heights, row by row from the map's top (y1) edge.
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    std::vector<float> heights;
    std::vector<PathBuildPoint> points;  // the collision data's, then the props'
    std::vector<Vec2> portalPoints;      // two per line where a prop's surface meets the ground
    std::vector<uint16_t> propPlanes;    // the prop of each plane, entry 0 for the ground
    std::vector<PathBuildObstacle> placements;
};

// The ground's walls: the boundary of what the start points reach over walkable terrain.
bool PathTraceGround(const PathBloatSources& sources, const std::vector<Vec2>& starts,
                     std::vector<PathBuildSegment>* segments);
// Converts a stripped path chunk; false, with a log line, when the data cannot make a path map.
bool PathBloat(const PathBloatSources& sources, uint32_t bytes, const void* stripped, MsProgress* progress,
               TArray<uint8_t>* out);
