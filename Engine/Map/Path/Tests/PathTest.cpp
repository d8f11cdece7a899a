#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathInt.h"
#include "Testing/LogCapture.h"
#include "Testing/PathWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Testing;

const uint32_t kGuid[4] = {1, 2, 3, 4};
const Rect kMapRect{-3072.0f, -3072.0f, 3072.0f, 3072.0f};

struct PathDeleter {
    void operator()(PathMap* path) const { PathFree(path); }
};
using PathPtr = std::unique_ptr<PathMap, PathDeleter>;

PathPtr Load(const PathMapFixture& fixture) {
    const Bytes bytes = PathChunk(fixture);
    PathPtr path(PathLoad(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr));
    if (path)
        PathSetMapRect(path.get(), kMapRect);
    return path;
}

PathPoint Pt(float x, float y, uint32_t plane = 0) {
    return PathPoint{x, y, plane, nullptr};
}

// A U-shaped room: a long bottom corridor and two arms joined by a top corridor; the way between
// the arms' lower ends runs around a wall 0..100 x 100..900.
//
//   y 0..100    : top bar     x -200..300   (trapezoid 0)
//   y 100..900  : left arm    x -200..0     (1)   right arm x 100..300 (2)
PathPlaneFixture UPlane() {
    PathPlaneFixture plane;
    plane.trapezoids = {PathBox(-200, 0, 300, 100), PathBox(-200, 100, 0, 900), PathBox(100, 100, 300, 900)};
    plane.LinkNeighbours();
    return plane;
}

// Two corridors from a start room to a goal room: a short one (x 0..100) and a long one around.
//   start room y 0..100 x 0..1000 (0); short corridor y 100..200 x 0..100 (1); long corridor y 100..200
//   x 900..1000 (2); goal room y 200..300 x 0..1000 (3).
PathPlaneFixture TwoCorridors() {
    PathPlaneFixture plane;
    plane.trapezoids = {PathBox(0, 0, 1000, 100), PathBox(0, 100, 100, 200), PathBox(900, 100, 1000, 200),
                        PathBox(0, 200, 1000, 300)};
    plane.LinkNeighbours();
    return plane;
}

// Ground: a box 0..1000 x 0..200 split at x = 500 into two halves joined only through a prop's plane:
// the left half's right side is a portal into plane 1 (box 500..600), whose right side leads back to
// the right half (a second box of plane 0 starting at 600).
PathMapFixture Bridge(uint8_t portalFlags = 0, bool pairRight = true) {
    PathMapFixture f;
    PathPlaneFixture ground;
    ground.trapezoids = {PathBox(0, 0, 500, 200), PathBox(600, 0, 1000, 200)};
    ground.trapezoids[0].portalRight = 0;
    ground.trapezoids[1].portalLeft = 1;
    ground.portals = {{{0}, 1, 7, portalFlags}, {{1}, 1, 8, 0}};
    PathPlaneFixture deck;
    deck.prop = 5;
    deck.trapezoids = {PathBox(500, 0, 600, 200)};
    deck.trapezoids[0].portalLeft = 0;
    deck.trapezoids[0].portalRight = 1;
    deck.portals = {{{0}, 0, 7, 0}, {{0}, 0, uint16_t(pairRight ? 8 : 9), 0}};
    f.planes = {ground, deck};
    return f;
}

PathMapFixture OnePlane(const PathPlaneFixture& plane) {
    PathMapFixture f;
    f.planes = {plane};
    return f;
}

std::vector<PathPoint> Find(PathMap* path, PathPoint from, PathPoint to, float maxDistance = 100000.0f) {
    PathPoint out[32];
    uint32_t count = 99;
    PathFind(path, from, to, maxDistance, 32, &count, out);
    return std::vector<PathPoint>(out, out + count);
}

std::vector<PathPoint> Dir(PathMap* path, PathPoint from, Vec2 dir, float length,
                           uint32_t mode = PATH_DIR_STOP) {
    PathPoint out[32];
    uint32_t count = 99;
    PathDir(path, from, dir, length, mode, 32, &count, out);
    return std::vector<PathPoint>(out, out + count);
}

float PolylineLength(PathPoint from, const std::vector<PathPoint>& points) {
    float total = 0;
    for (const PathPoint& p : points) {
        total += std::hypot(p.x - from.x, p.y - from.y);
        from = p;
    }
    return total;
}

// ---- Import ----

TEST(PathLoad, PlanesLocateTheirTrapezoidsAndPropsGetLayers) {
    PathMapFixture f = Bridge();
    PathPlaneFixture second = f.planes[1];
    second.portals.clear();
    second.trapezoids[0].portalLeft = second.trapezoids[0].portalRight = 0xFFFF;
    PathPlaneFixture other = second;
    other.prop = 9;
    f.planes.push_back(second);  // plane 2: prop 5 again
    f.planes.push_back(other);   // plane 3: prop 9
    f.planes.push_back(second);  // plane 4: prop 5 after another prop
    PathPtr path = Load(f);
    ASSERT_TRUE(path);
    EXPECT_EQ(PathPlaneCount(path.get()), 5u);
    EXPECT_EQ(path->staticData->trapezoidCount, 6u);
    EXPECT_TRUE(path->staticData->starts.Count() == 0);

    const struct {
        PathPoint p;
        int32_t trapezoid;  // index in the plane, -1 none
    } cases[] = {
        {Pt(250, 100), 0},    {Pt(800, 100), 1},  {Pt(550, 100), -1},  {Pt(550, 100, 1), 0},
        {Pt(50, 100, 1), -1}, {Pt(250, 300), -1}, {Pt(10, 10, 9), -1},
    };
    for (const auto& c : cases) {
        const PathTrapezoid* t = PathFindTrapezoid(path.get(), c.p);
        if (c.trapezoid < 0)
            EXPECT_EQ(t, nullptr) << c.p.x << "," << c.p.y << "," << c.p.plane;
        else
            EXPECT_EQ(t, &path->staticData->map[c.p.plane].trapezoids[c.trapezoid]) << c.p.x << "," << c.p.y;
    }

    int32_t prop, layer;
    const int32_t expected[5][2] = {{-1, -1}, {5, 0}, {5, 1}, {9, 0}, {5, 0}};
    for (uint32_t plane = 0; plane < 5; ++plane) {
        ASSERT_TRUE(PathGetProp(path.get(), plane, &prop, &layer));
        EXPECT_EQ(prop, expected[plane][0]);
        EXPECT_EQ(layer, expected[plane][1]);
    }
    EXPECT_EQ(PathGetPlaneOfProp(path.get(), 5, 1), 2u);
    EXPECT_EQ(PathGetPlaneOfProp(path.get(), 9, 1), 0u);

    // A plane past the count: both log lines, no prop.
    LogCapture log;
    EXPECT_FALSE(PathGetProp(path.get(), 5, &prop, &layer));
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    EXPECT_TRUE(log.Contains("PathGetProp: Map=5 (guid=00000001-00000002-00000003-00000004)"));
    EXPECT_TRUE(log.Contains("PathGetProp: mission=-1 map=5"));
}

TEST(PathLoad, ZeroPlanesLoadAndFindNothing) {
    PathPtr path = Load(PathMapFixture{});
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathContainsPoint(path.get(), Pt(0, 0)));
    EXPECT_FALSE(PathIsValidPoint(path.get(), Pt(0, 0)));
    EXPECT_TRUE(Find(path.get(), Pt(0, 0), Pt(10, 10)).empty());
    EXPECT_TRUE(Dir(path.get(), Pt(0, 0), {1, 0}, 10).empty());
    EXPECT_TRUE(PathChecksumOk(path.get()));
}

TEST(PathLoad, ChecksumMismatchIsReported) {
    PathMapFixture f = OnePlane(UPlane());
    f.mismatch = 1;
    PathPtr path = Load(f);
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathChecksumOk(path.get()));
}

// Every prefix of a good chunk, and single broken fields, fail the load with a log line.
TEST(PathLoad, BadBytesFailTheLoad) {
    const Bytes good = PathChunk(Bridge());
    for (size_t n = 0; n < good.size(); ++n) {
        LogCapture log;
        EXPECT_EQ(PathLoad(kGuid, uint32_t(n), good.data(), nullptr), nullptr) << n;
        EXPECT_TRUE(log.Contains("Path: load failed")) << n;
    }
    // Offsets in the Bridge chunk: header 12, tag 7 at 12 (7 bytes), tag 8 header at 19, plane
    // count at 24, plane 0's counts sub-chunk header at 28, its payload at 33.
    const uint32_t counts = 33;
    const uint32_t seeds = counts + 32;           // tag 11 header
    const uint32_t vertices = seeds + 5;          // tag 1 header, 8 vertices of plane 0
    const uint32_t traps = vertices + 5 + 8 * 8;  // tag 2 header
    const uint32_t trap0 = traps + 5;
    const uint32_t root = trap0 + 2 * 44;  // tag 3 header
    struct Patch {
        const char* what;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    } patches[] = {
        {"signature", 0, {0, 0, 0, 0}},
        {"version", 4, {11}},
        {"unfinished save", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"plane count", 24, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"trapezoid count", counts + 8, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"neighbour", trap0, {5, 0, 0, 0}},
        {"portal number", trap0 + 18, {2, 0}},
        {"nan coordinate", trap0 + 20, {0, 0, 0xC0, 0x7F}},
        {"root type", root + 5, {3}},
        {"tag", seeds, {12}},
    };
    for (const Patch& p : patches) {
        Bytes bad = good;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + p.offset);
        LogCapture log;
        EXPECT_EQ(PathLoad(kGuid, uint32_t(bad.size()), bad.data(), nullptr), nullptr) << p.what;
        EXPECT_TRUE(log.Contains("Path: load failed")) << p.what;
    }
}

TEST(PathLoad, BrokenReferencesFailTheLoad) {
    auto expectFail = [](const PathMapFixture& f, const char* what) {
        LogCapture log;
        const Bytes bytes = PathChunk(f);
        EXPECT_EQ(PathLoad(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr), nullptr) << what;
        EXPECT_TRUE(log.Contains("Path: load failed")) << what;
    };
    PathMapFixture f = Bridge();
    f.planes[0].portals[0].otherPlane = 2;
    expectFail(f, "portal into a missing plane");
    f = Bridge();
    f.planes[0].portals[0].trapezoids = {0, 7};
    expectFail(f, "portal list trapezoid");
    f = Bridge();
    f.planes[0].portals[0].trapezoids.assign(1024, 0);
    expectFail(f, "portal list of 1024");
    f = Bridge();
    f.planes[1].portals[1].pairId = 7;  // a third portal claims pair 7
    f.planes[0].portals[1].pairId = 7;
    expectFail(f, "portal paired twice");
    f = Bridge();
    f.cells = {{{10, 10, 5}}};
    f.gridWidth = 1;
    f.gridHeight = 1;
    Bytes bytes = PathChunk(f);
    // The one cell's first obstacle, the last three-byte record before the obstacle: point it past.
    const size_t cell = bytes.size() - 5 - 10 - 12 - 3;
    bytes[cell + 1] = 1;
    LogCapture log;
    EXPECT_EQ(PathLoad(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr), nullptr);
    EXPECT_TRUE(log.Contains("cell past the obstacles"));
}

// ---- Location ----

TEST(PathLocate, BufferSnapsInsideAndValidityNeedsAnExactHit) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    PathPoint q;
    // 30 units below the bottom of the left arm: snapped onto its edge.
    ASSERT_TRUE(PathLocate(path.get(), Pt(-100, 930), &q));
    EXPECT_FLOAT_EQ(q.x, -100);
    EXPECT_FLOAT_EQ(q.y, 900);
    // Beside the arm's left side: snapped onto the side, 0.01 inside it.
    ASSERT_TRUE(PathLocate(path.get(), Pt(-230, 500), &q));
    EXPECT_EQ(q.trapezoid, &path->staticData->map[0].trapezoids[1]);
    EXPECT_NEAR(q.x, -199.99f, 1e-3);
    EXPECT_FLOAT_EQ(q.y, 500);
    EXPECT_EQ(PathFindTrapezoid(path.get(), q), q.trapezoid);
    // Inside the gap between the arms but within 50 of both: the nearer arm's side.
    ASSERT_TRUE(PathLocate(path.get(), Pt(20, 500), &q));
    EXPECT_NEAR(q.x, -0.01f, 1e-5);
    // 60 units out: nothing.
    EXPECT_FALSE(PathLocate(path.get(), Pt(-260, 500), &q));
    EXPECT_EQ(q.x, -260);

    EXPECT_TRUE(PathContainsPoint(path.get(), Pt(-210, 500)));
    EXPECT_FALSE(PathIsValidPoint(path.get(), Pt(-210, 500)));
    EXPECT_TRUE(PathIsValidPoint(path.get(), Pt(-190, 500)));
}

// ---- Planning ----

TEST(PathFind, GoesAroundTheWallAndIsNoShorterThanTheTautPath) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    const PathPoint from = Pt(-100, 800), to = Pt(200, 800);
    const std::vector<PathPoint> way = Find(path.get(), from, to);
    ASSERT_GE(way.size(), 3u);
    EXPECT_FLOAT_EQ(way.back().x, 200);
    EXPECT_FLOAT_EQ(way.back().y, 800);
    // The taut path turns at the wall's corners (0, 100) and (100, 100).
    const float taut = std::hypot(100.f, 700.f) * 2 + 100;
    EXPECT_GE(PolylineLength(from, way), taut - 0.05f);
    EXPECT_LE(PolylineLength(from, way), taut * 1.1f);
    for (const PathPoint& p : way)
        EXPECT_LE(p.y, 900);
    // Every leg stays in free space: sample it.
    PathPoint a = from;
    for (const PathPoint& b : way) {
        for (int i = 1; i < 20; ++i) {
            const float s = float(i) / 20;
            EXPECT_FALSE(a.x + s * (b.x - a.x) > 0.05f && a.x + s * (b.x - a.x) < 99.95f &&
                         a.y + s * (b.y - a.y) > 100.05f)
                << "leg crosses the wall";
        }
        a = b;
    }
}

TEST(PathFind, SimpleCases) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    // One trapezoid: the goal alone.
    std::vector<PathPoint> way = Find(path.get(), Pt(-100, 800), Pt(-150, 200));
    ASSERT_EQ(way.size(), 1u);
    EXPECT_FLOAT_EQ(way[0].x, -150);
    // A straight corridor view: the goal alone.
    way = Find(path.get(), Pt(-100, 800), Pt(-100, 50));
    ASSERT_EQ(way.size(), 1u);
    // A goal 30 units outside: snapped onto the boundary.
    way = Find(path.get(), Pt(-100, 800), Pt(200, 930));
    ASSERT_FALSE(way.empty());
    EXPECT_FLOAT_EQ(way.back().y, 900);
    EXPECT_FLOAT_EQ(way.back().x, 200);
    // A start outside everything: nothing.
    EXPECT_TRUE(Find(path.get(), Pt(-1000, 800), Pt(200, 800)).empty());
    // Too far for the maximum distance: the straight walk stops at the wall instead.
    way = Find(path.get(), Pt(-100, 800), Pt(200, 800), 500);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].x, 0, 0.01);
    EXPECT_TRUE(path->nodes.Count() == 0 && path->open.Count() == 0);
}

// The open list pops the least g + h: the short corridor wins; worst-first would take the long one.
TEST(PathFind, TakesTheShorterCorridor) {
    PathPtr path = Load(OnePlane(TwoCorridors()));
    ASSERT_TRUE(path);
    const std::vector<PathPoint> way = Find(path.get(), Pt(400, 50), Pt(400, 250));
    ASSERT_EQ(way.size(), 3u);
    EXPECT_FLOAT_EQ(way[0].x, 100);
    EXPECT_FLOAT_EQ(way[1].x, 100);
    EXPECT_LT(PolylineLength(Pt(400, 50), way), 710);
}

TEST(PathFind, CrossesPlanesThroughPortalsOnlyWhenOpen) {
    PathPtr path = Load(Bridge());
    ASSERT_TRUE(path);
    std::vector<PathPoint> way = Find(path.get(), Pt(100, 100), Pt(900, 100));
    ASSERT_GE(way.size(), 3u);
    bool onDeck = false;
    for (const PathPoint& p : way)
        onDeck |= p.plane == 1 && p.x == 500;
    EXPECT_TRUE(onDeck);
    EXPECT_EQ(way.back().plane, 0u);
    EXPECT_FLOAT_EQ(way.back().x, 900);

    // The deck switched off: no way over it; the straight walk stops at the portal.
    PathSetPlaneEnabled(path.get(), 1, 0);
    way = Find(path.get(), Pt(100, 100), Pt(900, 100));
    ASSERT_EQ(way.size(), 1u);
    EXPECT_FLOAT_EQ(way[0].x, 500);
    PathSetPlaneEnabled(path.get(), 1, 1);

    // A blocked portal stops the search; what remains is the straight walk, which is free to cross it.
    PathPtr blocked = Load(Bridge(PATH_PORTAL_FLAG_BLOCKED));
    ASSERT_TRUE(blocked);
    way = Find(blocked.get(), Pt(100, 100), Pt(900, 100));
    const std::vector<PathPoint> walk = Dir(blocked.get(), Pt(100, 100), {1, 0}, 100000);
    ASSERT_EQ(way.size(), walk.size());
    for (size_t i = 0; i < way.size(); ++i) {
        EXPECT_EQ(way[i].x, walk[i].x);
        EXPECT_EQ(way[i].y, walk[i].y);
    }
    EXPECT_NE(way.back().y, 100.0f);

    // A portal whose other half is missing is a wall for both the planner and directed movement.
    PathPtr unpaired = Load(Bridge(0, false));
    ASSERT_TRUE(unpaired);
    way = Find(unpaired.get(), Pt(100, 100), Pt(900, 100));
    for (const PathPoint& p : way)
        EXPECT_LE(p.x, 600);
    way = Dir(unpaired.get(), Pt(550, 100, 1), {1, 0}, 1000);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].x, 600, 0.01);
    EXPECT_EQ(way[0].plane, 1u);
}

TEST(PathFind, GoalOnAnUnreachedPlaneAboveTheStartEndsOnTheStartPlane) {
    PathPtr path = Load(Bridge(PATH_PORTAL_FLAG_BLOCKED));
    ASSERT_TRUE(path);
    // The goal on plane 1 at x, y inside the start's trapezoid of plane 0.
    const std::vector<PathPoint> way = Find(path.get(), Pt(100, 100), Pt(300, 150, 1));
    ASSERT_EQ(way.size(), 1u);
    EXPECT_EQ(way[0].plane, 0u);
    EXPECT_FLOAT_EQ(way[0].x, 300);
    EXPECT_FLOAT_EQ(way[0].y, 150);
}

TEST(PathFind, OutputNeverPassesMaxCount) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    PathPoint out[1];
    uint32_t count = 0;
    PathFind(path.get(), Pt(-100, 800), Pt(200, 800), 100000, 1, &count, out);
    EXPECT_EQ(count, 1u);
}

// ---- Directed movement ----

TEST(PathDir, StopsAtTheFirstWall) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    // Up the left arm into the top bar and out to its far wall.
    std::vector<PathPoint> way = Dir(path.get(), Pt(-100, 800), {0, -1}, 2000);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].y, 0, 0.01);
    EXPECT_NEAR(way[0].x, -100 + 800 * 0.001f, 0.01);
    // Exactly along x: the walk keeps a small positive dy and meets the arm's right wall.
    way = Dir(path.get(), Pt(-100, 800), {1, 0}, 2000);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].x, 0, 0.01);
    EXPECT_GT(way[0].y, 800);
    // Short of the wall: the end point.
    way = Dir(path.get(), Pt(-100, 800), {0, -1}, 300);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].y, 500, 0.01);
    // Diagonal through the top bar into the right arm.
    way = Dir(path.get(), Pt(-150, 150), {0.70710678f, -0.70710678f}, 5000);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].y, 0, 0.05);
    EXPECT_NEAR(way[0].x, 0, 0.05);
}

TEST(PathDir, SlidingFollowsWallsAroundCorners) {
    PathPtr path = Load(OnePlane(UPlane()));
    ASSERT_TRUE(path);
    // Straight into the arm's right wall: blocked at the contact point.
    std::vector<PathPoint> way = Dir(path.get(), Pt(-100, 500), {1, 0}, 1000, PATH_DIR_SLIDE);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].x, 0, 0.01);
    EXPECT_NEAR(way[0].y, 500, 0.2);

    // From the top bar down into the left arm at a shallow angle to its right wall: the contact
    // point, then along the wall to its lower corner, blocked there.
    const float d = 1.0f / std::sqrt(1.0f + 16.0f);
    way = Dir(path.get(), Pt(-100, 50), {d, 4 * d}, 5000, PATH_DIR_SLIDE);
    ASSERT_EQ(way.size(), 2u);
    EXPECT_NEAR(way[0].x, 0, 0.01);
    EXPECT_NEAR(way[0].y, 450, 0.5);
    EXPECT_NEAR(way[1].x, 0, 0.01);
    EXPECT_NEAR(way[1].y, 900, 0.01);
    // Never more distance than asked for, and never against the direction.
    way = Dir(path.get(), Pt(-100, 50), {d, 4 * d}, 600, PATH_DIR_SLIDE);
    ASSERT_EQ(way.size(), 2u);
    EXPECT_NEAR(PolylineLength(Pt(-100, 50), way), 600, 0.1);
    EXPECT_GT(way[1].y, way[0].y);
    // Stop mode ends at the contact point.
    way = Dir(path.get(), Pt(-100, 50), {d, 4 * d}, 5000, PATH_DIR_STOP);
    ASSERT_EQ(way.size(), 1u);
    EXPECT_NEAR(way[0].y, 450, 0.5);
}

TEST(PathDir, SlidingLeavesTheWallPastAConvexCorner) {
    PathPtr path = Load(OnePlane(PathRoomWithBox()));
    ASSERT_TRUE(path);
    // From A into B, onto the box's left wall, along it to its lower corner, off the wall there
    // across D to the room's right wall, along that to the room's corner.
    const float d = 1.0f / std::sqrt(17.0f);
    const std::vector<PathPoint> way = Dir(path.get(), Pt(10, 90), {4 * d, d}, 5000, PATH_DIR_SLIDE);
    const float expected[][2] = {{100, 112.5f}, {100, 200}, {400, 275}, {400, 400}};
    ASSERT_EQ(way.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(way[i].x, expected[i][0], 0.5) << i;
        EXPECT_NEAR(way[i].y, expected[i][1], 0.5) << i;
    }
}

TEST(PathDir, CrossingAPortalWritesTheCrossing) {
    PathPtr path = Load(Bridge());
    ASSERT_TRUE(path);
    const std::vector<PathPoint> way = Dir(path.get(), Pt(100, 100), {1, 0}, 2000);
    ASSERT_EQ(way.size(), 3u);
    EXPECT_NEAR(way[0].x, 500, 0.01);
    EXPECT_EQ(way[0].plane, 1u);
    EXPECT_NEAR(way[1].x, 600, 0.01);
    EXPECT_EQ(way[1].plane, 0u);
    EXPECT_NEAR(way[2].x, 1000, 0.01);
}

TEST(PathDir, FarOutsideTheMapWritesNoFinalPoint) {
    PathPlaneFixture plane;
    plane.trapezoids = {PathBox(-3072, -5000, 5000, 3072)};
    PathPtr path = Load(OnePlane(plane));
    ASSERT_TRUE(path);
    EXPECT_EQ(Dir(path.get(), Pt(0, 0), {1, 0}, 4000).size(), 1u);  // ends at 4000 < 3072 + 1024
    EXPECT_TRUE(Dir(path.get(), Pt(0, 0), {1, 0}, 4500).empty());
}

// ---- Obstacles ----

PathMapFixture WithObstacles() {
    PathMapFixture f = OnePlane(UPlane());
    f.gridWidth = 6;
    f.gridHeight = 6;
    f.cells.resize(36);
    // Map rect -3072..3072: column = (x + 3072) / 1024, row = (3072 - y) / 1024.
    f.cells[2 * 6 + 3] = {{100, 500, 40}};                     // cell (3, 2): x 0..1024, y 0..1024
    f.cells[2 * 6 + 2] = {{-1000, 900, 30}, {-100, 500, 20}};  // cell (2, 2): x -1024..0
    return f;
}

TEST(PathObstacle, PointTestAndSweep) {
    PathPtr path = Load(WithObstacles());
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathIsValidPoint(path.get(), Pt(-100, 510)));
    EXPECT_TRUE(PathIsValidPoint(path.get(), Pt(-100, 530)));
    EXPECT_FALSE(PathObstacleContains(path->staticData, kMapRect, -3072, 500));

    Vec2 centre;
    float radius;
    // Straight at the obstacle at (-100, 500) r 20 with a mover of radius 10: touches at x = -130.
    float t = PathFindObstacle(path.get(), kMapRect, {-300, 500}, {400, 0}, 10, kMapRect, &centre, &radius);
    EXPECT_NEAR(t, 170.0f / 400.0f, 1e-4);
    EXPECT_EQ(centre.x, -100);
    EXPECT_EQ(radius, 20);
    // Tangential: a miss.
    t = PathFindObstacle(path.get(), kMapRect, {-50, 470}, {-400, 0}, 10, kMapRect, &centre, &radius);
    EXPECT_TRUE(std::isinf(t));
    EXPECT_TRUE(std::isinf(centre.x));
    EXPECT_EQ(radius, 0);
    // Starting inside the grown circle and moving closer: 0 at once; moving away: no hit.
    t = PathFindObstacle(path.get(), kMapRect, {-100, 525}, {0, -100}, 10, kMapRect, &centre, &radius);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(centre.y, 500);
    t = PathFindObstacle(path.get(), kMapRect, {-100, 525}, {0, 100}, 10, kMapRect, &centre, &radius);
    EXPECT_TRUE(std::isinf(t));
    // No move: none.
    EXPECT_TRUE(std::isinf(
        PathFindObstacle(path.get(), kMapRect, {-100, 600}, {0, 0}, 10, kMapRect, &centre, &radius)));
}

// A cell may list an obstacle that the move meets beyond that cell, while a later cell holds one it
// meets earlier: the earlier one wins.
TEST(PathObstacle, AHitBeyondItsCellWaitsForLaterCells) {
    PathMapFixture f = OnePlane(UPlane());
    f.gridWidth = 6;
    f.gridHeight = 6;
    f.cells.resize(36);
    // Moving right along y = 500 from x = -500: cell (2, 2) lists an obstacle at x = 600 (as if
    // listed there by its margin), cell (3, 2) one at x = 100.
    f.cells[2 * 6 + 2] = {{600, 500, 10}};
    f.cells[2 * 6 + 3] = {{100, 500, 10}};
    PathPtr path = Load(f);
    ASSERT_TRUE(path);
    Vec2 centre;
    float radius;
    const float t =
        PathFindObstacle(path.get(), kMapRect, {-500, 500}, {2000, 0}, 0, kMapRect, &centre, &radius);
    EXPECT_NEAR(t, 590.0f / 2000.0f, 1e-4);
    EXPECT_EQ(centre.x, 100);
}

// ---- Tile map ----

TEST(PathTileMap, MarksTheGroundAndClipsSpansOutsideTheMap) {
    PathPlaneFixture plane;
    plane.trapezoids = {PathBox(-4000, -4000, 4000, 4000)};
    PathPtr path = Load(OnePlane(plane));
    ASSERT_TRUE(path);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathGetTileMap(path.get(), kMapRect, dims, &tiles);
    EXPECT_EQ(dims[0], 64u);
    EXPECT_EQ(dims[1], 64u);
    for (uint8_t tile : tiles)
        ASSERT_EQ(tile, 0);

    PathPtr u = Load(OnePlane(UPlane()));
    PathGetTileMap(u.get(), kMapRect, dims, &tiles);
    // Tile of (-100, 500): column 31, row 26; of (2000, 2000): untouched.
    EXPECT_EQ(tiles[26 * 64 + 30], 0);
    EXPECT_EQ(tiles[10 * 64 + 52], 1);
}

}  // namespace
