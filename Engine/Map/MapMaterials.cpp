/*
 * Hands out built-in material data and shader programs from static arrays. Both functions index a
 * table directly with an enum value, so the rows must stay in enum order. One returns a pointer
 * into static data that the caller must not free, the other creates a new program object from its
 * row.
 */
#include "Engine/Map/MapMaterials.h"

#include "Base/Os/Assert.h"

#include "MapMaterials.inc"

const uint8_t* MapMaterialData(MapMaterial which, uint32_t* bytes) {
    struct Entry {
        const uint8_t* data;
        uint32_t bytes;
    };
    // The sizes rely on each s_mat name being a true array; for a pointer, sizeof would give the
    // pointer's own size.
    static const Entry s_entries[MAP_MATERIALS] = {
        {s_matWater3, sizeof s_matWater3},
        {s_matWater4, sizeof s_matWater4},
        {s_matSky1, sizeof s_matSky1},
        {s_matSky2, sizeof s_matSky2},
        {s_matSkyInner1, sizeof s_matSkyInner1},
        {s_matSkyInner2, sizeof s_matSkyInner2},
        {s_matGround0, sizeof s_matGround0},
        {s_matGround1, sizeof s_matGround1},
        {s_matGroundAnim0, sizeof s_matGroundAnim0},
        {s_matGroundAnim1, sizeof s_matGroundAnim1},
    };
    ASSERT(which < MAP_MATERIALS);
    *bytes = s_entries[which].bytes;
    return s_entries[which].data;
}

HGrMaterialProgram MapProgramCreate(MapProgram which) {
    struct Entry {
        uint32_t type;
        const uint32_t* tokens;
        uint32_t bytes;
        const char* const* names;
        uint32_t nameCount;
    };
// Builds a row from one name suffix: WaterVs picks s_progWaterVs and s_namesWaterVs. The token
// size stays in bytes, while the names are counted in pointers.
#define MAP_PROGRAM(type, name) \
    { type, s_prog##name, sizeof s_prog##name, s_names##name, sizeof s_names##name / sizeof(char*) }
    static const Entry s_entries[MAP_PROGRAMS] = {
        MAP_PROGRAM(GR_PROGRAM_VERTEX, WaterVs),    MAP_PROGRAM(GR_PROGRAM_PIXEL, Water3Ps),
        MAP_PROGRAM(GR_PROGRAM_PIXEL, Water4Ps),    MAP_PROGRAM(GR_PROGRAM_VERTEX, SkyVs),
        MAP_PROGRAM(GR_PROGRAM_VERTEX, SkyInnerVs), MAP_PROGRAM(GR_PROGRAM_PIXEL, SkyPs1),
        MAP_PROGRAM(GR_PROGRAM_PIXEL, SkyPs2),      MAP_PROGRAM(GR_PROGRAM_PIXEL, SkyInnerPs1),
        MAP_PROGRAM(GR_PROGRAM_PIXEL, SkyInnerPs2), MAP_PROGRAM(GR_PROGRAM_VERTEX, GroundVs),
        MAP_PROGRAM(GR_PROGRAM_PIXEL, GroundPs),
    };
#undef MAP_PROGRAM
    ASSERT(which < MAP_PROGRAMS);
    const Entry& e = s_entries[which];
    return GrMaterialProgramCreate(e.type, e.bytes, e.tokens, e.nameCount, e.names);
}
