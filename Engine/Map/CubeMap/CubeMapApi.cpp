/*
 * Owns the cube textures of a map's samples and answers which one is nearest to a position.
 * CubeMapFind lends the container's own handle, while CubeMapGetSampleTexture gives a duplicate
 * that the caller closes. CubeMapDestroy closes what the container holds.
 */
#include "Engine/Map/CubeMap/CubeMap.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"

CCubeMap* CubeMapCreate() {
    return new CCubeMap;
}

void CubeMapDestroy(CCubeMap* cubeMap) {
    if (!cubeMap)
        return;
    for (const CubeMapSample& sample : cubeMap->samples)
        if (sample.texture)
            GrTextureCubeClose(sample.texture);
    if (cubeMap->fallback)
        GrTextureCubeClose(cubeMap->fallback);
    delete cubeMap;
}

HGrTextureCube CubeMapFind(CCubeMap* cubeMap, const Vec3& position) {
    ASSERT(cubeMap);
    const CubeMapSample* best = nullptr;
    float bestDist = 0.0f;
    for (const CubeMapSample& s : cubeMap->samples) {
        const float dx = s.x - position.x, dy = s.y - position.y, dz = s.z - position.z;
        // Squared distances order the samples as true ones would, so no root is needed.
        const float d = dx * dx + dy * dy + dz * dz;
        // The strict comparison keeps the earlier sample on a tie.
        if (!best || d < bestDist) {
            best = &s;
            bestDist = d;
        }
    }
    if (best)
        return best->texture;
    // Made once and kept for CubeMapDestroy to close; later lookups without samples return the
    // same handle.
    if (!cubeMap->fallback)
        cubeMap->fallback = GrTextureCubeCreateColor(CUBEMAP_FALLBACK_COLOR, 0);
    return cubeMap->fallback;
}

HGrTextureCube CubeMapGetSampleTexture(CCubeMap* cubeMap, uint32_t kind) {
    if (!cubeMap || kind != 1 || !cubeMap->samples.Count())
        return nullptr;
    const CubeMapSample& first = cubeMap->samples[0];
    if (!(first.flags & CUBEMAP_SAMPLE_GLOBAL) || !first.texture)
        return nullptr;
    return reinterpret_cast<HGrTextureCube>(HandleDuplicate(reinterpret_cast<HandleRec*>(first.texture)));
}
