// Bloated path chunks for tests and fuzz corpora, written from the chunk's own tables. Each plane's
// search structure is a decision list: per trapezoid a test of its below edge, above edge, left and
// right side, falling through to the next trapezoid, so any set of disjoint trapezoids locates.
#pragma once

#include "Testing/MapWriter.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Testing {

constexpr uint32_t PATH_FIXTURE_NONE = 0xFFFFFFFF;

struct PathTrapFixture {
    float belowY, aboveY;  // belowY > aboveY
    float belowLeft, belowRight, aboveLeft, aboveRight;
    uint32_t below[2] = {PATH_FIXTURE_NONE, PATH_FIXTURE_NONE};
    uint32_t above[2] = {PATH_FIXTURE_NONE, PATH_FIXTURE_NONE};
    uint16_t portalLeft = 0xFFFF;
    uint16_t portalRight = 0xFFFF;
};

// An axis-aligned box from (x0, y0) to (x1, y1).
PathTrapFixture PathBox(float x0, float y0, float x1, float y1);

struct PathPortalFixture {
    std::vector<uint32_t> trapezoids;
    uint16_t otherPlane;
    uint16_t pairId;
    uint8_t flags = 0;
};

struct PathPlaneFixture {
    std::vector<PathTrapFixture> trapezoids;
    std::vector<PathPortalFixture> portals;
    uint16_t prop = 0;  // the prop whose surface the plane is (not used for plane 0)
    // Sets below/above neighbours of trapezoids whose horizontal edges touch and overlap.
    void LinkNeighbours();
};

struct PathObstacleFixture {
    float x, y, radius;
};

struct PathMapFixture {
    uint32_t signature = 0xEEFE704C;
    uint32_t version = 12;
    uint32_t sequence = 1;
    std::vector<PathPlaneFixture> planes;
    // Cells of 1024 units from the map rectangle's top-left corner, row by row.
    uint16_t gridWidth = 0, gridHeight = 0;
    std::vector<std::vector<PathObstacleFixture>> cells;
    uint32_t expectedChecksum = 0;
    uint8_t mismatch = 0;
};

Bytes PathChunk(const PathMapFixture& fixture);
// The stripped chunk a map is shipped with: the signature record, the start points (tag 7) and
// the expected checksum (tag 14), without a mismatch flag.
Bytes PathStrippedChunk(const std::vector<std::pair<float, float>>& starts, uint32_t checksum = 0,
                        uint32_t signature = 0xEEFE704C, uint32_t sequence = 77);

// A room 0..400 square around a box 100..200 x 100..200: above the box trapezoid 0, beside it 1
// (smaller x) and 2, below it 3; neighbours linked.
PathPlaneFixture PathRoomWithBox();

}  // namespace Testing
