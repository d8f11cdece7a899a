/*
 * Turns camera movement into chunk tasks on the terrain's queue. TrnUpdateTrackView places the
 * camera in half-chunk cells: a new cell starts a new generation and asks for a re-evaluation, and
 * a new chunk also moves the view window, releasing the chunks left behind and queuing those
 * gained. Tasks carry the generation as their key, so it is raised before they are queued, and
 * flag bits on each chunk mark its pending build, predecimate and texture tasks. TrnUpdateRun
 * works the queue off, per frame, in a flush or for a query. Quality changes re-enter through
 * TrnUpdateRebuildRect.
 */
#include "Engine/Map/Terrain/TrnUpdate.h"

#include "Base/Os/Assert.h"
#include "Engine/Map/Terrain/Terrain.h"

#include <cmath>

namespace TrnUpdateDetail {

struct Prefs {
    uint32_t texQuality = 2;
    uint32_t reflections = 1;
    uint32_t viewRangeScale = 1;
};
// One set for the whole process, not one per terrain; TrnApplyPrefs carries the texture quality
// over to a terrain.
Prefs s_prefs;

// Indexed by the budget number given to TrnSetBudget; entry 0 equals the starting budget of a
// TrnUpdateState.
constexpr uint32_t s_budgets[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};

void CheckTerrain(const CTerrain* terrainPtr) {
    ASSERT(terrainPtr);
    ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
}

// floor(value / cell) as a cell index, saturated to the 32-bit range.
int32_t CellOf(float offset, float cell) {
    const double index = std::floor(double(offset) / double(cell));
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here
    // and never reaches the integer cast.
    if (!(index > -2147483648.0))
        return INT32_MIN;
    return index < 2147483647.0 ? int32_t(index) : INT32_MAX;
}

// Halves rounding down, where plain division would round towards zero: -3 gives -2, not -1. The
// negation is done in 64 bits because INT32_MIN has no positive counterpart in 32.
int32_t FloorDiv2(int32_t v) {
    return v >= 0 ? v / 2 : -int32_t((uint32_t(-int64_t(v)) + 1) / 2);
}

// The upper bounds are exclusive, so adjoining rectangles share no chunk.
bool Inside(const TrnChunkRect& r, uint32_t x, uint32_t y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

bool Empty(const TrnChunkRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// Adds the tasks only. The caller sets CHUNK_FLAGS_BUILD_TASKS, which is the build, predecimate
// and texture bits together, and adds one decimate task after its last chunk.
void QueueBuild(CTerrain* terrain, TrnChunk* chunk, uint32_t key) {
    TrnTaskAdd(&terrain->tasks, TASK_BUILD, key, chunk->coordX, chunk->coordY);
    TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, key, chunk->coordX, chunk->coordY);
    TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, chunk->coordX, chunk->coordY);
}

// Undoes whatever the chunk still has in progress or waiting, then unlinks it and gives it back to
// the grid. The order matters: tasks and lists refer to the chunk by coordinates, and neighbours
// by pointer, so these references go first.
void ReleaseChunk(CTerrain* terrain, TrnChunk* chunk) {
    TrnTaskMgr* tasks = &terrain->tasks;
    const uint32_t x = chunk->coordX, y = chunk->coordY;
    // A running task is ended here, while tasks that only wait are taken off the queue below. For
    // texturing, the images loaded so far are freed before the task is finished.
    if (chunk->flags & CHUNK_FLAG_BUILDING) {
        TrnTaskFinish(tasks, TASK_BUILD);
        chunk->flags &= ~CHUNK_FLAG_BUILDING;
    } else if (chunk->flags & CHUNK_FLAG_TEXTURING) {
        TrnTexFreeImages(&terrain->tex);
        TrnTaskFinish(tasks, TASK_TEXTURE);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
    }
    const struct {
        uint32_t flag, type;
    } queued[] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                  {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                  {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                  {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
    for (const auto& q : queued) {
        if (chunk->flags & q.flag)
            TrnTaskRemoveChunk(tasks, q.type, x, y);
        chunk->flags &= ~q.flag;
    }
    // The flag promises exactly one thing, an entry in installList, so a missing entry is an
    // assertion failure. The list's order is not kept on removal.
    if (chunk->flags & CHUNK_FLAG_AWAITING_INSTALL) {
        TArray<TrnCoord>& list = terrain->update.installList;
        uint32_t i = 0;
        while (i < list.Count() && !(list[i].x == x && list[i].y == y))
            ++i;
        const bool found = i < list.Count();
        ASSERT(found && "ptr != term");
        list.DeleteUnordered(i);
    }
    // The neighbours forget the chunk, and their edge bits towards it.
    constexpr uint32_t LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3;
    // The bit is 1 << back, the neighbour's own side that faces this chunk: the left neighbour
    // loses its right bit, 1 << 1 = 0x2.
    const struct {
        uint32_t side, back;
        uint8_t bit;
    } links[] = {{LEFT, RIGHT, 0x2}, {RIGHT, LEFT, 0x1}, {UP, DOWN, 0x8}, {DOWN, UP, 0x4}};
    for (const auto& link : links) {
        if (TrnChunk* neighbour = chunk->neighbours[link.side]) {
            neighbour->neighbours[link.back] = nullptr;
            neighbour->edgeBits &= uint8_t(~link.bit);
        }
    }
    TrnChunkRelease(&terrain->chunkGrid, x, y);
}

}  // namespace TrnUpdateDetail

// ---- Preferences and budgets ----

void TrnSetPref(uint32_t pref, uint32_t value) {
    using TrnUpdateDetail::s_prefs;
    // Other preference numbers are ignored here, whereas TrnGetPref asserts on them.
    if (pref == 1) {
        s_prefs.reflections = value;
        ASSERT(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM);
    } else if (pref == 2) {
        s_prefs.texQuality = value;
        ASSERT(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM);
    }
}

uint32_t TrnGetPref(uint32_t pref) {
    switch (pref) {
        case 1:
            return TrnUpdateDetail::s_prefs.reflections;
        case 2:
            return TrnUpdateDetail::s_prefs.texQuality;
        default:
            AssertFailed("No valid case for switch variable '\"Invalid pref\"'", __FILE__, __LINE__);
    }
}

// Zero counts as 1, since a zero factor would shrink the window to the camera's own chunk. The
// present window stays until TrnUpdateSetViewRect next runs.
void TrnSetViewRangeScale(uint32_t scale) {
    TrnUpdateDetail::s_prefs.viewRangeScale = scale ? scale : 1;
}

// Does nothing when the quality is unchanged, so repeated calls are cheap. Otherwise the whole
// window is queued again under a new generation and worked on at once rather than at the next
// frame.
void TrnApplyPrefs(CTerrain* terrain) {
    TrnUpdateDetail::CheckTerrain(terrain);
    if (TrnUpdateDetail::s_prefs.texQuality == terrain->tex.quality)
        return;
    TrnTexSetQuality(&terrain->tex, TrnUpdateDetail::s_prefs.texQuality);
    TrnUpdateRebuildRect(terrain, terrain->update.viewRect, 0);
    terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnUpdateFlush(terrain);
}

void TrnSetBudget(CTerrain* terrain, uint32_t budget) {
    TrnUpdateDetail::CheckTerrain(terrain);
    ASSERT(budget < MAP_TERRAIN_BUDGETS);
    terrain->update.budget = TrnUpdateDetail::s_budgets[budget];
}

// Sets a flag only; queued tasks stay queued. TrnUpdateForQuery lifts the flag for the length of
// its own runs.
void TrnEnableUpdates(CTerrain* terrain, uint32_t on) {
    TrnUpdateDetail::CheckTerrain(terrain);
    if (on)
        terrain->update.flags &= ~TRN_UPDATE_DISABLED;
    else
        terrain->update.flags |= TRN_UPDATE_DISABLED;
}

void TrnSetViewRadius(TrnUpdateState* update, float distance) {
    update->viewRange = distance;
    const float chunks = distance / 3072.0f;
    // 4294967040 is the largest float below 2^32; from there on the value is saturated instead of
    // converted. A distance of 24576 gives 24576 / 3072 = 8 chunks.
    const uint32_t radius = chunks >= 4294967040.0f ? 0xFFFFFFFFu : MathRoundToUnsigned(chunks);
    update->viewRadius = radius < 3 ? 3 : radius;
}

// ---- Per frame ----

void TrnUpdateInit(TrnUpdateState* update) {
    // Needs an already constructed state, as the old one is destroyed in place first. That does
    // not free the two raw vertex buffers, so a state that holds them must go through
    // TrnUpdateDestroy before.
    update->~TrnUpdateState();
    new (update) TrnUpdateState();
}

void TrnUpdateDestroy(TrnUpdateState* update) {
    MemFree(update->fullDetailVertices);
    update->fullDetailVertices = nullptr;
    MemFree(update->scratchVertices);
    update->scratchVertices = nullptr;
    update->installList.Destroy();
    update->modelList.Destroy();
    update->stitchList.Destroy();
    update->triangulateList.Destroy();
}

// With run zero the camera is only tracked, and the burst is kept for the next tracked frame.
void TrnUpdateView(CTerrain* terrain, const Vec3& cameraPos, const uint32_t viewData[3], uint32_t run) {
    TrnUpdateTrackView(terrain, cameraPos, viewData, run);
    if (run)
        TrnUpdateRun(terrain, 0);
}

void TrnUpdateTrackView(CTerrain* terrain, const Vec3& p, const uint32_t viewData[3], uint32_t run) {
    using namespace TrnUpdateDetail;
    CheckTerrain(terrain);
    TrnUpdateState& u = terrain->update;
    const int32_t hx = CellOf(p.x - terrain->mapRect.x0, 1536.0f);
    // Rows count down from the map's y1 edge, so a larger world y means a smaller row.
    const int32_t hy = CellOf(terrain->mapRect.y1 - p.y, 1536.0f);
    const int32_t chunkX = FloorDiv2(hx), chunkY = FloorDiv2(hy);
    // The remainders are 0 or 1 even left of the map, because FloorDiv2 rounds down: cell -3 lies
    // in chunk -2 with remainder -3 + 4 = 1.
    const uint32_t quadrant = uint32_t(hx - 2 * chunkX) + 2 * uint32_t(hy - 2 * chunkY);
    // For each quarter of the camera's chunk, the chunk itself and the three that meet it at the
    // nearest corner. Quadrant 0, low x and low row, looks at the left, upper and upper-left ones.
    static const int8_t s_near[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                           {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                           {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                           {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    u.flags &= ~TRN_UPDATE_UPGRADE_NEAR;
    for (const auto& offset : s_near[quadrant]) {
        const int64_t x = int64_t(chunkX) + offset[0], y = int64_t(chunkY) + offset[1];
        // Tested while still signed, as -1 would become a huge index in the cast below.
        if (x < 0 || y < 0 || x >= terrain->chunkDims.x || y >= terrain->chunkDims.y)
            continue;
        const TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, uint32_t(x), uint32_t(y));
        if (chunk && chunk->FlagTest(CHUNK_FLAG_UPGRADE_PENDING)) {
            u.flags |= TRN_UPDATE_UPGRADE_NEAR;
            break;
        }
    }
    const float dx = p.x - u.cameraPos.x, dy = p.y - u.cameraPos.y;
    // 2359296 is 1536 squared, so a horizontal jump of more than half a chunk since the last call
    // gets the large burst.
    uint32_t burst = dx * dx + dy * dy > 2359296.0f ? 5000 : (u.flags & TRN_UPDATE_UPGRADE_NEAR) ? 10 : 3;
    // The last tracked frame ran no tasks, so the larger of its burst and this one counts. A jump
    // giving 5000 followed by a still frame giving 3 keeps 5000; without this the jump would be
    // lost, as cameraPos has already moved on.
    if (u.flags & TRN_UPDATE_BURST_CARRIED) {
        burst = burst > u.burst ? burst : u.burst;
        u.flags &= ~TRN_UPDATE_BURST_CARRIED;
    }
    u.burst = burst;
    if (!run)
        u.flags |= TRN_UPDATE_BURST_CARRIED;
    if (hx != u.cameraHalfCellX || hy != u.cameraHalfCellY) {
        // Raised before TrnUpdateSetViewRect, which queues the new chunks under this key.
        ++u.generation;
        u.cameraHalfCellX = hx;
        u.cameraHalfCellY = hy;
        const int32_t cx = CellOf(p.x - terrain->mapRect.x0, 3072.0f);
        const int32_t cy = CellOf(terrain->mapRect.y1 - p.y, 3072.0f);
        if (cx != u.cameraChunkX || cy != u.cameraChunkY) {
            u.cameraChunkX = cx;
            u.cameraChunkY = cy;
            TrnUpdateSetViewRect(terrain, cx, cy);
        }
        u.flags |= TRN_UPDATE_REEVALUATE;
    }
    u.cameraPos = p;
    for (uint32_t i = 0; i < 3; ++i)
        u.viewData[i] = viewData ? viewData[i] : 0;
}

// Clips the window to the map and handles only the difference from the old one. With radius 8, a
// camera going from column 8 to 9 on a wide enough map turns columns 0..16 into 1..17: column 0 is
// released and column 17 queued.
void TrnUpdateSetViewRect(CTerrain* terrain, int32_t cx, int32_t cy) {
    using namespace TrnUpdateDetail;
    TrnUpdateState& u = terrain->update;
    uint32_t r = u.viewRadius * s_prefs.viewRangeScale;
    // The radius is also tested alone because the product can wrap: 0x80000000 * 2 is 0 and would
    // pass for a small window.
    r = u.viewRadius > TRN_MAX_VIEW_RADIUS || r > TRN_MAX_VIEW_RADIUS ? TRN_MAX_VIEW_RADIUS : r;
    // A camera beyond an edge gives an empty window rather than an inverted one.
    auto span = [r](int32_t c, int32_t limit, uint32_t* lo, uint32_t* hi) {
        // In 64 bits, so a saturated camera cell cannot overflow. At cell 5 with radius 8 and
        // limit 20, -3..14 is clipped to 0..14; at cell 30, 22..39 ends as the empty 20..20.
        int64_t a = int64_t(c) - r, b = int64_t(c) + r + 1;
        a = a < 0 ? 0 : a;
        b = b > limit ? limit : b;
        if (a > b)
            a = b;
        if (b < a || b < 0)
            a = b = 0;
        *lo = uint32_t(a);
        *hi = uint32_t(b);
    };
    TrnChunkRect next;
    span(cx, terrain->chunkDims.x, &next.x0, &next.x1);
    span(cy, terrain->chunkDims.y, &next.y0, &next.y1);
    const TrnChunkRect old = u.viewRect;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    // The part of a outside b as at most four strips (above, below, left, right): every chunk once.
    auto outside = [](const TrnChunkRect& a, const TrnChunkRect& b, auto&& action) {
        if (Empty(a))
            return;
        const bool overlap = !Empty(b) && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        if (!overlap) {
            action(a);
            return;
        }
        if (a.y0 < b.y0)
            action(TrnChunkRect{a.x0, a.y0, a.x1, b.y0});
        if (b.y1 < a.y1)
            action(TrnChunkRect{a.x0, b.y1, a.x1, a.y1});
        // The side strips cover only the rows common to both, since the strips above and below
        // already took the corners.
        const uint32_t y0 = a.y0 > b.y0 ? a.y0 : b.y0, y1 = a.y1 < b.y1 ? a.y1 : b.y1;
        if (a.x0 < b.x0)
            action(TrnChunkRect{a.x0, y0, b.x0, y1});
        if (b.x1 < a.x1)
            action(TrnChunkRect{b.x1, y0, a.x1, y1});
    };
    outside(old, next, [terrain](const TrnChunkRect& strip) { TrnUpdateReleaseRect(terrain, strip); });
    u.viewRect = next;
    outside(next, old, [terrain](const TrnChunkRect& strip) { TrnUpdateQueueRect(terrain, strip, 0); });
}

void TrnUpdateFlush(CTerrain* terrain) {
    if (terrain->tasks.taskCount)
        TrnUpdateRun(terrain, 5000);
}

// Runs tasks at once so that a query finds the chunk stitched, even while updates are disabled.
// The chunk must stay alive throughout, as its flags are read again after each run.
void TrnUpdateForQuery(CTerrain* terrain, const TrnChunk* chunk, uint32_t allowanceOverride) {
    TrnUpdateState& u = terrain->update;
    const uint32_t saved = u.flags;
    u.flags &= ~TRN_UPDATE_DISABLED;
    if (u.burst == 5000) {
        TrnUpdateRun(terrain, 5000);
    } else {
        // Bounded: the loop must make progress, which a stand-in task loop may not.
        for (uint32_t i = 0; i < 100000 && chunk->FlagTest(CHUNK_FLAG_UNSTITCHED) && terrain->tasks.taskCount;
             ++i)
            TrnUpdateRun(terrain, allowanceOverride);
    }
    // Restores the whole word, not just the disabled bit, so other flag changes made during the
    // runs are undone too.
    u.flags = saved;
}

void TrnUpdateReleaseRect(CTerrain* terrain, const TrnChunkRect& rect) {
    TrnUpdateState& u = terrain->update;
    // An active decimate task is run to its end while the chunks still exist.
    if (terrain->tasks.activeTask == TASK_DECIMATE)
        TrnDecimateRunOut(terrain, 5000000);
    // -1 means no chunk, hence the sign test before the unsigned cast. Forgetting the chunk keeps
    // its old scratch vertices from being taken for those of a later chunk at the same place.
    if (u.scratchChunkX >= 0 &&
        TrnUpdateDetail::Inside(rect, uint32_t(u.scratchChunkX), uint32_t(u.scratchChunkY)))
        u.scratchChunkX = -1;
    if (terrain->tex.cornerChunkX >= 0 && TrnUpdateDetail::Inside(rect, uint32_t(terrain->tex.cornerChunkX),
                                                                  uint32_t(terrain->tex.cornerChunkY)))
        terrain->tex.cornerChunkX = -1;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x)
            if (TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, x, y))
                TrnUpdateDetail::ReleaseChunk(terrain, chunk);
}

// Queues a full build for each chunk of the rectangle, which is not clipped to the window. Flag
// 0x1 marks the heights as changed, and 0x2 adds a light task.
void TrnUpdateQueueRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags) {
    uint32_t bits = CHUNK_FLAGS_BUILD_TASKS;
    if (flags & 0x2)
        bits |= CHUNK_FLAG_LIGHT_QUEUED;
    if (flags & 0x1)
        bits |= CHUNK_FLAG_HEIGHTS_CHANGED;
    const uint32_t key = uint32_t(terrain->update.generation);
    bool queued = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* chunk = TrnChunkGet(&terrain->chunkGrid, x, y);
            // Its build is still to come, so a second set of tasks would only repeat the work.
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            TrnChunkSetOrigin(chunk, x, y, terrain->mapRect);
            chunk->flags |= bits;
            TrnUpdateDetail::QueueBuild(terrain, chunk, key);
            if (flags & 0x2)
                TrnTaskAdd(&terrain->tasks, TASK_LIGHT, key, x, y);
            queued = true;
        }
    }
    // One decimate task serves the whole batch, and none is added when every chunk was skipped.
    if (queued)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, key);
}

// Touches only chunks that are already built and gets no new ones from the grid. With flag 0x1
// full-detail chunks are built again; the rest get a texture task unless one is waiting.
void TrnUpdateRequeueRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags) {
    const uint32_t key = uint32_t(terrain->update.generation);
    bool built = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, x, y);
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT))
                continue;
            if (flags & 0x2)
                TrnTaskAdd(&terrain->tasks, TASK_LIGHT, key, x, y);
            if ((flags & 0x1) && chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) &&
                !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->flags |= CHUNK_FLAGS_BUILD_TASKS;
                TrnUpdateDetail::QueueBuild(terrain, chunk, key);
                built = true;
            } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, x, y);
            }
        }
    }
    if (built)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, key);
}

// Also refreshes up to two columns to the right, within the window: with rect.x1 = 10 and a window
// ending at 17 these are columns 10 and 11, with rect.x1 = 16 just column 16.
void TrnUpdateRebuildRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags) {
    TrnUpdateState& u = terrain->update;
    ++u.generation;
    TrnUpdateQueueRect(terrain, rect, flags);
    if (rect.x1 < u.viewRect.x1) {
        const TrnChunkRect right{u.viewRect.x0 > rect.x1 ? u.viewRect.x0 : rect.x1,
                                 u.viewRect.y0 > rect.y0 ? u.viewRect.y0 : rect.y0,
                                 rect.x1 + 2 < u.viewRect.x1 ? rect.x1 + 2 : u.viewRect.x1,
                                 rect.y1 < u.viewRect.y1 ? rect.y1 : u.viewRect.y1};
        TrnUpdateRequeueRect(terrain, right, 1);
    }
}

// Despite the name, flag 0x1 makes full-detail chunks rebuild rather than just retexture.
void TrnUpdateRetextureRect(CTerrain* terrain, const TrnChunkRect& rect, uint32_t flags) {
    ++terrain->update.generation;
    TrnUpdateRequeueRect(terrain, rect, flags);
}

// Asks each built chunk in the window for its level after the camera has moved, and queues what
// the answer calls for. Chunks not yet built are left to their pending tasks.
void TrnUpdateReevaluate(CTerrain* terrain) {
    TrnUpdateState& u = terrain->update;
    u.flags &= ~TRN_UPDATE_REEVALUATE;
    const uint32_t key = uint32_t(u.generation);
    bool any = false;
    for (uint32_t y = u.viewRect.y0; y < u.viewRect.y1; ++y) {
        for (uint32_t x = u.viewRect.x0; x < u.viewRect.x1; ++x) {
            TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, x, y);
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_BUILT))
                continue;
            any = true;
            const uint32_t level = TrnChunkComputeLevel(terrain, chunk);
            if (level == TRN_LEVEL_REBUILD && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->flags |= CHUNK_FLAGS_BUILD_TASKS;
                TrnUpdateDetail::QueueBuild(terrain, chunk, key);
            } else if (level == TRN_LEVEL_RETEXTURE && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, key, x, y);
            }
            // Every built chunk needs this task, whatever its level. One just queued for a rebuild
            // already has the bit from CHUNK_FLAGS_BUILD_TASKS, so it is not added twice.
            if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
                chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
                TrnTaskAdd(&terrain->tasks, TASK_PREDECIMATE, key, x, y);
            }
        }
    }
    if (any)
        TrnTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, key);
}
