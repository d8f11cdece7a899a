// Map visibility over fake height fields: rays over flat ground and behind a ridge, the sweep's
// triggers, the level sizes and the pair reduction.
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapVis.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <functional>

namespace {

const Rect VIS_MAP_RECT = {-6144, -6144, 6144, 6144};  // 4 x 4 chunks

struct FakeHeights : IMapVisSource {
    // z of a vertex in map cells from the map's top-left corner
    std::function<float(uint32_t, uint32_t)> z = [](uint32_t, uint32_t) { return 0.0f; };
    uint32_t chunkReads = 0;
    bool ChunkHeights(uint32_t cx, uint32_t cy, float out[33 * 33]) override {
        ++chunkReads;
        for (uint32_t j = 0; j < 33; ++j)
            for (uint32_t i = 0; i < 33; ++i)
                out[j * 33 + i] = z(cx * 32 + i, cy * 32 + j);
        return true;
    }
};

bool VisMarked(uint32_t kind, uint32_t bx, uint32_t by) {
    const uint32_t* list = MapVisGetList(kind, 0, nullptr);
    return (list[by * MAP_VIS_CX_DWORDS + bx / 32] >> (bx % 32)) & 1u;
}

struct VisWindow {
    int32_t x, y;
    uint32_t camX, camY;
};
VisWindow GetVisWindow() {
    VisWindow w;
    MapVisGetWindow(&w.x, &w.y, &w.camX, &w.camY);
    return w;
}
// The window block of a map cell.
uint32_t VisBlockOf(int32_t cell, int32_t window) {
    return uint32_t(cell - window) / 2;
}

class MapVisTest : public ::testing::Test {
protected:
    void SetUp() override { MapVisReset(); }
    uint32_t Update(float x, float y, float z, float water = 1e6f) {
        uint32_t changed = 9, any = 9;
        MapVisUpdate(VIS_MAP_RECT, &source, x, y, z, water, &changed, &any);
        anyVisible = any;
        return changed;
    }
    FakeHeights source;
    uint32_t anyVisible = 0;
};

TEST_F(MapVisTest, PairReductionMatchesANaiveOrOfEveryEntry) {
    const uint16_t* table = MapVisReduceTable();
    for (uint32_t j = 0; j < 65536; ++j) {
        uint32_t expect = 0;
        for (uint32_t bit = 0; bit < 16; ++bit)
            if (j & (1u << bit))
                expect |= 1u << (bit / 2);
        ASSERT_EQ(expect, table[j]) << j;
    }
}

TEST_F(MapVisTest, LevelsHoldFourHundredByThirteenDownToTwentyFiveWords) {
    const uint32_t words[] = {400 * 13, 200 * 7, 100 * 4, 50 * 2, 25 * 1};
    for (uint32_t kind = 0; kind < 2; ++kind)
        for (uint32_t level = 0; level < 5; ++level) {
            const uint32_t* end = nullptr;
            const uint32_t* list = MapVisGetList(kind, level, &end);
            EXPECT_EQ(words[level], uint32_t(end - list));
        }
}

TEST_F(MapVisTest, FlatGroundIsAllMarkedAndWaterAboveItMarksKindOne) {
    EXPECT_EQ(1u, Update(100, 100, 0));
    const VisWindow w = GetVisWindow();
    EXPECT_EQ(-320, w.x);  // cell 65 of chunk 2: (2 - 12) x 32, negative
    for (int32_t cy = 0; cy < 128; cy += 2)
        for (int32_t cx = 0; cx < 128; cx += 2)
            ASSERT_TRUE(VisMarked(0, VisBlockOf(cx, w.x), VisBlockOf(cy, w.y))) << cx << "," << cy;
    EXPECT_FALSE(VisMarked(0, VisBlockOf(-2, w.x), VisBlockOf(10, w.y)));  // outside the map
    // the ground at z 0 lies below a water plane at z -10: the horizon reaches it at once
    EXPECT_EQ(1u, Update(100, 100, 0, -10.0f));
    EXPECT_TRUE(VisMarked(1, VisBlockOf(100, w.x), VisBlockOf(100, w.y)));
    EXPECT_EQ(1u, anyVisible);
    // the level-4 bit above those blocks
    const uint32_t* level4 = MapVisGetList(0, 4, nullptr);
    const uint32_t b4x = VisBlockOf(100, w.x) >> 4, b4y = VisBlockOf(100, w.y) >> 4;
    EXPECT_TRUE((level4[b4y] >> b4x) & 1u);
}

TEST_F(MapVisTest, ARidgeHidesTheGroundBehindIt) {
    // a wall 3000 units high across the map at cells 80..83 of x
    source.z = [](uint32_t x, uint32_t) { return x >= 80 && x <= 83 ? -3000.0f : 0.0f; };
    Update(20 * 96 - 6144, 0, 0);
    const VisWindow w = GetVisWindow();
    const uint32_t row = VisBlockOf(64, w.y);
    EXPECT_TRUE(VisMarked(0, VisBlockOf(40, w.x), row));    // before the ridge
    EXPECT_TRUE(VisMarked(0, VisBlockOf(80, w.x), row));    // the ridge
    EXPECT_FALSE(VisMarked(0, VisBlockOf(100, w.x), row));  // its shadow
    EXPECT_FALSE(VisMarked(0, VisBlockOf(120, w.x), row));
}

TEST_F(MapVisTest, RisingFortyUnitsSweepsNothingAndSixtySweeps) {
    EXPECT_EQ(1u, Update(0, 0, -100));
    EXPECT_EQ(0u, Update(0, 0, -100));
    EXPECT_EQ(0u, Update(0, 0, -140));
    EXPECT_EQ(1u, Update(0, 0, -160));
    EXPECT_EQ(1u, Update(0, 0, -160, 5.0f));  // a new water plane sweeps again
    const uint32_t reads = source.chunkReads;
    EXPECT_EQ(1u, Update(200, 0, -160));  // another camera block; the window and its chunks stay
    EXPECT_EQ(reads, source.chunkReads);
    EXPECT_EQ(16u, reads);
}

TEST_F(MapVisTest, AFocusInTheCornerAndOutsideTheMapStaysInTheWindow) {
    Update(-6144, 6144, 0);
    VisWindow w = GetVisWindow();
    EXPECT_EQ(-384, w.x);
    EXPECT_EQ(-384, w.y);
    EXPECT_EQ(192u, w.camX);
    Update(1e7f, -1e7f, 0);  // clamped into the map
    w = GetVisWindow();
    EXPECT_EQ((3 - 12) * 32, w.x);
    EXPECT_TRUE(VisMarked(0, VisBlockOf(126, w.x), VisBlockOf(126, w.y)));
}

TEST_F(MapVisTest, AMapNotOfWholeChunksLogsOnceAndKeepsAllVisible) {
    Testing::LogCapture log;
    const Rect odd = {0, 0, 96 * 40, 96 * 64};
    uint32_t changed = 0, any = 0;
    for (int i = 0; i < 3; ++i)
        MapVisUpdate(odd, &source, 10, 10, 0, 0, &changed, &any);
    EXPECT_EQ(1u, any);
    EXPECT_EQ(1u, log.Count(2));
    const uint32_t* end = nullptr;
    const uint32_t* list = MapVisGetList(1, 0, &end);
    for (; list != end; ++list)
        ASSERT_EQ(0xffffffffu, *list);
}

}  // namespace
