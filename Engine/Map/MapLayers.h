// The calls the map core makes of the layers it owns but does not implement: the map features and
// terrain, the map's environment, water, visibility and path map, the graphics lights, the model
// material switch and the sound system. One object carries them all, so that tests can install a
// recording stand-in.
//
// CMapLayers itself forwards every call to its module; a chunk that a layer cannot read fails its
// load or conversion with one log line, so that a real map falls back to the default map.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

struct MapParams;
class MsProgress;

struct CTerrain;
struct CZones;
struct CProps;
struct CSight;
struct CShore;
struct CCubeMap;
struct COccluders;
struct CMapWater;
struct CEnvironment;
struct CMapSoundLayer;
struct PathMap;
struct PathBuildPoint;
using HGrLight = struct HGrLight__*;
using HModel = struct HModel__*;
using HGrModel = struct HGrModel__*;
using MapModelList = TArray<HGrModel>;
using HGrTexture = struct HGrTexture__*;
class CTileCursor;

// A rectangle of terrain vertices or cells {x0, y0, x1, y1} (x1, y1 exclusive).
struct MapVertexRect {
    uint32_t x0, y0, x1, y1;
};
struct MapVertexCoord {
    uint32_t x, y;
};

// A position on the path map: plane 0 is the ground, a plane above 0 a walkable surface of a prop.
struct PathPoint {
    float x, y;
    uint32_t plane;
    void* trapezoid;
};

// The environment's current light: the sun's second (dual) colour, the sun's colour, their
// intensities and the sun's elevation.
// A prop's colour adjustment.
struct PropColor {
    float brightness, contrast, hue, saturation, value;
};
// A prop's event handler, registered in the props' table; opaque to the map core.
struct PropHandler;

// Where one prop stands, as the line-of-sight build takes it: its model file, placement and key
// (0xFFFFFFFF when it has none).
struct PropsPlacement {
    const char16_t* fileName;
    Vec3 position;
    Vec3 forward;
    Vec3 up;
    float scale;
    uint32_t key;
    uint32_t flags;
    uint32_t propIndex;
};
// One zone model instance: the name is owned by its zone definition.
struct ZnPlacement {
    const char16_t* name;
    Vec3 position;
    Vec3 forward;
    Vec3 up;
    float radius;
    float scale;
};

// A ground overlay of the current map's overlay container; the container derives its own object
// from this one, and the last handle's close destroys it.
class CMapOverlay : public CHandleObject {};
constexpr uint32_t MAP_OVERLAY_PARAMS = 7;
// One change of an overlay layer's parameter (index below MAP_OVERLAY_PARAMS).
struct MapOverlayParam {
    uint32_t layer;
    uint32_t param;
    float value;
};
// Where an overlay lies: x, y, the plane (0 the ground) and a fourth word kept with them.
struct MapOverlayPosition {
    float x, y;
    uint32_t plane;
    uint32_t extra;
};

struct EnvLightParams {
    uint8_t dualColor[4];
    float dualIntensity;
    uint8_t sunColor[4];
    float sunIntensity;
    float sunAngle;
};

class CMapLayers {
public:
    virtual ~CMapLayers() = default;

    // ---- Models, graphics lights, visibility, sound ----
    virtual void ModelSetMaterialQuality(uint32_t on);
    virtual uint32_t ModelGetGeometryFlags(HModel model);
    virtual void ModelClose(HModel model);
    virtual HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity);
    virtual void GrLightSetColor(HGrLight light, const uint8_t color[3], float intensity);
    virtual void GrLightSetPosition(HGrLight light, const Vec3& position, uint32_t flags);
    virtual void GrLightSetRange(HGrLight light, float nearRange, float farRange);
    virtual void GrLightClose(HGrLight light);
    virtual void MapVisSetAllowance(float allowance);
    virtual void MapVisReset();
    virtual void MapVisShutdown();
    virtual void SndStopAll(uint32_t fadeMs);
    virtual void ModelForceFullDetail(uint32_t count);
    virtual void ModelSuppressImpostors(uint32_t count);

    // ---- Per frame ----
    virtual void MapVisUpdate(float x, float y, float z, float waterZ, uint32_t* changed,
                              uint32_t* anyVisible);
    virtual void MapVisSetAllVisible();
    virtual void MapVisDebugDraw(CTerrain* terrain);
    virtual void GrDevicePresent();
    virtual void SndSetListener(const Vec3& position, const Vec3& orientation);
    virtual void SndUpdate();
    virtual void MapSoundUpdate(CMapSoundLayer* sound, const Vec3& listener);
    virtual void MapSoundEnable(CMapSoundLayer* sound, uint32_t first, uint32_t second);
    virtual void EnvUpdate(CEnvironment* environment, CMapWater* water, float elapsed, const Vec3& focus,
                           const Vec3& viewDir);
    virtual float EnvGetWaterLevel(CEnvironment* environment);
    virtual void EnvGetLightParams(CEnvironment* environment, EnvLightParams* out);
    virtual void EnvGetSunDirection(CEnvironment* environment, Vec3* out);
    virtual float EnvGetFogDistance(CEnvironment* environment);
    virtual float MapWaterGetLevel(CMapWater* water);
    virtual void ShrUpdate(CShore* shore, float elapsed, float waterLevel, const Vec3& eye);
    virtual void ShrSetLight(CShore* shore, const Vec3& direction, const uint8_t diffuse[3],
                             float diffuseIntensity, const uint8_t ambient[3], float ambientIntensity);
    virtual void TrnTexSetLight(const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
                                float ambientIntensity, const Vec3& direction);
    virtual void TrnUpdateView(CTerrain* terrain, const Vec3& eye, const Vec3& target, uint32_t full);
    virtual void TrnSetBudget(CTerrain* terrain, uint32_t budget);
    virtual void TrnEnableUpdates(CTerrain* terrain, uint32_t on);
    virtual void PropsUpdate(CProps* props, const Vec3& eye, const Vec3& target, float fogDistance);
    virtual void PropsEnable(CProps* props, uint32_t on);
    virtual void ZnUpdate(CZones* zones, const Vec3& eye, const Vec3& target);
    virtual void ZnEnable(CZones* zones, uint32_t on);
    // The overlay container's camera-moved mark, and its per-frame collection.
    virtual void MapOverlaysCameraMoved();
    virtual void MapOverlaysCollect(float elapsed, MapModelList* models);

    // ---- Drawing ----
    virtual void ModelViewPush();
    virtual void ModelViewPop();
    virtual void ModelSetView(const Vec3& eye, const Vec3& viewDir);
    // An identity world transform and a look-at view, for layers drawn around the viewer.
    virtual void GrSetViewLookAt(const Vec3& from, const Vec3& to, const Vec3& up);
    virtual void GrModelSetFrustum(uint32_t count, const HGrModel* models);
    virtual void GrModelSetCurrentLightZone(uint32_t count, const HGrModel* models);
    // Collects the occluder planes for an eye and hands them to the graphics core.
    virtual void OccludersApply(COccluders* occluders, const Vec3& eye);
    virtual void OccludersCollectModels(COccluders* occluders, MapModelList* models);
    virtual uint32_t EnvGetWaterFlag(CEnvironment* environment);
    virtual uint32_t EnvGetWaterFlags(CEnvironment* environment);
    virtual float EnvGetWindStrength(CEnvironment* environment);
    virtual uint32_t EnvGetFogColor(CEnvironment* environment);
    virtual void EnvSelectLightZone(CEnvironment* environment, uint32_t zone);
    virtual void EnvAddRenderModels(CEnvironment* environment, const Vec3& eye, MapModelList* models);
    virtual void MapWaterAddRenderModel(CMapWater* water, MapModelList* models);
    virtual void MapWaterRenderReflection(CMapWater* water, MapModelList* models);
    virtual void PropsCollectModels(CProps* props, uint32_t pass, float elapsed, uint32_t frame,
                                    MapModelList* models, MapModelList* extra);
    virtual void ZnCollectModels(CZones* zones, uint32_t pass, float elapsed, float wind, uint32_t frame,
                                 MapModelList* models);
    virtual void TrnCollectModels(CTerrain* terrain, uint32_t pass, MapModelList* models);
    virtual void ShrCollectModels(CShore* shore, MapModelList* models);
    virtual void MapVisAddDebugModels(MapModelList* models, uint32_t which);
    virtual void PathCollectModels(PathMap* path, MapModelList* models);

    // ---- Terrain ----
    virtual CTerrain* TrnCreateEmpty(const MapParams* params, uint32_t flags);
    virtual CTerrain* TrnCreate(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                                const char16_t* dependencies, MsProgress* progress);
    virtual bool TrnBloat(const MapParams* params, uint32_t bytes, const void* data, MsProgress* progress,
                          TArray<uint8_t>* out);
    virtual void TrnDestroy(CTerrain* terrain);
    virtual bool TrnQueryAltitude(CTerrain* terrain, const Vec3& point, float* altitude, Vec3* normal);
    virtual bool TrnQueryTile(CTerrain* terrain, const Vec2& point, uint32_t* tile);
    virtual uint32_t TrnGetTileType(CTerrain* terrain, uint32_t tile);
    virtual void TrnQueryCircleNormal(CTerrain* terrain, const Circle& circle, Vec3* normal);
    virtual bool TrnIntersectSegment(CTerrain* terrain, const Vec3& origin, const Vec3& dir, float* t);
    virtual bool TrnIntersectSegmentPoints(CTerrain* terrain, const Vec3& from, const Vec3& to,
                                           float* fraction);
    virtual void TrnSetPref(uint32_t pref, uint32_t value);
    virtual uint32_t TrnGetPref(uint32_t pref);
    virtual void TrnSetDetail(uint32_t level);
    virtual void TrnSetLodFactor(CTerrain* terrain, float factor);
    virtual void TrnApplyPrefs(CTerrain* terrain);
    virtual void TrnToggleDebug(CTerrain* terrain);
    virtual const uint32_t* TrnGetTiles(CTerrain* terrain, uint32_t* count);
    virtual bool TrnGetTileColor(CTerrain* terrain, const Vec2& point, uint16_t* color);
    virtual MapVertexRect* TrnGetVertexRect(MapVertexRect* out, CTerrain* terrain);
    // A cursor over the terrain's 4-byte (height) or 1-byte cell grid, at the rectangle's first cell.
    virtual void TrnInitHeightCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect);
    virtual void TrnInitByteCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect);
    virtual HGrTexture TrnGetChunkLight(CTerrain* terrain, const MapVertexCoord& coord, uint32_t* value);
    // The world positions of the vertices of a rectangle, row by row; the line between two map
    // positions draped over the drawn ground (appended).
    virtual bool TrnGetVertices(CTerrain* terrain, const MapVertexRect& rect, TArray<Vec3>* vertices);
    virtual bool TrnQueryLine(CTerrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* vertices);

    // ---- Zones ----
    virtual CZones* ZnCreate(const MapParams* params, uint32_t flags);
    virtual CZones* ZnLoad(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                           const char16_t* dependencies);
    virtual bool ZnBloat(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                         TArray<uint8_t>* out);
    virtual void ZnDestroy(CZones* zones);
    virtual void ZnSetTerrain(CZones* zones, CTerrain* terrain);
    virtual void ZnSetEnvironment(CZones* zones, CEnvironment* environment);
    virtual void ZnSetDetail(uint32_t level);
    // Appends every instance of levels minMipLevel to 4 over the whole map; with skipZeroRadius
    // an instance of radius 0 is left out.
    virtual void ZnGetPlacements(CZones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                                 TArray<ZnPlacement>* placements);

    // ---- Props ----
    virtual CProps* PropsCreate(const MapParams* params);
    virtual CProps* PropsImport(const MapParams* params, uint32_t bytes, const void* data,
                                const char16_t* dependencies, uint32_t inConversion);
    virtual bool PropsBloat(uint32_t bytes, const void* data, const char16_t* dependencies,
                            MsProgress* progress, TArray<uint8_t>* out);
    virtual void PropsDestroy(CProps* props);
    virtual bool PropsQueryAltitude(CProps* props, uint32_t prop, uint32_t layer, const Vec3& point, float z,
                                    float* altitude);
    virtual HModel PropsGetModel(CProps* props, uint32_t prop);
    virtual bool PropsIntersect(CProps* props, const Vec3& origin, const Vec3& dir, float* t, uint32_t* prop,
                                uint32_t* layer);
    virtual void PropsSetDetail(uint32_t level);
    // The index of the prop with a key, or -1.
    virtual int32_t PropsFindByKey(CProps* props, uint32_t key);
    virtual void PropsResetTexture(CProps* props, uint32_t index, uint32_t blitId);
    virtual void PropsPlaySequence(CProps* props, uint32_t index, uint32_t sequence, uint32_t flags);
    virtual void PropsUpdateVisibility(CProps* props);
    virtual const char16_t* PropsGetName(CProps* props, uint32_t index);
    // Appends one record per prop.
    virtual void PropsGetPlacements(CProps* props, TArray<PropsPlacement>* placements);

    // ---- Water, environment, shore, sight, ambient sound, cube maps, occluders ----
    virtual CMapWater* MapWaterCreate();
    virtual CMapWater* MapWaterLoad(uint32_t bytes, const void* data, const char16_t* dependencies);
    virtual void MapWaterFree(CMapWater* water);
    virtual CEnvironment* EnvCreate(const Rect& mapRect);
    virtual CEnvironment* EnvLoad(const Rect& mapRect, uint32_t bytes, const void* data,
                                  const char16_t* dependencies, CTerrain* terrain, CMapWater* water);
    virtual void EnvDestroy(CEnvironment* environment);
    virtual void EnvSetFogDistanceScale(float scale);
    virtual CShore* ShrCreate(const MapParams* params);
    virtual CShore* ShrLoad(const MapParams* params, uint32_t bytes, const void* data,
                            const char16_t* dependencies);
    virtual void ShrDestroy(CShore* shore);
    virtual CSight* StCreate(const uint32_t guid[4], const MapParams* params);
    virtual CSight* StLoad(const uint32_t guid[4], const MapParams* params, uint32_t bytes, const void* data);
    virtual bool StBloat(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                         CProps* props, CZones* zones, MsProgress* progress, TArray<uint8_t>* out);
    virtual void StDestroy(CSight* sight);
    virtual void StSetState(CSight* sight, uint32_t key, uint32_t state);
    virtual bool StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                            float height);
    virtual CMapSoundLayer* MapSoundCreate(const MapParams* params, CEnvironment* environment);
    virtual CMapSoundLayer* MapSoundLoad(const MapParams* params, uint32_t bytes, const void* data,
                                         const char16_t* dependencies);
    virtual void MapSoundDestroy(CMapSoundLayer* sound);
    virtual CCubeMap* CubeMapCreate();
    virtual CCubeMap* CubeMapLoad(uint32_t bytes, const void* data, const char16_t* dependencies);
    virtual void CubeMapDestroy(CCubeMap* cubeMap);
    virtual COccluders* OccludersCreate();
    virtual COccluders* OccludersLoad(uint32_t bytes, const void* data, MsProgress* progress);
    virtual void OccludersDestroy(COccluders* occluders);
    virtual void OccludersShow(COccluders* occluders);

    // ---- Path map ----
    virtual PathMap* PathCreate(const uint32_t guid[4], const Vec2& start);
    virtual PathMap* PathLoad(const uint32_t guid[4], uint32_t bytes, const void* data, MsProgress* progress);
    virtual bool PathBloat(uint32_t version, const MapParams* params, uint32_t flags, uint32_t bytes,
                           const void* data, CTerrain* terrain, CProps* props, CZones* zones, void* collision,
                           MsProgress* progress, TArray<uint8_t>* out);
    virtual void PathDestroy(PathMap* path);
    virtual bool PathGetProp(PathMap* path, uint32_t plane, uint32_t* prop, uint32_t* layer);
    virtual uint32_t PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer);
    virtual void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                          uint32_t maxCount, uint32_t* count, PathPoint* points);
    virtual void PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
                         uint32_t maxCount, uint32_t* count, PathPoint* points);
    virtual bool PathIsValidPoint(PathMap* path, const MapParams* params, const PathPoint& point);
    // What bloating the path chunk asks of the terrain, the props and the zones: the terrain's
    // corner grid (dims[0] x dims[1] heights, row by row from the map's top edge; false without
    // one), the props' point records and portal point pairs, the prop of each path plane (entry 0
    // the ground), and the zones' obstacle circles.
    virtual bool TrnGetPathHeights(CTerrain* terrain, uint32_t dims[2], TArray<float>* heights);
    virtual void PropsGetPathPoints(CProps* props, TArray<PathBuildPoint>* points,
                                    TArray<Vec2>* portalPoints);
    virtual void PropsGetPathPlanes(CProps* props, TArray<uint16_t>* planes);
    virtual void ZnGetPathObstacles(CZones* zones, TArray<Circle>* obstacles);
    virtual bool PathChecksumOk(PathMap* path);
    virtual void PathToggleDisplay(PathMap* path, uint32_t color);
    virtual bool PathContainsPoint(PathMap* path, const PathPoint& point);
    virtual void PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on);
    virtual float PathFindObstacle(PathMap* path, const Rect& mapRect, const Vec2& start, const Vec2& move,
                                   float radius, const Rect& bounds, Vec2* center, float* obstacleRadius);

    // ---- Forwarded operations of the current map's layers ----
    virtual void PropsSetColor(CProps* props, uint32_t index, const PropColor& color);
    virtual void PropsSetHandler(CProps* props, uint32_t index, const PropHandler* handler);
    virtual uint32_t PropsGetCount(CProps* props);
    // The coarse test of one prop on t, and the exact test that shortens t on a hit.
    virtual bool PropsIntersectProp(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                                    float* t);
    virtual bool PropsIntersectPropExact(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                                         float* t);
    virtual HGrTexture CubeMapFind(CCubeMap* cubeMap, const Vec3& position);
    virtual HGrTexture CubeMapGetDefault(CCubeMap* cubeMap, uint32_t which);
    virtual void EnvFade(CEnvironment* environment, uint32_t targetTag, uint32_t sourceTag, float seconds);
    virtual uint32_t EnvFireworksStart(CEnvironment* environment, const char16_t* const rowTextures[4],
                                       const char16_t* skyTexture, const char16_t* sound, uint32_t palette);
    virtual void EnvFireworksStop(CEnvironment* environment);
    virtual void EnvGetBaseLightParams(CEnvironment* environment, EnvLightParams* out);
    virtual uint32_t EnvGetWaterMode(CEnvironment* environment);
    // The visibility layer's bit list of a kind (0..1) and level (0..4); end past its last word.
    virtual const uint32_t* MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end);
    virtual void MapVisToggleVisData();

    // ---- Drawing the map from another camera ----
    // Adds 1 to the immediate-materials count when on, takes 1 off when off.
    virtual void ModelSetMaterialsImmediate(uint32_t on);
    // Draws into a render-target texture; null returns to the back buffer.
    virtual void GrDeviceSetRenderTarget(HGrTexture target);
    // Clears colour and depth to a 0xAARRGGBB colour.
    virtual void GrDeviceClear(uint32_t color);
    virtual void GrModelRenderList(uint32_t count, const HGrModel* models);
    virtual void GrDeviceFlush();
    // Draws a model list through the post-processing passes to the back buffer.
    virtual void PostProcRender(const MapModelList* models, const MapModelList* overlays, uint32_t clear,
                                uint32_t clearColor);

    // ---- The overlay container's overlays ----
    virtual CMapOverlay* MapOverlayCreateAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                                            const uint32_t* layerFlags);
    virtual CMapOverlay* MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                                          const uint32_t* layerFlags);
    // A new handle on a layer's texture.
    virtual HGrTexture MapOverlayGetLayer(CMapOverlay* overlay, uint32_t index);
    virtual void MapOverlaySetHidden(CMapOverlay* overlay, uint32_t hidden);
    virtual void MapOverlaySetColor(CMapOverlay* overlay, uint32_t color);
    virtual void MapOverlaySetAlpha(CMapOverlay* overlay, uint8_t alpha);
    virtual void MapOverlaySetParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params);
    virtual void MapOverlayUpdate(CMapOverlay* overlay, const MapOverlayPosition& position,
                                  const Vec2& direction);
    virtual void MapOverlaySetScale(CMapOverlay* overlay, float scale);
    virtual void MapOverlaySetRect(CMapOverlay* overlay, const Rect& rect);
    virtual void MapOverlaySetSize(CMapOverlay* overlay, float size);
    virtual void MapOverlaySetLayer(CMapOverlay* overlay, uint32_t index, HGrTexture texture);

    // ---- The walkable-ground overlay on the terrain ----
    // One byte per 96-unit tile of the map rectangle, non-zero where the ground can be walked.
    virtual void PathGetTileMap(PathMap* path, const Rect& mapRect, uint32_t tileDims[2],
                                TArray<uint8_t>* tileMap);
    // A one-level texture of a format from a width x height image.
    virtual HGrTexture GrTextureCreateImage(uint32_t format, uint32_t width, uint32_t height,
                                            const void* bits);
    virtual void GrTextureClose(HGrTexture texture);
    virtual void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture);
    virtual void TrnShowOverlay(CTerrain* terrain, uint32_t on);

protected:
    // A chunk of a layer that is not built here: one log line, and the chunk fails.
    static bool Unavailable(const char* layer);
};

// The layers in use; tests install their own (null restores the program's own).
CMapLayers* MapLayers();
void MapSetLayers(CMapLayers* layers);
