// Looks inside graphics-core objects that tests build without a device: the colour of a
// one-colour material (the frame system's solid quads), the pixels of a texture.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"

namespace Testing {

// The first texel of the material's first texture layer, 0 when it has no pixels.
GrColor MaterialColor(HGrMaterial material);
// The texel of the material's first texture layer at texture coordinates (s, t), 0 without pixels.
GrColor MaterialTexel(HGrMaterial material, float s, float t);
// The pixels of a 2-D texture's level after its pending changes, with its size; null without.
const uint8_t* TextureLevelBits(HGrTexture texture, uint32_t level, Coord2u* dims);
// Reads a file texture's file now (as a due poll would once its read is done); false when the file
// never arrives within the bound.
bool TextureLoadNow(HGrTexture texture);
// A 2-D texture's format, level count and data flags (GR_FORMATS without data).
uint32_t TextureFormat(HGrTexture texture, uint32_t* levels, uint32_t* flags);

}  // namespace Testing
