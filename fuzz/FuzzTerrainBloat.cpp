// Stripped terrain chunks: the first 16 bytes are the map rectangle, the rest the chunk. The
// bloat converts or refuses it, and whatever it converts the import accepts.
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzTerrainBloatLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= 16 || size > (1 << 20))
        return 0;
    Rect rect;
    memcpy(&rect, data, 16);
    MsProgress progress;
    TArray<uint8_t> bloated;
    if (!TrnDataBloat(rect, uint32_t(size - 16), data + 16, &progress, &bloated))
        return 0;
    MsProgress second;
    CTerrain* terrain = TrnCreate(rect, 0, bloated.Count(), bloated.Ptr(), u"\0", &second);
    // Only tile tables the bloat cannot judge (empty, or ids past them) may fail the import.
    if (terrain)
        TrnDestroy(terrain);
    else
        FuzzCheck(g_trnImportFailedStep == 5 || g_trnImportFailedStep == 6);
    return 0;
}

}  // namespace FuzzTerrainBloatLocal
