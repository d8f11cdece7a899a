// The map's built-in shader materials, assembled at build time: the water's two shader techniques,
// the sky's outer and inner domes for one and two records and the ground cover's batches.
#pragma once

#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

enum MapMaterial : uint32_t {
    MAP_MATERIAL_WATER3,
    MAP_MATERIAL_WATER4,
    MAP_MATERIAL_SKY1,
    MAP_MATERIAL_SKY2,
    MAP_MATERIAL_SKY_INNER1,
    MAP_MATERIAL_SKY_INNER2,
    // The ground cover's batches, by the map's material variant (creation flag 0x20), still and
    // swaying; texture 0 the terrain light texture, 1 the atlas, texture transform 0 the light
    // texture's placement.
    MAP_MATERIAL_GROUND0,
    MAP_MATERIAL_GROUND1,
    MAP_MATERIAL_GROUND_ANIM0,
    MAP_MATERIAL_GROUND_ANIM1,
    MAP_MATERIALS
};

// The material file's bytes.
const uint8_t* MapMaterialData(MapMaterial which, uint32_t* bytes);

// The same programs for devices that take programs directly (capability 0x200).
enum MapProgram : uint32_t {
    MAP_PROGRAM_WATER_VS,
    MAP_PROGRAM_WATER3_PS,
    MAP_PROGRAM_WATER4_PS,
    MAP_PROGRAM_SKY_VS,
    MAP_PROGRAM_SKY_INNER_VS,
    MAP_PROGRAM_SKY1_PS,
    MAP_PROGRAM_SKY2_PS,
    MAP_PROGRAM_SKY_INNER1_PS,
    MAP_PROGRAM_SKY_INNER2_PS,
    MAP_PROGRAM_GROUND_VS,
    MAP_PROGRAM_GROUND_PS,
    MAP_PROGRAMS
};

// A new handle on a built-in program with its constant names by register.
HGrMaterialProgram MapProgramCreate(MapProgram which);
