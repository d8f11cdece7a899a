// Events: a flag that threads wait for, set by another thread. An auto-reset event lets one
// waiter through per Set and clears itself; a manual-reset event stays set until Reset.
#pragma once

#include <time.h>
#include <cstddef>
#include <cstdint>

constexpr uint32_t OS_WAIT_INFINITE = 0xFFFFFFFF;

// Room for the system's mutex and condition variable, which only the platform layer's sources
// see; each checks that the system's type fits.
constexpr size_t OS_MUTEX_BYTES = 64;
constexpr size_t OS_COND_BYTES = 64;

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
    alignas(16) unsigned char m_mutex[OS_MUTEX_BYTES];
    alignas(16) unsigned char m_cond[OS_COND_BYTES];
    bool m_manualReset;
    bool m_set;
};
