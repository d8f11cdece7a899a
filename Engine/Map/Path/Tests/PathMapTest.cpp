// The path map under the map API and the agent model's view of it: a map file whose path chunk is
// real, loaded with the other layers recorded.
#include "Engine/Agent/AgentMap.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapAgent.h"
#include "Engine/Map/MapData.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PathWriter.h"
#include "Testing/PropScope.h"
#include "Testing/TerrainWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The recorded layers, except the path map, which is the real one.
class RealPathLayers : public Testing::FakeMapLayers {
public:
    PathMap* PathCreate(const uint32_t guid[4], const Vec2& start) override {
        return CMapLayers::PathCreate(guid, start);
    }
    PathMap* PathLoad(const uint32_t guid[4], uint32_t bytes, const void* data,
                      MsProgress* progress) override {
        return CMapLayers::PathLoad(guid, bytes, data, progress);
    }
    void PathDestroy(PathMap* path) override { CMapLayers::PathDestroy(path); }
    bool PathGetProp(PathMap* path, uint32_t plane, uint32_t* prop, uint32_t* layer) override {
        return CMapLayers::PathGetProp(path, plane, prop, layer);
    }
    uint32_t PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer) override {
        return CMapLayers::PathGetPlaneOfProp(path, prop, layer);
    }
    void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) override {
        CMapLayers::PathFind(path, start, goal, maxDistance, maxCount, count, points);
    }
    void PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
                 uint32_t maxCount, uint32_t* count, PathPoint* points) override {
        CMapLayers::PathDir(path, start, dir, length, mode, maxCount, count, points);
    }
    bool PathIsValidPoint(PathMap* path, const MapParams* params, const PathPoint& point) override {
        return CMapLayers::PathIsValidPoint(path, params, point);
    }
    bool PathChecksumOk(PathMap* path) override { return CMapLayers::PathChecksumOk(path); }
    bool PathContainsPoint(PathMap* path, const PathPoint& point) override {
        return CMapLayers::PathContainsPoint(path, point);
    }
    void PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on) override {
        CMapLayers::PathSetPlaneEnabled(path, plane, on);
    }
};

// A room 0..400 around a box 100..200 (A above, B and C beside, D below), one obstacle of radius
// 20 at (300, 300).
Testing::Bytes RoomMap() {
    Testing::PathMapFixture path;
    const Testing::PathPlaneFixture plane = Testing::PathRoomWithBox();
    path.planes = {plane};
    path.gridWidth = path.gridHeight = 6;
    path.cells.resize(36);
    path.cells[2 * 6 + 3] = {{300, 300, 20}};  // x 0..1024, y 0..1024
    Testing::MapWriter writer;
    const std::u16string name = u"room.map";
    writer.Data(0, 2, Testing::MapHeaderChunk());
    writer.Data(12, 2, Testing::MapParamsChunk(Testing::MapParamsFixture(), name));
    writer.Data(8, 2, Testing::PathChunk(path));
    return writer.Save(3);
}

class PathMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string file = m_dir.File("room.map");
        Testing::WriteFileBytes(file, RoomMap());
        ASSERT_TRUE(MapLoad(Testing::Wide(file).c_str(), 0, nullptr, nullptr));
        ASSERT_TRUE(MapPathChecksumOk());
    }
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
    }
    Testing::PropScope m_scope;
    RealPathLayers m_layers;
    Testing::LogCapture m_log;
    Testing::TempDir m_dir;
};

TEST_F(PathMapTest, AgentModelSeesThePathMap) {
    IAgentMap* map = MapAgentMap();
    EXPECT_TRUE(map->PathIsValidPoint({50, 50, 0, 0}));
    EXPECT_FALSE(map->PathIsValidPoint({150, 150, 0, 0}));  // inside the box
    EXPECT_FALSE(map->PathIsValidPoint({300, 310, 0, 0}));  // inside the obstacle

    // Around the box: longer than the straight line, no longer than bounded.
    const float walk = map->PathDistance({150, 50, 0, 0}, {150, 250, 0, 0}, 1000, false);
    EXPECT_GT(walk, 200);
    EXPECT_LT(walk, 300);
    EXPECT_FLOAT_EQ(map->PathDistance({150, 50, 0, 0}, {150, 250, 0, 0}, 1000, true), 200);

    AgentPosition points[8];
    uint32_t count = 0;
    ASSERT_TRUE(map->FindPathNext({150, 50, 0, 0}, {150, 250, 0, 0}, 1000, 8, &count, points));
    ASSERT_GE(count, 2u);
    EXPECT_FLOAT_EQ(points[count - 1].y, 250);

    // A trace stops at the box: the start, then the wall point.
    const float offset[2] = {0, 300};
    ASSERT_EQ(map->TracePath({150, 20, 0, 0}, offset, 4, points), 2u);
    EXPECT_FLOAT_EQ(points[0].y, 20);
    EXPECT_NEAR(points[1].y, 100, 0.01);
    const float none[2] = {0, 0};
    EXPECT_EQ(map->TracePath({150, 20, 0, 0}, none, 4, points), 1u);

    // Moving at 100 units a second toward the obstacle with radius 10: contact after 2.7 seconds.
    const float velocity[2] = {100, 0};
    const float rect[4] = {-3072, -3072, 3072, 3072};
    AgentPosition centre;
    float radius;
    const float t = map->TimeToObstacle({0, 300, 0, 0}, velocity, 10, rect, &centre, &radius);
    EXPECT_NEAR(t, 2.7f, 1e-3);
    EXPECT_EQ(centre.x, 300);
    EXPECT_EQ(radius, 20);
}

// The real terrain and the path map's bloat as well: a stripped map converts with its path chunk
// traced over the terrain's heights.
class RealTerrainPathLayers : public RealPathLayers {
public:
    CTerrain* TrnCreateEmpty(const MapParams* params, uint32_t flags) override {
        return CMapLayers::TrnCreateEmpty(params, flags);
    }
    CTerrain* TrnCreate(const MapParams* params, uint32_t flags, uint32_t bytes, const void* data,
                        const char16_t* dependencies, MsProgress* progress) override {
        return CMapLayers::TrnCreate(params, flags, bytes, data, dependencies, progress);
    }
    bool TrnBloat(const MapParams* params, uint32_t bytes, const void* data, MsProgress* progress,
                  TArray<uint8_t>* out) override {
        return CMapLayers::TrnBloat(params, bytes, data, progress, out);
    }
    void TrnDestroy(CTerrain* terrain) override { CMapLayers::TrnDestroy(terrain); }
    bool PathBloat(uint32_t version, const MapParams* params, uint32_t flags, uint32_t bytes,
                   const void* data, CTerrain* terrain, CProps* props, CZones* zones, void* collision,
                   MsProgress* progress, TArray<uint8_t>* out) override {
        return CMapLayers::PathBloat(version, params, flags, bytes, data, terrain, props, zones, collision,
                                     progress, out);
    }
};

// One terrain chunk over the map 0..3072 square, flat but for a ridge of height 500 over vertex
// columns 16..19 from the top edge down to row 27: the ground west and east of it meets only in
// the four tile rows along the bottom edge (y below 384).
Testing::Bytes RidgeMapStripped(const std::u16string& name,
                                const std::vector<std::pair<float, float>>& starts) {
    Testing::TerrainStrip terrain;
    std::vector<int16_t> coefficients(64 * 16, 0);
    for (uint32_t band = 0; band < 7; ++band)
        coefficients[(band * 8 + 4) * 16] = 500;  // sub-block column 4: vertex columns 16..19
    terrain.coefficients = {coefficients};
    Testing::MapParamsFixture params;
    params.rect[0] = params.rect[1] = 0;
    params.rect[2] = params.rect[3] = 3072;
    Testing::MapWriter writer;
    writer.Data(0, 1, Testing::MapHeaderChunk()).Data(12, 1, Testing::MapParamsChunk(params, name));
    for (uint32_t kind : {3u, 4u})  // zones and props: read by their stand-ins
        writer.Data(kind, 1, Testing::Bytes{uint8_t(kind), 0xA5, 0x5A});
    writer.Data(2, 1, Testing::WriteTerrainStrip(terrain)).Data(8, 1, Testing::PathStrippedChunk(starts));
    return writer.Save(1);
}

class PathTerrainTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
    }
    bool Convert(const std::vector<std::pair<float, float>>& starts, TArray<uint8_t>* out) {
        const Testing::Bytes stripped = RidgeMapStripped(u"ridge.map", starts);
        MsProgress progress;
        return MapDataConvert(u"ridge.map", uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                              MAP_STAGE_BLOAT, &progress, out, nullptr, nullptr);
    }
    Testing::PropScope m_scope;
    RealTerrainPathLayers m_layers;
    Testing::LogCapture m_log;
    Testing::TempDir m_dir;
};

TEST_F(PathTerrainTest, BloatedPathMapWalksAroundTheTerrainRidge) {
    TArray<uint8_t> bloated;
    ASSERT_TRUE(Convert({{500, 1500}}, &bloated));
    const std::string file = m_dir.File("ridge.map");
    Testing::WriteFileBytes(file, Testing::Bytes(bloated.begin(), bloated.end()));
    ASSERT_TRUE(MapLoad(Testing::Wide(file).c_str(), 0, nullptr, nullptr));

    IAgentMap* map = MapAgentMap();
    EXPECT_TRUE(map->PathIsValidPoint({500, 2500, 0, 0}));
    EXPECT_TRUE(map->PathIsValidPoint({2600, 2500, 0, 0}));   // beyond the ridge, reached by the flood
    EXPECT_FALSE(map->PathIsValidPoint({1700, 2000, 0, 0}));  // on the ridge

    // Across the ridge near the top edge: the walk goes down to the gap along the bottom edge.
    AgentPosition points[16];
    uint32_t count = 0;
    ASSERT_TRUE(map->FindPathNext({500, 2500, 0, 0}, {2600, 2500, 0, 0}, 20000, 16, &count, points));
    ASSERT_GE(count, 2u);
    EXPECT_FLOAT_EQ(points[count - 1].x, 2600);
    EXPECT_FLOAT_EQ(points[count - 1].y, 2500);
    float lowest = points[0].y;
    for (uint32_t i = 0; i < count; ++i)
        lowest = std::min(lowest, points[i].y);
    EXPECT_LT(lowest, 400);
    EXPECT_GT(map->PathDistance({500, 2500, 0, 0}, {2600, 2500, 0, 0}, 20000, false),
              4500);  // straight: 2100
}

TEST_F(PathTerrainTest, PathHeightsAreEveryCornerOfTheTerrain) {
    // An empty terrain over 32 x 32 tiles: 33 x 33 corners, the far column and row included.
    MapParams params{};
    params.rect = Rect{0, 0, 3072, 3072};
    CTerrain* terrain = m_layers.CMapLayers::TrnCreateEmpty(&params, 0);
    ASSERT_NE(nullptr, terrain);
    uint32_t dims[2] = {0, 0};
    TArray<float> heights;
    ASSERT_TRUE(m_layers.CMapLayers::TrnGetPathHeights(terrain, dims, &heights));
    EXPECT_EQ(33u, dims[0]);
    EXPECT_EQ(33u, dims[1]);
    ASSERT_EQ(33u * 33u, heights.Count());
    for (uint32_t i = 0; i < heights.Count(); ++i)
        ASSERT_EQ(-100.0f, heights[i]) << i;
    m_layers.CMapLayers::TrnDestroy(terrain);

    EXPECT_FALSE(m_layers.CMapLayers::TrnGetPathHeights(nullptr, dims, &heights));
    EXPECT_TRUE(m_log.Contains("no terrain heights for the path map"));
}

}  // namespace
