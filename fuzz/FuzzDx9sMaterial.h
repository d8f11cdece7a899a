// What the fuzz targets of compiled shader data ("DX9S") share: the two small textures their
// materials use and the material file made around the fuzzed chunk data.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "fuzz/FuzzCheck.h"
#include "tools/AmatWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Two 4 x 4 textures without levels below the top.
inline void FuzzDx9sTextures(HGrTexture textures[2]) {
    static uint8_t s_pixels[4 * 4 * 4] = {};
    uint8_t* levels[1] = {s_pixels};
    for (uint32_t i = 0; i < 2; ++i)
        textures[i] = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// A material of the fuzzed chunk with the given layers over the two textures (transforms 2 and 5),
// and its id; the material exists whatever the chunk holds.
inline HGrMaterial FuzzDx9sMaterial(const uint8_t* data, size_t size, const std::vector<AmatLayer>& layers,
                                    const HGrTexture textures[2], uint32_t* id) {
    AmatHeader header;
    header.textureCount = 2;
    header.texTransformRange = 2;
    const std::vector<uint8_t> file = AmatWriter()
                                          .Header(header)
                                          .Layers(layers)
                                          .Chunk(AMAT_CHUNK_DX9S, std::vector<uint8_t>(data, data + size))
                                          .Bytes();
    const uint32_t transforms[2] = {2, 5};
    HGrMaterial material =
        GrMaterialCreateFromData(uint32_t(file.size()), file.data(), 2, textures, 2, transforms, 0);
    FuzzCheck(material != nullptr);
    uint32_t passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(material, id, &passFlags, &texturesId, &flags, &sortOrder);
    return material;
}
