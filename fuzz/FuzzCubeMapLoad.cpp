// Feeds arbitrary bytes to the cube-map chunk reader: a load either fails with nothing kept or
// gives samples that every lookup answers from, each with a texture.
#include "Base/Rtl/Prop.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzCubeMapLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // Textures are made on the interactive thread only; the context goes with each input so that
    // nothing of it is left at exit.
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    CCubeMap* cube = CubeMapLoad(uint32_t(size), bytes.get(), nullptr);
    if (cube) {
        for (const CubeMapSample& s : cube->samples)
            FuzzCheck(s.texture != nullptr);
        FuzzCheck(CubeMapFind(cube, Vec3{0, 0, 0}) != nullptr);
        FuzzCheck(CubeMapFind(cube, Vec3{1e30f, -1e30f, 5}) != nullptr);
        HGrTextureCube global = CubeMapGetSampleTexture(cube, 1);
        if (global)
            GrTextureCubeClose(global);
        CubeMapDestroy(cube);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}

}  // namespace FuzzCubeMapLoadLocal
