#include "Engine/Map/Sight/Tests/StScene.h"

#include <gtest/gtest.h>

using namespace SightTesting;
using Testing::SightBits;
using Testing::SightPutF32;
using Testing::SightPutPlacement;
using Testing::SightWords;

namespace {

// One unit box at the origin with these solid flags, its placement keyed 5.
CSight* LoadBox(uint32_t solidFlags) {
    std::vector<uint8_t> models = SightWords({1, 8, solidFlags, 6});
    for (const Testing::SightPlane& plane : Testing::SightBox(-1, -1, -1, 1, 1, 1))
        for (float v : plane)
            SightPutF32(&models, v);
    std::vector<uint8_t> placements;
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    SightPutPlacement(&placements, 0, identity, 5);
    const std::vector<uint8_t> chunk =
        Testing::SightChunk(SightWords({0, 0, SightBits(0.0f), 1, 0}), placements, models);
    return StLoad(ST_MAP_RECT, ST_MAP_RECT, chunk.data(), uint32_t(chunk.size()));
}

// Five small boxes far from the middle, so that a sixth placement splits the root on x.
void FarBoxes(CScene& scene, const char16_t* box) {
    for (const Vec3& at :
         {Vec3{-600, -600, 0}, Vec3{-600, 600, 0}, Vec3{600, -600, 0}, Vec3{600, 600, 0}, Vec3{-600, 0, 0}})
        scene.Prop(box, at);
}

}  // namespace

TEST(SightTest, SolidsBlockByTheirFlagsStateAndMargin) {
    const Vec3 left{-5, 0, 0}, right{5, 0, 0}, centre{0, 0, 0};
    struct Case {
        const char* what;
        uint32_t solidFlags, state, queryFlags;
        float margin;
        Vec3 from, to;
        bool hit;
        float fraction;
    } cases[] = {
        {"through", 8, 0, 0, 0.0f, left, right, true, 0.4f},
        {"ends inside", 8, 0, 0, 0.0f, left, centre, true, 0.8f},
        {"starts inside", 8, 0, 0, 0.0f, centre, right, false, 1.0f},
        {"starts inside, grown", 8, 0, 0, 1.0f, centre, right, true, 0.0f},
        {"starts inside, shrunk", 8, 0, 0, -0.5f, centre, right, false, 1.0f},
        {"grown", 8, 0, 0, 1.0f, left, right, true, 0.3f},
        {"shrunk", 8, 0, 0, -0.5f, left, right, true, 0.45f},
        {"beside", 8, 0, 0, 0.0f, Vec3{-5, 3, 0}, Vec3{5, 3, 0}, false, 1.0f},
        {"past a corner", 8, 0, 0, 0.0f, Vec3{0, 3, 0}, Vec3{3, 0, 0}, false, 1.0f},
        // Only the planes a segment runs against move the grown test's fractions.
        {"past a corner, grown", 8, 0, 0, 0.001f, Vec3{0, 3, 0}, Vec3{3, 0, 0}, true, 1.999f / 3.0f},
        {"camera solid, flags 0", 4, 0, 0, 0.0f, left, right, false, 1.0f},
        {"camera solid, flags 4", 4, 0, 4, 0.0f, left, right, true, 0.4f},
        {"camera solid, flags 0x1C", 4, 0, 0x1C, 0.0f, left, right, true, 0.4f},
        {"sight solid, flags 4", 8, 0, 4, 0.0f, left, right, false, 1.0f},
        {"only 0xC counts", 3, 0, 3, 0.0f, left, right, false, 1.0f},
        {"state 1 solid, state 0", 9, 0, 0, 0.0f, left, right, false, 1.0f},
        {"state 1 solid, state 1", 9, 1, 0, 0.0f, left, right, true, 0.4f},
        {"state 1 solid, state 2", 9, 2, 0, 0.0f, left, right, false, 1.0f},
        {"state 2 solid, state 1", 10, 1, 0, 0.0f, left, right, false, 1.0f},
        {"state 2 solid, state 2", 10, 2, 0, 0.0f, left, right, true, 0.4f},
        {"stateless solid, state 2", 8, 2, 0, 0.0f, left, right, true, 0.4f},
    };
    for (const Case& c : cases) {
        CSight* sight = LoadBox(c.solidFlags);
        ASSERT_NE(sight, nullptr) << c.what;
        StSetPlacementState(sight, 5, c.state);
        float fraction = -7.0f;
        EXPECT_EQ(StTestLine(sight, c.from, c.to, c.queryFlags, &fraction, c.margin), c.hit) << c.what;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.what;
        StDestroy(sight);
    }
}

TEST(SightTest, EmptyLayersAreClear) {
    CSight* created = StCreate(ST_MAP_RECT, ST_MAP_RECT);
    float fraction = 0.25f;
    EXPECT_FALSE(StTestLine(created, Vec3{-5, 0, 0}, Vec3{5, 0, 0}, 0, &fraction, 1.0f));
    EXPECT_EQ(fraction, 0.25f);
    StDestroy(created);
    EXPECT_ASSERT(StTestLine(nullptr, Vec3{}, Vec3{1, 0, 0}, 0, &fraction, 0.0f), "sight");

    // Built without any collision: one lone root, and every segment clear.
    CScene scene;
    scene.Prop(scene.Name("none.col"), Vec3{0, 0, 0});
    CSight* built = scene.Load();
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(StTestLine(built, Vec3{-5, 0, 0}, Vec3{5, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(fraction, 1.0f);
    StDestroy(built);
}

TEST(SightTest, WalkTestsEachPlacementWithTheWholeSegment) {
    CScene scene;
    const char16_t* box = scene.Box("box.col", 1.0f);
    FarBoxes(scene, box);
    scene.Prop(box, Vec3{50, 0, 0});
    scene.Prop(box, Vec3{-50, 0, 0});
    scene.Prop(box, Vec3{1, 300, 0});   // in children[1] only, its low side on the split
    scene.Prop(box, Vec3{-1, 400, 0});  // in children[0] only, its high side on the split
    CSight* sight = scene.Load();
    ASSERT_NE(sight, nullptr);
    const Node root = ReadNode(sight->data->nodes, 0);
    ASSERT_NE(root.children[0], 0u);

    struct Case {
        const char* what;
        Vec3 from, to;
        float margin;
        bool hit;
        float fraction;
    } cases[] = {
        // The solid in children[1] is met by the piece beyond the split, at the whole segment's fraction.
        {"across, nearer in children[1]", Vec3{100, 0, 0}, Vec3{-100, 0, 0}, 0.0f, true, 49.0f / 200.0f},
        {"across, nearer in children[0]", Vec3{-100, 0, 0}, Vec3{100, 0, 0}, 0.0f, true, 49.0f / 200.0f},
        {"only the far side", Vec3{20, 0, 0}, Vec3{100, 0, 0}, 0.0f, true, 29.0f / 80.0f},
        // A segment on the split line goes to children[0] only.
        {"on the split, solid low", Vec3{0, 350, 0}, Vec3{0, 450, 0}, 0.0f, true, 49.0f / 100.0f},
        {"on the split, solid high", Vec3{0, 250, 0}, Vec3{0, 350, 0}, 0.0f, false, 1.0f},
        // Beside the split within the margin, both children are walked.
        {"beside the split, grown", Vec3{-0.5f, 250, 0}, Vec3{-0.5f, 350, 0}, 1.0f, true, 48.0f / 100.0f},
        {"beside the split, shrunk", Vec3{-0.5f, 250, 0}, Vec3{-0.5f, 350, 0}, -0.25f, false, 1.0f},
    };
    for (const Case& c : cases) {
        float fraction = -1.0f;
        EXPECT_EQ(StTestLine(sight, c.from, c.to, 0, &fraction, c.margin), c.hit) << c.what;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.what;
    }
    StDestroy(sight);
}

TEST(SightTest, QueryCounterWrapStartsTheStampsOver) {
    CSight* sight = LoadBox(8);
    ASSERT_NE(sight, nullptr);
    float fraction = 1.0f;
    sight->queryCount = 0xFFFFFFFE;
    EXPECT_TRUE(StTestLine(sight, Vec3{-5, 0, 0}, Vec3{5, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(sight->stamps[0], 0xFFFFFFFFu);
    // The next query wraps: the placement, stamped long ago, is tested again.
    EXPECT_TRUE(StTestLine(sight, Vec3{-5, 0, 0}, Vec3{5, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(sight->queryCount, 1u);
    EXPECT_EQ(sight->stamps[0], 1u);
    // A placement that no query has reached (stamp 0) is tested at the wrap too.
    sight->queryCount = 0xFFFFFFFF;
    sight->stamps[0] = 0;
    EXPECT_TRUE(StTestLine(sight, Vec3{-5, 0, 0}, Vec3{5, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.4f);
    StDestroy(sight);
}

TEST(SightTest, MarginSteersTheWalkOnlyAboveTheFirstCrossing) {
    CScene scene;
    const char16_t* box = scene.Box("box.col", 1.0f);
    // The root splits on x; then its high side splits on y, the last box just above that split.
    for (const Vec3& at : {Vec3{-600, -600, 0}, Vec3{-600, 600, 0}, Vec3{600, 600, 0}, Vec3{600, -600, 0},
                           Vec3{300, 300, 0}, Vec3{300, -300, 0}, Vec3{700, -700, 0}, Vec3{20, 1, 0}})
        scene.Prop(box, at);
    CSight* sight = scene.Load();
    ASSERT_NE(sight, nullptr);
    const Node high = ReadNode(sight->data->nodes, ReadNode(sight->data->nodes, 0).children[1]);
    ASSERT_NE(high.children[0], 0u);
    float fraction = 0.0f;
    // Half a unit below the high side's split, within the margin of 1: when the segment first
    // crosses there, both halves are walked and the grown box above is met.
    EXPECT_TRUE(StTestLine(sight, Vec3{10, -0.5f, 0}, Vec3{50, -0.5f, 0}, 0, &fraction, 1.0f));
    EXPECT_FLOAT_EQ(fraction, 0.2f);
    // Crossing the root first, the walk below goes by the line alone.
    EXPECT_FALSE(StTestLine(sight, Vec3{-50, -0.5f, 0}, Vec3{50, -0.5f, 0}, 0, &fraction, 1.0f));
    StDestroy(sight);
}
