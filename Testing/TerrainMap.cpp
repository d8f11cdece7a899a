/*
 * Wraps a terrain of chosen block heights in a complete map file. Both TerrainMapFile forms sample
 * the shape into height coefficients, and WriteMap adds the other chunks and the map rectangle.
 */
#include "Testing/TerrainMap.h"

#include "Base/Rtl/Exe/File.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

namespace Testing {

namespace {

Bytes WriteMap(const TerrainStrip& terrain, float size, uint32_t fileId) {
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

}  // namespace

Bytes TerrainMapFile(const TerrainBlockShape& shape, float size, uint32_t fileId) {
    // There are 64 blocks of 16 coefficients, and only the first of each block is set. It raises
    // all 16 vertices equally, so a block is flat at the shape's value. Column 2 of band 1 is
    // block 10, at index 160.
    std::vector<int16_t> coefficients(64 * 16, 0);
    for (uint32_t band = 0; band < 8; ++band)
        for (uint32_t column = 0; column < 8; ++column)
            coefficients[(band * 8 + column) * 16] = shape(column, band);
    TerrainStrip terrain;
    terrain.coefficients = {coefficients};
    return WriteMap(terrain, size, fileId);
}

// The type of the second argument selects the overload, so write 2u for chunks or 2.0f for a size;
// a plain int is ambiguous.
Bytes TerrainMapFile(const TerrainBlockShape& shape, uint32_t chunks, uint32_t fileId) {
    TerrainStrip terrain;
    terrain.chunksX = terrain.chunksY = chunks;
    for (uint32_t cy = 0; cy < chunks; ++cy) {
        for (uint32_t cx = 0; cx < chunks; ++cx) {
            std::vector<int16_t> coefficients(64 * 16, 0);
            // The shape sees blocks of the whole terrain: column 3 of chunk 1 is asked for as 11.
            for (uint32_t band = 0; band < 8; ++band)
                for (uint32_t column = 0; column < 8; ++column)
                    coefficients[(band * 8 + column) * 16] = shape(cx * 8 + column, cy * 8 + band);
            terrain.coefficients.push_back(std::move(coefficients));
        }
    }
    // The rectangle grows with the terrain: 2 chunks a side give 6144 units.
    return WriteMap(terrain, float(chunks) * 3072.0f, fileId);
}

}  // namespace Testing
