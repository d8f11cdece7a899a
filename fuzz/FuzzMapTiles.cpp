// The map's own picture as a file gives it: any width and height over however many DXT1 bytes came.
// Short data is refused whole; otherwise every tile is cut, each read only from the picture.
#include "Game/Ui/Game/Map/GmMapMissionImage.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzMapTilesLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    uint16_t dims[2];
    memcpy(dims, data, sizeof dims);
    // An exact-size copy, so that a read past the picture's bytes is caught.
    const std::vector<uint8_t> blocks(data + 4, data + size);
    const uint64_t need = (uint64_t(dims[0]) + 3) / 4 * ((uint64_t(dims[1]) + 3) / 4) * 8;
    uint64_t tiles = 0;
    const bool cut = GmMapCutDxt1Tiles(blocks.data(), blocks.size(), dims[0], dims[1],
                                       [&](uint32_t, uint32_t, const uint8_t* tile) {
                                           volatile uint8_t sink = tile[GM_MAP_MISSION_TILE_BYTES - 1];
                                           (void)sink;
                                           ++tiles;
                                       });
    FuzzCheck(cut == (need <= blocks.size()));
    if (cut)
        FuzzCheck(tiles == (uint64_t(dims[0]) + 255) / 256 * ((uint64_t(dims[1]) + 255) / 256));
    return 0;
}

}  // namespace FuzzMapTilesLocal
