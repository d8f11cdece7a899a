// A flat map for pictures of the ground: 3072 units square of tile 0 under a warm day's light,
// hazed with colour {blue 235, green 206, red 135} from 2000 to 9000 units.
#pragma once

#include "Testing/EnvChunkWriter.h"
#include "Testing/MapWriter.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

namespace MapTesting {

// The map file's bytes; member is the archive path the map names itself by.
inline Testing::Bytes HazyGroundMap(const char16_t* member) {
    Testing::TerrainStrip terrain;
    terrain.coefficients = {std::vector<int16_t>(64 * 16, 0)};
    terrain.tileIds.assign(terrain.DimsX() * terrain.DimsY(), 0);
    Testing::MapParamsFixture params;
    params.rect[0] = params.rect[1] = 0;
    params.rect[2] = params.rect[3] = 3072;
    Testing::EnvChunkWriter environment = Testing::EnvChunkWriter::OneRowEach();
    environment.tables[2] = {Testing::EnvFogRow({235, 206, 135}, 2000, 9000, 1500, 9000)};
    environment.tables[3] = {Testing::EnvLightRow({200, 190, 180}, 120, {200, 230, 255}, 200)};
    Testing::MapWriter writer;
    writer.Data(0, 1, Testing::MapHeaderChunk()).Data(12, 1, Testing::MapParamsChunk(params, member));
    writer.Data(9, 1, environment.Save());
    writer.Data(3, 1, Testing::ZnChunkWriter().SaveStripped());
    writer.Data(4, 1, Testing::PropsChunkWriter().SaveStripped());
    writer.Data(2, 1, Testing::WriteTerrainStrip(terrain));
    return writer.Save(3);
}

}  // namespace MapTesting
