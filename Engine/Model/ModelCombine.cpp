#include "Engine/Model/ModelCombine.h"

#include "Base/Os/Assert.h"

void ModelCombineGeometry(CModelGeometry* dest, uint32_t count, CModelGeometry* const* sources,
                          uint32_t* out) {
    ASSERT(count && sources[0]);
    dest->Empty();
    const CModelData base = *dest;
    *dest = *sources[0];
    static_cast<CModelData&>(*dest) = base;
    // The copy holds its own references of the collision layers; draw geosets are made again by
    // the build that uses it.
    for (HGrGeoset& layer : dest->m_collision)
        layer = reinterpret_cast<HGrGeoset>(HandleDuplicate(reinterpret_cast<HandleRec*>(layer)));
    for (uint32_t i = 0; i < 6; ++i)
        for (HGrTexture* texture : {&dest->m_blitSources[i], &dest->m_blitTextures[i]})
            if (*texture)
                *texture =
                    reinterpret_cast<HGrTexture>(HandleDuplicate(reinterpret_cast<HandleRec*>(*texture)));
    dest->m_drawGeosets.Clear();
    dest->m_lodGeosets.Clear();
    if (out)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = 0;
}
