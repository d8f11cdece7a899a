/*
 * Starts and tracks the program's threads on top of pthreads. ThreadCreate links a record into one
 * list and starts ThreadStart, which runs the procedure, then unlinks and frees the record; the
 * caller gets a separate handle to wait on or close. The list is guarded by s_threadLock, and
 * reports walk it under that lock. A watch thread, itself not listed, polls a key chord.
 * ExeThreadDestroy stops the watch, gives the running counter time to reach zero and reports what
 * is still listed.
 */
#include "Base/Os/Thread.h"
#include "Base/Os/OsThreadNative.h"

#include "Base/Os/Assert.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/SigStack.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

// Kept apart from HExeThread: the thread frees its record itself, while this handle outlives the
// thread until ThreadWait or ThreadClose frees it.
struct OsThread {
    pthread_t thread;
};

namespace {

pthread_mutex_t* CritSectMutex(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

// The watch thread runs until it is told to stop, which a process may never do before it exits:
// what it waits on and locks is never destroyed, so exit does not block on a waited-on event.
CCritSect& s_threadLock = *new CCritSect;  // the thread list
HExeThread* s_threadHead;
HExeThread* s_threadTail;

std::atomic<ThreadReportProc> s_reportProc{nullptr};
std::atomic<ThreadKeyChordProc> s_keyChordProc{nullptr};
std::atomic<uint32_t> s_watchPollMs{5000};
std::atomic<uint32_t> s_shutdownWaitMs{10000};

// The thread watch.
CCritSect s_watchLock;
std::atomic<uint32_t> s_watchFlags{0};
// Guarded by s_watchLock; the stop flag below is atomic because the watch thread reads it without
// that lock.
bool s_watchStarted;
std::atomic<bool> s_watchStop{false};
pthread_t s_watchThread;
COsEvent& s_watchEvent = *new COsEvent(false, false);

// The caller holds s_threadLock. A missing neighbour means the record is at that end, so the head
// or tail moves instead; for a single record both become null.
void Unlink(HExeThread* record) {
    (record->prev ? record->prev->next : s_threadHead) = record->next;
    (record->next ? record->next->prev : s_threadTail) = record->prev;
    record->prev = record->next = nullptr;
}

void ReportToLog(HExeThread* threads) {
    for (HExeThread* t = threads; t; t = t->next) {
        char name[3 * EXE_THREAD_NAME_CHARS];
        OsStrWideToAnsi(name, t->name, sizeof(name));
        LogMsg(LOG_ERROR, "Thread %s", name);
    }
}

// The caller holds s_threadLock. A report procedure must not wait for a listed thread to end, as
// that thread needs the lock to unlink itself.
void Report() {
    const ThreadReportProc proc = s_reportProc.load();
    (proc ? proc : ReportToLog)(s_threadHead);
}

std::atomic<ThreadEndHook> s_threadEndHook{nullptr};

void* ThreadStart(void* argument) {
    HExeThread* record = static_cast<HExeThread*>(argument);
    IoPerfAdd(IOPERF_THREADS_STARTED, 1);
    IoPerfAdd(IOPERF_THREADS_RUNNING, 1);
    OsSignalStackInstall();
    const uint32_t result = record->proc(record);
    if (ThreadEndHook hook = s_threadEndHook.load())
        hook();
    OsSignalStackRemove();
    {
        // Blocks until ThreadCreate has linked the record, even if the procedure returned at once.
        // After the unlink no report can reach the record, so it can be freed outside the lock.
        CCritSectScope scope(s_threadLock);
        Unlink(record);
    }
    MemFree(record);
    // Comes last, so that when ExeThreadDestroy sees the count fall, the record has already left
    // the list.
    IoPerfAdd(IOPERF_THREADS_RUNNING, -1);
    return reinterpret_cast<void*>(uintptr_t(result));
}

void* WatchProc(void*) {
    OsSignalStackInstall();
    for (;;) {
        s_watchEvent.Wait(s_watchPollMs.load());
        if (s_watchStop.load()) {
            OsSignalStackRemove();
            return nullptr;
        }
        CCritSectScope scope(s_threadLock);
        const ThreadKeyChordProc chord = s_keyChordProc.load();
        if ((s_watchFlags.load() & THREAD_WATCH_REPORT_KEYS) && chord && chord())
            Report();
    }
}

// Joins a thread within ms milliseconds; detaches it when it does not end in time.
bool JoinWithin(pthread_t thread, uint32_t ms) {
    if (ms == OS_WAIT_INFINITE)
        return pthread_join(thread, nullptr) == 0;
    // An absolute time on the monotonic clock, so setting the wall clock does not change the wait.
    const timespec deadline = OsMonotonicDeadline(ms);
    if (pthread_clockjoin_np(thread, nullptr, CLOCK_MONOTONIC, &deadline) == 0)
        return true;
    pthread_detach(thread);
    return false;
}

void SetSystemName(pthread_t thread, const char16_t* name) {
    // The system keeps at most 15 bytes of a thread's name.
    char narrow[16];
    OsStrWideToAnsi(narrow, name, sizeof(narrow));
    pthread_setname_np(thread, narrow);
}

}  // namespace

CCritSect::CCritSect() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(CritSectMutex(m_mutex), &attr);
    pthread_mutexattr_destroy(&attr);
}

CCritSect::~CCritSect() {
    pthread_mutex_destroy(CritSectMutex(m_mutex));
}

void CCritSect::Enter() {
    // Tries first, so the block procedure runs only when another thread holds the lock. Re-entry
    // by the owner succeeds here.
    if (pthread_mutex_trylock(CritSectMutex(m_mutex)) == 0)
        return;
    ThreadBlockBegin();
    pthread_mutex_lock(CritSectMutex(m_mutex));
    ThreadBlockEnd();
}

void CCritSect::Leave() {
    pthread_mutex_unlock(CritSectMutex(m_mutex));
}

bool CCritSect::TryEnter() {
    return pthread_mutex_trylock(CritSectMutex(m_mutex)) == 0;
}

HThread ThreadCreate(ExeThreadProc proc, uintptr_t param, const char16_t* name) {
    ASSERT(proc);
    HExeThread* record = static_cast<HExeThread*>(MemAlloc(sizeof(HExeThread), 0, __FILE__, __LINE__));
    record->prev = record->next = nullptr;
    record->proc = proc;
    record->param = param;
    // A null name gives an empty one; at most 15 characters are copied, which leaves room for the
    // terminator.
    uint32_t chars = 0;
    for (; name && name[chars] && chars < EXE_THREAD_NAME_CHARS - 1; ++chars)
        record->name[chars] = name[chars];
    record->name[chars] = 0;

    // The record joins the list before the thread can end: its end unlinks under the same lock.
    CCritSectScope scope(s_threadLock);
    int error = OsSyscallFault(OS_SYSCALL_THREAD_CREATE);
    pthread_t native{};
    if (!error)
        error = pthread_create(&native, nullptr, ThreadStart, record);
    if (error) {
        LogMsg(LOG_ERROR, "%s (%u)", __FILE__, unsigned(error));
        // Crash reports name this failure by the thread-start call of Windows' run-time library;
        // the report server's triage groups it under that text.
        AssertFailed("_beginthreadex", __FILE__, __LINE__);
    }
    // The new thread may already be in its procedure, so it cannot count on this field yet;
    // whoever finds the record under the list lock can.
    record->nativeThread = OsThreadNativeValue(native);
    SetSystemName(native, record->name);
    record->prev = s_threadTail;
    (s_threadTail ? s_threadTail->next : s_threadHead) = record;
    s_threadTail = record;

    OsThread* handle = static_cast<OsThread*>(MemAlloc(sizeof(OsThread), 0, __FILE__, __LINE__));
    handle->thread = native;
    return handle;
}

bool ThreadWait(HThread thread, uint32_t ms) {
    ASSERT(thread);
    // After a timeout the thread is detached and the handle is freed all the same, so it cannot be
    // waited on again.
    const bool ended = JoinWithin(thread->thread, ms);
    MemFree(thread);
    return ended;
}

void ThreadClose(HThread thread) {
    ASSERT(thread);
    pthread_detach(thread->thread);
    MemFree(thread);
}

uint32_t ThreadGetCurrentId() {
    return uint32_t(syscall(SYS_gettid));
}

namespace ThreadSleepDetail {
std::atomic<void (*)(uint32_t)> s_sleepHook{nullptr};
}  // namespace ThreadSleepDetail

void ExeSetSleepHook(void (*hook)(uint32_t ms)) {
    ThreadSleepDetail::s_sleepHook.store(hook);
}

void ExeSleep(uint32_t ms) {
    // Comes before the hook, so a hooked sleep is still fatal on a no-wait thread.
    AssertCanWait();
    if (void (*hook)(uint32_t) = ThreadSleepDetail::s_sleepHook.load()) {
        hook(ms);
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep writes
    // the time left to span, and the loop sleeps that.
    timespec span{time_t(ms / 1000), (ms % 1000) * 1000000};
    while (nanosleep(&span, &span) && errno == EINTR) {
    }
}

void ExeSleepUs(uint32_t us) {
    AssertCanWait();
    if (void (*hook)(uint32_t) = ThreadSleepDetail::s_sleepHook.load()) {
        // Rounds up: 1 and 1000 us give 1 ms, 1001 gives 2. The 64-bit sum cannot wrap.
        hook(uint32_t((uint64_t(us) + 999) / 1000));
        return;
    }
    timespec span{time_t(us / 1000000), long(us % 1000000) * 1000};
    while (nanosleep(&span, &span) && errno == EINTR) {
    }
}

void ThreadWatchSetFlags(uint32_t set, uint32_t clear) {
    CCritSectScope scope(s_watchLock);
    // A bit in both masks ends up clear, yet a non-zero set still starts the thread.
    s_watchFlags.store((s_watchFlags.load() | set) & ~clear);
    if (!set || s_watchStarted)
        return;
    s_watchStarted = true;
    s_watchStop.store(false);
    int error = OsSyscallFault(OS_SYSCALL_THREAD_CREATE);
    if (!error)
        error = pthread_create(&s_watchThread, nullptr, WatchProc, nullptr);
    if (error) {
        char text[64];
        StrPrintfA(text, sizeof(text), "_beginthreadex %#x", unsigned(error));
        AssertFailed(text, nullptr, 0);
    }
    pthread_setname_np(s_watchThread, "ThreadWatch");
}

uint32_t ThreadWatchGetFlags() {
    return s_watchFlags.load();
}

void ExeThreadDestroy(uint32_t timeout) {
    {
        CCritSectScope scope(s_watchLock);
        if (s_watchStarted) {
            s_watchStop.store(true);
            // Ends the watch thread's wait early; the stop flag is set before, so it is seen on
            // waking.
            s_watchEvent.Set();
            JoinWithin(s_watchThread, timeout);
            s_watchStop.store(false);
            s_watchStarted = false;
            s_watchEvent.Reset();
        }
    }

    const uint32_t waitMs = s_shutdownWaitMs.load();
    for (uint32_t waited = 0; IoPerfGet(IOPERF_THREADS_RUNNING) && waited < waitMs; waited += 10)
        ExeSleep(10);

    // Taken only after the wait: ending threads need this lock to unlink, so holding it earlier
    // would keep them listed.
    CCritSectScope scope(s_threadLock);
    if (s_threadHead) {
        LogMsg(LOG_ERROR, "Deadlock on shutdown");
        Report();
    }
}

void ThreadSetReportProc(ThreadReportProc proc) {
    s_reportProc.store(proc);
}

void ThreadWatchSetKeyChordProc(ThreadKeyChordProc proc) {
    s_keyChordProc.store(proc);
}

void ThreadSetWatchTimes(uint32_t pollMs, uint32_t shutdownWaitMs) {
    s_watchPollMs.store(pollMs);
    s_shutdownWaitMs.store(shutdownWaitMs);
}

void ThreadSetEndHook(ThreadEndHook hook) {
    // Threads read the hook as they end, so it also covers those already running.
    s_threadEndHook.store(hook);
}
