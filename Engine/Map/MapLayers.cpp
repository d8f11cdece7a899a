// The map's calls into the modules of its layers, each forwarded as it is; a chunk whose layer
// cannot read it is refused with one log line.
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvClouds.h"
#include "Engine/Map/Water/MapWater.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/MapVisDebug.h"
#include "Engine/Map/Occluders/Occluders.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Shore/Shr.h"
#include "Engine/Map/Sight/St.h"
#include "Engine/Map/Sound/MapSound.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnSegment.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnTexMat.h"
#include "Engine/Map/Zones/Zn.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"

#include <cstring>

namespace MapLayersDetail {

// Carries the map's calls to the layer modules through one replaceable object. The map asks
// MapLayers() for the current set, and the methods pass the call to a global function, adding null
// checks, type conversions or default results where the two sides differ. Larger jobs, such as the
// sight and path conversions, first gather data from several layers by calling other methods of
// the same object. This instance is the set in use until MapSetLayers puts another in its place.
CMapLayers s_ownLayers;
// Starts at the built-in set and goes back to it when null is passed to MapSetLayers, so
// MapLayers() has an object to return as long as the set installed last is still alive.
CMapLayers* s_layers = &s_ownLayers;

}  // namespace MapLayersDetail

CMapLayers* MapLayers() {
    return MapLayersDetail::s_layers;
}

// Only the pointer is kept. A caller that installs its own set must keep it alive until it
// installs another or passes null to restore the built-in one.
void MapSetLayers(CMapLayers* layers) {
    MapLayersDetail::s_layers = layers ? layers : &MapLayersDetail::s_ownLayers;
}

// Returns false in every case, so that a bool method can log and refuse in one statement, as
// PathBloat does with "return Unavailable(...)".
bool CMapLayers::Unavailable(const char* layer) {
    LogMsg(LOG_ERROR, "Map: the %s layer cannot read its chunk", layer);
    return false;
}

// The leading :: here and in the methods below is needed: inside the class the plain name finds
// the method itself, and the call would recurse without end. The map passes flags as uint32_t, so
// a module function that takes a bool gets "!= 0", which lets any non-zero value count as on.
void CMapLayers::ModelSetMaterialQuality(uint32_t on) {
    ::ModelSetMaterialQuality(on != 0);
}
uint32_t CMapLayers::ModelGetGeometryFlags(HModel) {
    return 0;
}
void CMapLayers::ModelClose(HModel) {}
// Reads three bytes from color, so the pointer must reach at least that many; a map light's
// color[3] fits exactly. The bytes are packed into a GrLightColor in the order they are stored.
HGrLight CMapLayers::GrLightCreate(uint32_t type, const uint8_t* color, float intensity) {
    return ::GrLightCreate(type, GrLightColor{color[0], color[1], color[2]}, intensity);
}
void CMapLayers::GrLightSetColor(HGrLight light, const uint8_t* color, float intensity) {
    ::GrLightSetColor(light, GrLightColor{color[0], color[1], color[2]}, intensity);
}
void CMapLayers::GrLightSetPosition(HGrLight light, const Vec3& position, uint32_t flags) {
    ::GrLightSetPosition(light, position, flags != 0);
}
void CMapLayers::GrLightSetRange(HGrLight light, float nearRange, float farRange) {
    ::GrLightSetRange(light, nearRange, farRange);
}
// A null light is ignored, so a caller can close a slot that never got a light. Others are closed
// through the general handle code, which sees the light as a HandleRec.
void CMapLayers::GrLightClose(HGrLight light) {
    if (light)
        HandleClose(reinterpret_cast<HandleRec*>(light));
}
void CMapLayers::MapVisSetAllowance(float allowance) {
    ::MapVisSetAllowance(allowance);
}
void CMapLayers::MapVisReset() {
    ::MapVisReset();
}
void CMapLayers::MapVisShutdown() {
    ::MapVisShutdown();
}
void CMapLayers::SndStopAll(uint32_t) {}
void CMapLayers::ModelForceFullDetail(uint32_t count) {
    ::ModelForceFullDetail(count);
}
void CMapLayers::ModelSuppressImpostors(uint32_t count) {
    ::ModelSuppressImpostors(count);
}

namespace {
// The current map's terrain heights and visibility data, as the visibility reads them.
struct MapLayersVisSource : IMapVisSource {
    // Heights are read through this set and not through the global terrain functions, so an
    // installed replacement also decides what the visibility sees.
    CMapLayers* layers;
    CMap* map;
    MapLayersVisSource(CMapLayers* l, CMap* m) : layers(l), map(m) {}
    // Copies the 33 by 33 vertex heights of one 32-tile chunk, row by row; neighbouring chunks
    // share their edge vertices. Returns false if there is no terrain, the chunk reaches past it,
    // or a vertex has no stored cell. In that last case z is already partly filled, so its
    // contents count only on true.
    bool ChunkHeights(uint32_t cx, uint32_t cy, float z[33 * 33]) override {
        if (!map->terrain)
            return false;
        MapVertexRect all;
        layers->TrnGetVertexRect(&all, map->terrain);
        // The far edges are exclusive. Chunk (2, 1) gives {64, 32, 97, 65}, which is columns 64 to
        // 96 and rows 32 to 64. On a terrain 96 tiles wide all.x1 is 97, so chunk column 2 is the
        // last one accepted and column 3, ending at 129, is refused.
        const MapVertexRect rect = {cx * 32, cy * 32, cx * 32 + 33, cy * 32 + 33};
        if (rect.x1 > all.x1 || rect.y1 > all.y1)
            return false;
        CTileCursor cursor;
        layers->TrnInitHeightCursor(&cursor, map->terrain, rect);
        for (uint32_t j = 0; j < 33; ++j)
            for (uint32_t i = 0; i < 33; ++i) {
                cursor.Seek(rect.x0 + i, rect.y0 + j);
                // Seek leaves first null where the grid has no cell for the vertex, so this test
                // has to come before the copy.
                if (!cursor.first)
                    return false;
                memcpy(&z[j * 33 + i], cursor.first, sizeof(float));
            }
        return true;
    }
    // Cells outside the stored grid are refused before the lookup. The heights array is input as
    // well as output: MapVisDataGetHeights lowers the 256 entries it is given, so the caller must
    // have filled them beforehand.
    bool VisHeights(uint32_t cx, uint32_t cy, MapVisHeight heights[256]) override {
        if (!map->visData || cx >= map->visData->cellsX || cy >= map->visData->cellsY)
            return false;
        MapVisDataGetHeights(map->visData, cx, cy, heights);
        return true;
    }
};
}  // namespace

namespace {
// The terrain's vertex heights, as the cloud masks read them.
struct MapLayersCloudTerrain : IEnvCloudTerrain {
    CMapLayers* layers;
    CTerrain* terrain;
    MapVertexRect all;
    // One cursor spans the whole terrain and is moved for each vertex asked for, which saves
    // setting it up again on every VertexZ call. It points into the terrain's own grid, so this
    // object must not outlive the terrain.
    CTileCursor cursor;
    MapLayersCloudTerrain(CMapLayers* l, CTerrain* t) : layers(l), terrain(t) {
        layers->TrnGetVertexRect(&all, terrain);
        layers->TrnInitHeightCursor(&cursor, terrain, all);
    }
    void VertexDims(uint32_t* width, uint32_t* height) override {
        *width = all.x1 - all.x0;
        *height = all.y1 - all.y0;
    }
    // Coordinates count from the corner of the vertex rectangle, within the size VertexDims
    // reports. A vertex without a stored cell reads as height 0, since this interface has no way
    // to report a failure.
    float VertexZ(uint32_t x, uint32_t y) override {
        cursor.Seek(all.x0 + x, all.y0 + y);
        float z = 0.0f;
        if (cursor.first)
            memcpy(&z, cursor.first, sizeof z);
        return z;
    }
};
}  // namespace

void CMapLayers::MapVisUpdate(float x, float y, float z, float waterZ, uint32_t* changed,
                              uint32_t* anyVisible) {
    // The visibility works on the current map, found through its property slot and not passed in
    // by the caller. With no current map both results are set to 0, so the caller never reads them
    // unset.
    CMap* map = static_cast<CMap*>(PropGet(MAP_PROP_SLOT));
    if (!map) {
        *changed = 0;
        *anyVisible = 0;
        return;
    }
    // Built on the stack for this one call. It holds plain pointers to the map and to this layer
    // set, and is gone once the method returns.
    MapLayersVisSource source(this, map);
    ::MapVisUpdate(map->params.rect, &source, x, y, z, waterZ, changed, anyVisible);
}
void CMapLayers::MapVisSetAllVisible() {
    ::MapVisSetAllVisible();
}
void CMapLayers::MapVisDebugDraw(CTerrain* terrain) {
    ::MapVisDebugDraw(terrain);
}
void CMapLayers::GrDevicePresent() {
    // Headless (no device yet): nothing to present.
    if (GrDeviceGetCurrentId() != DDI_INVALID_ID)
        ::GrDevicePresent(nullptr);
}
void CMapLayers::SndSetListener(const Vec3&, const Vec3&) {}
void CMapLayers::SndUpdate() {}
// CMapSoundLayer is only the name the map uses for the sound module's MapSound. MapSoundCreate and
// MapSoundLoad cast the pointer one way and the other sound methods cast it back, so a
// CMapSoundLayer from any other source must not be passed here. A null layer is skipped.
void CMapLayers::MapSoundUpdate(CMapSoundLayer* sound, const Vec3& listener) {
    if (sound)
        ::MapSoundUpdate(reinterpret_cast<MapSound*>(sound),
                         MapSoundVec3{listener.x, listener.y, listener.z});
}
void CMapLayers::MapSoundEnable(CMapSoundLayer* sound, uint32_t first, uint32_t second) {
    if (sound)
        ::MapSoundEnable(reinterpret_cast<MapSound*>(sound), first != 0, second != 0);
}
// The environment methods pass their pointer on unchecked, unlike the props and zone updates
// further down, which skip a null layer themselves.
void CMapLayers::EnvUpdate(CEnvironment* environment, CMapWater* water, float elapsed, const Vec3& focus,
                           const Vec3& viewDir) {
    ::EnvUpdate(environment, water, elapsed, focus, viewDir);
}
float CMapLayers::EnvGetWaterLevel(CEnvironment* environment) {
    return ::EnvGetWaterLevel(environment);
}
void CMapLayers::EnvGetLightParams(CEnvironment* environment, EnvLightParams* out) {
    ::EnvGetLightParams(environment, out);
}
void CMapLayers::EnvGetSunDirection(CEnvironment* environment, Vec3* out) {
    ::EnvGetSunDirection(environment, out);
}
float CMapLayers::EnvGetFogDistance(CEnvironment* environment) {
    return ::EnvGetFogDistance(environment);
}
// A map without water reports level 0, the same value as water whose surface lies at 0, so the
// result cannot tell the two apart.
float CMapLayers::MapWaterGetLevel(CMapWater* water) {
    return water ? ::MapWaterGetSurface(water) : 0.0f;
}
void CMapLayers::ShrUpdate(CShore* shore, float elapsed, float waterLevel, const Vec3& eye) {
    ::ShrUpdate(shore, elapsed, waterLevel, eye);
}
// The shore and the terrain textures take the same kind of light in different argument orders:
// direction comes first here and last in TrnTexSetLight. Diffuse and ambient have the same types,
// so the compiler will not notice if they are swapped.
void CMapLayers::ShrSetLight(CShore* shore, const Vec3& direction, const uint8_t* diffuse,
                             float diffuseIntensity, const uint8_t* ambient, float ambientIntensity) {
    ::ShrSetLight(shore, direction, diffuse, diffuseIntensity, ambient, ambientIntensity);
}
void CMapLayers::TrnTexSetLight(const uint8_t* diffuse, float diffuseIntensity, const uint8_t* ambient,
                                float ambientIntensity, const Vec3& direction) {
    // The terrain texture code wants the direction as an array of three floats, so the components
    // are copied out by name and in x, y, z order.
    const float dir[3] = {direction.x, direction.y, direction.z};
    ::TrnTexSetLight(diffuse, diffuseIntensity, ambient, ambientIntensity, dir);
}
void CMapLayers::TrnUpdateView(CTerrain* terrain, const Vec3& eye, const Vec3& target, uint32_t run) {
    // The terrain takes the target as three raw words. memcpy keeps the float bits as they are,
    // where an assignment would convert the value: a coordinate of 1.0 has to arrive as
    // 0x3F800000, not as 1.
    uint32_t viewData[3];
    memcpy(viewData, &target, sizeof(viewData));
    ::TrnUpdateView(terrain, eye, viewData, run);
}
void CMapLayers::TrnSetBudget(CTerrain* terrain, uint32_t budget) {
    ::TrnSetBudget(terrain, budget);
}
void CMapLayers::TrnEnableUpdates(CTerrain* terrain, uint32_t on) {
    ::TrnEnableUpdates(terrain, on);
}
void CMapLayers::PropsUpdate(CProps* props, const Vec3& eye, const Vec3& target, float fogDistance) {
    if (props)
        ::PropsUpdateView(props, eye, target, fogDistance);
}
void CMapLayers::PropsEnable(CProps* props, uint32_t on) {
    if (props)
        ::PropsEnable(props, on != 0);
}
void CMapLayers::ZnUpdate(CZones* zones, const Vec3& eye, const Vec3& target) {
    if (zones)
        ::ZnUpdate(zones, eye, target);
}
void CMapLayers::ZnEnable(CZones* zones, uint32_t on) {
    if (zones)
        ::ZnEnable(zones, on);
}
void CMapLayers::MapOverlaysCameraMoved() {
    ::MapOverlaysMarkCameraMoved();
}
void CMapLayers::MapOverlaysCollect(float elapsed, MapModelList* models) {
    ::MapOverlaysCollectAll(elapsed, models);
}
// The passes around the viewer (the sky, the mirrored reflection) draw with a view of their own
// and give the caller's view back: every model drawn needs the frustum of the view it was
// collected under, or the device refuses to queue it.
void CMapLayers::ModelViewPush() {
    // Saves the caller's view matrix on the transform stack. Each push needs exactly one
    // ModelViewPop, which removes one entry; GrSetViewLookAt between the two changes only the
    // pushed copy.
    GrTransformPush(GR_TRANSFORM_VIEW);
}
void CMapLayers::ModelViewPop() {
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
void CMapLayers::ModelSetView(const Vec3& eye, const Vec3& viewDir) {
    ::ModelSetView(eye.x, eye.y, eye.z, viewDir.x, viewDir.y, viewDir.z);
}
void CMapLayers::GrSetViewLookAt(const Vec3& from, const Vec3& to, const Vec3& up) {
    // The view is reset to identity first, so the look-at does not build on whatever matrix the
    // caller had there.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &from, &to, &up);
}
void CMapLayers::GrModelSetFrustum(uint32_t count, const HGrModel* models) {
    if (count)
        ::GrModelSetFrustum(count, models);
}
void CMapLayers::GrModelSetCurrentLightZone(uint32_t count, const HGrModel* models) {
    // The zone current at the call (the environment selected it) is the models' own.
    if (count)
        GrModelSetDefaultLightZone(count, models);
}
// Gathers the occluders for this eye position and hands them to the graphics core as one flat
// float array. With no occluder layer the count stays 0 and the call is still made, so the core is
// told that there are none.
void CMapLayers::OccludersApply(COccluders* occluders, const Vec3& eye) {
    // The graphics core culls against quads of four points each.
    TArray<Vec3> points;
    uint32_t count = 0;
    if (occluders)
        ::OccludersGather(occluders, eye, &points, &count);
    TArray<float> quads;
    // A quad is four points of three floats, so 12 floats. Two quads take 24 floats and 8 points,
    // and point 5 fills entries 15 to 17.
    quads.SetCount(count * 12);
    for (uint32_t i = 0; i < count * 4; ++i) {
        quads[3 * i] = points[i].x;
        quads[3 * i + 1] = points[i].y;
        quads[3 * i + 2] = points[i].z;
    }
    // The cast reads the flat array as count blocks of float[4][3]. It depends on the points lying
    // in order without gaps, exactly as the loop above writes them.
    GrTransformSetOccluders(count, reinterpret_cast<const float(*)[4][3]>(quads.Ptr()));
}
void CMapLayers::OccludersCollectModels(COccluders* occluders, MapModelList* models) {
    ::OccludersCollectModels(occluders, models);
}
uint32_t CMapLayers::EnvGetWaterFlag(CEnvironment* environment) {
    return ::EnvGetWaterFlag(environment);
}
uint32_t CMapLayers::EnvGetWaterFlags(CEnvironment* environment) {
    return ::EnvGetWaterFlags(environment);
}
float CMapLayers::EnvGetWindStrength(CEnvironment* environment) {
    return ::EnvGetWindStrength(environment);
}
uint32_t CMapLayers::EnvGetFogColor(CEnvironment* environment) {
    return ::EnvGetFogColor(environment);
}
void CMapLayers::EnvSelectLightZone(CEnvironment* environment, uint32_t zone) {
    ::EnvSelectLightZone(environment, zone);
}
void CMapLayers::EnvAddRenderModels(CEnvironment* environment, const Vec3& eye, MapModelList* models) {
    ::EnvAddRenderModels(environment, eye, models);
}
void CMapLayers::MapWaterAddRenderModel(CMapWater* water, MapModelList* models) {
    ::MapWaterAddRenderModel(water, models);
}
void CMapLayers::MapWaterRenderReflection(CMapWater* water, MapModelList* models) {
    ::MapWaterRenderReflection(water, models);
}
// The extra list goes along only in pass 0; later passes hand the props a null there, even if the
// caller supplied a list. A null props layer adds no models.
void CMapLayers::PropsCollectModels(CProps* props, uint32_t pass, float elapsed, uint32_t frame,
                                    MapModelList* models, MapModelList* extra) {
    if (props)
        ::PropsCollectModels(props, pass, elapsed, frame, models, pass ? nullptr : extra);
}
void CMapLayers::ZnCollectModels(CZones* zones, uint32_t pass, float elapsed, float wind, uint32_t frame,
                                 MapModelList* models) {
    if (zones)
        ::ZnCollectModels(zones, pass, elapsed, wind, frame, models);
}
void CMapLayers::TrnCollectModels(CTerrain* terrain, uint32_t pass, MapModelList* models) {
    ::TrnCollectModels(terrain, pass, models);
}
void CMapLayers::ShrCollectModels(CShore* shore, MapModelList* models) {
    ::ShrGetModels(shore, models);
}
void CMapLayers::MapVisAddDebugModels(MapModelList* models, uint32_t which) {
    ::MapVisAddDebugModels(models, which);
}
void CMapLayers::PathCollectModels(PathMap* path, MapModelList* models) {
    ::PathCollectModels(path, models);
}

namespace {
// Shiny chunks reflect the map's nearest cube map.
HGrTexture TerrainCubeMap(const Vec3& position) {
    // The nearest cube map is looked up in the current map, so before a map exists the terrain
    // gets null, meaning no reflection texture.
    return MapIsCreated() ? MapFindCubeMap(position) : nullptr;
}
}  // namespace

CTerrain* CMapLayers::TrnCreateEmpty(const MapParams* params, uint32_t flags) {
    // The hook is a global shared by all terrains, and it is set before the create call so that it
    // is already in place while the terrain is being built. TrnCreate does the same for terrain
    // read from a chunk.
    g_trnFindCubeMap = TerrainCubeMap;
    return ::TrnCreateEmpty(params->rect, flags);
}
CTerrain* CMapLayers::TrnCreate(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                                const char16_t* dependencies, MsProgress* progress) {
    // A map without the chunk's dependency list hands none; the terrain reads an empty list.
    g_trnFindCubeMap = TerrainCubeMap;
    return ::TrnCreate(params->rect, flags, bytes, data, dependencies ? dependencies : u"", progress);
}
// The module's function has a name of its own here, so no leading :: is needed. The converted
// chunk goes to out.
bool CMapLayers::TrnBloat(const MapParams* params, uint32_t bytes, const void* data, MsProgress* progress,
                          TArray<uint8_t>* out) {
    return TrnDataBloat(params->rect, bytes, data, progress, out);
}
void CMapLayers::TrnDestroy(CTerrain* terrain) {
    ::TrnDestroy(terrain);
}
// Finds the terrain height at point.x, point.y. The z component is no height: a positive value is
// the radius of the disc, and zero or a negative one becomes 0, so {10, 20, -5} is queried as a
// plain point.
bool CMapLayers::TrnQueryAltitude(CTerrain* terrain, const Vec3& point, float* altitude, Vec3* normal) {
    // The caller's third value is the disc's radius; anything below 1 acts as a point.
    float out = 0.0f;
    // The height goes through a local that starts at 0, so *altitude gets a defined value even if
    // the query finds nothing and writes nothing. Callers must go by the return value, as 0 is
    // also a valid height.
    const bool found = ::TrnQueryAltitude(
        TrnAltitudeQuery{terrain, Circle{point.x, point.y, point.z > 0.0f ? point.z : 0.0f}, &out, normal});
    *altitude = out;
    return found;
}
// A tile is the nearest grid vertex, packed as (y << 16) | x; its type is that vertex's surface.
bool CMapLayers::TrnQueryTile(CTerrain* terrain, const Vec2& point, uint32_t* tile) {
    TrnVertexCoord coord;
    // Without terrain, or for a point with no grid vertex, the method returns false and leaves
    // *tile untouched.
    if (!terrain || !TrnGetVertexCoord(terrain, point, &coord))
        return false;
    *tile = (coord.y << 16) | coord.x;
    return true;
}
// Unpacks what TrnQueryTile packed. Vertex x 5, y 3 is the tile 0x00030005: the low 16 bits give 5
// and the shift gives 3. Both coordinates must therefore fit in 16 bits. Without terrain the type
// is 0.
uint32_t CMapLayers::TrnGetTileType(CTerrain* terrain, uint32_t tile) {
    return terrain ? TrnMapGetTileSurface(terrain, tile & 0xFFFF, tile >> 16) : 0;
}
void CMapLayers::TrnQueryCircleNormal(CTerrain* terrain, const Circle& circle, Vec3* normal) {
    // With no terrain the caller still gets a unit vector, pointing along negative z, so it can go
    // on using the normal without a check.
    if (!terrain) {
        *normal = Vec3{0.0f, 0.0f, -1.0f};
        return;
    }
    ::TrnQueryNormal(TrnNormalQuery{terrain, circle, normal});
}
// A null terrain counts as no hit and leaves *t as it was. The point version below treats
// *fraction the same way.
bool CMapLayers::TrnIntersectSegment(CTerrain* terrain, const Vec3& origin, const Vec3& dir, float* t) {
    return terrain && ::TrnIntersectSegment(terrain, origin, dir, t);
}
bool CMapLayers::TrnIntersectSegmentPoints(CTerrain* terrain, const Vec3& from, const Vec3& to,
                                           float* fraction) {
    return terrain && ::TrnIntersectSegmentPoints(terrain, from, to, fraction);
}
void CMapLayers::TrnSetPref(uint32_t pref, uint32_t value) {
    ::TrnSetPref(pref, value);
}
uint32_t CMapLayers::TrnGetPref(uint32_t pref) {
    return ::TrnGetPref(pref);
}
void CMapLayers::TrnSetDetail(uint32_t) {}
void CMapLayers::TrnApplyPrefs(CTerrain* terrain) {
    ::TrnApplyPrefs(terrain);
}
void CMapLayers::TrnToggleDebug(CTerrain* terrain) {
    TrnToggleDebugView(terrain);
}
bool CMapLayers::TrnGetTileColor(CTerrain* terrain, const Vec2& point, uint16_t* color) {
    return TrnMapGetTileColor(terrain, point, color);
}
const uint32_t* CMapLayers::TrnGetTiles(CTerrain* terrain, uint32_t* count) {
    return TrnMapGetTiles(terrain, count);
}
// The rectangle counts vertices, one more than tiles along each side, with exclusive far edges: 96
// by 64 tiles give {0, 0, 97, 65}. The terrain is dereferenced without a check and must not be
// null. The out pointer is returned as well, so the call can be used inside an expression.
MapVertexRect* CMapLayers::TrnGetVertexRect(MapVertexRect* out, CTerrain* terrain) {
    *out = MapVertexRect{0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
    return out;
}
// Points the cursor at the terrain's height grid and limits it to rect, in vertex coordinates with
// exclusive far edges. Nothing is copied, so the terrain must outlive the cursor.
void CMapLayers::TrnInitHeightCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect) {
    ASSERT(terrain);
    // Only the far edges are compared with the terrain. The near edges are covered by the x0 <= x1
    // and y0 <= y1 checks below. The limit is dims + 1 because the last row and column of vertices
    // close the last tiles.
    ASSERT(rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y1 <= terrain->dims.y + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
    cursor->grid = &terrain->mapMgr.heightGrid.tiles;
    // A height is one 4-byte float. Readers copy sizeof(float) bytes from cursor.first, so the two
    // sizes must stay equal.
    cursor->cellBytes = 4;
    cursor->x0 = rect.x0;
    cursor->y0 = rect.y0;
    cursor->x1 = rect.x1;
    cursor->y1 = rect.y1;
    // The first seek comes last, after the grid, cell size and bounds are set, so the cursor is
    // handed back already standing on the rectangle's first vertex.
    cursor->Seek(rect.x0, rect.y0);
}
// The same set-up as the height cursor, but over the tile id grid with one byte per cell. It
// accepts the same rectangles, so one rectangle can serve both cursors.
void CMapLayers::TrnInitByteCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect) {
    ASSERT(terrain);
    ASSERT(rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y1 <= terrain->dims.y + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
    cursor->grid = &terrain->mapMgr.tileIdGrid.tiles;
    cursor->cellBytes = 1;
    cursor->x0 = rect.x0;
    cursor->y0 = rect.y0;
    cursor->x1 = rect.x1;
    cursor->y1 = rect.y1;
    cursor->Seek(rect.x0, rect.y0);
}
HGrTexture CMapLayers::TrnGetChunkLight(CTerrain* terrain, const MapVertexCoord& coord, uint32_t* value) {
    // Starts at 0 so that a missing terrain reports level 0 together with a null texture. The
    // value pointer is optional.
    int32_t level = 0;
    HGrTexture light = terrain ? TrnGetChunkLightMap(terrain, coord.x, coord.y, &level) : nullptr;
    if (value)
        *value = uint32_t(level);
    return light;
}
// The map and the terrain each have their own rectangle type, so the four edges are carried over
// one by one. A null terrain returns false and leaves the vertex list alone.
bool CMapLayers::TrnGetVertices(CTerrain* terrain, const MapVertexRect& rect, TArray<Vec3>* vertices) {
    return terrain && ::TrnGetVertices(terrain, TrnVertexRect{rect.x0, rect.y0, rect.x1, rect.y1}, vertices);
}
bool CMapLayers::TrnQueryLine(CTerrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* vertices) {
    return terrain && TrnGetLineVertices(terrain, from, to, vertices);
}
void CMapLayers::StSetState(CSight* sight, uint32_t key, uint32_t state) {
    ::StSetPlacementState(sight, key, state);
}
void CMapLayers::OccludersShow(COccluders* occluders) {
    ::OccludersToggleDrawing(occluders);
}
void CMapLayers::TrnSetLodFactor(CTerrain* terrain, float factor) {
    ::TrnSetLodFactor(terrain, factor);
}

CZones* CMapLayers::ZnCreate(const MapParams* params, uint32_t flags) {
    return ::ZnCreate(params->rect, flags);
}
CZones* CMapLayers::ZnLoad(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                           const char16_t* dependencies) {
    return ::ZnLoad(params->rect, flags, bytes, data, dependencies, 0xFFFFFFFFu);
}
bool CMapLayers::ZnBloat(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                         TArray<uint8_t>* out) {
    return ::ZnBloat(params->rect, flags, bytes, data, out);
}
void CMapLayers::ZnDestroy(CZones* zones) {
    if (zones)
        ::ZnDestroy(zones);
}
void CMapLayers::ZnSetTerrain(CZones* zones, CTerrain* terrain) {
    if (zones)
        ::ZnSetTerrain(zones, terrain);
}
void CMapLayers::ZnSetEnvironment(CZones* zones, CEnvironment* environment) {
    if (zones)
        ::ZnSetEnvironment(zones, environment);
}
void CMapLayers::ZnSetDetail(uint32_t level) {
    ::ZnSetDetail(level);
}
// The results go into the caller's list, and a null zone layer adds nothing to it. StBloat and
// ZnGetPathObstacles rely on this and simply see an empty list.
void CMapLayers::ZnGetPlacements(CZones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                                 TArray<ZnPlacement>* placements) {
    if (zones)
        ::ZnGetPlacements(zones, minMipLevel, skipZeroRadius, placements);
}

CProps* CMapLayers::PropsCreate(const MapParams* params) {
    return ::PropsCreate(params->rect);
}
// The chunk table's name lists are built by the map reader and always end.
CProps* CMapLayers::PropsImport(const MapParams* params, uint32_t bytes, const void* data,
                                const char16_t* dependencies, uint32_t inConversion) {
    // An empty chunk is refused here with a log line, before the props module sees it, and the
    // null result tells the caller that the load failed. PropsBloat makes the same check and
    // returns false.
    if (!bytes || !data) {
        LogMsg(LOG_ERROR, "Props: empty chunk");
        return nullptr;
    }
    return ::PropsImport(params->rect, bytes, data, dependencies, 0xFFFFFFFFu, inConversion != 0);
}
bool CMapLayers::PropsBloat(uint32_t bytes, const void* data, const char16_t* dependencies,
                            MsProgress* progress, TArray<uint8_t>* out) {
    if (!bytes || !data) {
        LogMsg(LOG_ERROR, "Props: empty chunk");
        return false;
    }
    return ::PropsBloat(bytes, data, dependencies, 0xFFFFFFFFu, progress, out);
}
void CMapLayers::PropsDestroy(CProps* props) {
    ::PropsDestroy(props);
}
// The index is checked against the current count before the props are asked. It is unsigned, so a
// -1 from a failed search turns into 0xFFFFFFFF and is refused like any other index that is too
// large. On refusal *altitude is not written.
bool CMapLayers::PropsQueryAltitude(CProps* props, uint32_t prop, uint32_t layer, const Vec3& point, float z,
                                    float* altitude) {
    return props && prop < ::PropsGetCount(props) &&
           ::PropsQueryAltitude(props, prop, layer, point, z, altitude);
}
HModel CMapLayers::PropsGetModel(CProps* props, uint32_t prop) {
    return props && prop < ::PropsGetCount(props) ? ::PropsGetModel(props, prop) : nullptr;
}
// The map's segment runs from the origin along dir for *t units.
bool CMapLayers::PropsIntersect(CProps* props, const Vec3& origin, const Vec3& dir, float* t, uint32_t* prop,
                                uint32_t* layer) {
    if (!props)
        return false;
    // The props want both end points, so the end is worked out from the incoming *t, which the
    // caller must set beforehand. From the origin along (1, 0, 0) with *t = 100 the end is (100,
    // 0, 0). With a dir that is not of unit length the segment is longer or shorter than *t.
    const Vec3 end = {origin.x + dir.x * *t, origin.y + dir.y * *t, origin.z + dir.z * *t};
    return ::PropsIntersect(props, origin, end, t, prop, layer);
}
void CMapLayers::PropsSetDetail(uint32_t level) {
    ::PropsSetDetailLevel(level);
}
int32_t CMapLayers::PropsFindByKey(CProps* props, uint32_t key) {
    ASSERT(props);
    return ::PropsFindByKey(props, key);
}
void CMapLayers::PropsResetTexture(CProps* props, uint32_t index, uint32_t blitId) {
    ::PropsResetTexture(props, index, blitId);
}
void CMapLayers::PropsPlaySequence(CProps* props, uint32_t index, uint32_t sequence, uint32_t flags) {
    ::PropsPlaySequence(props, index, sequence, flags);
}
void CMapLayers::PropsUpdateVisibility(CProps* props) {
    ::PropsUpdateVisibility(props);
}
void CMapLayers::PropsGetPlacements(CProps* props, TArray<PropsPlacement>* placements) {
    if (props)
        ::PropsGetPlacements(props, placements);
}
const char16_t* CMapLayers::PropsGetName(CProps* props, uint32_t index) {
    return ::PropsGetName(props, index);
}

// The water functions take no map rectangle, unlike the create and load calls of the zones, props,
// shore and environment.
CMapWater* CMapLayers::MapWaterCreate() {
    return ::MapWaterCreate();
}
CMapWater* CMapLayers::MapWaterLoad(uint32_t bytes, const void* data, const char16_t* dependencies) {
    return ::MapWaterLoad(bytes, data, dependencies, 0xffffffffu);
}
void CMapLayers::MapWaterFree(CMapWater* water) {
    ::MapWaterFree(water);
}
CEnvironment* CMapLayers::EnvCreate(const Rect& mapRect) {
    return ::EnvCreate(mapRect);
}
CEnvironment* CMapLayers::EnvLoad(const Rect& mapRect, uint32_t bytes, const void* data,
                                  const char16_t* dependencies, CTerrain* terrain, CMapWater* water) {
    // The chunk table's name lists are built by the map reader and always end.
    CEnvironment* environment = ::EnvLoad(mapRect, bytes, data, dependencies, 0xffffffffu, water);
    // Cloud masks are built from the terrain's vertex heights, so the terrain has to be loaded
    // before the environment. Without one, or if the environment failed to load, this step is
    // skipped, and a null environment is returned as it is.
    if (environment && terrain) {
        MapLayersCloudTerrain heights(this, terrain);
        EnvCloudsBuildMasks(environment, mapRect, &heights);
    }
    return environment;
}
void CMapLayers::EnvDestroy(CEnvironment* environment) {
    ::EnvDestroy(environment);
}
void CMapLayers::EnvSetFogDistanceScale(float scale) {
    ::EnvSetFogScale(scale);
}
CShore* CMapLayers::ShrCreate(const MapParams* params) {
    return ::ShrCreate(params->rect);
}
CShore* CMapLayers::ShrLoad(const MapParams* params, uint32_t bytes, const void* data,
                            const char16_t* dependencies) {
    // The chunk table's name lists are built by the map reader and always end.
    return ::ShrLoad(params->rect, bytes, data, dependencies, 0xffffffffu);
}
void CMapLayers::ShrDestroy(CShore* shore) {
    ::ShrDestroy(shore);
}
// The sight map takes two rectangles and gets the map's own for both. The first argument is
// ignored, as it is in StLoad.
CSight* CMapLayers::StCreate(const uint32_t*, const MapParams* params) {
    return ::StCreate(params->rect, params->rect);
}
// The module takes the data before its size, the reverse of this method's order.
CSight* CMapLayers::StLoad(const uint32_t*, const MapParams* params, uint32_t bytes, const void* data) {
    return ::StLoad(params->rect, params->rect, data, bytes);
}
bool CMapLayers::StBloat(const MapParams* params, uint32_t, uint32_t bytes, const void* data, CProps* props,
                         CZones* zones, MsProgress*, TArray<uint8_t>* out) {
    // The placements come through this object, so that a layer set standing in for the props or
    // the zones feeds the build.
    TArray<PropsPlacement> propPlacements;
    // Both arrays must live until the build below has finished, because the input record holds
    // pointers into them and not copies.
    TArray<ZnPlacement> zonePlacements;
    if (props)
        PropsGetPlacements(props, &propPlacements);
    // Asks for zone placements from mip level 1 up and leaves out those with zero radius. The path
    // map starts at level 2 instead, so the sight build takes in smaller ground cover than path
    // finding does. A missing layer leaves its list empty with a count of 0.
    if (zones)
        ZnGetPlacements(zones, 1, 1, &zonePlacements);
    StBuildInput input;
    input.props = propPlacements.Ptr();
    input.propCount = propPlacements.Count();
    input.zones = zonePlacements.Ptr();
    input.zoneCount = zonePlacements.Count();
    return ::StBloat(params->rect, bytes, data, input, out);
}
void CMapLayers::StDestroy(CSight* sight) {
    ::StDestroy(sight);
}
bool CMapLayers::StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                            float height) {
    return ::StTestLine(sight, from, to, flags, fraction, height);
}

CMapSoundLayer* CMapLayers::MapSoundCreate(const MapParams*, CEnvironment*) {
    return reinterpret_cast<CMapSoundLayer*>(::MapSoundCreate());
}
CMapSoundLayer* CMapLayers::MapSoundLoad(const MapParams*, uint32_t bytes, const void* data,
                                         const char16_t* dependencies) {
    // The sound module takes an array of name pointers, while the map keeps its dependencies as
    // one run of zero-terminated names closed by an empty one. The array points into that run and
    // copies no text, so the run must stay valid during the load.
    TArray<const char16_t*> names;
    // For "a", "bc" and the closing empty name, two pointers are added and the walk stops at the
    // third. A null list gives no names at all.
    for (const char16_t* name = dependencies; name && *name;) {
        names.Add(name);
        while (*name)
            ++name;
        // Steps over the terminator to the first character of the next name. Without it the loop
        // would take the terminator for the closing empty name and stop after one entry.
        ++name;
    }
    return reinterpret_cast<CMapSoundLayer*>(::MapSoundLoad(bytes, data, names.Ptr(), names.Count()));
}
void CMapLayers::MapSoundDestroy(CMapSoundLayer* sound) {
    ::MapSoundDestroy(reinterpret_cast<MapSound*>(sound));
}
CCubeMap* CMapLayers::CubeMapCreate() {
    return ::CubeMapCreate();
}
CCubeMap* CMapLayers::CubeMapLoad(uint32_t bytes, const void* data, const char16_t* dependencies) {
    return ::CubeMapLoad(bytes, data, dependencies);
}
void CMapLayers::CubeMapDestroy(CCubeMap* cubeMap) {
    ::CubeMapDestroy(cubeMap);
}
COccluders* CMapLayers::OccludersCreate() {
    return ::OccludersCreate();
}
COccluders* CMapLayers::OccludersLoad(uint32_t bytes, const void* data, MsProgress*) {
    return ::OccludersLoad(bytes, data, nullptr);
}
void CMapLayers::OccludersDestroy(COccluders* occluders) {
    ::OccludersDestroy(occluders);
}

// The path map's queries work in the current map's rectangle.
static PathMap* MapLayersPathInRect(PathMap* path) {
    // Before a map exists there is no rectangle to hand over, and the path keeps the one it
    // already has. PathFind and PathDir go through this on every call, so a path last used with
    // another rectangle is put right first.
    if (MapIsCreated()) {
        Rect rect;
        PathSetMapRect(path, *MapGetRect(&rect));
    }
    return path;
}
// The module takes an array of start points with its length; the single point is passed as an
// array of one.
PathMap* CMapLayers::PathCreate(const uint32_t* guid, const Vec2& start) {
    return ::PathCreate(guid, 1, &start);
}
PathMap* CMapLayers::PathLoad(const uint32_t* guid, uint32_t bytes, const void* data, MsProgress* progress) {
    return ::PathLoad(guid, bytes, data, progress);
}
// Rebuilds the path chunk from what the other layers hold: terrain heights, collision and prop
// outlines, prop planes and zone obstacles are gathered into one sources record, then built
// together with the chunk's data. Only the terrain is required; null props or zones add nothing.
// The collision arrives as void* and must point to a CollData.
bool CMapLayers::PathBloat(uint32_t version, const MapParams* params, uint32_t flags, uint32_t bytes,
                           const void* data, CTerrain* terrain, CProps* props, CZones* zones, void* collision,
                           MsProgress* progress, TArray<uint8_t>* out) {
    PathBloatSources sources;
    uint32_t dims[2] = {0, 0};
    TArray<float> heights;
    // Heights come first because the build cannot run without them, and a failure here ends the
    // conversion before the other layers are asked.
    if (!TrnGetPathHeights(terrain, dims, &heights))
        return Unavailable("path");
    sources.mapType = version;
    sources.mapFlags = flags;
    sources.mapRect = params->rect;
    sources.gridWidth = dims[0];
    sources.gridHeight = dims[1];
    sources.heights.assign(heights.begin(), heights.end());
    TArray<PathBuildPoint> points;
    TArray<Vec2> portalPoints;
    // Collision and prop outlines share the same two lists. The collision goes first and the props
    // are added behind it, so swapping the calls would change the order in which the build sees
    // the points.
    CollGetPathPoints(static_cast<const CollData*>(collision), &points, &portalPoints);
    PropsGetPathPoints(props, &points, &portalPoints);
    sources.points.assign(points.begin(), points.end());
    sources.portalPoints.assign(portalPoints.begin(), portalPoints.end());
    TArray<uint16_t> planes;
    PropsGetPathPlanes(props, &planes);
    sources.propPlanes.assign(planes.begin(), planes.end());
    TArray<Circle> obstacles;
    ZnGetPathObstacles(zones, &obstacles);
    for (const Circle& c : obstacles)
        sources.placements.push_back(PathBuildObstacle{c.x, c.y, c.radius});
    return ::PathBloat(sources, bytes, data, progress, out);
}
float CMapLayers::PathFindObstacle(PathMap* path, const Rect& mapRect, const Vec2& start, const Vec2& move,
                                   float radius, const Rect& bounds, Vec2* center, float* obstacleRadius) {
    return ::PathFindObstacle(path, mapRect, start, move, radius, bounds, center, obstacleRadius);
}
// Every corner of the terrain's tiles, the far column and row included, so that the ground tracing
// covers the whole tile grid; rows run down from the map's top edge as the height grid's do.
bool CMapLayers::TrnGetPathHeights(CTerrain* terrain, uint32_t dims[2], TArray<float>* heights) {
    // A terrain with no tiles along either side is refused too; with the added 1 it would
    // otherwise pass as a grid one vertex wide.
    if (!terrain || !terrain->dims.x || !terrain->dims.y) {
        LogMsg(LOG_ERROR, "Map: no terrain heights for the path map");
        return false;
    }
    const uint32_t width = terrain->dims.x + 1, height = terrain->dims.y + 1;
    const uint32_t count = width * height;
    heights->SetCount(count);
    TrnBlockCursor<float> cursor;
    TrnMapGetHeightCursor(&cursor, terrain, TrnChunkRect{0, 0, width, height});
    uint32_t index = 0;
    // The index test keeps the writes inside the array even if the cursor yields more cells than
    // expected. The assert after the loop catches the opposite case, where too few heights came in
    // and part of the array was left unfilled.
    for (; cursor.Valid() && index < count; cursor.Next())
        (*heights)[index++] = *cursor.cur;
    ASSERT(index == count);
    dims[0] = width;
    dims[1] = height;
    return true;
}
// The props' outline points are the path build's point records, field for field.
void CMapLayers::PropsGetPathPoints(CProps* props, TArray<PathBuildPoint>* points,
                                    TArray<Vec2>* portalPoints) {
    if (!props)
        return;
    TArray<PropsCollisionPoint> collision;
    ::PropsGetCollisionPoints(props, &collision, portalPoints);
    for (const PropsCollisionPoint& c : collision) {
        uint32_t z;
        // The path record holds z as a raw 32-bit word, so the float's bits are copied over. A
        // cast would cut off the fraction and change what the build reads.
        memcpy(&z, &c.z, 4);
        // The 32-bit obstacle value is split into two 16-bit fields, the low half first:
        // 0x00020005 becomes 5 and then 2.
        points->Add(PathBuildPoint{c.x, c.y, z, uint16_t(c.obstacle), uint16_t(c.obstacle >> 16), c.flags,
                                   c.portal, c.farSide});
    }
}
void CMapLayers::PropsGetPathPlanes(CProps* props, TArray<uint16_t>* planes) {
    if (!props)
        return;
    uint32_t count = 0;
    // The owner list belongs to the props layer and is only borrowed here. Its entries are added
    // to the caller's list, which PathBloat then passes on as the prop planes.
    const uint16_t* owners = ::PropsGetObstacleOwners(props, &count);
    planes->Append(owners, count);
}
// The path map's obstacles are the solid ground cover of levels 2 to 4, as circles.
void CMapLayers::ZnGetPathObstacles(CZones* zones, TArray<Circle>* obstacles) {
    TArray<ZnPlacement> placements;
    // The first number is the lowest level to take, and the second leaves out placements with zero
    // radius, whose circles would cover no ground. Without a zone layer the list stays empty and
    // no obstacle is added.
    ZnGetPlacements(zones, 2, 1, &placements);
    for (const ZnPlacement& p : placements)
        obstacles->Add(Circle{p.position.x, p.position.y, p.radius});
}
void CMapLayers::PathDestroy(PathMap* path) {
    ::PathFree(path);
}
bool CMapLayers::PathGetProp(PathMap* path, uint32_t plane, uint32_t* prop, uint32_t* layer) {
    int32_t propIndex, propLayer;
    const bool found = ::PathGetProp(path, plane, &propIndex, &propLayer);
    *prop = uint32_t(propIndex);
    *layer = uint32_t(propLayer);
    return found;
}
uint32_t CMapLayers::PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer) {
    return ::PathGetPlaneOfProp(path, prop, layer);
}
// Not a pure query: the current map's rectangle is stored in the path before the search starts.
// The caller's points array must have room for maxCount entries.
void CMapLayers::PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                          uint32_t maxCount, uint32_t* count, PathPoint* points) {
    ::PathFind(MapLayersPathInRect(path), start, goal, maxDistance, maxCount, count, points);
}
void CMapLayers::PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
                         uint32_t maxCount, uint32_t* count, PathPoint* points) {
    ::PathDir(MapLayersPathInRect(path), start, dir, length, mode, maxCount, count, points);
}
// Takes the rectangle from the given parameters and not from the current map, so it also works
// when no map has been created yet. The rectangle stays set in the path afterwards.
bool CMapLayers::PathIsValidPoint(PathMap* path, const MapParams* params, const PathPoint& point) {
    PathSetMapRect(path, params->rect);
    return ::PathIsValidPoint(path, point);
}
void CMapLayers::PathToggleDisplay(PathMap* path, uint32_t color) {
    ::PathToggleDisplay(path, color);
}
bool CMapLayers::PathChecksumOk(PathMap* path) {
    return ::PathChecksumOk(path);
}
bool CMapLayers::PathContainsPoint(PathMap* path, const PathPoint& point) {
    return ::PathContainsPoint(path, point);
}
void CMapLayers::PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on) {
    ::PathSetPlaneEnabled(path, plane, on);
}

void CMapLayers::PropsSetColor(CProps* props, uint32_t index, const PropColor& color) {
    ::PropsSetColor(props, index, color);
}
// A null handler removes the callback: the prop then gets context 0 and no function.
void CMapLayers::PropsSetHandler(CProps* props, uint32_t index, const PropHandler* handler) {
    ::PropsSetTextureCallback(props, index, handler ? handler->context : 0,
                              handler ? handler->callback : nullptr);
}
// A missing props layer counts as having no props, so a loop up to this count needs no null check
// of its own.
uint32_t CMapLayers::PropsGetCount(CProps* props) {
    return props ? ::PropsGetCount(props) : 0;
}
bool CMapLayers::PropsIntersectProp(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                                    float* t) {
    return ::PropsIntersectProp(props, index, origin, dir, t);
}
bool CMapLayers::PropsIntersectPropExact(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                                         float* t) {
    return ::PropsIntersectPropModels(props, index, origin, dir, t);
}
// The map hands cube textures out under its texture handle type.
HGrTexture CMapLayers::CubeMapFind(CCubeMap* cubeMap, const Vec3& position) {
    // Only the pointer type changes in the cast; the texture is still the cube map layer's. A map
    // without that layer gives null.
    return cubeMap ? reinterpret_cast<HGrTexture>(::CubeMapFind(cubeMap, position)) : nullptr;
}
HGrTexture CMapLayers::CubeMapGetDefault(CCubeMap* cubeMap, uint32_t which) {
    return reinterpret_cast<HGrTexture>(::CubeMapGetSampleTexture(cubeMap, which));
}
void CMapLayers::EnvFade(CEnvironment* environment, uint32_t targetTag, uint32_t sourceTag, float seconds) {
    ::EnvFade(environment, targetTag, sourceTag, seconds);
}
uint32_t CMapLayers::EnvFireworksStart(CEnvironment* environment, const char16_t* const rowTextures[4],
                                       const char16_t* skyTexture, const char16_t* sound, uint32_t palette) {
    return ::EnvFireworksStart(environment, rowTextures, skyTexture, sound, palette);
}
void CMapLayers::EnvFireworksStop(CEnvironment* environment) {
    ::EnvFireworksStop(environment);
}
void CMapLayers::EnvGetBaseLightParams(CEnvironment* environment, EnvLightParams* out) {
    ::EnvGetBaseLightParams(environment, out);
}
uint32_t CMapLayers::EnvGetWaterMode(CEnvironment* environment) {
    return ::EnvGetWaterMode(environment);
}
// Without a visibility layer every list is one empty word.
const uint32_t* CMapLayers::MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end) {
    return ::MapVisGetList(kind, level, end);
}
void CMapLayers::MapVisToggleVisData() {
    ::MapVisToggleVisData();
}

void CMapLayers::PathGetTileMap(PathMap* path, const Rect& mapRect, uint32_t tileDims[2],
                                TArray<uint8_t>* tileMap) {
    ::PathGetTileMap(path, mapRect, tileDims, tileMap);
}
HGrTexture CMapLayers::GrTextureCreateImage(uint32_t format, uint32_t width, uint32_t height,
                                            const void* bits) {
    // The texture code takes an array of non-const level pointers, one for each mip level. This
    // image has a single level, so the array has one entry and const is cast away only to fit that
    // signature.
    uint8_t* levels[1] = {static_cast<uint8_t*>(const_cast<void*>(bits))};
    return ::GrTextureCreate(levels, format, Coord2u{width, height}, 1, 0);
}
void CMapLayers::GrTextureClose(HGrTexture texture) {
    ::GrTextureClose(texture);
}
// Together with TrnShowOverlay this makes two steps: one sets the picture, the other switches its
// display, so setting a texture does not turn the overlay on by itself. Both ignore a null
// terrain.
void CMapLayers::TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture) {
    if (terrain)
        ::TrnSetOverlayTexture(terrain, texture);
}
void CMapLayers::TrnShowOverlay(CTerrain* terrain, uint32_t on) {
    if (terrain)
        TrnSetDisplayMode(terrain, on ? 1 : 0);
}

void CMapLayers::ModelSetMaterialsImmediate(uint32_t) {}
// Drawing into a picture needs a device; without one the calls do nothing.
void CMapLayers::GrDeviceSetRenderTarget(HGrTexture target) {
    if (::GrDeviceIsCreated())
        ::GrDeviceSetRenderTarget(nullptr, target, true, nullptr);
}
void CMapLayers::GrDeviceClear(uint32_t color) {
    if (::GrDeviceIsCreated())
        ::GrDeviceClear(nullptr, 3, color);
}
// An empty list is skipped as well, so callers may pass whatever they collected without checking
// the count.
void CMapLayers::GrModelRenderList(uint32_t count, const HGrModel* models) {
    if (::GrDeviceIsCreated() && count)
        ::GrDeviceRender(nullptr, count, models, 0);
}
void CMapLayers::GrDeviceFlush() {
    if (::GrDeviceIsCreated())
        ::GrDeviceFlush(nullptr);
}
void CMapLayers::PostProcRender(const MapModelList* models, const MapModelList* overlays, uint32_t clear,
                                uint32_t clearColor) {
    ::PostProcRender(models, overlays, clear, clearColor);
}

// Without an overlay container an overlay is an object that draws nothing.
CMapOverlay* CMapLayers::MapOverlayCreateAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                                            const uint32_t* layerFlags) {
    return ::MapOverlayNewAt(rect, layerCount, textures, layerFlags);
}
CMapOverlay* CMapLayers::MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                                          const uint32_t* layerFlags) {
    return ::MapOverlayNew(size, layerCount, textures, layerFlags);
}
HGrTexture CMapLayers::MapOverlayGetLayer(CMapOverlay* overlay, uint32_t index) {
    return ::MapOverlayLayerTexture(overlay, index);
}
void CMapLayers::MapOverlaySetHidden(CMapOverlay* overlay, uint32_t hidden) {
    ::MapOverlayHide(overlay, hidden);
}
void CMapLayers::MapOverlaySetColor(CMapOverlay* overlay, uint32_t color) {
    ::MapOverlayColor(overlay, color);
}
void CMapLayers::MapOverlaySetAlpha(CMapOverlay* overlay, uint8_t alpha) {
    ::MapOverlayAlpha(overlay, alpha);
}
void CMapLayers::MapOverlaySetParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params) {
    ::MapOverlayParams(overlay, count, params);
}
// Passes position and direction in one call, so the two change together. Size, scale and rectangle
// have setters of their own below.
void CMapLayers::MapOverlayUpdate(CMapOverlay* overlay, const MapOverlayPosition& position,
                                  const Vec2& direction) {
    ::MapOverlayMove(overlay, position, direction);
}
void CMapLayers::MapOverlaySetScale(CMapOverlay* overlay, float scale) {
    ::MapOverlayScale(overlay, scale);
}
void CMapLayers::MapOverlaySetRect(CMapOverlay* overlay, const Rect& rect) {
    ::MapOverlayRect(overlay, rect);
}
void CMapLayers::MapOverlaySetSize(CMapOverlay* overlay, float size) {
    ::MapOverlaySize(overlay, size);
}
void CMapLayers::MapOverlaySetLayer(CMapOverlay* overlay, uint32_t index, HGrTexture texture) {
    ::MapOverlayLayerSet(overlay, index, texture);
}
