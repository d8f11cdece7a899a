// Terrain tile texture files from memory: a completed file is read; anything else is completed
// first, as a delivered file would be. Whatever the bytes, the tile ends up with images of the
// stated sizes, either the file's or the solid content.
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnTexFile.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzTrnTexFileLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrnTexTile tile;
    TArray<uint8_t> completed;
    if (TrnTexFileHasTrailer(size, data)) {
        TrnTexFileRead(&tile, size, data);
    } else if (TrnTexFileComplete(size, data, &completed)) {
        FuzzCheck(TrnTexFileHasTrailer(completed.Count(), completed.Ptr()));
        FuzzCheck(TrnTexFileRead(&tile, completed.Count(), completed.Ptr()));
    } else {
        TrnTexFileSolid(&tile);
    }
    FuzzCheck(tile.loImage && tile.hiImage);
    // Every level is there and readable.
    volatile uint8_t sum = 0;
    for (uint32_t level = 0; level < HTILE_LEVELS; ++level)
        sum = uint8_t(sum + tile.hiImage[level][0]);
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level)
        sum = uint8_t(sum + tile.loImage[level][0]);
    TrnTexTileFreeImages(&tile);
    return 0;
}

}  // namespace FuzzTrnTexFileLocal
