// The budgeted task loop's allowances and waits, installs by generation, and the chunk models.
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Testing/Testing.h"

namespace {

// Each test gets a terrain of 20 by 20 chunks, 3072 units to a side, moves the camera, drains the
// queues with Settle and then reads the chunk records directly. Radius 3 around chunk (10, 10)
// covers chunks 7 to 13 both ways, 49 in total, and the model counts below rest on that.
class TrnUpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_terrain = TrnCreateEmpty(Rect{0, 0, 20 * 3072.0f, 20 * 3072.0f}, 0);
        m_terrain->update.viewRadius = 3;
    }
    void TearDown() override { TrnDestroy(m_terrain); }
    // Chunk rows count from the top edge, so world y falls as cy rises: row 10.5 lies at 61440 -
    // 32256 = 29184.
    Vec3 At(float cx, float cy) const { return Vec3{cx * 3072.0f, 20 * 3072.0f - cy * 3072.0f, -2000.0f}; }
    // Flushes until no task is left, but gives up after 100 rounds so that a task that never
    // finishes cannot hang the test.
    void Settle() {
        for (uint32_t i = 0; i < 100 && m_terrain->tasks.taskCount; ++i)
            TrnUpdateFlush(m_terrain);
        TrnUpdateRun(m_terrain, 5000);
    }
    TrnChunk* Chunk(uint32_t x, uint32_t y) { return TrnChunkFind(&m_terrain->chunkGrid, x, y); }
    CTerrain* m_terrain;
};

// The expected figures fit the larger of the budget and 1000 times the burst. A resting burst of 3
// with no budget gives 3000, budget 1 gives 5000, and a burst of 10 lifts that to 10,000.
TEST_F(TrnUpdateRunTest, AllowancesFollowBudgetAndBurst) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);  // from far away
    EXPECT_EQ(m_terrain->update.lastAllowance, 5000000);
    Settle();
    TrnUpdateView(m_terrain, At(10.6f, 10.5f), nullptr, 1);
    m_terrain->update.flags |= TRN_UPDATE_REEVALUATE;  // something to do
    // An argument of 0 leaves the allowance to budget and burst; the 1 used in later tests grants
    // 1000 units instead.
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 3000);  // no budget chosen yet
    // A move of 2000 units: 5,000,000 once, then 3000 again.
    TrnUpdateView(m_terrain, Vec3{At(10.6f, 10.5f).x + 2000.0f, At(10.6f, 10.5f).y, -2000.0f}, nullptr, 1);
    EXPECT_EQ(m_terrain->update.lastAllowance, 5000000);
    m_terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 3000);
    // Budget 1: 5000 ordinarily, 10,000 beside a pending upgrade; budget 2: always 5,000,000.
    TrnSetBudget(m_terrain, 1);
    m_terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 5000);
    m_terrain->update.burst = 10;
    m_terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 10000);
    TrnSetBudget(m_terrain, 2);
    m_terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 5000000);
    // Disabled updates do nothing at all.
    TrnEnableUpdates(m_terrain, 0);
    // No allowance used here equals 7, so finding it unchanged shows that the run left before
    // working one out.
    m_terrain->update.lastAllowance = 7;
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.lastAllowance, 7);
    TrnEnableUpdates(m_terrain, 1);
}

// Tasks run in key order, and a head that cannot be paid for is not skipped or started early. It
// stays queued at phase 0 until a later run brings a large enough allowance.
TEST_F(TrnUpdateRunTest, ATaskLargerThanWhatIsLeftWaitsAtTheHead) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    TrnChunk* c = Chunk(10, 10);
    ASSERT_TRUE(c->FlagTest(CHUNK_FLAG_FULL_DETAIL));
    // A predecimate (45) of an earlier key leaves 955 of 1000: the full-detail build (1000) waits.
    TrnTaskAdd(&m_terrain->tasks, TASK_PREDECIMATE, 1, 11, 11);
    c->flags |= CHUNK_FLAGS_BUILD_TASKS;
    TrnTaskAdd(&m_terrain->tasks, TASK_BUILD, 2, 10, 10);
    TrnUpdateRun(m_terrain, 1);
    EXPECT_EQ(m_terrain->tasks.queue[TASK_PREDECIMATE].count, 0u);
    ASSERT_EQ(m_terrain->tasks.queue[TASK_BUILD].count, 1u);
    EXPECT_EQ(m_terrain->tasks.queue[TASK_BUILD].list.Head()->phase, 0u);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    TrnUpdateRun(m_terrain, 1);  // a fresh 1000 pays it
    // The task keeps its place at the head with its phase advanced, so a later run goes on from
    // there.
    EXPECT_EQ(m_terrain->tasks.queue[TASK_BUILD].list.Head()->phase, 1u);
    c->flags &= ~CHUNK_FLAGS_BUILD_TASKS;
    Settle();
}

// When a chunk changes detail, its new geometry and material wait in pending slots until both are
// there. Until then the old model stays in place, so geometry of one level is never shown with the
// material of another.
TEST_F(TrnUpdateRunTest, InstallsWaitForTheGenerationAndMatchDetail) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    TrnChunk* near = Chunk(10, 10);
    TrnChunk* far = Chunk(12, 10);
    ASSERT_TRUE(near->handles[TRN_SLOT_MODEL] && far->handles[TRN_SLOT_MODEL]);
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_FALSE(far->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_EQ(near->triangleCount, 0u);  // a full-detail model keeps its fixed pattern
    EXPECT_GT(far->triangleCount, 0u);
    EXPECT_EQ(far->indices, nullptr);  // handed to the geoset

    // A full-detail geoset arriving for the reduced model without a pending material waits.
    const HandleRec* model = far->handles[TRN_SLOT_MODEL];
    far->flags |= CHUNK_FLAG_FULL_DETAIL;
    HGrGeoset geoset = GrGeosetCreateBox(Vec3{0, 0, 0}, Vec3{1, 1, 1});
    TrnChunkSetGeometry(far, reinterpret_cast<HandleRec*>(geoset));
    // The test drops its own reference at once; the chunk's slot has to keep the geoset alive from
    // here on.
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
    far->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    TrnChunkInstall(far, m_terrain);
    EXPECT_EQ(far->handles[TRN_SLOT_MODEL], model);
    EXPECT_TRUE(far->handles[TRN_SLOT_PENDING_GEOSET]);
    HGrMaterial material = GrMaterialCreateColor(0xFF00FF00);
    TrnChunkSetMaterial(far, reinterpret_cast<HandleRec*>(material));
    HandleClose(reinterpret_cast<HandleRec*>(material));
    // An index buffer for a full-detail model is dropped.
    far->indices = static_cast<uint16_t*>(MemAlloc(6, 0, __FILE__, __LINE__));
    // Three 16-bit indices fill the 6 bytes. The buffer comes from MemAlloc because the install,
    // not the test, gets rid of it.
    far->indexCount = 3;
    TrnChunkInstall(far, m_terrain);
    // Replaced by a full-detail model (which may reuse the old one's handle record).
    EXPECT_TRUE(far->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_EQ(far->indices, nullptr);
    EXPECT_FALSE(far->handles[TRN_SLOT_PENDING_GEOSET]);
    EXPECT_FALSE(far->handles[TRN_SLOT_PENDING_MATERIAL]);
}

// The reverse change, from full detail to reduced. The index buffer belongs to the reduced geoset,
// so it has to stay on the chunk until the model that uses it is installed, and modelling again
// must release it first.
TEST_F(TrnUpdateRunTest, AnIndexBufferWaitsForTheModelThatTakesIt) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    TrnChunk* c = Chunk(12, 10);
    // A reduced geoset arrives for a full-detail model: without a reduced material the model waits,
    // and so does the chunk's new index buffer.
    c->flags |= CHUNK_FLAG_MODEL_FULL_DETAIL;
    HGrGeoset geoset = GrGeosetCreateBox(Vec3{0, 0, 0}, Vec3{1, 1, 1});
    TrnChunkSetGeometry(c, reinterpret_cast<HandleRec*>(geoset));
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
    c->indices = static_cast<uint16_t*>(MemAlloc(6, 0, __FILE__, __LINE__));
    c->indices[0] = c->indices[1] = c->indices[2] = 0;
    c->indexCount = 3;
    c->vertexCount = 1;
    TrnChunkInstall(c, m_terrain);
    ASSERT_NE(c->indices, nullptr);
    // Modelling again frees the waiting buffer instead of asserting.
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    // With the leaves emptied, modelling has nothing to emit, which is why the index count drops
    // to 0.
    TrnChainFill(&c->boxMap.leaves, nullptr, 0);
    TrnChunkModel(c);
    EXPECT_EQ(c->indexCount, 0u);
    HGrMaterial material = GrMaterialCreateColor(0xFF00FF00);
    TrnChunkSetMaterial(c, reinterpret_cast<HandleRec*>(material));
    HandleClose(reinterpret_cast<HandleRec*>(material));
    c->indices = static_cast<uint16_t*>(MemAlloc(6, 0, __FILE__, __LINE__));
    c->indices[0] = c->indices[1] = c->indices[2] = 0;
    c->indexCount = 3;
    TrnChunkInstall(c, m_terrain);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_EQ(c->indices, nullptr);
    EXPECT_EQ(c->triangleCount, 1u);
}

TEST_F(TrnUpdateRunTest, BorderModelsFollowTheDebugView) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    TArray<HGrModel> models;
    TrnCollectModels(m_terrain, 0, &models);
    // Seven by seven chunks give 49 models; a border model for each makes it 98.
    EXPECT_EQ(models.Count(), 49u);
    TrnToggleDebugView(m_terrain);
    models.Clear();
    TrnCollectModels(m_terrain, 0, &models);
    EXPECT_EQ(models.Count(), 98u);
    const HandleRec* border = Chunk(10, 10)->handles[TRN_SLOT_BORDER_MODEL];
    models.Clear();
    TrnCollectModels(m_terrain, 0, &models);
    EXPECT_EQ(Chunk(10, 10)->handles[TRN_SLOT_BORDER_MODEL], border);  // built once
    TrnToggleDebugView(m_terrain);
    models.Clear();
    TrnCollectModels(m_terrain, 0, &models);
    EXPECT_EQ(models.Count(), 49u);
    EXPECT_FALSE(Chunk(10, 10)->handles[TRN_SLOT_BORDER_MODEL]);
    // The visibility seam: only marked chunks are drawn.
    static uint32_t masks[25];
    // The window is at most 25 chunks wide with the camera in the middle, so 12 chunks lie on
    // either side and index 12 is the centre in both directions.
    masks[12] = 1u << 12;  // the camera's own chunk
    // The array is static so that the lambda needs no capture and can convert to a plain function
    // pointer.
    TrnSetVisListProc([](uint32_t, uint32_t, void*) -> const uint32_t* { return masks; }, nullptr);
    models.Clear();
    TrnCollectModels(m_terrain, 0, &models);
    EXPECT_EQ(models.Count(), 1u);
    // The proc is set without naming a terrain, so it would stay in force for later tests.
    TrnSetVisListProc(nullptr, nullptr);
}

// A chunk released between two phases of its build must take its task with it, or a later run
// would go on building a chunk that is gone.
TEST_F(TrnUpdateRunTest, LeavingTheWindowInBuildPhaseOneInstallsNothing) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 0);
    TrnUpdateRun(m_terrain, 1);  // 1000 units: the first build's phase 0
    const TrnTask* task = m_terrain->tasks.queue[TASK_BUILD].list.Head();
    ASSERT_TRUE(task);
    ASSERT_EQ(task->phase, 1u);
    // Copied now because the move below removes the task, after which the pointer must not be
    // used.
    const uint32_t x = task->x, y = task->y;
    ASSERT_TRUE(Chunk(x, y)->FlagTest(CHUNK_FLAG_BUILDING));
    // The new window covers chunks 0 to 5 and shares none with the old one, 7 to 13.
    TrnUpdateView(m_terrain, At(2.5f, 2.5f), nullptr, 0);  // far: the chunk is released
    EXPECT_EQ(Chunk(x, y), nullptr);
    // Its build task is finished, not left half done at the head.
    for (const TrnTask* t = m_terrain->tasks.queue[TASK_BUILD].list.Head(); t;
         t = m_terrain->tasks.queue[TASK_BUILD].list.Next(t))
        EXPECT_FALSE(t->x == x && t->y == y);
    EXPECT_EQ(m_terrain->update.installList.Count(), 0u);
    Settle();
    EXPECT_TRUE(Chunk(2, 2)->handles[TRN_SLOT_MODEL]);
    EXPECT_EQ(m_terrain->update.installList.Count(), 0u);
}

// A point counts as opaque only if its chunk has a light map with high enough alpha there. Points
// off the map or in a chunk outside the window answer false.
TEST_F(TrnUpdateRunTest, LightAlphaIsReadFromTheChunksLightMap) {
    // Chunk (10, 10) is unlit: its light map is fully dark; its lit neighbour's is clear.
    for (uint32_t y = 320; y <= 352; ++y)
        for (uint32_t x = 320; x <= 352; ++x)
            m_terrain->mapMgr.intensityGrid.Cell(x, y) = 0;
    // The grid is darkened before this first view because the chunk's light map is made from it.
    // Cells 320 to 352 are the chunk's 32 cells, from 10 * 32, plus the edge shared with the next
    // chunk.
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    EXPECT_TRUE(TrnTestLightAlpha(m_terrain, Vec2{At(10.5f, 10.5f).x, At(10.5f, 10.5f).y}));  // opaque
    EXPECT_FALSE(TrnTestLightAlpha(m_terrain, Vec2{At(12.5f, 10.5f).x, At(12.5f, 10.5f).y}));
    int32_t level = -1;
    // Cell (325, 351) divided by 32 gives chunk (10, 10); 351 is the last row inside it.
    HGrTexture light = TrnGetChunkLightMap(m_terrain, 10 * 32 + 5, 10 * 32 + 31, &level);
    ASSERT_TRUE(light);
    EXPECT_EQ(GrTextureSampleAlpha(light, 0.5f, 0.5f, 0), 255u);  // the unlit chunk's
    EXPECT_EQ(level, Chunk(10, 10)->texLevel);
    HandleClose(reinterpret_cast<HandleRec*>(light));
    EXPECT_FALSE(TrnGetChunkLightMap(m_terrain, 5, 5, &level));  // no record
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(TrnTestLightAlpha(m_terrain, Vec2{At(1.5f, 1.5f).x, At(1.5f, 1.5f).y}));  // no record
    EXPECT_FALSE(TrnTestLightAlpha(m_terrain, Vec2{-5.0f, 100.0f}));                       // outside
    // An alpha of 128 out of 255 still does not count as opaque.
    HGrTexture half = TrnLightMapCreateFlat(0x80);
    TrnChunkSetTexture(Chunk(11, 10), reinterpret_cast<HandleRec*>(half));
    HandleClose(reinterpret_cast<HandleRec*>(half));
    EXPECT_FALSE(TrnTestLightAlpha(m_terrain, Vec2{At(11.5f, 10.5f).x, At(11.5f, 10.5f).y}));
}

// A higher factor moves chunks to finer levels without a camera move. Reaching level 0 needs a new
// build, while a step between coarser levels needs only predecimation and a new texture.
TEST_F(TrnUpdateRunTest, AFactorChangeReevaluatesLevels) {
    g_trnLodFactorRecip = 1.0f;
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    EXPECT_EQ(Chunk(12, 10)->texLevel, 1);
    EXPECT_EQ(Chunk(13, 10)->texLevel, 2);
    // Factor 2: chunk 12 comes to level 0 (a rebuild at full detail), chunk 13 to level 1 (a retexture).
    TrnSetLodFactor(m_terrain, 2.0f);
    ASSERT_TRUE(m_terrain->update.flags & TRN_UPDATE_REEVALUATE);
    // Called directly so that the queues can be inspected before any task runs.
    TrnUpdateReevaluate(m_terrain);
    EXPECT_TRUE(Chunk(12, 10)->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    EXPECT_TRUE(Chunk(12, 10)->FlagTest(CHUNK_FLAG_UPGRADE_PENDING));
    EXPECT_FALSE(Chunk(13, 10)->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    EXPECT_TRUE(Chunk(13, 10)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    EXPECT_TRUE(Chunk(13, 10)->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED));
    EXPECT_EQ(m_terrain->tasks.queue[TASK_DECIMATE].count, 1u);
    Settle();
    EXPECT_TRUE(Chunk(12, 10)->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_FALSE(Chunk(12, 10)->FlagTest(CHUNK_FLAG_UPGRADE_PENDING));
    EXPECT_EQ(Chunk(13, 10)->texLevelApplied, 1);
    // The factor outlives the terrain, so it is put back for later tests.
    TrnSetLodFactor(nullptr, 1.0f);
    g_trnLodFactorRecip = 1.0f;
}

}  // namespace

// Setters are judged by the tasks they queue, so the queues have to be drained by Settle before
// each check or earlier work would be counted too.
TEST_F(TrnUpdateRunTest, DisplayModeAndOverlayRetextureOnlyOnChange) {
    TrnUpdateView(m_terrain, At(10.5f, 10.5f), nullptr, 1);
    Settle();
    const auto textureTasks = [&] { return m_terrain->tasks.queue[TASK_TEXTURE].count; };
    ASSERT_EQ(textureTasks(), 0u);
    TrnSetDisplayMode(m_terrain, 0);  // unchanged: nothing marked
    EXPECT_EQ(textureTasks(), 0u);
    TrnSetDisplayMode(m_terrain, 1);
    EXPECT_GT(textureTasks(), 0u);
    Settle();
    HGrTexture overlay = TrnLightMapCreateFlat(0);
    TrnSetOverlayTexture(m_terrain, overlay);
    HandleClose(reinterpret_cast<HandleRec*>(overlay));  // the terrain keeps its own reference
    EXPECT_TRUE(m_terrain->tex.m_overlayTexture);
    EXPECT_GT(textureTasks(), 0u);
    Settle();
    TrnSetOverlayTexture(m_terrain, nullptr);
    EXPECT_FALSE(m_terrain->tex.m_overlayTexture);

    // Lighting setters relight every built chunk; an unchanged material variant marks nothing.
    const auto queued = [&] {
        return m_terrain->tasks.queue[TASK_TEXTURE].count + m_terrain->tasks.queue[TASK_LIGHT].count;
    };
    Settle();
    ASSERT_EQ(queued(), 0u);
    TrnTexSetMaterialVariant(&m_terrain->tex, 0);
    EXPECT_EQ(queued(), 0u);
    const uint8_t white[3] = {255, 255, 255};
    TrnTexSetShadowColor(&m_terrain->tex, white);
    EXPECT_EQ(m_terrain->tex.shadowColor, 0x29252925u);
    EXPECT_GT(queued(), 0u);
    Settle();
    TrnTexSetAmbient(&m_terrain->tex, 0.3f);
    EXPECT_GT(queued(), 0u);
    Settle();
    TrnTexSetMaterialVariant(&m_terrain->tex, 1);
    EXPECT_GT(queued(), 0u);
    Settle();

    // A separate state is enough here, because the layer flags are read without naming one and so
    // are shared.
    TrnTexState tex;
    TrnTexSetQuality(&tex, 3);
    // Quality 3 differs from quality 2 by the single bit 0x2000.
    EXPECT_EQ(TrnTexGetLayerFlags(), 0x2180u);
    TrnTexSetQuality(&tex, 2);
    EXPECT_EQ(TrnTexGetLayerFlags(), 0x180u);
}
