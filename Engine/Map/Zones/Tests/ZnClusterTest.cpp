// The batches of level-0 ground cover: the atlas's size for each mix of texture classes, its
// budget, where packed textures land, the fade of a block with distance and the wave phase.
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

struct AtlasCase {
    std::vector<ZnSize> sizes;
    ZnSize atlas;
};

TEST(ZnClusterTest, AtlasSizesFollowTheClassesPacked) {
    const AtlasCase cases[] = {
        {{{8, 8}}, {16, 8}},
        {std::vector<ZnSize>(4, {512, 512}), {1024, 1024}},
        {std::vector<ZnSize>(8, {512, 512}), {2048, 1024}},
        {std::vector<ZnSize>(16, {512, 512}), {2048, 2048}},
        {{{16, 8}, {16, 8}}, {16, 16}},
        {{{64, 64}, {8, 8}}, {128, 64}},
        // outside 8..512, taller than wide, or over twice as wide: 8 x 8
        {{{1024, 1024}, {8, 16}, {64, 16}, {4, 4}}, {16, 16}},
    };
    for (const AtlasCase& c : cases) {
        std::vector<ZnPoint> at(c.sizes.size());
        const ZnSize atlas = ZnAtlasPack(uint32_t(c.sizes.size()), c.sizes.data(), at.data());
        EXPECT_EQ(atlas.width, c.atlas.width) << c.sizes.size() << " x " << c.sizes[0].width;
        EXPECT_EQ(atlas.height, c.atlas.height) << c.sizes.size() << " x " << c.sizes[0].width;
    }
}

TEST(ZnClusterTest, SeventeenLargestTexturesExceedTheBudgetAndOverlap) {
    Testing::LogCapture log;
    std::vector<ZnSize> sizes(17, {512, 512});
    std::vector<ZnPoint> at(17, {5, 5});
    const ZnSize atlas = ZnAtlasPack(17, sizes.data(), at.data());
    EXPECT_EQ(atlas.width, 2048u);
    EXPECT_EQ(atlas.height, 2048u);
    EXPECT_TRUE(log.Contains("Maximum groundcover texture budget exceeded"));
    for (const ZnPoint& p : at)
        EXPECT_TRUE(p.x == 0 && p.y == 0);
}

TEST(ZnClusterTest, PackedTexturesLieInsideApartAndOnBlocksOfTheirClass) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<ZnSize> sizes(1 + rng() % 40);
        for (ZnSize& s : sizes) {
            const uint32_t h = 8u << (rng() % 7);
            s = {rng() % 2 && h < 512 ? 2 * h : h, h};
        }
        std::vector<ZnPoint> at(sizes.size());
        Testing::LogCapture log;
        const ZnSize atlas = ZnAtlasPack(uint32_t(sizes.size()), sizes.data(), at.data());
        if (log.Contains("budget exceeded"))
            continue;
        std::vector<uint8_t> used(size_t(atlas.width / 8) * (atlas.height / 8));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const ZnSize& s = sizes[i];
            ASSERT_LE(at[i].x + s.width, atlas.width);
            ASSERT_LE(at[i].y + s.height, atlas.height);
            EXPECT_EQ(at[i].x % s.width, 0u);
            EXPECT_EQ(at[i].y % s.height, 0u);
            for (uint32_t y = at[i].y / 8; y < (at[i].y + s.height) / 8; ++y)
                for (uint32_t x = at[i].x / 8; x < (at[i].x + s.width) / 8; ++x)
                    ASSERT_EQ(used[y * (atlas.width / 8) + x]++, 0) << "overlap, round " << round;
        }
    }
}

TEST(ZnClusterTest, BlocksFadeOutBetweenTheirNearAndFarReach) {
    struct Case {
        uint32_t detail;
        float distance;
        int alpha;
    };
    const Case cases[] = {{1, 0, 255},  {1, 1440, 255}, {1, 1824, 128}, {1, 2208, 0},
                          {1, 2209, 0}, {1, 5000, 0},   {2, 7200, 255}, {2, 7584, 128},
                          {2, 7969, 0}, {3, 11809, 0},  {3, 11040, 255}};
    for (const Case& c : cases)
        EXPECT_NEAR(ZnClusterFadeAlpha(c.detail, c.distance * c.distance), c.alpha, 6)
            << c.detail << " " << c.distance;
}

TEST(ZnClusterTest, WavePhaseWrapsAtAFullTurn) {
    CZones* zones = ZnCreate(Rect{-3072, -3072, 3072, 3072}, 0);
    EXPECT_EQ(ZnClusterAdvanceWave(zones, 0.5f, 2.0f), 1.0f);
    for (int i = 0; i < 5; ++i)
        ZnClusterAdvanceWave(zones, 0.5f, 2.0f);
    EXPECT_EQ(zones->map.wavePhase, float(std::fmod(double(5.0f + 1.0f), 6.2831854820251465)));
    EXPECT_EQ(ZnClusterAdvanceWave(zones, 0.5f, 2.0f), float(std::fmod(7.0, 6.2831854820251465)));
    ZnDestroy(zones);
}

TEST(ZnClusterTest, ABlockRecordsItsCentreAndItsTerrainChunksCorner) {
    CZones* zones = ZnCreate(Rect{-6144, -6144, 6144, 6144}, 0);
    ZnCluster cluster = {};
    ZnClusterFillRecord(zones, ZnCellRect{-60, 0, -56, 4}, &cluster);
    EXPECT_EQ(cluster.centreX, -60 * 96.0f + 192.0f);
    EXPECT_EQ(cluster.centreY, 192.0f);
    EXPECT_EQ(cluster.texOriginX, 6144.0f);
    EXPECT_EQ(cluster.texOriginY, -0.0f);
    EXPECT_EQ(cluster.alpha, 255);
    ZnClusterFillRecord(zones, ZnCellRect{-28, -40, -24, -36}, &cluster);
    EXPECT_EQ(cluster.texOriginX, 32 * 96.0f);
    EXPECT_EQ(cluster.texOriginY, 64 * 96.0f);
    ZnDestroy(zones);
}

}  // namespace
