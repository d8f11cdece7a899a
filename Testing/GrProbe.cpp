/*
 * Reads texels, sizes and formats straight out of the CPU-side data behind material and texture
 * handles. Each function goes from the handle to the texture's data and casts it to the 2-D kind,
 * except TextureLoadNow, which needs only the file. MaterialTexel and TextureLevelBits first apply
 * pending modifications, while MaterialColor and TextureFormat take the data as it stands.
 */
#include "Testing/GrProbe.h"

#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrTextureInt.h"

#include "Engine/Gr/GrImage.h"

#include <cstring>
#include <vector>

namespace Testing {

// Copies the first four bytes of level 0 without conversion, so the result is a colour only for a
// 32-bit ARGB texture.
GrColor MaterialColor(HGrMaterial material) {
    if (!material)
        return 0;
    const auto* object = GrMaterialObjDetail::FromHandle(material);
    if (!object || !object->m_textures || !object->m_textures->m_textures.Count())
        return 0;
    const auto* data = dynamic_cast<const CIGrTexture2dData*>(object->m_textures->m_textures[0]->m_data);
    if (!data || !data->m_bits || !data->m_bits[0])
        return 0;
    GrColor color = 0;
    memcpy(&color, data->m_bits[0], sizeof(color));
    return color;
}

GrColor MaterialTexel(HGrMaterial material, float s, float t) {
    if (!material)
        return 0;
    const auto* object = GrMaterialObjDetail::FromHandle(material);
    if (!object || !object->m_textures || !object->m_textures->m_textures.Count())
        return 0;
    auto* data = dynamic_cast<CIGrTexture2dData*>(object->m_textures->m_textures[0]->m_data);
    if (!data)
        return 0;
    // A texture from a file loads in the background; the probe waits for it.
    if (!data->m_bits && data->m_file)
        data->m_file->Load(true, nullptr);
    // Pending changes may create or alter the bits, so this comes before they are tested and read.
    IGrTextureProcessModifications(data, true);
    if (!data->m_bits || !data->m_bits[0])
        return 0;
    const Coord2u dims = data->m_dims;
    const auto clampTo = [](float v, uint32_t n) {
        const int32_t i = int32_t(v * float(n));
        // With n = 4, 0.5 gives texel 2, while 1.0 gives 4 and is clamped to 3. Negative
        // coordinates end at 0; nothing wraps.
        return uint32_t(i < 0 ? 0 : i >= int32_t(n) ? int32_t(n) - 1 : i);
    };
    const uint32_t x = clampTo(s, dims.x), y = clampTo(t, dims.y);
    const uint8_t* bits = data->m_bits[0];
    std::vector<uint8_t> argb;
    if (data->m_format != GR_FORMAT_ARGB_8888) {
        // Block-compressed and other formats are read through a copy in ARGB 8888.
        argb.resize(size_t(dims.x) * dims.y * 4);
        uint8_t* dst[] = {argb.data()};
        const uint8_t* src[] = {data->m_bits[0]};
        GrImageBlt(dst, nullptr, GR_FORMAT_ARGB_8888, src, nullptr, data->m_format, dims, 1, 0);
        bits = argb.data();
    }
    GrColor color = 0;
    // Rows are tightly packed at four bytes a texel: in a texture 8 wide, (3, 2) lies at byte 76.
    memcpy(&color, bits + (size_t(y) * dims.x + x) * 4, sizeof(color));
    return color;
}

// The pointer refers to the texture's own storage, so it must not be freed. On a null return dims
// is left unset.
const uint8_t* TextureLevelBits(HGrTexture texture, uint32_t level, Coord2u* dims) {
    auto* data = dynamic_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
    if (!data)
        return nullptr;
    IGrTextureProcessModifications(data, true);
    // Each level halves the size, with a floor of 1: 8 by 2 at level 2 becomes 2 by 1.
    if (!data->m_bits || level >= data->m_levels)
        return nullptr;
    *dims = Coord2u{data->m_dims.x >> level ? data->m_dims.x >> level : 1,
                    data->m_dims.y >> level ? data->m_dims.y >> level : 1};
    return data->m_bits[level];
}

bool TextureLoadNow(HGrTexture texture) {
    CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
    // Each pass retries the load, and the bound keeps a file that never arrives from hanging the
    // test.
    for (uint32_t i = 0; i < 100000 && data->m_file && data->m_file->IsWaiting(); ++i)
        data->m_file->Load(true, nullptr);
    return !data->m_file || !data->m_file->IsWaiting();
}

uint32_t TextureFormat(HGrTexture texture, uint32_t* levels, uint32_t* flags) {
    auto* data = dynamic_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
    // Neither levels nor flags is written in this case; both may also be null.
    if (!data)
        return GR_FORMATS;
    if (levels)
        *levels = data->m_levels;
    if (flags)
        *flags = data->m_flags;
    return data->m_format;
}

}  // namespace Testing
