// Terrain tile texture files. A delivered file holds only the 256 x 256 DXT3 tile image; its
// first load completes it on disk with the tile's low-resolution image and mean colour (a type-7
// container after the image, then a 12-byte trailer), so later loads read everything directly.
// Files are outside input: anything that does not check out fails the load, and the tile gets the
// solid white content.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"

#include <cstdint>

constexpr uint32_t HTILE_TEXEL_CX = 256, HTILE_TEXEL_CY = 256, HTILE_LEVELS = 9;
constexpr uint32_t LTILE_TEXEL_CX = 128, LTILE_TEXEL_CY = 128, LTILE_LEVELS = 4;
constexpr uint32_t TRN_TEX_FILE_SIGNATURE = 0x41545458;  // "XTTA"
constexpr uint32_t TRN_TEX_FILE_TRAILER_BYTES = 12;
constexpr uint32_t TRN_TEX_RIFF_TYPE = 7;
constexpr uint32_t TRN_TEX_CHUNK_LOW_RES = 1;
constexpr uint32_t TRN_TEX_CHUNK_MEAN_COLOR = 2;

struct TrnTexTile {
    TArray<char16_t> name;        // the file's path, terminated
    uint8_t** loImage = nullptr;  // 128 x 128 DXT3, 4 levels, sub-tile-major
    uint8_t** hiImage = nullptr;  // 256 x 256 DXT3, 9 levels
    float atlasOrigin[2] = {};
    uint16_t meanColor = 0;
};

// Reads the open file named by tile->name, completing and rewriting it first when it is a
// delivered file; false (and the solid content) when it cannot be used.
bool TrnTexFileLoad(TrnTexTile* tile, HFile file);
// The same for the contents of a completed file in memory; nothing is completed or written.
bool TrnTexFileRead(TrnTexTile* tile, uint64_t bytes, const void* data);
void TrnTexFileSolid(TrnTexTile* tile);
// Completes a delivered file's contents into out (image, container, trailer); false unless the
// data decodes to DXT3 of 256 x 256.
bool TrnTexFileComplete(uint64_t bytes, const void* data, TArray<uint8_t>* out);
// True when the last 12 bytes are a completed file's trailer.
bool TrnTexFileHasTrailer(uint64_t bytes, const void* data);
void TrnTexTileFreeImages(TrnTexTile* tile);

// The writers of the container's chunks from the levels of a 256 x 256 DXT3 tile image with its
// full chain: chunk 1 the sub-tile-major low-resolution "dds" image, chunk 2 the mean colour.
bool TrnTexWriteLowRes(HRiff riff, const uint8_t* const* levels);
void TrnTexWriteAverageColor(HRiff riff, const uint8_t* const* levels);
uint16_t TrnTexAverageColor(const uint8_t* const* levels);
// Turns every 32 x 32 quadrant of a 64 x 64 DXT3 level by 180 degrees in place.
void TrnTexRotateQuadrants(uint8_t* level);
