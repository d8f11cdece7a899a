// The map core: the current map of the calling thread (property-context slot 5), loaded, updated,
// asked for altitudes, surfaces, intersections and paths, and closed; and the bloating of
// downloaded maps.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cstdint>

struct CMap;
constexpr unsigned MAP_PROP_SLOT = 5;
constexpr float MAP_DEFAULT_DIMS = 6144.0f;

// ---- Lifecycle ----
// Replaces the current map; a map that does not load leaves a 6144 x 6144 default map. True when a
// map is current afterwards. "(null)" makes the default map without reading a file.
bool MapLoad(const char16_t* filename, uint32_t reserved, MsProgressCallback callback, void* userData);
CMap* MapOpen(const char16_t* filename, uint32_t type, uint32_t reserved, TArray<uint8_t>* buffer,
              MsProgress* progress);
bool MapBloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
                  MsProgress* progress);
bool MapBloat(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
              MsProgressCallback callback, void* userData);
// The content download's form: bloats and writes the result itself; nonzero on success.
uint32_t MapBloat(uint32_t fileId, uint32_t bytes, const void* data);
void MapClose();
bool MapIsCreated();
void MapDeactivate();
void MapActivate();
void MapSetMissionId(int32_t id);
int32_t MapGetMissionId();

// ---- Per frame ----
void MapUpdate(float elapsed, const Vec3& eye, const Vec3& target, const Vec3& up, Vec3* outViewDir);
// The caller collects the agents' models for the frame between 1 and 0.
void MapSetRenderPhase(uint32_t on);
uint32_t MapGetRenderPhase();
// The water reflection pass: the layers seen mirrored in the water, drawn into the reflection.
void MapBuildRenderModels(float elapsed, uint32_t agentModelCount, const HGrModel* agentModels);
// The main pass: the map's models appended to the caller's lists; the clear colour is the fog's
// while water is visible.
void MapRenderModels(float elapsed, MapModelList* models, MapModelList* extraModels, uint32_t* clear,
                     uint32_t* clearColor);
// Draws the map seen from another camera (the loading screens) into a render target, or through the
// post-processing passes when there is none; the map's own camera stands again afterwards.
void MapRenderView(const Vec3& eye, const Vec3& target, const Vec3& up, HGrTexture renderTarget);

// ---- Queries ----
int32_t MapQueryAltitude(const PathPoint& point, float z, float* outAltitude, Vec3* outNormal);
float MapGetAltitude(const PathPoint& point, float z);
float MapGetTerrainAltitude(const PathPoint& point, float z);
int32_t MapIntersectSegment(const Vec3& origin, const Vec3& dir, Vec3* outHit, uint32_t* outPlane);
bool MapIntersectTerrain(const Vec3& start, const Vec3& dir, float* t);
int32_t MapGetSurfaceType(const PathPoint& point);
void MapGetSurfaceNormal(const PathPoint& point, float radius, Vec3* outNormal);
bool MapTestLineOfSight(const Vec3& from, const Vec3& to, uint32_t flags, float* outFraction, float height);
Rect* MapGetRect(Rect* out);
constexpr uint32_t MAP_ELEMENTS = 2;
Vec2* MapGetElementSize(Vec2* out, uint32_t element);
float MapPathDistance(const PathPoint& a, const PathPoint& b, float maxDistance, uint32_t straight);
void MapFindPath(const PathPoint& start, const Vec2& move, uint32_t mode, uint32_t maxCount,
                 uint32_t* pathCount, PathPoint* pathArray);
void MapFindPathTo(const PathPoint& start, const PathPoint& goal, float maxDistance, uint32_t maxCount,
                   uint32_t* pathCount, PathPoint* pathArray);
// False when the loaded map's path data disagrees with its checksum (the server's data differs).
bool MapPathChecksumOk();
// Turns the current map's path display (colour 0xAARRGGBB) on or off.
void MapPathToggleDisplay(uint32_t color);

// ---- Forwarders to the current map's layers ----
// Per-update terrain work: 0, 1, 2 select 3000, 5000 and 5000000 units.
void MapSetTerrainBudget(uint32_t budget);
void MapEnableTerrainUpdates(uint32_t on);
float MapGetWaterLevel();
void MapApplyTerrainPrefs();
void MapToggleTerrainDebug();
// The terrain's per-tile table and its entry count.
const uint32_t* MapGetTerrainTiles(uint32_t* count);
MapVertexRect* MapGetTerrainVertexRect(MapVertexRect* out);
// The last main pass's terrain chunks: built ones of the window drawn, and those out of sight.
void MapGetTerrainDrawCounts(uint32_t* drawn, uint32_t* hidden);
void MapGetTerrainHeightCursor(CTileCursor* cursor, const MapVertexRect& rect);
void MapGetTerrainByteCursor(CTileCursor* cursor, const MapVertexRect& rect);
// A new handle on the light texture of the terrain chunk holding a vertex coordinate, or null.
HGrTexture MapGetTerrainLight(const MapVertexCoord& coord);
// The world positions of a rectangle of terrain vertices, row by row (appended); false when the
// rectangle holds no vertex of the terrain.
bool MapGetTerrainVertices(const MapVertexRect& rect, TArray<Vec3>* vertices);
// Appends the line between two map positions draped over the drawn ground; at least its two ends.
bool MapQueryTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* vertices);
void MapSetSightState(uint32_t key, uint32_t state);
void MapShowOccluders();
// Prop operations by key; a key that no prop carries does nothing.
void MapPropResetTexture(uint32_t key, uint32_t blitId);
void MapPropPlaySequence(uint32_t key, uint32_t sequence, uint32_t flags);
void MapSetPropPathEnabled(uint32_t key, uint32_t layer, uint32_t on);
void MapUpdatePropVisibility();
const char16_t* MapGetPropName(uint32_t index);
bool MapPathIsValidPoint(const PathPoint& point);
// The fraction of the move at which a circle of the radius first touches a static obstacle within
// the bounds, +infinity for none; the obstacle's centre and radius on a hit.
float MapPathFindObstacle(const Vec2& start, const Vec2& move, float radius, const Rect& bounds, Vec2* center,
                          float* obstacleRadius);
bool MapPathContainsPoint(const PathPoint& point);
void MapSetPropColor(uint32_t key, const PropColor& color);
// Registers a handler on the prop with the key (on), or removes the prop's handler (off).
void MapSetPropHandler(uint32_t key, uint32_t on, const PropHandler* handler);
// The nearest prop that the segment start + dir x t, t below *inOutDist, hits: its index in
// outIndex (0 without a hit) and its distance in *inOutDist.
bool MapIntersectProps(const Vec3& start, const Vec3& dir, float* inOutDist, uint32_t* outIndex);
HGrTexture MapFindCubeMap(const Vec3& position);
// A new handle on the map's first cube map for which 1 when it is present; null otherwise and
// without a map.
HGrTexture MapGetCubeMap(uint32_t which);
void MapFadeEnvironment(uint32_t targetTag, uint32_t sourceTag, float seconds);
uint32_t MapFireworksStart(const char16_t* const rowTextures[4], const char16_t* skyTexture,
                           const char16_t* sound, uint32_t palette);
void MapFireworksStop();
// Type 0: the current (blended) light; type 1: the map's base light.
void MapGetEnvironmentParams(uint32_t type, EnvLightParams* out);
void MapSelectLightZone(uint32_t zone);
uint32_t MapGetWaterMode();
const uint32_t* MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end);
void MapToggleVisDebug();
// ---- Ground overlays, by handle ----
HANDLE_DECLARE(HMapOverlay);
// A rectangle overlay at {x0, y0, x1, y1}, or a circle of a size, with layerCount texture layers
// (layer flags may be null).
HMapOverlay MapOverlayCreateAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                               const uint32_t* layerFlags);
HMapOverlay MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
// Releases a handle; the last one destroys the overlay.
void MapOverlayClose(HMapOverlay overlay);
HGrTexture MapOverlayGetLayer(HMapOverlay overlay, uint32_t index);
void MapOverlayDisable(HMapOverlay overlay);
void MapOverlayEnable(HMapOverlay overlay);
void MapOverlaySetColor(HMapOverlay overlay, uint32_t color);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
void MapOverlayUpdate(HMapOverlay overlay, const MapOverlayPosition& position, const Vec2& direction);
// A scale of at most 1.
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const Rect& rect);
void MapOverlaySetSize(HMapOverlay overlay, float size);
void MapOverlaySetLayer(HMapOverlay overlay, uint32_t index, HGrTexture texture);

// Shows the path map's walkable ground on the terrain (red where it can be walked), or hides it.
void MapTogglePathOverlay();

// ---- Mission data ----
struct MapMissionStart;
const MapMissionStart* MapGetMissionStart(uint32_t type, uint32_t index);
uint32_t MapGetMissionStartCount(uint32_t type);
// The place of a start point; false past the list.
bool MapGetMissionStartPoint(uint32_t type, uint32_t index, float* x, float* y);
void MapGetMissionCamera(Vec3* outEye, Vec3* outTarget);
// The camera of the map's last update (its own view, not the mission's start camera).
void MapGetCamera(Vec3* outEye, Vec3* outTarget);

// ---- Preferences ----
constexpr uint32_t MAP_PREF_DEBUG = 0;
constexpr uint32_t MAP_PREF_REFLECTIONS = 1;
constexpr uint32_t MAP_PREF_TEX_QUALITY = 2;
constexpr uint32_t MAP_PREF_HIGH_DETAIL = 3;
uint32_t MapSetPref(uint32_t pref, uint32_t value);
uint32_t MapGetPref(uint32_t pref);

// Expands a byte mask to RGB 565 red levels (0 to 30720) in a power-of-two image at least as large.
struct MapMaskDims {
    uint32_t x, y;
};
void MapExpandMask(const MapMaskDims& srcDims, const uint8_t* src, const MapMaskDims& dstDims, uint16_t* dst);

// Completes a downloaded 256 x 256 DXT3 terrain tile image into a terrain texture file in out
// (image, type-7 container, trailer); nonzero on success.
uint32_t MapConvertTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* out);
