// The map's shore: surf strips along the coast lines, built around the camera in a window of map
// cells and animated as two copies half a wave apart.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct CShore;
using HGrModel = struct HGrModel__*;

constexpr uint32_t SHR_SIGNATURE = 0x53484F52;
constexpr uint32_t SHR_VERSION = 3;

// An empty shore for the map rectangle.
CShore* ShrCreate(const Rect& mapRect);
// A shore filled from the bloated shore chunk; null when the chunk is broken. names is the chunk's
// name list (wide names, each zero-terminated, ended by an empty name, or null for none);
// nameChars bounds it in characters (UINT32_MAX when the list is known to be well formed).
CShore* ShrLoad(const Rect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                uint32_t nameChars);
// Frees the cells, their models and the chains; null is ignored.
void ShrDestroy(CShore* shore);

// Moves the cell window with the camera and advances the waves; the strips drop by the water
// level when it is not above 0.
void ShrUpdate(CShore* shore, float elapsed, float waterLevel, const Vec3& camera);
// The strips' colour from the light: each channel light.z x diffuse + ambient, bytes stored blue,
// green, red.
void ShrSetLight(CShore* shore, const Vec3& direction, const uint8_t diffuse[3], float diffuseIntensity,
                 const uint8_t ambient[3], float ambientIntensity);
// Appends the models of the built cells that the map's level-4 visibility list shows; returns how
// many. The handles stay the shore's.
uint32_t ShrGetModels(CShore* shore, TArray<HGrModel>* models);
