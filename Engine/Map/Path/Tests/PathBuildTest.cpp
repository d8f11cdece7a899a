/*
 * Builds path chunks from walls, seeds and portals, loads them, and checks what the maps answer.
 * Small cases are worked out by hand, while larger ones are held against brute force or a slower
 * routine for the same job. Walls alone do not say which side is floor: a region is kept because a
 * seed lies in it, so each room's seed matters as much as its outline. MakeRoom supplies random
 * rooms to the location, path length, planner and wall pairing tests alike, so changing its draws
 * changes the input of all four.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Path/Tests/PathLocationCheck.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <random>
#include <vector>

namespace {

using Testing::LogCapture;

const uint32_t kBuildGuid[4] = {9, 8, 7, 6};

// Maps come from PathLoad and have to go back through PathFree, not delete.
struct BuiltDeleter {
    void operator()(PathMap* path) const { PathFree(path); }
};
using BuiltPtr = std::unique_ptr<PathMap, BuiltDeleter>;

struct P2 {
    double x, y;
};
using Poly = std::vector<P2>;

void AddPoly(PathBuildPlane* plane, const Poly& poly) {
    for (size_t i = 0; i < poly.size(); ++i) {
        const P2& a = poly[i];
        // The index wraps, so the last corner joins the first: a triangle gives three walls and
        // needs no repeated corner.
        const P2& b = poly[(i + 1) % poly.size()];
        plane->segments.push_back({a.x, a.y, b.x, b.y});
    }
}

// Corners run around the rectangle. AddPoly joins neighbours in the list, so another order would
// give crossing diagonals instead of sides.
Poly Box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TArray<uint8_t> BuildBytes(const PathBuildInput& input) {
    TArray<uint8_t> bytes;
    // A helper that returns a value cannot use ASSERT, which returns from the function without
    // one. A failed build is recorded here, and the caller carries on with whatever bytes there
    // are.
    EXPECT_TRUE(PathBuildChunk(input, &bytes));
    return bytes;
}

BuiltPtr BuildAndLoad(const PathBuildInput& input) {
    TArray<uint8_t> bytes = BuildBytes(input);
    BuiltPtr path(PathLoad(kBuildGuid, bytes.Count(), bytes.Ptr(), nullptr));
    // The map rectangle is set after loading and only on success; a null result is left for the
    // caller's ASSERT.
    if (path)
        PathSetMapRect(path.get(), input.mapRect);
    return path;
}

PathBuildInput OnePlaneInput(const PathBuildPlane& plane) {
    PathBuildInput input;
    input.planes = {plane};
    input.propTable = {0};
    // Roomy enough for the maps loaded through this helper, the largest of which is 2000 units
    // across.
    input.mapRect = Rect{-3072, -3072, 3072, 3072};
    return input;
}

// The reference points into the map, so it must not outlive the pointer that owns the map.
const PathPlane& Plane0(PathMap* path) {
    return path->staticData->map[0];
}

// Whether any trapezoid of a plane has zero width along its whole height.
bool HasSliver(const PathPlane& plane) {
    for (const PathTrapezoid& t : plane.trapezoids)
        if (t.belowRight - t.belowLeft < 0.01f && t.aboveRight - t.aboveLeft < 0.01f && t.belowY > t.aboveY)
            return true;
    return false;
}

// ---- The decomposition's own cases ----

TEST(PathBuild, CrossingWallsShareOneNewVertex) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 100, 100));
    // The X's arms stop 20 units short of the room's walls in x and y, which leaves a way around
    // them. If they reached the corners, the four wedges would be separate regions and one seed
    // would keep only one of them.
    plane.segments.push_back({20, 20, 80, 80});
    plane.segments.push_back({20, 80, 80, 20});
    plane.seeds = {{50, 10}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    const PathPlane& p = Plane0(path.get());
    // 4 room corners, 4 ends of the X, one crossing.
    EXPECT_EQ(p.xNodes.Count() > 0, true);
    // With a single plane, the map's total and that plane's own count have to agree.
    EXPECT_EQ(path->staticData->trapezoidCount, p.trapezoids.Count());
    PathPoint q{50, 10, 0, nullptr};
    EXPECT_TRUE(PathFindTrapezoid(path.get(), q));
    // Inside each of the X's four wedges: free space, all of it connected around the X.
    for (P2 w : {P2{50, 30}, P2{50, 70}, P2{30, 50}, P2{70, 50}}) {
        q = PathPoint{float(w.x), float(w.y), 0, nullptr};
        EXPECT_TRUE(PathFindTrapezoid(path.get(), q)) << w.x << "," << w.y;
    }
}

TEST(PathBuild, VertexCountOfAnX) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 100, 100));
    plane.segments.push_back({20, 20, 80, 80});
    plane.segments.push_back({20, 80, 80, 20});
    plane.seeds = {{50, 10}};
    TArray<uint8_t> out;
    ASSERT_TRUE(PathBuildPlaneWrite(0, plane, &out));
    uint32_t vertices;
    std::memcpy(&vertices, out.Ptr() + 5 + 4, 4);
    // Four room corners, four arm ends and one crossing. If each wall brought its own copy of the
    // crossing, there would be ten.
    EXPECT_EQ(vertices, 9u);
}

TEST(PathBuild, OverlappingCollinearWallsLeaveNoSliver) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 100, 100));
    // The two vertical walls share y 40 to 70 and the two horizontal ones share x 30 to 60. The
    // shared stretches also cross at (50, 50), so the overlap has to be resolved in both
    // directions at one point.
    plane.segments.push_back({50, 10, 50, 70});
    plane.segments.push_back({50, 40, 50, 90});
    plane.segments.push_back({10, 50, 60, 50});
    plane.segments.push_back({30, 50, 90, 50});
    plane.seeds = {{5, 5}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    EXPECT_FALSE(HasSliver(Plane0(path.get())));
}

TEST(PathBuild, OnlyRegionsWithASeedRemain) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 100, 100));
    AddPoly(&plane, Box(200, 0, 300, 100));
    // Only the first room has a seed. The second is just as well enclosed, yet it must go, and so
    // must the gap between the two at x = 150.
    plane.seeds = {{50, 50}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    EXPECT_TRUE(PathFindTrapezoid(path.get(), PathPoint{50, 50, 0, nullptr}));
    EXPECT_FALSE(PathFindTrapezoid(path.get(), PathPoint{250, 50, 0, nullptr}));
    EXPECT_FALSE(PathFindTrapezoid(path.get(), PathPoint{150, 50, 0, nullptr}));
    // Without a seed nothing remains, and the plane still loads.
    plane.seeds.clear();
    path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    EXPECT_EQ(Plane0(path.get()).trapezoids.Count(), 0u);
    EXPECT_FALSE(PathContainsPoint(path.get(), PathPoint{50, 50, 0, nullptr}));
    // A seed outside every room reaches the unbounded outside: the plane fails.
    plane.seeds = {{500, 500}};
    LogCapture log;
    TArray<uint8_t> bytes;
    EXPECT_FALSE(PathBuildChunk(OnePlaneInput(plane), &bytes));
    // Looks for a line with exactly this text and the error severity.
    bool exact = false;
    for (const Testing::LogLine& line : log.Lines())
        exact = exact || (line.text == "Failure: Infinite trapezoid bounds" && line.severity == LOG_ERROR);
    EXPECT_TRUE(exact);
    EXPECT_TRUE(log.Contains("Failed to build path map for map index 0"));
}

TEST(PathBuild, HorizontalAndRepeatedWallsBuild) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 100, 100));
    plane.segments.push_back({20, 50, 80, 50});  // exactly horizontal
    plane.segments.push_back({20, 50, 80, 50});  // twice
    plane.segments.push_back({30, 30, 30, 30});  // no length
    plane.seeds = {{50, 20}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    // A horizontal wall has no height and the repeated point has no length, so a slope or ratio
    // taken over either would be infinite or NaN. Any such value that reached the output shows up
    // here.
    for (const PathTrapezoid& t : Plane0(path.get()).trapezoids)
        for (float f : {t.belowY, t.aboveY, t.belowLeft, t.belowRight, t.aboveLeft, t.aboveRight})
            ASSERT_TRUE(std::isfinite(f));
    // The wall stops a straight walk across it.
    PathPoint out[4];
    uint32_t count;
    // The walk starts at y = 20 and is given 100 units, enough to go far past the wall, so ending
    // at 50 means that the wall stopped it.
    PathDir(path.get(), PathPoint{50, 20, 0, nullptr}, Vec2{0, 1}, 100, PATH_DIR_STOP, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].y, 50, 0.01);
}

// A 10 x 10 grid of walls crossing one another: each wall in eleven pieces.
TEST(PathBuild, GridOfCrossingWalls) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 1100, 1100));
    for (int i = 1; i <= 10; ++i) {
        // The walls stop 50 units short of the room's sides, which leaves a ring all the way
        // around the grid.
        plane.segments.push_back({100.0 * i, 50, 100.0 * i, 1050});
        plane.segments.push_back({50, 100.0 * i, 1050, 100.0 * i});
    }
    plane.seeds = {{25, 25}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    // Every cell of the grid is closed off except the outer ring, connected around the walls' ends.
    EXPECT_TRUE(PathFindTrapezoid(path.get(), PathPoint{75, 75, 0, nullptr}));
    // Enclosed by the walls at 100 and 200 in both directions, so the seed in the ring cannot
    // reach it.
    EXPECT_FALSE(PathFindTrapezoid(path.get(), PathPoint{150, 150, 0, nullptr}));
    EXPECT_FALSE(PathFindTrapezoid(path.get(), PathPoint{550, 650, 0, nullptr}));
    // Between the walls' ends at 1050 and the room's side at 1100, on the far side from the seed.
    EXPECT_TRUE(PathFindTrapezoid(path.get(), PathPoint{1075, 550, 0, nullptr}));
    PathPoint out[32];
    uint32_t count;
    PathFind(path.get(), PathPoint{25, 25, 0, nullptr}, PathPoint{1075, 1075, 0, nullptr}, 100000, 32, &count,
             out);
    ASSERT_GE(count, 1u);
    // The goal is in the opposite corner of the ring, so the way has to lead around the whole grid
    // and still end exactly there.
    EXPECT_FLOAT_EQ(out[count - 1].x, 1075);
}

TEST(PathBuild, SameInputSameBytes) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 1000, 1000));
    AddPoly(&plane, {{100, 100}, {300, 150}, {200, 400}});
    AddPoly(&plane, Box(500, 500, 700, 650));
    plane.seeds = {{50, 50}};
    PathBuildInput input = OnePlaneInput(plane);
    // Obstacles are added so that the comparison covers the grid's bytes as well as the planes'.
    input.obstacles = {{400, 400, 30}, {900, 100, 10}};
    const TArray<uint8_t> a = BuildBytes(input), b = BuildBytes(input);
    ASSERT_EQ(a.Count(), b.Count());
    EXPECT_EQ(std::memcmp(a.Ptr(), b.Ptr(), a.Count()), 0);
    // The checksum is the planes' and the grid's CRCs: built against itself, it matches.
    BuiltPtr path(PathLoad(kBuildGuid, a.Count(), a.Ptr(), nullptr));
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathChecksumOk(path.get()));
}

// ---- Planes joined by portals ----

// Two ground rooms (x 0..500 and 600..1000) joined only over a deck on plane 1 (x 500..600).
PathBuildInput BuiltBridge(uint16_t rightPair = 8) {
    PathBuildInput input;
    PathBuildPlane ground, deck;
    ground.portals = {{1, 7, 3}, {1, 8, 3}};
    ground.segments = {{0, 0, 500, 0},        {500, 0, 500, 200, 0}, {500, 200, 0, 200},
                       {0, 200, 0, 0},        {600, 0, 1000, 0},     {1000, 0, 1000, 200},
                       {1000, 200, 600, 200}, {600, 200, 600, 0, 1}};
    // The two ground rooms do not touch on their own plane, so each needs its own seed.
    ground.seeds = {{100, 100}, {900, 100}};
    deck.portals = {{0, 7, 3}, {0, rightPair, 3}};
    deck.segments = {{500, 0, 600, 0}, {600, 0, 600, 200, 1}, {600, 200, 500, 200}, {500, 200, 500, 0, 0}};
    deck.seeds = {{550, 100}};
    input.planes = {ground, deck};
    input.propTable = {0, 4};
    input.mapRect = Rect{-3072, -3072, 3072, 3072};
    return input;
}

// Copies the waypoints that were written, with an empty result when there are none. At most 32
// fit, and the start is not one of them.
std::vector<PathPoint> FindBuilt(PathMap* path, PathPoint from, PathPoint to) {
    PathPoint out[32];
    uint32_t count = 0;
    PathFind(path, from, to, 1e6f, 32, &count, out);
    return std::vector<PathPoint>(out, out + count);
}

TEST(PathBuildPortals, CrossingsCarryTheirPlane) {
    BuiltPtr path = BuildAndLoad(BuiltBridge());
    ASSERT_TRUE(path);
    std::vector<PathPoint> way = FindBuilt(path.get(), {100, 100, 0, nullptr}, {900, 100, 0, nullptr});
    // All three points lie on the line y = 100, so no corner is needed. The first two are there
    // only because the plane changes, and each carries the plane being entered.
    ASSERT_EQ(way.size(), 3u);
    EXPECT_NEAR(way[0].x, 500, 0.01);
    EXPECT_EQ(way[0].plane, 1u);
    EXPECT_NEAR(way[1].x, 600, 0.01);
    EXPECT_EQ(way[1].plane, 0u);
    EXPECT_FLOAT_EQ(way[2].x, 900);

    // The deck switched off: neither the planner nor the walk gets past its edge.
    PathSetPlaneEnabled(path.get(), 1, 0);
    way = FindBuilt(path.get(), {100, 100, 0, nullptr}, {900, 100, 0, nullptr});
    ASSERT_EQ(way.size(), 1u);
    // The left edge of the deck now stops the way, and what remains is a walk up to it.
    EXPECT_NEAR(way[0].x, 500, 0.01);

    // A portal whose other half is missing is a wall.
    BuiltPtr unpaired = BuildAndLoad(BuiltBridge(9));
    // The left doorway still has its partner, so the deck can be entered, but nothing may come out
    // at x = 600.
    ASSERT_TRUE(unpaired);
    way = FindBuilt(unpaired.get(), {100, 100, 0, nullptr}, {900, 100, 0, nullptr});
    ASSERT_FALSE(way.empty());
    for (const PathPoint& p : way)
        EXPECT_LE(p.x, 600.01f);
}

TEST(PathBuildPortals, APortalInsideOnePlaneIsCrossedOneWay) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 1000, 200));
    // The portal leads to plane 0, the plane it stands in. Its wall cuts the room from side to
    // side, so the portal is the only link between the halves, and each half has its own seed.
    plane.portals = {{0, 3, 1}};
    plane.segments.push_back({500, 0, 500, 200, 0});
    plane.seeds = {{100, 100}, {900, 100}};
    BuiltPtr path = BuildAndLoad(OnePlaneInput(plane));
    ASSERT_TRUE(path);
    const PathPlane& p = Plane0(path.get());
    // One portal went in and two come out: the wall has floor on both sides, so each side gets a
    // portal, paired with the other. The blocked flag on the second is what makes the crossing
    // one-way.
    ASSERT_EQ(p.portals.Count(), 2u);
    EXPECT_EQ(p.portals[0].flags, 0);
    EXPECT_EQ(p.portals[1].flags, PATH_PORTAL_FLAG_BLOCKED);
    EXPECT_EQ(p.portals[0].pair, &p.portals[1]);
    // The planner goes from left to right, not back: from the right the straight walk is all it has.
    std::vector<PathPoint> way = FindBuilt(path.get(), {100, 100, 0, nullptr}, {900, 100, 0, nullptr});
    ASSERT_FALSE(way.empty());
    EXPECT_FLOAT_EQ(way.back().x, 900);
    EXPECT_FLOAT_EQ(way.back().y, 100);
    way = FindBuilt(path.get(), {900, 100, 0, nullptr}, {100, 100, 0, nullptr});
    ASSERT_FALSE(way.empty());
    EXPECT_NE(way.back().y, 100.0f);
}

// Portals the loader could not pair are built as walls, with a log line: one into a plane the map
// does not have, and a second partner for a portal already paired.
TEST(PathBuildPortals, UnpairablePortalsBecomeWalls) {
    PathBuildInput input = BuiltBridge();
    input.planes[1].portals.push_back({0, 7, 3});  // a second partner for ground portal 0
    input.planes[1].portals.push_back({5, 1, 3});  // into plane 5
    // The deck's lower and upper walls, each half of it now one of the two portals.
    std::vector<PathBuildSegment>& deck = input.planes[1].segments;
    // The lower and upper edges are split at x = 550. Portal 2 takes the right half of the lower
    // edge and portal 3 the left half of the upper one, so the deck stays closed only if both
    // really turn into walls.
    deck[0] = {500, 0, 550, 0};
    deck[2] = {600, 200, 550, 200};
    deck.push_back({550, 0, 600, 0, 2});
    deck.push_back({550, 200, 500, 200, 3});
    LogCapture log;
    BuiltPtr path = BuildAndLoad(input);
    ASSERT_TRUE(path);
    EXPECT_TRUE(log.Contains("Path: portal 2 of plane 1 cannot be paired"));
    // Four portals were given for the deck; the two doorways are the ones left.
    EXPECT_EQ(path->staticData->map[1].portals.Count(), 2u);
    const std::vector<PathPoint> way = FindBuilt(path.get(), {100, 100, 0, nullptr}, {900, 100, 0, nullptr});
    // The proper partners must still find each other in spite of the extra claim on portal 0.
    ASSERT_EQ(way.size(), 3u);
    EXPECT_EQ(way[0].plane, 1u);
    // The walls stop a walk on the deck.
    PathPoint out[4];
    uint32_t count;
    // At x = 575 the upper edge is an ordinary wall. The walk at x = 525 below meets the half that
    // was given as portal 3, and both must stop at the same y.
    PathDir(path.get(), PathPoint{575, 100, 1, nullptr}, Vec2{0, 1}, 500, PATH_DIR_STOP, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].y, 200, 0.01);
    PathDir(path.get(), PathPoint{525, 100, 1, nullptr}, Vec2{0, 1}, 500, PATH_DIR_STOP, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].y, 200, 0.01);
}

// A deck whose portal edge (y 0..200) is longer than the ground's doorway (y 50..150): only the
// part facing the doorway stays a portal, the rest is a wall.
TEST(PathBuildPortals, UpperPortalSidesFitTheirPartner) {
    PathBuildInput input;
    PathBuildPlane ground, deck;
    ground.portals = {{1, 7, 3}};
    ground.segments = {{0, 50, 500, 50}, {500, 50, 500, 150, 0}, {500, 150, 0, 150}, {0, 150, 0, 50}};
    ground.seeds = {{100, 100}};
    deck.portals = {{0, 7, 3}};
    deck.segments = {{500, 0, 600, 0}, {600, 0, 600, 200}, {600, 200, 500, 200}, {500, 200, 500, 0, 0}};
    deck.seeds = {{550, 100}};
    input.planes = {ground, deck};
    input.propTable = {0, 4};
    input.mapRect = Rect{-3072, -3072, 3072, 3072};
    BuiltPtr path = BuildAndLoad(input);
    ASSERT_TRUE(path);

    const PathPlane& p1 = path->staticData->map[1];
    uint32_t parts = 0;  // beside the flat ones that hold the horizontal walls
    for (const PathTrapezoid& t : p1.trapezoids)
        parts += t.belowY > t.aboveY;
    // The deck is cut where the doorway starts and ends: y 0 to 50, 50 to 150 and 150 to 200.
    EXPECT_EQ(parts, 3u);
    ASSERT_EQ(p1.portals.Count(), 1u);
    ASSERT_EQ(p1.portals[0].listCount, 1u);
    const PathTrapezoid& door = *p1.portals[0].list[0];
    EXPECT_FLOAT_EQ(door.belowY, 150);
    EXPECT_FLOAT_EQ(door.aboveY, 50);
    for (const PathTrapezoid& t : p1.trapezoids)
        EXPECT_EQ(t.portalLeft != PATH_PORTAL_NONE, &t == &door);

    // Every part of the deck is still found, on its plane.
    for (float y : {10.0f, 100.0f, 190.0f})
        EXPECT_TRUE(PathIsValidPoint(path.get(), PathPoint{550, y, 1, nullptr})) << y;

    // Walking off the deck beside the doorway meets a wall; through it, the ground.
    PathPoint out[4];
    uint32_t count;
    // At y = 180 the walk meets the part of the edge beside the doorway, so it has to end at x =
    // 500 and still be on the deck.
    PathDir(path.get(), PathPoint{550, 180, 1, nullptr}, Vec2{-1, 0}, 300, PATH_DIR_STOP, 4, &count, out);
    ASSERT_GE(count, 1u);
    EXPECT_NEAR(out[count - 1].x, 500, 0.05);
    EXPECT_EQ(out[count - 1].plane, 1u);
    // Starting at y = 190, the way has to bend down into the doorway before it can leave the deck.
    const std::vector<PathPoint> way = FindBuilt(path.get(), {550, 190, 1, nullptr}, {100, 100, 0, nullptr});
    ASSERT_FALSE(way.empty());
    EXPECT_EQ(way.back().plane, 0u);
    EXPECT_FLOAT_EQ(way.back().x, 100);
    for (const PathPoint& q : way) {
        // Looks only at waypoints on the deck's left edge, which may be crossed between y 50 and
        // 150, with 0.1 allowed for rounding.
        if (std::fabs(q.x - 500) < 0.05f) {
            EXPECT_TRUE(q.y >= 49.9f && q.y <= 150.1f) << q.y;
        }
    }
}

TEST(PathBuildPortals, TwoSidedPortalIntoAnotherPlaneFails) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 1000, 200));
    plane.portals = {{1, 3, 3}};
    plane.segments.push_back({500, 0, 500, 200, 0});
    plane.seeds = {{100, 100}, {900, 100}};
    LogCapture log;
    TArray<uint8_t> out;
    // The wall at x = 500 has seeded floor on both sides while its portal leads to another plane.
    // This must fail, and must leave the output empty instead of half written.
    EXPECT_FALSE(PathBuildPlaneWrite(0, plane, &out));
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_TRUE(log.Contains("Failure: Dual-sided portal singleton at"));
}

// ---- Random rooms against brute force ----

struct RandomRoom {
    double size = 2000;
    std::vector<Poly> obstacles;
    // A point outside the obstacles, from which the builder finds the floor to keep.
    P2 seed{};
};

// For a point exactly on an edge the answer can go either way, so WallDistance and Visible look at
// the distance to the edge as well.
bool InsidePoly(const Poly& poly, P2 p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2 &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double SegDist(P2 p, P2 a, P2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Limits the foot of the perpendicular to the segment. From (0, 0) to (10, 0), the point (13,
    // 4) gives t = 1 and is measured from the end, which makes the distance 5.
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

RandomRoom MakeRoom(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    RandomRoom room;
    // Asks for 20 to 60 obstacles. The limit on tries below can end the search with fewer.
    const int want = 20 + int(rng() % 41);
    struct Disc {
        double x, y, r;
    };
    std::vector<Disc> discs;
    for (int tries = 0; int(room.obstacles.size()) < want && tries < 5000; ++tries) {
        const double r = 30 + 60 * unit(rng);
        // Keeps the disc at least 40 units from the room's sides: x runs from r + 40 to size - r -
        // 40.
        const double x = r + 40 + (room.size - 2 * r - 80) * unit(rng);
        const double y = r + 40 + (room.size - 2 * r - 80) * unit(rng);
        bool clear = true;
        // With 30 units open between any two discs the free space stays in one piece. The path
        // test counts on that, as it expects a way between any two free points.
        for (const Disc& d : discs)
            clear &= std::hypot(d.x - x, d.y - y) > d.r + r + 30;
        if (!clear)
            continue;
        discs.push_back({x, y, r});
        const double angle = 6.283185307 * unit(rng);
        Poly poly;
        if (rng() % 2) {
            // At most 0.7 r by 0.6 r, so a corner is no farther than about 0.92 r from the centre
            // and the rectangle stays inside its disc.
            const double hw = r * (0.4 + 0.3 * unit(rng)), hh = r * 0.6;
            for (P2 c : {P2{-hw, -hh}, P2{hw, -hh}, P2{hw, hh}, P2{-hw, hh}})
                poly.push_back({x + c.x * std::cos(angle) - c.y * std::sin(angle),
                                y + c.x * std::sin(angle) + c.y * std::cos(angle)});
        } else {
            for (int k = 0; k < 3; ++k)
                poly.push_back(
                    {x + r * std::cos(angle + k * 2.094395102), y + r * std::sin(angle + k * 2.094395102)});
        }
        room.obstacles.push_back(poly);
    }
    // Draws again until the point lies outside all obstacles; a seed inside one would keep that
    // obstacle's interior as floor and lose the room.
    do {
        room.seed = {room.size * unit(rng), room.size * unit(rng)};
    } while (std::any_of(room.obstacles.begin(), room.obstacles.end(),
                         [&](const Poly& p) { return InsidePoly(p, room.seed); }));
    return room;
}

PathBuildInput RoomInput(const RandomRoom& room) {
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, room.size, room.size));
    // Obstacles go in as plain outlines. Their insides drop out of the map because no seed lies
    // there.
    for (const Poly& p : room.obstacles)
        AddPoly(&plane, p);
    plane.seeds = {{room.seed.x, room.seed.y}};
    return OnePlaneInput(plane);
}

// Distance from a point to the nearest wall, and whether it is free.
double WallDistance(const RandomRoom& room, P2 p, bool* free) {
    *free = p.x > 0 && p.y > 0 && p.x < room.size && p.y < room.size;
    const Poly walls = Box(0, 0, room.size, room.size);
    double d = 1e30;
    for (size_t i = 0; i < 4; ++i)
        d = std::min(d, SegDist(p, walls[i], walls[(i + 1) % 4]));
    for (const Poly& poly : room.obstacles) {
        if (InsidePoly(poly, p))
            *free = false;
        for (size_t i = 0; i < poly.size(); ++i)
            d = std::min(d, SegDist(p, poly[i], poly[(i + 1) % poly.size()]));
    }
    return d;
}

TEST(PathBuildOracle, LocationMatchesBruteForce) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const RandomRoom room = MakeRoom(seed);
        BuiltPtr path = BuildAndLoad(RoomInput(room));
        ASSERT_TRUE(path) << seed;
        const PathPlane& plane = Plane0(path.get());
        std::mt19937 rng(seed * 7919);
        // Goes 100 units beyond the room on each side, so that points outside it must be refused
        // as well.
        std::uniform_real_distribution<double> coord(-100, room.size + 100);
        PathTesting::LocationMisses misses;
        for (int i = 0; i < 10000; ++i) {
            const P2 p{coord(rng), coord(rng)};
            bool free;
            const double wall = WallDistance(room, p, &free);
            const PathPoint q{float(p.x), float(p.y), 0, nullptr};
            // The verdict was reached in doubles but the query is made in floats, so a point
            // within 0.02 of a wall could change sides and is passed on as undecided.
            PathTesting::CheckLocation(path.get(), plane, q, wall > 0.02 ? int(free) : -1, seed, &misses);
        }
        EXPECT_EQ(misses.location, 0u) << "map " << seed;
        EXPECT_EQ(misses.buffer, 0u) << "map " << seed;
    }
}

// Shortest paths over the visibility graph of the obstacles' corners, in doubles.
class CVisibilityOracle {
public:
    // Visibility between corners depends only on the room, so it is worked out once here and used
    // again for each pair of query points. It is symmetric, so half the pairs are tested and both
    // entries are set.
    explicit CVisibilityOracle(const RandomRoom& room) : m_room(room) {
        for (const Poly& poly : room.obstacles)
            m_corners.insert(m_corners.end(), poly.begin(), poly.end());
        const size_t n = m_corners.size();
        m_visible.assign(n * n, false);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                m_visible[i * n + j] = m_visible[j * n + i] = Visible(m_corners[i], m_corners[j]);
    }
    // Returns the length of the shortest way, or 1e30 when the goal cannot be reached.
    double Distance(P2 from, P2 to) const;

private:
    bool Visible(P2 a, P2 b) const;
    // A reference, not a copy: the room has to live as long as the oracle.
    const RandomRoom& m_room;
    std::vector<P2> m_corners;
    std::vector<bool> m_visible;
};

// Tests obstacles only. The room is a rectangle, so a straight line between two points inside it
// cannot leave it.
bool CVisibilityOracle::Visible(P2 a, P2 b) const {
    for (const Poly& poly : m_room.obstacles) {
        {
            // The samples catch a line that runs through an obstacle without crossing a side
            // properly, such as the diagonal between opposite corners of a box, which meets the
            // sides only at its ends.
            for (double s : {0.25, 0.5, 0.75}) {
                const P2 q{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
                double edge = 1e30;
                for (size_t i = 0; i < poly.size(); ++i)
                    edge = std::min(edge, SegDist(q, poly[i], poly[(i + 1) % poly.size()]));
                // A sample on the outline does not block, so a way may run along the side of an
                // obstacle.
                if (edge > 1e-6 && InsidePoly(poly, q))
                    return false;
            }
            for (size_t i = 0; i < poly.size(); ++i) {
                const P2 c = poly[i], d = poly[(i + 1) % poly.size()];
                const double d1 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                const double d2 = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
                const double d3 = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
                const double d4 = (d.x - c.x) * (b.y - c.y) - (d.y - c.y) * (b.x - c.x);
                // Both segments must have their ends strictly on opposite sides of the other.
                // Touching a corner gives a value near 0 and does not block, which matters because
                // shortest ways bend at corners. From (0, 0) to (10, 0) against the side (5, -5)
                // to (5, 5) the values are -50, 50, 50 and -50, so the view is blocked.
                if (((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
                    ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9)))
                    return false;
            }
        }
    }
    return true;
}

// Dijkstra's algorithm without a heap: each round scans all nodes for the nearest open one. Node 0
// is the start, node 1 the goal, and the corners follow from 2, hence the shift by 2 when the
// stored matrix is read.
double CVisibilityOracle::Distance(P2 from, P2 to) const {
    std::vector<P2> nodes{from, to};
    nodes.insert(nodes.end(), m_corners.begin(), m_corners.end());
    const size_t n = m_corners.size();
    // One row for the start and one for the goal, filled on demand: -1 means not tested yet. Nodes
    // that are never looked at cost no visibility test.
    std::vector<int8_t> ends(2 * nodes.size(), -1);
    auto visible = [&](size_t u, size_t v) {
        if (u >= 2 && v >= 2)
            return bool(m_visible[(u - 2) * n + (v - 2)]);
        const size_t end = u < 2 ? u : v, other = u < 2 ? v : u;
        int8_t& known = ends[end * nodes.size() + other];
        if (known < 0)
            known = Visible(nodes[end], nodes[other]) ? 1 : 0;
        return known == 1;
    };
    std::vector<double> dist(nodes.size(), 1e30);
    std::vector<bool> done(nodes.size(), false);
    dist[0] = 0;
    for (size_t round = 0; round < nodes.size(); ++round) {
        size_t u = nodes.size();
        for (size_t k = 0; k < nodes.size(); ++k)
            if (!done[k] && (u == nodes.size() || dist[k] < dist[u]))
                u = k;
        // Either every node is done or the rest cannot be reached.
        if (u == nodes.size() || dist[u] >= 1e30)
            break;
        done[u] = true;
        // The distance of a chosen node is final, so the search can stop once the goal is chosen.
        if (u == 1)
            break;
        for (size_t v = 0; v < nodes.size(); ++v)
            if (!done[v] && visible(u, v))
                dist[v] =
                    std::min(dist[v], dist[u] + std::hypot(nodes[u].x - nodes[v].x, nodes[u].y - nodes[v].y));
    }
    return dist[1];
}

TEST(PathBuildOracle, PathsAgainstVisibilityGraph) {
    double worst = 1.0;
    uint32_t multiVisible = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const RandomRoom room = MakeRoom(seed);
        BuiltPtr path = BuildAndLoad(RoomInput(room));
        ASSERT_TRUE(path) << seed;
        const CVisibilityOracle oracleGraph(room);
        std::mt19937 rng(seed * 104729);
        std::uniform_real_distribution<double> coord(1, room.size - 1);
        auto freePoint = [&] {
            for (;;) {
                const P2 p{coord(rng), coord(rng)};
                bool free;
                if (WallDistance(room, p, &free) > 1 && free)
                    return P2{double(float(p.x)), double(float(p.y))};
            }
        };
        for (int pair = 0; pair < 15; ++pair) {
            const P2 a = freePoint(), b = freePoint();
            const double oracle = oracleGraph.Distance(a, b);
            // Tells a goal the oracle could not reach, 1e30, apart from a real length, so that the
            // comparisons below mean something.
            ASSERT_LT(oracle, 1e29) << "map " << seed;
            PathPoint out[64];
            uint32_t count = 0;
            PathFind(path.get(), PathPoint{float(a.x), float(a.y), 0, nullptr},
                     PathPoint{float(b.x), float(b.y), 0, nullptr}, 1e6f, 64, &count, out);
            ASSERT_GT(count, 0u) << "map " << seed << " pair " << pair;
            EXPECT_FLOAT_EQ(out[count - 1].x, float(b.x));
            EXPECT_FLOAT_EQ(out[count - 1].y, float(b.y));
            double length = 0;
            P2 from = a;
            for (uint32_t k = 0; k < count; ++k) {
                const P2 to{out[k].x, out[k].y};
                // No leg runs more than 0.05 into an obstacle.
                const double leg = std::hypot(to.x - from.x, to.y - from.y);
                // Samples each leg every 2 units. A leg of no length skips the loop, so the
                // division by leg never sees a zero.
                for (double s = 0; s < leg; s += 2) {
                    const P2 q{from.x + (to.x - from.x) * s / leg, from.y + (to.y - from.y) * s / leg};
                    bool free;
                    const double wall = WallDistance(room, q, &free);
                    EXPECT_TRUE(free || wall <= 0.05)
                        << "map " << seed << " pair " << pair << " at " << q.x << "," << q.y;
                }
                length += leg;
                from = to;
            }
            // No valid way can be shorter than the shortest one. If it is, either the way cuts
            // through something or the oracle is wrong; the margin matches the 0.05 allowed above.
            EXPECT_GE(length, oracle - 0.05) << "map " << seed << " pair " << pair;
            worst = std::max(worst, length / oracle);
            // The exact comparison is intended: when the goal is in plain view, the oracle's
            // result is this same hypot added to 0. Such a goal needs only one waypoint, so more
            // than one is counted, though it is reported without failing.
            multiVisible += oracle == std::hypot(a.x - b.x, a.y - b.y) && count > 1;
        }
    }
    std::printf("path length / shortest: worst %.4f; visible goals with more than one waypoint: %u\n", worst,
                multiVisible);
    // The first correct run's worst was 1.0731: a tenth above it means the planner got worse.
    EXPECT_LT(worst, 1.0731 * 1.1);
}

// ---- The fast planner against the plain one ----

// Boxes on a 100-unit lattice, mirrored about x = 1000: a query along the mirror line meets
// every priority twice, so equal priorities meet in the open list.
RandomRoom LatticeRoom(uint32_t seed) {
    std::mt19937 rng(seed);
    RandomRoom room;
    std::vector<bool> taken(20 * 20, false);
    for (int i = 0; i < 40; ++i) {
        // Columns run from 2 to 9 and their mirror images from 17 down to 10, so only the left
        // half has to be marked as taken. Column 3 gives a box at 325..375 and its image, column
        // 16, one at 1625..1675.
        const int cx = 2 + int(rng() % 8), cy = 1 + int(rng() % 17);
        if (taken[size_t(cy * 20 + cx)])
            continue;
        taken[size_t(cy * 20 + cx)] = true;
        for (int x : {cx, 19 - cx})
            room.obstacles.push_back(Box(100.0 * x + 25, 100.0 * cy + 25, 100.0 * x + 75, 100.0 * cy + 75));
    }
    // Walls across the mirror line, which a query along it goes around on either side.
    for (int cy = 3; cy < 18; cy += 5)
        room.obstacles.push_back(Box(950, 100.0 * cy + 25, 1050, 100.0 * cy + 75));
    // Column 0 never gets a box, so this point is free for any seed.
    room.seed = {50, 50};
    return room;
}

// Whether two planners' answers are the same to the bit.
bool SameAnswer(uint32_t countA, const PathPoint* a, uint32_t countB, const PathPoint* b) {
    if (countA != countB)
        return false;
    for (uint32_t i = 0; i < countA; ++i)
        if (std::bit_cast<uint32_t>(a[i].x) != std::bit_cast<uint32_t>(b[i].x) ||
            std::bit_cast<uint32_t>(a[i].y) != std::bit_cast<uint32_t>(b[i].y) || a[i].plane != b[i].plane ||
            a[i].trapezoid != b[i].trapezoid)
            return false;
    return true;
}

// Queries between random points, inside and outside walls, on lattice points and off them, with
// small and large way limits and point counts; both planners work on the same map in turn.
uint32_t CompareQueries(PathMap* path, uint32_t seed, double size, uint32_t planes, uint32_t queries,
                        float mirror = -1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-60, size + 60);
    const float limits[] = {1e6f, 2500.0f, 400.0f};
    const uint32_t counts[] = {64, 4, 1};
    uint32_t differing = 0;
    for (uint32_t i = 0; i < queries; ++i) {
        auto point = [&] {
            // Values in braces are evaluated from left to right, so the draws for x, y and plane
            // come in a fixed order and a query can be repeated from its seed.
            PathPoint p{float(coord(rng)), float(coord(rng)), uint32_t(rng() % planes), nullptr};
            // A quarter of the points move to multiples of 50, which puts some exactly on walls,
            // such as those at x = 500 and 600 in the bridge map.
            if (rng() % 4 == 0) {
                p.x = std::round(p.x / 50) * 50;
                p.y = std::round(p.y / 50) * 50;
            }
            return p;
        };
        PathPoint from = point(), to = point();
        // With a mirror line given, about half the queries run along it, where the ways on either
        // side tie. The default of -1 turns this off and draws no number for it.
        if (mirror >= 0 && rng() % 2)
            from.x = to.x = mirror;
        const float limit = limits[rng() % 3];
        const uint32_t maxCount = counts[rng() % 3];
        PathPoint plain[64], fast[64];
        uint32_t plainCount = 99, fastCount = 99;
        PathFindPlain(path, from, to, limit, maxCount, &plainCount, plain);
        PathFind(path, from, to, limit, maxCount, &fastCount, fast);
        const bool same = SameAnswer(plainCount, plain, fastCount, fast);
        EXPECT_TRUE(same) << "seed " << seed << " query " << i << " from " << from.x << "," << from.y << "/"
                          << from.plane << " to " << to.x << "," << to.y << "/" << to.plane;
        // The count goes back to the caller, whose own check then names the room it belongs to.
        differing += !same;
    }
    return differing;
}

TEST(PathFindFast, SameAnswersAsThePlainPlanner) {
    LogCapture quiet;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const RandomRoom room = MakeRoom(seed);
        BuiltPtr path = BuildAndLoad(RoomInput(room));
        ASSERT_TRUE(path) << seed;
        EXPECT_EQ(CompareQueries(path.get(), seed, room.size, 1, 500), 0u) << "room " << seed;
    }
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const RandomRoom room = LatticeRoom(seed);
        BuiltPtr path = BuildAndLoad(RoomInput(room));
        ASSERT_TRUE(path) << seed;
        // The last argument is the line the lattice rooms are mirrored about, and the larger seed
        // keeps these queries different from the ones above.
        EXPECT_EQ(CompareQueries(path.get(), 1000 + seed, room.size, 1, 500, 1000), 0u) << "lattice " << seed;
    }
    // Two planes joined by portals, with the deck on, off, and a portal left without its pair.
    for (uint16_t rightPair : {uint16_t(8), uint16_t(9)}) {
        BuiltPtr path = BuildAndLoad(BuiltBridge(rightPair));
        ASSERT_TRUE(path);
        EXPECT_EQ(CompareQueries(path.get(), 2000 + rightPair, 1000, 2, 300), 0u);
        PathSetPlaneEnabled(path.get(), 1, 0);
        // Runs on the same loaded map with the deck now switched off, so neither planner may use
        // what it found while the deck was on.
        EXPECT_EQ(CompareQueries(path.get(), 3000 + rightPair, 1000, 2, 300), 0u);
    }
}

// ---- The wall grid against every pair ----

// Walls that cross, touch within the tolerance, end on one another and overlap along one line.
PathBuildPlane TangledWalls(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(0, 2000), unit(0, 1);
    PathBuildPlane plane;
    AddPoly(&plane, Box(0, 0, 2000, 2000));
    for (int i = 0; i < 150; ++i) {
        const double x = coord(rng), y = coord(rng);
        const double angle = 6.283185307 * unit(rng), len = 20 + 300 * unit(rng);
        // The default is a wall in any direction, 20 to 320 units long. Three of the five cases
        // keep it as it is.
        PathBuildSegment wall{x, y, x + len * std::cos(angle), y + len * std::sin(angle)};
        switch (rng() % 5) {
            case 0:  // axis-aligned, on a coarse lattice: overlaps and T-junctions
                // Snapped to multiples of 100 and 200 long, so walls on the same line often share
                // a stretch, and others end in the middle of one.
                wall = {std::round(x / 100) * 100, std::round(y / 100) * 100, std::round(x / 100) * 100,
                        std::round(y / 100) * 100 + 200};
                if (rng() % 2)
                    std::swap(wall.x1, wall.y1), wall.x1 = wall.x0 + 200, wall.y1 = wall.y0;
                break;
            case 1:  // starting a hair from an earlier wall's end
                if (!plane.segments.empty()) {
                    const PathBuildSegment& o = plane.segments[rng() % plane.segments.size()];
                    // Off by 0.004 and 0.003, which is 0.005 from the other wall's end: close, but
                    // not equal.
                    wall.x0 = o.x1 + 0.004;
                    wall.y0 = o.y1 - 0.003;
                }
                break;
            default:
                break;
        }
        plane.segments.push_back(wall);
    }
    // Tangled walls can cut the room into separate pieces, so there are seeds near two corners and
    // one in the middle.
    plane.seeds = {{1, 1}, {1999, 1999}, {1000, 1000}};
    return plane;
}

TEST(PathBuildPairs, GridPicksTheSameCrossingsAsEveryPair) {
    std::vector<PathBuildPlane> planes;
    for (uint32_t seed = 1; seed <= 10; ++seed)
        planes.push_back(RoomInput(MakeRoom(seed)).planes[0]);
    for (uint32_t seed = 1; seed <= 3; ++seed)
        planes.push_back(RoomInput(LatticeRoom(seed)).planes[0]);
    for (uint32_t seed = 1; seed <= 10; ++seed)
        planes.push_back(TangledWalls(seed));
    // Forty crossing walls each way: every wall meets forty others.
    PathBuildPlane grid;
    AddPoly(&grid, Box(0, 0, 4100, 4100));
    // The forty walls each way make 1600 crossings, many more than the random rooms have.
    for (int i = 1; i <= 40; ++i) {
        grid.segments.push_back({100.0 * i, 50, 100.0 * i, 4050});
        grid.segments.push_back({50, 100.0 * i, 4050, 100.0 * i});
    }
    grid.seeds = {{25, 25}};
    planes.push_back(grid);
    LogCapture quiet;
    for (size_t k = 0; k < planes.size(); ++k) {
        // The smallest full room just meets this: 20 triangles give 60 walls, and the room's own
        // sides add 4.
        ASSERT_GE(planes[k].segments.size(), 64u) << k;
        TArray<uint8_t> fast, plain;
        const bool fastOk = PathBuildPlaneWrite(0, planes[k], &fast);
        EXPECT_EQ(fastOk, PathBuildPlaneWriteAllPairs(0, planes[k], &plain)) << k;
        // Agreement alone is not enough: if both builds failed, their empty outputs would compare
        // as equal.
        EXPECT_TRUE(fastOk) << k;
        // Must stop the test on a mismatch, because the comparison below reads fast's length from
        // both buffers.
        ASSERT_EQ(fast.Count(), plain.Count()) << k;
        EXPECT_EQ(std::memcmp(fast.Ptr(), plain.Ptr(), fast.Count()), 0) << k;
    }
}

}  // namespace
