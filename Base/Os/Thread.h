// Threads and locks of the platform layer. The program's own threads start through ThreadCreate,
// which keeps each running thread in one list, so that shut-down can wait for them and a thread
// report can name them all.
#pragma once

#include "Base/Os/Event.h"

#include <cstdint>

// A recursive critical section, as the owning thread may enter it again.
class CCritSect {
public:
    CCritSect();
    ~CCritSect();
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();

private:
    alignas(16) unsigned char m_mutex[OS_MUTEX_BYTES];
};

// Enters a critical section for the lifetime of a scope.
class CCritSectScope {
public:
    explicit CCritSectScope(CCritSect& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CCritSectScope() { m_cs.Leave(); }
    CCritSectScope(const CCritSectScope&) = delete;
    CCritSectScope& operator=(const CCritSectScope&) = delete;

private:
    CCritSect& m_cs;
};

constexpr uint32_t EXE_THREAD_NAME_CHARS = 16;  // with the terminator

struct HExeThread;
using ExeThreadProc = uint32_t (*)(HExeThread* thread);

// One per running thread of ThreadCreate; freed by its own thread when the procedure returns.
struct HExeThread {
    HExeThread* prev;  // thread list, in creation order
    HExeThread* next;
    ExeThreadProc proc;
    uint64_t nativeThread;  // the system's thread id (OsThreadNative reads it)
    uintptr_t param;
    char16_t name[EXE_THREAD_NAME_CHARS];
};

// The caller's handle of a thread; it is closed by ThreadWait or ThreadClose.
struct OsThread;
using HThread = OsThread*;

// Starts proc on a new thread named name (cut to 15 characters; the system shows at most 15
// bytes of it). Failure to start a thread is fatal.
HThread ThreadCreate(ExeThreadProc proc, uintptr_t param, const char16_t* name);
// Runs on every thread of ThreadCreate just before it ends, after its procedure returned; a layer
// that keeps per-thread state of an outside library frees it here. Null removes it.
using ThreadEndHook = void (*)();
void ThreadSetEndHook(ThreadEndHook hook);
// Waits for the thread to end, at most ms milliseconds, then closes the handle. True when the
// thread ended.
bool ThreadWait(HThread thread, uint32_t ms = OS_WAIT_INFINITE);
// Closes the handle without waiting; the thread runs on.
void ThreadClose(HThread thread);

// The system's id of the calling thread (never 0).
uint32_t ThreadGetCurrentId();

// Sleeps the calling thread; a thread that may not wait ends the program with "AssertCanWait".
void ExeSleep(uint32_t ms);
// The same to the microsecond, for a caller that must wake close to a moment (a hooked sleep
// takes whole milliseconds, rounded up).
void ExeSleepUs(uint32_t us);
// Tests that drive time themselves take the sleeps instead (null gives them back to the system).
void ExeSetSleepHook(void (*hook)(uint32_t ms));

// Threads that must never block (the I/O workers outside their idle procedures) mark themselves;
// every blocking wait of the platform layer asks AssertCanWait first, which is fatal on them.
void ThreadSetNoWait(bool noWait);
bool ThreadIsNoWait();
void AssertCanWait();

// A worker of the completion queue holds one of the queue's running places while it dispatches a
// packet. Where it blocks (on a lock another thread holds, on an event not yet set) it gives the
// place up until it resumes, so that other workers go on retiring operations, among them the one
// the lock's holder may be waiting for. The queue installs the procedure on its workers; the locks
// and events of the platform layer call it around a wait that blocks.
using ThreadBlockProc = void (*)(bool blocked);
void ThreadSetBlockProc(ThreadBlockProc proc);
void ThreadBlockBegin();
void ThreadBlockEnd();

// The thread watch: flags = (flags | set) & ~clear. Flag bit 0 enables the report key chord
// (D, L, Alt, Shift and Ctrl held together). The first call with a non-zero set starts the watch
// thread, which polls the chord every 5 s.
constexpr uint32_t THREAD_WATCH_REPORT_KEYS = 1;
void ThreadWatchSetFlags(uint32_t set, uint32_t clear);
uint32_t ThreadWatchGetFlags();
// At exit: stops the watch thread (waiting at most timeout ms), waits up to 10 s for the threads
// of ThreadCreate to end, and reports "Deadlock on shutdown" with a thread report when any remain.
void ExeThreadDestroy(uint32_t timeout);

// The thread report, called under the thread-list lock with the first record of the list (linked
// by next). The default writes each thread's name to the log; the crash reporter installs its own.
using ThreadReportProc = void (*)(HExeThread* threads);
void ThreadSetReportProc(ThreadReportProc proc);
// Whether the report key chord is held; the input layer installs it. Without one the chord never
// counts as held.
using ThreadKeyChordProc = bool (*)();
void ThreadWatchSetKeyChordProc(ThreadKeyChordProc proc);
// Tests shorten the watch's poll interval (5000 ms) and the shut-down wait (10000 ms).
void ThreadSetWatchTimes(uint32_t pollMs, uint32_t shutdownWaitMs);

// The calling thread's current property context; null means the process-wide default context.
struct PropContext;
PropContext* PropContextGet();
void PropContextSet(PropContext* context);
