// The graphics core's image front end: the one way the rest of the program decodes, writes,
// converts, blits, flips, scales and completes the mip chains of images. An image is a level
// table from image memory (Engine/Gr/Img), a GR_FORMATS format, the dims of level 0 and a level
// count. Level counts follow one rule: the full chain of the dims, cut to a smaller non-zero
// count the caller gives.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>

struct ImgAtexBloatJob;

uint8_t** GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette);
void GrImageFree(void* image);
uint32_t GrImageCalcLevels(Coord2u dims);

void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                Coord2u dims, uint32_t levels, uint32_t bltFlags);
void GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t bltFlags);
void GrImageFlip(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flipFlags);
void GrImageGenerateMips(uint8_t* const* bits, const uint32_t* palette, uint32_t format, uint32_t width,
                         uint32_t height, uint32_t levelsProvided, uint32_t levelsRequested, float filter);
void GrImageScale(uint8_t* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destDims,
                  const uint8_t* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                  Coord2u sourceDims, float filter);

// Decoders are tried in the order ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA. Without a palette
// output a paletted image comes back as ARGB 8888 when a palette entry has alpha below 255, else
// as RGB 888. Outputs may be null; a palette output needs a level-table output.
bool GrImageLoad(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                 Coord2u* dims, uint32_t* levels);
bool GrImageLoadFile(const char16_t* path, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                     Coord2u* dims, uint32_t* levels);
// DDS cube maps only.
bool GrImageLoadCube(uint32_t bytes, const void* data, uint8_t**** faces, uint32_t* format, Coord2u* dims,
                     uint32_t* levels);

// The writer is chosen by the kind after the last '.' of the name's last path element (or the
// whole element without '.'), ignoring case: atex, attx, bmp, dcx, dds, jpg, pcx, psd, raw, rle, tga.
bool GrImageSave(TArray<uint8_t>* fileData, const char16_t* nameOrKind, const uint8_t* const* bits,
                 const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels);
bool GrImageSaveFile(const char16_t* path, const uint8_t* const* bits, const uint32_t* palette,
                     uint32_t format, Coord2u dims, uint32_t levels);
// Completes the mip chain of an ATEX file (resumable with a state); false for anything else.
bool GrImageBloatAtex(uint32_t bytes, const void* data, TArray<uint8_t>* fileData, ImgAtexBloatJob** state);
