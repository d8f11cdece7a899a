// Textures of the graphics core: 2-D textures from memory, files or as render targets, cube
// textures, their file cache, queued modifications under a per-frame work budget, and texture
// sheets that hand out rectangles of one texture.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>

HANDLE_DECLARE(HGrTextureCube);
HANDLE_DECLARE(HGrTextureSheet);

// Creation flags.
constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1;
constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;
constexpr uint32_t GR_TEXTURE_CURSOR = 0x4;
constexpr uint32_t GR_TEXTURE_HIGH_DETAIL = 0x8;
constexpr uint32_t GR_TEXTURE_FULL_DETAIL = 0x10;
constexpr uint32_t GR_TEXTURE_NO_MIP_LEVELS = 0x20;
constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;
constexpr uint32_t GR_TEXTURE_AVOID_DXT1 = 0x80;
constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;
constexpr uint32_t GR_TEXTURE_PRELOAD = 0x200;
constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000;

// Texture types as the back ends see them.
constexpr uint32_t DDI_TEXTURE_2D = 0;
constexpr uint32_t DDI_TEXTURE_CUBE = 2;

// ---- 2-D textures ----
HGrTexture GrTextureCreate(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha);
HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool preload);
void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, uint32_t format);
HGrTexture GrTextureDuplicate(HGrTexture texture);
// The alpha (0 to 255) of a DXT5 texture at {u, v}; 0 while the texture has no pixels.
uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level);
bool GrTextureSaveFile(HGrTexture texture, const char16_t* path);
void GrTextureClose(HGrTexture texture);
// Sends every merged changed rectangle to the devices that hold the texture (before a flush).
void GrTextureFlushDirtyRects();

// ---- Modifications ----
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
void GrTextureBlt(HGrTexture dest, GrPoint destPos, HGrTexture source, const ImgRect& sourceRect,
                  uint32_t sourceLevel, uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, GrPoint destPos, HGrTexture source, uint32_t bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, bool notify);
void GrTextureUnpack(HGrTexture texture, uint32_t variant);
void GrTextureSetBudgetLimited(bool limited);
void GrTextureResetBudget();
void GrTextureProcessFrame();

// ---- Cube textures ----
HGrTextureCube GrTextureCubeCreate(uint8_t*** faces, uint32_t format, Coord2u dims, uint32_t levels,
                                   uint32_t flags);
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags);
void GrTextureCubeClose(HGrTextureCube texture);
void GrTextureCubeProcessFrame();

// ---- Texture sheets ----
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgRect* rect);
bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
bool GrTextureSheetIsFull(HGrTextureSheet sheet);
void GrTextureSheetClose(HGrTextureSheet sheet);

// ---- Back-end access (core callback slots 30 to 37) ----
void DdiTextureReleaseBits(uint32_t id);
void DdiTextureBlt(uint32_t id, void* destBits, uint32_t destFormat, uint32_t destPitch, uint32_t level);
void DdiTextureBltRect(uint32_t id, uint8_t* const* destBits, uint32_t destFormat, Coord2u destPos,
                       Coord2u destDims, const uint32_t* destPitches, const ImgRect& sourceRect,
                       uint32_t levels);
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
void DdiTextureGetInfo(uint32_t id, GrDims* dims, uint32_t* levels, uint32_t* flags);
bool DdiTextureGetFormat(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bitsPerPixel);
uint32_t DdiTextureGetType(uint32_t id);
bool DdiTextureIsValid(uint32_t id);
// The n-th format a back end may try for a texture of this format (n = 0: itself); GR_FORMATS
// ends the list and answers every later n.
uint32_t GrTextureFallbackFormat(uint32_t format, uint32_t n);
