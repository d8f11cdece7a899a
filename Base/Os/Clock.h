// The program's clocks: a 32-bit millisecond tick for time-outs and schedules, a precise
// per-thread millisecond clock on the performance counter, and the wall-clock time as FILETIME.
// Millisecond times are compared by signed 32-bit differences everywhere; the tick starts within
// a minute of a 32-bit wrap so that any comparison that forgets this fails early.
#pragma once

#include <cstdint>

// Milliseconds: the system's monotonic millisecond time plus a start offset fixed at first use.
uint32_t OsGetTickMs();

// The current system time in 100 ns units since 1601-01-01 UTC.
uint64_t OsGetFileTime();

// Precise clock record, kept by its one user (for example on a worker's stack).
struct ExeClock {
    uint64_t frequency;    // counter ticks per second
    uint64_t baseCounter;  // counter value at baseTime
    uint32_t baseTime;     // ms on the OsGetTickMs scale
    uint32_t lastTime;     // last value returned
};

void ExeClockStart(ExeClock* clock);
// Milliseconds on the OsGetTickMs scale, from the counter while it agrees with the tick within
// 100 ms; never runs backwards.
uint32_t ExeClockRead(ExeClock* clock);

// The performance counter and its frequency (ticks per second).
uint64_t OsQueryPerfCounter();
uint64_t OsQueryPerfFrequency();

// The tick offset that a first system millisecond value t gives: odd, and t + offset lies just
// below the signed wrap (bit 7 of t set) or the unsigned wrap (bit 7 clear).
uint32_t OsTickOffsetFor(uint32_t t);

// Replaces the system's millisecond time and performance counter (tests drive jumps and drift
// with it); null restores the system's. The tick offset stays as fixed at first use.
struct OsClockSource {
    uint32_t (*timeMs)();
    uint64_t (*counter)();
    uint64_t frequency;
};
void OsClockSetSource(const OsClockSource* source);
