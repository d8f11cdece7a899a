/*
 * Keeps a context's timers in a heap ordered by due time and calls those that have come due. The
 * clock is whatever the caller passes as nowMs. The queue owns its timers from Add until they run,
 * are removed or are cleared.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Event/EvtQueue.h"

EvtTimerQueue::~EvtTimerQueue() {
    EvtTimerQueueClear(this);
}

void EvtTimerQueueAdd(EvtTimerQueue* queue, uint32_t nowMs, uint32_t delayMs, EvtHandlerProc handler,
                      uint32_t param) {
    ASSERT(handler);
    EvtTimer* timer = NEW(EvtTimer);
    timer->handler = handler;
    timer->param = param;
    timer->added = nowMs;
    timer->due.m_value = nowMs + delayMs;
    queue->heap.Insert(timer);
}

void EvtTimerQueueRun(EvtTimerQueue* queue, uint32_t nowMs) {
    static const EvtHeader s_header = {0, EVENT_TIMER, sizeof(EvtTimerPayload), nullptr, nullptr};
    while (EvtTimer* timer = queue->heap.Top()) {
        // The signed difference survives the clock's wrap: due 0x10 at now 0xFFFFFFF0 gives 32, so
        // the timer still waits.
        if (int32_t(timer->due.m_value - nowMs) > 0)
            break;
        // Taken out and deleted before the call, with its values copied, so the handler can add or
        // remove timers itself.
        queue->heap.Pop();
        const EvtHandlerProc handler = timer->handler;
        const EvtTimerPayload payload = {timer->param, float(int32_t(nowMs - timer->added)) / 1000.0f};
        DEL(timer);
        if (!handler)
            AssertFailed("handler", __FILE__, __LINE__);
        handler(&s_header, &payload);
    }
}

// Removes one match per call, the first in heap storage order, which need not be the earliest due.
bool EvtTimerQueueRemove(EvtTimerQueue* queue, EvtHandlerProc handler, uint32_t param) {
    for (uint32_t i = 0; i < queue->heap.Count(); ++i) {
        EvtTimer* timer = queue->heap[i];
        if (timer->handler == handler && timer->param == param) {
            queue->heap.Remove(i);
            DEL(timer);
            return true;
        }
    }
    return false;
}

bool EvtTimerQueueNext(EvtTimerQueue* queue, uint32_t* dueMs) {
    EvtTimer* timer = queue->heap.Top();
    if (!timer)
        return false;
    *dueMs = timer->due.m_value;
    return true;
}

void EvtTimerQueueClear(EvtTimerQueue* queue) {
    while (EvtTimer* timer = queue->heap.Pop())
        DEL(timer);
}
