// A recording stand-in for the layers the map core calls: every call goes into one ordered log
// ("TrnCreate", "ZnSetTerrain" ...), objects are small records naming their layer, chosen calls
// fail, and queries return scripted answers.
#pragma once

#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Props/Props.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Testing {

// What a fake layer object is: its layer's name and the bytes it was loaded from.
struct FakeLayerObject {
    // Compared as plain text when a test checks which layer an object belongs to, so the spelling
    // given when the object is made matters.
    std::string layer;
    // Held by value in the record, so the bytes can still be examined once the caller's load
    // buffer is gone.
    std::vector<uint8_t> bytes;
    // Kept as separate UTF-16 strings, although the load calls receive the dependencies through a
    // single char16_t pointer.
    std::vector<std::u16string> dependencies;
};

// The script and the results are public data: a test sets the answers and failures first, runs the
// map core, then reads the log and the recorded values. The core reaches the fake through the
// CMapLayers interface, so a method added there needs an override here before the core can use it
// under test.
class FakeMapLayers : public CMapLayers {
public:
    // Installs itself as the map's layers; the destructor restores the program's own.
    FakeMapLayers();
    // The fake has to outlive the map work that is meant to reach it; once it is destroyed, calls
    // go to the program's own layers again.
    ~FakeMapLayers() override;

    // Grows for as long as the fake lives. Clear it between two phases of a test to look at the
    // later calls alone, or pick out one layer's calls with CallsOf.
    std::vector<std::string> calls;
    // Calls by name that fail (a null object or false).
    std::set<std::string> failing;
    // Bloat outputs by call name (TrnBloat, ZnBloat, PropsBloat, StBloat, PathBloat); empty writes nothing.
    std::map<std::string, std::vector<uint8_t>> bloatOutput;
    // Scripted query answers.
    bool terrainFound = true;
    // The default normal below points towards negative z, so a smaller z is higher. The default
    // terrain at -50 thus lies 50 units above zero, and the default prop altitude of -80 lies 30
    // units above the terrain.
    float terrainAltitude = -50.0f;
    // When set, every overlay's layer texture read back is a new handle on this texture, so that a
    // caller may draw into it.
    HGrTexture overlayLayerTexture = nullptr;
    // When set, the terrain's altitude at (x, y) in place of terrainAltitude.
    float (*altitudeAt)(float x, float y) = nullptr;
    // Used for line queries, apart from terrainAltitude, which answers while this is empty. Set it
    // when a test needs ground that changes along a line.
    std::vector<float> lineHeights;
    // The map's default cube texture (a stand-in handle; null: the map has none).
    HGrTexture defaultCube = reinterpret_cast<HGrTexture>(uintptr_t(0x200));
    // Unit length and straight up in a space where up is negative z, which describes level ground.
    // Keep a replacement at unit length if the code under test takes it as a direction.
    Vec3 terrainNormal = {0, 0, -1};
    // Zero by default, so a test that depends on the type reaching the caller should set another
    // value; otherwise an output left at zero looks the same.
    uint32_t tileType = 0;
    bool tileFound = true;
    bool propPlaneFound = true;
    // The two defaults differ from each other and from zero, so a caller that swaps prop and
    // layer, or leaves an output unread, gives a visibly different result.
    uint32_t propOfPlane = 3, layerOfPlane = 1;
    bool propAltitudeFound = true;
    // Differs from terrainAltitude, so the result tells whether the core took the height of the
    // prop or that of the ground.
    float propAltitude = -80.0f;
    uint32_t geometryFlags = 0;
    bool propModel = true;
    // Unsigned, so a balance that falls below zero shows as 0xFFFFFFFF and not as -1; compare with
    // 0 to check that opens and closes match.
    uint32_t modelsOpen = 0;
    std::vector<PathPoint> pathResult;
    // Scripted apart from pathResult, so a test that fills the two with different points can tell
    // which kind of path search the core used.
    std::vector<PathPoint> dirResult;
    bool validPoint = true;
    // Prop keys found by PropsFindByKey: key -> index.
    std::map<uint32_t, int32_t> propKeys;
    // Zero is also a possible plane index, so set another value when a test must prove that the
    // answer was passed on.
    uint32_t planeOfProp = 0;
    // The handler last given to a prop (zeros after a removal).
    PropHandler propHandler{};
    // Starts at a value that is neither 0 nor 1, so a test can tell a setting that was never made
    // from one that was switched off.
    uint32_t materialQuality = 0xFFFFFFFF;
    // Starts at zero and should be back at zero once the map under test has released its layers; a
    // remainder points to an object that was made but not destroyed.
    uint32_t livingObjects = 0;
    // The defaults describe a steady view: nothing has changed since the last update, and
    // something is visible. Set visChanged to drive the core down its path for a changed view.
    uint32_t visChanged = 0, visAnyVisible = 1;
    // With up towards negative z, 12 lies below zero and 62 units below the default terrain at
    // -50, so the default ground is dry.
    float envWaterLevel = 12.0f;
    float fogDistance = 5000.0f;
    // The single flag and the flag word have different defaults, 1 and 7, so code that asks for
    // the wrong one of the two gets a different value.
    uint32_t waterFlag = 1, waterFlags = 0x7;
    // Each collecting call appends one model, numbered in call order.
    uint32_t modelsHandedOut = 0;
    // Shared by the collecting calls, with one running number across the layers. The numbers in a
    // finished list therefore show the order in which the layers were asked, even when several
    // layers add to the same list.
    void AddModel(MapModelList* models);

    // Formats a float the way the log shows it.
    static std::string Num(float value);
    // Formats a word as eight hexadecimal digits.
    static std::string Hex(uint32_t value);

    // The calls whose name starts with prefix, in order.
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    // The cast is unchecked: pass a pointer that this fake handed out as a layer object, or null,
    // which comes back as null. Handles such as defaultCube are bare numbers with no record behind
    // them and must not be read this way.
    static const FakeLayerObject* Object(const void* object) {
        return static_cast<const FakeLayerObject*>(object);
    }

    // A call that returns nothing cannot report a failure to its caller, so the entries in failing
    // matter for the calls that return an object or a bool.
    void ModelSetMaterialQuality(uint32_t on) override;
    uint32_t ModelGetGeometryFlags(HModel model) override;
    void ModelClose(HModel model) override;
    // An array parameter is really a pointer, so the compiler does not check the length; the
    // caller must supply three color bytes here and in the other light calls.
    HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity) override;
    void GrLightSetColor(HGrLight light, const uint8_t color[3], float intensity) override;
    void GrLightSetPosition(HGrLight light, const Vec3& position, uint32_t flags) override;
    void GrLightSetRange(HGrLight light, float nearRange, float farRange) override;
    void GrLightClose(HGrLight light) override;
    void MapVisSetAllowance(float allowance) override;
    void MapVisReset() override;
    void MapVisShutdown() override;
    void SndStopAll(uint32_t fadeMs) override;
    void ModelForceFullDetail(uint32_t count) override;
    void ModelSuppressImpostors(uint32_t count) override;
    // The two results come back through pointers, and the core's next steps depend on them;
    // visChanged and visAnyVisible are the values to script for this.
    void MapVisUpdate(float x, float y, float z, float waterZ, uint32_t* changed,
                      uint32_t* anyVisible) override;
    void MapVisSetAllVisible() override;
    void MapVisDebugDraw(CTerrain* terrain) override;
    void GrDevicePresent() override;
    void SndSetListener(const Vec3& position, const Vec3& orientation) override;
    void SndUpdate() override;
    void MapSoundUpdate(CMapSoundLayer* sound, const Vec3& listener) override;
    void MapSoundEnable(CMapSoundLayer* sound, uint32_t first, uint32_t second) override;
    void EnvUpdate(CEnvironment* environment, CMapWater* water, float elapsed, const Vec3& focus,
                   const Vec3& viewDir) override;
    float EnvGetWaterLevel(CEnvironment* environment) override;
    void EnvGetLightParams(CEnvironment* environment, EnvLightParams* out) override;
    void EnvGetSunDirection(CEnvironment* environment, Vec3* out) override;
    float EnvGetFogDistance(CEnvironment* environment) override;
    float MapWaterGetLevel(CMapWater* water) override;
    void ShrUpdate(CShore* shore, float elapsed, float waterLevel, const Vec3& eye) override;
    // Diffuse and ambient have the same types, so swapping the two pairs still compiles. Give them
    // different values in a test, so that a swap can be seen.
    void ShrSetLight(CShore* shore, const Vec3& direction, const uint8_t diffuse[3], float diffuseIntensity,
                     const uint8_t ambient[3], float ambientIntensity) override;
    // Takes the direction last, whereas ShrSetLight takes it first; the diffuse and ambient pairs
    // keep the same order in both.
    void TrnTexSetLight(const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
                        float ambientIntensity, const Vec3& direction) override;
    void TrnUpdateView(CTerrain* terrain, const Vec3& eye, const Vec3& target, uint32_t full) override;
    void TrnSetBudget(CTerrain* terrain, uint32_t budget) override;
    void TrnEnableUpdates(CTerrain* terrain, uint32_t on) override;
    void PropsUpdate(CProps* props, const Vec3& eye, const Vec3& target, float fogDistance) override;
    void PropsEnable(CProps* props, uint32_t on) override;
    void ZnUpdate(CZones* zones, const Vec3& eye, const Vec3& target) override;
    void ZnEnable(CZones* zones, uint32_t on) override;
    void MapOverlaysCameraMoved() override;
    void MapOverlaysCollect(float elapsed, MapModelList* models) override;
    // Push and pop belong in pairs around a temporary view. Because they share one log with the
    // other calls, a test can check both the pairing and what was done in between.
    void ModelViewPush() override;
    void ModelViewPop() override;
    void ModelSetView(const Vec3& eye, const Vec3& viewDir) override;
    void GrSetViewLookAt(const Vec3& from, const Vec3& to, const Vec3& up) override;
    void GrModelSetFrustum(uint32_t count, const HGrModel* models) override;
    void GrModelSetCurrentLightZone(uint32_t count, const HGrModel* models) override;
    void OccludersApply(COccluders* occluders, const Vec3& eye) override;
    void OccludersCollectModels(COccluders* occluders, MapModelList* models) override;
    uint32_t EnvGetWaterFlag(CEnvironment* environment) override;
    uint32_t EnvGetWaterFlags(CEnvironment* environment) override;
    float EnvGetWindStrength(CEnvironment* environment) override;
    uint32_t EnvGetFogColor(CEnvironment* environment) override;
    void EnvSelectLightZone(CEnvironment* environment, uint32_t zone) override;
    void EnvAddRenderModels(CEnvironment* environment, const Vec3& eye, MapModelList* models) override;
    void MapWaterAddRenderModel(CMapWater* water, MapModelList* models) override;
    void MapWaterRenderReflection(CMapWater* water, MapModelList* models) override;
    void PropsCollectModels(CProps* props, uint32_t pass, float elapsed, uint32_t frame, MapModelList* models,
                            MapModelList* extra) override;
    void ZnCollectModels(CZones* zones, uint32_t pass, float elapsed, float wind, uint32_t frame,
                         MapModelList* models) override;
    void TrnCollectModels(CTerrain* terrain, uint32_t pass, MapModelList* models) override;
    void ShrCollectModels(CShore* shore, MapModelList* models) override;
    void MapVisAddDebugModels(MapModelList* models, uint32_t which) override;
    void PathCollectModels(PathMap* path, MapModelList* models) override;

    // The returned pointer stands for a fake record and not for a real CTerrain. The core may keep
    // it, compare it with null and hand it back to the layers, but must never reach into it; the
    // same holds for the other layer objects made here.
    CTerrain* TrnCreateEmpty(const MapParams* params, uint32_t flags) override;
    CTerrain* TrnCreate(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                        const char16_t* dependencies, MsProgress* progress) override;
    // A bloat call has three outcomes to test: false when its name is in failing, true with
    // nothing written when no output is scripted, and true with the scripted bytes. The caller
    // must not take an empty array for a failure.
    bool TrnBloat(const MapParams* params, uint32_t bytes, const void* data, MsProgress* progress,
                  TArray<uint8_t>* out) override;
    void TrnDestroy(CTerrain* terrain) override;
    // altitudeAt takes precedence over terrainAltitude when it is set. Leave it null for flat
    // ground, where any two points get the same height, -50 by default.
    bool TrnQueryAltitude(CTerrain* terrain, const Vec3& point, float* altitude, Vec3* normal) override;
    // The line's vertices: evenly spaced at lineHeights, or its two ends at terrainAltitude.
    bool TrnQueryLine(CTerrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* vertices) override;
    bool TrnQueryTile(CTerrain* terrain, const Vec2& point, uint32_t* tile) override;
    uint32_t TrnGetTileType(CTerrain* terrain, uint32_t tile) override;
    void TrnQueryCircleNormal(CTerrain* terrain, const Circle& circle, Vec3* normal) override;
    // Takes an origin and a direction, while the next query takes two end points. The arguments
    // have the same types, so passing an end point as dir compiles but asks about a different
    // line.
    bool TrnIntersectSegment(CTerrain* terrain, const Vec3& origin, const Vec3& dir, float* t) override;
    bool TrnIntersectSegmentPoints(CTerrain* terrain, const Vec3& from, const Vec3& to,
                                   float* fraction) override;
    void TrnSetPref(uint32_t pref, uint32_t value) override;
    uint32_t TrnGetPref(uint32_t pref) override;
    void TrnSetDetail(uint32_t level) override;
    void TrnSetLodFactor(CTerrain* terrain, float factor) override;
    void TrnApplyPrefs(CTerrain* terrain) override;
    void TrnToggleDebug(CTerrain* terrain) override;
    const uint32_t* TrnGetTiles(CTerrain* terrain, uint32_t* count) override;
    MapVertexRect* TrnGetVertexRect(MapVertexRect* out, CTerrain* terrain) override;
    void TrnInitHeightCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect) override;
    void TrnInitByteCursor(CTileCursor* cursor, CTerrain* terrain, const MapVertexRect& rect) override;
    HGrTexture TrnGetChunkLight(CTerrain* terrain, const MapVertexCoord& coord, uint32_t* value) override;
    // Declared among the terrain calls but acts on the sight object, so look for it in the log
    // under its own name.
    void StSetState(CSight* sight, uint32_t key, uint32_t state) override;
    void OccludersShow(COccluders* occluders) override;

    CZones* ZnCreate(const MapParams* params, uint32_t flags) override;
    CZones* ZnLoad(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                   const char16_t* dependencies) override;
    bool ZnBloat(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                 TArray<uint8_t>* out) override;
    void ZnDestroy(CZones* zones) override;
    void ZnSetTerrain(CZones* zones, CTerrain* terrain) override;
    void ZnSetEnvironment(CZones* zones, CEnvironment* environment) override;
    void ZnSetDetail(uint32_t level) override;
    // Its zones are stand-ins: they list no placements.
    void ZnGetPlacements(CZones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                         TArray<ZnPlacement>* placements) override;

    CProps* PropsCreate(const MapParams* params) override;
    CProps* PropsImport(const MapParams* params, uint32_t bytes, const void* data,
                        const char16_t* dependencies, uint32_t inConversion) override;
    bool PropsBloat(uint32_t bytes, const void* data, const char16_t* dependencies, MsProgress* progress,
                    TArray<uint8_t>* out) override;
    void PropsDestroy(CProps* props) override;
    bool PropsQueryAltitude(CProps* props, uint32_t prop, uint32_t layer, const Vec3& point, float z,
                            float* altitude) override;
    HModel PropsGetModel(CProps* props, uint32_t prop) override;
    bool PropsIntersect(CProps* props, const Vec3& origin, const Vec3& dir, float* t, uint32_t* prop,
                        uint32_t* layer) override;
    void PropsSetDetail(uint32_t level) override;
    int32_t PropsFindByKey(CProps* props, uint32_t key) override;
    void PropsResetTexture(CProps* props, uint32_t index, uint32_t blitId) override;
    void PropsPlaySequence(CProps* props, uint32_t index, uint32_t sequence, uint32_t flags) override;
    void PropsUpdateVisibility(CProps* props) override;
    const char16_t* PropsGetName(CProps* props, uint32_t index) override;

    CMapWater* MapWaterCreate() override;
    CMapWater* MapWaterLoad(uint32_t bytes, const void* data, const char16_t* dependencies) override;
    void MapWaterFree(CMapWater* water) override;
    CEnvironment* EnvCreate(const Rect& mapRect) override;
    // Needs the terrain and the water as arguments, so the core has to have made or loaded both
    // before it loads the environment. The order of the log shows whether it did.
    CEnvironment* EnvLoad(const Rect& mapRect, uint32_t bytes, const void* data, const char16_t* dependencies,
                          CTerrain* terrain, CMapWater* water) override;
    void EnvDestroy(CEnvironment* environment) override;
    void EnvSetFogDistanceScale(float scale) override;
    CShore* ShrCreate(const MapParams* params) override;
    CShore* ShrLoad(const MapParams* params, uint32_t bytes, const void* data,
                    const char16_t* dependencies) override;
    void ShrDestroy(CShore* shore) override;
    CSight* StCreate(const uint32_t guid[4], const MapParams* params) override;
    CSight* StLoad(const uint32_t guid[4], const MapParams* params, uint32_t bytes,
                   const void* data) override;
    // Takes the props and the zones, so these must exist before the sight data is bloated. A null
    // passed here means that the core reached this step too early or that a layer was scripted to
    // fail.
    bool StBloat(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data, CProps* props,
                 CZones* zones, MsProgress* progress, TArray<uint8_t>* out) override;
    void StDestroy(CSight* sight) override;
    bool StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                    float height) override;
    CMapSoundLayer* MapSoundCreate(const MapParams* params, CEnvironment* environment) override;
    CMapSoundLayer* MapSoundLoad(const MapParams* params, uint32_t bytes, const void* data,
                                 const char16_t* dependencies) override;
    void MapSoundDestroy(CMapSoundLayer* sound) override;
    CCubeMap* CubeMapCreate() override;
    CCubeMap* CubeMapLoad(uint32_t bytes, const void* data, const char16_t* dependencies) override;
    void CubeMapDestroy(CCubeMap* cubeMap) override;
    COccluders* OccludersCreate() override;
    COccluders* OccludersLoad(uint32_t bytes, const void* data, MsProgress* progress) override;
    void OccludersDestroy(COccluders* occluders) override;

    PathMap* PathCreate(const uint32_t guid[4], const Vec2& start) override;
    PathMap* PathLoad(const uint32_t guid[4], uint32_t bytes, const void* data,
                      MsProgress* progress) override;
    // Depends on the most layers of the bloat calls: terrain, props and zones must be there first,
    // which places it late in a conversion.
    bool PathBloat(uint32_t version, const MapParams* params, uint32_t flags, uint32_t bytes,
                   const void* data, CTerrain* terrain, CProps* props, CZones* zones, void* collision,
                   MsProgress* progress, TArray<uint8_t>* out) override;
    // A fake props object holds no outlines and no placements.
    void PropsGetPathPoints(CProps*, TArray<PathBuildPoint>*, TArray<Vec2>*) override {}
    // Like its two neighbors, this has an empty body: it adds nothing to the lists, does not clear
    // them and writes no log entry. Lists that the caller had filled stay as they were, and a test
    // cannot find these calls in the log.
    void PropsGetPathPlanes(CProps*, TArray<uint16_t>*) override {}
    void PropsGetPlacements(CProps*, TArray<PropsPlacement>*) override {}
    void PathDestroy(PathMap* path) override;
    bool PathGetProp(PathMap* path, uint32_t plane, uint32_t* prop, uint32_t* layer) override;
    uint32_t PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer) override;
    // The caller provides room for maxCount points and reads back as many as count says, so keep
    // the scripted path within the limit that the code under test passes.
    void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) override;
    void PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
                 uint32_t maxCount, uint32_t* count, PathPoint* points) override;
    bool PathIsValidPoint(PathMap* path, const MapParams* params, const PathPoint& point) override;
    bool PathChecksumOk(PathMap* path) override;
    bool PathContainsPoint(PathMap* path, const PathPoint& point) override;
    void PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on) override;

private:
    // Logs the call; true when it is to fail.
    bool Note(const std::string& call);

public:
    // Scripted answers of the forwarded operations.
    uint32_t propCount = 0;
    // Prop index -> the distance its coarse and exact tests give (a miss when absent or not nearer).
    std::map<uint32_t, float> propCoarse, propExact;
    // Not zero by default, so a water mode that was passed on can be told from a variable left at
    // zero.
    uint32_t waterMode = 2;
    uint32_t fireworksResult = 1;
    // Three entries with different values, so a test can check the length and the order of a list
    // that was passed on.
    std::vector<uint32_t> visList = {1, 2, 3};
    void PropsSetColor(CProps* props, uint32_t index, const PropColor& color) override;
    void PropsSetHandler(CProps* props, uint32_t index, const PropHandler* handler) override;
    // With propCount at its default of 0, a loop over the prop indexes does nothing. Set it to 3
    // for indexes 0 to 2 to be visited, or distances scripted for those props are not reached by
    // such a loop.
    uint32_t PropsGetCount(CProps* props) override;
    // The distance is both input and output: the caller first stores the nearest distance so far.
    // With 50 stored, a scripted 40 is a hit, while 50 or 60 is a miss, so a walk over several
    // props ends with the nearest one.
    bool PropsIntersectProp(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                            float* t) override;
    // Scripted apart from the coarse test. An index present in propCoarse but absent from
    // propExact plays a prop whose coarse shape is hit while the exact one is missed.
    bool PropsIntersectPropExact(CProps* props, uint32_t index, const Vec3& origin, const Vec3& dir,
                                 float* t) override;
    HGrTexture CubeMapFind(CCubeMap* cubeMap, const Vec3& position) override;
    HGrTexture CubeMapGetDefault(CCubeMap* cubeMap, uint32_t which) override;
    void EnvFade(CEnvironment* environment, uint32_t targetTag, uint32_t sourceTag, float seconds) override;
    // Expects four row texture names; the array length in the declaration is not checked by the
    // compiler.
    uint32_t EnvFireworksStart(CEnvironment* environment, const char16_t* const rowTextures[4],
                               const char16_t* skyTexture, const char16_t* sound, uint32_t palette) override;
    void EnvFireworksStop(CEnvironment* environment) override;
    void EnvGetBaseLightParams(CEnvironment* environment, EnvLightParams* out) override;
    uint32_t EnvGetWaterMode(CEnvironment* environment) override;
    // Gives a range by its start and its end, with end one past the last entry; the three default
    // entries make a difference of 3.
    const uint32_t* MapGetVisList(uint32_t kind, uint32_t level, const uint32_t** end) override;
    void MapVisToggleVisData() override;
    void PathToggleDisplay(PathMap* path, uint32_t color) override;
    // The walkable tiles PathGetTileMap gives, and the last image made into a texture.
    uint32_t tileMapDims[2] = {0, 0};
    // Set this together with tileMapDims, so that sizes and contents agree; the defaults do, being
    // 0 by 0 with no tiles.
    std::vector<uint8_t> tileMap;
    // Held as 16-bit units, so compare it with 16-bit texel values and not with single bytes.
    // Making another texture replaces the image.
    std::vector<uint16_t> textureImage;
    void PathGetTileMap(PathMap* path, const Rect& mapRect, uint32_t tileDims[2],
                        TArray<uint8_t>* tiles) override;
    // No byte count is passed, so the caller's buffer must cover the whole image. At 16 bits a
    // texel, an image of 8 by 4 is 32 entries, or 64 bytes.
    HGrTexture GrTextureCreateImage(uint32_t format, uint32_t width, uint32_t height,
                                    const void* bits) override;
    void GrTextureClose(HGrTexture texture) override;
    void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture) override;
    void TrnShowOverlay(CTerrain* terrain, uint32_t on) override;
    void ModelSetMaterialsImmediate(uint32_t on) override;
    // Overlays are numbered in creation order; the log names them "overlay N", also when destroyed.
    uint32_t overlaysMade = 0;
    // Both creating calls draw from the same counter, so an overlay's number tells its place among
    // all overlays and not among those of one kind. The two arrays must hold layerCount entries
    // each.
    CMapOverlay* MapOverlayCreateAt(const Rect& rect, uint32_t layerCount, const HGrTexture* textures,
                                    const uint32_t* layerFlags) override;
    CMapOverlay* MapOverlayCreate(float size, uint32_t layerCount, const HGrTexture* textures,
                                  const uint32_t* layerFlags) override;
    // With overlayLayerTexture set, each call hands out a further handle, so the caller owes one
    // GrTextureClose for each read and not one for the texture.
    HGrTexture MapOverlayGetLayer(CMapOverlay* overlay, uint32_t index) override;
    void MapOverlaySetHidden(CMapOverlay* overlay, uint32_t hidden) override;
    void MapOverlaySetColor(CMapOverlay* overlay, uint32_t color) override;
    void MapOverlaySetAlpha(CMapOverlay* overlay, uint8_t alpha) override;
    void MapOverlaySetParams(CMapOverlay* overlay, uint32_t count, const MapOverlayParam* params) override;
    void MapOverlayUpdate(CMapOverlay* overlay, const MapOverlayPosition& position,
                          const Vec2& direction) override;
    void MapOverlaySetScale(CMapOverlay* overlay, float scale) override;
    void MapOverlaySetRect(CMapOverlay* overlay, const Rect& rect) override;
    void MapOverlaySetSize(CMapOverlay* overlay, float size) override;
    void MapOverlaySetLayer(CMapOverlay* overlay, uint32_t index, HGrTexture texture) override;
    // What is drawn depends on the order of target, clear, render list and flush. The shared log
    // keeps that order, so a test can check that the target was set before the clear.
    void GrDeviceSetRenderTarget(HGrTexture target) override;
    void GrDeviceClear(uint32_t color) override;
    void GrModelRenderList(uint32_t count, const HGrModel* models) override;
    void GrDeviceFlush() override;
    void PostProcRender(const MapModelList* models, const MapModelList* overlays, uint32_t clear,
                        uint32_t clearColor) override;

private:
    // The common part of the create and load calls. The default arguments serve the create calls,
    // which have no data to record. The result is untyped, so each caller casts it to its own
    // layer type, and null stands for a scripted failure.
    void* Make(const std::string& call, const std::string& layer, uint32_t bytes = 0,
               const void* data = nullptr, const char16_t* dependencies = nullptr);
    // The counterpart of Make for the destroy calls; it takes the object untyped, so one function
    // serves the different layer types.
    void Drop(const std::string& call, void* object);
    // The common part of the bloat calls. The call name is the key both for failing and for
    // bloatOutput, so it must be spelled exactly as the test spells it.
    bool Bloat(const std::string& call, TArray<uint8_t>* out);
};

}  // namespace Testing
