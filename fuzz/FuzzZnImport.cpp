// Feeds arbitrary bytes to the zones chunk's import and drives what loads: the input is a u16
// count of dependency-list characters, those characters, then the bloated chunk. A loaded object
// is set on a small rough terrain, updated at a few camera spots with the program's own ground
// cover, collected and asked for its placements; nothing may assert, hang or read outside its
// input.
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzZnImportLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 18))
        return 0;
    static CTerrain* s_terrain = [] {
        CTerrain* terrain = TrnCreateEmpty(Rect{-6144, -6144, 6144, 6144}, 0);
        for (uint32_t r = 0; r <= terrain->dims.y; ++r)
            for (uint32_t c = 0; c <= terrain->dims.x; ++c)
                terrain->mapMgr.heightGrid.Cell(c, r) = float((c * 7 + r * 13) % 40) - 20.0f;
        return terrain;
    }();
    const uint32_t chars = uint32_t(data[0] | data[1] << 8);
    if (size - 2 < size_t(chars) * 2)
        return 0;
    // Exactly sized copies, so that a read past either is caught.
    std::unique_ptr<char16_t[]> deps(new char16_t[chars ? chars : 1]);
    memcpy(deps.get(), data + 2, size_t(chars) * 2);
    const size_t bytes = size - 2 - size_t(chars) * 2;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[bytes ? bytes : 1]);
    memcpy(chunk.get(), data + 2 + size_t(chars) * 2, bytes);
    CZones* zones = ZnLoad(Rect{-6144, -6144, 6144, 6144}, 0, uint32_t(bytes), chunk.get(),
                           chars ? deps.get() : nullptr, chars);
    if (!zones)
        return 0;
    ZnSetTerrain(zones, s_terrain);
    MapVisSetAllVisible();
    const Vec3 spots[] = {{0, 0, 0}, {-6000, 5000, 0}, {100, 200, 0}, {9000, -20000, 0}};
    TArray<HGrModel> models;
    for (uint32_t i = 0; i < 4; ++i) {
        ZnUpdate(zones, spots[i], Vec3{spots[i].x + 50, spots[i].y, 0});
        ZnCollectModels(zones, 0, 0.05f, 1.0f, i, &models);
        ZnCollectModels(zones, 1, 0.05f, 1.0f, i, &models);
    }
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, 1, &placements);
    ZnDestroy(zones);
    return 0;
}

}  // namespace FuzzZnImportLocal
