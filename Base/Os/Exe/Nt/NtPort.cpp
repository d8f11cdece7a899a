// The completion queue, the workers, idle procedures, run and quit, and the order in which the
// operations of one object retire.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr uint32_t MAX_WORKERS = 32;
constexpr uint32_t MAX_FREE_PROCS = 1024;

struct NtProcOp : NtOp {
    ExePostProcFunc proc = nullptr;
    void* param = nullptr;
};

// A worker dispatching a packet takes the first packet it posts itself, when it asks for the next
// one: waking another worker for it would only hand the work from one thread to another, as when
// a socket's next read is already there. Further packets of the same dispatch wake other workers.
thread_local bool t_selfSlot;

bool TakeSelfSlot() {
    const bool free = t_selfSlot;
    t_selfSlot = false;
    return free;
}

// A worker asleep in the completion queue, woken through its own semaphore.
struct NtSleeper {
    NtSleeper() { sem_init(&sem, 0, 0); }
    ~NtSleeper() { sem_destroy(&sem); }

    NtSleeper* next = nullptr;
    bool woken = false;
    sem_t sem;
};
thread_local NtSleeper t_sleeper;
thread_local bool t_dispatching;  // the worker holds one of the queue's running places

// The completion queue: posted operations in order, plus empty packets that only wake a worker.
// Sleeping workers wake last-in first-out, so that the work stays on threads whose caches are
// warm. One wake-up is on its way at a time: the woken worker wakes the next when it leaves work
// behind, so a thread that posts a burst does not pay for waking everybody.
class CNtPort {
public:
    CNtPort() { pthread_mutex_init(&m_mutex, nullptr); }
    ~CNtPort() { pthread_mutex_destroy(&m_mutex); }

    void Post(NtOp* op, uint32_t bytes) {
        op->portNext = nullptr;
        op->portBytes = bytes;
        pthread_mutex_lock(&m_mutex);
        Append(op);
        NtSleeper* woken = TakeSleeper(!TakeSelfSlot());
        pthread_mutex_unlock(&m_mutex);
        Wake(woken);
    }

    // Posted procedures reuse the records of those already run, which saves the allocator a
    // hand-over between threads for every post.
    void PostProc(ExePostProcFunc proc, void* param) {
        pthread_mutex_lock(&m_mutex);
        NtProcOp* op = m_free;
        NtSleeper* woken = nullptr;
        if (op) {
            m_free = static_cast<NtProcOp*>(op->portNext);
            --m_freeCount;
            op->proc = proc;
            op->param = param;
            op->portNext = nullptr;
            op->portBytes = 0;
            Append(op);
            woken = TakeSleeper(!TakeSelfSlot());
        }
        pthread_mutex_unlock(&m_mutex);
        if (!op) {
            op = NEW(NtProcOp);
            op->opType = OP_PROC;
            op->proc = proc;
            op->param = param;
            Post(op, 0);
        }
        Wake(woken);
    }

    void PostEmpty(uint32_t count) {
        NtSleeper* woken = nullptr;
        pthread_mutex_lock(&m_mutex);
        m_empty += count;
        // Every packet is for another worker: wake as many as there are packets.
        for (uint32_t i = 0; i < count && m_sleepers; ++i) {
            NtSleeper* sleeper = PopSleeper();
            sleeper->next = woken;
            woken = sleeper;
        }
        pthread_mutex_unlock(&m_mutex);
        while (woken) {
            NtSleeper* next = woken->next;
            Wake(woken);
            woken = next;
        }
    }

    // False when nothing came within ms; *op is null for an empty packet. A procedure record that
    // has run (*recycle) is kept for the next post.
    bool Get(uint32_t ms, NtOp** op, NtProcOp** recycle) {
        const timespec deadline = ms && ms != OS_WAIT_INFINITE ? OsMonotonicDeadline(ms) : timespec{};
        NtSleeper* self = &t_sleeper;
        pthread_mutex_lock(&m_mutex);
        if (t_dispatching) {
            t_dispatching = false;
            --m_running;
        }
        if (*recycle && m_freeCount < MAX_FREE_PROCS) {
            (*recycle)->portNext = m_free;
            m_free = *recycle;
            ++m_freeCount;
            *recycle = nullptr;
        }
        bool got = true;
        bool timedOut = !ms;
        for (;;) {
            if (NtOp* head = m_head) {
                m_head = head->portNext;
                if (!m_head)
                    m_tail = nullptr;
                *op = head;
                t_dispatching = true;
                ++m_running;
                break;
            }
            if (m_empty) {
                --m_empty;
                *op = nullptr;
                break;
            }
            if (timedOut) {
                got = false;
                break;
            }
            self->woken = false;
            self->next = m_sleepers;
            m_sleepers = self;
            pthread_mutex_unlock(&m_mutex);
            int rc;
            do
                rc = ms == OS_WAIT_INFINITE ? sem_wait(&self->sem)
                                            : sem_clockwait(&self->sem, CLOCK_MONOTONIC, &deadline);
            while (rc && errno == EINTR);
            pthread_mutex_lock(&m_mutex);
            if (self->woken) {
                // A wake-up is certain once the flag is set; take it even after a time-out.
                if (rc)
                    while (sem_wait(&self->sem) && errno == EINTR) {
                    }
                --m_wakesInFlight;
            } else {
                RemoveSleeper(self);
                timedOut = true;
            }
        }
        // Work left behind: pass the wake-up on.
        NtSleeper* woken = m_head || m_empty ? TakeSleeper(true) : nullptr;
        pthread_mutex_unlock(&m_mutex);
        Wake(woken);
        if (*recycle) {
            DEL(*recycle);
            *recycle = nullptr;
        }
        return got;
    }

    // A dispatching worker that blocks leaves its running place while it waits, and wakes a
    // sleeper for the work left behind; back from the wait it runs again even past the limit, as
    // it already holds the packet it dispatches.
    void Block(bool blocked) {
        if (!t_dispatching)
            return;
        pthread_mutex_lock(&m_mutex);
        NtSleeper* woken = nullptr;
        if (blocked) {
            --m_running;
            if (m_head || m_empty)
                woken = TakeSleeper(true);
        } else {
            ++m_running;
        }
        pthread_mutex_unlock(&m_mutex);
        Wake(woken);
    }

    // As many workers dispatch packets at once as there are processors; the others wait, and a
    // worker that finishes a packet takes the next one itself.
    void SetConcurrency(uint32_t concurrency) {
        pthread_mutex_lock(&m_mutex);
        m_concurrency = concurrency;
        m_running = 0;
        pthread_mutex_unlock(&m_mutex);
    }

    // After the workers have gone: what is left, and the empty packets are forgotten.
    NtOp* Drain() {
        pthread_mutex_lock(&m_mutex);
        NtOp* head = m_head;
        m_head = m_tail = nullptr;
        m_empty = 0;
        NtProcOp* free = m_free;
        m_free = nullptr;
        m_freeCount = 0;
        pthread_mutex_unlock(&m_mutex);
        while (free) {
            NtProcOp* next = static_cast<NtProcOp*>(free->portNext);
            DEL(free);
            free = next;
        }
        return head;
    }

private:
    // Under the lock.
    void Append(NtOp* op) {
        (m_tail ? m_tail->portNext : m_head) = op;
        m_tail = op;
    }
    NtSleeper* PopSleeper() {
        NtSleeper* sleeper = m_sleepers;
        m_sleepers = sleeper->next;
        sleeper->woken = true;
        ++m_wakesInFlight;
        return sleeper;
    }
    // The sleeper to wake for new work, unless one is on its way already or every running place
    // is taken.
    NtSleeper* TakeSleeper(bool allowed) {
        return allowed && m_sleepers && !m_wakesInFlight && m_running < m_concurrency ? PopSleeper()
                                                                                      : nullptr;
    }
    void RemoveSleeper(NtSleeper* sleeper) {
        NtSleeper** link = &m_sleepers;
        while (*link != sleeper)
            link = &(*link)->next;
        *link = sleeper->next;
    }
    static void Wake(NtSleeper* sleeper) {
        if (sleeper)
            sem_post(&sleeper->sem);
    }

    pthread_mutex_t m_mutex;
    NtOp* m_head = nullptr;
    NtOp* m_tail = nullptr;
    uint32_t m_empty = 0;
    NtSleeper* m_sleepers = nullptr;  // most recent first
    uint32_t m_wakesInFlight = 0;
    uint32_t m_running = 0;  // workers dispatching a packet
    uint32_t m_concurrency = 1;
    NtProcOp* m_free = nullptr;
    uint32_t m_freeCount = 0;
};

CNtPort s_port;
CCritSect s_setupLock;
std::atomic<bool> s_running{false};
std::atomic<bool> s_exitRegistered{false};
std::atomic<COsEvent*> s_quitEvent{nullptr};
uint32_t s_processorOverride;
uint32_t s_workerCount;
HThread s_workers[MAX_WORKERS];
std::atomic<int32_t> s_idleRunners{0};
// Held by the one worker that sleeps towards the time the idle procedures asked for. Every idle
// runner gets that wish; were each to sleep on it, they would all wake at that time (the idle
// program's contexts fall due many times a second), and all but one would find nothing to do.
std::atomic<bool> s_timedWaitTaken{false};
size_t s_pageSizeMask;

CCritSect s_idleLock;
TArray<ExeIdleProc> s_idleProcs(64);
// Raised by every change of the list, so that a worker copies it again only after a change.
std::atomic<uint32_t> s_idleVersion{0};
std::atomic<uint32_t> s_idleCount{0};

// A worker's copy of the idle-procedure list.
struct IdleCopy {
    TArray<ExeIdleProc> procs;
    uint32_t version = ~0u;
};

uint32_t ExeRunIdleProcs(IdleCopy* copy, uint32_t now, uint32_t workerNumber) {
    PropContextSet(nullptr);
    // Run from a copy, so that procedures may add and remove idle procedures.
    if (copy->version != s_idleVersion.load()) {
        CCritSectScope scope(s_idleLock);
        copy->procs.Assign(s_idleProcs.Ptr(), s_idleProcs.Count());
        copy->version = s_idleVersion.load();
    }
    ThreadSetNoWait(false);
    uint32_t result = EXE_IDLE_NO_WISH;
    for (ExeIdleProc proc : copy->procs) {
        const uint32_t wish = proc(now, workerNumber);
        if (wish < result)
            result = wish;
    }
    ThreadSetNoWait(true);
    PropContextSet(nullptr);
    return result;
}

void NtDispatch(NtOp* op, uint32_t bytes) {
    const uint32_t opType = op->opType;
    switch (opType) {
        case OP_SOCKET_WRITE:
        case OP_SOCKET_READ:
        case OP_FILE_READ:
        case OP_FILE_WRITE:
            // Transfers always complete with a real count, even a failed one.
            if (bytes == NT_BYTES_NONE)
                AssertFailed("bytes != (dword) -1", __FILE__, __LINE__);
            break;
        case OP_PROC: {
            NtProcOp* procOp = static_cast<NtProcOp*>(op);
            procOp->proc(procOp->param);
            if (procOp->signalComplete)
                AssertFailed("!signalComplete", __FILE__, __LINE__);
            DEL(procOp);
            return;
        }
        case OP_SOCKET_CONNECT:
        case OP_FILE_NOTIFY:
        case OP_FILE_FLUSH:
        case OP_QUEUED_SOCKET_WRITE:
        case OP_QUEUED_FILE_WRITE:
        case OP_QUEUED_FILE_READ:
            break;
        default:
            ASSERT_NO_CASE(opType);
    }
    const bool socket = opType <= OP_SOCKET_READ || opType == OP_QUEUED_SOCKET_WRITE;
    if (socket ? NtSocketDispatch(op, bytes) : NtFileDispatch(op, bytes))
        NtConnCompleteOp(op->conn, op);
}

void NtWorkerBlocked(bool blocked) {
    s_port.Block(blocked);
}

uint32_t NtWorkerProc(HExeThread* thread) {
    ThreadSetNoWait(true);
    ThreadSetBlockProc(NtWorkerBlocked);
    ExeClock clock;
    ExeClockStart(&clock);
    const uint32_t workerNumber = uint32_t(thread->param) + 1;
    uint32_t waitMs = OS_WAIT_INFINITE;
    bool idleRunner = false;
    IdleCopy idleCopy;
    NtProcOp* recycle = nullptr;
    bool timedWaiter = false;
    while (s_running.load(std::memory_order_relaxed)) {
        NtOp* op = nullptr;
        const bool got = s_port.Get(waitMs, &op, &recycle);
        if (timedWaiter) {
            timedWaiter = false;
            s_timedWaitTaken.store(false);
        }
        if (got && op) {
            t_selfSlot = true;
            if (op->opType == OP_PROC) {
                recycle = static_cast<NtProcOp*>(op);
                recycle->proc(recycle->param);
                if (recycle->signalComplete)
                    AssertFailed("!signalComplete", __FILE__, __LINE__);
            } else {
                NtDispatch(op, op->portBytes);
            }
            t_selfSlot = false;
            // Drain what is queued before the idle procedures get their turn. Without idle
            // procedures their result would be "no wish", so the worker just waits for more.
            waitMs = idleRunner || s_idleCount.load() ? 0 : OS_WAIT_INFINITE;
            continue;
        }
        if (!idleRunner && !s_idleCount.load()) {
            waitMs = OS_WAIT_INFINITE;
            continue;
        }
        if (!idleRunner) {
            if (s_idleRunners.fetch_add(1) + 1 > 0) {
                s_idleRunners.fetch_sub(1);
                waitMs = OS_WAIT_INFINITE;
                continue;
            }
            idleRunner = true;
        }
        const uint32_t wish = ExeRunIdleProcs(&idleCopy, ExeClockRead(&clock), workerNumber);
        if (wish) {
            s_idleRunners.fetch_sub(1);
            idleRunner = false;
        }
        waitMs = wish;
        if (wish && wish != OS_WAIT_INFINITE) {
            bool taken = false;
            if (s_timedWaitTaken.compare_exchange_strong(taken, true))
                timedWaiter = true;
            else
                waitMs = OS_WAIT_INFINITE;
        }
    }
    if (idleRunner)
        s_idleRunners.fetch_sub(1);
    DEL(recycle);
    ThreadSetBlockProc(nullptr);
    ThreadSetNoWait(false);
    return 0;
}

void ExeIoDestroyAtExit() {
    ExeIoDestroy();
}

}  // namespace

void NtCompleteEventRelease(NtCompleteEvent* signal) {
    if (signal->refs.fetch_sub(1) == 1)
        DEL(signal);
}

void NtConnIncRef(NtConn* conn) {
    conn->refs.fetch_add(1);
}

void NtConnDecRef(NtConn* conn) {
    if (conn->refs.fetch_sub(1) != 1)
        return;
    switch (conn->ioType) {
        case NT_FILE:
            NtFileDestroy(conn);
            break;
        case NT_SOCKET:
        case NT_SOCKET_DELETED:
            NtSocketDestroy(conn);
            break;
        default:
            LogMsg(LOG_ERROR, "NtConnCompleteOp %p %u", static_cast<void*>(conn), unsigned(conn->ioType));
    }
}

void NtConnCompleteOp(NtConn* conn, NtOp* op) {
    NtOp* deferred = nullptr;
    conn->critsect.Enter();
    if (conn->opList.Prev(op)) {
        // The earlier operation retires this one when it retires itself.
        op->pending = 0;
        conn->critsect.Leave();
        return;
    }
    for (;;) {
        NtCompleteEvent* signal = op->signalComplete;
        op->signalComplete = nullptr;
        if (op->ioId)
            conn->completedIoId = NtNextIoId(conn->completedIoId);
        NtOp* next = conn->opList.Next(op);
        conn->opList.Unlink(op);
        DEL(op);
        if (signal) {
            signal->event.Set();
            NtCompleteEventRelease(signal);
        }
        if (!next)
            break;
        if (next->pending) {
            if (next->opType >= OP_FILE_NOTIFY)
                deferred = next;
            break;
        }
        // The first operation's reference keeps the object; this one's can go at once.
        conn->refs.fetch_sub(1);
        op = next;
    }
    conn->critsect.Leave();
    NtConnDecRef(conn);
    if (deferred)
        NtDispatch(deferred, NT_BYTES_NONE);
}

void NtPortPost(NtOp* op, uint32_t bytes) {
    s_port.Post(op, bytes);
}

bool NtIoRunning() {
    return s_running.load();
}

// ---- The table's procedures ----

void NtQuit() {
    if (COsEvent* quit = s_quitEvent.load())
        quit->Set();
}

void NtRun() {
    COsEvent* quit = s_quitEvent.load();
    if (!quit)
        return;
    s_port.PostEmpty(s_workerCount);
    quit->Wait(OS_WAIT_INFINITE);
}

void NtInitialize() {
    if (s_running.load())
        return;
    s_running.store(true);
    s_quitEvent.store(NEW(COsEvent, true, false));

    const uint32_t processors = ExeIoProcessorCount();
    s_pageSizeMask = size_t(sysconf(_SC_PAGESIZE)) - 1;
    s_port.SetConcurrency(processors);
    s_workerCount = processors * 2 > MAX_WORKERS ? MAX_WORKERS : processors * 2;
    s_idleRunners.store(-int32_t(s_workerCount / 2));
    for (uint32_t i = 0; i < s_workerCount; ++i)
        s_workers[i] = ThreadCreate(NtWorkerProc, i, u"NtWorker");

    NtFileInitialize();
    NtSocketInitialize();
}

void NtDestroy(uint32_t timeoutMs) {
    NtFileStop(timeoutMs);
    NtSocketStop(timeoutMs);

    s_running.store(false);
    s_port.PostEmpty(s_workerCount);
    for (uint32_t i = 0; i < s_workerCount; ++i) {
        ThreadWait(s_workers[i], timeoutMs);
        s_workers[i] = nullptr;
    }
    // Procedures posted too late to run are dropped with the queue.
    for (NtOp* op = s_port.Drain(); op;) {
        NtOp* next = op->portNext;
        if (op->opType == OP_PROC)
            DEL(op);
        op = next;
    }
    s_workerCount = 0;

    DEL(s_quitEvent.exchange(nullptr));

    NtFileDeleteTimer();
    NtSocketDeleteTimer();
}

void NtPostProc(ExePostProcFunc proc, void* param) {
    s_port.PostProc(proc, param);
}

void* NtPageAlloc(size_t bytes) {
    ASSERT(s_pageSizeMask);
    // The first page keeps the region's size, which releasing it needs.
    const size_t size = ((bytes + s_pageSizeMask) & ~s_pageSizeMask) + s_pageSizeMask + 1;
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        MemOutOfMemory(__FILE__, __LINE__);
    *static_cast<size_t*>(region) = size;
    return static_cast<uint8_t*>(region) + s_pageSizeMask + 1;
}

void NtPageFree(void* pages) {
    if (!pages)
        return;
    uint8_t* region = static_cast<uint8_t*>(pages) - (s_pageSizeMask + 1);
    munmap(region, *reinterpret_cast<size_t*>(region));
}

// ---- Public calls of this part ----

void ExeIoInitialize() {
    if (!s_exitRegistered.exchange(true))
        atexit(ExeIoDestroyAtExit);
    CCritSectScope scope(s_setupLock);
    s_api.initialize();
}

void ExeIoDestroy() {
    if (!NtConnHandlersEmpty())
        ExeFatal("NotifyProc");
    {
        CCritSectScope scope(s_setupLock);
        if (s_running.load())
            s_api.destroy(OS_WAIT_INFINITE);
    }
    ExeTimerDestroy(OS_WAIT_INFINITE);
    {
        CCritSectScope scope(s_idleLock);
        if (s_idleProcs.Count())
            AssertFailed("!s_idleProcs.Count()", __FILE__, __LINE__);
    }
    AddrLookupDestroy(OS_WAIT_INFINITE);
    ExeThreadDestroy(OS_WAIT_INFINITE);
}

void ExeIdleProcAdd(ExeIdleProc proc) {
    ASSERT(proc);
    ExeIoInitialize();
    CCritSectScope scope(s_idleLock);
    s_idleProcs.Add(proc);
    s_idleCount.store(s_idleProcs.Count());
    s_idleVersion.fetch_add(1);
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    CCritSectScope scope(s_idleLock);
    for (uint32_t i = 0; i < s_idleProcs.Count(); ++i) {
        if (s_idleProcs[i] == proc) {
            s_idleProcs.DeleteUnordered(i);
            s_idleCount.store(s_idleProcs.Count());
            s_idleVersion.fetch_add(1);
            return;
        }
    }
}

uint32_t ExeIoProcessorCount() {
    if (s_processorOverride)
        return s_processorOverride;
    const int64_t online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1;
}

void NtSetProcessorCount(uint32_t processors) {
    s_processorOverride = processors;
}

uint32_t NtWorkerCount() {
    return s_workerCount;
}
