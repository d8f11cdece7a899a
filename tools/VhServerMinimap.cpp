// The world map's chunk pictures the local server hands out: open land, and the default session's
// maps seen from above where their rectangles lie, so that the compass and the world map show the
// ground a person walks on.
#include "tools/VhServerData.h"

#include "Engine/Gr/GrImage.h"
#include "Game/Const/Const.h"
#include "tools/ConstPlaceholders.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CHUNK_SIDE = 512;  // CONST_WORLD_CHUNK_SIZE

// Open land: a green that shifts a little from chunk to chunk (so that neighbours tell apart) with
// a darker two-pixel edge.
uint32_t LandTexel(uint32_t x, uint32_t y, uint32_t shade) {
    if (x < 2 || y < 2 || x + 2 >= CHUNK_SIDE || y + 2 >= CHUNK_SIDE)
        return 0xFF6B4F2Au;
    return 0xFF000000u | (0x70 + shade) << 16 | (0x98 + shade) << 8 | 0x58;
}

}  // namespace

std::string VhServerWorldChunkFile(uint32_t world, uint32_t x, uint32_t y) {
    const uint32_t shade = (x * 7 + y * 13) % 5 * 8;
    std::vector<uint32_t> pixels(size_t(CHUNK_SIDE) * CHUNK_SIDE);
    for (uint32_t ty = 0; ty < CHUNK_SIDE; ++ty)
        for (uint32_t tx = 0; tx < CHUNK_SIDE; ++tx)
            pixels[size_t(ty) * CHUNK_SIDE + tx] = LandTexel(tx, ty, shade);
    // Every map of the session stands on the outpost's map: its picture fills the map's
    // rectangle (the one the compass reads there), cut at the chunk's edges.
    for (const ConstPlaceholders::PinnedMap& pin : ConstPlaceholders::PINNED_MAPS) {
        const ConstMission* row = ConstMissionGetClientData(pin.map);
        if (!row || row->group != world)
            continue;
        const uint32_t* rect = row->rect[2] > row->rect[0] ? row->rect : row->rect2;
        for (uint32_t wy = rect[1]; wy < rect[3]; ++wy)
            for (uint32_t wx = rect[0]; wx < rect[2]; ++wx) {
                if (wx / CHUNK_SIDE != x || wy / CHUNK_SIDE != y)
                    continue;
                pixels[size_t(wy % CHUNK_SIDE) * CHUNK_SIDE + wx % CHUNK_SIDE] =
                    VhServerOutpostTopView(wx - rect[0], wy - rect[1]);
            }
    }
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    uint8_t** blocks = GrImageAlloc(GR_FORMAT_DXT1, {CHUNK_SIDE, CHUNK_SIDE}, 1, nullptr);
    GrImageBlt(blocks, nullptr, GR_FORMAT_DXT1, const_cast<uint8_t* const*>(source), nullptr,
               GR_FORMAT_ARGB_8888, {CHUNK_SIDE, CHUNK_SIDE}, 1, 0);
    TArray<uint8_t> file;
    const bool saved =
        GrImageSave(&file, u"dds", blocks, nullptr, GR_FORMAT_DXT1, {CHUNK_SIDE, CHUNK_SIDE}, 1);
    GrImageFree(blocks);
    return saved ? std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count()) : std::string();
}
