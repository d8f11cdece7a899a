/*
 * Checks PathBloat, which makes a full path chunk from a stripped chunk of start points together
 * with terrain heights and prop outlines. The tests build those inputs in memory, run them through
 * Bloat, which also loads the result, and then query the loaded map. The first group covers
 * hand-made terrain and bad input. The second generates random terrain with obstacles and compares
 * point location with an oracle that works from the same shapes by plain geometry. Random numbers
 * come from fixed seeds, so a failing map can be built again from the number in its message.
 */
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Path/Tests/PathLocationCheck.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PathWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Testing::Bytes;
using Testing::LogCapture;

const uint32_t kBloatGuid[4] = {5, 6, 7, 8};

// Lets the smart pointer release a map through PathFree instead of delete.
struct BloatedDeleter {
    void operator()(PathMap* path) const { PathFree(path); }
};
using BloatedPtr = std::unique_ptr<PathMap, BloatedDeleter>;

// The defaults give a chunk that PathBloat accepts; the failure tests override one value at a
// time, so a refusal can be put down to that value.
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
    // 20 tiles need 21 corners each way, and 1920 / 20 makes a tile 96 units wide.
    src.gridWidth = src.gridHeight = 21;
    src.heights.assign(21 * 21, 0.0f);
    // Corners 8 to 12 stand at -192 to 192. The slopes run on to corners 7 and 13, so the ground
    // is level again from 288 outward.
    for (uint32_t j = 8; j <= 12; ++j)
        for (uint32_t i = 8; i <= 12; ++i)
            src.heights[j * 21 + i] = 500.0f;
    // Indexed by plane: entry 0 belongs to the ground, and a prop's plane holds the value that
    // PathGetProp later reports.
    src.propPlanes = {0};
    return src;
}

// Returns null when either the bloating or the loading fails. The chunk goes to the caller as
// well, so that a test can compare its bytes.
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
    // On the far side of the plateau from the start, so the ground must have been followed all the
    // way around it.
    EXPECT_TRUE(PathIsValidPoint(path.get(), PathPoint{700, 700, 0, nullptr}));
    // The plateau and its slopes are not walkable, nor is anything off the map.
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{0, 0, 0, nullptr}));
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{1100, 0, 0, nullptr}));
    // A way around the plateau.
    PathPoint out[16];
    uint32_t count;
    PathFind(path.get(), PathPoint{-500, -500, 0, nullptr}, PathPoint{500, 500, 0, nullptr}, 1e6f, 16, &count,
             out);
    // The straight line between the two points runs over the plateau, so a right answer has at
    // least one turn before the goal.
    ASSERT_GE(count, 2u);
    EXPECT_FLOAT_EQ(out[count - 1].x, 500);
    // Same input, same bytes.
    ASSERT_TRUE(Bloat(FakeTerrain(), stripped, &again));
    ASSERT_EQ(bytes.Count(), again.Count());
    // A byte comparison also catches output that depends on leftover memory or on an unstable
    // order.
    EXPECT_EQ(std::memcmp(bytes.Ptr(), again.Ptr(), bytes.Count()), 0);
}

TEST(PathBloat, StartPointsBecomeSeedsOnAFourUnitGrid) {
    TArray<uint8_t> bytes;
    PathBloatSources src = FakeTerrain();
    BloatedPtr path = Bloat(src, Stripped({{5.9f, -5.9f}, {-500, -500}}), &bytes);
    ASSERT_TRUE(path);
    const TArray<Vec2>& seeds = path->staticData->map[0].seeds;
    ASSERT_EQ(seeds.Count(), 2u);
    // Both coordinates are cut toward zero to a multiple of 4: 5.9 gives 4 and -5.9 gives -4.
    // Rounding down would have given -8 for y.
    EXPECT_EQ(seeds[0].x, 4);
    EXPECT_EQ(seeds[0].y, -4);
}

TEST(PathBloat, PropPlanesAndTheirWalls) {
    PathBloatSources src = FakeTerrain();
    // Plane 1: a deck 100 x 100 around (-500, 500) with a seed; one line repeats a point.
    const float x0 = -550, y0 = 450, x1 = -450, y1 = 550;
    // An outline is an open line of points, so the first corner is repeated at the end to close
    // it, and the end flag sits on that last point. The seed is a point of its own, outside the
    // line. The doubled corner makes a wall of no length, which must be reported without failing
    // the build.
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
    // There is open ground at this spot on plane 0, so the answer has to respect the plane asked
    // for.
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{-300, 500, 1, nullptr}));
    int32_t prop, layer;
    ASSERT_TRUE(PathGetProp(path.get(), 1, &prop, &layer));
    EXPECT_EQ(prop, 3);
}

TEST(PathBloat, BadInputFailsWithALogLine) {
    // Each row breaks a single thing and names the log line that must report it. In the NaN row
    // the second point is finite and ends its line properly, so only the first can be the cause.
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
        // A new capture for each case, so that a line from an earlier case cannot satisfy a later
        // one.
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
    // Tries every proper prefix, including the empty one, so a cut at any byte of the chunk must
    // be noticed.
    for (size_t n = 0; n < stripped.size(); ++n)
        EXPECT_FALSE(PathBloat(src, uint32_t(n), stripped.data(), nullptr, &bytes)) << n;
    // A last record that does not end its line, and an odd portal point, are dropped.
    src.points = {{0, 0, 0, 0, 0, 0, 0, 0}};
    src.portalPoints = {{1, 1}};
    LogCapture log;
    stripped = Stripped({{-500, -500}});
    // Unlike the cases above, these two leftovers are only reported; the bloating itself must
    // still succeed.
    EXPECT_TRUE(PathBloat(src, uint32_t(stripped.size()), stripped.data(), nullptr, &bytes));
    EXPECT_TRUE(log.Contains("does not end its line; dropped"));
    EXPECT_TRUE(log.Contains("odd number of portal points"));
}

// ---- Location on bloated maps against brute force ----

// A bloated map's walkable ground: flat terrain with raised blocks, rotated boxes and triangles
// and loose walls from the collision data, and what a point there must give.
struct BloatRoom {
    // What goes into PathBloat. The remaining members describe the same shapes in a form the
    // oracle can test directly, so the two must be filled together.
    PathBloatSources sources;
    // Closed outlines, whose inside is not walkable.
    std::vector<std::vector<Vec2>> obstacles;
    // Single walls, with walkable ground on both sides.
    std::vector<std::pair<Vec2, Vec2>> walls;
    std::vector<Rect> slopes;  // the tiles around each block, where the traced edge may run
    std::vector<Rect> tops;    // each block's top: walkable, but cut off by its slopes
    Vec2 start{};
};

constexpr float kBloatTile = 96.0f;

// Projects the point onto the line and clamps to the ends. A segment of no length uses t = 0 and
// gives the distance to its one point.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return float(std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
}

bool InsideCorners(const std::vector<Vec2>& poly, Vec2 p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 &a = poly[i], &b = poly[j];
        // Counts the edges that a ray to the right crosses; an odd number means inside. Comparing
        // with > at both ends counts a shared corner for only one of its edges, and it also skips
        // horizontal edges, which would divide by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float RectDistance(const Rect& r, Vec2 p) {
    // The overshoot on each axis, 0 within the rectangle's span. For a rectangle 0..10 each way
    // and the point (13, 14) that is 3 and 4, so the distance is 5.
    const float dx = std::max({r.x0 - p.x, 0.0f, p.x - r.x1}), dy = std::max({r.y0 - p.y, 0.0f, p.y - r.y1});
    return std::hypot(dx, dy);
}

// Everything is drawn from one generator in a fixed order, so an added or moved draw changes every
// map that follows from the seed.
BloatRoom MakeBloatRoom(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    BloatRoom room;
    PathBloatSources& src = room.sources;
    src.mapRect = Rect{-960, -960, 960, 960};
    src.gridWidth = src.gridHeight = 21;
    src.heights.assign(21 * 21, 0.0f);
    src.propPlanes = {0};
    // Corner (i, j) stands at (-960 + 96 i, 960 - 96 j).
    const int blocks = 1 + int(rng() % 3);
    for (int b = 0; b < blocks; ++b) {
        // Raised corners stay within 3..17, so the slopes keep two tiles away from the map's edge.
        // Blocks may overlap and then merge in the heights.
        const int i0 = 3 + int(rng() % 12), j0 = 3 + int(rng() % 12);
        const int i1 = std::min(i0 + 2 + int(rng() % 3), 17), j1 = std::min(j0 + 2 + int(rng() % 3), 17);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                src.heights[size_t(j) * 21 + size_t(i)] = 500.0f;
        // Rows count downward from the top edge, so the larger row gives the lower y: box(8, 8,
        // 12, 12) covers -192..192 both ways.
        auto box = [](int a0, int b0, int a1, int b1) {
            return Rect{-960 + kBloatTile * float(a0), 960 - kBloatTile * float(b1),
                        -960 + kBloatTile * float(a1), 960 - kBloatTile * float(b0)};
        };
        room.slopes.push_back(box(i0 - 1, j0 - 1, i1 + 1, j1 + 1));
        room.tops.push_back(box(i0, j0, i1, j1));
    }
    auto clearOfSlopes = [&](Vec2 p, float margin) {
        for (const Rect& r : room.slopes)
            if (RectDistance(r, p) < margin)
                return false;
        return true;
    };
    struct Disc {
        Vec2 c;
        float r;
    };
    std::vector<Disc> discs;
    const int want = 8 + int(rng() % 10);
    // The limit on tries ends the search on a crowded map, which then simply has fewer obstacles.
    for (int tries = 0; int(discs.size()) < want && tries < 2000; ++tries) {
        const float r = 30 + 50 * unit(rng);
        const Vec2 c{-800 + 1600 * unit(rng), -800 + 1600 * unit(rng)};
        // 160 exceeds the 144 units around slopes in which the oracle gives no verdict, so the
        // obstacles stand where points are judged.
        bool clear = clearOfSlopes(c, r + 160);
        // Shapes fit inside their discs, so at least 30 units stay open between any two and none
        // can close off ground together.
        for (const Disc& d : discs)
            clear &= std::hypot(d.c.x - c.x, d.c.y - c.y) > d.r + r + 30;
        if (!clear)
            continue;
        discs.push_back({c, r});
        const float angle = 6.2831853f * unit(rng);
        // The size already counts the new disc: the 4th, 8th and so on become loose walls, odd
        // ones triangles, and the others squares.
        if (discs.size() % 4 == 0) {
            // A loose wall: free on both sides.
            const Vec2 a{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
            const Vec2 b{c.x - r * std::cos(angle), c.y - r * std::sin(angle)};
            room.walls.push_back({a, b});
            src.points.push_back({a.x, a.y, 0, 0, 0, 0, 0, 0});
            src.points.push_back({b.x, b.y, 0, 0, 0, PATH_POINT_OUTLINE_END, 0, 0});
            continue;
        }
        const int sides = discs.size() % 2 ? 3 : 4;
        std::vector<Vec2> poly;
        for (int k = 0; k < sides; ++k)
            poly.push_back(Vec2{c.x + r * std::cos(angle + float(k) * 6.2831853f / float(sides)),
                                c.y + r * std::sin(angle + float(k) * 6.2831853f / float(sides))});
        for (const Vec2& q : poly)
            src.points.push_back({q.x, q.y, 0, 0, 0, 0, 0, 0});
        src.points.push_back({poly[0].x, poly[0].y, 0, 0, 0, PATH_POINT_OUTLINE_END, 0, 0});
        room.obstacles.push_back(poly);
    }
    // There is no limit on tries here, so the loop relies on blocks and discs leaving some open
    // ground.
    for (;;) {
        room.start = Vec2{-760 + 1520 * unit(rng), -760 + 1520 * unit(rng)};
        bool clear = clearOfSlopes(room.start, 200);
        for (const Disc& d : discs)
            clear &= std::hypot(d.c.x - room.start.x, d.c.y - room.start.y) > d.r + 100;
        if (clear)
            return room;
    }
}

// Whether a point must be walkable (1), must not be (0), or lies too near an edge to say (-1).
int BloatOracle(const BloatRoom& room, Vec2 p) {
    const Rect& m = room.sources.mapRect;
    const float edge = std::min({p.x - m.x0, m.x1 - p.x, p.y - m.y0, m.y1 - p.y});
    if (edge < -2)
        return 0;
    // Straightened runs of the traced edge cut up to half a tile into the ground.
    if (edge < 100)
        return -1;
    for (size_t i = 0; i < room.slopes.size(); ++i) {
        // Tested before the slope band, because a block's top lies inside its slope rectangle and
        // would otherwise never get a verdict.
        if (RectDistance(room.tops[i], p) == 0 &&
            std::min({p.x - room.tops[i].x0, room.tops[i].x1 - p.x, p.y - room.tops[i].y0,
                      room.tops[i].y1 - p.y}) > 2)
            return 0;
        if (RectDistance(room.slopes[i], p) < 1.5f * kBloatTile)
            return -1;
    }
    for (const auto& [a, b] : room.walls)
        if (SegmentDistance(p, a, b) < 0.02f)
            return -1;
    for (const std::vector<Vec2>& poly : room.obstacles) {
        for (size_t i = 0; i < poly.size(); ++i)
            if (SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]) < 0.02f)
                return -1;
        if (InsideCorners(poly, p))
            return 0;
    }
    return 1;
}

TEST(PathBloatOracle, LocationMatchesBruteForce) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const BloatRoom room = MakeBloatRoom(seed);
        TArray<uint8_t> bytes;
        BloatedPtr path = Bloat(room.sources, Stripped({room.start}), &bytes);
        ASSERT_TRUE(path) << seed;
        const PathPlane& plane = path->staticData->map[0];
        std::mt19937 rng(seed * 6151);
        // Reaches 100 units past the map on each side, so that points off the map are asked for
        // too.
        std::uniform_real_distribution<float> coord(-1060, 1060);
        PathTesting::LocationMisses misses;
        uint32_t judged = 0;
        for (int i = 0; i < 10000; ++i) {
            const PathPoint q{coord(rng), coord(rng), 0, nullptr};
            const int want = BloatOracle(room, Vec2{q.x, q.y});
            judged += want >= 0;
            // Undecided points are passed on as -1 instead of being left out.
            PathTesting::CheckLocation(path.get(), plane, q, want, seed, &misses);
        }
        EXPECT_EQ(misses.location, 0u) << "map " << seed;
        EXPECT_EQ(misses.buffer, 0u) << "map " << seed;
        // Most points are judged: the oracle does not dodge the question.
        EXPECT_GT(judged, 5000u) << "map " << seed;
    }
}

}  // namespace
