// The map's layers object runs the line-of-sight layer: its chunk operations, its test and its
// states, with the build fed through the layers' own placement lists.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Sight/St.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PropScope.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/SightFixture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's own layers, with the props and zones standing in through their placement lists.
class CPlacingLayers : public CMapLayers {
public:
    // The CProps pointer is ignored, so a test may pass any non-null pointer. The entries hold
    // bare pointers to file names, whose strings must outlive the build.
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
    // The prop stands at x = 10 and the zone below at x = -10, so a line along the x axis tells by
    // its fraction which of the two it met first.
    layers.props = {PropsPlacement{box.c_str(), Vec3{10, 0, 0}, forward, up, 1.0f, 3, 0, 0}};
    layers.zones = {ZnPlacement{box.c_str(), Vec3{-10, 0, 0}, Vec3{1, 0, 0}, up, 2.0f, 1.0f}};
    MapParams params{};
    params.rect = Rect{-1000, -1000, 1000, 1000};
    const uint32_t guid[4] = {};

    CSight* empty = layers.StCreate(guid, &params);
    float fraction = 0.5f;
    // A layer created empty blocks nothing, and a miss must leave the caller's fraction as it was,
    // here 0.5.
    EXPECT_FALSE(layers.StTestLine(empty, Vec3{-20, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(fraction, 0.5f);
    layers.StDestroy(empty);

    // These nine bytes hold no collision shapes, so whatever blocks a line after the build must
    // have come from the placements.
    const std::vector<uint8_t> stripped = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    TArray<uint8_t> bloated;
    ASSERT_TRUE(layers.StBloat(&params, 0, uint32_t(stripped.size()), stripped.data(),
                               reinterpret_cast<CProps*>(&layers), reinterpret_cast<CZones*>(&layers),
                               nullptr, &bloated));
    CSight* sight = layers.StLoad(guid, &params, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{-20, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    // From -20 the line meets the zone's box at its near face, x = -11, after 9 of its 40 units.
    EXPECT_FLOAT_EQ(fraction, 9.0f / 40.0f);
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{0, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    // Starting from the origin leaves the zone behind, and the prop's near face at x = 9 gives 9 /
    // 20.
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    layers.StSetState(sight, 3, 1);
    layers.StDestroy(sight);

    // Without zones the props alone are built.
    bloated.Clear();
    ASSERT_TRUE(layers.StBloat(&params, 0, uint32_t(stripped.size()), stripped.data(),
                               reinterpret_cast<CProps*>(&layers), nullptr, nullptr, &bloated));
    sight = layers.StLoad(guid, &params, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    // The same stretch was blocked by the zone before. The zone list is still filled, so a clear
    // line proves that null keeps it from being asked.
    EXPECT_FALSE(layers.StTestLine(sight, Vec3{-20, 0, 0}, Vec3{-5, 0, 0}, 0, &fraction, 0.0f));
    layers.StDestroy(sight);
}

namespace {

// The recording layers with the line of sight real.
class CSightLayers : public Testing::FakeMapLayers {
public:
    // The qualified call goes past the recording override in FakeMapLayers to the working version.
    // A plain call would come back to this method without end.
    CSight* StCreate(const uint32_t guid[4], const MapParams* params) override {
        return CMapLayers::StCreate(guid, params);
    }
    CSight* StLoad(const uint32_t guid[4], const MapParams* params, uint32_t bytes,
                   const void* data) override {
        return CMapLayers::StLoad(guid, params, bytes, data);
    }
    void StDestroy(CSight* sight) override { CMapLayers::StDestroy(sight); }
    void StSetState(CSight* sight, uint32_t key, uint32_t state) override {
        CMapLayers::StSetState(sight, key, state);
    }
    bool StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                    float margin) override {
        return CMapLayers::StTestLine(sight, from, to, flags, fraction, margin);
    }
};

}  // namespace

TEST(MapSightLayer, MapTestsLineOfSightOnTheMapsLayer) {
    Testing::PropScope scope;
    Testing::LogCapture log;
    Testing::TempDir dir;
    CSightLayers layers;
    // A box that blocks only in state 2, and a plain one.
    Testing::WriteFileBytes(dir.File("door.col"),
                            Testing::SightCollisionFile({{2, Testing::SightBox(-1, -1, -1, 1, 1, 1)}}));
    Testing::WriteFileBytes(dir.File("box.col"),
                            Testing::SightCollisionFile({{4, Testing::SightBox(-1, -1, -1, 1, 1, 1)}}));
    const std::u16string door = Testing::Wide(dir.File("door.col")), box = Testing::Wide(dir.File("box.col"));
    const Vec3 forward{0, 1, 0}, up{0, 0, -1};
    // The door carries the key 42, by which its state is set later.
    const PropsPlacement props[] = {{door.c_str(), Vec3{10, 0, 0}, forward, up, 1.0f, 42, 0, 0},
                                    {box.c_str(), Vec3{0, 10, 0}, forward, up, 1.0f, 0xFFFFFFFF, 0, 1}};
    StBuildInput input;
    input.props = props;
    input.propCount = 2;
    const uint8_t stripped[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    TArray<uint8_t> chunk;
    // The sight chunk is built here by the free function and stored in the map file, so loading
    // the map has just to read it.
    ASSERT_TRUE(StBloat(Rect{-3072, -3072, 3072, 3072}, sizeof stripped, stripped, input, &chunk));

    Testing::MapWriter writer;
    writer.Data(0, 2, Testing::MapHeaderChunk());
    writer.Data(12, 2, Testing::MapParamsChunk(Testing::MapParamsFixture(), u"sight"));
    writer.Data(17, 2, Testing::Bytes(chunk.begin(), chunk.end()));
    Testing::WriteFileBytes(dir.File("sight.map"), writer.Save(3));
    const std::u16string path = Testing::Wide(dir.File("sight.map"));
    ASSERT_TRUE(MapLoad(path.c_str(), 0, nullptr, nullptr));
    // Shows that the written file was really used, since a default map in its place would have no
    // boxes to test against.
    EXPECT_FALSE(log.Contains("Creating default map"));

    float fraction = 0.0f;
    EXPECT_TRUE(MapTestLineOfSight(Vec3{0, 0, 0}, Vec3{0, 20, 0}, 0x1C, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    // The door stands on this line but does not block until its state is 2, so the line is free
    // before the call below and blocked after it.
    EXPECT_FALSE(MapTestLineOfSight(Vec3{0, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    MapSetSightState(42, 2);
    EXPECT_TRUE(MapTestLineOfSight(Vec3{0, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    // The camera's grown test.
    EXPECT_TRUE(MapTestLineOfSight(Vec3{0, 0, 0}, Vec3{20, 0, 0}, 4, &fraction, 1.0f));
    // A margin of 1 moves the near face from 9 to 8, and 8 / 20 = 0.4.
    EXPECT_FLOAT_EQ(fraction, 0.4f);
    MapClose();
}

TEST(MapSightLayer, BloatBuildsFromTheMapsProps) {
    Testing::LogCapture log;
    Testing::TempDir dir;
    Testing::WriteFileBytes(dir.File("box.col"),
                            Testing::SightCollisionFile({{4, Testing::SightBox(-1, -1, -1, 1, 1, 1)}}));
    std::u16string names = Testing::Wide(dir.File("box.col"));
    // The first zero ends the name and the second ends the list. Both are counted in the size
    // passed to PropsImport.
    names.push_back(0);
    names.push_back(0);
    Testing::PropsChunkWriter writer;
    writer.props.resize(3);
    writer.props[0].position = {10, 0, 0};
    writer.props[1].position = {0, 10, 0};
    writer.props[1].flags = 0x80;  // not part of the line of sight
    writer.props[2].position = {-10, 0, 0};
    writer.props[2].scale = 2.0f;
    writer.keys = {{9, 2}};
    const Testing::Bytes chunk = writer.SaveBloated();
    const Rect rect{-3072, -3072, 3072, 3072};
    CProps* props =
        PropsImport(rect, uint32_t(chunk.size()), chunk.data(), names.c_str(), uint32_t(names.size()), false);
    ASSERT_NE(props, nullptr);

    CMapLayers layers;
    MapParams params{};
    params.rect = rect;
    const uint8_t stripped[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    TArray<uint8_t> bloated;
    ASSERT_TRUE(layers.StBloat(&params, 0, sizeof stripped, stripped, props, nullptr, nullptr, &bloated));
    // The props are destroyed before the chunk is loaded, so the built chunk must hold everything
    // it needs and not point back into them.
    PropsDestroy(props);
    const uint32_t guid[4] = {};
    CSight* sight = layers.StLoad(guid, &params, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    float fraction = 0.0f;
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{0, 0, 0}, Vec3{20, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_FLOAT_EQ(fraction, 0.45f);
    EXPECT_FALSE(layers.StTestLine(sight, Vec3{0, 0, 0}, Vec3{0, 20, 0}, 0, &fraction, 0.0f));
    EXPECT_TRUE(layers.StTestLine(sight, Vec3{0, 0, 0}, Vec3{-20, 0, 0}, 0, &fraction, 0.0f));
    // The scale of 2 puts the near face of the box at x = -8, so the line stops after 8 of 20
    // units and not after 9.
    EXPECT_FLOAT_EQ(fraction, 0.4f);
    layers.StDestroy(sight);
}
