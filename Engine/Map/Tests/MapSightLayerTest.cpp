// The map's layers object runs the line-of-sight layer: its chunk operations, its test and its
// states, with the build fed through the layers' own placement lists.
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Sight/St.h"
#include "Testing/SightFixture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's own layers, with the props and zones standing in through their placement lists.
class CPlacingLayers : public CMapLayers {
public:
    void PropsGetPlacements(CProps*, TArray<PropsPlacement>* placements) override {
        placements->Append(props.data(), uint32_t(props.size()));
    }
    void ZnGetPlacements(CZones*, uint32_t minMipLevel, uint32_t skipZeroRadius,
                         TArray<ZnPlacement>* placements) override {
        EXPECT_EQ(minMipLevel, 1u);
        EXPECT_EQ(skipZeroRadius, 1u);
        placements->Append(zones.data(), uint32_t(zones.size()));
    }
    std::vector<PropsPlacement> props;
    std::vector<ZnPlacement> zones;
};

}  // namespace

TEST(MapSightLayer, BuildsLoadsAndTestsThroughTheLayers) {
    Testing::TempDir dir;
    Testing::WriteFileBytes(dir.File("box.col"),
                            Testing::SightCollisionFile({{4, Testing::SightBox(-1, -1, -1, 1, 1, 1)}}));
    const std::u16string box = Testing::Wide(dir.File("box.col"));
    const Vec3 forward{0, 1, 0}, up{0, 0, -1};
    CPlacingLayers layers;
    layers.props = {PropsPlacement{box.c_str(), Vec3{10, 0, 0}, forward, up, 1.0f, 3, 0, 0}};
    layers.zones = {ZnPlacement{box.c_str(), Vec3{-10, 0, 0}, Vec3{1, 0, 0}, up, 2.0f, 1.0f}};
    MapParams params{};
    params.rect = Rect{-1000, -1000, 1000, 1000};
    const uint32_t guid[4] = {};

    CSight* empty = layers.StCreate(guid, &params);
    float fraction = 0.5f;
    EXPECT_FALSE(layers.StTestLine(empty, Vec3{-20, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(fraction, 0.5f);
    layers.StDestroy(empty);

    const std::vector<uint8_t> stripped = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    TArray<uint8_t> bloated;
    ASSERT_TRUE(layers.StBloat(&params, 0, uint32_t(stripped.size()), stripped.data(),
                               reinterpret_cast<CProps*>(&layers), reinterpret_cast<CZones*>(&layers),
                               nullptr, &bloated));
    CSight* sight = layers.StLoad(guid, &params, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{-20, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 9.0f / 40.0f);
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{0, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    layers.StSetState(sight, 3, 1);
    layers.StDestroy(sight);

    // Without zones the props alone are built.
    bloated.Clear();
    ASSERT_TRUE(layers.StBloat(&params, 0, uint32_t(stripped.size()), stripped.data(),
                               reinterpret_cast<CProps*>(&layers), nullptr, nullptr, &bloated));
    sight = layers.StLoad(guid, &params, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    EXPECT_FALSE(layers.StTestLine(sight, Vec3{-20, 0, 0}, Vec3{-5, 0, 0}, 0, &fraction, 0.0f));
    layers.StDestroy(sight);
}
