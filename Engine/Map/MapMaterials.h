// The map's built-in shader materials, assembled at build time: the water's two shader techniques
// and the sky's outer and inner domes for one and two records.
#pragma once

#include <cstdint>

enum MapMaterial : uint32_t {
    MAP_MATERIAL_WATER3,
    MAP_MATERIAL_WATER4,
    MAP_MATERIAL_SKY1,
    MAP_MATERIAL_SKY2,
    MAP_MATERIAL_SKY_INNER1,
    MAP_MATERIAL_SKY_INNER2,
    MAP_MATERIALS
};

// The material file's bytes.
const uint8_t* MapMaterialData(MapMaterial which, uint32_t* bytes);
