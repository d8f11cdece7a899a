// A hand-driven clock for tests: while one exists, the platform layer's tick, precise counter and
// wall clock read its values instead of the system's.
#pragma once

#include <cstdint>

namespace Testing {

class FakeClock {
public:
    // Counter units per second of the fake precise counter.
    static constexpr uint64_t FREQUENCY = 10000000;
    // 2020-01-01 00:00 UTC in 100 ns units since 1601.
    static constexpr uint64_t DEFAULT_FILETIME = 132223104000000000ull;

    // rawMs is the free-running time before the tick offset; the offset is recomputed from it,
    // so OsGetTickMs starts as the offset rule says for that first value.
    explicit FakeClock(uint32_t rawMs = 0x12340, uint64_t fileTime = DEFAULT_FILETIME);
    ~FakeClock();  // restores the system's clocks
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves the tick, the precise counter and the wall clock together.
    void Advance(uint32_t ms);
    // Moves only the tick (and nothing else), as when the precise counter stalls.
    void AdvanceTickOnly(uint32_t ms);
    // Moves only the precise counter, as when it jumps or the thread changes processor.
    void AdvanceCounter(uint64_t units);
    void SetFileTime(uint64_t fileTime);
    // Every later read of the precise counter moves it on by units first, as a running counter
    // does between two reads (0 stops it again).
    void SetCounterStep(uint64_t units);
    // Makes reads of the precise counter fail (or succeed again).
    void FailCounter(bool fail);

    // While on, ExeSleep sleeps on this clock: it moves the clock on by the time asked, at once,
    // and counts the sleep. The destructor turns it off.
    void HookSleep(bool on);
    uint32_t SleepCount() const;
    uint32_t LastSleepMs() const;

    uint32_t RawMs() const;
    uint64_t Counter() const;
};

}  // namespace Testing
