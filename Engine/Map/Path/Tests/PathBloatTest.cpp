#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Path/PathInt.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PathWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Testing::Bytes;
using Testing::LogCapture;

const uint32_t kBloatGuid[4] = {5, 6, 7, 8};

struct BloatedDeleter {
    void operator()(PathMap* path) const { PathFree(path); }
};
using BloatedPtr = std::unique_ptr<PathMap, BloatedDeleter>;

Bytes Stripped(const std::vector<Vec2>& starts, uint32_t checksum = 0, uint32_t signature = 0xEEFE704C,
               uint32_t sequence = 77) {
    std::vector<std::pair<float, float>> points;
    for (const Vec2& p : starts)
        points.emplace_back(p.x, p.y);
    return Testing::PathStrippedChunk(points, checksum, signature, sequence);
}

// A 20 x 20-tile terrain, flat at height 0, with a square plateau raised to 500 in the middle.
PathBloatSources FakeTerrain() {
    PathBloatSources src;
    src.mapRect = Rect{-960, -960, 960, 960};
    src.gridWidth = src.gridHeight = 21;
    src.heights.assign(21 * 21, 0.0f);
    for (uint32_t j = 8; j <= 12; ++j)
        for (uint32_t i = 8; i <= 12; ++i)
            src.heights[j * 21 + i] = 500.0f;
    src.propPlanes = {0};
    return src;
}

BloatedPtr Bloat(const PathBloatSources& src, const Bytes& stripped, TArray<uint8_t>* bytes) {
    if (!PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, bytes))
        return nullptr;
    BloatedPtr path(PathLoad(kBloatGuid, bytes->Count(), bytes->Ptr(), nullptr));
    if (path)
        PathSetMapRect(path.get(), src.mapRect);
    return path;
}

TEST(PathBloat, GroundIsTracedAroundTheStart) {
    TArray<uint8_t> bytes, again;
    const Bytes stripped = Stripped({{-500, -500}});
    BloatedPtr path = Bloat(FakeTerrain(), stripped, &bytes);
    ASSERT_TRUE(path);
    EXPECT_TRUE(PathIsValidPoint(path.get(), PathPoint{-500, -500, 0, nullptr}));
    EXPECT_TRUE(PathIsValidPoint(path.get(), PathPoint{700, 700, 0, nullptr}));
    // The plateau and its slopes are not walkable, nor is anything off the map.
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{0, 0, 0, nullptr}));
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{1100, 0, 0, nullptr}));
    // A way around the plateau.
    PathPoint out[16];
    uint32_t count;
    PathFind(path.get(), PathPoint{-500, -500, 0, nullptr}, PathPoint{500, 500, 0, nullptr}, 1e6f, 16, &count,
             out);
    ASSERT_GE(count, 2u);
    EXPECT_FLOAT_EQ(out[count - 1].x, 500);
    // Same input, same bytes.
    ASSERT_TRUE(Bloat(FakeTerrain(), stripped, &again));
    ASSERT_EQ(bytes.Count(), again.Count());
    EXPECT_EQ(std::memcmp(bytes.Ptr(), again.Ptr(), bytes.Count()), 0);
}

TEST(PathBloat, StartPointsBecomeSeedsOnAFourUnitGrid) {
    TArray<uint8_t> bytes;
    PathBloatSources src = FakeTerrain();
    BloatedPtr path = Bloat(src, Stripped({{5.9f, -5.9f}, {-500, -500}}), &bytes);
    ASSERT_TRUE(path);
    const TArray<Vec2>& seeds = path->staticData->map[0].seeds;
    ASSERT_EQ(seeds.Count(), 2u);
    EXPECT_EQ(seeds[0].x, 4);
    EXPECT_EQ(seeds[0].y, -4);
}

TEST(PathBloat, PropPlanesAndTheirWalls) {
    PathBloatSources src = FakeTerrain();
    // Plane 1: a deck 100 x 100 around (-500, 500) with a seed; one line repeats a point.
    const float x0 = -550, y0 = 450, x1 = -450, y1 = 550;
    src.points = {
        {x0, y0, 0, 1, 0, 0, 0, 0},
        {x1, y0, 0, 1, 0, 0, 0, 0},
        {x1, y0, 0, 1, 0, 0, 0, 0},
        {x1, y1, 0, 1, 0, 0, 0, 0},
        {x0, y1, 0, 1, 0, 0, 0, 0},
        {x0, y0, 0, 1, 0, PATH_POINT_OUTLINE_END, 0, 0},
        {-500, 500, 0, 1, 0, PATH_POINT_SEED, 0, 0},
    };
    src.propPlanes = {0, 3};
    LogCapture log;
    TArray<uint8_t> bytes;
    BloatedPtr path = Bloat(src, Stripped({{-500, -500}}), &bytes);
    ASSERT_TRUE(path);
    EXPECT_TRUE(log.Contains("Degenerate pathing segment at (-450, 450)"));
    EXPECT_TRUE(PathIsValidPoint(path.get(), PathPoint{-500, 500, 1, nullptr}));
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{-300, 500, 1, nullptr}));
    int32_t prop, layer;
    ASSERT_TRUE(PathGetProp(path.get(), 1, &prop, &layer));
    EXPECT_EQ(prop, 3);
}

TEST(PathBloat, BadInputFailsWithALogLine) {
    struct Case {
        const char* what;
        std::vector<Vec2> starts;
        std::vector<PathBuildPoint> points;
        const char* line;
    } cases[] = {
        {"start far out", {{200000, 0}}, {}, "start point beyond 131071"},
        {"no start", {}, {}, "no ground walls"},
        {"plane gap", {{-500, -500}}, {{0, 0, 0, 2, 0, PATH_POINT_SEED, 0, 0}}, "a gap in the plane numbers"},
        {"nan point",
         {{-500, -500}},
         {{NAN, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, PATH_POINT_OUTLINE_END, 0, 0}},
         "point not finite"},
    };
    for (const Case& c : cases) {
        PathBloatSources src = FakeTerrain();
        src.points = c.points;
        LogCapture log;
        TArray<uint8_t> bytes;
        const Bytes stripped = Stripped(c.starts);
        EXPECT_FALSE(PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, &bytes)) << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what;
    }
    // A wrong signature, and a truncated chunk.
    PathBloatSources src = FakeTerrain();
    TArray<uint8_t> bytes;
    Bytes stripped = Stripped({{-500, -500}}, 0, 0x12345678);
    EXPECT_FALSE(PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, &bytes));
    // The sequence an unfinished save leaves cannot go into a bloated chunk.
    stripped = Stripped({{-500, -500}}, 0, 0xEEFE704C, 0xFFFFFFFF);
    EXPECT_FALSE(PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, &bytes));
    stripped = Stripped({{-500, -500}});
    for (size_t n = 0; n < stripped.size(); ++n)
        EXPECT_FALSE(PathBloat(src, uint32_t(n), stripped.data(), nullptr, &bytes)) << n;
    // A last record that does not end its line, and an odd portal point, are dropped.
    src.points = {{0, 0, 0, 0, 0, 0, 0, 0}};
    src.portalPoints = {{1, 1}};
    LogCapture log;
    stripped = Stripped({{-500, -500}});
    EXPECT_TRUE(PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, &bytes));
    EXPECT_TRUE(log.Contains("does not end its line; dropped"));
    EXPECT_TRUE(log.Contains("odd number of portal points"));
}

}  // namespace
