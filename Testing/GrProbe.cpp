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

}  // namespace Testing
