#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/EvtInt.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t SPIN_LIMIT_US = 250;
constexpr uint32_t SCHEDULER_MAX_SLEEP_MS = 16;
// A worker with nothing it may run (only the interactive context, bound to another worker) sleeps
// this long at most: every change of the schedule wakes it sooner.
constexpr uint32_t SCHEDULER_WAITER_MAX_MS = 1000;

CCritSect s_lock;  // every context's scheduling state
TPriQ<CEvtContext, CEvtSchedule> s_contexts(&CEvtContext::m_schedule);
uint32_t s_contextCount;
std::atomic<uint32_t> s_sequence{0};
std::atomic<bool> s_quitRequested{false};
// Under s_lock: the last context ended after the end request; the next context starts a new run.
bool s_endCarriedOut = false;
std::atomic<uint32_t> s_frameRate{0};
std::atomic<uint64_t> s_framePeriodUs{0};
EvtEndProc s_endCallback;

std::atomic<uint32_t> s_threadNumbers{0};
thread_local uint32_t t_threadNumber;

// Under s_lock: contexts taken out of the queue to be pumped, all threads together and this
// thread's own (a handler may run the scheduler from inside a pump). A worker that finds the queue
// empty while another thread pumps sleeps like a waiter: the pump puts its context back, and a
// context any worker may run wakes the waiters then.
uint32_t s_pumping;
thread_local uint32_t t_pumping;
// The context this thread pumps has begun to end: from here on it may be gone.
thread_local bool t_ending;

// A test build's assertion throws out of a handler; the context it was pumping goes back into the
// queue and the pumping counts are restored, so that the test's own end can still end it in order.
// A context that was ending when it threw may be gone: only the counts are restored. Nothing is
// done when the pump returns.
struct PumpUnwind {
    CEvtContext* context;
    bool returned = false;
    ~PumpUnwind() {
        if (returned)
            return;
        CCritSectScope scope(s_lock);
        --s_pumping;
        --t_pumping;
        if (!t_ending)
            s_contexts.Insert(context);
        t_ending = false;
    }
};

void HostIdleAdd(uint32_t (*proc)(uint32_t, uint32_t)) {
    ExeIdleProcAdd(proc);
}
void HostIdleRemove(uint32_t (*proc)(uint32_t, uint32_t)) {
    ExeIdleProcRemove(proc);
}
void HostWakeWorker() {
    ExePostProc([](void*) {}, nullptr);
}
constexpr EvtHost s_ioHost = {HostIdleAdd, HostIdleRemove, ExeQuit, ExeSleepUs, HostWakeWorker};
EvtHost s_host = s_ioHost;

CEvtContext* CurrentContext() {
    return static_cast<CEvtContext*>(PropGet(PROP_SLOT_EVENT));
}

CEvtContext* CurrentContextChecked() {
    CEvtContext* context = CurrentContext();
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    return context;
}

// A worker that found the next context bound to another worker sleeps until that worker has
// run it (or the schedule changes) instead of polling; each worker waits on its own event.
struct EvtWaiter {
    COsEvent event{false, false};
    EvtWaiter* next = nullptr;
    bool listed = false;
};
thread_local EvtWaiter t_waiter;
EvtWaiter* s_waiters;  // under s_lock
// Under s_lock: workers that found nothing they may run and left the scheduler to wait on the I/O
// queue with no time limit (a worker there also wakes for I/O and for the layer's end); each change
// of the schedule posts one wake-up per parked worker.
uint32_t s_parked;

// Under s_lock.
void WakeWaiters() {
    while (EvtWaiter* waiter = s_waiters) {
        s_waiters = waiter->next;
        waiter->listed = false;
        waiter->event.Set();
    }
    // A parked worker comes back to the scheduler through the I/O queue.
    for (; s_parked; --s_parked)
        s_host.wakeWorker();
}

// Under s_lock: whether any worker may run the context (all but an interactive context, which
// stays with the worker that first ran it).
bool AnyWorkerRuns(const CEvtContext* context) {
    return !(context->m_flags & EVT_CONTEXT_INTERACTIVE) || !context->m_thread;
}

// Under s_lock: how long a worker that found the top bound to another worker may sleep. It
// wakes for a context that any worker runs when that one falls due; one due already waits behind
// the bound context, whose worker wakes the others once it has moved past it. While the bound
// interactive context is all there is, its frames are no news for the others: they sleep until
// the schedule changes, so that the idle program's other workers stay asleep between frames.
uint32_t WaiterSleepMs(uint32_t now) {
    bool any = false;
    int32_t untilDue = 0;
    for (uint32_t index = 0; index < s_contexts.Count(); ++index) {
        const CEvtContext* context = s_contexts[index];
        if (!AnyWorkerRuns(context))
            continue;
        const int32_t until = int32_t(context->m_schedule.m_due - now);
        if (!any || until < untilDue)
            untilDue = until;
        any = true;
    }
    if (!any || untilDue >= int32_t(SCHEDULER_WAITER_MAX_MS))
        return SCHEDULER_WAITER_MAX_MS;
    return untilDue > 0 ? uint32_t(untilDue) : SCHEDULER_MAX_SLEEP_MS;
}

// Called without s_lock. With nothing any worker may run (only the interactive context, bound to
// another worker, or one being pumped), the worker parks: it leaves the scheduler and sleeps on the
// I/O queue until the schedule changes, so an idle program's other workers never wake for nothing.
bool Park() {
    if (!s_host.wakeWorker)
        return false;
    CCritSectScope scope(s_lock);
    for (uint32_t index = 0; index < s_contexts.Count(); ++index)
        if (AnyWorkerRuns(s_contexts[index]))
            return false;
    ++s_parked;
    return true;
}

// Called without s_lock; returns once woken or after the time above.
void WaitForBoundWorker() {
    EvtWaiter* self = &t_waiter;
    uint32_t waitMs;
    {
        CCritSectScope scope(s_lock);
        if (!self->listed) {
            self->next = s_waiters;
            s_waiters = self;
            self->listed = true;
        }
        waitMs = WaiterSleepMs(OsGetTickMs());
    }
    self->event.Wait(waitMs);
    CCritSectScope scope(s_lock);
    if (!self->listed)
        return;
    for (EvtWaiter** link = &s_waiters; *link; link = &(*link)->next) {
        if (*link == self) {
            *link = self->next;
            break;
        }
    }
    self->listed = false;
}

// Under s_lock: moves a queued context to its new place.
void Requeue(CEvtContext* context) {
    if (context->m_schedule.IsLinked()) {
        s_contexts.Remove(context->m_schedule.Index());
        s_contexts.Insert(context);
    }
    WakeWaiters();
}

// Under s_lock.
void ScheduleAllAt(uint32_t dueMs, bool lastPump) {
    TArray<CEvtContext*> all;
    while (CEvtContext* context = s_contexts.Pop())
        all.Add(context);
    for (CEvtContext* context : all) {
        context->m_schedule.m_due = lastPump ? context->m_lastPump : dueMs;
        s_contexts.Insert(context);
    }
    WakeWaiters();
}

void* EvtContextAlloc() {
    bool first;
    {
        CCritSectScope scope(s_lock);
        first = s_contextCount++ == 0;
    }
    if (first) {
        TimeEnableContexts();
        s_host.idleAdd(EvtScheduler);
    }
    CEvtContext* context = NEW(CEvtContext);
    context->m_frameCounter = OsQueryPerfCounter();
    return context;
}

void EvtContextFree(void* value) {
    auto* context = static_cast<CEvtContext*>(value);
    if (context->m_flags & EVT_CONTEXT_INTERACTIVE) {
        EvtEndProc callback = s_endCallback;
        s_endCallback = nullptr;
        if (callback)
            callback();
        CCritSectScope scope(s_lock);
        if (!s_quitRequested.exchange(true))
            ScheduleAllAt(0, true);
    }
    DEL(context->m_reader);
    DEL(context->m_recorder);
    EvtRecDestroy(&context->m_recStream);
    EvtRecDestroy(&context->m_fileStream);
    context->m_childLink.Unlink();
    bool last;
    {
        CCritSectScope scope(s_lock);
        if (context->m_schedule.IsLinked()) {
            s_contexts.Remove(context->m_schedule.Index());
            WakeWaiters();
        }
        if (!s_contextCount)
            AssertFailed("s_contextCount", __FILE__, __LINE__);
        last = --s_contextCount == 0;
        // The end request is carried out with the last context: a start after it (a second run
        // in one process) begins afresh rather than ending at once.
        if (last && s_quitRequested.load())
            s_endCarriedOut = true;
    }
    DEL(context);
    if (last) {
        s_host.idleRemove(EvtScheduler);
        TimeDisableContexts();
        s_host.quit();
    }
}

[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_EVENT, EvtContextAlloc);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_EVENT, EvtContextFree);

// Replays the stream queue (the record file being played back) until a render event was
// delivered, a tick must wait for its time or the playback waits for a key.
// The records whose payload carries a header of its own: a record file could hold them cut short.
bool RecordWellFormed(uint32_t id, uint32_t bytes, const void* payload) {
    switch (id) {
        case EVENT_START: {
            EvtStart start;
            if (bytes < sizeof(start))
                return false;
            memcpy(&start, payload, sizeof(start));
            return start.bytes == bytes - sizeof(start);
        }
        case EVENT_POSTED: {
            EvtPosted posted;
            if (bytes < sizeof(posted))
                return false;
            memcpy(&posted, payload, sizeof(posted));
            return posted.bytes == bytes - sizeof(posted);
        }
        default:
            return true;
    }
}

void ReplayStream(CEvtContext* context) {
    if (context->m_reader && !context->m_reader->Feed()) {
        DEL(context->m_reader);
        context->m_reader = nullptr;
    }
    CEvtQueueReading reading(&context->m_stream);
    EvtQueueReader& reader = reading.reader;
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source)) {
        if ((context->m_flags & EVT_CONTEXT_SOURCED_ONLY) && !source)
            continue;
        if (!RecordWellFormed(id, bytes, payload)) {
            // A damaged record ends the replay: the rest of the record is dropped.
            LogMsg(LOG_ERROR, "Event log file invalid");
            DEL(context->m_reader);
            context->m_reader = nullptr;
            while (EvtQueueRead(&reader, &id, &bytes, &source)) {
            }
            break;
        }
        bool stop = false;
        switch (id) {
            case EVENT_TICK: {
                if (!(context->m_flags & EVT_CONTEXT_NO_TICK_WAIT) && bytes == sizeof(uint32_t)) {
                    uint32_t ms;
                    memcpy(&ms, payload, sizeof(ms));
                    const uint32_t simulated = context->m_simTime + ms - context->m_simStart;
                    const uint32_t real = context->m_lastPump - context->m_created;
                    const int32_t ahead = int32_t(simulated - real);
                    if (ahead > 0) {
                        EvtQueueUnread(&reader, id, source);
                        context->m_tickWait = uint32_t(ahead);
                        context->m_flags |= EVT_CONTEXT_TICK_WAITS;
                        stop = true;
                        break;
                    }
                }
                context->m_flags &= ~EVT_CONTEXT_TICK_WAITS;
                EvtDeliver(context, id, bytes, payload, true, source, nullptr);
                break;
            }
            case EVENT_RENDER:
                EvtDrainQueue(context, &context->m_input, false);
                if (context->m_flags & EVT_CONTEXT_QUITTING)
                    EvtQueueUnread(&reader, id, source);
                else
                    EvtDeliver(context, id, bytes, payload, true, source, nullptr);
                stop = true;
                break;
            case EVENT_QUIT:
            case EVENT_CONTEXT_PARAM:
            case EVENT_PLAYBACK_STARTED:
                // The playback context makes these itself.
                break;
            case EVENT_POSTED:
                // A recorded target was an object of the recording run: the replay posts without one.
                if (bytes >= sizeof(EvtPosted))
                    memset(const_cast<uint8_t*>(static_cast<const uint8_t*>(payload)) +
                               offsetof(EvtPosted, target),
                           0, sizeof(void*));
                EvtDeliver(context, id, bytes, payload, true, source, nullptr);
                break;
            case EVENT_PLAYBACK_KEY: {
                uint32_t key = 0;
                if (bytes >= sizeof(key))
                    memcpy(&key, payload, sizeof(key));
                bool reached;
                {
                    CCritSectScope scope(context->m_cs);
                    reached = context->m_keys.Test(key);
                    context->m_waitKey = reached ? 0 : key;
                }
                if (reached) {
                    EvtDeliver(context, id, bytes, payload, true, source, nullptr);
                } else {
                    EvtQueueUnread(&reader, id, source);
                    stop = true;
                }
                break;
            }
            default:
                EvtDeliver(context, id, bytes, payload, true, source, nullptr);
        }
        if (stop)
            break;
    }
}

// Under s_lock: when a context that is not interactive wants its next pump (OS ms).
uint32_t NextDue(CEvtContext* context) {
    const uint32_t last = context->m_lastPump;
    if (s_quitRequested.load())
        return last;
    if (context->m_flags & EVT_CONTEXT_TICK_WAITS)
        return last + context->m_tickWait;
    if (context->m_waitKey) {
        CCritSectScope scope(context->m_cs);
        if (!context->m_keys.Test(context->m_waitKey))
            return last + EVT_TICK_WAIT_NONE;
    }
    if (!EvtQueueIsEmpty(&context->m_stream))
        return last;
    if (context->m_reader)
        return last + EVT_TICK_WAIT_NONE;
    if (!EvtQueueIsEmpty(&context->m_input))
        return last;
    uint32_t timerDue;
    if (EvtTimerQueueNext(&context->m_timers, &timerDue)) {
        const int32_t wait = int32_t(timerDue - context->m_simTime);
        if (wait < int32_t(context->m_tickWait))
            return last + uint32_t(wait > 0 ? wait : 0);
    }
    return last + context->m_tickWait;
}

// The crash report's "Game Context" section while the interactive context pumps on this thread.
bool EvtCrashSection(char* title, uint32_t titleBytes, char* text, uint32_t textBytes) {
    const auto* context = static_cast<const CEvtContext*>(PropGet(PROP_SLOT_EVENT));
    if (!context || !(context->m_flags & EVT_CONTEXT_INTERACTIVE))
        return false;
    StrCopyA(title, "Game Context", titleBytes);
    EvtFormatGameContext(context, text, textBytes);
    return true;
}

uint32_t ElapsedUs(uint64_t since) {
    return OsPerfCounterToUs(OsQueryPerfCounter() - since);
}

// What is left of the frame the context started at its frame counter (negative once it is over).
int64_t FrameRemainingUs(const CEvtContext* context, uint64_t periodUs) {
    return int64_t(periodUs) - int64_t(ElapsedUs(context->m_frameCounter));
}

}  // namespace

// ---- Module internals ----

uint32_t EvtThreadNumber() {
    if (!t_threadNumber)
        t_threadNumber = s_threadNumbers.fetch_add(1) + 1;
    return t_threadNumber;
}

void EvtSetHost(const EvtHost* host) {
    s_host = host ? *host : s_ioHost;
}

void EvtContextSetFlags(CEvtContext* context, uint32_t set, uint32_t clear) {
    context->m_flags.store((context->m_flags.load() | set) & ~clear);
}

bool EvtQuitRequested() {
    return s_quitRequested.load();
}

uint32_t EvtWaitingWorkers() {
    CCritSectScope scope(s_lock);
    uint32_t count = 0;
    for (const EvtWaiter* waiter = s_waiters; waiter; waiter = waiter->next)
        ++count;
    return count;
}

uint32_t EvtContextCount() {
    CCritSectScope scope(s_lock);
    return s_contextCount;
}

uint32_t EvtDropContextsForTests() {
    uint32_t dropped = 0;
    bool none;
    {
        CCritSectScope scope(s_lock);
        while (s_contexts.Pop())
            ++dropped;
        s_contextCount = dropped < s_contextCount ? s_contextCount - dropped : 0;
        none = !s_contextCount;
    }
    if (dropped && none) {
        s_host.idleRemove(EvtScheduler);
        TimeDisableContexts();
    }
    return dropped;
}

void EvtResetForTests() {
    CCritSectScope scope(s_lock);
    ASSERT(!s_contextCount);
    s_quitRequested.store(false);
    s_endCarriedOut = false;
    s_frameRate.store(0);
    s_framePeriodUs.store(0);
    s_endCallback = nullptr;
}

void EvtDeliver(CEvtContext* context, uint32_t id, uint32_t bytes, const void* payload, bool fromStream,
                bool source, void* extra) {
    EvtTrackState(id, bytes, payload);

    switch (id) {
        case EVENT_TICK: {
            uint32_t ms = 0;
            if (bytes >= sizeof(ms))
                memcpy(&ms, payload, sizeof(ms));
            // A damaged record file may tick before the start; the clock only runs once started.
            if (context->m_flags & EVT_CONTEXT_STARTED)
                context->m_simTime = TimeContextAdvance(ms);
            break;
        }
        case EVENT_RENDER:
            EvtTimerQueueRun(&context->m_timers, context->m_simTime);
            context->m_tickWait = EVT_TICK_WAIT_NONE;
            context->m_frameCheck = {};
            extra = &context->m_frameCheck;
            break;
        case EVENT_START: {
            if (context->m_flags & EVT_CONTEXT_STARTED)
                break;  // a record file may hold a second start; the clock starts once
            EvtStart start = {};
            memcpy(&start, payload, bytes < sizeof(start) ? bytes : sizeof(start));
            TimeContextSet(start.fileTime ? start.fileTime : 1, start.startMs);
            context->m_flags |= EVT_CONTEXT_STARTED;
            context->m_simTime = start.startMs;
            context->m_simStart = start.startMs;
            break;
        }
        case EVENT_QUIT:
            context->m_flags |= EVT_CONTEXT_QUITTING;
            break;
        case EVENT_PLAYBACK_STARTED:
            context->m_flags |= EVT_CONTEXT_PLAYBACK_STARTED;
            break;
        case EVENT_FRAME_CHECK: {
            EvtFrameCheck recorded = {};
            memcpy(&recorded, payload, bytes < sizeof(recorded) ? bytes : sizeof(recorded));
            if (recorded.word != context->m_frameCheck.word ||
                memcmp(&recorded.value, &context->m_frameCheck.value, sizeof(float)) != 0) {
                const EvtFrameCheckDiff diff = {recorded.word, recorded.value, context->m_frameCheck.word,
                                                context->m_frameCheck.value};
                EvtDispatchEvent(&context->m_handlers, EVT_MODE_SOURCE, EVENT_FRAME_CHECK_DIFF, sizeof(diff),
                                 &diff, nullptr);
            }
            break;
        }
        default:
            break;
    }

    if (context->m_recordFile[0] && !EvtRecAppend(&context->m_fileStream, id, bytes, payload, source)) {
        // Past the size limit the record file is given up rather than written cut short.
        EvtRecClear(&context->m_fileStream);
        context->m_recordFile[0] = 0;
    }
    if (context->m_recorder)
        EvtRecAppend(&context->m_recStream, id, bytes, payload, source);
    for (CEvtContext* child = context->m_children.Head(); child; child = context->m_children.Next(child))
        EvtQueueAdd(&child->m_input, id, bytes, payload, 0, nullptr, source);

    if (id >= EVENTS)
        return;
    context->m_flags &= ~(EVT_CONTEXT_DISPATCH_STREAM | EVT_CONTEXT_DISPATCH_SOURCE);
    if (fromStream)
        context->m_flags |= EVT_CONTEXT_DISPATCH_STREAM;
    if (source)
        context->m_flags |= EVT_CONTEXT_DISPATCH_SOURCE;
    EvtDispatchEvent(&context->m_handlers,
                     (fromStream ? EVT_MODE_STREAM : 0) | (source ? EVT_MODE_SOURCE : 0), id, bytes, payload,
                     extra);
}

void EvtDrainQueue(CEvtContext* context, EvtQueue* queue, bool fromParent) {
    CEvtQueueReading reading(queue);
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const void* payload = EvtQueueRead(&reading.reader, &id, &bytes, &source))
        EvtDeliver(context, id, bytes, payload, fromParent, source, nullptr);
}

uint32_t EvtContextPump(CEvtContext* context, uint32_t now) {
    const int32_t diff = int32_t(now - context->m_lastPump);
    const uint32_t elapsed =
        diff < 1 ? 0 : (diff >= int32_t(EVT_ELAPSED_MAX) ? EVT_ELAPSED_MAX : uint32_t(diff));
    context->m_lastPump = now;
    PropContextSet(context->m_property);

    // The events the pump makes itself carry the source mark on a live context only.
    const bool live = !(context->m_flags & EVT_CONTEXT_PLAYBACK);
    if (context->m_flags & EVT_CONTEXT_INTERACTIVE)
        EvtPumpOsInput(&context->m_input);

    if (s_quitRequested.load()) {
        EvtDeliver(context, EVENT_QUIT, 0, nullptr, false, live, nullptr);
    } else if (context->m_reader || !EvtQueueIsEmpty(&context->m_stream)) {
        ReplayStream(context);
    } else if ((context->m_flags & EVT_CONTEXT_PLAYBACK) &&
               (context->m_flags & EVT_CONTEXT_END_WITH_PLAYBACK)) {
        EvtDeliver(context, EVENT_QUIT, 0, nullptr, false, live, nullptr);
    } else {
        if (context->m_flags & EVT_CONTEXT_PLAYBACK) {
            if (!(context->m_flags & EVT_CONTEXT_STARTED)) {
                const EvtStart start = {OsGetFileTime(), context->m_lastPump, 0};
                EvtDeliver(context, EVENT_START, sizeof(start), &start, false, live, nullptr);
            }
            if (!(context->m_flags & EVT_CONTEXT_PLAYBACK_STARTED))
                EvtDeliver(context, EVENT_PLAYBACK_STARTED, 0, nullptr, false, live, nullptr);
        }
        if (!(context->m_flags & EVT_CONTEXT_STARTED)) {
            EvtDrainQueue(context, &context->m_input, false);
        } else {
            EvtDeliver(context, EVENT_TICK, sizeof(elapsed), &elapsed, false, live, nullptr);
            EvtDrainQueue(context, &context->m_input, false);
            if (!(context->m_flags & EVT_CONTEXT_QUITTING)) {
                EvtDeliver(context, EVENT_RENDER, sizeof(elapsed), &elapsed, false, live, nullptr);
                const EvtFrameCheck check = context->m_frameCheck;
                EvtDeliver(context, EVENT_FRAME_CHECK, sizeof(check), &check, false, live, nullptr);
            }
        }
    }

    if (context->m_recorder)
        EvtRecFlush(&context->m_recStream, context->m_recorder);
    for (CEvtContext* child = context->m_children.Head(); child; child = context->m_children.Next(child)) {
        PropContextSet(child->m_property);
        EvtDrainQueue(child, &child->m_input, true);
    }
    PropContextSet(context->m_property);

    if (context->m_flags & EVT_CONTEXT_QUITTING) {
        t_ending = true;
        EvtContextEnd(context);
        t_ending = false;
        return 0;
    }
    return 1;
}

void EvtContextEnd(CEvtContext* context) {
    while (CEvtContext* child = context->m_children.Head()) {
        context->m_children.Unlink(child);
        PropContextDestroy(child->m_property);
    }
    const bool interactive = (context->m_flags & EVT_CONTEXT_INTERACTIVE) != 0;
    if ((context->m_flags & EVT_CONTEXT_INTERACTIVE) && context->m_recordFile[0] &&
        !EvtRecSaveFile(&context->m_fileStream, context->m_recordFile))
        LogMsg(LOG_ERROR, "Failed to write record file '%S'", context->m_recordFile);
    PropContextDestroy(context->m_property);
    // Its device window went with it, and the window's quit message with it: a later context on
    // this thread must not read that quit (or the ended one's input) as its own.
    if (interactive)
        EvtDiscardOsInput();
}

void EvtScheduleAt(CEvtContext* context, uint32_t dueMs) {
    CCritSectScope scope(s_lock);
    context->m_schedule.m_due = dueMs;
    Requeue(context);
}

uint32_t EvtScheduler(uint32_t now, uint32_t workerNumber) {
    static_cast<void>(workerNumber);
    const uint32_t threadId = EvtThreadNumber();
    if (!threadId)
        AssertFailed("threadId", __FILE__, __LINE__);
    const uint32_t ticket = s_sequence.fetch_add(1);

    bool haveSleep = false;
    uint32_t sleep = 0;
    bool haveNextDue = false;
    uint32_t nextDue = 0;
    bool isInteractive = false;
    bool boundElsewhere = false;
    // With a frame rate, how long the bound worker can sleep before the interactive context
    // could pump: to its due time and to the frame's last moments, whichever comes later.
    uint64_t paceUs = 0;

    s_lock.Enter();
    if (!s_contexts.Top() && s_pumping > t_pumping)
        boundElsewhere = true;
    while (CEvtContext* context = s_contexts.Top()) {
        uint32_t contextNow = now;
        const bool interactive = (context->m_flags & EVT_CONTEXT_INTERACTIVE) != 0;
        if (interactive) {
            if (context->m_thread && context->m_thread != threadId) {
                boundElsewhere = true;
                break;
            }
            context->m_thread = threadId;
            isInteractive = true;
            haveSleep = true;
            sleep = 0;
        } else {
            contextNow = OsGetTickMs();
        }
        const uint64_t periodUs = s_framePeriodUs.load();
        const int32_t untilDue = int32_t(context->m_schedule.m_due - contextNow);
        const bool ready = int32_t(ticket - context->m_schedule.m_sequence) > 0 && untilDue <= 0;
        if (!ready) {
            haveSleep = true;
            sleep = (untilDue > 0 && (!interactive || periodUs)) ? uint32_t(untilDue) : 0;
            if (interactive && periodUs) {
                const int64_t remaining = FrameRemainingUs(context, periodUs);
                const int64_t toDue = untilDue > 0 ? int64_t(untilDue) * 1000 : 0;
                const int64_t toSpin = remaining - int64_t(SPIN_LIMIT_US);
                paceUs = uint64_t(toDue > toSpin ? toDue : toSpin > 0 ? toSpin : 0);
            }
            break;
        }
        if (interactive && periodUs) {
            const int64_t remaining = FrameRemainingUs(context, periodUs);
            if (remaining > SPIN_LIMIT_US) {
                sleep = 1;
                paceUs = uint64_t(remaining - int64_t(SPIN_LIMIT_US));
                break;
            }
            // The last moments of a frame are spun: a sleep would overshoot them.
            while (remaining > 0 && int64_t(ElapsedUs(context->m_frameCounter)) < int64_t(periodUs)) {
            }
            context->m_frameCounter = OsQueryPerfCounter();
        }

        s_contexts.Remove(context->m_schedule.Index());
        ++s_pumping;
        ++t_pumping;
        s_lock.Leave();
        ErrSetThreadSection(EvtCrashSection);
        PumpUnwind unwind{context};
        const uint32_t alive = EvtContextPump(context, contextNow);
        unwind.returned = true;
        ErrSetThreadSection(nullptr);
        s_lock.Enter();
        --s_pumping;
        --t_pumping;
        if (!alive) {
            WakeWaiters();
            continue;
        }

        context->m_schedule.m_sequence = s_sequence.fetch_add(1);
        if (interactive) {
            uint32_t remainingMs = 0;
            if (periodUs) {
                const int64_t remaining = FrameRemainingUs(context, periodUs);
                remainingMs = remaining > 0 ? uint32_t(remaining / 1000) : 0;
            }
            context->m_schedule.m_due = context->m_lastPump + remainingMs;
            s_contexts.Insert(context);
        } else {
            context->m_schedule.m_due = NextDue(context);
            s_contexts.Insert(context);
            haveNextDue = true;
            nextDue = s_contexts.Top()->m_schedule.m_due;
        }
        // The schedule moved on: workers waiting for this one may find work now (a frame of the
        // bound context alone gives them none).
        const CEvtContext* top = s_contexts.Top();
        if (AnyWorkerRuns(top) && int32_t(top->m_schedule.m_due - OsGetTickMs()) <= 0)
            WakeWaiters();
    }
    s_lock.Leave();
    PropContextSet(nullptr);

    if (boundElsewhere) {
        if (Park())
            return EXE_IDLE_NO_WISH;
        WaitForBoundWorker();
        return 0;
    }
    if (isInteractive && haveSleep && sleep) {
        // Idle procedures may wait. The bound worker sleeps in one go until the frame can run
        // (waking to look every millisecond costs the idle program most of its time); at most the
        // scheduler's longest sleep, so that a changed frame rate or a later due time is seen.
        if (paceUs > uint64_t(SCHEDULER_MAX_SLEEP_MS) * 1000)
            paceUs = uint64_t(SCHEDULER_MAX_SLEEP_MS) * 1000;
        if (paceUs)
            s_host.sleepUs(uint32_t(paceUs));
        sleep = 0;
    }
    if (haveNextDue) {
        const int32_t untilNext = int32_t(nextDue - now);
        if (untilNext > 0) {
            if (!haveSleep || uint32_t(untilNext) < sleep)
                sleep = uint32_t(untilNext);
            haveSleep = true;
        } else {
            haveSleep = true;
            sleep = 0;
        }
    }
    if (!haveSleep || sleep > SCHEDULER_MAX_SLEEP_MS)
        sleep = SCHEDULER_MAX_SLEEP_MS;
    if (isInteractive && sleep)
        AssertFailed("!isInteractive || !sleep", __FILE__, __LINE__);
    return sleep;
}

// ---- Public calls ----

CEvtContext* EvtContextCreate(const EvtContextCreateRec& rec) {
    PropContext* previous = PropContextGet();
    PropContext* property =
        PropContextCreate((rec.flags & EVT_CONTEXT_INTERACTIVE) ? PROP_CONTEXT_INTERACTIVE : 0);
    if (!property)
        AssertFailed("property", __FILE__, __LINE__);
    PropContextSet(property);
    CEvtContext* context = CurrentContextChecked();

    context->m_tickWait = EVT_TICK_WAIT_NONE;
    context->m_flags = rec.flags;
    context->m_property = property;
    const uint32_t now = OsGetTickMs();
    context->m_lastPump = now;
    context->m_created = now;
    if (context->m_children.Head())
        AssertFailed("!Head()", __FILE__, __LINE__);
    context->m_mapId = rec.mapId;
    if (!(rec.flags & EVT_CONTEXT_PLAYBACK))
        EvtQueueSetFlags(&context->m_input, EVT_QUEUE_SOURCE, 0);
    {
        CCritSectScope scope(s_lock);
        context->m_schedule.m_due = now;
        context->m_schedule.m_sequence = s_sequence.fetch_add(1);
        Requeue(context);
    }

    if (rec.recordFile && rec.recordFile[0]) {
        StrCopy(context->m_recordFile, rec.recordFile, EVT_PATH_CHARS);
        EvtRecSetLimit(&context->m_fileStream, EVT_REC_FILE_LIMIT);
    }
    if (rec.reader) {
        context->m_reader = rec.reader;
        rec.reader->Attach(context);
    }
    if (rec.recorder) {
        context->m_recorder = rec.recorder;
        rec.recorder->Attach(context);
    }
    if (rec.paramHandler) {
        EvtDispatchAdd(&context->m_handlers, EVENT_CONTEXT_PARAM, rec.paramHandler, 0);
        EvtDeliver(context, EVENT_CONTEXT_PARAM, sizeof(rec.param), &rec.param, false, true, nullptr);
    }
    if (rec.createHandler)
        EvtDispatchAdd(&context->m_handlers, EVENT_START, rec.createHandler, 0);
    if (!(rec.flags & EVT_CONTEXT_PLAYBACK)) {
        ASSERT(!rec.bytes || rec.data);
        const EvtStart start = {OsGetFileTime(), context->m_lastPump, rec.bytes};
        EvtQueueAdd(&context->m_input, EVENT_START, sizeof(start), &start, rec.bytes, rec.data, true);
    }
    PropContextSet(previous);
    return context;
}

// A context created after the end request would never be pumped, and its count would keep the
// scheduler registered: it ends at once.
bool EvtContextSchedule(CEvtContext* context) {
    {
        CCritSectScope scope(s_lock);
        if (s_endCarriedOut) {
            s_endCarriedOut = false;
            s_quitRequested.store(false);
        }
        if (!s_quitRequested.load()) {
            s_contexts.Insert(context);
            WakeWaiters();
            return true;
        }
    }
    if (context->m_flags & EVT_CONTEXT_END_MAY_COME_FIRST)
        LogMsg(LOG_DEBUG, "The end was asked before the context started: it ends at once");
    else
        LogMsg(LOG_ERROR, "A context created while the program ends is ended at once");
    PropContext* previous = PropContextGet();
    EvtContextEnd(context);
    PropContextSet(previous);
    return false;
}

CEvtContext* EvtContextCreateInteractive(EvtHandlerProc createHandler, uint32_t bytes, const void* data,
                                         const char16_t* recordFile, uint32_t extraFlags) {
    if (PropContextGet())
        AssertFailed("!PropContextGet()", __FILE__, __LINE__);
    if (!createHandler)
        AssertFailed("createHandler", __FILE__, __LINE__);
    EvtContextCreateRec rec = {};
    rec.flags = EVT_CONTEXT_INTERACTIVE | (extraFlags & EVT_CONTEXT_END_MAY_COME_FIRST);
    rec.createHandler = createHandler;
    rec.bytes = bytes;
    rec.data = data;
    rec.recordFile = recordFile;
    CEvtContext* context = EvtContextCreate(rec);
    return EvtContextSchedule(context) ? context : nullptr;
}

CEvtContext* EvtContextCreatePlayback(EvtHandlerProc createHandler, const char16_t* playbackFile,
                                      uint32_t extraFlags) {
    if (!PropIsDefault())
        AssertFailed("PropIsDefault()", __FILE__, __LINE__);
    if (!createHandler)
        AssertFailed("createHandler", __FILE__, __LINE__);
    if (!playbackFile)
        AssertFailed("recordFilename", __FILE__, __LINE__);
    EvtContextCreateRec rec = {};
    rec.flags = EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_END_WITH_PLAYBACK |
                (extraFlags & EVT_CONTEXT_END_MAY_COME_FIRST);
    rec.createHandler = createHandler;
    rec.reader = EvtPlaybackReaderInit(playbackFile);
    CEvtContext* context = EvtContextCreate(rec);
    return EvtContextSchedule(context) ? context : nullptr;
}

bool EvtContextIsCurrent() {
    return PropContextGet() && CurrentContext();
}

CEvtContext* EvtContextGet() {
    if (!PropContextGet())
        AssertFailed("PropContextGet()", __FILE__, __LINE__);
    return CurrentContextChecked();
}

bool EvtIsPlayback() {
    return (CurrentContextChecked()->m_flags & EVT_CONTEXT_PLAYBACK) != 0;
}

namespace {

// The current context's handler table, for a handler of an id that may have handlers.
EvtDispatchTable* HandlerTable(uint32_t id, EvtHandlerProc handler) {
    CEvtContext* context = CurrentContextChecked();
    if (id >= EVENTS)
        AssertFailed("id < EVENTS", __FILE__, __LINE__);
    if (id == EVENT_TIMER)
        AssertFailed("id != EVENT_TIMER", __FILE__, __LINE__);
    if (!handler)
        AssertFailed("handler", __FILE__, __LINE__);
    return &context->m_handlers;
}

}  // namespace

void EvtRegister(uint32_t id, EvtHandlerProc handler, int32_t priority) {
    EvtDispatchAdd(HandlerTable(id, handler), id, handler, priority);
}

void EvtUnregister(uint32_t id, EvtHandlerProc handler) {
    EvtDispatchRemove(HandlerTable(id, handler), id, handler);
}

uint32_t EvtPost(CEvtContext* context, void* target, uint32_t postedId, const void* data, uint32_t bytes) {
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    const uint32_t flags = context->m_flags;
    if (flags & EVT_CONTEXT_NO_POSTS)
        return 0;
    if ((flags & EVT_CONTEXT_PLAYBACK) && !target)
        return 1;
    if (bytes > EVT_POST_MAX_BYTES) {
        LogMsg(LOG_ERROR, "Posted event %u refused: %u bytes, at most %u", postedId, bytes,
               EVT_POST_MAX_BYTES);
        return 0;
    }
    if (!EvtQueuePost(&context->m_input, target, postedId, 1, &bytes, &data))
        return 0;
    if (!(flags & EVT_CONTEXT_INTERACTIVE))
        EvtScheduleAt(context, OsGetTickMs());
    return 1;
}

void EvtPostQuit() {
    CEvtContext* context = CurrentContextChecked();
    EvtQueueAdd(&context->m_input, EVENT_QUIT, 0, nullptr, 0, nullptr,
                (EvtQueueGetFlags(&context->m_input) & EVT_QUEUE_SOURCE) != 0);
    EvtScheduleAt(context, OsGetTickMs());
}

uint32_t EvtPostStream(CEvtContext* context, const void* data, uint32_t* bytes) {
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    return EvtQueueAddStream(&context->m_stream, data, bytes);
}

void EvtPostPlaybackKey(CEvtContext* context, uint32_t key) {
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    bool awaited;
    {
        CCritSectScope scope(context->m_cs);
        context->m_keys.SetBit(key);
        awaited = context->m_waitKey == key;
    }
    if (awaited)
        EvtScheduleAt(context, OsGetTickMs());
}

void EvtMarkRequestDone(CEvtContext* context, uint32_t requestId) {
    if (!context)
        AssertFailed("context", __FILE__, __LINE__);
    if (context->m_flags & EVT_CONTEXT_PLAYBACK) {
        EvtPostPlaybackKey(context, requestId);
        return;
    }
    // Through the context's own input, so the record lands in order with the events around it and
    // is written by the thread that writes the others; past the record it has no handler.
    EvtQueueAdd(&context->m_input, EVENT_PLAYBACK_KEY, sizeof(requestId), &requestId, 0, nullptr,
                (EvtQueueGetFlags(&context->m_input) & EVT_QUEUE_SOURCE) != 0);
    if (!(context->m_flags & EVT_CONTEXT_INTERACTIVE))
        EvtScheduleAt(context, OsGetTickMs());
}

void EvtQuit() {
    CEvtContext* current = CurrentContext();
    if (current && (current->m_flags & EVT_CONTEXT_PLAYBACK))
        return;
    bool none;
    {
        CCritSectScope scope(s_lock);
        s_quitRequested.store(true);
        s_endCarriedOut = false;  // a request of its own, for whatever is made next
        none = s_contextCount == 0;
        if (!none)
            ScheduleAllAt(OsGetTickMs(), false);
    }
    if (none)
        s_host.quit();
}

void EvtSetFrameRate(uint32_t fps) {
    s_frameRate.store(fps);
    s_framePeriodUs.store(fps ? uint64_t(1000000) / fps : 0);
}

uint32_t EvtGetFrameRate() {
    return s_frameRate.load();
}

uint64_t EvtGetFramePeriodUs() {
    return s_framePeriodUs.load();
}

void EvtSetMapId(uint32_t mapId) {
    CurrentContextChecked()->m_mapId = mapId;
}

void EvtSetRealTimePlayback() {
    CurrentContextChecked()->m_flags |= EVT_CONTEXT_NO_TICK_WAIT;
}

void EvtSetEndCallback(EvtEndProc proc) {
    s_endCallback = proc;
}

void EvtTimerAdd(float seconds, EvtHandlerProc handler, uint32_t param) {
    CEvtContext* context = CurrentContextChecked();
    if (!handler)
        AssertFailed("handler", __FILE__, __LINE__);
    const float ms = seconds * 1000.0f;
    // Truncated toward zero; out-of-range delays are held at the ends of the clock's half range.
    const int32_t delay =
        !(ms > -2147483648.0f) ? INT32_MIN : (ms >= 2147483647.0f ? INT32_MAX : int32_t(ms));
    EvtTimerQueueAdd(&context->m_timers, context->m_simTime, uint32_t(delay), handler, param);
    if (!(context->m_flags & (EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK))) {
        uint32_t due;
        const bool timerValid = EvtTimerQueueNext(&context->m_timers, &due);
        if (!timerValid)
            AssertFailed("timerValid", __FILE__, __LINE__);
        EvtScheduleAt(context, context->m_lastPump + (due - context->m_simTime));
    }
}

void EvtTimerRemove(EvtHandlerProc handler, uint32_t param) {
    EvtTimerQueueRemove(&CurrentContextChecked()->m_timers, handler, param);
}

void EvtFormatGameContext(const CEvtContext* context, char* dst, uint32_t chars) {
    const uint32_t seconds = (context->m_lastPump - context->m_created) / 1000;
    StrPrintfA(dst, chars, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->m_mapId,
               context->m_flags.load(), seconds / 3600, seconds / 60 % 60, seconds % 60);
}
