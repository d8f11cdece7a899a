// The path map builder: turns each plane's wall segments into a trapezoid map with its search
// structure and portals, and writes the bloated path chunk. Coordinates are doubles; two values
// closer than 0.01 are the same.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>
#include <vector>

constexpr double PATH_BUILD_TOLERANCE = 0.01;
constexpr uint16_t PATH_BUILD_NO_PORTAL = 0xFFFF;

// One wall of a plane; portal is the number of its portal definition in the plane, or none.
struct PathBuildSegment {
    double x0, y0, x1, y1;
    uint16_t portal = PATH_BUILD_NO_PORTAL;
};

// Side bit values: 1 and 2 say which halves of a portal within one plane may be crossed.
struct PathBuildPortal {
    uint16_t otherPlane;
    uint16_t pairId;
    uint8_t sides;
};

struct PathBuildSeed {
    double x, y;
};

struct PathBuildPlane {
    std::vector<PathBuildSegment> segments;
    std::vector<PathBuildPortal> portals;
    std::vector<PathBuildSeed> seeds;
};

struct PathBuildObstacle {
    float x, y, radius;
};

// Everything the bloated chunk is written from.
struct PathBuildInput {
    uint32_t sequence = 0;
    uint32_t expectedChecksum = 0;
    std::vector<Vec2> starts;
    std::vector<PathBuildPlane> planes;
    std::vector<uint16_t> propTable;  // entry 0 for the ground
    Rect mapRect{0, 0, 0, 0};
    std::vector<PathBuildObstacle> obstacles;
};

// Appends one plane's ten sub-chunks; false, with a log line, when the plane cannot be built.
bool PathBuildPlaneWrite(uint16_t plane, const PathBuildPlane& input, TArray<uint8_t>* out);
// The same, testing every pair of walls for crossings: the plain form the grid that picks the pairs
// must match byte for byte.
bool PathBuildPlaneWriteAllPairs(uint16_t plane, const PathBuildPlane& input, TArray<uint8_t>* out);
// Appends the obstacle grid's payload (tag 13): the obstacles sorted into 1024-unit cells of the
// map rectangle. False, with a log line, when the stored fields cannot hold it.
bool PathBuildObstacleGrid(const Rect& mapRect, const std::vector<PathBuildObstacle>& obstacles,
                           TArray<uint8_t>* out);
// The whole bloated chunk; false, with a log line, when a plane fails.
bool PathBuildChunk(const PathBuildInput& input, TArray<uint8_t>* out);
