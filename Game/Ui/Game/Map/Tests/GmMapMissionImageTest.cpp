/*
 * Checks how a DXT1 picture is cut into 256 x 256 tiles, by comparing decoded pixels and not block
 * bytes. The first test decodes the whole picture once, then decodes each tile as the callback
 * receives it and compares the two pixel by pixel. The second gives short, empty and huge input,
 * for which the callback must not run.
 */
#include "Game/Ui/Game/Map/GmMapMissionImage.h"
#include "Testing/Testing.h"

#include <squish.h>

#include <vector>

namespace {

// A 300 x 520 picture compressed by a real DXT1 encoder, cut into 2 x 3 tiles; each tile decoded
// by the same library shows the picture's pixels where it covers it and the zero block elsewhere.
TEST(GmMapMissionImage, TilesMatchThePicture) {
    // Neither side is a multiple of 256: the last column holds 44 pixels of picture and the last
    // row 8, so padding is tested both ways.
    const uint32_t w = 300, h = 520;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t((x / 16 + y / 16) % 2 * 200);
            p[3] = 255;
        }
    std::vector<uint8_t> dxt(size_t(squish::GetStorageRequirements(int(w), int(h), squish::kDxt1)));
    squish::CompressImage(rgba.data(), int(w), int(h), dxt.data(), squish::kDxt1);
    // DXT1 loses detail, so tiles are compared with the decoded picture and not with the source
    // pixels.
    std::vector<uint8_t> decoded(rgba.size());
    squish::DecompressImage(decoded.data(), int(w), int(h), dxt.data(), squish::kDxt1);
    const uint8_t zeroBlock[8] = {};
    uint8_t zero[16 * 4];
    squish::Decompress(zero, zeroBlock, squish::kDxt1);

    uint32_t tiles = 0;
    ASSERT_TRUE(
        GmMapCutDxt1Tiles(dxt.data(), dxt.size(), w, h, [&](uint32_t c, uint32_t r, const uint8_t* blocks) {
            // Tiles come row by row: the third, with tiles at 2, is column 0, row 1.
            EXPECT_EQ(tiles % 2, c);
            EXPECT_EQ(tiles / 2, r);
            ++tiles;
            std::vector<uint8_t> tile(256 * 256 * 4);
            squish::DecompressImage(tile.data(), 256, 256, blocks, squish::kDxt1);
            uint32_t mismatches = 0;
            for (uint32_t y = 0; y < 256; ++y)
                for (uint32_t x = 0; x < 256; ++x) {
                    const uint32_t px = c * 256 + x, py = r * 256 + y;
                    const uint8_t* got = &tile[(size_t(y) * 256 + x) * 4];
                    const uint8_t* want = px < w && py < h ? &decoded[(size_t(py) * w + px) * 4]
                                                           : &zero[((py % 4) * 4 + px % 4) * 4];
                    // Texels of the picture's last partial blocks beyond its edge are the encoder's.
                    const bool edgeBlock =
                        (px >= w && px < (w + 3) / 4 * 4) || (py >= h && py < (h + 3) / 4 * 4);
                    if (!edgeBlock && memcmp(got, want, 4))
                        ++mismatches;
                }
            EXPECT_EQ(0u, mismatches) << c << "," << r;
        }));
    EXPECT_EQ(6u, tiles);
}

TEST(GmMapMissionImage, ShortDataIsRefused) {
    // 300 x 520 is 75 x 130 blocks of 8 bytes; this is one byte short.
    std::vector<uint8_t> dxt(75 * 130 * 8 - 1);
    uint32_t tiles = 0;
    const auto sink = [&](uint32_t, uint32_t, const uint8_t*) { ++tiles; };
    EXPECT_FALSE(GmMapCutDxt1Tiles(dxt.data(), dxt.size(), 300, 520, sink));
    EXPECT_TRUE(GmMapCutDxt1Tiles(dxt.data(), dxt.size(), 0, 0, sink));
    // Rounding this size up to blocks in 32 bits would wrap to 0 and accept the data.
    EXPECT_FALSE(GmMapCutDxt1Tiles(dxt.data(), dxt.size(), 0xFFFFFFFF, 0xFFFFFFFF, sink));
    EXPECT_EQ(0u, tiles);
}

}  // namespace
