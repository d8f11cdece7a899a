// Meshes that copy the ground under a circle or a four-cornered area, for decals lying on the
// terrain, and the surface normal under a point or averaged over a disc.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include <cstdint>

struct CTerrain;
using HGrGeoset = struct HGrGeoset__*;

struct TrnQuad {
    Vec2 corners[4];
};

// A geoset holds at most this many vertices; a larger overlay is cut there (whole triangles).
constexpr uint32_t TRN_OVERLAY_MAX_VERTICES = 16383;

// The triangles under the shape, as drawn where a chunk is built and at full resolution elsewhere,
// as a position-only geoset. An unchanged mesh (same fingerprint) leaves geoset alone and reports
// changed 0; no triangles close and null the geoset, zero the fingerprint and report changed 1.
// Returns whether a geoset is held afterwards.
bool TrnBuildCircleGeometry(CTerrain* terrain, const Circle& circle, HGrGeoset* geoset, uint32_t* fingerprint,
                            uint32_t* changed);
bool TrnBuildQuadGeometry(CTerrain* terrain, const TrnQuad& quad, HGrGeoset* geoset, uint32_t* fingerprint,
                          uint32_t* changed);

struct TrnNormalQuery {
    CTerrain* terrain;
    Circle circle;
    Vec3* normal;
};
// The vertex normals inside the disc weighted towards its centre; below a radius of one cell, or
// where no vertex of the disc counts, the normal of the triangle under the centre. Positions off
// the map are taken at the nearest point of the map.
void TrnQueryNormal(const TrnNormalQuery& query);
// The normal of the full-resolution triangle under the point (clamped into the map).
void TrnQueryPointNormal(const CTerrain* terrain, const Vec2& point, Vec3* normal);

// Appends the world positions of the grid vertices of the rectangle (clamped to the grid), row by
// row; false when nothing of it lies on the grid.
bool TrnGetVertices(const CTerrain* terrain, const TrnVertexRect& rect, TArray<Vec3>* vertices);

// Frees the scratch the geometry queries share (the terrain's destruction calls it).
void TrnOverlayFreeScratch();
