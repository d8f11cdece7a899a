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
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <cstdlib>

namespace {

constexpr uint32_t MAX_WORKERS = 32;

// The completion queue: posted operations in order, plus empty packets that only wake a worker.
class CNtPort {
public:
    CNtPort() {
        pthread_mutex_init(&m_mutex, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&m_cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~CNtPort() {
        pthread_cond_destroy(&m_cond);
        pthread_mutex_destroy(&m_mutex);
    }

    void Post(NtOp* op, uint32_t bytes) {
        op->portNext = nullptr;
        op->portBytes = bytes;
        pthread_mutex_lock(&m_mutex);
        (m_tail ? m_tail->portNext : m_head) = op;
        m_tail = op;
        const bool wake = m_waiters != 0;
        pthread_mutex_unlock(&m_mutex);
        if (wake)
            pthread_cond_signal(&m_cond);
    }

    void PostEmpty(uint32_t count) {
        pthread_mutex_lock(&m_mutex);
        m_empty += count;
        pthread_mutex_unlock(&m_mutex);
        pthread_cond_broadcast(&m_cond);
    }

    // False when nothing came within ms; *op is null for an empty packet.
    bool Get(uint32_t ms, NtOp** op) {
        pthread_mutex_lock(&m_mutex);
        if (!m_head && !m_empty && ms) {
            timespec deadline;
            if (ms != OS_WAIT_INFINITE) {
                clock_gettime(CLOCK_MONOTONIC, &deadline);
                deadline.tv_sec += ms / 1000;
                deadline.tv_nsec += (ms % 1000) * 1000000;
                if (deadline.tv_nsec >= 1000000000) {
                    deadline.tv_sec += 1;
                    deadline.tv_nsec -= 1000000000;
                }
            }
            ++m_waiters;
            while (!m_head && !m_empty) {
                if (ms == OS_WAIT_INFINITE)
                    pthread_cond_wait(&m_cond, &m_mutex);
                else if (pthread_cond_timedwait(&m_cond, &m_mutex, &deadline))
                    break;
            }
            --m_waiters;
        }
        bool got = true;
        if (NtOp* head = m_head) {
            m_head = head->portNext;
            if (!m_head)
                m_tail = nullptr;
            *op = head;
        } else if (m_empty) {
            --m_empty;
            *op = nullptr;
        } else {
            got = false;
        }
        pthread_mutex_unlock(&m_mutex);
        return got;
    }

    // After the workers have gone: what is left, and the empty packets are forgotten.
    NtOp* Drain() {
        pthread_mutex_lock(&m_mutex);
        NtOp* head = m_head;
        m_head = m_tail = nullptr;
        m_empty = 0;
        pthread_mutex_unlock(&m_mutex);
        return head;
    }

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    NtOp* m_head = nullptr;
    NtOp* m_tail = nullptr;
    uint32_t m_empty = 0;
    uint32_t m_waiters = 0;
};

struct NtProcOp : NtOp {
    ExePostProcFunc proc;
    void* param;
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
size_t s_pageSizeMask;

CCritSect s_idleLock;
TArray<ExeIdleProc> s_idleProcs(64);

uint32_t ExeRunIdleProcs(uint32_t now, uint32_t workerNumber) {
    PropContextSet(nullptr);
    // Run from a copy, so that procedures may add and remove idle procedures.
    ExeIdleProc local[16];
    TArray<ExeIdleProc> heap;
    ExeIdleProc* procs = local;
    uint32_t count;
    {
        CCritSectScope scope(s_idleLock);
        count = s_idleProcs.Count();
        if (count > arrsize(local)) {
            heap.Assign(s_idleProcs.Ptr(), count);
            procs = heap.Ptr();
        } else {
            for (uint32_t i = 0; i < count; ++i)
                local[i] = s_idleProcs[i];
        }
    }
    ThreadSetNoWait(false);
    uint32_t result = EXE_IDLE_NO_WISH;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t wish = procs[i](now, workerNumber);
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

uint32_t NtWorkerProc(HExeThread* thread) {
    ThreadSetNoWait(true);
    ExeClock clock;
    ExeClockStart(&clock);
    const uint32_t workerNumber = uint32_t(thread->param) + 1;
    uint32_t waitMs = OS_WAIT_INFINITE;
    bool idleRunner = false;
    while (s_running.load(std::memory_order_relaxed)) {
        NtOp* op;
        if (s_port.Get(waitMs, &op) && op) {
            NtDispatch(op, op->portBytes);
            // Drain what is queued before the idle procedures get their turn.
            waitMs = 0;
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
        const uint32_t wish = ExeRunIdleProcs(ExeClockRead(&clock), workerNumber);
        if (wish) {
            s_idleRunners.fetch_sub(1);
            idleRunner = false;
        }
        waitMs = wish;
    }
    if (idleRunner)
        s_idleRunners.fetch_sub(1);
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

    uint32_t processors = s_processorOverride;
    if (!processors) {
        const int64_t online = sysconf(_SC_NPROCESSORS_ONLN);
        processors = online > 0 ? uint32_t(online) : 1;
    }
    s_pageSizeMask = size_t(sysconf(_SC_PAGESIZE)) - 1;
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
    NtProcOp* op = NEW(NtProcOp);
    op->opType = OP_PROC;
    op->proc = proc;
    op->param = param;
    s_port.Post(op, 0);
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
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    CCritSectScope scope(s_idleLock);
    for (uint32_t i = 0; i < s_idleProcs.Count(); ++i) {
        if (s_idleProcs[i] == proc) {
            s_idleProcs.DeleteUnordered(i);
            return;
        }
    }
}

void NtSetProcessorCount(uint32_t processors) {
    s_processorOverride = processors;
}

uint32_t NtWorkerCount() {
    return s_workerCount;
}

int32_t NtIdleRunnerLimit() {
    return int32_t(s_workerCount / 2);
}
