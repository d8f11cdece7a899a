// The visibility's debug drawing over a fake height field with a ridge: the picture's ground, water,
// background and darkened hidden blocks, and the boxes around the camera.
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/MapVisDebug.h"

#include <vector>

namespace {

const Rect DEBUG_MAP_RECT = {-6144, -6144, 6144, 6144};  // 4 x 4 chunks

// Flat ground at z 0 with a 2000-unit ridge along map vertex columns 80 to 82 (block column 200).
struct Ridge : IMapVisSource {
    bool ChunkHeights(uint32_t cx, uint32_t, float out[33 * 33]) override {
        for (uint32_t j = 0; j < 33; ++j)
            for (uint32_t i = 0; i < 33; ++i)
                out[j * 33 + i] = cx * 32 + i >= 80 && cx * 32 + i <= 82 ? -2000.0f : 0.0f;
        return true;
    }
};

struct BoxVertex {
    float x, y, z;
    uint32_t color;
};

class MapVisDebug : public GrTest::GrModelFixture {
protected:
    void SetUp() override {
        GrModelFixture::SetUp();
        MapVisReset();
    }
    void TearDown() override {
        MapVisShutdown();
        GrModelFixture::TearDown();
    }
    void Update(float water) {
        uint32_t changed = 0, any = 0;
        Ridge ridge;
        // The focus at the centre: window origin at cell -320, the map in blocks 160..223, the
        // camera on block (192, 192), the ridge on block column 200.
        MapVisUpdate(DEBUG_MAP_RECT, &ridge, 0, 0, 0, water, &changed, &any);
    }
    std::vector<uint16_t> Picture() {
        std::vector<uint16_t> p(MAP_VIS_DEBUG_CX * MAP_VIS_DEBUG_CY);
        MapVisDebugMakePicture(p.data());
        return p;
    }
    static uint16_t Pixel(const std::vector<uint16_t>& p, uint32_t x, uint32_t y) {
        return p[y * MAP_VIS_DEBUG_CX + x];
    }
};

TEST_F(MapVisDebug, PictureShowsGroundWaterAndDarkensHiddenBlocks) {
    EXPECT_EQ(0x7bef, MapVisDebugDim(0xffff));  // 31, 63, 31 halved to 15, 31, 15
    EXPECT_EQ(0x0000, MapVisDebugDim(0x0821));  // the lowest bit of each channel goes
    Update(1e6f);
    std::vector<uint16_t> p = Picture();
    EXPECT_EQ(MAP_VIS_DEBUG_GROUND, Pixel(p, 192, 192));  // the camera's block
    EXPECT_EQ(MAP_VIS_DEBUG_GROUND, Pixel(p, 200, 180));  // the ridge is seen
    // Behind the ridge: hidden at level 0, and its whole level-4 block is hidden too.
    EXPECT_EQ(MapVisDebugDim(MapVisDebugDim(MAP_VIS_DEBUG_GROUND)), Pixel(p, 210, 192));
    // Outside the map nothing is marked.
    EXPECT_EQ(MapVisDebugDim(MapVisDebugDim(MAP_VIS_DEBUG_BACKGROUND)), Pixel(p, 5, 5));

    // Water above the flat ground; the ridge stands out of it.
    Update(-10.0f);
    p = Picture();
    EXPECT_EQ(MAP_VIS_DEBUG_WATER, Pixel(p, 192, 192));
    EXPECT_EQ(MAP_VIS_DEBUG_GROUND, Pixel(p, 200, 180));
}

// Tile colours by the block centre's x: blue west of x = 0, red east of it, none past x = 1000.
struct TileColors : CMapLayers {
    bool TrnGetTileColor(CTerrain* terrain, const Vec2& point, uint16_t* color) override {
        EXPECT_EQ(this, static_cast<void*>(terrain));
        if (point.x > 1000.0f)
            return false;
        *color = point.x < 0.0f ? 0x001f : 0xf800;
        sawCameraBlock |= point.x == 96.0f && point.y == -96.0f;  // block (192, 192)'s centre
        return true;
    }
    bool sawCameraBlock = false;
};

TEST_F(MapVisDebug, GroundTakesTheTerrainTilesColourAndTheFixedColourWithoutOne) {
    TileColors layers;
    CMapLayers* previous = MapLayers();
    MapSetLayers(&layers);
    Update(-10.0f);  // water above the flat ground
    std::vector<uint16_t> p(MAP_VIS_DEBUG_CX * MAP_VIS_DEBUG_CY);
    MapVisDebugMakePicture(p.data(), reinterpret_cast<CTerrain*>(&layers));
    EXPECT_EQ(MAP_VIS_DEBUG_WATER, Pixel(p, 192, 192));
    EXPECT_EQ(MAP_VIS_DEBUG_GROUND, Pixel(p, 200, 180));  // the ridge, past x = 1000
    Update(1e6f);
    MapVisDebugMakePicture(p.data(), reinterpret_cast<CTerrain*>(&layers));
    EXPECT_EQ(0x001f, Pixel(p, 191, 192));
    EXPECT_EQ(0xf800, Pixel(p, 192, 192));
    EXPECT_EQ(MAP_VIS_DEBUG_GROUND, Pixel(p, 198, 192));
    EXPECT_TRUE(layers.sawCameraBlock);
    MapSetLayers(previous);
}

TEST_F(MapVisDebug, BoxesAroundTheCameraAreGreenWhereMarkedAndThePictureKeepsToTheScreen) {
    TArray<HGrModel> models;
    MapVisAddDebugModels(&models, 0);
    EXPECT_EQ(0u, models.Count());  // nothing before the first draw
    Update(1e6f);
    MapVisDebugDraw();
    MapVisAddDebugModels(&models, 0);
    MapVisAddDebugModels(&models, 1);
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(MapVisDebugModel(0), models[0]);
    EXPECT_EQ(MapVisDebugModel(1), models[1]);

    const CGrModel& boxes = *GrTest::GrModelFixture::Object(models[0]);
    const CGrDynaset& set = *static_cast<const CGrDynaset*>(boxes.m_submodel[0].dynaset);
    // 33 x 33 blocks, eight corners and twelve triangles each.
    ASSERT_EQ(33u * 33u * 8u, set.m_vertexCount);
    EXPECT_EQ(33u * 33u * 36u, set.m_index.Count());
    const BoxVertex* v = reinterpret_cast<const BoxVertex*>(set.m_vertexBytes.Ptr());
    uint32_t blue = 0, cyan = 0, red = 0;
    for (uint32_t i = 0; i < set.m_vertexCount; i += 8) {
        // block (bx, by) from its first corner
        const int32_t bx = int32_t(std::lround((v[i].x - (-6144.0f - 320 * 96.0f)) / 192.0f));
        const int32_t by = int32_t(std::lround(((6144.0f + 320 * 96.0f) - v[i].y) / 192.0f));
        blue += v[i].color == 0xff0000ffu;
        cyan += v[i].color == 0xff00ffffu;
        red += v[i].color == 0xffff0000u;
        if (bx == 192 && by == 192) {
            EXPECT_EQ(0xff0000ffu, v[i].color);
        } else if (bx > 201) {
            EXPECT_EQ(0xffff0000u, v[i].color) << bx << ", " << by;
        } else if (bx < 200) {
            EXPECT_EQ(0xff00ff00u, v[i].color) << bx << ", " << by;
        }
        EXPECT_EQ(v[i].z, v[i + 1].z);
        EXPECT_LE(v[i].z, v[i + 4].z);  // top above bottom
    }
    EXPECT_EQ(1u, blue);
    EXPECT_EQ(0u, cyan);  // block (136, 129) is outside this map
    EXPECT_GT(red, 0u);
}

}  // namespace
