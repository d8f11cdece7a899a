#include "Testing/TerrainMap.h"

#include "Base/Rtl/Exe/File.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

namespace Testing {

Bytes TerrainMapFile(const TerrainBlockShape& shape, float size, uint32_t fileId) {
    std::vector<int16_t> coefficients(64 * 16, 0);
    for (uint32_t band = 0; band < 8; ++band)
        for (uint32_t column = 0; column < 8; ++column)
            coefficients[(band * 8 + column) * 16] = shape(column, band);
    TerrainStrip terrain;
    terrain.coefficients = {coefficients};
    MapParamsFixture params;
    params.rect[0] = params.rect[1] = 0;
    params.rect[2] = params.rect[3] = size;
    char16_t member[3];
    MakeArchiveFilePath(fileId, member);
    MapWriter writer;
    writer.Data(0, 1, MapHeaderChunk()).Data(12, 1, MapParamsChunk(params, member));
    writer.Data(3, 1, ZnChunkWriter().SaveStripped());
    writer.Data(4, 1, PropsChunkWriter().SaveStripped());
    writer.Data(2, 1, WriteTerrainStrip(terrain));
    writer.Data(17, 1, Bytes{'T', 'H', 'G', 'S', 2, 0, 0, 0, 255});
    return writer.Save(3);
}

}  // namespace Testing
