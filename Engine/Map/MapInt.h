// The map core's own records and chunk readers, shared by its files and tests.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Services/MsRead.h"

#include <cstdint>

// ---- Map parameters ----
// World units along a map chunk; map dimensions are whole multiples of it.
constexpr uint32_t CHUNK_DIMS = 3072;
constexpr uint32_t MAP_PARAMS_SIGNATURE = 0x5943EEEF;
constexpr uint8_t MAP_PARAMS_FORMAT = 2;
constexpr uint32_t MAP_PARAMS_RECORD_BYTES = 36;
constexpr uint32_t MAP_PARAMS_DEFAULT_FLAGS = 0x03000020;
constexpr uint32_t MAP_PARAMS_FLAG_V3 = 0x20;
// A side this long rounds to 256 cells of the 1536-unit partitions the layers make over the map.
constexpr float MAP_PARAMS_MAX_SIDE = 392448.0f;

struct MapParams {
    Rect rect;
    uint32_t flags;  // bits 24..31: parameter version
    uint32_t guid[4];
};

inline uint32_t MapParamsVersion(const MapParams& params) {
    return params.flags >> 24;
}

// Default parameters for a new map of whole chunks, centred on the origin.
void MapParamsCreate(MapParams* params, const Vec2& dims);
// Reads the chunk; false (params untouched) on a short, foreign or unusable one.
bool MapParamsLoad(MapParams* params, const char16_t* filename, uint32_t bytes, const void* data);

// ---- Mission starts ----
constexpr uint32_t MAP_MISSION_START_TYPES = 3;
constexpr uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
constexpr uint8_t MAP_MISSION_VERSION = 10;

struct MapMissionStart {
    float x, y;
    float angle;  // radians
    uint32_t value;
};

struct MapMission {
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES];
    Vec3 eye = {0, 0, 0};
    Vec3 target = {0, 0, 0};
};

void MapMissionCreate(MapMission* mission);
bool MapMissionLoad(MapMission* mission, uint32_t bytes, const void* data);

// ---- Lights ----
constexpr uint32_t MAP_LIGHT_SIGNATURE = 0x4554494C;  // "LITE"
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

using HGrLight = struct HGrLight__*;

struct MapLightEntry {
    float x, y, z;
    uint8_t color[3];
    float intensity;
    float nearRange, farRange;
};

struct MapLight {
    TArray<MapLightEntry> lights{9};
    TArray<HGrLight> handles{64};
};

MapLight* MapLightCreate();
void MapLightFree(MapLight* light);
bool MapLightLoad(MapLight* light, uint32_t bytes, const void* data);

// ---- Visibility heights ----
constexpr uint32_t MAP_VISDATA_SIGNATURE = 0x44534956;  // "VISD"
constexpr uint32_t MAP_VISDATA_HEADER_BYTES = 16;
constexpr uint32_t MAP_VISDATA_NO_CELL = 0xFFFFFFFF;
constexpr uint32_t MAP_VIS_HEIGHTS = 256;

struct MapVisData {
    uint32_t cellsX = 0, cellsY = 0;
    TArray<uint8_t> heights;
};

// One height entry of the visibility layer: the height, then the layer's own word.
struct MapVisHeight {
    float height;
    uint32_t data;
};

MapVisData* MapVisDataRead(const MapParams* params, uint32_t bytes, const void* data);
void MapVisDataFree(MapVisData* visData);
// Lowers the 256 entries to the cell's stored heights; never reads outside the payload.
void MapVisDataGetHeights(const MapVisData* visData, uint32_t cellX, uint32_t cellY,
                          MapVisHeight heights[256]);

// ---- Dependency lists ----
// In memory a list is zero-terminated names one after another, ended by an empty name.
constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;
constexpr uint8_t MAP_PATH_VERSION = 1;
constexpr uint32_t MAP_PATH_MAX_CHARS = 259;

void MapPathWrite(const char16_t* names, TArray<uint8_t>* buffer);
// Appends each name with its terminator (no closing empty name); a bad name cuts the list back to
// what it held on entry and fails.
bool MapPathRead(uint32_t bytes, const void* data, TArray<char16_t>* names);

// The name of a map file in log lines: an archive file id as "%#08x", else the path (UTF-8).
void MapDisplayName(const char16_t* filename, char* out, uint32_t outChars);
