// The batches of level-0 ground cover: the atlas's size for each mix of texture classes, its
// budget, where packed textures land, the fade of a block with distance and the wave phase.
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Testing/GrProbe.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"

#include <squish.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Pairs the sizes handed to the packer with the atlas size it must return. These cases check the
// atlas alone; the randomised test further down checks where the textures land.
struct AtlasCase {
    std::vector<ZnSize> sizes;
    ZnSize atlas;
};

TEST(ZnClusterTest, AtlasSizesFollowTheClassesPacked) {
    // The full cases follow from the area: four 512 x 512 textures are 4 x 262144 = 1048576
    // texels, exactly 1024 x 1024, and each doubling of the count doubles the width, then the
    // height. A mix is rounded up: 64 x 64 with 8 x 8 is 4160 texels and takes 128 x 64 = 8192. A
    // single 8 x 8 texture still gets 16 x 8. In the last case four replaced sizes count as 4 x 64
    // = 256 texels, which is 16 x 16.
    const AtlasCase cases[] = {
        {{{8, 8}}, {16, 8}},
        {std::vector<ZnSize>(4, {512, 512}), {1024, 1024}},
        {std::vector<ZnSize>(8, {512, 512}), {2048, 1024}},
        {std::vector<ZnSize>(16, {512, 512}), {2048, 2048}},
        {{{16, 8}, {16, 8}}, {16, 16}},
        {{{64, 64}, {8, 8}}, {128, 64}},
        // outside 8..512, taller than wide, or over twice as wide: 8 x 8
        {{{1024, 1024}, {8, 16}, {64, 16}, {4, 4}}, {16, 16}},
    };
    for (const AtlasCase& c : cases) {
        std::vector<ZnPoint> at(c.sizes.size());
        const ZnSize atlas = ZnAtlasPack(uint32_t(c.sizes.size()), c.sizes.data(), at.data());
        EXPECT_EQ(atlas.width, c.atlas.width) << c.sizes.size() << " x " << c.sizes[0].width;
        EXPECT_EQ(atlas.height, c.atlas.height) << c.sizes.size() << " x " << c.sizes[0].width;
    }
}

TEST(ZnClusterTest, SeventeenLargestTexturesExceedTheBudgetAndOverlap) {
    Testing::LogCapture log;
    // Sixteen textures of 512 x 512 fill 2048 x 2048 exactly, so one more is the smallest excess
    // for this class.
    std::vector<ZnSize> sizes(17, {512, 512});
    // The positions start at 5, 5 so that the check for 0, 0 below proves the packer wrote each of
    // them even though it ran over the budget.
    std::vector<ZnPoint> at(17, {5, 5});
    const ZnSize atlas = ZnAtlasPack(17, sizes.data(), at.data());
    EXPECT_EQ(atlas.width, 2048u);
    EXPECT_EQ(atlas.height, 2048u);
    EXPECT_TRUE(log.Contains("Maximum groundcover texture budget exceeded"));
    for (const ZnPoint& p : at)
        EXPECT_TRUE(p.x == 0 && p.y == 0);
}

TEST(ZnClusterTest, PackedTexturesLieInsideApartAndOnBlocksOfTheirClass) {
    // The fixed seed gives the same 300 mixes on each run, so a round number in a failure message
    // can be replayed.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<ZnSize> sizes(1 + rng() % 40);
        for (ZnSize& s : sizes) {
            // The shift of 0 to 6 gives heights from 8 to 512. The width is the height or twice
            // it, except at 512, where doubling would make 1024, a size the packer replaces with 8
            // x 8.
            const uint32_t h = 8u << (rng() % 7);
            s = {rng() % 2 && h < 512 ? 2 * h : h, h};
        }
        std::vector<ZnPoint> at(sizes.size());
        Testing::LogCapture log;
        const ZnSize atlas = ZnAtlasPack(uint32_t(sizes.size()), sizes.data(), at.data());
        // An overfull mix puts its textures on the same spot by design, so the checks for overlap
        // would fail on an expected result.
        if (log.Contains("budget exceeded"))
            continue;
        // One counter stands for 8 x 8 texels, the smallest class; a 2048 x 1024 atlas needs 256 x
        // 128 of them.
        std::vector<uint8_t> used(size_t(atlas.width / 8) * (atlas.height / 8));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const ZnSize& s = sizes[i];
            // The bounds are asserted first because a texture past the edge would index outside
            // the counters below.
            ASSERT_LE(at[i].x + s.width, atlas.width);
            ASSERT_LE(at[i].y + s.height, atlas.height);
            // Alignment goes by the texture's own size: 32 x 16 may start at x = 64, y = 48, but
            // not at x = 16.
            EXPECT_EQ(at[i].x % s.width, 0u);
            EXPECT_EQ(at[i].y % s.height, 0u);
            for (uint32_t y = at[i].y / 8; y < (at[i].y + s.height) / 8; ++y)
                for (uint32_t x = at[i].x / 8; x < (at[i].x + s.width) / 8; ++x)
                    ASSERT_EQ(used[y * (atlas.width / 8) + x]++, 0) << "overlap, round " << round;
        }
    }
}

TEST(ZnClusterTest, BlocksFadeOutBetweenTheirNearAndFarReach) {
    // The table holds plain distances and the call squares them, as the function expects. The fade
    // spans about 768 units at each detail, starting at 1440, 7200 and 11040. Halfway, at 1440 +
    // 384 = 1824, the alpha is 127.5, listed as 128, and the tolerance of 6 absorbs the rounding.
    struct Case {
        uint32_t detail;
        float distance;
        int alpha;
    };
    const Case cases[] = {{1, 0, 255},  {1, 1440, 255}, {1, 1824, 128}, {1, 2208, 0},
                          {1, 2209, 0}, {1, 5000, 0},   {2, 7200, 255}, {2, 7584, 128},
                          {2, 7969, 0}, {3, 11809, 0},  {3, 11040, 255}};
    for (const Case& c : cases)
        EXPECT_NEAR(ZnClusterFadeAlpha(c.detail, c.distance * c.distance), c.alpha, 6)
            << c.detail << " " << c.distance;
}

TEST(ZnClusterTest, WavePhaseWrapsAtAFullTurn) {
    CZones* zones = ZnCreate(Rect{-3072, -3072, 3072, 3072}, 0);
    EXPECT_EQ(ZnClusterAdvanceWave(zones, 0.5f, 2.0f), 1.0f);
    for (int i = 0; i < 5; ++i)
        ZnClusterAdvanceWave(zones, 0.5f, 2.0f);
    // Each call adds 0.5 x 2 = 1, so six calls give 6, still below a full turn; the seventh gives
    // 7, which wraps to about 0.717. The divisor is the float nearest to two pi widened to double,
    // and the exact comparison needs that same value.
    EXPECT_EQ(zones->map.wavePhase, float(std::fmod(double(5.0f + 1.0f), 6.2831854820251465)));
    EXPECT_EQ(ZnClusterAdvanceWave(zones, 0.5f, 2.0f), float(std::fmod(7.0, 6.2831854820251465)));
    ZnDestroy(zones);
}

TEST(ZnClusterTest, ABlockRecordsItsCentreAndItsTerrainChunksCorner) {
    CZones* zones = ZnCreate(Rect{-6144, -6144, 6144, 6144}, 0);
    ZnCluster cluster = {};
    // Cells are 96 units wide and a block is 4 x 4 cells, so its centre lies 192 units from its
    // corner. The texture origin is the negated corner of a chunk of 32 cells, found by rounding
    // down: cell -60 belongs to the chunk at -64, giving 64 x 96 = 6144. In the second block -28
    // goes to -32 and -40 to -64, where rounding toward zero would give 0 and -32.
    ZnClusterFillRecord(zones, ZnCellRect{-60, 0, -56, 4}, &cluster);
    EXPECT_EQ(cluster.centreX, -60 * 96.0f + 192.0f);
    EXPECT_EQ(cluster.centreY, 192.0f);
    EXPECT_EQ(cluster.texOriginX, 6144.0f);
    EXPECT_EQ(cluster.texOriginY, -0.0f);
    EXPECT_EQ(cluster.alpha, 255);
    ZnClusterFillRecord(zones, ZnCellRect{-28, -40, -24, -36}, &cluster);
    EXPECT_EQ(cluster.texOriginX, 32 * 96.0f);
    EXPECT_EQ(cluster.texOriginY, 64 * 96.0f);
    ZnDestroy(zones);
}

// Level-0 variants whose files have no cluster geometry take the placeholder quad and an opaque
// white texture of their table size; the atlas packs them and libsquish reads every block back.
TEST(ZnClusterTest, SetupPacksPlaceholderTexturesIntoTheAtlas) {
    Testing::ZnChunkWriter w;
    Testing::ZnChunkWriter::Def def;
    def.id = 1;
    // A radius of 5 is below 9.6 and so puts the layer at level 0, the level whose variants take
    // part in the atlas.
    def.layers = {Testing::ZnChunkWriter::MakeLayer(5, 3, u"grass")};
    w.defs = {def};
    // Each pair is a name index and a size class: class 0 is 8 x 8, class 2 is 16 x 16 and class 1
    // is 16 x 8.
    w.textures = {{0, 0}, {1, 2}, {2, 1}};
    Testing::ZnChunkWriter::Zone zone;
    zone.defId = 1;
    zone.vertices = {{-1000, -1000}, {-1000, 1000}, {1000, 1000}, {1000, -1000}};
    w.zones = {zone};
    const Rect rect = {-3072, -3072, 3072, 3072};
    const Testing::Bytes stripped = w.SaveStripped();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(ZnBloat(rect, 0, uint32_t(stripped.size()), stripped.data(), &bloated));
    const std::u16string deps = w.Dependencies();
    CZones* zones = ZnLoad(rect, 0, bloated.Count(), bloated.Ptr(), deps.data(), uint32_t(deps.size()));
    ASSERT_TRUE(zones);
    const ZnMap& m = zones->map;
    ASSERT_TRUE(m.atlas);
    // Three table entries make four records because entries are numbered from 1; the loop below
    // therefore reads index e + 1.
    ASSERT_EQ(m.clusterTextures.Count(), 4u);
    // 8 x 8, 16 x 16 and 16 x 8 fit a 32 x 16 atlas.
    Coord2u dims{};
    const uint8_t* bits = Testing::TextureLevelBits(m.atlas, 0, &dims);
    ASSERT_TRUE(bits);
    // The three textures hold 64 + 256 + 128 = 448 texels, and 32 x 16 = 512 is the next size that
    // takes them.
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 16u);
    const ZnSize sizes[3] = {{8, 8}, {16, 16}, {16, 8}};
    for (uint32_t e = 0; e < 3; ++e) {
        const ZnClusterTextureRecord& r = m.clusterTextures[e + 1];
        EXPECT_TRUE(r.geoset);
        EXPECT_EQ(r.flags, 0u);
        // The first row element and the second of the other row scale a texture's own 0..1 range
        // to its share of the atlas, 8 / 32 = 0.25 for the smallest. Element 2 is the offset, so
        // multiplying by the atlas size gives back the texel position.
        EXPECT_EQ(r.uRow[0], sizes[e].width / 32.0f);
        EXPECT_EQ(r.vRow[1], sizes[e].height / 16.0f);
        const uint32_t x0 = uint32_t(r.uRow[2] * 32), y0 = uint32_t(r.vRow[2] * 16);
        for (uint32_t y = y0; y < y0 + sizes[e].height; y += 4)
            for (uint32_t x = x0; x < x0 + sizes[e].width; x += 4) {
                uint8_t rgba[64];
                // DXT3 stores 4 x 4 texels in 16 bytes, and a row of this atlas is 32 / 4 = 8
                // blocks. Texel 16, 8 is thus block 2 x 8 + 4 = 20, at byte 320. The 64 decoded
                // bytes include alpha, so 255 throughout means opaque white.
                squish::Decompress(rgba, bits + ((y / 4) * (dims.x / 4) + x / 4) * 16, squish::kDxt3);
                for (uint8_t value : rgba)
                    ASSERT_EQ(value, 255) << e << " at " << x << ", " << y;
            }
    }

    // One batch for each block of the window holding level-0 instances, drawn while it is near.
    MapVisSetAllVisible();
    ZnUpdate(zones, Vec3{0, 0, 0}, Vec3{10, 0, 0});
    const ZnCellRect& a = m.windows[0].active;
    uint32_t withInstances = 0, withModels = 0;
    // The window is counted in cells and walked in blocks of 4 x 4; a block needs a model as soon
    // as one of its 16 cells holds an instance, and must have none otherwise.
    for (int32_t y = a.y0; y < a.y1; y += 4)
        for (int32_t x = a.x0; x < a.x1; x += 4) {
            uint32_t any = 0;
            for (int32_t cy = y; cy < y + 4; ++cy)
                for (int32_t cx = x; cx < x + 4; ++cx) {
                    uint32_t count;
                    ZnProp* records;
                    ZnMapGetCell(zones, 0, cx, cy, &count, &records, nullptr);
                    any += count;
                }
            const ZnCluster* cluster = ZnMapClusterOf(zones, x, y);
            withInstances += any != 0;
            withModels += cluster->model != nullptr;
            EXPECT_EQ(cluster->model != nullptr, any != 0) << x << ", " << y;
        }
    // Without this lower bound the comparisons would also hold for a window with no instances at
    // all.
    EXPECT_GT(withInstances, 20u);
    EXPECT_EQ(withModels, withInstances);
    TArray<HGrModel> models;
    ZnCollectModels(zones, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_EQ(models.Count(), withModels);
    ZnDestroy(zones);
}

// Materials of a block on the recording back end with scripted capabilities.
class ZnClusterMaterialTest : public ::testing::Test {
protected:
    static constexpr uint32_t GL_CAPS = 0x07B3C1F1;
    // GL_CAPS shares the bits 0x2000000 and 0x8000 with this set but lacks 0x200, which is how the
    // cases below reach different materials.
    static constexpr uint32_t PROGRAMS = 0x200 | 0x2000000 | 0x8000;

    void SetUp() override {
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        m_light = GrTextureCreateColor(0x80000000);
    }
    void TearDown() override {
        GrTextureClose(m_light);
        HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    // The device is already created and validated when a case picks its capabilities, so they are
    // written both to the recorder and to the metric of the device's windowed mode.
    void Caps(uint32_t caps) {
        m_recorder.caps = caps;
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
    }
    // A zones object whose atlas is a plain texture (closed with the object).
    CZones* Zones(uint32_t mapFlags) {
        CZones* zones = ZnCreate(Rect{-3072, -3072, 3072, 3072}, mapFlags);
        zones->map.atlas = GrTextureCreateColor(0xFF40C040);
        return zones;
    }
    // "data", "shader" or "layers", with the material's texture count.
    static std::string Kind(HGrMaterial material, uint32_t* textures) {
        uint32_t shaderId, passFlags, texturesId, flags, sort;
        IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sort);
        const uint32_t* ids = nullptr;
        IGrMaterialTexturesGetIds(texturesId, textures, &ids);
        // A binary material returns before the pass is read; the texture count has been filled in
        // by then, so it is valid for each of the three results.
        if (IGrMaterialIsBinary(shaderId))
            return "data";
        GrMaterialStage stages[16];
        uint32_t count = 16, targets = 0;
        bool last = false;
        IGrMaterialGetPass(shaderId, 0, &count, stages, &passFlags, &targets, &last);
        return (passFlags & 0x10000000) ? "shader" : "layers";
    }
    std::vector<float> Constant(const char* name) const {
        uint32_t count = 0;
        const float* values = nullptr;
        IGrDeviceGetConstants(Testing::GrDeviceIdForTest(m_device), &count, &values);
        const uint32_t id = GrMaterialConstantGetId(name);
        // A constant takes four floats, so id 3 starts at float 12. An id past the device's count
        // yields an empty vector, which compares unequal instead of reading out of range.
        return id < count ? std::vector<float>(values + 4 * id, values + 4 * id + 4) : std::vector<float>{};
    }
    size_t Validations() const { return m_recorder.OfType(DDI_CMD_VALIDATE_MATERIAL).size(); }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
    HGrTexture m_light = nullptr;
};

TEST_F(ZnClusterMaterialTest, TheChoiceFollowsCapabilitiesAndTheLightTexture) {
    // The last three fields are the outcome: flags is 2 for a still lit block, 3 for a swaying one
    // and 0 for the atlas alone, and validations counts the requests made for the first block.
    struct Case {
        const char* what;
        uint32_t caps, mapFlags;
        bool light, animated, refuse;
        const char* kind;
        uint32_t textures;
        uint8_t flags;
        size_t validations;
    } cases[] = {
        {"GL: the material file", GL_CAPS, 0, true, false, false, "data", 2, 2, 0},
        {"GL: the swaying material file", GL_CAPS, 0, true, true, false, "data", 2, 3, 0},
        {"GL, map variant 1", GL_CAPS, 0x20, true, true, false, "data", 2, 3, 0},
        {"GL without a light texture: the atlas alone", GL_CAPS, 0, false, true, false, "layers", 1, 0, 0},
        {"no vertex programs: the atlas alone", GL_CAPS & ~0x2000000u, 0, true, true, false, "layers", 1, 0,
         0},
        {"programs", PROGRAMS, 0, true, true, false, "shader", 2, 3, 1},
        {"programs without sway", PROGRAMS, 0, true, false, false, "shader", 2, 2, 1},
        {"programs refused: the atlas alone", PROGRAMS, 0, true, true, true, "layers", 1, 0, 1},
        {"programs without a light texture", PROGRAMS, 0, false, true, false, "layers", 1, 0, 0},
        {"0x200 without the program caps", 0x200, 0, true, true, false, "layers", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Caps(c.caps);
        m_recorder.failTypes.clear();
        if (c.refuse)
            m_recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        // Each case takes a new zones object because the result of a validation is kept in it and
        // would otherwise carry over to the next capabilities.
        CZones* zones = Zones(c.mapFlags);
        for (int pass = 0; pass < 2; ++pass) {
            // The second block never asks again and draws as the first.
            m_recorder.Clear();
            ZnCluster cluster = {};
            // The flag is set beforehand so that the cases expecting 0 show that falling back to
            // the atlas alone clears it.
            cluster.flags = CLUSTER_FLAG_MULTITEXTURED;
            HGrMaterial material =
                ZnClusterMaterial(zones, c.light ? m_light : nullptr, &cluster, c.animated);
            ASSERT_TRUE(material);
            uint32_t textures = 0;
            EXPECT_EQ(Kind(material, &textures), c.kind);
            EXPECT_EQ(textures, c.textures);
            EXPECT_EQ(cluster.flags, c.flags);
            EXPECT_EQ(Validations(), pass ? 0u : c.validations);
            HandleClose(reinterpret_cast<HandleRec*>(material));
        }
        ZnDestroy(zones);
    }
}

// The validated programs set the polynomial's constants and a still wave; each frame's wave then
// reaches "znAfs".
TEST_F(ZnClusterMaterialTest, ValidationSetsTheWaveConstantsAndTheWaveMovesThePhase) {
    Caps(PROGRAMS);
    const float junk[4] = {9, 9, 9, 9};
    // Values other than zero go in first, so the zeros read back from "znAfs" below must come from
    // the validation.
    GrDeviceSetConstant(nullptr, GrMaterialConstantGetId("znAfs"), junk);
    CZones* zones = Zones(0);
    ZnCluster cluster = {};
    HGrMaterial material = ZnClusterMaterial(zones, m_light, &cluster, true);
    ASSERT_TRUE(material);
    HandleClose(reinterpret_cast<HandleRec*>(material));
    EXPECT_EQ(zones->map.materialState, 2u);
    EXPECT_EQ(Constant("znConst1"), (std::vector<float>{6.2831855f, -3.1415927f, 1.0f, -0.5f}));
    EXPECT_EQ(Constant("znConst2"),
              (std::vector<float>{-2.5239851e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f}));
    EXPECT_EQ(Constant("znConst3"), (std::vector<float>{0.15915494f, 0.25f, 0.001f, 0.0f}));
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{0, 0, 0, 0}));
    const float phase = ZnClusterAdvanceWave(zones, 0.25f, 2.0f);
    EXPECT_EQ(phase, 0.5f);
    // The phase, 0.25 x 2 = 0.5, arrives in the fourth component. The next advance adds 6, and 6.5
    // wraps to about 0.217 before it is sent.
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{16.0f, 0.2f, 0.0f, 0.5f}));
    ZnClusterAdvanceWave(zones, 3.0f, 2.0f);
    EXPECT_EQ(Constant("znAfs")[3], float(std::fmod(6.5, 6.2831854820251465)));
    ZnDestroy(zones);
}

}  // namespace
