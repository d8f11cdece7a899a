// A map's environment: the global and local environment records, their blend at the focus point
// each frame, and what the blend drives (fog and haze on the device, post-processing, the model
// wind, the sun light's direction, and the selections the sky and cloud planes draw from).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct CEnvironment;
struct CMapWater;
struct EnvLightParams;
using HGrModel = struct HGrModel__*;
using MapModelList = TArray<HGrModel>;

// The parameter block of one environment. Colours are three bytes stored blue, green, red.
struct EnvParams {
    float x, y;
    float innerSq, outerSq;
    uint32_t overrides;
    // clouds
    float cloudOpacity, cloudAlphaFade, cloudHeight, cloudScale, cloudSpeed;
    const char16_t* cloudTexture;
    // post-processing
    float ppIntensity, ppSaturation, ppTintAmount;
    uint8_t ppTintColor[3];
    // fog
    uint8_t fogColor[3];
    float fogStart, fogEnd, hazeStart, hazeEnd;
    // light
    uint8_t dualColor[3];
    float dualIntensity;
    uint8_t sunColor[3];
    float sunIntensity;
    float sunAngle;
    // extra
    const char16_t* extraName;
    // sky
    float innerDomeScale, hazeOffset, hazeHeight;
    const char16_t* skyTexture0;
    const char16_t* skyTexture1;
    const char16_t* skyTexture2;
    float skyRotate1, skyRotate2, sunSpriteSize;
    const char16_t* sunSpriteTexture;
    // water
    uint32_t waterMode, waterFlags;
    float waterLevel;
    float waterValues[9];
    uint32_t waterColor0, waterColor1;
    const char16_t* waterTexture0;
    const char16_t* waterTexture1;
    // wind
    float windAzimuth, windElevation, windGust, windSpeed;
};

constexpr uint32_t ENV_OVERRIDE_CLOUDS = 0x1;
constexpr uint32_t ENV_OVERRIDE_POSTPROC = 0x2;
constexpr uint32_t ENV_OVERRIDE_FOG = 0x4;
constexpr uint32_t ENV_OVERRIDE_LIGHT = 0x8;
constexpr uint32_t ENV_OVERRIDE_EXTRA = 0x20;
constexpr uint32_t ENV_OVERRIDE_SKY = 0x40;
constexpr uint32_t ENV_OVERRIDE_WATER = 0x80;
constexpr uint32_t ENV_OVERRIDE_WIND = 0x100;

// What the environment hands to other modules. The program's own sends fog and haze to the default
// graphics device, the tint to post-processing and the wind to the model system; tests install a
// recorder.
class IEnvOutput {
public:
    virtual ~IEnvOutput() = default;
    // colour is a 0xAARRGGBB word.
    virtual void SetFog(uint32_t color, float start, float end);
    virtual void SetHazeRange(float start, float end);
    virtual void PostProcSetDefault(float intensity, uint32_t addSmooth);
    virtual void PostProcSetColorBase(float tintAmount, uint32_t color, float saturation);
    virtual void PostProcUpdate(float elapsed);
    virtual void PostProcResetParams();
    virtual void ModelSetWind(const Vec3& wind);
};
// The output in use; null restores the program's own.
void EnvSetOutput(IEnvOutput* output);

// The wind the program's own output last handed to the model system (ModelSetWind).
Vec3 EnvGetModelWind();

CEnvironment* EnvCreate(const Rect& mapRect);
// Imports the environment chunk and sets it up; null when the chunk is broken. names is the
// chunk's name list (wide names, each zero-terminated, ended by an empty name); nameChars bounds
// it in characters (UINT32_MAX when the list is known to be well formed).
CEnvironment* EnvLoad(const Rect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                      uint32_t nameChars, CMapWater* water);
void EnvDestroy(CEnvironment* environment);

void EnvUpdate(CEnvironment* environment, CMapWater* water, float elapsed, const Vec3& focus,
               const Vec3& viewDir);
// A tagged environment's parameters replace another's at once; seconds is not used.
void EnvFade(CEnvironment* environment, uint32_t targetTag, uint32_t sourceTag, float seconds);

// Appends the environment's models to draw: the running fireworks display's.
void EnvAddRenderModels(CEnvironment* environment, const Vec3& eye, MapModelList* models);
// A fireworks display: night light, no sky cloud layers and the four particle rows' textures, until
// it is stopped (or the environment goes). 0 while one runs already; otherwise whether the sky
// texture is in the sky's cache.
uint32_t EnvFireworksStart(CEnvironment* environment, const char16_t* const rowTextures[4],
                           const char16_t* skyTexture, const char16_t* sound, uint32_t palette);
// Stops a running display and restores the global record exactly; the sky rebuilds in any case.
void EnvFireworksStop(CEnvironment* environment);
// 0 the default light zone, 1 the camera light's, 2 the sun-only zone.
void EnvSelectLightZone(CEnvironment* environment, uint32_t zone);

void EnvGetLightParams(CEnvironment* environment, EnvLightParams* out);
void EnvGetBaseLightParams(CEnvironment* environment, EnvLightParams* out);
void EnvGetSunDirection(CEnvironment* environment, Vec3* out);
// 0xFFRRGGBB
uint32_t EnvGetFogColor(CEnvironment* environment);
float EnvGetFogDistance(CEnvironment* environment);
void EnvSetFogScale(float scale);
float EnvGetWaterLevel(CEnvironment* environment);
uint32_t EnvGetWaterMode(CEnvironment* environment);
uint32_t EnvGetWaterFlags(CEnvironment* environment);
uint32_t EnvGetWaterFlag(CEnvironment* environment);
float EnvGetWindStrength(CEnvironment* environment);

// The blended block of the last update, and the global record's block.
const EnvParams& EnvGetCurrent(CEnvironment* environment);
const EnvParams& EnvGetGlobal(CEnvironment* environment);
