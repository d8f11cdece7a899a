/*
 * Work is queued first in, first out per task type, and the manager tracks one active pair of type
 * and key. Finishing or removing a task takes it off its queue; once the active queue's head no
 * longer has the active key, control moves to a later type whose head has it, or else to the
 * lowest head key of all. Each queue caches its head's key, which is meaningful only while its
 * count is not zero. An idle manager picks its first pair when the active key is asked for.
 */
#include "Engine/Map/Terrain/TrnTask.h"

#include "Base/Os/Assert.h"

#include <cstring>

namespace TrnTaskDetail {

// Indexed by task type, so the order must follow the TASK_ constants.
const char* const s_nodeNames[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask",
                                        "ITerrain::DecimateTask", "ITerrain::LightTask",
                                        "ITerrain::TextureTask"};

// The strict comparison gives ties to the lower type: heads of build 7, light 5 and texture 5
// select light with key 5. At least one queue must hold a task with a key below 0xFFFFFFFF.
void ChooseBest(TrnTaskMgr* mgr) {
    uint32_t bestTask = TASK_NONE;
    uint32_t bestKey = 0xFFFFFFFF;
    for (uint32_t type = 0; type < TASKS; ++type) {
        const TrnTaskQueue& queue = mgr->queue[type];
        if (queue.count && queue.headKey < bestKey) {
            bestTask = type;
            bestKey = queue.headKey;
        }
    }
    ASSERT(bestTask != TASK_NONE);
    mgr->activeTask = bestTask;
    mgr->activeKey = bestKey;
}

// Moves activeTask itself through the reference. TASK_NONE equals TASKS, so running past the last
// type already leaves the idle value, which stays if no tasks remain.
void Advance(TrnTaskMgr* mgr) {
    ASSERT(mgr->activeTask < TASKS);
    uint32_t& task = mgr->activeTask;
    ++task;
    while (task < TASKS && (!mgr->queue[task].count || mgr->queue[task].headKey != mgr->activeKey))
        ++task;
    ASSERT(task <= TASK_NONE);
    if (task != TASK_NONE)
        return;
    if (!mgr->taskCount)
        mgr->activeKey = 0;
    else
        ChooseBest(mgr);
}

void Push(TrnTaskMgr* mgr, uint32_t taskType, uint32_t key, uint32_t x, uint32_t y) {
    TrnTask* task = static_cast<TrnTask*>(mgr->alloc[taskType].Alloc(sizeof(TrnTask), s_nodeNames[taskType]));
    new (task) TrnTask{key, {}, x, y, 0, {0, 0}};
    TrnTaskQueue& queue = mgr->queue[taskType];
    // Only the first task sets the head key; later ones wait behind it whatever their key.
    if (!queue.count)
        queue.headKey = key;
    queue.list.LinkTail(task);
    ++queue.count;
    ++mgr->taskCount;
}

// Unlinks a node and returns it to its allocator; the head key follows the new head.
void Remove(TrnTaskMgr* mgr, uint32_t taskType, TrnTask* task) {
    TrnTaskQueue& queue = mgr->queue[taskType];
    queue.list.Unlink(task);
    task->~TrnTask();
    mgr->alloc[taskType].Free(task);
    --queue.count;
    --mgr->taskCount;
    if (TrnTask* head = queue.list.Head())
        queue.headKey = head->key;
}

bool ActiveExhausted(const TrnTaskMgr* mgr, uint32_t taskType) {
    const TrnTaskQueue& queue = mgr->queue[taskType];
    return !queue.count || queue.headKey != mgr->activeKey;
}

}  // namespace TrnTaskDetail

// Decimate tasks are refused here; they enter through TrnTaskAddDecimate, which starts them with x
// and y at 0.
void TrnTaskAdd(TrnTaskMgr* mgr, uint32_t taskType, uint32_t key, uint32_t x, uint32_t y) {
    switch (taskType) {
        case TASK_BUILD:
        case TASK_PREDECIMATE:
        case TASK_LIGHT:
        case TASK_TEXTURE:
            TrnTaskDetail::Push(mgr, taskType, key, x, y);
            break;
        default:
            ASSERT_NO_CASE(taskType);
    }
}

void TrnTaskAddDecimate(TrnTaskMgr* mgr, uint32_t taskType, uint32_t key) {
    ASSERT(taskType == TASK_DECIMATE);
    TrnTaskDetail::Push(mgr, taskType, key, 0, 0);
}

// Chooses only when idle, so a lower key queued later does not displace the active one.
uint32_t TrnTaskGetActiveKey(TrnTaskMgr* mgr) {
    if (mgr->taskCount && mgr->activeTask == TASK_NONE)
        TrnTaskDetail::ChooseBest(mgr);
    return mgr->activeKey;
}

// Removes the queue's head, or does nothing if the queue is empty. Advance works from activeTask,
// so taskType has to be the active type.
void TrnTaskFinish(TrnTaskMgr* mgr, uint32_t taskType) {
    ASSERT(taskType < TASKS);
    TrnTask* head = mgr->queue[taskType].list.Head();
    if (!head)
        return;
    TrnTaskDetail::Remove(mgr, taskType, head);
    if (TrnTaskDetail::ActiveExhausted(mgr, taskType))
        TrnTaskDetail::Advance(mgr);
}

void TrnTaskRemoveChunk(TrnTaskMgr* mgr, uint32_t taskType, uint32_t x, uint32_t y) {
    ASSERT(taskType < TASKS);
    TrnTaskQueue& queue = mgr->queue[taskType];
    for (TrnTask* task = queue.list.Head(); task;) {
        // Read before the removal, which frees the node.
        TrnTask* next = queue.list.Next(task);
        if (task->x == x && task->y == y) {
            TrnTaskDetail::Remove(mgr, taskType, task);
            if (taskType == mgr->activeTask && TrnTaskDetail::ActiveExhausted(mgr, taskType))
                TrnTaskDetail::Advance(mgr);
        }
        task = next;
    }
}

// Nodes are returned before their allocator is destroyed. The active pair is not advanced on the
// way, only reset at the end.
void TrnTaskMgrDestroy(TrnTaskMgr* mgr) {
    for (uint32_t type = 0; type < TASKS; ++type) {
        while (TrnTask* task = mgr->queue[type].list.Head())
            TrnTaskDetail::Remove(mgr, type, task);
        mgr->alloc[type].Destroy();
    }
    mgr->activeTask = TASK_NONE;
    mgr->activeKey = 0;
}
