// The chapter scenes' table rows and what a loaded chapter holds, for the scene's own tests.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"

#include <cstdint>

class CPreEnvironment;
struct CMapWater;

constexpr uint32_t BIRD_MODELS = 10;
constexpr uint32_t PRE_CHAPTER_MODELS = 9;

namespace PreChapterDetail {

// What a chapter model is for.
enum : uint32_t {
    ROLE_LAND = 0x1,             // drawn in the main pass and the reflection
    ROLE_SKY = 0x2,              // drawn with the view centred over the eye
    ROLE_FLOCK = 0x4,            // carries the birds' points; the birds are more instances of its file
    ROLE_CAMERA_PATH = 0x8,      // flies the camera while the login screen is up
    ROLE_PLACE = 0x10,           // carries the point where the characters stand
    ROLE_AT_PLACE = 0x20,        // stands where the characters stand
    ROLE_MARKER = 0x40,          // scaled to the presented character
    ROLE_REFLECTING = 0x80,      // takes the reflection surface on its texture stage 5
    ROLE_VARIANT_PLAIN = 0x100,  // drawn on devices without the rich variant's abilities
    ROLE_VARIANT_RICH = 0x200,
    ROLE_AT_CHARACTER = 0x400,  // placed at the presented character's prop point
};

struct ChapterModel {
    uint32_t fileId;
    uint32_t roles;
};

enum : uint32_t {
    LIGHTS_SHARED_ON_APPLY = 0,  // the shared character lights, taken when the environment is applied
    LIGHTS_SHARED_ON_LOAD = 1,   // the shared character lights, taken on load
    LIGHTS_OWN = 2,              // a light zone of the chapter's own
};

struct CharLightDef {
    GrLightColor color;
    float intensity;
    bool hasSecond;
    GrLightColor second;
    float secondIntensity;
    bool sunDirection;
    Vec3 direction;
};

struct ChapterDef {
    uint32_t number;
    const ChapterModel* models;
    uint32_t modelCount;
    float sunAzimuth;
    float sunElevation;
    GrLightColor sunColor;
    float sunIntensity;
    GrLightColor sunSecond;
    float sunSecondIntensity;
    GrColor fogColor;
    float fogStart;
    float fogEnd;
    float postDefault;
    bool postEveryFrame;
    bool tint;
    uint32_t lights;
    uint32_t cameraPath;
    uint32_t highQuality;
    bool water;
    float skySpeed;
    CharLightDef charLights[2];
    bool reflectionStage = number >= 3;
};

}  // namespace PreChapterDetail

struct PreChapterState {
    uint32_t chapter;
    HModel models[PRE_CHAPTER_MODELS];
    uint32_t modelCount;
    uint32_t birds;
    float birdScale[BIRD_MODELS];
    float birdPhase[BIRD_MODELS];
    HGrLight sun;
    HGrLightZone zone;
    CMapWater* water;
    Vec3 placement;
    Vec3 facing;
    bool sharedLightsHeld;
};

const PreChapterDetail::ChapterDef& PreChapterGetDef(uint32_t chapter);
// Only for objects the chapter factories made.
PreChapterState PreChapterGetState(CPreEnvironment* scene);
// Whether the chapter draws a model of these roles now.
bool PreChapterDrawsModel(CPreEnvironment* scene, uint32_t roles);
