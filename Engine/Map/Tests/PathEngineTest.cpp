// The outside path library through a stand-in mesh installed at the loading seam, and a map that
// carries the library's chunk on a machine without it.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/PathEngine/PathEngine.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <cmath>
#include <vector>

namespace {

// A flat mesh over |x|, |y| < 1000 whose height is x / 10, with one wall along x = 100 for y in
// -500..500, and a shortest path that goes through (0, 300).
class FakePeCollision : public IPeCollision {
public:
    void Line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) override {
        *x0 = 100;
        *y0 = -500;
        *x1 = 100;
        *y1 = 500;
    }
};

class FakePePath : public IPePath {
public:
    FakePePath(PePosition from, PePosition to) : m_points{from, {0, 300, 1}, to} {}
    uint32_t Count() override { return 3; }
    const PePosition* Positions() override { return m_points; }

private:
    PePosition m_points[3];
};

class FakePeMesh : public IPeMesh {
public:
    void PreprocessCollision(IPeShape*, const char* const*) override { ++preprocessed; }
    void PreprocessPathfind(IPeShape*, const char* const*) override { ++preprocessed; }
    PePosition PositionFor(int32_t x, int32_t y, int32_t range) override {
        EXPECT_EQ(50000, range);
        const bool on = x > -1000 && x < 1000 && y > -1000 && y < 1000;
        return PePosition{x, y, on ? 1 : -1};
    }
    float HeightAt(const PePosition& position) override { return float(position.x) / 10.0f; }
    IPeCollision* FirstCollision(IPeShape*, const char* const*, const PePosition& start, int32_t tx, int32_t,
                                 int32_t* cell) override {
        *cell = 1;
        if ((start.x < 100) != (tx < 100))
            return new FakePeCollision;
        return nullptr;
    }
    IPePath* ShortestPath(IPeShape*, const char* const*, const PePosition& start,
                          const PePosition& goal) override {
        return new FakePePath(start, goal);
    }
    int preprocessed = 0;
};

class FakePeRoot : public IPeRoot {
public:
    IPeShape* MakeShape(uint32_t count, const int32_t* coords) override {
        EXPECT_EQ(6u, count);
        EXPECT_EQ(10, coords[1]);
        EXPECT_EQ(-10, coords[7]);
        return &m_shape;
    }
    IPeMesh* LoadMesh(const char* format, const void* data, uint32_t bytes, const char* const*) override {
        EXPECT_STREQ("tok", format);
        if (bytes < 2 || static_cast<const uint8_t*>(data)[0] != 'M')
            return nullptr;
        return &m_mesh;
    }
    void ReleaseAll() override {}

private:
    IPeShape m_shape;
    FakePeMesh m_mesh;
};

IPeErrorHandler* s_peHandler = nullptr;

IPeRoot* LoadFakeLibrary(IPeErrorHandler* handler) {
    s_peHandler = handler;
    return new FakePeRoot;
}

class PathEngineTest : public ::testing::Test {
protected:
    void SetUp() override { PeSetLoader(LoadFakeLibrary); }
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
        PeSetLoader(nullptr);
    }
    bool LoadWithMesh(const Testing::Bytes& mesh) {
        const std::string path = m_dir.File("pe.map");
        Testing::MapWriter writer;
        writer.Data(0, 2, Testing::MapHeaderChunk()).Data(12, 2, Testing::MapParamsChunk({}, u"pe"));
        writer.Data(22, 2, mesh);
        Testing::WriteFileBytes(path, writer.Save(3));
        const std::u16string wide = Testing::Wide(path);
        return MapLoad(wide.c_str(), 0, nullptr, nullptr);
    }
    Testing::PropScope m_scope;
    Testing::FakeMapLayers m_layers;
    Testing::LogCapture m_log;
    Testing::TempDir m_dir;
};

TEST_F(PathEngineTest, AltitudeIsTheNegatedMeshHeightAndOffMeshIsZero) {
    ASSERT_TRUE(LoadWithMesh({'M', 1}));
    float altitude = 1.0f;
    Vec3 normal = {};
    EXPECT_EQ(1, MapQueryAltitude(PathPoint{200.4f, 0, 0, nullptr}, 0, &altitude, &normal));
    EXPECT_EQ(-20.0f, altitude);
    EXPECT_EQ(-1.0f, normal.z);
    EXPECT_EQ(0, MapQueryAltitude(PathPoint{5000, 0, 0, nullptr}, 0, &altitude, &normal));
    EXPECT_EQ(0.0f, altitude);
    EXPECT_TRUE(m_layers.CallsOf("TrnQueryAltitude").empty());
    // The library's error reports go to the log.
    ASSERT_NE(nullptr, s_peHandler);
    EXPECT_EQ(0, s_peHandler->Report("mesh", "bad cell"));
    EXPECT_TRUE(m_log.Contains("Path error (mesh): bad cell"));
}

TEST_F(PathEngineTest, WalksSlideAlongTheWallInTwoLegs) {
    ASSERT_TRUE(LoadWithMesh({'M', 1}));
    PathPoint points[4];
    uint32_t count = 0;
    // Through open ground: one point at the end of the move.
    MapFindPath(PathPoint{0, 0, 0, nullptr}, Vec2{50, 50}, 0, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(50.0f, points[0].x);
    // Into the wall, stopping there.
    MapFindPath(PathPoint{0, 0, 0, nullptr}, Vec2{200, 100}, 1, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_FLOAT_EQ(100.0f, points[0].x);
    EXPECT_FLOAT_EQ(50.0f, points[0].y);
    // Sliding: one unit back off the wall, then the rest of the move along it.
    MapFindPath(PathPoint{0, 0, 0, nullptr}, Vec2{200, 100}, 0, 4, &count, points);
    ASSERT_EQ(2u, count);
    EXPECT_FLOAT_EQ(99.0f, points[1].x);
    EXPECT_FLOAT_EQ(100.0f, points[1].y);
    // Room for one point only.
    MapFindPath(PathPoint{0, 0, 0, nullptr}, Vec2{200, 100}, 0, 1, &count, points);
    EXPECT_EQ(1u, count);
    // Off the mesh: nothing.
    MapFindPath(PathPoint{5000, 0, 0, nullptr}, Vec2{10, 0}, 0, 4, &count, points);
    EXPECT_EQ(0u, count);
    // To a goal: the library's path, cut at maxCount; an end off the mesh gives none.
    MapFindPathTo(PathPoint{0, 0, 0, nullptr}, PathPoint{500, 0, 0, nullptr}, 10, 4, &count, points);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(300.0f, points[1].y);
    MapFindPathTo(PathPoint{0, 0, 0, nullptr}, PathPoint{500, 0, 0, nullptr}, 10, 2, &count, points);
    EXPECT_EQ(2u, count);
    MapFindPathTo(PathPoint{0, 0, 0, nullptr}, PathPoint{5000, 0, 0, nullptr}, 10, 4, &count, points);
    EXPECT_EQ(0u, count);
}

TEST_F(PathEngineTest, MeshThatDoesNotLoadFailsTheChunk) {
    EXPECT_TRUE(LoadWithMesh({'X', 1}));
    EXPECT_TRUE(m_log.Contains("corrupt chunk 'PathEngine Bloated Data'"));
    EXPECT_TRUE(m_log.Contains("Creating default map"));
}

TEST_F(PathEngineTest, WithoutTheLibraryTheMapLoadsWithoutItsMesh) {
    PeSetLoader(nullptr);
    ASSERT_TRUE(LoadWithMesh({'M', 1}));
    EXPECT_FALSE(m_log.Contains("Creating default map"));
    float altitude = 0;
    EXPECT_EQ(1, MapQueryAltitude(PathPoint{0, 0, 0, nullptr}, 0, &altitude, nullptr));
    EXPECT_EQ(-50.0f, altitude);  // the terrain answers
    ASSERT_TRUE(LoadWithMesh({'M', 1}));
    uint32_t said = 0;
    for (const auto& line : m_log.Lines())
        said += line.text.find("outside path library") != std::string::npos;
    EXPECT_LE(said, 1u);  // once per process at most
}

}  // namespace
