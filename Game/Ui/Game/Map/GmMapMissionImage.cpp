/*
 * Cuts a DXT1 picture into square tiles by copying whole 4 x 4 pixel blocks, without decoding any.
 * One buffer serves every tile, so the sink must use or copy the data before it returns.
 */
#include "Game/Ui/Game/Map/GmMapMissionImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool GmMapCutDxt1Tiles(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height,
                       const GmMapTileSink& sink) {
    // In 64 bits neither the rounding up nor the size product can overflow, even for the largest
    // dimensions.
    const uint64_t blockCols = (uint64_t(width) + 3) / 4, blockRows = (uint64_t(height) + 3) / 4;
    if (blockCols * blockRows * GM_MAP_DXT1_BLOCK_BYTES > bytes)
        return false;
    const uint32_t tileBlocks = GM_MAP_MISSION_TILE / 4;
    const uint64_t cols = (uint64_t(width) + GM_MAP_MISSION_TILE - 1) / GM_MAP_MISSION_TILE;
    const uint64_t rows = (uint64_t(height) + GM_MAP_MISSION_TILE - 1) / GM_MAP_MISSION_TILE;
    std::vector<uint8_t> tile(GM_MAP_MISSION_TILE_BYTES);
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < cols; ++c) {
            // Clears the previous tile's blocks, which would otherwise show past the edges.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint64_t by = 0; by < tileBlocks; ++by) {
                const uint64_t sy = r * tileBlocks + by;
                if (sy >= blockRows)
                    break;
                const uint64_t sx = c * tileBlocks;
                // A 300 pixel wide picture has 75 block columns, so its second tile starts at 64
                // and copies 11.
                const uint64_t n = std::min<uint64_t>(tileBlocks, blockCols - sx);
                memcpy(&tile[size_t(by * tileBlocks * GM_MAP_DXT1_BLOCK_BYTES)],
                       blocks + size_t((sy * blockCols + sx) * GM_MAP_DXT1_BLOCK_BYTES),
                       size_t(n * GM_MAP_DXT1_BLOCK_BYTES));
            }
            sink(uint32_t(c), uint32_t(r), tile.data());
        }
    }
    return true;
}
