// The occluder chunk reader, the ball tree and the range query that feeds occlusion culling.
#include "Engine/Map/Occluders/Occluders.h"
#include "Testing/FeatureChunkWriter.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cmath>
#include <random>
#include <set>

namespace {

COccluders* LoadOccluders(const Testing::Bytes& bytes) {
    return OccludersLoad(uint32_t(bytes.size()), bytes.data(), u"");
}

// Returns the number of quads gathered; callers that need only the number can leave out the
// points.
uint32_t GatherAt(COccluders* set, const Vec3& at, TArray<Vec3>* points = nullptr) {
    TArray<Vec3> own;
    uint32_t count = 0;
    OccludersGather(set, at, points ? points : &own, &count);
    return count;
}

TEST(Occluders, ChunkRecordsAndCentroids) {
    Testing::OccludersChunkWriter w;
    w.occluders = {Testing::OccluderQuad(100, 200, 10, 7), Testing::OccluderQuad(-50, 0, 5, 8)};
    // One corner at z 40 and three at 0 give the centroid z of 10 expected below.
    w.occluders[1].points[0][2] = 40.0f;
    COccluders* set = LoadOccluders(w.Save());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->occluders.Count(), 2u);
    EXPECT_EQ(set->occluders[0]->value, 7u);
    EXPECT_EQ(set->occluders[0]->points.Count(), 4u);
    EXPECT_EQ(set->occluders[0]->centroid.x, 100.0f);
    EXPECT_EQ(set->occluders[0]->centroid.y, 200.0f);
    EXPECT_EQ(set->occluders[1]->centroid.z, 10.0f);
    // Loading leaves the tree unbuilt; the gather below builds it and clears the mark.
    EXPECT_EQ(set->treeDirty, 1u);
    TArray<Vec3> points;
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}, &points), 2u);
    ASSERT_EQ(points.Count(), 8u);
    // Quads come out in tree order with their points unchanged: 90 is the first quad's centre x of
    // 100 less its half size of 10, and point 4 is the second quad's raised corner.
    EXPECT_EQ(points[0].x, 90.0f);
    EXPECT_EQ(points[4].z, 40.0f);
    EXPECT_EQ(set->treeDirty, 0u);
    OccludersDestroy(set);
    OccludersDestroy(nullptr);
}

// Places four occluders whose sides in the tree can be worked out by hand, then checks links,
// radii and the edge of the range.
TEST(Occluders, TreeSidesRadiiAndTheRangeBoundary) {
    COccluders* set = OccludersCreate();
    const Vec3 quad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    auto add = [&](float x, float y) {
        Vec3 p[4];
        for (uint32_t i = 0; i < 4; ++i)
            p[i] = Vec3{quad[i].x + x, quad[i].y + y, 0};
        OccludersAdd(set, 0, p, 4);
    };
    // The first two fill the root's slots and become its centres, so the order of these calls
    // decides the tree's shape.
    add(0, 0);
    add(1000, 0);
    add(100, 0);  // nearer occluder 0: left, radius 100
    add(500, 0);  // equally near both: right, radius 500
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}), 4u);
    const OccluderNode& root = set->tree;
    EXPECT_EQ(root.occluder[0], set->occluders[0]);
    EXPECT_EQ(root.occluder[1], set->occluders[1]);
    ASSERT_NE(root.child[0], nullptr);
    EXPECT_EQ(root.child[0]->occluder[0], set->occluders[2]);
    EXPECT_FLOAT_EQ(root.radius[0], 100.0f);
    ASSERT_NE(root.child[1], nullptr);
    EXPECT_EQ(root.child[1]->occluder[0], set->occluders[3]);
    EXPECT_FLOAT_EQ(root.radius[1], 500.0f);
    // The second gather keeps the tree.
    const OccluderNode* left = root.child[0];
    // Comparing the child's address shows that a clean tree is not rebuilt.
    GatherAt(set, Vec3{5, 5, 5});
    EXPECT_EQ(root.child[0], left);
    // 20000 is inside, 20001 not (centroid distance).
    EXPECT_EQ(GatherAt(set, Vec3{-20000, 0, 0}), 1u);
    // The left child is still searched, as 20001 <= 20000 + 100, but its occluder is 20101 away
    // and stays out.
    EXPECT_EQ(GatherAt(set, Vec3{-20001, 0, 0}), 0u);
    OccludersDestroy(set);
}

// Checks that skipping subtrees by radius loses no occluder, by comparing each gather with a plain
// scan over the whole set.
TEST(Occluders, QueryMatchesABruteForceScanOnRandomSets) {
    // The fixed seed repeats the same layout on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-60000.0f, 60000.0f);
    COccluders* set = OccludersCreate();
    for (uint32_t i = 0; i < 500; ++i) {
        const float x = u(rng), y = u(rng), z = u(rng) * 0.05f;
        const Vec3 p[4] = {{x, y, z}, {x + 10, y, z}, {x + 10, y + 10, z}, {x, y + 10, z}};
        OccludersAdd(set, i, p, 4);
    }
    for (int q = 0; q < 50; ++q) {
        const Vec3 at{u(rng), u(rng), 0};
        TArray<Vec3> points;
        const uint32_t count = GatherAt(set, at, &points);
        std::set<uint32_t> got, want;
        // The gather returns points without values, so each quad is traced back to its occluder by
        // the x and y of its first point.
        for (uint32_t i = 0; i < count; ++i)
            for (const Occluder* o : set->occluders)
                if (o->points[0].x == points[4 * i].x && o->points[0].y == points[4 * i].y)
                    got.insert(o->value);
        for (const Occluder* o : set->occluders) {
            const float dx = o->centroid.x - at.x, dy = o->centroid.y - at.y, dz = o->centroid.z - at.z;
            // Inclusive, like the comparison in OccludersQuery.
            if (dx * dx + dy * dy + dz * dz <= 20000.0f * 20000.0f)
                want.insert(o->value);
        }
        // Sets are compared because the tree's order differs from the order of adding; the query's
        // number is printed on a mismatch.
        EXPECT_EQ(got, want) << q;
    }
    OccludersDestroy(set);
}

// The graphics core reads the gathered points as count quads of four: a triangle or an empty
// polygon passed on would shift every later quad and read past the points, so only four-point
// occluders are passed on, each with its own four points.
TEST(Occluders, OnlyQuadsAreGatheredAndEmptyOnesStayOutOfTheTree) {
    Testing::OccludersChunkWriter w;
    w.occluders = {Testing::OccluderQuad(0, 0, 1), Testing::OccluderFixture{},
                   Testing::OccluderQuad(9, 9, 1)};
    // Gives the occluder without points a value; it stays second in the list, between the two
    // quads.
    w.occluders[1].value = 3;
    Testing::OccluderFixture tri;
    tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    w.occluders.push_back(tri);
    COccluders* set = LoadOccluders(w.Save());
    ASSERT_NE(set, nullptr);
    // The loader keeps all four records; the empty one is dropped when the tree is built, the
    // triangle when quads are gathered.
    EXPECT_EQ(set->occluders.Count(), 4u);
    TArray<Vec3> points;
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}, &points), 2u);
    ASSERT_EQ(points.Count(), 8u);
    const Testing::OccluderFixture* quads[2] = {&w.occluders[0], &w.occluders[2]};
    // Multisets ignore the order of the quads but still count repeated points.
    std::multiset<std::pair<float, float>> want, got;
    for (const Testing::OccluderFixture* quad : quads)
        for (const auto& p : quad->points)
            want.insert({p[0], p[1]});
    for (const Vec3& p : points)
        got.insert({p.x, p.y});
    EXPECT_EQ(want, got);
    // Had the empty occluder been placed, it would have come second and taken the root's slot 1.
    EXPECT_NE(set->tree.occluder[1], set->occluders[1]);
    OccludersDestroy(set);
}

TEST(Occluders, LongChainsQueryAndFreeWithoutRecursion) {
    // Occluders placed in a row make a chain as deep as the row is long. Inserting 65535 of them
    // takes quadratic time, so the chain is linked by hand; a short row checks the shape.
    COccluders* set = OccludersCreate();
    // Each occluder after the second is nearer to a node's slot 1 than to its slot 0, so the whole
    // row descends on the right.
    for (uint32_t i = 0; i < 64; ++i) {
        const float x = float(i) * 0.25f;
        // Four equal points put the centroid exactly at x and still count as a quad.
        const Vec3 p[4] = {{x, 0, 0}, {x, 0, 0}, {x, 0, 0}, {x, 0, 0}};
        OccludersAdd(set, i, p, 4);
    }
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}), 64u);
    uint32_t depth = 0;
    for (const OccluderNode* n = &set->tree; n; n = n->child[1])
        ++depth;
    EXPECT_EQ(depth, 32u);  // two occluders per node
    OccludersDestroy(set);

    set = OccludersCreate();
    const Vec3 p[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (uint32_t i = 0; i < 65535; ++i)
        OccludersAdd(set, i, p, 4);
    // Keeps the gather below from rebuilding the tree, which would discard the chain linked by
    // hand.
    set->treeDirty = 0;
    OccluderNode* node = &set->tree;
    // 65535 occluders at two per node make 32768 nodes; the last one holds occluder 65534 alone.
    for (uint32_t i = 0; i < 65535; i += 2) {
        node->occluder[0] = set->occluders[i];
        node->occluder[1] = i + 1 < 65535 ? set->occluders[i + 1] : nullptr;
        if (i + 2 < 65535) {
            node->child[1] = new OccluderNode;
            // The centroids all lie at the origin, so this radius is more than wide enough for the
            // query to go on down the chain.
            node->radius[1] = 1.0f;
            node = node->child[1];
        }
    }
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}), 65535u);
    // Frees the full chain through the explicit stack in OccludersFreeTree.
    OccludersDestroy(set);
}

TEST(Occluders, ToggleOnlyLogsAndBrokenChunksFail) {
    Testing::LogCapture log;
    COccluders* set = OccludersCreate();
    OccludersToggleDrawing(set);
    TArray<HGrModel> models;
    // Toggling did not switch drawing on, so no models are collected.
    OccludersCollectModels(set, &models);
    EXPECT_EQ(models.Count(), 0u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, 0);
    EXPECT_EQ(log.Lines()[0].text, "Occlusion plane rendering is only enabled for Dev. build versions.");
    // An empty set builds an empty root, and the query stops at its null slots.
    EXPECT_EQ(GatherAt(set, Vec3{0, 0, 0}), 0u);
    OccludersDestroy(set);

    // Each case spoils one part of an otherwise good chunk of two quads, so a failure points to a
    // single check.
    struct Case {
        const char* name;
        void (*mend)(Testing::OccludersChunkWriter*);
    };
    const Case cases[] = {
        {"version 2", [](Testing::OccludersChunkWriter* c) { c->version = 2; }},
        {"signature", [](Testing::OccludersChunkWriter* c) { c->signature = 0x46554343; }},
        {"tag", [](Testing::OccludersChunkWriter* c) { c->occludersTag = 2; }},
        {"no end", [](Testing::OccludersChunkWriter* c) { c->writeEnd = false; }},
        {"count past the end", [](Testing::OccludersChunkWriter* c) { c->occluderCount = 5; }},
        {"points past the end", [](Testing::OccludersChunkWriter* c) { c->occluders[1].pointCount = 200; }},
    };
    for (const Case& c : cases) {
        Testing::OccludersChunkWriter broken;
        broken.occluders = {Testing::OccluderQuad(0, 0, 1), Testing::OccluderQuad(5, 5, 1)};
        c.mend(&broken);
        EXPECT_EQ(LoadOccluders(broken.Save()), nullptr) << c.name;
    }
    const Testing::Bytes good = Testing::OccludersChunkWriter{}.Save();
    // The end tag comes last, so each shorter length, zero included, must be refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(OccludersLoad(uint32_t(n), good.data(), nullptr), nullptr) << n;
}

}  // namespace
