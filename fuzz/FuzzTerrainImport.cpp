// Bloated terrain chunks: the first 16 bytes are the map rectangle, the rest the chunk. Whatever
// the bytes, the import builds a terrain or refuses the chunk, and every chunk's stored shadow
// image decodes or is refused.
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzTerrainImportLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= 16 || size > (1 << 22))
        return 0;
    Rect rect;
    memcpy(&rect, data, 16);
    MsProgress progress;
    CTerrain* terrain = TrnCreate(rect, 0, uint32_t(size - 16), data + 16, u"a\0b\0", &progress);
    if (!terrain)
        return 0;
    FuzzCheck(terrain->dims.x && terrain->dims.x <= 4096 && terrain->dims.y && terrain->dims.y <= 4096);
    for (int32_t y = 0; y < terrain->chunkDims.y; ++y)
        for (int32_t x = 0; x < terrain->chunkDims.x; ++x)
            TrnMapShadowDecode(&terrain->mapMgr.shadow, uint32_t(x), uint32_t(y), terrain->tex.shadowBits);
    TrnUpdateIntensities(terrain, 0, 0, 33, 33);
    TrnDestroy(terrain);
    return 0;
}

}  // namespace FuzzTerrainImportLocal
