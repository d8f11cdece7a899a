// Frame image lists: many equally sized images packed into page textures, each handed out as its
// page's material and texture coordinates.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>

HANDLE_DECLARE(HFrameImageList);
constexpr uint32_t FRAME_IMAGE_LIST_LAYERS = 2;

HFrameImageList FrameImageListCreate(uint32_t format, uint32_t value, uint32_t flags, Coord2u imgDims,
                                     uint32_t expectedCount);
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t value, uint32_t flags, Coord2u imgDims,
                                            Coord2u artDims, const char16_t* artFile, uint32_t imageCount);
HFrameImageList FrameImageListDuplicate(HFrameImageList list);
void FrameImageListClose(HFrameImageList list);
void FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t value, uint32_t flags);
uint32_t FrameImageListAllocIndex(HFrameImageList list);
void FrameImageListFree(HFrameImageList list, uint32_t index);
Vec2 FrameImageListGetDims(HFrameImageList list);
// The page and the texel position of an image.
void FrameImageListGetPlacement(HFrameImageList list, uint32_t index, uint32_t* page, Coord2u* pos);
Coord2u FrameImageListGetPageDims(HFrameImageList list);
// A new reference to the material of the image's page (the caller closes it), with the image's
// texture size and its position with half-texel insets.
HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// A new ARGB 8888 texture holding the image, its layers combined.
HGrTexture FrameImageListGetImageTexture(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos);
// The page texture of a layer, or null while nothing was written to it.
HGrTexture FrameImageListGetPage(HFrameImageList list, uint32_t layer, uint32_t page);
// Flags: bit 0 the blit flag, bit 1 the second layer.
void FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u sourcePos,
                            uint32_t sourceLevel, uint32_t flags);
void FrameImageListSetImageEx(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source,
                              const ImgRect& sourceRect, uint32_t sourceLevel, uint32_t flags);
void FrameImageListCopy(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                        uint32_t srcIndex, uint32_t flags);
void FrameImageListSetValues(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder);
