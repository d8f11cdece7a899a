// The map's water: a flat disc around the origin at the environment's water level, drawn with one
// of five techniques that the parameters ask for and the device allows, with waves, scrolling
// pattern and perturbation textures, cycling noise textures, a reflection pass and a glint.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct CMapWater;
using HGrModel = struct HGrModel__*;
using MapModelList = TArray<HGrModel>;

// What the environment hands to the water every frame. Colours are bytes blue, green, red, alpha.
struct MapWaterParams {
    float level;
    float radius;
    float values[9];
    float dirX, dirY;
    uint32_t color0;
    uint32_t color1;
};

constexpr uint32_t MAP_WATER_NOISE_TEXTURES = 32;
constexpr uint32_t MAP_WATER_TECHNIQUES = 5;
// m_technique while nothing is built.
constexpr uint32_t MAP_WATER_NOTHING = 5;

CMapWater* MapWaterCreate();
// From the water chunk and its noise names (each zero-terminated, the list ended by an empty name
// or by nameChars characters). Never null: a broken chunk keeps low reflection quality.
CMapWater* MapWaterLoad(uint32_t bytes, const void* data, const char16_t* names, uint32_t nameChars);
void MapWaterFree(CMapWater* water);
// An empty or null name selects the generated texture.
void MapWaterSetPatternFile(CMapWater* water, const char16_t* name);
void MapWaterSetPerturbationFile(CMapWater* water, const char16_t* name);
void MapWaterSetReflectQuality(CMapWater* water, uint32_t quality);
// sunColor is three bytes blue, green, red. *flag is 1 when the reflection pass is needed.
void MapWaterUpdate(CMapWater* water, float elapsed, const Vec3& focus, const Vec3& sunDir,
                    const uint8_t sunColor[3], const MapWaterParams& params, uint32_t* flag);
void MapWaterRenderReflection(CMapWater* water, MapModelList* models);
void MapWaterAddRenderModel(CMapWater* water, MapModelList* models);
float MapWaterGetSurface(CMapWater* water);
const MapWaterParams& MapWaterGetDefaultParams();

// The reflection target's size for a screen, a quality (0 low, 1 high) and the device's video
// memory (metric 25): high quality needs at least 0x4000000.
void MapWaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality, uint32_t videoMemory,
                            uint32_t* outWidth, uint32_t* outHeight);
