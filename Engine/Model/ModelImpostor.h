// The impostor cache of the model system: records of model instances that may be drawn as a
// camera-facing picture, the target sets of pictures they share, the sheets the pictures live in.
// Driven by the model step (the impostor gate), the placement calls and ModelUpdate.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>

struct CModelGeometry;
struct CModelSkeleton;

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
constexpr int32_t MODEL_IMPOSTOR_FADE = 150000;
constexpr uint32_t MODEL_IMPOSTOR_NOT_AVAILABLE = 0;
constexpr uint32_t MODEL_IMPOSTOR_RENDERED = 1;

// The view sector (0-7) of a unit horizontal direction.
uint32_t ModelImpostorSector(float x, float y);
// The picture size of a model of the radius and height (32 or 64 texels each way).
void ModelImpostorTargetSize(float radius, float height, uint32_t out[2]);

uint32_t ModelImpostorRegister(CModelGeometry* geometry, CModelSkeleton* skeleton, const Vec3& position,
                               const Vec3& forward, const Vec3& up, uint32_t numAngles, uint32_t flag);
// 1, or 0 for id 0.
uint32_t ModelImpostorRelease(uint32_t id);
void ModelImpostorMoved(uint32_t id, const Vec3& position, const Vec3& forward, const Vec3& up);
// 1 when the quad is to be drawn; usable says the decision could use a picture at all.
uint32_t ModelImpostorDecide(uint32_t id, const Vec3& eye, float switchDistance2, int32_t time,
                             uint32_t stepFlags, uint32_t* usable);
void ModelImpostorPlace(uint32_t id, const float facing[3][4], const float dir[2], float scale);
// Sets the quad's alpha from the fade; the model's alpha in modelAlpha; 1 when fully switched.
uint32_t ModelImpostorFade(uint32_t id, float opacity, uint32_t* modelAlpha);
// The fade value: -1 before the first decision, then 0 (model) to 150000 (picture).
int32_t ModelImpostorGetStatus(uint32_t id);
HGrModel ModelImpostorGetModel(uint32_t id);
// The material the quad shows (tests).
HGrMaterial ModelImpostorGetMaterial(uint32_t id);
uint32_t ModelImpostorsEnabled();
// The frame step with the model time before this frame's advance.
void ModelImpostorFrame(int32_t time);
// Makes the 14 sheets of 256 x 256 when the device renders to textures.
void ModelImpostorsCreateSheets();
void ModelImpostorsReleaseAll();
// The target set a record uses (tests).
uint32_t ModelImpostorGetTargetSet(uint32_t id);
// Forgets the last frame step and takes the device's present count as seen (tests).
void ModelImpostorResetFrameForTest();
// Pictures rendered since the last frame step that did work, and pictures held now.
uint32_t ModelImpostorRenderCount();
uint32_t ModelImpostorTargetCount();

// What the cache asks of the device, replaceable by tests: room in a sheet, a picture rendered of a
// model kind into a sheet rectangle, the count of presents and resets, the capability word.
struct ModelImpostorProcs {
    bool (*sheetCanFit)(HGrTextureSheet sheet, Coord2u dims);
    void (*render)(CModelGeometry* geometry, CModelSkeleton* skeleton, uint32_t flag, const Vec3& position,
                   const Vec3& facing, const GrRect& projection, float depth, const Vec3& camera,
                   HGrTexture target, const float rect[4], bool twoPass);
    uint32_t (*presentCount)();
    uint32_t (*caps)();
};
// Installs procs (null: the device's own); returns the previous ones.
ModelImpostorProcs ModelImpostorSetProcs(const ModelImpostorProcs* procs);
