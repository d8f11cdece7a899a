// The path display's model: the ground plane's walls as quads around the ground altitude, doorways
// left open, and one cylinder per static obstacle.
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Path/PathInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const uint32_t kDisplayGuid[4] = {1, 2, 3, 4};

// Vertices() copies raw geoset bytes into this struct, so its field order and its size of eight
// floats must match the vertex layout the display model uses.
struct DisplayVertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct DisplayPathDeleter {
    void operator()(PathMap* path) const { PathFree(path); }
};
using DisplayPathPtr = std::unique_ptr<PathMap, DisplayPathDeleter>;

// The height depends on x, so a wrong sampling point shows up in z: x = 200 gives 100 and x = 500
// gives 250. Halving such values is exact in float, which lets the tests compare heights with
// EXPECT_EQ.
float SlopedGround(void*, float x, float) {
    return x * 0.5f;
}

class PathDisplay : public GrTest::GrModelFixture {
protected:
    static DisplayPathPtr Load(const PathBuildInput& input) {
        TArray<uint8_t> bytes;
        // EXPECT_TRUE doesn't stop the load on a failed build, so callers have to check the
        // returned pointer themselves.
        EXPECT_TRUE(PathBuildChunk(input, &bytes));
        return DisplayPathPtr(PathLoad(kDisplayGuid, bytes.Count(), bytes.Ptr(), nullptr));
    }
    // A room 0..1000 x 0..400 with a doorway wall at x = 500 (portal into a deck plane), and the
    // obstacles given.
    static PathBuildInput Room(std::vector<PathBuildObstacle> obstacles) {
        PathBuildInput input;
        PathBuildPlane ground, deck;
        // The leading 1 here and 0 in the deck's portal are each other's positions in
        // input.planes, so the order {ground, deck} matters.
        ground.portals = {{1, 7, 3}};
        // The segments form a closed loop. Only the doorway edge has a fifth value, and the deck
        // lists that same edge in the opposite direction.
        ground.segments = {{0, 0, 500, 0}, {500, 0, 500, 400, 0}, {500, 400, 0, 400}, {0, 400, 0, 0}};
        ground.seeds = {{100, 100}};
        deck.portals = {{0, 7, 3}};
        deck.segments = {{500, 0, 600, 0}, {600, 0, 600, 400}, {600, 400, 500, 400}, {500, 400, 500, 0, 0}};
        deck.seeds = {{550, 100}};
        input.planes = {ground, deck};
        input.propTable = {0, 4};
        input.mapRect = Rect{-3072, -3072, 3072, 3072};
        input.obstacles = std::move(obstacles);
        return input;
    }
    static std::vector<DisplayVertex> Vertices(HGrModel model, uint32_t submodel) {
        const CGrGeosetData& data = *IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data;
        std::vector<DisplayVertex> v(data.m_vertexCount);
        std::memcpy(v.data(), data.m_vertices, v.size() * sizeof(DisplayVertex));
        return v;
    }
    static std::vector<HGrModel> Collect(PathMap* path) {
        TArray<HGrModel> models;
        PathCollectModels(path, &models);
        return std::vector<HGrModel>(models.begin(), models.end());
    }
};

TEST_F(PathDisplay, WallsAndObstaclesInOneModel) {
    DisplayPathPtr path = Load(Room({{200, 200, 30}, {300, 100, 10}}));
    ASSERT_TRUE(path);
    EXPECT_TRUE(Collect(path.get()).empty());
    PathToggleDisplayWith(path.get(), 0xFF00FF00, SlopedGround, nullptr);
    const std::vector<HGrModel> models = Collect(path.get());
    ASSERT_EQ(models.size(), 1u);
    const CGrModel& model = *IGrModelFromHandle(models[0]);
    ASSERT_EQ(model.m_submodel.Count(), 3u);  // walls, then one cylinder per obstacle

    // Three walls (the doorway is open), each a quad from 100 below to 100 above the ground.
    const std::vector<DisplayVertex> walls = Vertices(models[0], 0);
    ASSERT_EQ(walls.size(), 12u);
    for (const DisplayVertex& v : walls) {
        // The deck's own walls reach x = 600, so this bound also shows that they are left out.
        EXPECT_LE(v.x, 500.0f);
        EXPECT_EQ(std::fabs(v.z - SlopedGround(nullptr, v.x, v.y)), 100.0f) << v.x << ", " << v.y;
    }
    // Each step is one quad. The check relies on a quad's first two vertices being opposite ends
    // of its segment, so both lie at x = 500 only for the doorway.
    for (size_t q = 0; q < walls.size(); q += 4)
        EXPECT_FALSE(walls[q].x == 500 && walls[q + 1].x == 500) << "the doorway is drawn";
    const std::vector<DisplayVertex> obstacle = Vertices(models[0], 1);
    float lowest = 1e9f, highest = -1e9f;
    for (const DisplayVertex& v : obstacle) {
        // A cap's centre vertex lies on the axis, at distance 0; all others must lie on the radius
        // of 30.
        EXPECT_NEAR(std::hypot(v.x - 200, v.y - 200), v.nz != 0 && v.x == 200 && v.y == 200 ? 0 : 30, 0.01f);
        lowest = std::min(lowest, v.z);
        highest = std::max(highest, v.z);
    }
    // The ground is sampled once, at the obstacle's centre: 200 * 0.5 = 100, giving 0 to 200.
    // Sampling per vertex would tilt the caps and take the rim near x = 170 down to -15.
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 200.0f);

    // Off again: nothing to collect.
    PathToggleDisplayWith(path.get(), 0xFF00FF00, SlopedGround, nullptr);
    EXPECT_TRUE(Collect(path.get()).empty());
}

TEST_F(PathDisplay, AMapWithoutPlanesShowsNothing) {
    const Vec2 start{0, 0};
    DisplayPathPtr path(PathCreate(kDisplayGuid, 1, &start));
    // Turning the display on with no planes to draw must leave no model behind, not even an empty
    // one.
    PathToggleDisplayWith(path.get(), 0xFFFFFFFF, SlopedGround, nullptr);
    EXPECT_TRUE(Collect(path.get()).empty());
}

}  // namespace
