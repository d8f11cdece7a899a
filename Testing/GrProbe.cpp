#include "Testing/GrProbe.h"

#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrTextureInt.h"

#include <cstring>

namespace Testing {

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

const uint8_t* TextureLevelBits(HGrTexture texture, uint32_t level, Coord2u* dims) {
    auto* data = dynamic_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
    if (!data)
        return nullptr;
    IGrTextureProcessModifications(data, true);
    if (!data->m_bits || level >= data->m_levels)
        return nullptr;
    *dims = Coord2u{data->m_dims.x >> level ? data->m_dims.x >> level : 1,
                    data->m_dims.y >> level ? data->m_dims.y >> level : 1};
    return data->m_bits[level];
}

bool TextureLoadNow(HGrTexture texture) {
    CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
    for (uint32_t i = 0; i < 100000 && data->m_file && data->m_file->IsWaiting(); ++i)
        data->m_file->Load(true, nullptr);
    return !data->m_file || !data->m_file->IsWaiting();
}

uint32_t TextureFormat(HGrTexture texture, uint32_t* levels, uint32_t* flags) {
    auto* data = dynamic_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
    if (!data)
        return GR_FORMATS;
    if (levels)
        *levels = data->m_levels;
    if (flags)
        *flags = data->m_flags;
    return data->m_format;
}

}  // namespace Testing
