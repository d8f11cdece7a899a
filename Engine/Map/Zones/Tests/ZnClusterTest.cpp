// The batches of level-0 ground cover: the atlas's size for each mix of texture classes, its
// budget, where packed textures land, the fade of a block with distance and the wave phase.
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/GrProbe.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"

#include <squish.h>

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

// Level-0 variants whose files have no cluster geometry take the placeholder quad and an opaque
// white texture of their table size; the atlas packs them and libsquish reads every block back.
TEST(ZnClusterTest, SetupPacksPlaceholderTexturesIntoTheAtlas) {
    Testing::ZnChunkWriter w;
    Testing::ZnChunkWriter::Def def;
    def.id = 1;
    def.layers = {Testing::ZnChunkWriter::MakeLayer(5, 3, u"grass")};
    w.defs = {def};
    w.textures = {{0, 0}, {1, 2}, {2, 1}};
    Testing::ZnChunkWriter::Zone zone;
    zone.defId = 1;
    zone.vertices = {{-1000, -1000}, {-1000, 1000}, {1000, 1000}, {1000, -1000}};
    w.zones = {zone};
    const Rect rect = {-3072, -3072, 3072, 3072};
    const Testing::Bytes stripped = w.SaveStripped();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(ZnBloat(rect, 0, uint32_t(stripped.size()), stripped.data(), &bloated));
    const std::u16string deps = w.Dependencies();
    CZones* zones = ZnLoad(rect, 0, bloated.Count(), bloated.Ptr(), deps.data(), uint32_t(deps.size()));
    ASSERT_TRUE(zones);
    const ZnMap& m = zones->map;
    ASSERT_TRUE(m.atlas);
    ASSERT_EQ(m.clusterTextures.Count(), 4u);
    // 8 x 8, 16 x 16 and 16 x 8 fit a 32 x 16 atlas.
    Coord2u dims{};
    const uint8_t* bits = Testing::TextureLevelBits(m.atlas, 0, &dims);
    ASSERT_TRUE(bits);
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 16u);
    const ZnSize sizes[3] = {{8, 8}, {16, 16}, {16, 8}};
    for (uint32_t e = 0; e < 3; ++e) {
        const ZnClusterTextureRecord& r = m.clusterTextures[e + 1];
        EXPECT_TRUE(r.geoset);
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.uRow[0], sizes[e].width / 32.0f);
        EXPECT_EQ(r.vRow[1], sizes[e].height / 16.0f);
        const uint32_t x0 = uint32_t(r.uRow[2] * 32), y0 = uint32_t(r.vRow[2] * 16);
        for (uint32_t y = y0; y < y0 + sizes[e].height; y += 4)
            for (uint32_t x = x0; x < x0 + sizes[e].width; x += 4) {
                uint8_t rgba[64];
                squish::Decompress(rgba, bits + ((y / 4) * (dims.x / 4) + x / 4) * 16, squish::kDxt3);
                for (uint8_t value : rgba)
                    ASSERT_EQ(value, 255) << e << " at " << x << ", " << y;
            }
    }

    // One batch for each block of the window holding level-0 instances, drawn while it is near.
    MapVisSetAllVisible();
    ZnUpdate(zones, Vec3{0, 0, 0}, Vec3{10, 0, 0});
    const ZnCellRect& a = m.windows[0].active;
    uint32_t withInstances = 0, withModels = 0;
    for (int32_t y = a.y0; y < a.y1; y += 4)
        for (int32_t x = a.x0; x < a.x1; x += 4) {
            uint32_t any = 0;
            for (int32_t cy = y; cy < y + 4; ++cy)
                for (int32_t cx = x; cx < x + 4; ++cx) {
                    uint32_t count;
                    ZnProp* records;
                    ZnMapGetCell(zones, 0, cx, cy, &count, &records, nullptr);
                    any += count;
                }
            const ZnCluster* cluster = ZnMapClusterOf(zones, x, y);
            withInstances += any != 0;
            withModels += cluster->model != nullptr;
            EXPECT_EQ(cluster->model != nullptr, any != 0) << x << ", " << y;
        }
    EXPECT_GT(withInstances, 20u);
    EXPECT_EQ(withModels, withInstances);
    TArray<HGrModel> models;
    ZnCollectModels(zones, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_EQ(models.Count(), withModels);
    ZnDestroy(zones);
}

}  // namespace
