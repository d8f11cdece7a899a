#include "Engine/Map/Props/Tests/PropsFixture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/Model.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>

using namespace PropsTesting;
using Testing::Bytes;
using Testing::PropsChunkWriter;

namespace {

// The top of the map rectangle: rows of cells count down from here.
constexpr float TOP = 24576.0f;

// The bit column (or row) of partition cell c in a level-3 list around the camera's chunk.
uint32_t BitOf(uint32_t c, uint32_t chunk) {
    return ((c >> 1) - chunk + 12) * 2 + (c & 1);
}

// The centre of partition cell (c, r).
Testing::PropsBloatedProp InCell(uint32_t c, uint32_t r, uint8_t flags = 0) {
    return Prop(float(c) * 1536 + 768, TOP - float(r) * 1536 - 768, flags);
}

const std::u16string s_visNames = Names({u"tree.mdl", u"rock.mdl", u"moss.dds"});

std::vector<uint32_t> Indices(const TArray<PropsProp*>& list) {
    std::vector<uint32_t> out;
    for (const PropsProp* p : list)
        out.push_back(p->index);
    return out;
}

struct PropsVisTest : ::testing::Test {
    ModelRecorder models;
    CProps* props = nullptr;
    const Vec3 eye = {768, TOP - 768, -100};

    void Load(const PropsChunkWriter& w) {
        props = Import(w.SaveBloated(), s_visNames);
        ASSERT_NE(props, nullptr);
    }
    void TearDown() override {
        if (props)
            PropsDestroy(props);
    }
    void Collect(uint32_t frame, float elapsed = 0.1f, TArray<HGrModel>* extra = nullptr) {
        TArray<HGrModel> list;
        PropsCollectModels(props, 0, elapsed, frame, &list, extra);
    }
    void SeeAll() {
        models.AllVisible(0);
        models.AllVisible(1);
        PropsUpdateView(props, eye, Vec3{eye.x + 2000, eye.y, eye.z}, 1e6f);
    }
};

}  // namespace

TEST_F(PropsVisTest, ViewListsTakeTheCellsTheirVisibilityListMarksOncePerProp) {
    PropsChunkWriter w;
    w.props = {InCell(0, 0), InCell(2, 0), Prop(1536, TOP - 1536 - 768), Prop(20000, 1000, PROP_FLAG_ALWAYS),
               InCell(15, 15)};
    Load(w);
    // The camera's chunk is (0, 0); prop 2 straddles cells (0, 1) and (1, 1).
    models.SetVis(0, BitOf(0, 0), BitOf(0, 0));
    models.SetVis(0, BitOf(0, 0), BitOf(1, 0));
    models.SetVis(0, BitOf(1, 0), BitOf(1, 0));
    models.SetVis(1, BitOf(2, 0), BitOf(0, 0));
    models.SetVis(1, BitOf(0, 0), BitOf(0, 0));
    models.SetVis(0, BitOf(15, 0), BitOf(15, 0));
    for (int pass = 0; pass < 2; ++pass) {
        PropsUpdateView(props, eye, Vec3{eye.x, eye.y + 10, eye.z}, 1e6f);
        EXPECT_EQ(Indices(props->viewListA), (std::vector<uint32_t>{0, 2, 3})) << pass;
        EXPECT_EQ(Indices(props->viewListB), (std::vector<uint32_t>{0, 1, 3})) << pass;
    }
    // A short range narrows the window to one cell around the camera's.
    PropsUpdateView(props, eye, Vec3{eye.x, eye.y + 10, eye.z}, 1000);
    EXPECT_EQ(Indices(props->viewListB), (std::vector<uint32_t>{0, 3}));
    // Without visibility lists only the props seen always remain, wherever the camera is.
    models.vis[0].clear();
    models.vis[1].clear();
    PropsUpdateView(props, Vec3{-5e6f, 9e6f, 0}, Vec3{0, 0, 0}, 1e6f);
    EXPECT_EQ(Indices(props->viewListA), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Indices(props->viewListB), (std::vector<uint32_t>{3}));
}

TEST_F(PropsVisTest, ModelsAreBuiltOnFirstSightWithTheirSlotsFlagsAndFade) {
    PropsChunkWriter w;
    w.props = {InCell(0, 0, PROP_FLAG_MODEL_40 | PROP_FLAG_CUBE_MAP | PROP_FLAG_REFLECTION), InCell(1, 0),
               InCell(2, 0, PROP_FLAG_ALWAYS)};
    w.props[1].scale = 2.0f;
    w.keys = {{9, 1}};
    w.writeTextures = true;
    w.textures = {{0, 2}};
    Load(w);
    models.cube = reinterpret_cast<HGrTexture>(uintptr_t(0x400));
    models.geometryFlags = 0x40;
    PropsPlaySequence(props, 1, 33, 0);
    static uint32_t s_seen[3];
    PropsSetTextureCallback(props, 0, 5, [](HGrTexture t, uint32_t context, uint32_t second) {
        s_seen[0] = uint32_t(uintptr_t(t));
        s_seen[1] = context;
        s_seen[2] = second;
    });
    PropsSetColor(props, 1, PropColor{0.5f, 1, 0, 1, 1});
    SeeAll();
    TArray<HGrModel> list, extra;
    PropsCollectModels(props, 0, 0.1f, 1, &list, &extra);
    ASSERT_EQ(models.created.size(), 3u);
    EXPECT_EQ(models.created[0].name, "tree.mdl");
    EXPECT_EQ(models.created[0].flags, 0x40u);
    EXPECT_EQ(models.created[0].slotMask, 0x38u);  // texture file, cube map, reflection surface
    EXPECT_EQ(models.created[1].flags, 0u);
    EXPECT_EQ(models.created[1].slotMask, 0u);
    EXPECT_TRUE(models.Called("TextureFromFile moss.dds"));
    // The callback takes blit texture 2 after its reset; the colour goes to the other prop.
    EXPECT_EQ(s_seen[0], 0x102u);
    EXPECT_EQ(s_seen[1], 5u);
    EXPECT_EQ(s_seen[2], 1u);
    EXPECT_TRUE(models.Called("ResetBlitTexture 1 2"));
    EXPECT_TRUE(models.Called("AdjustColor 258 5"));
    EXPECT_TRUE(models.Called("PlaySequence 2 33"));
    // Infinite fade for the keyed prop and the one seen always.
    EXPECT_FALSE(models.Called("SetFadeDistance 1 1"));
    EXPECT_TRUE(models.Called("SetFadeDistance 2 1"));
    EXPECT_TRUE(models.Called("SetFadeDistance 3 1"));
    EXPECT_TRUE(models.Called("SetScale 2 200"));
    EXPECT_EQ(models.CountOf("SetScale"), 1u);
    EXPECT_EQ(models.CountOf("SetRenderGroup"), 3u);
    EXPECT_TRUE(models.Called("SetRenderGroup 1 3"));
    EXPECT_EQ(models.CountOf("SetDisplayMode"), 3u);
    EXPECT_TRUE(models.Called("SetDisplayMode 1 0"));
    // One cylinder read for the model file the three share.
    EXPECT_EQ(models.cylinderReads, 1u);
    EXPECT_EQ(props->propArray[0]->modelData->radius, 50.0f);
    EXPECT_EQ(props->propArray[0]->modelData->mdFlags, PROPS_MD_CYLINDER_READ | PROPS_MD_NEVER_FADE);
    EXPECT_EQ(list.Count(), 3u);
    ASSERT_EQ(extra.Count(), 1u);
    EXPECT_EQ(extra[0], reinterpret_cast<HGrModel>(uintptr_t(100)));
    EXPECT_EQ(Narrow(PropsGetName(props, 0)), "tree.mdl");
    EXPECT_EQ(PropsGetModel(props, 2), reinterpret_cast<HModel>(uintptr_t(3)));
    // The re-link uses the model's radius times the scale: 100 stays in the prop's cell.
    const uint8_t* cells = props->propArray[1]->cells.m_cellRect;
    EXPECT_EQ(cells[2] - cells[0], 1);

    // Without blit texture 2 the callback takes texture 1 and is told so.
    models.blitIds = {1};
    PropsSetTextureCallback(props, 0, 6, [](HGrTexture t, uint32_t, uint32_t second) {
        s_seen[0] = uint32_t(uintptr_t(t));
        s_seen[2] = second;
    });
    EXPECT_EQ(s_seen[0], 0x101u);
    EXPECT_EQ(s_seen[2], 0u);
    // A colour set on a prop with a callback is applied alone, and clearing the callback applies
    // nothing.
    models.calls.clear();
    PropsSetColor(props, 0, PropColor{0.3f, 1, 0, 1, 1});
    EXPECT_TRUE(models.Called("AdjustColor 257 3"));
    models.calls.clear();
    PropsSetTextureCallback(props, 0, 0, nullptr);
    EXPECT_EQ(models.CountOf("AdjustColor"), 0u);
    EXPECT_EQ(models.CountOf("ResetBlitTexture"), 0u);
    // A new reflection surface goes to the built flag-0x40 props.
    models.surface = reinterpret_cast<HGrTexture>(uintptr_t(0x6000));
    Collect(2);
    EXPECT_EQ(models.CountOf("SetBlitTexture"), 1u);
    EXPECT_TRUE(models.Called("SetBlitTexture 1 5"));
    // Altitudes ask the model for the layer after the path's.
    float altitude = 0;
    EXPECT_TRUE(PropsQueryAltitude(props, 1, 0, Vec3{0, 0, 0}, 10, &altitude));
    EXPECT_TRUE(models.Called("QueryAltitude 2 1"));
    EXPECT_EQ(altitude, -7.0f);
}

TEST_F(PropsVisTest, AnimationSpreadsTimeOverSevenPhasesAdvancingPerProp) {
    PropsChunkWriter w;
    for (uint32_t i = 0; i < 8; ++i)
        w.props.push_back(InCell(i, 0));
    Load(w);
    SeeAll();
    Collect(9, 1.0f);  // phase 9 mod 7 = 2
    const float expected[8] = {1.01f, 1.05f, 1.02f, 1.06f, 1.03f, 1.0f, 1.04f, 1.01f};
    ASSERT_EQ(models.animateDt.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(models.animateDt[i], expected[i]) << i;
    // The same frame again: no time passes, and every prop is still counted as animated.
    models.animateDt.clear();
    Collect(9, 1.0f);
    for (float dt : models.animateDt)
        EXPECT_EQ(dt, 0.0f);
    EXPECT_EQ(props->propArray[7]->visFrame, props->frameCounter);
    // The reflection pass: flags 2, the plain elapsed time once per frame.
    models.animateDt.clear();
    models.calls.clear();
    TArray<HGrModel> list;
    PropsCollectModels(props, 1, 0.5f, 10, &list, nullptr);
    PropsCollectModels(props, 1, 0.5f, 10, &list, nullptr);
    ASSERT_EQ(models.animateDt.size(), 16u);
    EXPECT_EQ(models.animateDt[0], 0.5f);
    EXPECT_EQ(models.animateDt[8], 0.0f);
    EXPECT_TRUE(models.Called("Animate 1 2"));
    EXPECT_EQ(list.Count(), 16u);
    EXPECT_EQ(models.CountOf("SetOpacity"), 0u);
}

TEST_F(PropsVisTest, DisplayModesGiveTheirValuesByFlag) {
    PropsChunkWriter w;
    w.props = {InCell(0, 0), InCell(1, 0, PROP_FLAG_NO_COLLISION), InCell(2, 0, PROP_FLAG_MARKER),
               InCell(3, 0, PROP_FLAG_NO_COLLISION | PROP_FLAG_MARKER)};
    Load(w);
    SeeAll();
    Collect(1);
    struct Case {
        uint32_t mode;
        uint32_t values[4];
        int overlay;  // -1: not set
    } cases[] = {{0, {2, 0, 2, 0}, -1}, {1, {1, 1, 0, 0}, -1},     {2, {3, 0, 0, 0}, -1},
                 {3, {9, 9, 9, 9}, -1}, {4, {10, 10, 10, 10}, -1}, {5, {0, 0, 0, 0}, 2},
                 {6, {0, 0, 0, 0}, 0},  {0, {2, 0, 2, 0}, -1}};
    for (const Case& c : cases) {
        models.calls.clear();
        PropsUpdateVisibility(props);
        ASSERT_EQ(PropsGetVisMode(props), c.mode);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(
                models.Called("SetDisplayMode " + std::to_string(i + 1) + " " + std::to_string(c.values[i])))
                << c.mode << " " << i;
            if (c.overlay >= 0) {
                EXPECT_TRUE(models.Called("SetOverlayMode " + std::to_string(i + 1) + " " +
                                          std::to_string(c.overlay)))
                    << c.mode;
            }
        }
        if (c.overlay < 0) {
            EXPECT_EQ(models.CountOf("SetOverlayMode"), 0u) << c.mode;
        }
    }
}

TEST_F(PropsVisTest, AnOccludingPropHoldsFadesToAFifthAndComesBack) {
    PropsChunkWriter w;
    w.props = {Prop(eye.x + 1000, eye.y)};
    Load(w);
    models.rayHit = true;
    SeeAll();
    struct Step {
        bool hit;
        float elapsed;
        float opacity, timer;
        int alpha;  // -1: opacity not sent
    } steps[] = {
        // A warm-up pass before the first frame (no time: -1) neither fades nor holds.
        {false, -1.0f, 1.0f, 1.5f, -1}, {true, -1.0f, 1.0f, 1.5f, -1},   {true, 0.5f, 1.0f, 1.0f, -1},
        {true, 0.5f, 1.0f, 0.5f, -1},   {true, 0.5f, 1.0f, 0.0f, -1},    {true, 0.4f, 0.2f, 0.0f, 51},
        {true, 0.5f, 0.2f, 0.0f, -1},   {false, 0.25f, 0.2f, 0.25f, -1}, {false, 0.25f, 0.2f, 0.5f, -1},
        {false, 0.2f, 1.0f, 1.5f, 255},
    };
    uint32_t frame = 1;
    for (const Step& s : steps) {
        models.rayHit = s.hit;
        models.calls.clear();
        Collect(frame++, s.elapsed);
        const PropsProp* p = props->propArray[0];
        EXPECT_NEAR(p->opacity, s.opacity, 1e-6f) << frame;
        EXPECT_NEAR(p->fadeTimer, s.timer, 1e-6f) << frame;
        EXPECT_EQ(models.CountOf("SetOpacity"), s.alpha < 0 ? 0u : 1u) << frame;
        if (s.alpha >= 0) {
            EXPECT_TRUE(models.Called("SetOpacity 1 " + std::to_string(s.alpha))) << frame;
        }
    }
}

TEST_F(PropsVisTest, PropsThatNeverFadeAreNotTested) {
    struct Case {
        const char* what;
        float top;
        uint32_t geometryFlags;
        bool disabled;
    } cases[] = {
        {"short", 36.0f, 0, false}, {"never fades", 100.0f, 0x40, false}, {"disabled", 100.0f, 0, true}};
    for (const Case& c : cases) {
        PropsChunkWriter w;
        w.props = {Prop(eye.x + 1000, eye.y)};
        Load(w);
        models.cylinder[1] = c.top;
        models.geometryFlags = c.geometryFlags;
        models.rayHit = true;
        models.calls.clear();
        PropsEnable(props, !c.disabled);
        SeeAll();
        for (uint32_t frame = 1; frame < 30; ++frame)
            Collect(frame, 0.5f);
        EXPECT_EQ(models.CountOf("TestRay"), 0u) << c.what;
        EXPECT_EQ(props->propArray[0]->opacity, 1.0f) << c.what;
        PropsDestroy(props);
        props = nullptr;
    }
}

TEST_F(PropsVisTest, SegmentTestsOnCylindersModelsAndTheViewList) {
    PropsChunkWriter w;
    w.props = {Prop(5000, 5000), Prop(6000, 5000)};
    w.props[0].position[2] = -10;
    Load(w);
    props->propArray[0]->modelData->radius = 50;
    props->propArray[0]->modelData->cylinderTop = 100;
    props->propArray[0]->modelData->cylinderBottom = 0;
    struct Case {
        const char* what;
        Vec3 start;
        float dist;
        bool hit;
        float out;
    } cases[] = {
        {"through the middle", {4500, 5000, -60}, 5000, true, 450},
        {"too short to count", {4500, 5000, -60}, 0.05f, false, 0.05f},
        {"above the top", {4500, 5000, -200}, 5000, false, 5000},
        {"below the bottom", {4500, 5000, 20}, 5000, false, 5000},
        {"beside it", {4500, 5100, -60}, 5000, false, 5000},
    };
    for (const Case& c : cases) {
        float dist = c.dist;
        EXPECT_EQ(PropsIntersectProp(props, 0, c.start, Vec3{1, 0, 0}, &dist), c.hit) << c.what;
        EXPECT_NEAR(dist, c.out, c.out * 0.01f) << c.what;
    }
    float dist = 100;
    EXPECT_ASSERT(PropsIntersectProp(props, 2, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist),
                  "propIndex < props->propArray.Count()");

    // The models' test needs this frame's graphics models.
    EXPECT_FALSE(PropsIntersectPropModels(props, 0, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist));
    models.AllVisible(0);
    models.AllVisible(1);
    PropsUpdateView(props, Vec3{5000, 5000, -100}, Vec3{5100, 5000, -100}, 1e6f);
    Collect(1);
    models.rayHit = true;
    dist = 100;
    EXPECT_TRUE(PropsIntersectPropModels(props, 1, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist));
    EXPECT_EQ(dist, 5.0f);
    models.vis[0].clear();
    PropsUpdateView(props, Vec3{5000, 5000, -100}, Vec3{5100, 5000, -100}, 1e6f);
    Collect(2);
    EXPECT_FALSE(PropsIntersectPropModels(props, 1, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist));

    // The segment against the models of view list A; the nearest hit's prop and layer.
    models.AllVisible(0);
    PropsUpdateView(props, Vec3{5000, 5000, -100}, Vec3{5100, 5000, -100}, 1e6f);
    uint32_t index = 9, layer = 9;
    dist = 25000;
    EXPECT_FALSE(PropsIntersect(props, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
    models.segmentHits = {2};
    EXPECT_TRUE(PropsIntersect(props, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &dist, &index, &layer));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(layer, 2u);
    EXPECT_EQ(dist, 10.0f);
}

// The program's own model system behind the props: a model file written to a test folder is
// built on first sight, its cylinder read, and its instance closed with the props.
TEST(PropsModels, RealModelsAreBuiltNamedAndClosed) {
    Testing::TempDir dir;
    Testing::ModelFileWriter model;
    model.layered.push_back({});
    const Testing::ModelGeosetDesc set = Testing::OneTriangleGeoset();
    model.geosets = {set, set};
    model.cylinders = {{0, 40, 120, 0}};
    model.sequences = {{0, 11}};
    const std::string path = dir.File("hut.mdl");
    ASSERT_TRUE(model.WriteFile(path, 2));
    const std::u16string names = Names({Testing::Wide(path)});
    PropsChunkWriter w;
    w.props = {Prop(100, 100, PROP_FLAG_ALWAYS)};
    w.props[0].scale = 1.5f;
    const uint32_t before = ModelGetInstanceCount();
    CProps* props = Import(w.SaveBloated(), names);
    ASSERT_NE(props, nullptr);
    PropsUpdateView(props, Vec3{0, 0, -100}, Vec3{200, 200, 0}, 1000);
    TArray<HGrModel> list;
    PropsCollectModels(props, 0, 0.1f, 1, &list, nullptr);
    EXPECT_EQ(PropsGetName(props, 0), Testing::Wide(path));
    EXPECT_EQ(ModelGetInstanceCount(), before + 1);
    EXPECT_EQ(props->propArray[0]->modelData->radius, 40.0f);
    EXPECT_EQ(props->propArray[0]->modelData->cylinderTop, 120.0f);
    HModel handle = PropsGetModel(props, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ModelGetScale(handle), 1.5f);
    ModelClose(handle);
    PropsUpdateVisibility(props);
    PropsDestroy(props);
    EXPECT_EQ(ModelGetInstanceCount(), before);
    ModelShutdown();
}

// The map core's calls: its segment runs from an origin along dir for t units, a handler's
// context picks the callback entry and no handler clears it, and a prop index from the path map
// past the props finds nothing.
TEST_F(PropsVisTest, TheMapsCallsReachThePropsInTheirTerms) {
    PropsChunkWriter w;
    w.props = {Prop(5000, 5000)};
    Load(w);
    SeeAll();
    Collect(1);
    CMapLayers layers;
    models.segmentHits = {1};
    models.calls.clear();
    float t = 25000;
    uint32_t index = 9, layer = 9;
    EXPECT_TRUE(layers.PropsIntersect(props, Vec3{0, 0, 0}, Vec3{1, 0, 0}, &t, &index, &layer));
    EXPECT_TRUE(models.Called("IntersectSegment 1 25000"));
    EXPECT_EQ(t, 10.0f);
    EXPECT_EQ(index, 0u);
    const PropHandler handler = {4, nullptr};
    layers.PropsSetHandler(props, 0, &handler);
    EXPECT_EQ(props->propArray[0]->callbackIndex, 1u);
    layers.PropsSetHandler(props, 0, nullptr);
    EXPECT_EQ(props->propArray[0]->callbackIndex, 0u);
    float altitude = 0;
    EXPECT_FALSE(layers.PropsQueryAltitude(props, 1, 0, Vec3{0, 0, 0}, 0, &altitude));
    EXPECT_EQ(layers.PropsGetModel(props, 1), nullptr);
    EXPECT_EQ(layers.PropsGetCount(props), 1u);
    EXPECT_EQ(layers.PropsFindByKey(props, 3), -1);
}
