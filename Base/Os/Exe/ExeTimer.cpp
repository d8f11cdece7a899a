/*
 * Runs timer procedures one after another on a single thread, which ExeTimerCreate starts when
 * there is none. Scheduled timers wait in a heap ordered by due time; the thread takes the first,
 * calls it without the lock and uses the result as the next delay. Deleted timers go on a list
 * that the thread empties before it picks a timer, so a record outlives a call in progress.
 * s_timerLock guards heap and list, and s_wakeEvent cuts a wait short when either changes.
 * ExeTimerDestroy stops the thread and expects no timer to be scheduled any more.
 */
#include "Base/Os/Exe/Exe.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Event.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/PriQ.h"

#include <atomic>

struct ExeTimer {
    CPriorityTime m_due;  // the due time as an OsGetTickMs value
    ExeTimerProc m_proc;
    uintptr_t m_param;
    PropContext* m_context;
    TLink<ExeTimer> m_deleteLink;
    bool m_negativeLogged;
};

namespace {

CCritSect s_timerLock;
TPriQ<ExeTimer, CPriorityTime> s_timerProcs(&ExeTimer::m_due);
TList<ExeTimer> s_deleteList(&ExeTimer::m_deleteLink);
// Holds the procedure and not the timer, since the record may be freed while ExeTimerDelete still
// polls this.
std::atomic<ExeTimerProc> s_runningProc{nullptr};
HThread s_timerThread;
COsEvent* s_wakeEvent;
std::atomic<bool> s_run{false};
thread_local bool s_onTimerThread;

// Under the timer lock.
int32_t CheckDelay(ExeTimer* timer, int32_t delay) {
    if (delay >= 0)
        return delay;
    if (!timer->m_negativeLogged) {
        timer->m_negativeLogged = true;
        LogMsg(LOG_ERROR, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->m_proc));
    }
    return EXE_TIMER_NEGATIVE_DELAY_MS;
}

// Under the timer lock: puts a scheduled timer at a new due time, or an unscheduled one in the heap.
void Schedule(ExeTimer* timer, uint32_t due) {
    // The old entry leaves the heap before its key changes; a key altered in place would break the
    // heap's order.
    if (timer->m_due.IsLinked())
        s_timerProcs.Remove(timer->m_due.Index());
    timer->m_due.m_value = due;
    s_timerProcs.Insert(timer);
}

void Unschedule(ExeTimer* timer) {
    if (timer->m_due.IsLinked())
        s_timerProcs.Remove(timer->m_due.Index());
}

// Under the timer lock: the thread recomputes its wait when the changed timer became the first.
void WakeIfFirst(ExeTimer* timer) {
    if (s_wakeEvent && s_timerProcs.Top() == timer)
        s_wakeEvent->Set();
}

uint32_t TimerThreadProc(HExeThread*) {
    s_onTimerThread = true;
    s_timerLock.Enter();
    uint32_t now = OsGetTickMs();
    while (s_run.load()) {
        // Comes before the choice of a timer, so one deleted during its own call is freed here and
        // not run again.
        while (ExeTimer* timer = s_deleteList.Head()) {
            s_deleteList.Unlink(timer);
            Unschedule(timer);
            DEL(timer);
        }

        uint32_t waitMs = OS_WAIT_INFINITE;
        if (ExeTimer* timer = s_timerProcs.Top()) {
            // The signed difference survives the wrap of the tick counter: due 0x00000010 with now
            // 0xFFFFFFF0 gives 32 ms to wait.
            const int32_t until = int32_t(timer->m_due.m_value - now);
            if (until > 0) {
                waitMs = uint32_t(until);
            } else {
                // Out of the heap before the call, so a linked m_due afterwards means that
                // ExeTimerSet scheduled it meanwhile.
                s_timerProcs.Remove(timer->m_due.Index());
                // Set before the lock is released: an ExeTimerDelete that links the timer next is
                // sure to see the call as running.
                s_runningProc.store(timer->m_proc);
                s_timerLock.Leave();

                if (timer->m_context != EXE_TIMER_NO_CONTEXT)
                    PropContextSet(timer->m_context);
                const int32_t result = timer->m_proc(timer->m_param);
                s_runningProc.store(nullptr);
                PropContextSet(nullptr);

                s_timerLock.Enter();
                // The delay counts from the end of the call: a procedure that takes 30 ms and
                // returns 100 starts again 130 ms after its last start.
                now = OsGetTickMs();
                // EXE_TIMER_OFF adds no due time, but one set by ExeTimerSet during the call
                // stays.
                if (result != EXE_TIMER_OFF) {
                    const uint32_t due = now + uint32_t(CheckDelay(timer, result));
                    // Rescheduled during the call: the earlier of the two due times holds.
                    if (!timer->m_due.IsLinked() || int32_t(timer->m_due.m_value - due) > 0)
                        Schedule(timer, due);
                }
                continue;
            }
        }

        s_timerLock.Leave();
        s_wakeEvent->Wait(waitMs);
        s_timerLock.Enter();
        now = OsGetTickMs();
    }
    s_timerLock.Leave();
    return 0;
}

}  // namespace

// The handle is stored before the timer is scheduled, so the procedure can find it there even when
// it runs before this call returns.
void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, int32_t firstDelayMs, uintptr_t param,
                    PropContext* context) {
    ASSERT(timer);
    ASSERT(proc);
    ExeTimer* record = NEW(ExeTimer);
    record->m_proc = proc;
    record->m_param = param;
    record->m_context = context;
    record->m_negativeLogged = false;
    record->m_due.m_value = OsGetTickMs() + uint32_t(firstDelayMs);
    *timer = record;

    CCritSectScope scope(s_timerLock);
    if (!s_timerThread) {
        s_run.store(true);
        s_wakeEvent = NEW(COsEvent, false, false);
        s_timerThread = ThreadCreate(TimerThreadProc, 0, u"ExeTimer");
    }
    if (firstDelayMs != EXE_TIMER_OFF) {
        s_timerProcs.Insert(record);
        WakeIfFirst(record);
    }
}

void ExeTimerSet(ExeTimer* timer, int32_t delayMs, uint32_t flags) {
    ASSERT(timer);
    CCritSectScope scope(s_timerLock);
    if (delayMs == EXE_TIMER_OFF) {
        // With the flag, "off" counts as later than any due time and changes nothing.
        if (!(flags & EXE_TIMER_SET_KEEP_EARLIER))
            Unschedule(timer);
        return;
    }
    const uint32_t due = OsGetTickMs() + uint32_t(CheckDelay(timer, delayMs));
    // With the flag, a timer due in 50 ms ignores a request for 200 ms but moves for one of 20 ms.
    const bool keep = timer->m_due.IsLinked() && (flags & EXE_TIMER_SET_KEEP_EARLIER) &&
                      int32_t(timer->m_due.m_value - due) < 0;
    if (!keep)
        Schedule(timer, due);
    // A timer moved back needs no wake: the thread wakes at the old time, finds nothing due and
    // waits again.
    WakeIfFirst(timer);
}

void ExeTimerDelete(ExeTimer* timer, uint32_t flags) {
    ASSERT(timer);
    if (flags & EXE_TIMER_DELETE_WAIT) {
        AssertCanWait();
        // A procedure waiting for its own timer would wait for itself for ever.
        ASSERT(!s_onTimerThread);
    }
    if (timer->m_deleteLink.IsLinked())
        AssertFailed("!timer->deleteLink.IsLinked()", __FILE__, __LINE__);
    // Copied before linking, because the thread may free the record as soon as the lock is
    // released.
    const ExeTimerProc proc = timer->m_proc;
    {
        CCritSectScope scope(s_timerLock);
        s_deleteList.LinkTail(timer);
        // Freed on the thread's next round; waking it now returns the memory without delay.
        if (s_wakeEvent)
            s_wakeEvent->Set();
    }
    if (flags & EXE_TIMER_DELETE_WAIT) {
        // Also waits while another timer with the same procedure runs.
        while (s_runningProc.load() == proc)
            ExeSleep(1);
    }
}

void ExeTimerDestroy(uint32_t timeoutMs) {
    HThread thread;
    {
        CCritSectScope scope(s_timerLock);
        s_run.store(false);
        thread = s_timerThread;
        s_timerThread = nullptr;
    }
    if (thread) {
        // Signalled and awaited without the lock, which the thread needs to leave its loop.
        s_wakeEvent->Set();
        ThreadWait(thread, timeoutMs);
    }
    CCritSectScope scope(s_timerLock);
    DEL(s_wakeEvent);
    s_wakeEvent = nullptr;
    // The thread tests s_run before it looks at the list, so deletions since its last round are
    // left to be freed here.
    while (ExeTimer* timer = s_deleteList.Head()) {
        s_deleteList.Unlink(timer);
        Unschedule(timer);
        DEL(timer);
    }
    if (s_timerProcs.Top())
        AssertFailed("!s_timerProcs.Root()", __FILE__, __LINE__);
}
