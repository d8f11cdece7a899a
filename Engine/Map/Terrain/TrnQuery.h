// Where the ground is: heights and normals under a disc, over the full grid or the surface as it
// is drawn now, and conversions between world positions and grid vertices.
#pragma once

#include "Base/Rtl/Math.h"

#include <cstdint>

struct CTerrain;

struct TrnVertexRect {
    uint32_t x0, y0, x1, y1;  // x1 and y1 exclusive
};
struct TrnVertexCoord {
    uint32_t x, y;
};
struct TrnElementSize {
    float width, height;
};

struct TrnAltitudeQuery {
    CTerrain* terrain;
    Circle circle;
    float* altitude;
    Vec3* normal;  // may be null
};

// The highest ground (smallest z) touched by the disc, over the full-resolution grid. A miss (or a
// non-finite centre or radius) writes altitude 0, leaves the normal, and answers false.
bool TrnQueryAltitude(const TrnAltitudeQuery& query);
// The unit normal of the full-resolution triangle under the point; points off the map take the
// nearest edge cell.
void TrnQueryPointNormal(const CTerrain* terrain, const Vec2& point, Vec3* normal);
// The same over each chunk's current triangulation.
bool TrnQueryRenderedAltitude(CTerrain* terrain, const Circle& circle, float* altitude);
// Element 0 is a chunk, 1 a cell.
void TrnGetElementSize(TrnElementSize* out, uint32_t element);
void TrnGetVertexRect(TrnVertexRect* out, const CTerrain* terrain);
// The nearest grid vertex, for positions up to 48 units outside the map; clamped into 0..dims.
bool TrnGetVertexCoord(const CTerrain* terrain, const Vec2& position, TrnVertexCoord* coord);
bool TrnGetVertexRectOfWorldRect(const CTerrain* terrain, const Rect& worldRect, uint32_t alignment,
                                 TrnVertexRect* vertexRect, TrnVertexCoord* centreVertex,
                                 TrnVertexCoord* vertexCount);

// Whether the light map of the chunk under the position is fully opaque there (false outside the
// map or without a light map).
bool TrnTestLightAlpha(const CTerrain* terrain, const Vec2& position);
// A new reference to the light map of the chunk holding vertex (x, y), or null when that chunk has
// no record or no light map yet; level (may be null) receives the chunk's texture level, 0
// without a record.
HGrTexture TrnGetChunkLightMap(const CTerrain* terrain, uint32_t x, uint32_t y, int32_t* level);

// ---- The disc test shared by the terrain's queries ----
constexpr uint32_t TRN_DISC_ALTITUDE = 1;
constexpr uint32_t TRN_DISC_NORMAL = 2;
// P0..P2 relative to the circle centre; lowers *altitude and adds the unit normal per mode.
bool TrnDiscTestTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, float radius, uint32_t mode,
                         float* altitude, Vec3* normalSum);
// Cell and chunk rectangles covered by a circle (radius at least 1); false when it misses the map.
bool TrnCircleToVertexRect(const CTerrain* terrain, const Circle& circle, TrnVertexRect* cells,
                           TrnVertexRect* chunks);
