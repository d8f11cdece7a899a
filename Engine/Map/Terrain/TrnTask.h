// The terrain's five task queues. Tasks carry the update generation they were queued in as their
// key; all work of one key runs type by type (build, predecimate, decimate, light, texture) before
// the lowest later key is taken up.
#pragma once

#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/List.h"

#include <cstdint>

constexpr uint32_t TASK_BUILD = 0;
constexpr uint32_t TASK_PREDECIMATE = 1;
constexpr uint32_t TASK_DECIMATE = 2;
constexpr uint32_t TASK_LIGHT = 3;
constexpr uint32_t TASK_TEXTURE = 4;
constexpr uint32_t TASK_NONE = 5;
constexpr uint32_t TASKS = 5;

// One node for every type: a decimate task keeps its phase where the others keep their chunk's x.
struct TrnTask {
    uint32_t key;
    TLink<TrnTask> link;
    uint32_t x, y;
    uint32_t phase;    // build
    uint32_t step[2];  // texture
};

struct TrnTaskQueue {
    TList<TrnTask> list{&TrnTask::link};
    uint32_t count = 0;
    uint32_t headKey = 0;
};

struct TrnTaskMgr {
    TrnTaskQueue queue[TASKS];
    CFixedAlloc alloc[TASKS];
    uint32_t activeKey = 0;
    uint32_t activeTask = TASK_NONE;
    uint32_t taskCount = 0;
};

void TrnTaskAdd(TrnTaskMgr* mgr, uint32_t taskType, uint32_t key, uint32_t x, uint32_t y);
void TrnTaskAddDecimate(TrnTaskMgr* mgr, uint32_t taskType, uint32_t key);
uint32_t TrnTaskGetActiveKey(TrnTaskMgr* mgr);
void TrnTaskFinish(TrnTaskMgr* mgr, uint32_t taskType);
void TrnTaskRemoveChunk(TrnTaskMgr* mgr, uint32_t taskType, uint32_t x, uint32_t y);
void TrnTaskMgrDestroy(TrnTaskMgr* mgr);
