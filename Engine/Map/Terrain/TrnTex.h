// The terrain's texture state: lighting, shadow colour, shiny parameters, the tile textures and
// their atlas, the work buffers of the texture task, the display mode and the validation state of
// the chunk materials. Setters that change what chunks look like retexture or relight them.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Terrain/TrnTexBlendHi.h"
#include "Engine/Map/Terrain/TrnTexFile.h"

#include <cstdint>

struct CTerrain;

struct TrnTexState {
    CTerrain* owner = nullptr;   // retextured and relit by the setters; null before construction
    uint32_t m_displayMode = 0;  // 0 normal, 1 overlay, 2 shiny shown black, 3 black layers, 4 debug
    HandleRec* m_overlayTexture = nullptr;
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
    TArray<char16_t> shinyNormalMap;  // file name, terminated; empty for none
    uint32_t tileTextureCount = 0;    // names of the last tile list; 0 for the solid tile alone
    TArray<TrnTexTile*> tiles;        // by tile id
    TArray<TrnTexTile*> byName;       // every tile texture loaded for this terrain, kept to the end
    TArray<uint16_t> tileColors;      // the tiles' mean colours by tile id
    TrnTexAtlas atlas;
    CRandom random;                  // cell variations, reseeded per chunk
    uint8_t cornerCodes[1024] = {};  // of chunk (cornerChunkX, cornerChunkY)
    uint8_t shadowBits[9248] = {};
    TArray<uint8_t> scratch;                  // the light map's texels (TRN_LIGHT_SCRATCH_BYTES)
    uint8_t** m_lightMap = nullptr;           // DXT5 light map between its encode and the chunk's material
    uint8_t** m_loResBuffer = nullptr;        // DXT1 colour texture of a chunk being composed
    HandleRec* blackTexture = nullptr;        // made on first need
    HandleRec* shinyNormalTexture = nullptr;  // the normal map, or a flat one made on first need
    // Validation of the three validated material kinds: bit 0 not asked yet, bit 1 usable, 0 never.
    uint32_t programFlags = 1, passFlags = 1, loProgramFlags = 1;
};

void TrnTexSetAmbient(TrnTexState* tex, float ambient);
void TrnTexSetDiffuse(TrnTexState* tex, float diffuse);
void TrnTexSetLightAngle(TrnTexState* tex, float radians);
// Three bytes blue, green, red.
void TrnTexSetShadowColor(TrnTexState* tex, const uint8_t bgr[3]);
void TrnTexSetShadowColor565(TrnTexState* tex, uint16_t color);
void TrnTexSetMaterialVariant(TrnTexState* tex, uint32_t variant);
// Replaces the normal map (null: none) and stores the values; with a device, also the shader
// constants trnShinyScale, trnShinyStrength, trnShinyHeight, trnNScale, trnConst0, trnShinyStep.
void TrnTexSetShinyParams(TrnTexState* tex, const char16_t* normalMap, float strength, float scale,
                          float nScale, float height);
// The environment's light for the frame: "lightAmbient" = ambient colour x intensity, and
// "lightDiffusePlusAmbient" = min(1, ambient + dir.z x diffuse intensity x colour) per channel.
void TrnTexSetLight(const uint8_t diffuse[3], float diffuseIntensity, const uint8_t ambient[3],
                    float ambientIntensity, const float direction[3]);
// The tiles' mean colours (RGB 565) by tile id.
const uint16_t* TrnGetTileColors(const CTerrain* terrain, uint32_t* count);
// The most tile textures a terrain can have.
constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
// Makes tiles[i] the tile texture of names[i] (read once per terrain, names compared ignoring
// case); a file that cannot be used gives the solid white tile with a log line. With count 0 one
// solid tile "SolidWhite". A list of more than MAP_TILE_MAX_COUNT names is refused: false.
bool TrnTexSetTileTextures(TrnTexState* tex, uint32_t count, const char16_t* const* names);
// The texture-quality preference; it also picks the layer flags of the layer materials.
void TrnTexSetQuality(TrnTexState* tex, uint32_t quality);
// 0x180, or 0x2180 from quality 3 on.
uint32_t TrnTexGetLayerFlags();
// Both retexture every built chunk when the value changes.
void TrnSetDisplayMode(CTerrain* terrain, uint32_t mode);
void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture);
// Drops the images of a texture task in progress.
void TrnTexFreeImages(TrnTexState* tex);
void TrnTexDestroy(TrnTexState* tex);
