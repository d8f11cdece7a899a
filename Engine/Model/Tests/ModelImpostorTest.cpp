// Impostors: picture sizes and view sectors, records sharing target sets, the gate's fade between
// the model and its quad, the frame step and eviction from full sheets; pictures are recorded, not
// drawn.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::ModelFileWriter;

namespace {

uint32_t s_renders;
uint32_t s_present;
uint32_t s_caps = 0x200000;

// The sheets the cache asks about; s_full has every sheet report no room.
std::set<HGrTextureSheet> s_sheets;
bool s_full;

bool RealFit(HGrTextureSheet sheet, Coord2u dims) {
    s_sheets.insert(sheet);
    return !s_full && GrTextureSheetCanFit(sheet, dims);
}
void CountRender(CModelGeometry*, CModelSkeleton*, uint32_t, const Vec3&, const Vec3&, const GrRect&, float,
                 const Vec3&, HGrTexture, const float*, bool) {
    ++s_renders;
}
uint32_t Present() {
    return s_present;
}
uint32_t Caps() {
    return s_caps;
}

class ModelImpostorTest : public ModelInstTest {
protected:
    void SetUp() override {
        ModelInstTest::SetUp();
        s_renders = 0;
        s_present = 0;
        s_sheets.clear();
        s_full = false;
        s_caps = 0x200000;
        const ModelImpostorProcs procs{RealFit, CountRender, Present, Caps};
        m_previous = ModelImpostorSetProcs(&procs);
        ModelImpostorResetFrameForTest();
        ModelSetMaterialsImmediate(true);
        ModelResetClock();
        GrTransformPush(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        ModelImpostorsReleaseAll();
        for (HModel m : m_models)
            ModelClose(m);
        m_models.clear();
        ModelImpostorSetProcs(&m_previous);
        ModelSetMaterialsImmediate(false);
        ModelInstTest::TearDown();
    }
    // A model whose switch distance is 100, seen from (x, 0, 0).
    HModel Near() {
        HModel model = Keep(ModelCreate(m_name.c_str(), Vec3{0, 0, 0}));
        ModelSetImpostorDistance(model, 100);
        return model;
    }
    // A model seen from beyond its switch distance is listed as itself, and no picture is rendered
    // for it (no sheets to hold one).
    void ExpectAFarModelDrawnAsTheModel() {
        HModel model = Near();
        TArray<HGrModel> list = Step(model, 1000);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list[0], ModelFromHandle(model)->m_grModel);
        EXPECT_EQ(s_renders, 0u);
    }
    TArray<HGrModel> Step(HModel model, float eyeX, uint32_t flags = 0) {
        ModelSetView(eyeX, 0, 0, 1, 0, 0);
        TArray<HGrModel> list;
        ModelAnimate(model, 0, &list, flags);
        return list;
    }

    std::u16string m_name;
    ModelImpostorProcs m_previous{};
};

}  // namespace

TEST(ModelImpostor, PictureSizesAndViewSectors) {
    const struct {
        float radius, height;
        uint32_t width, rows;
    } sizes[] = {{45, 90, 32, 32}, {46, 90, 64, 64}, {100, 40, 64, 32}, {10, 50, 32, 64}, {20, 200, 32, 64}};
    for (const auto& c : sizes) {
        uint32_t size[2];
        ModelImpostorTargetSize(c.radius, c.height, size);
        EXPECT_EQ(size[0], c.width) << c.radius << " " << c.height;
        EXPECT_EQ(size[1], c.rows) << c.radius << " " << c.height;
    }
    const struct {
        float x, y;
        uint32_t sector;
    } sectors[] = {{1, 0, 4}, {0, 1, 2},    {-1, 0, 7},    {0, -1, 5},
                   {1, 1, 2}, {1, 0.5f, 3}, {-1, 0.5f, 0}, {-0.5f, 1, 1}};
    for (const auto& c : sectors)
        EXPECT_EQ(ModelImpostorSector(c.x, c.y), c.sector) << c.x << " " << c.y;
}

// Instances of one kind facing into one sector share a target set; a move within the sector keeps
// it, a turn into another sector takes another.
TEST_F(ModelImpostorTest, RecordsShareSetsBySector) {
    m_name = Write(Drawable());
    HModel a = Near(), b = Near();
    const uint32_t ia = ModelFromHandle(a)->m_impostor, ib = ModelFromHandle(b)->m_impostor;
    ASSERT_NE(ia, 0u);
    EXPECT_NE(ia, ib);
    const uint32_t set = ModelImpostorGetTargetSet(ia);
    EXPECT_EQ(ModelImpostorGetTargetSet(ib), set);
    ModelSetPosition(b, Vec3{500, 0, 0}, Vec3{0.1f, 0.995f, 0});
    EXPECT_EQ(ModelImpostorGetTargetSet(ib), set);
    ModelSetPosition(b, Vec3{500, 0, 0}, Vec3{1, 0, 0});
    EXPECT_NE(ModelImpostorGetTargetSet(ib), set);
    ModelSetPosition(a, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    EXPECT_EQ(ModelImpostorGetTargetSet(ia), ModelImpostorGetTargetSet(ib));
}

// Without sheets (no render targets) the gate never opens: models are drawn as models.
TEST_F(ModelImpostorTest, NoSheetsNoImpostors) {
    m_name = Write(Drawable());
    s_caps = 0;
    ModelImpostorsCreateSheets();
    EXPECT_EQ(ModelImpostorsEnabled(), 0u);
    ExpectAFarModelDrawnAsTheModel();
}

// The interface's start makes the sheets where the device renders to textures, and a second start
// while they stand makes none again; its end releases them and a far model is drawn as the model.
TEST_F(ModelImpostorTest, TheInterfacesStartMakesTheSheetsAndItsEndReleasesThem) {
    m_name = Write(Drawable());
    s_caps = 0;
    ModelImpostorsInit();
    EXPECT_EQ(ModelImpostorsEnabled(), 0u) << "no render targets, no sheets";
    s_caps = 0x200000;
    ModelImpostorsInit();
    ASSERT_EQ(ModelImpostorsEnabled(), 1u);
    ModelImpostorsInit();
    EXPECT_EQ(ModelImpostorsEnabled(), 1u);
    ModelImpostorsShutdown();
    EXPECT_EQ(ModelImpostorsEnabled(), 0u);
    ExpectAFarModelDrawnAsTheModel();
    ModelImpostorsInit();
    EXPECT_EQ(ModelImpostorsEnabled(), 1u) << "a later start makes them anew";
}

// A model that goes far fades to its quad over 150000 units of model time: both are drawn while
// the fade runs, the quad's alpha trunc(opacity x fade / 150000) and the model's the rest; then the
// quad alone. An eye on the switch distance counts as far; step flag 0x2 freezes the fade; the
// fade's interval is a wrapped difference, so it runs on across 2^31.
TEST_F(ModelImpostorTest, TheGateFadesBetweenModelAndQuad) {
    m_name = Write(Drawable());
    ModelImpostorsCreateSheets();
    ASSERT_EQ(ModelImpostorsEnabled(), 1u);
    HModel model = Near();
    CModel* m = ModelFromHandle(model);
    ModelSetTimeForTest(INT32_MAX - 50000);
    TArray<HGrModel> list = Step(model, 50);  // near: the fade starts at 0
    EXPECT_EQ(ModelImpostorGetStatus(m->m_impostor), 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(s_renders, 1u) << "a picture is made as soon as there is room for it";

    ModelSetTimeForTest(int32_t(uint32_t(INT32_MAX - 50000) + 60000u));  // wrapped past 2^31
    list = Step(model, 100);                                             // on the switch distance: far
    EXPECT_EQ(ModelImpostorGetStatus(m->m_impostor), 60000);
    EXPECT_EQ(s_renders, 1u);
    HGrModel quad = ModelImpostorGetModel(m->m_impostor);
    ASSERT_NE(quad, nullptr);
    {
        // The quad shows the picture through the built-in one-layer material image.
        const HGrMaterial shown = ModelImpostorGetMaterial(m->m_impostor);
        ASSERT_NE(shown, nullptr);
        uint32_t shader = 0, passFlags = 0, textures = 0, flags = 0, sort = 0;
        IGrMaterialGetDrawInfo(shown, &shader, &passFlags, &textures, &flags, &sort);
        EXPECT_TRUE(IGrMaterialIsBinary(shader));
        EXPECT_TRUE(IGrMaterialIsValid(shown));
        EXPECT_EQ(IGrMaterialGetTexTransformRange(shown), 1u);
        EXPECT_EQ(sort, 11u);
        // Its compiled technique, which devices with pixel programs draw in place of the layer.
        uint32_t renderTargets = 0, transformCount = 0;
        const uint32_t* transforms = nullptr;
        EXPECT_NE(IGrMaterialGetBinary(shader, AMAT_CHUNK_DX9S, &flags, &renderTargets, &transformCount,
                                       &transforms),
                  nullptr);
        EXPECT_EQ(transformCount, 1u);
    }
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], quad);
    EXPECT_EQ(list[1], m->m_grModel);
    EXPECT_EQ(m->m_effectiveOpacity, 255u - uint32_t(255.0f * 60000 / 150000));

    ModelSetTimeForTest(int32_t(uint32_t(INT32_MAX - 50000) + 100000u));
    list = Step(model, 100, 0x2);
    EXPECT_EQ(ModelImpostorGetStatus(m->m_impostor), 60000) << "step flag 0x2 keeps the fade";

    ModelSetTimeForTest(int32_t(uint32_t(INT32_MAX - 50000) + 250000u));
    list = Step(model, 1000);
    EXPECT_EQ(ModelImpostorGetStatus(m->m_impostor), 150000);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], quad);

    // A second model of the kind shows the same picture without another render.
    HModel other = Near();
    list = Step(other, 1000);
    EXPECT_EQ(s_renders, 1u);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelImpostorGetModel(ModelFromHandle(other)->m_impostor));

    // Suppressed, the gate stays shut.
    ModelSuppressImpostors(true);
    list = Step(model, 1000);
    ModelSuppressImpostors(false);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], m->m_grModel);
}

// A device reset renders every held picture again; without render targets everything goes.
TEST_F(ModelImpostorTest, TheFrameStepFollowsTheDevice) {
    m_name = Write(Drawable());
    ModelImpostorsCreateSheets();
    HModel model = Near();
    Step(model, 1000);
    EXPECT_EQ(s_renders, 1u);
    EXPECT_EQ(ModelImpostorTargetCount(), 1u);
    ModelImpostorFrame(0);
    EXPECT_EQ(s_renders, 1u);
    s_present = 1;
    ModelImpostorFrame(0);
    EXPECT_EQ(s_renders, 2u);
    s_present = 2;
    s_caps = 0;
    ModelImpostorFrame(0);
    EXPECT_EQ(ModelImpostorsEnabled(), 0u);
    EXPECT_EQ(ModelImpostorTargetCount(), 0u);
    TArray<HGrModel> list = Step(model, 1000);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFromHandle(model)->m_grModel);
}

// With every sheet full, the frame step evicts the pictures nobody used at this time, and the
// picture a model now wants takes the room freed.
TEST_F(ModelImpostorTest, FullSheetsEvictTheUnusedPictures) {
    ModelImpostorsCreateSheets();
    std::vector<HModel> old;
    for (int i = 0; i < 3; ++i) {
        m_name = Write(Drawable());
        old.push_back(Near());
    }
    ModelSetTimeForTest(1000000);
    for (HModel model : old)
        Step(model, 1000);
    ASSERT_EQ(s_renders, 3u);
    ASSERT_EQ(ModelImpostorTargetCount(), 3u);

    // Fill every sheet to the last texel with pictures of nobody's.
    s_full = true;
    m_name = Write(Drawable());
    HModel wanted = Near(), second = Near();
    ModelSetTimeForTest(1200000);
    TArray<HGrModel> list = Step(wanted, 1000);
    ASSERT_EQ(s_sheets.size(), 14u) << "every free sheet is asked";
    std::vector<HGrTexture> fillers;
    for (HGrTextureSheet sheet : s_sheets) {
        ImgRect rect;
        while (HGrTexture texture = GrTextureSheetAlloc(sheet, Coord2u{32, 32}, &rect))
            fillers.push_back(texture);
        EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    }
    // The new kind is wanted by two models, two of the old by one each, the third by none.
    Step(second, 1000);
    Step(old[0], 1000);
    Step(old[1], 1000);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFromHandle(wanted)->m_grModel) << "no room: the model itself";
    EXPECT_EQ(s_renders, 3u);

    s_full = false;
    ModelImpostorFrame(1200000);
    EXPECT_EQ(ModelImpostorTargetCount(), 2u) << "the picture nobody used is gone";
    // The freed room serves the wanted kind at its next step.
    ModelSetTimeForTest(1300000);
    list = Step(wanted, 1000);
    EXPECT_EQ(s_renders, 4u);
    EXPECT_EQ(ModelImpostorTargetCount(), 3u);
    ASSERT_GE(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelImpostorGetModel(ModelFromHandle(wanted)->m_impostor));
    // The pictures still held were not rendered again.
    Step(old[0], 1000);
    Step(old[1], 1000);
    EXPECT_EQ(s_renders, 4u);
    for (HGrTexture texture : fillers)
        HandleClose(reinterpret_cast<HandleRec*>(texture));
}
