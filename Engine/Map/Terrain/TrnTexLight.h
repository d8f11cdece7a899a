// Terrain light maps: per texture level L a DXT5 image of 256 >> L texels square (8 >> L texels a
// cell) whose alpha is the terrain's darkness (255 minus the light) and whose colour is the shadow
// colour. Texels interpolate the vertex intensities across each cell's two triangles and are
// darkened by the cell's shadow samples; a cell of the tile mask is fully in shadow.
#pragma once

#include "Engine/Map/Terrain/TrnCodec.h"

#include <cstdint>

constexpr uint32_t TRN_LIGHT_LEVELS = 4;
constexpr uint32_t TRN_LIGHT_SCRATCH_BYTES = 65536;

// One cell for the level's kernel: corner intensities, the cell's first shadow byte (within the
// chunk's shadow image, so the neighbours' samples around it can be read), and its output texels.
struct TrnLightCell {
    uint32_t i00, i10, i01, i11;
    uint32_t level;
    const uint8_t* shadow;
    uint8_t* out;
    uint32_t stride;
};
void TrnLightCellCompute(const TrnLightCell& cell);

namespace TrnTexLightDetail {
// The same texels, each filtered sample by sample from the shadow bytes.
void PlainLightCellCompute(const TrnLightCell& cell);
}  // namespace TrnTexLightDetail

// Cell rows [row0, row0 + rows) of a chunk into scratch ((256 >> level) bytes a row): corners are
// the chunk's 33 x 33 vertex intensities row-major, tileMask its 128 mask bytes, shadow its
// 9248-byte shadow image.
void TrnLightCompute(uint8_t* scratch, uint32_t level, uint32_t row0, uint32_t rows, const uint8_t* corners,
                     const uint8_t* tileMask, const uint8_t* shadow);
// Encodes the scratch texels of a level into a DXT5 image with all levels (the scratch buffer is
// reused for the lower levels); the colour half is the shadow colour pair, indices 0.
uint8_t** TrnLightEncode(uint8_t* scratch, uint32_t level, uint32_t shadowColor);
// One block's alpha half from its 16 texels: ends 255 - lo and 255 - hi, 3-bit indices.
void TrnLightEncodeAlpha(const uint8_t texels[16], uint8_t block[8]);
