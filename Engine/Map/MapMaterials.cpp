#include "Engine/Map/MapMaterials.h"

#include "Base/Os/Assert.h"

#include "MapMaterials.inc"

const uint8_t* MapMaterialData(MapMaterial which, uint32_t* bytes) {
    struct Entry {
        const uint8_t* data;
        uint32_t bytes;
    };
    static const Entry s_entries[MAP_MATERIALS] = {
        {s_matWater3, sizeof s_matWater3},       {s_matWater4, sizeof s_matWater4},
        {s_matSky1, sizeof s_matSky1},           {s_matSky2, sizeof s_matSky2},
        {s_matSkyInner1, sizeof s_matSkyInner1}, {s_matSkyInner2, sizeof s_matSkyInner2},
    };
    ASSERT(which < MAP_MATERIALS);
    *bytes = s_entries[which].bytes;
    return s_entries[which].data;
}
