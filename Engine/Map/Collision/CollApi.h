// The map's collision chunk: closed outlines that the path-map build turns into blocking segments
// and portals of the ground plane.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

constexpr uint32_t COLL_SIGNATURE = 0xfa9a8550;
constexpr uint32_t COLL_HEADER_BYTES = 9;
constexpr uint32_t COLL_POINT_BYTES = 9;
// Point flags of the chunk: the segment to the next point is a portal passable forward / in reverse.
constexpr uint8_t COLL_POINT_PORTAL_FORWARD = 0x1;
constexpr uint8_t COLL_POINT_PORTAL_REVERSE = 0x2;

struct CollPoint {
    float x, y;
    uint32_t flags;
};

struct CollOutline {
    uint32_t index;
    uint32_t count;
    uint32_t first;  // index of its first point in the points array
    uint32_t flags;
};

struct CollData {
    TArray<CollOutline*> outlines{64};
    TArray<CollPoint> points{21};
};

// A point of the path-map build's input.
struct PathBuildPoint {
    float x, y;
    uint32_t field0;
    uint16_t plane;
    uint16_t field1;
    uint32_t flags;
    uint16_t pairId;
    uint16_t otherPlane;
};
constexpr uint32_t PATH_POINT_OUTLINE_END = 0x2;
constexpr uint32_t PATH_POINT_PORTAL = 0x4;
constexpr uint32_t PATH_POINT_PORTAL_FORWARD = 0x8;
constexpr uint32_t PATH_POINT_PORTAL_REVERSE = 0x10;
constexpr uint16_t PATH_PAIR_ID_FIRST = 0x8000;

CollData* CollCreate();
// Null when the chunk is short, foreign or its outlines do not fit.
CollData* CollParse(uint32_t bytes, const void* data);
void CollFree(CollData* collision);
// The path-map build's points and portal pairs (two points per portal line); a null object adds
// nothing.
void CollGetPathPoints(const CollData* collision, TArray<PathBuildPoint>* points, TArray<Vec2>* portalPairs);
