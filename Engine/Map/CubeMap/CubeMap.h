// Environment cube maps sampled at points of a map: the container of the samples, the reader of
// the map's cube-map chunk and the nearest-sample lookup that shiny surfaces use.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>

constexpr uint32_t CUBEMAP_SIGNATURE = 0x45425543;  // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;
// Bit 0 of a sample's flags: its texture may serve as the map's global cube map.
constexpr uint32_t CUBEMAP_SAMPLE_GLOBAL = 0x1;
// The one-colour cubes: a sample whose image does not decode, and a map without samples.
constexpr GrColor CUBEMAP_BAD_SAMPLE_COLOR = 0xFFFFFFFF;
constexpr GrColor CUBEMAP_FALLBACK_COLOR = 0xFF808080;

struct CubeMapSample {
    float x, y, z;
    HGrTextureCube texture;  // owned
    uint32_t flags;
};

struct CCubeMap {
    TArray<CubeMapSample> samples{12};
    HGrTextureCube fallback = nullptr;  // made on first need
};

CCubeMap* CubeMapCreate();
// Null, with nothing kept, when the chunk is short or malformed; a sample whose image does not
// decode keeps its place with a white cube and a log line. The dependency names are not used.
CCubeMap* CubeMapLoad(uint32_t bytes, const void* data, const char16_t* dependencies);
void CubeMapDestroy(CCubeMap* cubeMap);
// The texture of the nearest sample (the first of equally near ones), or the grey fallback; not
// duplicated.
HGrTextureCube CubeMapFind(CCubeMap* cubeMap, const Vec3& position);
// Kind 1: a duplicate of sample 0's texture when it is marked global; null otherwise.
HGrTextureCube CubeMapGetSampleTexture(CCubeMap* cubeMap, uint32_t kind);
