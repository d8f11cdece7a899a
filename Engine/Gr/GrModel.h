// Geometry and what draws it: geosets (static vertex and index data with vertex groups),
// dynasets (geometry refilled every frame), models (submodels pairing geometry with a material,
// their transforms and bounds), lights and light zones, the render call that turns models into
// draw batches, and small builders of ready-made geometry and single-colour materials.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdint>

HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

// Geosets and dynasets share the access key, so a "geometry" handle may name either.
constexpr uint32_t GR_KEY_GEOMETRY = HandleKey("grgm");
constexpr uint32_t GR_KEY_MODEL = HandleKey("grmd");
constexpr uint32_t GR_KEY_LIGHT = HandleKey("grlt");
constexpr uint32_t GR_KEY_LIGHT_ZONE = HandleKey("grlz");

// ---- Geosets ----

// Ownership flags: the geoset takes over a MemAlloc block instead of copying the array.
constexpr uint32_t GR_GEOSET_OWN_INDICES = 0x1;
constexpr uint32_t GR_GEOSET_OWN_VERTICES = 0x2;

// Geometry from files passes through these: an index at or past the vertex count in use drops
// its triangle (logged once per geoset), a vertex count in use above the vertex count is clamped
// and a group index at or past the group count counts for the last group.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t ownership);
HGrGeoset GrGeosetCreateGroups(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                               uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCount,
                               uint32_t transformListLength, const uint32_t* transforms, uint32_t ownership);
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t ownership);
// Draws the source's vertices (shared, not copied; they live as long as either geoset) with an
// index list of its own; GR_GEOSET_OWN_INDICES hands the index block over.
HGrGeoset GrGeosetCreateShared(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t flags);
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t vertexCountInUse,
                        uint32_t ownership);
// Appends the untransformed positions (three per triangle) of every front-facing triangle that
// the cylinder of that radius around the ray touches.
void GrGeosetGatherTriangles(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                             TArray<Vec3>* out);
// Nonzero when a triangle nearer than *distance was found; *distance is lowered to it. Slope 0
// (radius 0) tests the ray.
uint32_t GrGeosetTestRay(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float slope,
                         float* distance);
uint32_t GrGeosetTestCylinder(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                              float* distance);
// The test of the segment from start to end (radius 0: exact): nonzero when a triangle lies on it
// nearer to start than *distance (and than end); *distance becomes that triangle's distance.
uint32_t GrGeosetTestSegment(HGrGeoset geoset, const Vec3& start, const Vec3& end, float radius,
                             float* distance);

// ---- Dynasets ----

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3& minPoint, const Vec3& maxPoint);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices);

// ---- Models ----

// Geometry handles are geosets or dynasets (the object decides which field takes it).
HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* material,
                       const uint32_t* drawFlags, const GrColor* colors);
// Texture-coordinate fill modes: one 4-bit field per set, 1 fills the set with the world
// translation's (x, y), 2 zeroes it.
constexpr uint32_t GR_FILL_TRANSLATION = 1;
constexpr uint32_t GR_FILL_ZERO = 2;
// Inputs that do not fit in 65,536 merged vertices are left out (logged once).
HGrModel GrModelCreateCombined(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                               const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                               const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                               const float (*yTextureTransform)[3], uint32_t fillModes);
HGrModel GrModelDuplicate(HGrModel model);

void GrModelSetTransform(HGrModel model, uint32_t index);
// The same with a matrix of the caller's in place of the world transform's top.
void GrModelSetTransformMatrix(HGrModel model, uint32_t index, const GrMatrix* matrix);
// The same for count slots from first on, each checked as one set alone would be; one handle look-up
// for a whole skeleton's matrices.
void GrModelSetTransformMatrices(HGrModel model, uint32_t first, uint32_t count, const GrMatrix* matrices);
void GrModelGetTransform(HGrModel model, uint32_t index);
void GrModelSetTextureTransform(HGrModel model, uint32_t index);
void GrModelSetBumpEnvTransform(HGrModel model, uint32_t index);
void GrModelSetColor(HGrModel model, const GrColor& color);
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetVisible(HGrModel model, uint32_t visible);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const GrColor& color);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible);
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t constantId, const uint32_t value[4]);
void GrModelSetTag(HGrModel model, uint32_t tag);
void GrModelSetRenderGroup(HGrModel model, uint32_t group);
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometry);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
void GrModelSetFrustum(uint32_t count, const HGrModel* models);
void GrModelSetFrustumCurrent(HGrModel model);
// Drops the models' hold on the frustum they were last given, so that a frustum of an old camera
// is not kept alive by models that will be given the next one.
void GrModelResetFrustum(uint32_t count, const HGrModel* models);
void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelSetDefaultLightZone(uint32_t count, const HGrModel* models);
void GrModelCache(uint32_t count, const HGrModel* models);
void GrModelUncache(uint32_t count, const HGrModel* models);
// Ray test flag: skip submodels whose pass flags have GR_PASS_NO_RAY_TEST.
constexpr uint32_t GR_MODEL_RAY_SKIP_UNPICKABLE = 0x1;
constexpr uint32_t GR_PASS_NO_RAY_TEST = 0x4000000;
uint32_t GrModelTestRay(HGrModel model, const Vec3& origin, const Vec3& direction, float slope,
                        float* distance, uint32_t flags);

// ---- Model builders and colour materials ----

// Vertices of the builders: position, normal, one texture-coordinate set (32 bytes).
constexpr uint32_t GR_BUILDER_FVF = 0x105;

HGrGeoset GrGeosetCreateBox(const Vec3& minPoint, const Vec3& maxPoint);
HGrGeoset GrGeosetCreateCylinder(const Vec3& centre, float radius, const GrRange& zRange, uint32_t segments);
HGrModel GrModelCreateCylinder(const Vec3& centre, float radius, const GrRange& zRange, uint32_t segments,
                               HGrMaterial material);
HGrModel GrModelCreateDisc(const Vec3& centre, float radius, uint32_t segments, uint32_t textureMode,
                           HGrMaterial material);
// A closed ring-built shape around the origin seen from inside (normals inward): shape 0 is the
// ellipsoid of the radius across and the extent up and down, made of rings of latitude with as
// many segments each. u runs once around, v from top (0) to bottom (1). At least 3 rings.
constexpr uint32_t GR_RINGS_ELLIPSOID = 0;
HGrModel GrModelCreateRings(uint32_t shape, float radius, float extent, uint32_t rings, HGrMaterial material);
HGrGeoset GrGeosetCreateRect(const GrRect& rect, float depth, uint32_t textureMode);
HGrModel GrModelCreateRect(const GrRect& rect, float depth, uint32_t textureMode, HGrMaterial material);
HGrTexture GrTextureCreateColor(const GrColor& color);
HGrTexture GrTextureCreateColorEx(const GrColor& color, uint32_t textureFlags);
HGrTextureCube GrTextureCubeCreateColor(const GrColor& color, uint32_t textureFlags);
HGrMaterial GrMaterialCreateColor(const GrColor& color);
HGrMaterial GrMaterialCreateColorEx(const GrColor& color, uint32_t materialFlags, uint32_t textureFlags);

// ---- Lights and light zones ----

constexpr uint32_t GR_LIGHT_DIRECTIONAL = 0;
constexpr uint32_t GR_LIGHT_OMNI = 1;
constexpr uint32_t GR_LIGHTTYPES = 2;
// Zone flag: the zone's users do not also get the default zone's lights.
constexpr uint32_t GR_LIGHT_ZONE_ALONE = 0x1;
// Device light slots.
constexpr uint32_t GR_LIGHT_SLOTS = 32;

struct GrLightColor {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

HGrLight GrLightCreate(uint32_t type, const GrLightColor& color, float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const GrLightColor& color, float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const GrLightColor& color, float intensity);
void GrLightSetDualColor(HGrLight light, const GrLightColor& color, float intensity);
void GrLightSetRange(HGrLight light, float nearDist, float farDist);
void GrLightSetDirection(HGrLight light, const Vec3& direction, bool useWorldTransform);
void GrLightSetPosition(HGrLight light, const Vec3& position, bool useWorldTransform);
HGrLightZone GrLightZoneCreate(uint32_t flags);
// Null for the default zone.
void GrLightZoneSetPartition(HGrLightZone zone, const GrRect& worldRect, uint32_t chunkTilesXy);
void GrLightZoneSetCurrent(HGrLightZone zone);
// Makes the default zone current and returns a new handle of it (null without one); the handle
// holds a reference, so the caller closes it.
HGrLightZone GrLightZoneResetCurrent();

// ---- Render submission ----

// Render flags: keep the previous call's depth tables; the others select by sort order.
constexpr uint32_t GR_RENDER_KEEP_DEPTHS = 0x1;
constexpr uint32_t GR_RENDER_ONLY_LAST_SORT = 0x2;
constexpr uint32_t GR_RENDER_ONLY_FIRST_SORTS = 0x4;
constexpr uint32_t GR_RENDER_NOT_FIRST_SORTS = 0x8;
// The models draw in the order given (each model's own submodels by sort order): for layered 2-D
// pictures whose overlap the caller has ordered, which the sorting by state would reshuffle among
// submodels of equal depth.
constexpr uint32_t GR_RENDER_IN_ORDER = 0x10;

// Queues the models' visible submodels and records them as draw batches in the device's queue
// 2; the models stay referenced by the device until its sub-frame ends.
void GrDeviceRender(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
