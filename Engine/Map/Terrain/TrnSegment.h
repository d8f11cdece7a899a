// Where a segment first meets the ground, and the polyline that follows the drawn ground between
// two map positions.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct CTerrain;

// Segments are cut to this length.
constexpr float TRN_SEGMENT_MAX_LENGTH = 40000.0f;
// The draping walk ends a chunk after this many triangle steps.
constexpr uint32_t TRN_LINE_MAX_STEPS = 1000;

// The segment from origin to origin + direction * min(length, 40000) against the full-resolution
// ground (and the plane z = 0 over the map when the terrain's flag 0x1 is set); a hit writes
// length = fraction * min(length, 40000), a miss leaves it. A segment coming from below a
// surface passes through it.
bool TrnIntersectSegment(CTerrain* terrain, const Vec3& origin, const Vec3& direction, float* length);
// The same for two points: a hit writes its fraction; a segment crossing the map without a hit
// writes 0; one that never enters the map leaves fraction as it was.
bool TrnIntersectSegmentPoints(CTerrain* terrain, const Vec3& start, const Vec3& end, float* fraction);
// Appends the line from one map position to another draped over the drawn triangles of the chunks
// that have a record, thinned to steps over 0.1; when fewer than two points result the list is set
// to (from, 0) and (to, 0). False when the line never enters the map.
bool TrnGetLineVertices(CTerrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* lineVertices);

// Frees the draping walk's scratch (the terrain's destruction calls it).
void TrnSegmentFreeScratch();
