// The world-map chunk pictures the local server hands out, read as the compass reads them: each of
// the default session's maps has its world-map rectangle in both words of its row, on whole 4 x 4
// blocks and as large as the served map, and the chunk under it is a 512 x 512 DXT1 picture that
// shows the outpost map there: grass at its lower left, where Hero stands, earth at its upper right,
// where the hills rise.
#include "Engine/Gr/GrImage.h"
#include "Game/Const/Const.h"
#include "tools/ConstPlaceholders.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Decoded {
    uint32_t format = 0;
    Coord2u dims = {0, 0};
    std::vector<uint32_t> argb;
};

Decoded Decode(const std::string& file) {
    Decoded out;
    uint8_t** bits = nullptr;
    uint32_t levels = 0;
    if (!GrImageLoad(uint32_t(file.size()), file.data(), &bits, nullptr, &out.format, &out.dims, &levels) ||
        !bits)
        return out;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, out.dims, 1, nullptr);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, out.format, out.dims, 1, 0);
    out.argb.resize(size_t(out.dims.x) * out.dims.y);
    std::memcpy(out.argb.data(), argb[0], out.argb.size() * 4);
    GrImageFree(argb);
    GrImageFree(bits);
    return out;
}

bool Greenish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g > r + 30 && g > b + 50;
}
bool Earthen(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > g + 15 && g > b + 20;
}

TEST(VhServerMinimapTest, EveryMapOfTheSessionShowsTheOutpostMapOnItsChunk) {
    for (const ConstPlaceholders::PinnedMap& pin : ConstPlaceholders::PINNED_MAPS) {
        SCOPED_TRACE(pin.map);
        const ConstMission* row = ConstMissionGetClientData(pin.map);
        ASSERT_TRUE(row);
        // Outposts read words 18 to 21, games 22 to 25: both hold the same rectangle.
        for (const uint32_t* rect : {row->rect, row->rect2}) {
            EXPECT_EQ(0u, (rect[0] | rect[1] | rect[2] | rect[3]) & 3) << rect[0] << "," << rect[1];
            EXPECT_EQ(ConstPlaceholders::PINNED_MAP_SIDE, rect[2] - rect[0]);
            EXPECT_EQ(ConstPlaceholders::PINNED_MAP_SIDE, rect[3] - rect[1]);
            EXPECT_TRUE(rect[0] <= pin.tagX && pin.tagX < rect[2] && rect[1] <= pin.tagY &&
                        pin.tagY < rect[3]);
        }
        EXPECT_EQ(0, std::memcmp(row->rect, row->rect2, sizeof(row->rect)));
        const uint32_t x0 = row->rect[0], y0 = row->rect[1];
        // A corner of the map inside each quarter: the grass near the lower left, the hills' earth
        // near the upper right (a tile away from the props).
        const struct {
            uint32_t x, y;
            bool earth;
        } POINTS[] = {{x0 + 2, y0 + 29, false}, {x0 + 28, y0 + 3, true}};
        for (const auto& p : POINTS) {
            const Decoded chunk = Decode(VhServerWorldChunkFile(row->group, p.x / 512, p.y / 512));
            ASSERT_EQ(GR_FORMAT_DXT1, chunk.format);
            ASSERT_EQ(512u, chunk.dims.x);
            ASSERT_EQ(512u, chunk.dims.y);
            const uint32_t texel = chunk.argb[size_t(p.y % 512) * 512 + p.x % 512];
            EXPECT_TRUE(p.earth ? Earthen(texel) : Greenish(texel)) << std::hex << texel;
        }
    }
}

}  // namespace
