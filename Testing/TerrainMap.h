// A whole map file around a terrain of chosen heights: tests that want real ground (draped lines,
// altitudes, line of sight) write it, bloat it into their archive as the download would, and load
// it through the map API with every layer real.
#pragma once

#include "Testing/MapWriter.h"

#include <cstdint>
#include <functional>

namespace Testing {

// The ground z of each 4 x 4 vertex block of an 8 x 8 block terrain (column counted from the map's
// low x edge, band from its high y edge); negative is up.
using TerrainBlockShape = std::function<int16_t(uint32_t column, uint32_t band)>;

// The square map from (0, 0) to (size, size) named by archive file fileId, as the download delivers
// it (stripped stage, container type 3): that terrain, no zones and no props, and an open sight
// chunk.
Bytes TerrainMapFile(const TerrainBlockShape& shape, float size, uint32_t fileId);
// The same over chunks x chunks terrain chunks (3072 units each): the shape's column and band
// count the blocks of the whole terrain, 8 to a chunk, chunk row by chunk row.
Bytes TerrainMapFile(const TerrainBlockShape& shape, uint32_t chunks, uint32_t fileId);

}  // namespace Testing
