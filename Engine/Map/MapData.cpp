/*
 * Creates, loads, converts and frees a CMap, whose layers are stored in a RIFF container as a data
 * chunk and an optional dependency chunk per kind. A table of function pointers, indexed by chunk
 * kind, tells how to handle a kind, and a list per map type tells which kinds to walk and in what
 * order. Order matters because later layers use earlier ones, through the CMap itself or through
 * MapConvState during a conversion. Creating, loading and converting walk the list forward;
 * freeing a map or cleaning up after a failed load walks it backward.
 */
#include "Engine/Map/MapData.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"

#include <cstring>

namespace MapDataDetail {

// Indexed by the stage number and by the chunk type in MapDataLog, so the order of the texts must
// follow those values.
const char* const s_stageText[] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[] = {"Data", "Dependencies"};

// Loads and frees of most kinds exist only for the bloated stage.
void RequireBloated(uint32_t stage) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_NO_CASE(stage);
}

// Frees a layer object through its destroy call and clears the field; some kinds exist only in
// the bloated stage.
template <class T, T* CMap::*FIELD, void (CMapLayers::*DESTROY)(T*), bool BLOATED_ONLY>
void FreeLayer(uint32_t stage, CMap* map) {
    if (BLOATED_ONLY)
        RequireBloated(stage);
    // A field can be null here when the list was walked but the layer was not made, so the destroy
    // call is skipped. Clearing the field afterwards also lets the ASSERT(!map->...) checks in the
    // create and load functions hold if the map is used again.
    if (map->*FIELD)
        (MapLayers()->*DESTROY)(map->*FIELD);
    map->*FIELD = nullptr;
}

// ---- Header ----
bool HeaderLoad(uint32_t, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                const char16_t*, MsProgress*, CMap*) {
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t signature = 0, version = 0;
    // Both fields must be readable before either is judged; data that ends early fails without a
    // version message.
    if (!MapRead::Field(&cursor, end, &signature) || !MapRead::Field(&cursor, end, &version))
        return false;
    // A wrong version gets its own log line with both numbers, because MapDataLoad afterwards
    // reports only a corrupt chunk. A wrong signature has no line of its own.
    if (version != MAP_HEADER_VERSION)
        LogMsg(LOG_ERROR, "Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
    return signature == MAP_HEADER_SIGNATURE && version == MAP_HEADER_VERSION;
}

// ---- Terrain ----
void TerrainCreate(const Vec2&, uint32_t type, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->terrain);
    if (type != MAP_TYPE_CLIENT)
        AssertFailed("Client cannot create server maps", __FILE__, __LINE__);
    map->terrain = MapLayers()->TrnCreateEmpty(&map->params, map->params.flags);
    ASSERT(map->terrain);
    // The zones layer must exist first because it is told about the new terrain. This is why kind
    // 3 stands before kind 2 in the client and edit lists.
    ASSERT(map->zones);
    MapLayers()->ZnSetTerrain(map->zones, map->terrain);
}
// Loads terrain only for the client type. Any other type ends in false, which MapDataLoad logs as
// a corrupt chunk. On success the zones are linked to the terrain, as in TerrainCreate.
bool TerrainLoad(uint32_t stage, const char16_t*, uint32_t type, uint32_t, uint32_t bytes, const void* data,
                 const char16_t* dependencies, MsProgress* progress, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->terrain);
    if (type == MAP_TYPE_SERVER)
        AssertFailed("Clients cannot create server maps", __FILE__, __LINE__);
    if (type != MAP_TYPE_CLIENT)
        return false;
    map->terrain =
        MapLayers()->TrnCreate(&map->params, map->params.flags, bytes, data, dependencies, progress);
    if (!map->terrain)
        return false;
    ASSERT(map->zones);
    MapLayers()->ZnSetTerrain(map->zones, map->terrain);
    return true;
}
// Writes the bloated terrain to target, then builds a live terrain from that output and keeps it
// in state for PathConvert. For other target stages it returns true with target empty, which makes
// MapDataConvert copy the source bytes unchanged; the other converters use the same convention.
bool TerrainConvert(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data,
                    const char16_t* dependencies, MapConvState* state, MsProgress* progress,
                    TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_CLIENT_EDIT)
        AssertFailed("Clients cannot bloat server maps", __FILE__, __LINE__);
    CMapLayers* layers = MapLayers();
    // Bloating and building each take half of this chunk's share of the progress. Each Begin is
    // closed before the result is tested, so a failure leaves the progress nesting balanced.
    progress->Begin(0.5f);
    const bool bloated = layers->TrnBloat(&state->params, bytes, data, progress, target);
    progress->End();
    if (!bloated)
        return false;
    progress->Begin(0.5f);
    // Reads target rather than data, because the terrain is created from the bloated form.
    // state->params must already be filled, which ParamsConvert does earlier in the list.
    state->terrain = layers->TrnCreate(&state->params, state->params.flags, target->Count(), target->Ptr(),
                                       dependencies, progress);
    progress->End();
    // The zones come earlier in every list; a source without them cannot hold ground cover.
    if (!state->terrain || !state->zones)
        return false;
    // A terrain stored in state is released at the end of MapDataConvert, whether the conversion
    // succeeded or not, so the failing return above does not have to destroy it.
    layers->ZnSetTerrain(state->zones, state->terrain);
    return true;
}

// ---- Zones ----
void ZonesCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->zones);
    map->zones = MapLayers()->ZnCreate(&map->params, map->params.flags);
    ASSERT(map->zones);
}
bool ZonesLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->zones);
    map->zones = MapLayers()->ZnLoad(&map->params, map->params.flags, bytes, data, dependencies);
    return map->zones != nullptr;
}
// Keeps a live zones layer in state besides writing the bloated bytes: TerrainConvert cannot
// finish without it, and PathConvert and SightConvert pass it on.
bool ZonesConvert(uint32_t targetStage, uint32_t, uint32_t bytes, const void* data,
                  const char16_t* dependencies, MapConvState* state, MsProgress*, TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    CMapLayers* layers = MapLayers();
    if (!layers->ZnBloat(&state->params, state->params.flags, bytes, data, target))
        return false;
    state->zones =
        layers->ZnLoad(&state->params, state->params.flags, target->Count(), target->Ptr(), dependencies);
    return state->zones != nullptr;
}

// ---- Props ----
void PropsCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->props);
    map->props = MapLayers()->PropsCreate(&map->params);
    ASSERT(map->props);
}
bool PropsLoad(uint32_t stage, const char16_t*, uint32_t type, uint32_t, uint32_t bytes, const void* data,
               const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->props);
    if (type != MAP_TYPE_CLIENT)
        AssertFailed("Only clients can bloat client maps", __FILE__, __LINE__);
    map->props = MapLayers()->PropsImport(&map->params, bytes, data, dependencies, 0);
    return map->props != nullptr;
}
// Bloats the props and then imports them from the bloated output into state, since PathConvert and
// SightConvert both refuse to run without props. The bloating takes 0.9 of the progress share and
// the import 0.1.
bool PropsConvert(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data,
                  const char16_t* dependencies, MapConvState* state, MsProgress* progress,
                  TArray<uint8_t>* target) {
    if (type == MAP_TYPE_SERVER && targetStage == MAP_STAGE_BLOAT)
        AssertFailed("Only servers can bloat server maps", __FILE__, __LINE__);
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    CMapLayers* layers = MapLayers();
    progress->Begin(0.9f);
    const bool bloated = layers->PropsBloat(bytes, data, dependencies, progress, target);
    progress->End();
    if (!bloated)
        return false;
    progress->Begin(0.1f);
    state->props = layers->PropsImport(&state->params, target->Count(), target->Ptr(), dependencies, 1);
    progress->End();
    return state->props != nullptr;
}

// ---- Water ----
void WaterCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->water);
    map->water = MapLayers()->MapWaterCreate();
    ASSERT(map->water);
}
bool WaterLoad(uint32_t, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t* dependencies, MsProgress*, CMap* map) {
    ASSERT(!map->water);
    map->water = MapLayers()->MapWaterLoad(bytes, data, dependencies);
    return map->water != nullptr;
}

// ---- Mission ----
void MissionCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    MapMissionCreate(&map->mission);
}
// Mission data is filled in place inside the CMap rather than allocated as a separate layer, so
// this kind has no free function in s_chunkInfo.
bool MissionLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                 const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    return MapMissionLoad(&map->mission, bytes, data);
}

// ---- Path ----
void PathCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->path);
    map->path = MapLayers()->PathCreate(map->params.guid, Vec2{0.0f, 0.0f});
    ASSERT(map->path);
}
// The path map is made with the guid from the map parameters, so the parameters chunk has to be
// read before this one.
bool PathLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
              const char16_t*, MsProgress* progress, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->path);
    map->path = MapLayers()->PathLoad(map->params.guid, bytes, data, progress);
    return map->path != nullptr;
}
// Builds the bloated path chunk from the source bytes plus the live layers that earlier converters
// left in state. Nothing is kept in state here, since no later converter reads a path map.
bool PathConvert(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                 MapConvState* state, MsProgress* progress, TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        AssertFailed("Only servers can bloat server maps", __FILE__, __LINE__);
    // Terrain and props are required, and a source that has a path chunk but lacks either of them
    // fails as corrupt. Zones and collision are passed on untested, so the call may receive null
    // for them.
    if (!state->terrain || !state->props)
        return false;
    return MapLayers()->PathBloat(MapParamsVersion(state->params), &state->params, state->params.flags, bytes,
                                  data, state->terrain, state->props, state->zones, state->collision,
                                  progress, target);
}

// ---- Environment ----
void EnvironmentCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->environment);
    // Terrain has to be in place before the environment, although only the map rectangle is passed
    // on here.
    ASSERT(map->terrain);
    map->environment = MapLayers()->EnvCreate(map->params.rect);
    ASSERT(map->environment);
}
// Takes the terrain and water already held by the map, which is why kinds 2 and 6 come before kind
// 9 in the lists. The pointers are passed as they stand, without a check here. The finished
// environment is then handed to the zones, which must exist by then.
bool EnvironmentLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                     const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->environment);
    map->environment =
        MapLayers()->EnvLoad(map->params.rect, bytes, data, dependencies, map->terrain, map->water);
    if (!map->environment)
        return false;
    ASSERT(map->zones);
    MapLayers()->ZnSetEnvironment(map->zones, map->environment);
    return true;
}

// ---- Locations ----
void LocationsCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->locations);
    map->locations = LocCreate();
    ASSERT(map->locations);
}
void LocationsFree(uint32_t stage, CMap* map) {
    RequireBloated(stage);
    if (map->locations)
        LocFree(map->locations);
    map->locations = nullptr;
}
bool LocationsLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                   const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->locations);
    map->locations = LocLoad(bytes, data);
    return map->locations != nullptr;
}
bool LocationsConvert(uint32_t targetStage, uint32_t type, uint32_t, const void*, const char16_t*,
                      MapConvState*, MsProgress*, TArray<uint8_t>*) {
    if (targetStage == MAP_STAGE_BLOAT && type == MAP_TYPE_SERVER)
        AssertFailed("Only servers can bloat server maps", __FILE__, __LINE__);
    // Returning true with an empty target is what triggers the copy in MapDataConvert.
    return true;  // the chunk is the same in every stage: copied
}

// ---- Map parameters ----
void ParamsCreate(const Vec2& dims, uint32_t, uint32_t, MsProgress*, CMap* map) {
    MapParamsCreate(&map->params, dims);
}
bool ParamsLoad(uint32_t, const char16_t* filename, uint32_t, uint32_t, uint32_t bytes, const void* data,
                const char16_t*, MsProgress*, CMap* map) {
    return MapParamsLoad(&map->params, filename, bytes, data);
}
// Copies the parameters unchanged and also parses them into state, because the terrain, zones,
// props, path and sight converters all read state->params. The kind is second in each list for
// that reason. When the target is not bloated, state->params is left alone, and the other
// converters return before they would need it.
bool ParamsConvert(uint32_t targetStage, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                   MapConvState* state, MsProgress*, TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    target->Append(static_cast<const uint8_t*>(data), bytes);
    // No file name reaches a converter, so a fixed text is passed as the name.
    return MapParamsLoad(&state->params, u"FILT", bytes, data);
}

// ---- Collision ----
void CollisionCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->collision);
    map->collision = CollCreate();
}
void CollisionFree(uint32_t, CMap* map) {
    CollFree(map->collision);
    map->collision = nullptr;
}
// Gives the map a fresh collision object and ignores the chunk's bytes, so a collision chunk
// cannot make a load fail here.
bool CollisionLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t, const void*,
                   const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->collision);
    // A loaded map keeps no outlines: only the path-map build reads them.
    map->collision = CollCreate();
    return true;
}
// The outlines are parsed into state here, unlike in CollisionLoad, because PathConvert passes
// them to the path build. The chunk itself is copied byte for byte.
bool CollisionConvert(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                      MapConvState* state, MsProgress*, TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_CLIENT_EDIT)
        AssertFailed("Cannot bloat server collision data", __FILE__, __LINE__);
    target->Append(static_cast<const uint8_t*>(data), bytes);
    state->collision = CollParse(bytes, data);
    return state->collision != nullptr;
}

// ---- Light ----
void LightCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->light);
    map->light = MapLightCreate();
}
void LightFree(uint32_t, CMap* map) {
    if (map->light)
        MapLightFree(map->light);
    map->light = nullptr;
}
// Creates the light object first and fills it afterwards, so a failed read leaves an object that
// has to be cleaned up.
bool LightLoad(uint32_t, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t*, MsProgress*, CMap* map) {
    ASSERT(!map->light);
    map->light = MapLightCreate();
    if (MapLightLoad(map->light, bytes, data))
        return true;
    // MapDataLoad frees only the entries before the failing one. A load function that returns
    // false must therefore leave nothing behind in the map, or it would leak when the map is
    // deleted.
    MapLightFree(map->light);
    map->light = nullptr;
    return false;
}

// ---- Shore ----
void ShoreCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->shore);
    map->shore = MapLayers()->ShrCreate(&map->params);
    ASSERT(map->shore);
}
bool ShoreLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->shore);
    map->shore = MapLayers()->ShrLoad(&map->params, bytes, data, dependencies);
    return map->shore != nullptr;
}

// ---- Sight ----
void SightCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->sight);
    map->sight = MapLayers()->StCreate(map->params.guid, &map->params);
    ASSERT(map->sight);
}
bool SightLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->sight);
    map->sight = MapLayers()->StLoad(map->params.guid, &map->params, bytes, data);
    return map->sight != nullptr;
}
// Needs live props from PropsConvert and passes the zones on untested. Terrain and collision play
// no part here, so only a source without props fails early.
bool SightConvert(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                  MapConvState* state, MsProgress* progress, TArray<uint8_t>* target) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        AssertFailed("Only servers can bloat server maps", __FILE__, __LINE__);
    if (!state->props)
        return false;
    return MapLayers()->StBloat(&state->params, state->params.flags, bytes, data, state->props, state->zones,
                                progress, target);
}

// ---- Ambient sound ----
void SoundCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->sound);
    // The sound layer is built on the environment, so kind 9 has to come before kind 18 in any
    // list that holds both.
    ASSERT(map->environment);
    map->sound = MapLayers()->MapSoundCreate(&map->params, map->environment);
    ASSERT(map->sound);
}
bool SoundLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
               const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->sound);
    map->sound = MapLayers()->MapSoundLoad(&map->params, bytes, data, dependencies);
    return map->sound != nullptr;
}

// ---- Cube maps ----
void CubeMapCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->cubeMap);
    map->cubeMap = MapLayers()->CubeMapCreate();
    ASSERT(map->cubeMap);
}
bool CubeMapLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                 const char16_t* dependencies, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->cubeMap);
    map->cubeMap = MapLayers()->CubeMapLoad(bytes, data, dependencies);
    return map->cubeMap != nullptr;
}

// ---- Visibility heights ----
void VisDataCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap*) {}
// The field may well be null on a healthy map: VisDataCreate makes nothing, and VisDataLoad
// accepts data that does not read.
void VisDataFree(uint32_t stage, CMap* map) {
    RequireBloated(stage);
    if (map->visData)
        MapVisDataFree(map->visData);
    map->visData = nullptr;
}
bool VisDataLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                 const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->visData);
    // Optional data: a chunk that does not read leaves the map without it.
    map->visData = MapVisDataRead(&map->params, bytes, data);
    // True even when the read gave null, so the map load goes on; code that uses visData has to
    // allow for null.
    return true;
}

// ---- Occluders ----
void OccludersCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->occluders);
    map->occluders = MapLayers()->OccludersCreate();
    ASSERT(map->occluders);
}
bool OccludersLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                   const char16_t*, MsProgress* progress, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->occluders);
    map->occluders = MapLayers()->OccludersLoad(bytes, data, progress);
    return map->occluders != nullptr;
}

// ---- Outside path library ----
void PathEngineCreate(const Vec2&, uint32_t, uint32_t, MsProgress*, CMap* map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PeCreate();
}
void PathEngineFree(uint32_t stage, CMap* map) {
    RequireBloated(stage);
    PeFree(map->pathEngine);
    map->pathEngine = nullptr;
}
bool PathEngineLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t, uint32_t bytes, const void* data,
                    const char16_t*, MsProgress*, CMap* map) {
    RequireBloated(stage);
    ASSERT(!map->pathEngine);
    map->pathEngine = PeLoad(bytes, data);
    return map->pathEngine != nullptr;
}
// Converts nothing and reports success, which leaves the target empty and so has the chunk copied.
// The effect in MapDataConvert is the same as having no convert function at all.
bool CopyConvert(uint32_t, uint32_t, uint32_t, const void*, const char16_t*, MapConvState*, MsProgress*,
                 TArray<uint8_t>*) {
    return true;
}

// The position in this table is the chunk kind used in the lists below and in the low bits of
// chunk ids, so entries cannot be moved or removed; unused kinds keep a row. The columns are
// create, free, load, convert and name. A null create makes the chunk mandatory for any list that
// names it, a null free means there is nothing to release, and a null convert means the chunk is
// copied as it is.
const MapChunkInfo s_chunkInfo[MAP_CHUNK_KINDS] = {
    {nullptr, nullptr, HeaderLoad, nullptr, "Header"},
    {nullptr, nullptr, nullptr, nullptr, "Editor (old)"},
    {TerrainCreate, FreeLayer<CTerrain, &CMap::terrain, &CMapLayers::TrnDestroy, true>, TerrainLoad,
     TerrainConvert, "Terrain"},
    {ZonesCreate, FreeLayer<CZones, &CMap::zones, &CMapLayers::ZnDestroy, false>, ZonesLoad, ZonesConvert,
     "Zones"},
    {PropsCreate, FreeLayer<CProps, &CMap::props, &CMapLayers::PropsDestroy, false>, PropsLoad, PropsConvert,
     "Props"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (1)"},
    {WaterCreate, FreeLayer<CMapWater, &CMap::water, &CMapLayers::MapWaterFree, true>, WaterLoad, nullptr,
     "Water"},
    {MissionCreate, nullptr, MissionLoad, nullptr, "Mission"},
    {PathCreate, FreeLayer<PathMap, &CMap::path, &CMapLayers::PathDestroy, true>, PathLoad, PathConvert,
     "Path"},
    {EnvironmentCreate, FreeLayer<CEnvironment, &CMap::environment, &CMapLayers::EnvDestroy, false>,
     EnvironmentLoad, nullptr, "Environment"},
    {LocationsCreate, LocationsFree, LocationsLoad, LocationsConvert, "Locations"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (2)"},
    {ParamsCreate, nullptr, ParamsLoad, ParamsConvert, "Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, "Editor"},
    {CollisionCreate, CollisionFree, CollisionLoad, CollisionConvert, "Collision"},
    {LightCreate, LightFree, LightLoad, nullptr, "Light"},
    {ShoreCreate, FreeLayer<CShore, &CMap::shore, &CMapLayers::ShrDestroy, true>, ShoreLoad, nullptr,
     "Shore"},
    {SightCreate, FreeLayer<CSight, &CMap::sight, &CMapLayers::StDestroy, true>, SightLoad, SightConvert,
     "Sight"},
    {SoundCreate, FreeLayer<CMapSoundLayer, &CMap::sound, &CMapLayers::MapSoundDestroy, false>, SoundLoad,
     nullptr, "Sound"},
    {CubeMapCreate, FreeLayer<CCubeMap, &CMap::cubeMap, &CMapLayers::CubeMapDestroy, false>, CubeMapLoad,
     nullptr, "CubeMap"},
    {VisDataCreate, VisDataFree, VisDataLoad, nullptr, "VisData"},
    {OccludersCreate, FreeLayer<COccluders, &CMap::occluders, &CMapLayers::OccludersDestroy, false>,
     OccludersLoad, nullptr, "Occluders"},
    {PathEngineCreate, PathEngineFree, PathEngineLoad, CopyConvert, "PathEngine"},
};

// The order is a dependency order, not a numeric one. Parameters (12) follow the header because
// nearly every layer reads them; zones (3) precede terrain (2); terrain and water (6) precede the
// environment (9); the environment precedes sound (18). For conversion, props (4), zones,
// collision (14) and terrain must all come before path (8), and props and zones before sight (17).
constexpr MapChunkEntry s_clientChunks[] = {{0, 0},  {12, 0}, {4, 0},  {3, 0},  {14, 0}, {19, 0}, {2, 0},
                                            {7, 0},  {6, 0},  {8, 0},  {9, 0},  {10, 0}, {15, 0}, {16, 0},
                                            {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}};
// The client order with kind 1 added after the parameters and kind 13 at the end. Neither has a
// create function, so converting a map of an edit type fails when the source lacks either chunk.
constexpr MapChunkEntry s_editChunks[] = {{0, 0},  {12, 0}, {1, 0},  {4, 0},  {3, 0},  {14, 0}, {19, 0},
                                          {2, 0},  {7, 0},  {6, 0},  {8, 0},  {9, 0},  {10, 0}, {15, 0},
                                          {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}, {13, 0}};
// The second number holds flags. Bit 0, set here for props and terrain, makes MapDataConvert skip
// the dependency chunk of that kind, so no names are passed to the converter or written out.
// MapDataLoad does not look at it.
constexpr MapChunkEntry s_serverChunks[] = {{0, 0}, {12, 0}, {4, 1},  {2, 1}, {7, 0},
                                            {8, 0}, {10, 0}, {17, 0}, {22, 0}};

// Indexed by map type. Each row gives the number of entries, the list, the stage whose chunks are
// loaded, and the container type used when converting. Two types share the edit list but differ in
// stage.
const MapTypeChunks s_typeChunks[MAP_TYPES] = {
    {arrsize(s_clientChunks), s_clientChunks, MAP_STAGE_BLOAT, 3},
    {arrsize(s_editChunks), s_editChunks, MAP_STAGE_RAW, 1},
    {arrsize(s_serverChunks), s_serverChunks, MAP_STAGE_BLOAT, 1},
    {arrsize(s_editChunks), s_editChunks, MAP_STAGE_BLOAT, 1},
};

// Looks at the container type in the raw bytes before the container is opened. The values 1 and 3
// are accepted for every map type, and they are the two that s_typeChunks gives to new containers.
bool ContainerTypeOk(const char16_t* filename, uint32_t bytes, const void* data) {
    const uint32_t riffType = RiffGetType(bytes, data);
    if (riffType == 1 || riffType == 3)
        return true;
    char display[1024];
    MapDisplayName(filename, display, sizeof(display));
    LogMsg(LOG_ERROR, "Map '%s' is not a valid riff type", display);
    return false;
}

// Reads a dependency list chunk into names (terminated by an empty name); false when the chunk is
// present but does not read. *present tells whether there was one.
bool ReadDependencies(HRiff riff, uint32_t kind, uint32_t stage, TArray<char16_t>* names, bool* present) {
    names->Clear();
    *present = false;
    const uint32_t id = MapChunkMakeId(kind, stage, MAP_CHUNK_TYPE_DEPENDENCIES);
    uint32_t bytes = 0;
    const void* data = RiffChunkRead(riff, id, &bytes);
    // Having no dependency chunk is normal: the result is true, with names empty and *present
    // false.
    if (!data)
        return true;
    const bool ok = MapPathRead(bytes, data, names);
    // The chunk is released before the result is tested, so both outcomes give it back.
    RiffChunkRelease(riff, id);
    if (!ok)
        return false;
    *present = names->Count() != 0;
    // Added after *present is decided. A chunk that held no names therefore counts as absent, even
    // though names then contains this one element. The extra 0 forms the empty name at which
    // MapDataConvert stops walking the list.
    names->Add(0);
    return true;
}

}  // namespace MapDataDetail

CMap::CMap() = default;
// Layer fields such as terrain and path are plain pointers, and this destructor does not release
// what they point to. A map has to go through MapDataFree, which frees the layers before the
// delete.
CMap::~CMap() = default;

// Packs kind, stage and chunk type into one id: the kind in the low bits, the stage in the top
// four, and one flag for dependency lists. Kind 2 at stage 2 gives 0x20000002 for its data, and
// the same value with MAP_CHUNK_DEPENDENCIES set for its names.
uint32_t MapChunkMakeId(uint32_t baseId, uint32_t stage, uint32_t chunkType) {
    ASSERT(baseId < (1 << MAP_CHUNK_TYPE_SHIFT));
    // The stage is shifted left by 28, so a value of 16 or more would lose bits off the top of the
    // 32-bit id and could match another chunk's id.
    ASSERT(stage < 16);
    return baseId | stage << 28 | (chunkType ? MAP_CHUNK_DEPENDENCIES : 0);
}

const MapChunkInfo& MapGetChunkInfo(uint32_t id) {
    ASSERT(id < MAP_CHUNK_KINDS);
    return MapDataDetail::s_chunkInfo[id];
}

const MapTypeChunks& MapGetTypeChunks(uint32_t type) {
    ASSERT(type < MAP_TYPES);
    return MapDataDetail::s_typeChunks[type];
}

// Writes one line that names the map and the chunk. For stage 2 and type 0 of the terrain kind
// with the word "corrupt" it ends in: corrupt chunk 'Terrain Bloated Data'.
void MapDataLog(int32_t severity, const char16_t* filename, const char* word, const char* chunkName,
                uint32_t stage, uint32_t chunkType) {
    using namespace MapDataDetail;
    const uint32_t mapStage = stage;
    ASSERT(mapStage < arrsize(s_stageText));
    ASSERT(chunkType < arrsize(s_typeText));
    char display[1024];
    MapDisplayName(filename, display, sizeof(display));
    LogMsg(severity, "Map '%s' %s chunk '%s %s %s'", display, word, chunkName, s_stageText[stage],
           s_typeText[chunkType]);
}

// Makes a new map of the given size by calling each create function in list order. Kinds without
// one, such as the header, are skipped and are no error here, unlike in MapDataLoad. The caller
// owns the result and releases it with MapDataFree.
CMap* MapDataCreate(uint32_t type, const Vec2& dims, MsProgress* progress) {
    using namespace MapDataDetail;
    ASSERT(type < MAP_TYPES);
    const MapTypeChunks& list = s_typeChunks[type];
    CMap* map = new CMap;
    // Kept so that MapDataFree can find the same list again and undo the layers in the opposite
    // order.
    map->type = int32_t(type);
    // Every entry gets an equal share of the progress whatever its real cost: the client list has
    // 19 entries, so each counts for 1/19, about 5 percent.
    const float cost = 1.0f / float(list.count);
    for (const MapChunkEntry* ptr = list.chunks; ptr < list.chunks + list.count; ++ptr) {
        ASSERT(ptr->id < arrsize(s_chunkInfo));
        progress->Begin(cost);
        if (s_chunkInfo[ptr->id].create)
            s_chunkInfo[ptr->id].create(dims, type, list.stage, progress, map);
        progress->End();
    }
    return map;
}

// Reads a whole map from a container in memory and returns null on any failure, with everything
// built so far released. On success the caller owns the map and must end it with MapDataFree. The
// reserved value is passed to each load function, and none of those in this file reads it.
CMap* MapDataLoad(uint32_t type, const char16_t* filename, uint32_t reserved, uint32_t dataBytes,
                  const void* data, MsProgress* progress) {
    using namespace MapDataDetail;
    ASSERT(type < MAP_TYPES);
    ASSERT(filename);
    ASSERT(dataBytes);
    ASSERT(data);
    if (!ContainerTypeOk(filename, dataBytes, data))
        return nullptr;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, dataBytes, data);
    if (!riff)
        return nullptr;
    const MapTypeChunks& list = s_typeChunks[type];
    CMap* map = new CMap;
    map->type = int32_t(type);
    TArray<char16_t> names(4096);
    const float cost = 1.0f / float(list.count);
    // Stays null while all goes well; a non-null word both marks the failure and supplies the text
    // for the log line.
    const char* word = nullptr;
    uint32_t chunkType = 0;
    // Declared outside the loop because the cleanup needs it: after a break it still points at the
    // entry that failed.
    const MapChunkEntry* ptr = list.chunks;
    for (; ptr < list.chunks + list.count; ++ptr) {
        ASSERT(ptr->id < arrsize(s_chunkInfo));
        const MapChunkInfo& info = s_chunkInfo[ptr->id];
        // Kinds 1 and 13 have no load function, so map types that use the edit list do not meet
        // this condition.
        ASSERT(info.load);
        progress->Begin(cost);
        bool hasNames = false;
        if (!ReadDependencies(riff, ptr->id, list.stage, &names, &hasNames)) {
            word = "corrupt";
            chunkType = MAP_CHUNK_TYPE_DEPENDENCIES;
            break;
        }
        const uint32_t id = MapChunkMakeId(ptr->id, list.stage, MAP_CHUNK_TYPE_DATA);
        uint32_t bytes = 0;
        const void* chunk = RiffChunkRead(riff, id, &bytes);
        // A kind counts as absent only when it has neither data nor names. With names alone, the
        // load function is still called, with a null pointer and 0 bytes.
        if (!chunk && !hasNames) {
            // An absent chunk is an error only for kinds without a create function; the others get
            // a default layer instead. VisData relies on this: its create does nothing, but its
            // presence in the table makes the chunk optional.
            if (!info.create) {
                word = "missing";
                chunkType = MAP_CHUNK_TYPE_DATA;
                break;
            }
            const Rect& r = map->params.rect;
            // The size comes from the parameters loaded earlier in the list: a rectangle from x
            // -1000 to 1000 and y 0 to 3000 gives 2000 by 3000.
            info.create(Vec2{r.x1 - r.x0, r.y1 - r.y0}, type, list.stage, progress, map);
        } else {
            const bool loaded = info.load(list.stage, filename, type, reserved, chunk ? bytes : 0, chunk,
                                          hasNames ? names.Ptr() : nullptr, progress, map);
            // Released straight after the load call, whether it worked or not, so the pointer
            // given to a load function must be treated as valid only during that call.
            if (chunk)
                RiffChunkRelease(riff, id);
            if (!loaded) {
                word = "corrupt";
                chunkType = MAP_CHUNK_TYPE_DATA;
                break;
            }
        }
        progress->End();
    }

    if (word) {
        // A break leaves the loop before its own End, so this one closes the Begin of the failing
        // entry.
        progress->End();
        MapDataLog(LOG_ERROR, filename, word, s_chunkInfo[ptr->id].name, list.stage, chunkType);
        // Starts one before the failing entry, because the comparison uses the old pointer and the
        // decrement follows: a failure at index 5 frees 4, 3, 2, 1 and 0. Going backward releases
        // a layer before the ones it was built on.
        for (const MapChunkEntry* done = ptr; done-- > list.chunks;) {
            if (s_chunkInfo[done->id].free)
                s_chunkInfo[done->id].free(list.stage, map);
        }
        delete map;
        map = nullptr;
    }
    RiffClose(riff);
    // The quality is a setting of the model code rather than of the map, and it is touched only
    // when the load succeeded. Parameter version 3 or later selects 1, version 2 selects 0;
    // MapDataFree puts it back to 0.
    if (map)
        MapLayers()->ModelSetMaterialQuality(MapParamsVersion(map->params) >= 3 ? 1 : 0);
    return map;
}

// Rewrites a map container from one stage to the next without building a CMap. Live layers needed
// by later converters are held in a local MapConvState and destroyed before returning. The result
// goes to buffer only on success; the return value tells which case it was.
bool MapDataConvert(const char16_t* filename, uint32_t dataBytes, const void* data, uint32_t mapType,
                    uint32_t mapStage, MsProgress* progress, TArray<uint8_t>* buffer,
                    MapNameMapper nameMapper, void* mapperArg) {
    using namespace MapDataDetail;
    ASSERT(filename);
    ASSERT(dataBytes);
    ASSERT(data);
    ASSERT(mapType < MAP_TYPES);
    ASSERT(mapStage < MAP_STAGES);
    // Maps of this edit type exist only in the raw stage, so no other target is accepted for them.
    ASSERT(mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW);
    ASSERT(buffer);
    buffer->SetChunk(0x20000);
    if (!ContainerTypeOk(filename, dataBytes, data))
        return false;
    HRiff srcRiff = RiffOpen(RIFF_OPEN_KEEP_DATA, dataBytes, data);
    if (!srcRiff)
        return false;
    const MapTypeChunks& list = s_typeChunks[mapType];
    // Each call moves a map by a single stage: target 2 reads chunks of stage 1, and target 1
    // reads stage 0. Target 0 also reads stage 0, which rewrites raw data as raw.
    const uint32_t sourceStage = mapStage ? mapStage - 1 : 0;
    HRiff dstRiff = RiffCreate(list.containerType);
    ASSERT(dstRiff);
    TArray<char16_t> names(128);
    TArray<char16_t> mapped(128);
    MapConvState state;
    const float cost = 1.0f / float(list.count);
    const char* word = nullptr;
    uint32_t chunkType = 0;
    const MapChunkEntry* ptr = list.chunks;
    for (; ptr < list.chunks + list.count; ++ptr) {
        ASSERT(ptr->id < arrsize(s_chunkInfo));
        const MapChunkInfo& info = s_chunkInfo[ptr->id];
        progress->Begin(cost);
        bool hasNames = false;
        // Cleared here because entries with flag bit 0 skip ReadDependencies, which would
        // otherwise do it; without this the previous kind's names would remain in the array.
        names.Clear();
        if (!(ptr->flags & 1) && !ReadDependencies(srcRiff, ptr->id, sourceStage, &names, &hasNames)) {
            word = "corrupt";
            chunkType = MAP_CHUNK_TYPE_DEPENDENCIES;
            break;
        }
        const uint32_t srcId = MapChunkMakeId(ptr->id, sourceStage, MAP_CHUNK_TYPE_DATA);
        uint32_t bytes = 0;
        const void* chunk = RiffChunkRead(srcRiff, srcId, &bytes);
        if (!chunk && !hasNames) {
            // An absent optional chunk is simply left out of the new container, and MapDataLoad
            // makes a default layer for it later. No live layer reaches state either, so a path or
            // sight chunk that depends on it can still fail.
            if (!info.create) {
                word = "missing";
                chunkType = MAP_CHUNK_TYPE_DATA;
                break;
            }
            // The continue skips the End at the bottom of the loop, so the share is closed here.
            progress->End();
            continue;
        }
        const uint32_t dstId = MapChunkMakeId(ptr->id, mapStage, MAP_CHUNK_TYPE_DATA);
        TArray<uint8_t>* dstBuffer = RiffChunkWriteBegin(dstRiff, dstId);
        ASSERT(dstBuffer);
        dstBuffer->SetChunk(0x20000);
        bool converted = true;
        if (info.convert)
            converted = info.convert(mapStage, mapType, chunk ? bytes : 0, chunk,
                                     hasNames ? names.Ptr() : nullptr, &state, progress, dstBuffer);
        // An empty target after a successful convert means "unchanged", so the source bytes are
        // copied. This covers kinds without a convert function and converters that return early.
        // It also means a converter cannot ask for an empty chunk while source data exists.
        if (converted && !dstBuffer->Count() && chunk)
            dstBuffer->Append(static_cast<const uint8_t*>(chunk), bytes);
        if (chunk)
            RiffChunkRelease(srcRiff, srcId);
        // The chunk is closed before the result is checked, so a failed conversion does not leave
        // a write open on dstRiff.
        RiffChunkWriteEnd(dstRiff, dstId);
        if (!converted) {
            word = "corrupt";
            chunkType = MAP_CHUNK_TYPE_DATA;
            break;
        }
        if (hasNames) {
            const char16_t* list16 = names.Ptr();
            // Without a mapper the names are written out just as they were read.
            if (nameMapper) {
                mapped.Clear();
                // Walks names stored back to back, each ended by 0, with an empty name closing the
                // list. For "ab", "c" and the empty name, the mapper is called twice.
                for (const char16_t* name = names.Ptr(); *name;) {
                    char16_t nameBuffer[260];
                    // The mapper may fill nameBuffer or return a pointer of its own; only the
                    // returned text is used. It has to be non-null and end in 0.
                    const char16_t* dst = nameMapper(name, 260, nameBuffer, mapperArg);
                    ASSERT(dst);
                    uint32_t length = 0;
                    while (dst[length])
                        ++length;
                    // The length plus one takes the terminator along, so the mapped names stay
                    // separate.
                    mapped.Append(dst, length + 1);
                    while (*name)
                        ++name;
                    // Steps over the terminator to the first character of the next name, or to the
                    // 0 that ends the loop.
                    ++name;
                }
                // Restores the closing empty name, which the loop above stops at and does not
                // copy.
                mapped.Add(0);
                list16 = mapped.Ptr();
            }
            const uint32_t depId = MapChunkMakeId(ptr->id, mapStage, MAP_CHUNK_TYPE_DEPENDENCIES);
            TArray<uint8_t>* depBuffer = RiffChunkWriteBegin(dstRiff, depId);
            MapPathWrite(list16, depBuffer);
            RiffChunkWriteEnd(dstRiff, depId);
        }
        progress->End();
    }

    if (word) {
        progress->End();
        // The source stage is logged, since the chunk that was absent or did not convert is the
        // one that was read.
        MapDataLog(LOG_ERROR, filename, word, s_chunkInfo[ptr->id].name, sourceStage, chunkType);
    }
    CMapLayers* layers = MapLayers();
    // Success and failure both pass through here, because the live layers serve only the
    // conversion itself. Each may be null, either because its chunk was absent or because the
    // target stage needed no layers.
    if (state.terrain)
        layers->TrnDestroy(state.terrain);
    if (state.props)
        layers->PropsDestroy(state.props);
    if (state.zones)
        layers->ZnDestroy(state.zones);
    CollFree(state.collision);
    // After a failure the new container holds only part of the chunks, so it is dropped without
    // being saved.
    if (!word)
        RiffSave(dstRiff, buffer);
    RiffClose(dstRiff);
    RiffClose(srcRiff);
    return !word;
}

// Releases a map from MapDataCreate or MapDataLoad. The map must not be null, and its type must be
// unchanged since it was made, as it selects the list to walk.
void MapDataFree(CMap* map) {
    using namespace MapDataDetail;
    ASSERT(map);
    MapLayers()->ModelSetMaterialQuality(0);
    const MapTypeChunks& list = s_typeChunks[map->type];
    // Runs from the last entry to the first, so that sound goes before the environment and terrain
    // before the zones that were told about it.
    for (const MapChunkEntry* ptr = list.chunks + list.count; ptr-- > list.chunks;) {
        // The header, mission and parameters have no free function: the header leaves nothing in
        // the map, and the other two live inside the CMap and go with the delete below.
        if (s_chunkInfo[ptr->id].free)
            s_chunkInfo[ptr->id].free(list.stage, map);
    }
    delete map;
}
