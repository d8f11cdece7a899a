#include "Engine/Map/Sight/Tests/StScene.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SightTesting;

namespace {

std::vector<uint32_t> Indices(const Blocks& blocks, uint32_t offset) {
    return ReadNode(blocks.nodes, offset).indices;
}

uint32_t PlacementCount(const Blocks& blocks) {
    return blocks.placements.Count() / ST_PLACEMENT_BYTES;
}

StPlacement ReadPlacement(const Blocks& blocks, uint32_t index) {
    const uint8_t* at = blocks.placements.Ptr() + index * ST_PLACEMENT_BYTES;
    StPlacement p;
    p.model = StLoadU32(at);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            p.m[r][c] = StLoadF32(at + 4 + 16 * r + 4 * c);
    p.key = StLoadU32(at + 52);
    return p;
}

}  // namespace

TEST(SightBuild, PropsWithoutCollisionLeaveALoneRoot) {
    Testing::LogCapture log;
    CScene scene;
    scene.Prop(scene.Name("missing.col"), Vec3{0, 0, 0});
    scene.Prop(scene.Model("empty.col", {}), Vec3{5, 0, 0});
    // A solid of two planes has no vertices: its model is left out.
    scene.Prop(scene.Model("flat.col", {{4, {{1, 0, 0, -1}, {-1, 0, 0, -1}}}}), Vec3{10, 0, 0});
    const Blocks blocks(scene.Input());
    ASSERT_EQ(blocks.nodes.Count(), 16u);
    const Node root = ReadNode(blocks.nodes, 0);
    EXPECT_EQ(root.children[0], 0u);
    EXPECT_EQ(root.children[1], 0u);
    EXPECT_EQ(root.split, 0.0f);
    EXPECT_TRUE(root.indices.empty());
    EXPECT_EQ(blocks.placements.Count(), 0u);
    EXPECT_EQ(blocks.models.Count(), 0u);
}

TEST(SightBuild, SixthSmallPropSplitsTheRootOnX) {
    CScene scene;
    const char16_t* box = scene.Box("box.col", 1.0f);
    // Four on the low side, one across the split line, then the sixth on the high side.
    for (const Vec3& at :
         {Vec3{-500, -500, 0}, Vec3{-500, 500, 0}, Vec3{-300, 0, 0}, Vec3{0, 100, 0}, Vec3{-200, 0, 0}})
        scene.Prop(box, at);
    {
        const Blocks five(scene.Input());
        EXPECT_EQ(five.nodes.Count(), 16u + 5 * 4);
        EXPECT_EQ(Indices(five, 0).size(), 5u);
    }
    scene.Prop(box, Vec3{500, 500, 0});
    const Blocks blocks(scene.Input());
    const Node root = ReadNode(blocks.nodes, 0);
    EXPECT_TRUE(root.indices.empty());
    // children[1]'s subtree is written first, right after the root.
    EXPECT_EQ(root.children[1], 16u);
    const Node high = ReadNode(blocks.nodes, root.children[1]);
    const Node low = ReadNode(blocks.nodes, root.children[0]);
    EXPECT_EQ(root.children[0], 16u + 16 + 4 * high.indices.size());
    EXPECT_EQ(high.split, 0.0f);  // the middle of its rectangle in y
    EXPECT_EQ(low.split, 0.0f);
    EXPECT_EQ(high.indices.size(), 2u);  // the straddling prop and the sixth
    EXPECT_EQ(low.indices.size(), 5u);   // the four low ones and the straddling prop
    // The straddling prop is listed on both sides and written once.
    EXPECT_EQ(PlacementCount(blocks), 6u);
    EXPECT_EQ(high.indices[0], 0u);
    EXPECT_EQ(low.indices[3], 0u);
    // Every placement shares the one model.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadPlacement(blocks, i).model, 0u);
    EXPECT_EQ(blocks.models.Count(), 4u + 4 + 8 + 6 * 16);
}

TEST(SightBuild, LargePropsStayHighInTheTree) {
    CScene scene;
    const char16_t* box = scene.Box("box.col", 1.0f);
    const char16_t* large = scene.Box("large.col", 600.0f);  // more than a quarter of the map
    scene.Prop(large, Vec3{-500, -500, 0}, 1);  // among the first five: moves down with the split
    for (const Vec3& at :
         {Vec3{-500, 500, 0}, Vec3{-300, 0, 0}, Vec3{-200, 0, 0}, Vec3{-100, 0, 0}, Vec3{500, 500, 0}})
        scene.Prop(box, at);
    scene.Prop(large, Vec3{500, -500, 0}, 2);  // after the split: listed at the root
    const Blocks blocks(scene.Input());
    const Node root = ReadNode(blocks.nodes, 0);
    ASSERT_EQ(root.indices.size(), 1u);
    EXPECT_EQ(ReadPlacement(blocks, root.indices[0]).key, 2u);
    const Node low = ReadNode(blocks.nodes, root.children[0]);
    bool firstMovedDown = false;
    for (uint32_t index : low.indices)
        firstMovedDown |= ReadPlacement(blocks, index).key == 1;
    EXPECT_TRUE(firstMovedDown);
}

TEST(SightBuild, PlacementsTakenFromPropsAndZones) {
    Testing::LogCapture log;
    CScene scene;
    const char16_t* box = scene.Box("Box.col", 1.0f);
    scene.Prop(box, Vec3{10, 0, 0}, 4);
    scene.Prop(box, Vec3{20, 0, 0}, 5, 1.0f, 0x80);  // not part of the layer
    // The same file in other letter case shares the model (and is loaded by its first name).
    std::u16string lower = box;
    lower.replace(lower.size() - 7, 7, u"box.COL");
    scene.Prop(lower.c_str(), Vec3{30, 0, 0}, 6, 2.0f);
    // A zone model faces +y whatever its record says, and has no key.
    scene.zones.push_back(ZnPlacement{box, Vec3{40, 0, 0}, Vec3{1, 0, 0}, UP, 1.0f, 1.0f});
    const Blocks blocks(scene.Input());
    ASSERT_EQ(PlacementCount(blocks), 3u);
    EXPECT_EQ(blocks.models.Count(), 4u + 4 + 8 + 6 * 16);
    const struct {
        uint32_t key;
        float x, scale;
    } expected[] = {{4, 10, 1}, {6, 30, 2}, {ST_KEY_NONE, 40, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        const StPlacement p = ReadPlacement(blocks, i);
        EXPECT_EQ(p.key, expected[i].key) << i;
        EXPECT_FLOAT_EQ(p.m[0][0], 1.0f / expected[i].scale) << i;
        EXPECT_FLOAT_EQ(p.m[0][3], -expected[i].x / expected[i].scale) << i;
        EXPECT_FLOAT_EQ(p.m[1][1], 1.0f / expected[i].scale) << i;
        EXPECT_NEAR(p.m[0][1], 0.0f, 1e-7f) << i;
    }
}

TEST(SightBuild, VerticesComeFromPlaneTriplesWithinATolerance) {
    auto count = [](std::vector<Testing::SightPlane> planes) {
        TArray<Vec3> vertices;
        StSolidVertices(reinterpret_cast<const uint8_t*>(planes.data()), uint32_t(planes.size()), &vertices);
        return vertices.Count();
    };
    const std::vector<Testing::SightPlane> box = Testing::SightBox(-1, -1, -1, 1, 1, 1);
    EXPECT_EQ(count(box), 8u);
    // A redundant plane 0.005 beyond a face: its points are kept (within 0.01); 0.02 beyond, not.
    std::vector<Testing::SightPlane> near = box, far = box;
    near.push_back({1, 0, 0, -1.005f});
    far.push_back({1, 0, 0, -1.02f});
    EXPECT_EQ(count(near), 12u);
    EXPECT_EQ(count(far), 8u);
    // Four planes through one apex give it four times.
    const float s = 1.0f / std::sqrt(2.0f);
    EXPECT_EQ(count({{s, 0, -s, 0}, {-s, 0, -s, 0}, {0, s, -s, 0}, {0, -s, -s, 0}, {0, 0, 1, -1}}), 4u + 4u);
    // Triples whose determinant is below 0.01 give nothing.
    EXPECT_EQ(count({{1, 0, 0, -1}, {0, 1, 0, -1}, {0.001f, 0, 0.001f, -1}}), 0u);
    EXPECT_EQ(count({{1, 0, 0, -1}, {0, 1, 0, -1}}), 0u);
}

TEST(SightBuild, SolidsOverThePlaneBoundDropTheirModel) {
    // A solid of n planes tangent to a sphere of radius 10, closed by the octahedron's eight.
    auto sphere = [](uint32_t n) {
        std::vector<Testing::SightPlane> planes;
        for (uint32_t corner = 0; corner < 8; ++corner) {
            const float k = 1.0f / std::sqrt(3.0f);
            planes.push_back({corner & 1 ? k : -k, corner & 2 ? k : -k, corner & 4 ? k : -k, -10});
        }
        for (uint32_t i = 8; i < n; ++i) {
            const float z = -1.0f + 2.0f * (float(i) + 0.5f) / float(n), r = std::sqrt(1.0f - z * z);
            const float a = 2.39996f * float(i);
            planes.push_back({r * std::cos(a), r * std::sin(a), z, -10});
        }
        return planes;
    };
    Testing::LogCapture log;
    CScene scene;
    scene.Prop(scene.Model("bound.col", {{4, sphere(ST_MAX_SOLID_PLANES)}}), Vec3{0, 0, 0});
    scene.Prop(scene.Model("over.col", {{4, sphere(ST_MAX_SOLID_PLANES + 1)}}), Vec3{100, 0, 0});
    const Blocks blocks(scene.Input());
    EXPECT_EQ(PlacementCount(blocks), 1u);
    EXPECT_EQ(ReadPlacement(blocks, 0).m[0][3], 0.0f);
    EXPECT_TRUE(log.Contains("more than 64"));
}

TEST(SightBuild, FlatTransformsAreLeftOutAndMirroredOnesInverted) {
    CScene scene;
    const char16_t* box = scene.Box("box.col", 1.0f);
    scene.Prop(box, Vec3{10, 0, 0}, 1, 0.0f);   // det 0
    scene.Prop(box, Vec3{20, 0, 0}, 2, 1e-3f);  // det 1e-9
    scene.Prop(box, Vec3{30, 0, 0}, 3, -2.0f);  // det -8
    CSight* sight = scene.Load();
    ASSERT_NE(sight, nullptr);
    ASSERT_EQ(sight->data->placements.Count(), 1u);
    EXPECT_EQ(sight->data->placements[0].key, 3u);
    float fraction = 0.0f;
    EXPECT_TRUE(StTestLine(sight, Vec3{20, 0, 0}, Vec3{40, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.4f);
    EXPECT_FALSE(StTestLine(sight, Vec3{0, 5, 0}, Vec3{25, 5, 0}, 0, &fraction, 0.0f));
    StDestroy(sight);

    float rows[3][4] = {{2, 0, 0, 4}, {0, -1, 0, 6}, {0, 0, 0.5f, -1}};
    ASSERT_TRUE(StInvertTransform(rows));
    const float expected[3][4] = {{0.5f, 0, 0, -2}, {0, -1, 0, 6}, {0, 0, 2, 2}};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(rows[r][c], expected[r][c]) << r << c;
    float flat[3][4] = {{1, 0, 0, 4}, {0, 1, 0, 6}, {0, 0, 1e-9f, 0}};
    EXPECT_FALSE(StInvertTransform(flat));
    EXPECT_EQ(flat[0][3], 4.0f);
}

TEST(SightBuild, PointPlacementsInOneCellEnd) {
    // A solid without extent in x and y: a vertical needle, so every placement's bounds are a point.
    CScene scene;
    const char16_t* needle = scene.Model(
        "needle.col",
        {{4, {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, -1}, {0, 0, -1, -1}}}});
    for (uint32_t i = 0; i < 12; ++i)
        scene.Prop(needle, Vec3{10, 10, 0});
    scene.Prop(needle, Vec3{-10, 10, 0});
    const Blocks blocks(scene.Input());
    EXPECT_EQ(PlacementCount(blocks), 13u);
    CSight* sight = scene.Load();
    ASSERT_NE(sight, nullptr);
    float fraction = 0.0f;
    EXPECT_TRUE(StTestLine(sight, Vec3{10, 10, -5}, Vec3{10, 10, 5}, 0, &fraction, 0.5f));
    EXPECT_FALSE(StTestLine(sight, Vec3{10, 12, -5}, Vec3{10, 12, 5}, 0, &fraction, 0.5f));
    StDestroy(sight);
}
