// The map's zones calls through the program's own layers: a stripped zones chunk is bloated and
// loaded with the map's dependency list, driven and freed as the map core does.
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/MapVis.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"
#include "Testing/ZnFakePopulation.h"

namespace {

TEST(MapZonesTest, OwnLayersBloatLoadDriveAndFreeTheZones) {
    Testing::ZnFakePopulation fake;
    MapParams params = {};
    MapParamsCreate(&params, Vec2{12288, 12288});
    Testing::ZnChunkWriter w;
    Testing::ZnChunkWriter::Def def;
    def.id = 3;
    def.layers = {Testing::ZnChunkWriter::MakeLayer(50.0f, 2, u"rock")};
    w.defs = {def};
    Testing::ZnChunkWriter::Zone zone;
    zone.defId = 3;
    zone.vertices = {{-5000, -5000}, {-5000, 5000}, {5000, 5000}, {5000, -5000}};
    w.zones = {zone};
    const Testing::Bytes stripped = w.SaveStripped();
    CMapLayers* layers = MapLayers();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(layers->ZnBloat(&params, params.flags, uint32_t(stripped.size()), stripped.data(), &bloated));
    const std::u16string deps = w.Dependencies();
    CZones* zones = layers->ZnLoad(&params, params.flags, bloated.Count(), bloated.Ptr(), deps.data());
    ASSERT_NE(nullptr, zones);
    layers->ZnEnable(zones, 1);
    MapVisSetAllVisible();
    layers->ZnUpdate(zones, Vec3{0, 0, 0}, Vec3{100, 0, 0});
    TArray<HGrModel> models;
    layers->ZnCollectModels(zones, 0, 0.02f, 1.0f, 1, &models);
    TArray<ZnPlacement> placements;
    layers->ZnGetPlacements(zones, 1, 1, &placements);
    ASSERT_GT(placements.Count(), 0u);
    EXPECT_EQ(std::u16string(u"rock0.mdl"), placements[0].name);
    TArray<Circle> obstacles;
    layers->ZnGetPathObstacles(zones, &obstacles);
    EXPECT_EQ(placements.Count(), obstacles.Count());
    EXPECT_EQ(50.0f, obstacles[0].radius);
    layers->ZnDestroy(zones);
    // A broken chunk fails its load, and a map without the chunk still gets an empty object.
    bloated[0] ^= 1;
    EXPECT_EQ(nullptr, layers->ZnLoad(&params, params.flags, bloated.Count(), bloated.Ptr(), deps.data()));
    CZones* empty = layers->ZnCreate(&params, params.flags);
    layers->ZnUpdate(empty, Vec3{0, 0, 0}, Vec3{0, 0, 0});
    layers->ZnDestroy(empty);
}

}  // namespace
