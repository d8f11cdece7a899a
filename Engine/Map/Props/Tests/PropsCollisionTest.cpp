/*
 * Checks how model outlines become the map's collision points and how those are read back. The
 * smaller tests hand single outlines to PrCollisionAddProp and inspect the builder's open points,
 * obstacle points, owner table and running bases. The bloat test sends a stripped chunk and model
 * collision files through PropsBloat and Import, then compares the getters' results. The last one
 * imports a ready bloated chunk and reads it through the path map's layer. Props objects made by
 * Import are released with PropsDestroy.
 */
#include "Engine/Map/Props/Tests/PropsFixture.h"

#include "Base/Rtl/Log.h"
#include "Testing/Testing.h"

#include <cstring>

using namespace PropsTesting;
using Testing::Bytes;
using Testing::PropsChunkWriter;
using Testing::PropsOutlineFixture;

namespace {

// The argument order differs from the struct: flags come before obstacle here, while a braced
// PropsOutlinePoint starts with obstacle. OutlinePt(0, 0, 0, 1) is therefore obstacle 1 without
// flags.
PropsOutlinePoint OutlinePt(float x, float y, uint8_t flags = 0, uint8_t obstacle = 0, uint8_t portal = 0,
                            uint8_t farSide = 0) {
    PropsOutlinePoint p;
    p.obstacle = obstacle;
    p.flags = flags;
    p.portal = portal;
    p.farSide = farSide;
    p.x = x;
    p.y = y;
    p.z = 0;
    return p;
}

// Returns everything the builder holds, open points first and obstacle points after them, so the
// result may not follow the input order and a second call on one builder also returns the first
// call's points. Forward (0, 1) is the unturned direction.
std::vector<PropsCollisionPoint> AddOutline(PropsCollisionBuilder* b, uint32_t prop,
                                            const std::vector<PropsOutlinePoint>& pts,
                                            Vec3 position = {0, 0, 0}, Vec2 forward = {0, 1},
                                            float scale = 1) {
    bool added = false;
    EXPECT_TRUE(
        PrCollisionAddProp(b, prop, uint32_t(pts.size()), pts.data(), position, forward, scale, &added));
    std::vector<PropsCollisionPoint> all(b->openPoints.begin(), b->openPoints.end());
    all.insert(all.end(), b->obstaclePoints.begin(), b->obstaclePoints.end());
    return all;
}

}  // namespace

// Follows one point per case through turn, scale, move and rounding. In the first, 100.4 + 1 =
// 101.4 gives 101 and 200.6 + 1 = 201.6 gives 202. In the second, forward (1, 0) turns (0, 10)
// into (10, 0). In the third, 50 + 3 * 2 = 56 and 50 - 4 * 2 = 42.
TEST(PropsCollision, OutlinesArePlacedTurnedScaledAndSnapped) {
    struct Case {
        Vec3 position;
        Vec2 forward;
        float scale;
        PropsOutlinePoint point;
        float x, y, z;
    } cases[] = {
        {{100.4f, 200.6f, 0}, {0, 1}, 1, OutlinePt(1, 1), 101, 202, 0},
        {{0, 0, 0}, {1, 0}, 1, OutlinePt(0, 10), 10, 0, 0},
        {{50, 50, -10}, {0, 1}, 2, PropsOutlinePoint{0, 0, 0, 0, 3, -4, 5}, 56, 42, 0},
        {{0.5f, -0.5f, 0}, {0, 1}, 1, OutlinePt(0, 0), 1, -1, 0},  // halves away from zero
    };
    for (const Case& c : cases) {
        PropsCollisionBuilder b;
        const auto out = AddOutline(&b, 0, {c.point}, c.position, c.forward, c.scale);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x, c.x);
        EXPECT_EQ(out[0].y, c.y);
        EXPECT_EQ(out[0].z, c.position.z + c.point.z * c.scale);
    }
}

// Adds the same model twice to one builder, as props 4 and 7. Its own obstacle numbers 1 and 2 and
// portal number 1 must be raised by the running bases, so that the second copy gets obstacles 3
// and 4 and portal 2.
TEST(PropsCollision, ObstaclesAndPortalsAreNumberedOverTheMap) {
    PropsCollisionBuilder b;
    const std::vector<PropsOutlinePoint> model = {OutlinePt(0, 0, 0, 1),        OutlinePt(10, 0, 2, 1),
                                                  OutlinePt(0, 50, 0, 2),       OutlinePt(10, 50, 2, 2),
                                                  OutlinePt(0, 90, 0, 0, 1, 2), OutlinePt(9, 90, 2)};
    AddOutline(&b, 4, model);
    AddOutline(&b, 7, model, Vec3{1000, 0, 0});
    ASSERT_EQ(b.owners.Count(), 5u);
    // The table is indexed by obstacle number and gives the prop index. Obstacle 0 stands for open
    // points, so entry 0 belongs to no obstacle and the count is 1 + 2 * 2 = 5.
    const uint16_t owners[] = {0, 4, 4, 7, 7};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(b.owners[i], owners[i]) << i;
    ASSERT_EQ(b.obstaclePoints.Count(), 8u);
    EXPECT_EQ(b.obstaclePoints[0].obstacle, 1u);
    EXPECT_EQ(b.obstaclePoints[3].obstacle, 2u);
    EXPECT_EQ(b.obstaclePoints[4].obstacle, 3u);
    EXPECT_EQ(b.obstaclePoints[7].obstacle, 4u);
    // Portal ids continue over props; far sides take the prop's obstacle base.
    ASSERT_EQ(b.openPoints.Count(), 4u);
    // The input point had no flags: a portal number other than 0 makes the builder set the portal
    // flag. The far side is 0 + 2 for the first prop and 2 + 2 = 4 for the second.
    EXPECT_EQ(b.openPoints[0].portal, 1u);
    EXPECT_EQ(b.openPoints[0].farSide, 2u);
    EXPECT_EQ(b.openPoints[0].flags, PROPS_POINT_PORTAL);
    EXPECT_EQ(b.openPoints[2].portal, 2u);
    EXPECT_EQ(b.openPoints[2].farSide, 4u);
    EXPECT_EQ(b.openPoints[1].portal, 0u);
    EXPECT_EQ(b.portalBase, 2u);
    EXPECT_EQ(b.obstacleBase, 4u);
}

// Middle points go only when they lie near the line and nothing sets them apart. Being 1.5 off the
// line still drops a point and 3 off keeps it, while a keep flag, a run's end, differing flags or
// another obstacle also keep it.
TEST(PropsCollision, StraightRunsAreThinnedToTheirEnds) {
    struct Case {
        const char* what;
        std::vector<PropsOutlinePoint> points;
        // Expected x values in AddOutline's order, which is why the other-obstacle case reads 0,
        // 20, 10: the point at 10 lies in the obstacle list.
        std::vector<float> xs;
    } cases[] = {
        {"three on a line", {OutlinePt(0, 0), OutlinePt(10, 0.5f), OutlinePt(20, 0)}, {0, 20}},
        {"five on a line",
         {OutlinePt(0, 0), OutlinePt(10, 1), OutlinePt(20, -0.5f), OutlinePt(30, 1.5f), OutlinePt(40, 0)},
         {0, 40}},
        {"one off the line", {OutlinePt(0, 0), OutlinePt(10, 3), OutlinePt(20, 0)}, {0, 10, 20}},
        {"first kept",
         {OutlinePt(0, 0, PROPS_OUTLINE_KEEP), OutlinePt(10, 0, PROPS_OUTLINE_KEEP),
          OutlinePt(20, 0, PROPS_OUTLINE_KEEP)},
         {0, 10, 20}},
        {"a run's end",
         {OutlinePt(0, 0), OutlinePt(10, 0, PROPS_POINT_ENDS_RUN), OutlinePt(20, 0)},
         {0, 10, 20}},
        {"other flags", {OutlinePt(0, 0), OutlinePt(10, 0, 0x8), OutlinePt(20, 0)}, {0, 10, 20}},
        {"other obstacle", {OutlinePt(0, 0), OutlinePt(10, 0, 0, 1), OutlinePt(20, 0)}, {0, 20, 10}},
        {"two points", {OutlinePt(0, 0), OutlinePt(10, 0)}, {0, 10}},
        // Points that snap onto the one before are left out, unless that one ended a run.
        {"same spot",
         {OutlinePt(0, 0, PROPS_OUTLINE_KEEP), OutlinePt(0.2f, 0, PROPS_OUTLINE_KEEP), OutlinePt(9, 9)},
         {0, 9}},
        {"same spot after an end",
         {OutlinePt(0, 0, PROPS_POINT_ENDS_RUN), OutlinePt(0.2f, 0, PROPS_OUTLINE_KEEP)},
         {0, 0}},
    };
    for (const Case& c : cases) {
        PropsCollisionBuilder b;
        const auto out = AddOutline(&b, 0, c.points);
        ASSERT_EQ(out.size(), c.xs.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i].x, c.xs[i]) << c.what << i;
        // The builder's scratch list must be empty again, or the next prop would start with
        // leftover points.
        EXPECT_EQ(b.tmpPoints.Count(), 0u);
    }
}

// A map-wide number is the base plus the model's own number and must fit 16 bits: 65534 + 1 =
// 65535 is accepted, 65535 + 1 = 65536 is refused. A refusal logs exactly one error and still
// leaves the scratch list empty.
TEST(PropsCollision, IdsPast16BitsFailTheProp) {
    struct Case {
        const char* what;
        uint32_t obstacleBase, portalBase;
        PropsOutlinePoint point;
        bool ok;
    } cases[] = {
        {"last portal id", 0, 65534, OutlinePt(0, 0, 0, 0, 1), true},
        {"portal id past 65535", 0, 65535, OutlinePt(0, 0, 0, 0, 1), false},
        {"far side past 65535", 65535, 0, OutlinePt(0, 0, 0, 0, 1, 1), false},
        {"obstacle past 65535", 65535, 0, OutlinePt(0, 0, 0, 1), false},
        {"last obstacle id", 65534, 0, OutlinePt(0, 0, 0, 1), true},
    };
    for (const Case& c : cases) {
        PropsCollisionBuilder b;
        b.obstacleBase = c.obstacleBase;
        b.portalBase = c.portalBase;
        bool added = false;
        Testing::LogCapture log;
        EXPECT_EQ(PrCollisionAddProp(&b, 0, 1, &c.point, Vec3{0, 0, 0}, Vec2{0, 1}, 1, &added), c.ok)
            << c.what;
        EXPECT_EQ(log.Count(LOG_ERROR), c.ok ? 0u : 1u) << c.what;
        EXPECT_EQ(b.tmpPoints.Count(), 0u);
    }
}

// The bloat over model collision files in a test folder.
TEST(PropsCollision, BloatPlacesEachModelsOutlineAndWritesRadiusAndPortalPairs) {
    ModelRecorder models;
    Testing::TempDir dir;
    // A hut: a square obstacle and a door portal on an open outline whose last point is also a
    // portal start (no pair: nothing follows it).
    const Bytes hut = Testing::PropsCollisionFile({{1, 0, 0, 0, -10, -10, 0},
                                                   {1, 0, 0, 0, 10, -10, 0},
                                                   {1, 0, 0, 0, 10, 10, 0},
                                                   {1, 2, 0, 0, -10, 10, 0},
                                                   {0, 0, 1, 1, -5, 20, 0},
                                                   {0, 0, 0, 0, 5, 20, 0},
                                                   {0, 2, 2, 0, 9, 30, 0}},
                                                  {{1, 99, 0, 0}, {0, 25, 0, 0}, {2, 77, 0, 0}});
    // A post: radius from the last record when none has kind 0.
    const Bytes post = Testing::PropsCollisionFile({{1, 2, 0, 0, 1, 1, 0}}, {{3, 4, 0, 0}, {2, 6, 0, 0}});
    dir.Write("hut.col", std::string(hut.begin(), hut.end()));
    dir.Write("post.col", std::string(post.begin(), post.end()));
    // Props refer to these by position: 0 is the hut, 1 the post, and 2 has no file behind it,
    // which must not make the bloat fail.
    const std::u16string names =
        Names({Testing::Wide(dir.File("hut.col")), Testing::Wide(dir.File("post.col")), u"none.col"});

    PropsChunkWriter w;
    Testing::PropsStrippedProp p0, p1, p2, p3;
    p0.position = {1000, 1000, 0};
    p0.footprint = {{0, 0}, {5, 0}};
    p1.name = 1;
    p1.position = {2000, 1000, 0};
    p2.name = 0;
    p2.position = {3000, 1000, 0};
    // This second hut must still get its radius but add no points and no obstacle owner.
    p2.flags = PROP_FLAG_NO_COLLISION;
    p3.name = 2;
    p3.position = {4000, 1000, 0};
    w.stripped = {p0, p1, p2, p3};
    const Bytes stripped = w.SaveStripped();
    TArray<uint8_t> out;
    ASSERT_TRUE(PropsBloat(uint32_t(stripped.size()), stripped.data(), names.c_str(), uint32_t(names.size()),
                           nullptr, &out));
    CProps* props = Import(Bytes(out.begin(), out.end()), names, true);
    ASSERT_NE(props, nullptr);
    // Radius: scale (1.0039) x the kind-0 record's a; the post's last record; none without data.
    float radius[4];
    // Offset of the first record. Each has 48 fixed bytes and then 8 for each entry counted in
    // byte 47, so a count of 2 moves on by 64. The radius is copied with memcpy because offset 12
    // + 42 = 54 is not aligned for a float.
    size_t at = 5 + 5 + 2;
    for (int i = 0; i < 4; ++i) {
        memcpy(&radius[i], out.Ptr() + at + 42, 4);
        at += 48 + 8 * out[uint32_t(at + 47)];
    }
    EXPECT_FLOAT_EQ(radius[0], 25 * 1.00390625f);
    EXPECT_FLOAT_EQ(radius[1], 6 * 1.00390625f);
    EXPECT_FLOAT_EQ(radius[2], 25 * 1.00390625f);
    EXPECT_EQ(radius[3], 0.0f);

    uint32_t ownerCount = 0;
    const uint16_t* owners = PropsGetObstacleOwners(props, &ownerCount);
    // The unused entry 0, the first hut's square and the post.
    ASSERT_EQ(ownerCount, 3u);
    EXPECT_EQ(owners[0], 0u);
    EXPECT_EQ(owners[1], 0u);
    EXPECT_EQ(owners[2], 1u);
    TArray<PropsCollisionPoint> points;
    TArray<Vec2> portals;
    PropsGetCollisionPoints(props, &points, &portals);
    // Open points first: p0's footprint and the hut's open outline, then the obstacles of the hut
    // (4) and the post (1); the hut with flag 0x1 adds nothing.
    ASSERT_EQ(points.Count(), 2u + 3u + 4u + 1u);
    EXPECT_EQ(points[1].flags, PROPS_POINT_ENDS_RUN);
    EXPECT_EQ(points[2].flags, PROPS_POINT_PORTAL);
    EXPECT_EQ(points[2].farSide, 1u);
    // The portal point (-5, 20) moved by the prop's position (1000, 1000) gives (995, 1020).
    EXPECT_EQ(points[2].x, 995.0f);
    EXPECT_EQ(points[2].y, 1020.0f);
    EXPECT_EQ(points[5].obstacle, 1u);
    EXPECT_EQ(points[9].obstacle, 2u);
    // One pair only: the door; the portal flag on the last open point has no point after it.
    EXPECT_EQ(points[4].flags, PROPS_POINT_PORTAL | PROPS_POINT_ENDS_RUN);
    // A pair is the portal's point and the one following it, here at x 995 and 1005.
    ASSERT_EQ(portals.Count(), 2u);
    EXPECT_EQ(portals[0].x, points[2].x);
    EXPECT_EQ(portals[1].x, points[3].x);
    PropsDestroy(props);
}

// PathBuildPoint and PropsCollisionPoint must keep the same 24-byte layout, because one is read as
// the other. The byte compare and the named fields below fail if either struct changes alone.
TEST(PropsCollision, ThePathMapReadsThePropsPointsAsItsOwnRecords) {
    ModelRecorder models;
    PropsChunkWriter w;
    w.points = {{10, 20, -3, 0x10002, 0x6, 7, 8}};
    w.owners = {0, 0, 5};
    w.portals = {{1, 2}, {3, 4}};
    const std::u16string names = Names({u"a.mdl"});
    CProps* props = Import(w.SaveBloated(), names, true);
    ASSERT_NE(props, nullptr);
    CMapLayers layers;
    TArray<PathBuildPoint> points;
    TArray<Vec2> portals;
    TArray<uint16_t> planes;
    layers.PropsGetPathPoints(props, &points, &portals);
    layers.PropsGetPathPlanes(props, &planes);
    ASSERT_EQ(points.Count(), 1u);
    EXPECT_EQ(memcmp(&points[0], &props->collisionPoints[0], 24), 0);
    // Only the low 16 bits of 0x10002 show up as the plane.
    EXPECT_EQ(points[0].plane, 2u);
    EXPECT_EQ(points[0].pairId, 7u);
    EXPECT_EQ(points[0].otherPlane, 8u);
    EXPECT_EQ(portals.Count(), 2u);
    ASSERT_EQ(planes.Count(), 3u);
    EXPECT_EQ(planes[2], 5u);
    PropsDestroy(props);
}
