// What the cloud planes draw: one disc that follows the camera at each selected plane's height,
// faded toward its rim, scrolled along the wind, and hidden by a terrain mask where the ground rises
// toward the plane.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Map/MapLayers.h"

#include <cstdint>

struct CEnvironment;

constexpr uint32_t ENV_CLOUD_MASKS = 5;
constexpr uint32_t ENV_CLOUD_DISC_VERTICES = 169;
constexpr uint32_t ENV_CLOUD_DISC_INDICES = 900;
constexpr float ENV_CLOUD_DISC_RADIUS = 28072.0f;
// World units per unit of the disc's texture coordinates.
constexpr float ENV_CLOUD_TEXTURE_UNITS = 56144.0f;

// One vertex of the disc: position, colour, one texture coordinate.
struct EnvCloudVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The terrain's vertex heights (z, so an altitude negated) as the masks read them.
class IEnvCloudTerrain {
public:
    virtual ~IEnvCloudTerrain() = default;
    virtual void VertexDims(uint32_t* width, uint32_t* height) = 0;
    virtual float VertexZ(uint32_t x, uint32_t y) = 0;
};

// The graphics objects of the cloud part; made on first need.
struct EnvCloudDraw {
    HGrTexture alphaTextures[ENV_CLOUD_MASKS] = {};
    // The part of a mask's texture that covers the map (1 unless the terrain's half vertex counts
    // had to be padded to a power of two).
    Vec2 maskExtent = {1, 1};
    Rect mapRect = {0, 0, 0, 0};
    HGrGeoset geoset = nullptr;
    HGrModel models[2] = {};
    uint32_t hasMask[2] = {};
};

// The disc's 169 vertices and 900 indices.
void EnvCloudsMakeDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES],
                       uint16_t indices[ENV_CLOUD_DISC_INDICES]);
// Rebuilds every terrain mask (environment set-up with a terrain).
void EnvCloudsBuildMasks(CEnvironment* environment, const Rect& mapRect, IEnvCloudTerrain* terrain);
// Remakes the models when the selection changed, once a graphics device exists: between frames, so
// that the mask material can be put to the device.
void EnvCloudsFollowSelection(CEnvironment* environment);
// Appends the selected planes' models; models the update could not make yet are made first.
void EnvCloudsAddRenderModels(CEnvironment* environment, const Vec3& eye, MapModelList* models);
// Closes what the cloud part holds.
void EnvCloudsFree(CEnvironment* environment);
// The cloud part's graphics objects (null before the first need).
const EnvCloudDraw* EnvCloudsGetDraw(CEnvironment* environment);
