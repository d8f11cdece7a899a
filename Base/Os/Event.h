// Events: a flag that threads wait for, set by another thread. An auto-reset event lets one
// waiter through per Set and clears itself; a manual-reset event stays set until Reset.
#pragma once

#include <pthread.h>
#include <time.h>
#include <cstdint>

constexpr uint32_t OS_WAIT_INFINITE = 0xFFFFFFFF;

// The monotonic clock's time ms milliseconds from now, for the timed waits of the system.
timespec OsMonotonicDeadline(uint32_t ms);

class COsEvent {
public:
    explicit COsEvent(bool manualReset = false, bool initiallySet = false);
    ~COsEvent();
    COsEvent(const COsEvent&) = delete;
    COsEvent& operator=(const COsEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within ms milliseconds (OS_WAIT_INFINITE: no limit).
    bool Wait(uint32_t ms);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_manualReset;
    bool m_set;
};
