// Least form of the terrain's texture state: the lighting, shadow colour, shiny and tile-name
// values that loading a terrain sets, and the shadow buffer of one chunk. Materials, light maps
// and tile textures are built on top of these values.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct TrnTexState {
    uint32_t materialVariant = 0;
    uint32_t quality = 2;
    int32_t cornerChunkX = -1, cornerChunkY = -1;
    float ambient = 0.55f;
    float diffuse = 0.7f;
    float lightAngle = 0.6981317f;  // 40 degrees
    uint32_t shadowColor = 0;       // one RGB565 colour in both halves
    float lightDir[3] = {0.7660444f, 0.0f, 0.6427876f};
    float shinyNScale = 0.0f;
    float shinyHeight = 0.0f;
    float shinyScale = 0.0f;
    float shinyStrength = 0.0f;
    TArray<char16_t> shinyNormalMap;    // file name, terminated; empty for none
    TArray<char16_t> tileTextureNames;  // terminated names back to back
    uint32_t tileTextureCount = 0;
    uint8_t shadowBits[9248] = {};
};

void TrnTexSetAmbient(TrnTexState* tex, float ambient);
void TrnTexSetDiffuse(TrnTexState* tex, float diffuse);
void TrnTexSetLightAngle(TrnTexState* tex, float radians);
// Three bytes blue, green, red.
void TrnTexSetShadowColor(TrnTexState* tex, const uint8_t bgr[3]);
void TrnTexSetShadowColor565(TrnTexState* tex, uint16_t color);
void TrnTexSetMaterialVariant(TrnTexState* tex, uint32_t variant);
void TrnTexSetShinyParams(TrnTexState* tex, const char16_t* normalMap, float strength, float scale,
                          float nScale, float height);
void TrnTexSetTileTextures(TrnTexState* tex, uint32_t count, const char16_t* const* names);
void TrnTexSetQuality(TrnTexState* tex, uint32_t quality);
// Drops the images of a texture task in progress.
void TrnTexFreeImages(TrnTexState* tex);
void TrnTexDestroy(TrnTexState* tex);
