// The map object and the map file reader and converter: one table of chunk kinds, per-type chunk
// lists, and loading all or nothing.
#pragma once

#include "Engine/Map/Collision/CollApi.h"
#include "Engine/Map/Locations/LocApi.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/PathEngine/PathEngine.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cstdint>

constexpr uint32_t MAP_TYPE_CLIENT = 0;
constexpr uint32_t MAP_TYPE_EDIT = 1;
constexpr uint32_t MAP_TYPE_SERVER = 2;
constexpr uint32_t MAP_TYPE_CLIENT_EDIT = 3;
constexpr uint32_t MAP_TYPES = 4;

enum MapChunkId : uint32_t {
    MAP_CHUNK_HEADER,
    MAP_CHUNK_EDITOR_OLD,
    MAP_CHUNK_TERRAIN,
    MAP_CHUNK_ZONES,
    MAP_CHUNK_PROPS,
    MAP_CHUNK_OBSOLETE_1,
    MAP_CHUNK_WATER,
    MAP_CHUNK_MISSION,
    MAP_CHUNK_PATH,
    MAP_CHUNK_ENVIRONMENT,
    MAP_CHUNK_LOCATIONS,
    MAP_CHUNK_OBSOLETE_2,
    MAP_CHUNK_PARAMS,
    MAP_CHUNK_EDITOR,
    MAP_CHUNK_COLLISION,
    MAP_CHUNK_LIGHT,
    MAP_CHUNK_SHORE,
    MAP_CHUNK_SIGHT,
    MAP_CHUNK_SOUND,
    MAP_CHUNK_CUBEMAP,
    MAP_CHUNK_VISDATA,
    MAP_CHUNK_OCCLUDERS,
    MAP_CHUNK_PATHENGINE,
    MAP_CHUNK_KINDS
};

constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_CHUNK_TYPE_SHIFT = 24;
constexpr uint32_t MAP_CHUNK_DEPENDENCIES = 0x1000000;
constexpr uint32_t MAP_CHUNK_TYPE_DATA = 0;
constexpr uint32_t MAP_CHUNK_TYPE_DEPENDENCIES = 1;

// The id of a chunk kind's data (chunkType 0) or dependency list (1) in a stage.
uint32_t MapChunkMakeId(uint32_t baseId, uint32_t stage, uint32_t chunkType);

struct CMap {
    CMap();
    ~CMap();

    int32_t type = 0;
    MapParams params = {};
    LocData* locations = nullptr;
    MapMission mission;
    PathMap* path = nullptr;
    PeObject* pathEngine = nullptr;
    CProps* props = nullptr;
    CSight* sight = nullptr;
    CTerrain* terrain = nullptr;
    CollData* collision = nullptr;
    int32_t missionId = 0;
    uint32_t frameCount = 0;
    Vec3 eye = {0, 0, 0}, target = {0, 0, 0}, up = {0, 0, 0};
    int32_t inactive = 0;
    uint32_t stateFlags = 0;
    CCubeMap* cubeMap = nullptr;
    int32_t pathOverlayOn = 0;
    CEnvironment* environment = nullptr;
    MapLight* light = nullptr;
    uint32_t renderFlags = 0xFFFFFFFF;
    // 1 while the agents' models are being collected for the frame.
    uint32_t renderPhase = 0;
    MapModelList renderModels{64};
    COccluders* occluders = nullptr;
    CShore* shore = nullptr;
    CMapSoundLayer* sound = nullptr;
    MapVisData* visData = nullptr;
    CMapWater* water = nullptr;
    CZones* zones = nullptr;
};

// Per-conversion state: the target's parameters and the layers later conversions build on.
struct MapConvState {
    MapParams params = {};
    CProps* props = nullptr;
    CZones* zones = nullptr;
    CTerrain* terrain = nullptr;
    CollData* collision = nullptr;
};

// Maps a dependency name for the target file into buffer (chars long); returns the name to use.
using MapNameMapper = const char16_t* (*)(const char16_t* name, uint32_t chars, char16_t* buffer, void* arg);

// Operations of one chunk kind; any may be missing.
struct MapChunkInfo {
    void (*create)(const Vec2& dims, uint32_t type, uint32_t stage, MsProgress* progress, CMap* map);
    void (*free)(uint32_t stage, CMap* map);
    bool (*load)(uint32_t stage, const char16_t* filename, uint32_t type, uint32_t reserved, uint32_t bytes,
                 const void* data, const char16_t* dependencies, MsProgress* progress, CMap* map);
    bool (*convert)(uint32_t targetStage, uint32_t type, uint32_t bytes, const void* data,
                    const char16_t* dependencies, MapConvState* state, MsProgress* progress,
                    TArray<uint8_t>* target);
    const char* name;
};
const MapChunkInfo& MapGetChunkInfo(uint32_t id);

struct MapChunkEntry {
    uint32_t id;
    uint32_t flags;  // bit 0: the conversion does not read the source's dependency list
};
struct MapTypeChunks {
    uint32_t count;
    const MapChunkEntry* chunks;
    uint32_t stage;
    uint32_t containerType;
};
const MapTypeChunks& MapGetTypeChunks(uint32_t type);

CMap* MapDataCreate(uint32_t type, const Vec2& dims, MsProgress* progress);
CMap* MapDataLoad(uint32_t type, const char16_t* filename, uint32_t reserved, uint32_t bytes,
                  const void* data, MsProgress* progress);
bool MapDataConvert(const char16_t* filename, uint32_t bytes, const void* data, uint32_t targetType,
                    uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* outBuffer,
                    MapNameMapper nameMapper, void* mapperArg);
void MapDataFree(CMap* map);
void MapDataLog(int32_t severity, const char16_t* filename, const char* word, const char* chunkName,
                uint32_t stage, uint32_t chunkType);
