// The water object's own state, shared by its module and tests.
#pragma once

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Water/MapWater.h"

#include <cstdint>

struct CMapWater {
    uint32_t constAbsorption = 0, constFresnel = 0, constPattern = 0, constSpecularColor = 0;
    uint32_t allowed[MAP_WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    uint32_t currentColor = 0xc0c0c0c0u;
    float radius = 28072.0f;
    HGrMaterial material[MAP_WATER_NOISE_TEXTURES] = {};
    HGrModel model = nullptr;
    char16_t* noiseNames[MAP_WATER_NOISE_TEXTURES] = {};
    char16_t* patternName = nullptr;
    char16_t* perturbationName = nullptr;
    uint32_t reflectQuality = 0;
    float surface = 0.0f;
    uint32_t technique = MAP_WATER_NOTHING;
    HGrTexture colorTexture = nullptr;
    HGrTexture fresnel = nullptr;
    HGrTexture noise[MAP_WATER_NOISE_TEXTURES] = {};
    HGrTexture pattern = nullptr;
    HGrTexture perturbation = nullptr;
    HGrTexture reflection = nullptr;
    uint32_t reflectionWidth = 0, reflectionHeight = 0;
    HGrTexture specular = nullptr;
    uint32_t drawn = 0;
    // The first noise layer on the model.
    uint32_t noiseLayer = 0;
    // Vertex program, technique 3 and 4 pixel programs, for devices that take programs; made once.
    HGrMaterialProgram programs[3] = {};
    // How often everything was built (for tests of what is kept).
    uint32_t builds = 0;
};

// Process-wide animation state: four wave phases, the pattern and perturbation scroll offsets,
// the noise phase.
struct MapWaterGlobals {
    float phase[4];
    Vec2 patternOffset;
    Vec2 perturbationOffset;
    float noisePhase;
};
MapWaterGlobals& MapWaterState();

// The technique the parameters ask for, before device limits.
uint32_t MapWaterWantedTechnique(const MapWaterParams& params);
// Generated textures, one level of a width (and height): fresnel alpha, perturbation VU pairs,
// specular luminance.
uint8_t MapWaterFresnelTexel(uint32_t i, uint32_t width);
void MapWaterPerturbationTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height, uint32_t level,
                               int8_t out[2]);
uint8_t MapWaterSpecularTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height);
// Texture matrices for the view-space position, divided by w: the screen position mapped to 0..1
// (x right, y down) under the current projection; and that lookup scaled about the screen point of
// `point` (through the current view), which lands on the texture's centre.
GrMatrix MapWaterScreenLookup();
GrMatrix MapWaterGlintLookup(const Vec3& point, float scale);
// Where a world point lands on the screen (0..1, y down); false behind the eye.
bool MapWaterProjectToScreen(const Vec3& point, float out[2]);
// The built-in material of techniques 3 and 4 on devices without shader materials (0 layers: none
// built in).
const uint8_t* MapWaterMaterialImage(uint32_t technique, uint32_t* bytes);
