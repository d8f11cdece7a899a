// The task queues' order, and the update driver's window, camera tracking and burst (the task
// loop itself does not run here).
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Testing/Testing.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// The active task is the one with the lowest head key, and ties go to the lower task type. The
// keys come out as 5, 5, 7 although 7 was added first.
TEST(TrnTask, LowestKeyFirstThenTypeOrder) {
    TrnTaskMgr mgr;
    TrnTaskAdd(&mgr, TASK_BUILD, 7, 1, 1);
    TrnTaskAdd(&mgr, TASK_PREDECIMATE, 5, 1, 1);
    TrnTaskAdd(&mgr, TASK_TEXTURE, 5, 1, 1);
    EXPECT_EQ(mgr.activeTask, TASK_NONE);  // adding chooses nothing
    std::vector<std::pair<uint32_t, uint32_t>> order;
    while (mgr.taskCount) {
        // Asking for the key also chooses the active task, so it has to come before activeTask is
        // read.
        const uint32_t key = TrnTaskGetActiveKey(&mgr);
        order.emplace_back(mgr.activeTask, key);
        TrnTaskFinish(&mgr, mgr.activeTask);
    }
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {TASK_PREDECIMATE, 5}, {TASK_TEXTURE, 5}, {TASK_BUILD, 7}}));
    EXPECT_EQ(mgr.activeTask, TASK_NONE);
    EXPECT_EQ(mgr.activeKey, 0u);
    EXPECT_EQ(TrnTaskGetActiveKey(&mgr), 0u);
    TrnTaskFinish(&mgr, TASK_LIGHT);  // empty: nothing happens
    EXPECT_EQ(mgr.taskCount, 0u);

    // Equal head keys: the lower type first; a key's decimate task runs after its predecimates.
    TrnTaskAdd(&mgr, TASK_LIGHT, 2, 0, 0);
    TrnTaskAddDecimate(&mgr, TASK_DECIMATE, 2);
    TrnTaskAdd(&mgr, TASK_PREDECIMATE, 2, 0, 0);
    EXPECT_EQ(TrnTaskGetActiveKey(&mgr), 2u);
    EXPECT_EQ(mgr.activeTask, TASK_PREDECIMATE);
    TrnTaskFinish(&mgr, TASK_PREDECIMATE);
    // Finishing chooses the next task by itself. Decimate and light both wait at key 2, and
    // decimate is the lower type.
    EXPECT_EQ(mgr.activeTask, TASK_DECIMATE);
    TrnTaskMgrDestroy(&mgr);
    EXPECT_EQ(mgr.taskCount, 0u);
    // A decimate task belongs to a key and has no chunk coordinates, so each add call refuses the
    // other's type.
    EXPECT_ASSERT(TrnTaskAdd(&mgr, TASK_DECIMATE, 1, 0, 0), "No valid case for switch variable 'taskType'");
    EXPECT_ASSERT(TrnTaskAddDecimate(&mgr, TASK_BUILD, 1), "taskType == TASK_DECIMATE");
}

// Removing a chunk's task can take away the head that the active choice rests on. Another queue
// only gets a new headKey, while the active queue hands over once it has nothing left.
TEST(TrnTask, RemovingAChunkAdvancesOnlyTheActiveQueue) {
    TrnTaskMgr mgr;
    TrnTaskAdd(&mgr, TASK_BUILD, 3, 1, 2);
    TrnTaskAdd(&mgr, TASK_BUILD, 3, 4, 4);
    TrnTaskAdd(&mgr, TASK_TEXTURE, 3, 1, 2);
    TrnTaskAdd(&mgr, TASK_TEXTURE, 4, 9, 9);
    ASSERT_EQ(TrnTaskGetActiveKey(&mgr), 3u);
    ASSERT_EQ(mgr.activeTask, TASK_BUILD);
    // Texture is not active: it loses its key-3 head and stays inactive.
    TrnTaskRemoveChunk(&mgr, TASK_TEXTURE, 1, 2);
    EXPECT_EQ(mgr.activeTask, TASK_BUILD);
    EXPECT_EQ(mgr.queue[TASK_TEXTURE].headKey, 4u);
    TrnTaskRemoveChunk(&mgr, TASK_BUILD, 1, 2);
    EXPECT_EQ(mgr.activeTask, TASK_BUILD);
    // This was the last build, so texture takes over and the active key rises from 3 to 4.
    TrnTaskRemoveChunk(&mgr, TASK_BUILD, 4, 4);
    EXPECT_EQ(mgr.activeTask, TASK_TEXTURE);
    EXPECT_EQ(mgr.activeKey, 4u);
    EXPECT_EQ(mgr.taskCount, 1u);
    TrnTaskMgrDestroy(&mgr);
}

// Moves the camera over 40 by 40 chunks without running tasks, so that the queues keep just what
// the window changes put there.
class TrnUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 40 x 40 chunks, x0 = 0, y1 = 40 * 3072.
        m_terrain = TrnCreateEmpty(Rect{0, 0, 40 * 3072.0f, 40 * 3072.0f}, 0);
        m_terrain->update.viewRadius = 3;
    }
    void TearDown() override {
        // The scale is set without naming a terrain, so it has to be restored for later tests.
        TrnSetViewRangeScale(1);
        TrnDestroy(m_terrain);
    }
    // The world position of a point in chunk (cx, cy) at a fraction of the chunk.
    Vec3 At(float cx, float cy) const { return Vec3{cx * 3072.0f, 40 * 3072.0f - cy * 3072.0f, 0.0f}; }
    void Move(const Vec3& p) { TrnUpdateView(m_terrain, p, nullptr, 0); }
    // Collects a queue's chunk coordinates; an insert that fails means the same chunk was queued
    // twice.
    std::set<std::pair<uint32_t, uint32_t>> Queued(uint32_t type) const {
        std::set<std::pair<uint32_t, uint32_t>> out;
        const TrnTaskQueue& q = m_terrain->tasks.queue[type];
        for (const TrnTask* t = q.list.Head(); t; t = q.list.Next(t))
            EXPECT_TRUE(out.emplace(t->x, t->y).second) << "queued twice: " << t->x << "," << t->y;
        return out;
    }
    CTerrain* m_terrain;
};

// Rects are half-open, so radius r around chunk 20 runs from 20 - r to 20 + r + 1. Radius 3 gives
// 17 to 24; radius 8 at scale 2 makes 16, is capped at 12 and gives 8 to 33.
TEST_F(TrnUpdateTest, WindowRadiusIsCappedAtTwelve) {
    struct Case {
        uint32_t radius, scale;
        TrnChunkRect window;
    } cases[] = {
        {3, 1, {17, 17, 24, 24}}, {8, 2, {8, 8, 33, 33}}, {8, 1, {12, 12, 29, 29}}, {20, 1, {8, 8, 33, 33}}};
    for (const Case& c : cases) {
        // The old window is released before its rect is reset, since an empty rect no longer tells
        // which chunks to release.
        TrnUpdateReleaseRect(m_terrain, m_terrain->update.viewRect);
        m_terrain->update.viewRect = TrnChunkRect{0, 0, 0, 0};
        m_terrain->update.viewRadius = c.radius;
        TrnSetViewRangeScale(c.scale);
        TrnUpdateSetViewRect(m_terrain, 20, 20);
        const TrnChunkRect& w = m_terrain->update.viewRect;
        EXPECT_EQ(std::vector<uint32_t>({w.x0, w.y0, w.x1, w.y1}),
                  std::vector<uint32_t>({c.window.x0, c.window.y0, c.window.x1, c.window.y1}))
            << c.radius << " x " << c.scale;
    }
}

// A move touches only the chunks in which the old and new windows differ. Those in both keep their
// tasks, which is why the counts stay at 49.
TEST_F(TrnUpdateTest, MovesReleaseAndQueueOnlyTheStrips) {
    Move(At(10.25f, 10.25f));
    EXPECT_EQ(Queued(TASK_BUILD).size(), 49u);
    EXPECT_EQ(m_terrain->update.viewRect.x0, 7u);
    // One chunk right: column 7 goes, column 14 comes.
    TrnChunk* leaving = TrnChunkFind(&m_terrain->chunkGrid, 7, 9);
    ASSERT_TRUE(leaving);
    Move(At(11.25f, 10.25f));
    EXPECT_EQ(TrnChunkFind(&m_terrain->chunkGrid, 7, 9), nullptr);
    // The released records serve the new column, oldest parked first.
    EXPECT_EQ(m_terrain->chunkGrid.freeChunks.Count(), 0u);
    // Row 9 has the same place in the leaving and the arriving column, so it gets the very same
    // record.
    EXPECT_EQ(TrnChunkFind(&m_terrain->chunkGrid, 14, 9), leaving);
    const auto builds = Queued(TASK_BUILD);
    EXPECT_EQ(builds.size(), 49u);
    for (uint32_t y = 7; y < 14; ++y) {
        EXPECT_TRUE(builds.count({14, y}));
        EXPECT_FALSE(builds.count({7, y}));
    }
    // Diagonally: a row and a column come, their shared corner once.
    Move(At(12.25f, 11.25f));
    // Columns go from 8-14 to 9-15 and rows from 7-13 to 8-14, so 7 + 7 - 1 = 13 chunks are new.
    const auto after = Queued(TASK_BUILD);
    EXPECT_EQ(after.size(), 49u);
    EXPECT_TRUE(after.count({15, 14}));
    EXPECT_EQ(Queued(TASK_PREDECIMATE).size(), 49u);
    EXPECT_EQ(Queued(TASK_TEXTURE).size(), 49u);
    EXPECT_EQ(m_terrain->tasks.taskCount, 49u * 3 + m_terrain->tasks.queue[TASK_DECIMATE].count);
}

TEST_F(TrnUpdateTest, CameraPastAnEdgeGetsAnEmptyWindow) {
    Move(At(20.5f, 20.5f));
    Move(At(60.5f, 20.5f));  // 20 chunks past the right edge
    const TrnChunkRect& w = m_terrain->update.viewRect;
    // Clipping may leave x0 beyond x1, so an empty window is x0 >= x1, not just equality.
    EXPECT_GE(w.x0, w.x1);
    // Decimate tasks carry no chunk, so they can stay behind when the chunks' own tasks are
    // removed.
    EXPECT_EQ(m_terrain->tasks.taskCount, m_terrain->tasks.queue[TASK_DECIMATE].count);
    Move(At(-30.5f, -5.0f));
    EXPECT_GE(m_terrain->update.viewRect.x0, m_terrain->update.viewRect.x1);
    Move(At(1.5f, 1.5f));
    // Radius 3 around chunk 1 spans -2 to 4; clipped at 0, that leaves 5 by 5 chunks.
    EXPECT_EQ(Queued(TASK_BUILD).size(), 25u);
}

// Near means the camera's own chunk and the three neighbours on the side where the camera stands
// in it. At (10.75, 10.75) those are the right, lower and diagonal ones, so (9, 9) must not count.
TEST_F(TrnUpdateTest, NearChunksAreTestedByQuadrant) {
    Move(At(10.75f, 10.75f));  // quadrant 3: right and lower half of chunk (10, 10)
    for (const auto& [x, y] :
         std::vector<std::pair<uint32_t, uint32_t>>{{11, 10}, {10, 11}, {11, 11}, {10, 10}, {9, 9}}) {
        TrnChunk* chunk = TrnChunkFind(&m_terrain->chunkGrid, x, y);
        ASSERT_TRUE(chunk);
        chunk->flags |= CHUNK_FLAG_UPGRADE_PENDING;
        Move(At(10.75f, 10.75f));
        EXPECT_EQ(m_terrain->update.flags & TRN_UPDATE_UPGRADE_NEAR, (x == 9 ? 0u : 1u)) << x << "," << y;
        // Cleared so that each pass has a single marked chunk.
        chunk->flags &= ~CHUNK_FLAG_UPGRADE_PENDING;
    }
}

// Moves raise the burst and runs spend it. A far move sets 5000 and a pending upgrade nearby sets
// 10; a run then takes 5000 straight to 3, but 10 only to 9.
TEST_F(TrnUpdateTest, BurstFollowsDistanceAndIsCarried) {
    Move(At(10.5f, 10.5f));  // from far away: a burst of 5000
    EXPECT_EQ(m_terrain->update.burst, 5000u);
    // No update ran since: the burst is carried over the next small move.
    Move(At(10.55f, 10.5f));
    EXPECT_EQ(m_terrain->update.burst, 5000u);
    // The update that runs spends it: 5000 falls back to 3 afterwards, others by one.
    TrnUpdateTrackView(m_terrain, At(10.6f, 10.5f), nullptr, 1);
    EXPECT_EQ(m_terrain->update.burst, 5000u);
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.burst, 3u);
    TrnUpdateTrackView(m_terrain, At(10.65f, 10.5f), nullptr, 1);
    EXPECT_EQ(m_terrain->update.burst, 3u);
    TrnChunkFind(&m_terrain->chunkGrid, 10, 10)->flags |= CHUNK_FLAG_UPGRADE_PENDING;
    TrnUpdateTrackView(m_terrain, At(10.7f, 10.5f), nullptr, 1);
    EXPECT_EQ(m_terrain->update.burst, 10u);
    TrnUpdateRun(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.burst, 9u);
    // Exactly 1536 units is not past the distance.
    TrnChunkFind(&m_terrain->chunkGrid, 10, 10)->flags |= CHUNK_FLAG_UPGRADE_PENDING;
    TrnUpdateTrackView(m_terrain, Vec3{At(10.7f, 10.5f).x + 1536.0f, At(10.7f, 10.5f).y, 0}, nullptr, 1);
    // Half a chunk on from 10.7 is 11.2, in the left half of chunk 11, so the marked chunk 10 is
    // still near and gives 10 instead of 5000.
    EXPECT_EQ(m_terrain->update.burst, 10u);
}

// Released records are reused, so no neighbour may keep a link to one or the edge bit that goes
// with that link. The chunk must also leave the install list and the task queues.
TEST_F(TrnUpdateTest, ReleaseUnlinksNeighboursEdgeBits) {
    Move(At(10.5f, 10.5f));
    TrnChunkGrid* grid = &m_terrain->chunkGrid;
    TrnChunk* centre = TrnChunkFind(grid, 10, 10);
    TrnChunk* left = TrnChunkFind(grid, 9, 10);
    TrnChunk* right = TrnChunkFind(grid, 11, 10);
    TrnChunk* up = TrnChunkFind(grid, 10, 9);
    TrnChunk* down = TrnChunkFind(grid, 10, 11);
    // Links are ordered left, right, up, down, and link i is answered by the neighbour's link i ^
    // 1.
    centre->neighbours[0] = left, centre->neighbours[1] = right, centre->neighbours[2] = up,
    centre->neighbours[3] = down;
    left->neighbours[1] = right->neighbours[0] = up->neighbours[3] = down->neighbours[2] = centre;
    for (TrnChunk* c : {left, right, up, down})
        c->edgeBits = 0xF;
    centre->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    // This entry lies outside the released rect and has to survive it.
    m_terrain->update.installList.Add(TrnCoord{3, 3});
    m_terrain->update.installList.Add(TrnCoord{10, 10});
    const uint32_t before = m_terrain->tasks.taskCount;
    TrnUpdateReleaseRect(m_terrain, TrnChunkRect{10, 10, 11, 11});
    EXPECT_EQ(left->neighbours[1], nullptr);
    // The cleared bit is 1 shifted by the link's index: the left chunk reaches the centre through
    // link 1, hence 0x2.
    EXPECT_EQ(left->edgeBits, 0xF & ~0x2);
    EXPECT_EQ(right->neighbours[0], nullptr);
    EXPECT_EQ(right->edgeBits, 0xF & ~0x1);
    EXPECT_EQ(up->neighbours[3], nullptr);
    EXPECT_EQ(up->edgeBits, 0xF & ~0x8);
    EXPECT_EQ(down->neighbours[2], nullptr);
    EXPECT_EQ(down->edgeBits, 0xF & ~0x4);
    EXPECT_EQ(m_terrain->update.installList.Count(), 1u);
    m_terrain->update.installList.Clear();  // the stand-in entry has no chunk to install
    // The three tasks that go are the chunk's build, predecimate and texture.
    EXPECT_EQ(m_terrain->tasks.taskCount, before - 3);
    EXPECT_FALSE(Queued(TASK_BUILD).count({10, 10}));
}

TEST_F(TrnUpdateTest, PreferencesAndBudgets) {
    TrnSetBudget(m_terrain, 2);
    EXPECT_EQ(m_terrain->update.budget, 5000000u);
    TrnSetBudget(m_terrain, 1);
    EXPECT_EQ(m_terrain->update.budget, 5000u);
    EXPECT_ASSERT(TrnSetBudget(m_terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
    TrnEnableUpdates(m_terrain, 0);
    EXPECT_EQ(m_terrain->update.flags & TRN_UPDATE_DISABLED, TRN_UPDATE_DISABLED);
    TrnEnableUpdates(m_terrain, 1);
    EXPECT_EQ(m_terrain->update.flags & TRN_UPDATE_DISABLED, 0u);
    EXPECT_ASSERT(TrnGetPref(3), "No valid case for switch variable '\"Invalid pref\"'");
    EXPECT_ASSERT(TrnSetPref(2, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    TrnSetPref(2, 3);
    TrnApplyPrefs(m_terrain);
    EXPECT_EQ(m_terrain->tex.quality, 3u);
    // Preferences are not tied to a terrain, so the quality is put back for later tests.
    TrnSetPref(2, 2);
    TrnApplyPrefs(m_terrain);
    // View ranges from files: rounded, at least 3, saturated.
    struct Case {
        // The range is divided by 3072: 25000 gives 8.14 and so 8, while 0 is raised to 3. Values
        // too large for 32 bits must be clamped, because converting them from float is undefined
        // in C++.
        float range;
        uint32_t radius;
    } cases[] = {
        {0.0f, 3}, {25000.0f, 8}, {3072.0f * 100, 100}, {3.0e38f, 0xFFFFFFFFu}, {INFINITY, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        TrnSetViewRadius(&m_terrain->update, c.range);
        EXPECT_EQ(m_terrain->update.viewRadius, c.radius) << c.range;
    }
    // A huge radius still gives the capped window.
    TrnUpdateSetViewRect(m_terrain, 20, 20);
    // Twelve chunks on either side plus the camera's own make 25; adding the raw radius to 20
    // would overflow 32 bits.
    EXPECT_EQ(m_terrain->update.viewRect.x1 - m_terrain->update.viewRect.x0, 25u);
}

}  // namespace
