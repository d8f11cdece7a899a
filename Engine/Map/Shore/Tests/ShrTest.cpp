// The shore on the recording graphics back end: chunk import, the cell window around the camera,
// the pass material's one validation, waves, light, texture sizes and the strips' geometry.
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Shore/ShrInt.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/ShrChunkWriter.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Testing::Bytes;
using Testing::ShrChainFixture;
using Testing::ShrChunkWriter;

constexpr float CELL = 3072.0f;
const std::string TEXTURE_MISSING_LOG = "Could not get texture dimensions for shore texture.";

// The map's level-4 visibility list, scripted: one word per chunk row, all visible at first.
struct VisLayers : CMapLayers {
    std::vector<uint32_t> words = std::vector<uint32_t>(25, 0xffffffffu);
    VisLayers() { MapSetLayers(this); }
    ~VisLayers() override { MapSetLayers(nullptr); }
    const uint32_t* MapGetVisList(uint32_t, uint32_t, const uint32_t** end) override {
        *end = words.data() + words.size();
        return words.data();
    }
};

// A map of 20 x 20 cells with its x0, y0 corner at the origin.
const Rect MAP20 = {0, 0, 20 * CELL, 20 * CELL};

Vec3 CellCentre(int32_t x, int32_t y) {
    return {(float(x) + 0.5f) * CELL, (float(y) + 0.5f) * CELL, -100.0f};
}

class ShrTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(m_rec.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        m_texture = Texture("surf.tga", 64, 224);
        m_rec.Clear();
    }
    void TearDown() override {
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    // A TGA picture of that size in the test folder; its path as a name of the chunk's list.
    std::u16string Texture(const std::string& name, uint32_t width, uint32_t height) {
        Testing::CByteBuilder b = Testing::TgaHeader(2, width, height, 32, 0x28);
        for (uint32_t i = 0; i < width * height; ++i)
            b.Le32(0xFFFFFFFFu);
        const std::string path = m_dir.File(name);
        Testing::WriteFileBytes(path, b.Get());
        return Testing::Wide(path);
    }
    // The chunk's name list over the given names (each terminated, then an empty name).
    static std::u16string Names(const std::vector<std::u16string>& names) {
        std::u16string list;
        for (const std::u16string& n : names)
            list += n + u'\0';
        return list + u'\0';
    }
    // Loads from exactly sized copies, so that a read past either end is caught.
    CShore* Load(const Bytes& chunk, const std::u16string* names, const Rect& rect = MAP20) {
        std::unique_ptr<uint8_t[]> data(new uint8_t[chunk.size() + 1]);
        if (!chunk.empty())
            memcpy(data.get(), chunk.data(), chunk.size());
        std::unique_ptr<char16_t[]> list;
        if (names) {
            list.reset(new char16_t[names->size()]);
            memcpy(list.get(), names->data(), names->size() * 2);
        }
        return ShrLoad(rect, uint32_t(chunk.size()), data.get(), list.get(),
                       names ? uint32_t(names->size()) : 0);
    }
    CShore* LoadChains(std::vector<ShrChainFixture> chains, const Rect& rect = MAP20) {
        ShrChunkWriter w;
        w.chains = std::move(chains);
        const std::u16string names = Names({m_texture});
        return Load(w.Save(), &names, rect);
    }

    Testing::FakeClock m_clock;
    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    Testing::GrRecorder m_rec{GR_INTERFACE_DX9};
    VisLayers m_vis;
    HGrDevice m_device = nullptr;
    std::u16string m_texture;
};

// A chain through the centre of every cell of a w x h map, row by row: every cell builds one strip.
ShrChainFixture Serpentine(int32_t w, int32_t h) {
    ShrChainFixture c;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = y % 2 ? w - 1 - i : i;
            c.points.push_back({(float(x) + 0.5f) * CELL, (float(y) + 0.5f) * CELL});
        }
    return c;
}

// The model of every built cell of the window, by map cell.
std::map<std::pair<int32_t, int32_t>, HGrModel> Models(CShore* shore) {
    std::map<std::pair<int32_t, int32_t>, HGrModel> out;
    const ShrIntRect& a = shore->map.m_grid.active;
    for (int32_t y = a.y0; y < a.y1; ++y)
        for (int32_t x = a.x0; x < a.x1; ++x)
            out[{x, y}] = ShrMapSlot(&shore->map, x, y)->model;
    return out;
}

// Slots of the whole grid that hold a model: a freed cell leaves none behind in any slot.
uint32_t BuiltSlots(CShore* shore) {
    uint32_t count = 0;
    for (const ShrCell& cell : shore->map.m_grid.cells)
        count += cell.model != nullptr;
    return count;
}

// The handle table back at a count: texture file reads the cells started hold a handle of their own
// until the read completes, so wait for them, bounded.
bool HandlesReturnTo(uint32_t count) {
    for (int i = 0; i < 500 && HandleGetAllocCount() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return HandleGetAllocCount() == count;
}

void ExpectWindow(CShore* shore, ShrIntRect expected) {
    const ShrIntRect& a = shore->map.m_grid.active;
    EXPECT_EQ(a.x0, expected.x0);
    EXPECT_EQ(a.y0, expected.y0);
    EXPECT_EQ(a.x1, expected.x1);
    EXPECT_EQ(a.y1, expected.y1);
}

// ---- Chunk import ----

TEST_F(ShrTest, ChunkFieldsLoadAndBadChunksFailWhole) {
    ShrChainFixture chain;
    chain.flags = 0xFFFFFFFEu | 1u;
    chain.height = 7.5f;
    chain.opacity = 0.0f;
    chain.waveRate = 0.25f;
    chain.points = {{10, 40}, {-5, 20}, {30, 25}};
    ShrChainFixture second;
    second.flags = 2;  // other bits than bit 0 are ignored
    second.opacity = 1.0f;
    second.points = {{0, 0}, {1, 1}};
    ShrChunkWriter w;
    w.chains = {chain, second};
    const std::u16string names = Names({u"a.dds", u"b.dds"});
    w.chains[1].texture = 1;
    CShore* shore = Load(w.Save(), &names);
    ASSERT_NE(shore, nullptr);
    ASSERT_EQ(shore->chains.Count(), 2u);
    const ShrChain* c = shore->chains[0];
    EXPECT_EQ(c->loop, 1u);
    EXPECT_EQ(c->height, 7.5f);
    EXPECT_EQ(c->opacity, 0.0f);
    EXPECT_EQ(c->waveRate, 0.25f);
    EXPECT_EQ(c->points.Count(), 3u);
    EXPECT_EQ(c->bounds.x0, -5.0f);
    EXPECT_EQ(c->bounds.y0, 20.0f);
    EXPECT_EQ(c->bounds.x1, 30.0f);
    EXPECT_EQ(c->bounds.y1, 40.0f);
    EXPECT_EQ(std::u16string(c->m_texture), u"a.dds");
    EXPECT_EQ(shore->chains[1]->loop, 0u);
    EXPECT_EQ(shore->chains[1]->opacity, 1.0f);
    EXPECT_EQ(std::u16string(shore->chains[1]->m_texture), u"b.dds");
    ShrDestroy(shore);
    ShrDestroy(nullptr);

    // An empty shore, with or without names.
    ShrChunkWriter empty;
    CShore* none = Load(empty.Save(), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->chains.Count(), 0u);
    ShrDestroy(none);

    struct Case {
        const char* what;
        std::function<void(ShrChunkWriter&)> change;
    };
    ShrChunkWriter good;
    good.chains = {second};
    const Case cases[] = {
        {"signature", [](ShrChunkWriter& w) { w.signature = 0x53484F53; }},
        {"version 2", [](ShrChunkWriter& w) { w.version = 2; }},
        {"version 4", [](ShrChunkWriter& w) { w.version = 4; }},
        {"opacity 1.0001", [](ShrChunkWriter& w) { w.chains[0].opacity = 1.0001f; }},
        {"opacity below 0", [](ShrChunkWriter& w) { w.chains[0].opacity = -0.0001f; }},
        {"opacity NaN", [](ShrChunkWriter& w) { w.chains[0].opacity = std::nanf(""); }},
        {"height infinite", [](ShrChunkWriter& w) { w.chains[0].height = INFINITY; }},
        {"point NaN", [](ShrChunkWriter& w) { w.chains[0].points[1][0] = std::nanf(""); }},
        {"height far off every map", [](ShrChunkWriter& w) { w.chains[0].height = -1.1e6f; }},
        {"point near the float limit", [](ShrChunkWriter& w) { w.chains[0].points[0][1] = 3.2e36f; }},
        {"point far off every map", [](ShrChunkWriter& w) { w.chains[0].points[1][0] = 1.5e29f; }},
        {"one point", [](ShrChunkWriter& w) { w.chains[0].points.resize(1); }},
        {"no points", [](ShrChunkWriter& w) { w.chains[0].points.clear(); }},
        {"texture past the names", [](ShrChunkWriter& w) { w.chains[0].texture = 2; }},
        // 8 x 0x20000000 is 2^32: in 32 bits it would wrap to no bytes at all.
        {"points counted in 64 bits", [](ShrChunkWriter& w) { w.chains[0].pointCount = 0x20000000u; }},
        {"point count past the chunk", [](ShrChunkWriter& w) { w.chains[0].pointCount = 3; }},
        {"chains past the chunk", [](ShrChunkWriter& w) { w.chainCount = 0xFFFFFFFFu; }},
        {"no end", [](ShrChunkWriter& w) { w.writeEnd = false; }},
        {"wrong end tag", [](ShrChunkWriter& w) { w.endTag = 254; }},
    };
    const std::u16string two = Names({u"a.dds", u"b.dds"});
    for (const Case& c : cases) {
        ShrChunkWriter bad = good;
        c.change(bad);
        EXPECT_EQ(Load(bad.Save(), &two), nullptr) << c.what;
    }
    // The end's byte count must not reach past the chunk.
    Bytes longEnd = good.Save();
    longEnd[longEnd.size() - 4] = 1;
    EXPECT_EQ(Load(longEnd, &two), nullptr);
    // A chain and no name list at all.
    EXPECT_EQ(Load(good.Save(), nullptr), nullptr);
    // Every prefix of a good chunk fails without reading past it.
    const Bytes whole = good.Save();
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + n), &two), nullptr) << n << " bytes";
    // A name list without its end.
    const std::u16string unterminated = u"a.dds";
    EXPECT_EQ(Load(good.Save(), &unterminated), nullptr);
}

// ---- Cell window ----

TEST_F(ShrTest, WindowStepsFreeAndBuildOneColumnAndJumpsRebuildAll) {
    CShore* shore = LoadChains({Serpentine(20, 20)});
    ASSERT_NE(shore, nullptr);
    const uint32_t handles = HandleGetAllocCount();

    ShrUpdate(shore, 0, 0, CellCentre(10, 10));
    ExpectWindow(shore, {5, 5, 15, 15});
    auto before = Models(shore);
    EXPECT_EQ(before.size(), 100u);
    for (const auto& [cell, model] : before)
        EXPECT_NE(model, nullptr) << cell.first << "," << cell.second;
    EXPECT_EQ(BuiltSlots(shore), 100u);

    // Within the cell: nothing changes.
    Vec3 near = CellCentre(10, 10);
    near.x += 1000;
    ShrUpdate(shore, 0, 0, near);
    EXPECT_EQ(Models(shore), before);

    // One cell along x, then along y, then back diagonally: kept cells keep their very records in the
    // slots of their map cells, ten (or nineteen) cells are new.
    const struct {
        int32_t x, y;
        ShrIntRect window;
        size_t fresh;
    } steps[] = {{11, 10, {6, 5, 16, 15}, 10}, {11, 11, {6, 6, 16, 16}, 10}, {10, 10, {5, 5, 15, 15}, 19}};
    for (const auto& s : steps) {
        ShrUpdate(shore, 0, 0, CellCentre(s.x, s.y));
        ExpectWindow(shore, s.window);
        const auto after = Models(shore);
        size_t fresh = 0;
        for (const auto& [cell, model] : after) {
            ASSERT_NE(model, nullptr);
            const auto old = before.find(cell);
            if (old == before.end())
                ++fresh;
            else
                EXPECT_EQ(model, old->second) << cell.first << "," << cell.second;
        }
        EXPECT_EQ(fresh, s.fresh);
        EXPECT_EQ(BuiltSlots(shore), 100u);
        before = after;
    }

    // A jump: every cell rebuilt; at the corner the window is clamped to the map.
    ShrUpdate(shore, 0, 0, CellCentre(1, 2));
    ExpectWindow(shore, {0, 0, 6, 7});
    EXPECT_EQ(BuiltSlots(shore), 42u);
    // A camera far outside the map is clamped to its edge.
    ShrUpdate(shore, 0, 0, Vec3{1e9f, -1e9f, 0});
    ExpectWindow(shore, {15, 0, 20, 5});
    EXPECT_EQ(BuiltSlots(shore), 25u);

    ShrDestroy(shore);
    EXPECT_TRUE(HandlesReturnTo(handles));
}

TEST_F(ShrTest, NarrowMapHasANarrowWindowAndTheFirstUpdateAlwaysBuilds) {
    const Rect narrow = {-CELL, 0, 2 * CELL, 20 * CELL};  // 3 cells wide
    CShore* shore = ShrCreate(narrow);
    // The camera starts outside the map, so that any first position builds.
    EXPECT_LT(shore->map.camera.x, narrow.x0);
    ShrUpdate(shore, 0, 0, Vec3{narrow.x0, narrow.y0, 0});
    ExpectWindow(shore, {0, 0, 3, 5});
    ShrDestroy(shore);
}

// A coast along an axis has no extent across it; it is still built, in the cell whose half-open
// interval holds it.
TEST_F(ShrTest, ChainsAlongAnAxisAreBuiltInTheCellHoldingThem) {
    ShrChainFixture alongX;
    alongX.points = {{100, CELL}, {2000, CELL}};  // on the border between rows 0 and 1
    ShrChainFixture alongY;
    alongY.points = {{3 * CELL + 500, 100}, {3 * CELL + 500, 2500}};
    CShore* shore = LoadChains({alongX, alongY});
    ShrUpdate(shore, 0, 0, CellCentre(1, 1));
    EXPECT_EQ(ShrMapSlot(&shore->map, 0, 0)->model, nullptr);
    EXPECT_NE(ShrMapSlot(&shore->map, 0, 1)->model, nullptr);
    EXPECT_NE(ShrMapSlot(&shore->map, 3, 0)->model, nullptr);
    EXPECT_EQ(ShrMapSlot(&shore->map, 3, 0)->count, 1u);
    ShrDestroy(shore);
}

// ---- Materials ----

TEST_F(ShrTest, PassMaterialIsValidatedOnceAndARefusalLeavesTheLayerMaterial) {
    for (bool refuse : {false, true}) {
        m_rec.Clear();
        m_rec.failTypes.clear();
        if (refuse)
            m_rec.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        ShrChainFixture twice = Serpentine(4, 4);
        CShore* shore = LoadChains({twice, twice}, Rect{0, 0, 4 * CELL, 4 * CELL});
        EXPECT_EQ(shore->map.materialFlags, SHR_MATERIAL_UNTESTED);
        ShrUpdate(shore, 0.1f, 0, CellCentre(0, 0));
        EXPECT_EQ(m_rec.OfType(DDI_CMD_VALIDATE_MATERIAL).size(), 1u) << refuse;
        EXPECT_EQ(shore->map.materialFlags, refuse ? 0u : SHR_MATERIAL_PASSES);
        // Two strips in a cell: submodels 0 and 1, each on its own texture transform.
        ShrCell* cell = ShrMapSlot(&shore->map, 1, 1);
        ASSERT_EQ(cell->count, 2u);
        GrMatrix m;
        EXPECT_TRUE(Testing::GrModelTextureTransformForTest(cell->model, 1, &m));
        // The texture's stage follows the texture transform of its submodel's index; the pass
        // material has two stages before its terminator, the layer material one.
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t stageCount[1] = {8};
            GrMaterialStage stages[8];
            uint32_t passFlags = 0, targets = 0;
            bool last = false;
            ASSERT_TRUE(IGrMaterialGetPass(Testing::GrSubmodelShaderIdForTest(cell->model, i), 0, stageCount,
                                           stages, &passFlags, &targets, &last));
            EXPECT_EQ(stages[0].texTransform, int32_t(i));
            EXPECT_EQ(stageCount[0], refuse ? 2u : 3u) << refuse;
        }
        ShrDestroy(shore);
    }
}

// ---- Waves and light ----

TEST_F(ShrTest, WavesRunHalfAPhaseApartAndStandStillWithoutARate) {
    ShrChainFixture still;
    still.points = {{100, 100}, {500, 100}};
    ShrChainFixture moving = still;
    moving.waveRate = 1.0f;
    CShore* shore = LoadChains({still, moving});
    ShrSetLight(shore, Vec3{0, 0, 1}, std::array<uint8_t, 3>{255, 255, 0}.data(), 1.0f,
                std::array<uint8_t, 3>{0, 0, 0}.data(), 0.0f);
    ShrUpdate(shore, 0.25f, 2.0f, CellCentre(0, 0));
    ShrCell* cell = ShrMapSlot(&shore->map, 0, 0);
    ASSERT_EQ(cell->count, 2u);
    EXPECT_EQ(cell->waveScales[0], 0.0f);
    EXPECT_EQ(cell->waveScales[1], 1.0f);

    struct Expect {
        HGrModel model;
        uint32_t submodel;
        uint32_t alpha;
        float u, v;
    };
    // Rate 0: phase 0.5 on both, alpha 0.9. Rate 1 at 0.25 s: phase 0.25 (alpha 0.5 + 0.4 x 0.5^8,
    // wave sin(pi/4)) and, half a wave later, 0.75 (alpha 0.9 cos(pi/4), wave cos(pi/8)).
    const Expect expect[] = {
        {cell->model, 0, 229, 0.0f, 0.0625f},
        {cell->modelDup, 0, 229, -0.65f, 0.0625f},
        {cell->model, 1, 127, 0.0f, 0.70710678f * 1.0625f - 1.0f},
        {cell->modelDup, 1, 162, -0.65f, 0.92387953f * 1.0625f - 1.0f},
    };
    for (const Expect& e : expect) {
        EXPECT_EQ(Testing::GrSubmodelColorForTest(e.model, e.submodel), (e.alpha << 24) | 0x00FFFFu)
            << e.submodel;
        GrMatrix m;
        ASSERT_TRUE(Testing::GrModelTextureTransformForTest(e.model, e.submodel, &m));
        EXPECT_NEAR(m.m[0][3], e.u, 1e-5f);
        EXPECT_NEAR(m.m[1][3], e.v, 1e-5f);
    }
    // Water above 0 leaves the strips where they are; below 0 lowers them by the level.
    for (const auto& [level, z] : {std::pair{2.0f, 0.0f}, std::pair{-3.0f, -3.0f}}) {
        ShrUpdate(shore, 0.0f, level, CellCentre(0, 0));
        for (HGrModel model : {cell->model, cell->modelDup}) {
            GrModelGetTransform(model, 0);
            EXPECT_EQ(GrTransformGet(GR_TRANSFORM_WORLD)->m[2][3], z) << level;
        }
    }
    ShrDestroy(shore);
}

TEST_F(ShrTest, LightIsDiffuseTimesSunHeightPlusAmbientClampedToBytes) {
    CShore* shore = ShrCreate(MAP20);
    EXPECT_EQ(shore->map.color[0], 255);  // white until lit
    // Channels blue, green, red.
    const uint8_t diffuse[3] = {255, 0, 0};
    const uint8_t ambient[3] = {0, 0, 255};
    ShrSetLight(shore, Vec3{0, 0, 1.0f}, diffuse, 0.5f, ambient, 0.5f);
    EXPECT_EQ(shore->map.color[0], 127);  // floor(0.5 x 255)
    EXPECT_EQ(shore->map.color[1], 0);
    EXPECT_EQ(shore->map.color[2], 127);
    ShrSetLight(shore, Vec3{0, 0, 1.0f}, diffuse, 3.0f, ambient, 0.0f);
    EXPECT_EQ(shore->map.color[0], 255);  // past 1: clamped
    // A sun below the horizon with weak ambient light gives negative values: 0.
    const uint8_t bright[3] = {255, 255, 0};
    const uint8_t weak[3] = {0, 25, 255};
    ShrSetLight(shore, Vec3{0, 0, -1.0f}, bright, 1.0f, weak, 0.1f);
    EXPECT_EQ(shore->map.color[0], 0);
    EXPECT_EQ(shore->map.color[1], 0);
    EXPECT_EQ(shore->map.color[2], 25);
    ShrDestroy(shore);
}

// ---- Texture size ----

TEST_F(ShrTest, TextureSizeComesFromTheHeaderOrFallsBackOnceWithALog) {
    ShrChain* chain = ShrChainCreate(std::array<Vec2, 2>{Vec2{0, 0}, Vec2{1, 1}}.data(), 2, 0, 0, 1, 0);
    ShrChainSetTexture(chain, m_texture.c_str());
    ShrTexDims dims = ShrChainGetTexDims(chain);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 224u);

    m_dir.Write("garbage.dds", "not a picture");
    for (const std::u16string& name :
         {Testing::Wide(m_dir.File("absent.tga")), Testing::Wide(m_dir.File("garbage.dds"))}) {
        ShrChainSetTexture(chain, name.c_str());
        EXPECT_EQ(chain->m_texDims.x, 0u);  // a new name is asked again
        m_log.Clear();
        for (int i = 0; i < 2; ++i) {
            dims = ShrChainGetTexDims(chain);
            EXPECT_EQ(dims.x, 128u);
            EXPECT_EQ(dims.y, 128u);
        }
        EXPECT_EQ(m_log.Count(2), 1u);
        EXPECT_TRUE(m_log.Contains(TEXTURE_MISSING_LOG));
    }
    ShrChainDestroy(chain);
}

// ---- Collection ----

TEST_F(ShrTest, ModelsOfVisibleCellsAreCollectedAfterTheCallersOwn) {
    CShore* shore = LoadChains({Serpentine(20, 20)});
    TArray<HGrModel> list;
    list.Add(nullptr);
    EXPECT_EQ(ShrGetModels(shore, &list), 0u);  // nothing built yet
    ShrUpdate(shore, 0, 0, CellCentre(10, 10));
    EXPECT_EQ(ShrGetModels(shore, &list), 200u);
    EXPECT_EQ(list.Count(), 201u);
    EXPECT_EQ(list[0], nullptr);
    // Only cell (12, 11): chunk rows count from the map's top edge, so its row is 8 and the camera's
    // 9: visibility row 12 + 8 - 9, bit 12 + 12 - 10.
    std::fill(m_vis.words.begin(), m_vis.words.end(), 0u);
    m_vis.words[11] = 1u << 14;
    list.Clear();
    EXPECT_EQ(ShrGetModels(shore, &list), 2u);
    const ShrCell* cell = ShrMapSlot(&shore->map, 12, 11);
    EXPECT_EQ(list[0], cell->model);
    EXPECT_EQ(list[1], cell->modelDup);
    ShrDestroy(shore);
}

TEST_F(ShrTest, EveryHandleIsClosedAfterDestroy) {
    const uint32_t handles = HandleGetAllocCount();
    CShore* shore = LoadChains({Serpentine(6, 6), Serpentine(6, 6)}, Rect{0, 0, 6 * CELL, 6 * CELL});
    for (int32_t step = 0; step < 6; ++step) {
        ShrUpdate(shore, 0.05f, -1.0f, CellCentre(step, 5 - step));
        TArray<HGrModel> list;
        ShrGetModels(shore, &list);
        EXPECT_GT(list.Count(), 0u);
    }
    ShrDestroy(shore);
    EXPECT_TRUE(HandlesReturnTo(handles));
}

// ---- Through the map's chunk table ----

TEST_F(ShrTest, AMapFileHandsItsShoreChunkAndNamesToTheShore) {
    const std::u16string name = u"maps\\shore.map";
    ShrChainFixture chain;
    chain.points = {{-2000, -1000}, {-1000, -1000}};
    ShrChunkWriter shore;
    shore.chains = {chain};
    Testing::MapWriter w;
    w.Data(0, 2, Testing::MapHeaderChunk()).Data(12, 2, Testing::MapParamsChunk({}, name));
    w.Data(16, 2, shore.Save()).Dependencies(16, 2, {m_texture});
    MsProgress progress;
    Bytes file = w.Save(3);
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, uint32_t(file.size()), file.data(), &progress);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->shore, nullptr);
    ASSERT_EQ(map->shore->chains.Count(), 1u);
    EXPECT_EQ(std::u16string(map->shore->chains[0]->m_texture), m_texture);
    ShrUpdate(map->shore, 0.1f, 0.0f, Vec3{-1500, -1000, 0});
    ExpectWindow(map->shore, {0, 0, 2, 2});
    EXPECT_NE(ShrMapSlot(&map->shore->map, 0, 0)->model, nullptr);
    MapDataFree(map);

    // A broken shore chunk fails the map.
    shore.version = 2;
    w.Data(16, 2, shore.Save());
    file = w.Save(3);
    EXPECT_EQ(MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, uint32_t(file.size()), file.data(), &progress),
              nullptr);
}

// ---- Strips ----

ShrChain* Chain(std::vector<Vec2> points, uint32_t loop, float opacity = 1.0f, float height = 5.0f) {
    return ShrChainCreate(points.data(), uint32_t(points.size()), height, loop, opacity, 0);
}

uint32_t Alpha(const ShrVertex& v) {
    return v.color >> 24;
}

TEST(ShrStripTest, OpenAndLoopStripsHaveTheirCountsColoursAndIndexOrder) {
    const Rect cell = {0, 0, CELL, CELL};
    const ShrTexDims square = {112, 112};  // 96 units wide; u grows 1 per 96 units
    ShrStrip s;

    ShrChain* open = Chain({{100, 100}, {292, 100}}, 0);
    ASSERT_TRUE(ShrBuildStripData(cell, *open, square, &s));
    ASSERT_EQ(s.vertexCount, 4u);
    ASSERT_EQ(s.indexCount, 6u);
    EXPECT_EQ(std::vector<uint16_t>(s.indices, s.indices + 6), (std::vector<uint16_t>{0, 3, 1, 0, 2, 3}));
    // Outer vertices one strip width along the left normal (0, 1), half the inner height.
    EXPECT_FLOAT_EQ(s.vertices[0].x, 100.0f);
    EXPECT_FLOAT_EQ(s.vertices[0].y, 196.0f);
    EXPECT_FLOAT_EQ(s.vertices[0].z, 2.0f);
    EXPECT_FLOAT_EQ(s.vertices[1].z, 4.0f);
    EXPECT_EQ(s.vertices[0].v, 1.0f);
    EXPECT_EQ(s.vertices[1].v, 0.0f);
    EXPECT_NEAR(s.vertices[3].u, 2.0f, 0.02f);  // 192 units through the table square root
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Alpha(s.vertices[i]), 0u) << i;  // both ends of an open chain are clear
    EXPECT_EQ(s.vertices[1].color & 0xFFFFFF, 0xFFFFFFu);
    ShrStripFree(&s);
    ShrChainDestroy(open);

    ShrChain* loop = Chain({{1000, 1000}, {1100, 1000}, {1000, 1100}}, 1, 0.5f);
    ASSERT_TRUE(ShrBuildStripData(cell, *loop, square, &s));
    ASSERT_EQ(s.vertexCount, 8u);
    ASSERT_EQ(s.indexCount, 18u);
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(s.indices[i], (std::vector<uint16_t>{0, 3, 1, 0, 2, 3})[i % 6] + 2 * (i / 6)) << i;
    for (uint32_t i = 1; i < 8; i += 2)
        EXPECT_EQ(Alpha(s.vertices[i]), 127u) << i;  // floor(0.5 x 255)
    // The closing pair repeats the first point.
    EXPECT_EQ(s.vertices[7].x, s.vertices[1].x);
    EXPECT_EQ(s.vertices[7].y, s.vertices[1].y);
    ShrStripFree(&s);
    ShrChainDestroy(loop);

    ShrChain* away = Chain({{CELL + 1, 0}, {CELL + 50, 0}}, 0);
    EXPECT_FALSE(ShrBuildStripData(cell, *away, square, &s));
    EXPECT_EQ(s.vertices, nullptr);
    ShrChainDestroy(away);
}

TEST(ShrStripTest, NormalsWeighSegmentsByLengthOverTheirHalfWidth) {
    // Open: at the ends only the segments that exist; loops under 8 points take one segment a side.
    const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Vec2 n = ShrChainNormal(square.data(), 4, 0, 0);
    EXPECT_FLOAT_EQ(n.x, -0.70710677f);  // (0, 10) + (-10, 0)
    EXPECT_FLOAT_EQ(n.y, 0.70710677f);
    n = ShrChainNormal(square.data(), 4, 1, 0);  // (10, 0) from 3 -> 0, (0, 10) from 0 -> 1
    EXPECT_FLOAT_EQ(n.x, 0.70710677f);
    EXPECT_FLOAT_EQ(n.y, 0.70710677f);
    // A longer segment weighs more.
    const std::vector<Vec2> bent = {{0, 0}, {30, 0}, {30, 10}};
    n = ShrChainNormal(bent.data(), 3, 0, 1);
    EXPECT_FLOAT_EQ(n.x, -10.0f / std::sqrt(1000.0f));
    EXPECT_FLOAT_EQ(n.y, 30.0f / std::sqrt(1000.0f));
    // A chain doubling back on itself sums to zero and stays zero.
    const std::vector<Vec2> back = {{0, 0}, {10, 0}, {0, 0}};
    n = ShrChainNormal(back.data(), 3, 0, 1);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
}

TEST(ShrStripTest, ChainsAreCutAtCellBordersAndUContinuesOverTheCellsOwnSegments) {
    const Rect cell = {0, 0, CELL, CELL};
    ShrChain* chain = Chain({{100, 100}, {3100, 100}, {1000, 200}, {1096, 200}}, 0);
    ShrStrip s;
    ASSERT_TRUE(ShrBuildStripData(cell, *chain, {112, 112}, &s));
    // Segment 0 with a closing pair at its end outside, segment 1 elsewhere, segment 2 with the last pair.
    ASSERT_EQ(s.vertexCount, 8u);
    ASSERT_EQ(s.indexCount, 12u);
    // Inner vertices (the odd ones) keep their places whatever the outer edge does.
    EXPECT_EQ(s.vertices[3].x, 3100.0f);
    EXPECT_EQ(s.vertices[5].x, 1000.0f);
    EXPECT_EQ(s.vertices[5].u, s.vertices[3].u);  // the segment in the other cell adds nothing
    EXPECT_NEAR(s.vertices[5].u, 31.25f, 0.2f);
    EXPECT_NEAR(s.vertices[7].u - s.vertices[5].u, 1.0f, 0.01f);
    EXPECT_EQ(Alpha(s.vertices[3]), 255u);  // the cut is not an end of the chain
    EXPECT_EQ(Alpha(s.vertices[7]), 0u);
    ShrStripFree(&s);
    ShrChainDestroy(chain);
}

// A tight loop whose outer edge crosses over: quad by quad, the outer vertices of a triangle
// facing the wrong way trade places, and a later quad sees the earlier exchange.
TEST(ShrStripTest, FoldedOuterEdgesAreRepairedInQuadOrder) {
    ShrChain* loop = Chain({{1000, 1000}, {1010, 1000}, {1000, 1010}}, 1);
    ShrStrip s;
    ASSERT_TRUE(ShrBuildStripData({0, 0, CELL, CELL}, *loop, {112, 112}, &s));
    ASSERT_EQ(s.vertexCount, 8u);
    const float d = 96.0f * 0.70710678f;
    const struct {
        uint32_t vertex;
        float x, y;
    } expect[] = {{0, 914, 1000}, {2, 1000 + d, 1000 + d}, {4, 1000 + d, 1000 + d}, {6, 1000, 914}};
    for (const auto& e : expect) {
        EXPECT_NEAR(s.vertices[e.vertex].x, e.x, 0.01f) << e.vertex;
        EXPECT_NEAR(s.vertices[e.vertex].y, e.y, 0.01f) << e.vertex;
    }
    ShrStripFree(&s);
    ShrChainDestroy(loop);
}

TEST(ShrStripTest, StripsPastSixteenBitIndicesAreNotBuilt) {
    Testing::LogCapture log;
    const Rect cell = {0, 0, CELL, CELL};
    for (const auto& [points, built] : {std::pair{32768u, true}, std::pair{32769u, false}}) {
        std::vector<Vec2> line;
        for (uint32_t i = 0; i < points; ++i)
            line.push_back({10.0f + 0.05f * float(i), 500.0f});
        ShrChain* chain = Chain(line, 0);
        ShrStrip s;
        log.Clear();
        EXPECT_EQ(ShrBuildStripData(cell, *chain, {112, 112}, &s), built) << points;
        if (built) {
            EXPECT_EQ(s.vertexCount, 65536u);
        }
        EXPECT_EQ(log.Count(2), built ? 0u : 1u);
        ShrStripFree(&s);
        ShrChainDestroy(chain);
    }
}

}  // namespace
