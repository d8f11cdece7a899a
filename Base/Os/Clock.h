// Clocks of the platform layer: the 32-bit millisecond tick, the precise per-thread clock and the
// wall clock. Millisecond times are compared by signed 32-bit differences everywhere.
#pragma once

#include <cstdint>

// Milliseconds; offset at first use so that the value passes a 32-bit wrap within about a minute.
uint32_t OsGetTickMs();

// Wall-clock time in 100 ns units since 1601-01-01 UTC.
uint64_t OsGetFileTime();

// A precise millisecond clock on the OsGetTickMs scale, kept by its one user thread.
struct ExeClock {
    uint64_t frequency;    // counter units per second
    uint64_t baseCounter;  // counter value at baseMs
    uint32_t baseMs;
    uint32_t lastMs;  // the last value returned; the clock never runs behind it
};
void ExeClockStart(ExeClock* clock);
uint32_t ExeClockRead(ExeClock* clock);

// The performance counter and its frequency (counter units per second) under the precise clock;
// a failing read asserts ("result").
uint64_t OsQueryPerfCounter();
uint64_t OsQueryPerfFrequency();

// The raw time sources under the clocks above. Tests install their own to drive time; null
// restores the system's. Installing a source recomputes the tick offset from its first value.
struct OsClockSource {
    uint32_t (*timeMs)();                // free-running milliseconds, before the tick offset
    bool (*counter)(uint64_t* value);    // precise counter; false when it cannot be read
    bool (*frequency)(uint64_t* value);  // counter units per second; false when unknown
    uint64_t (*fileTime)();              // wall clock, 100 ns units since 1601-01-01 UTC
};
void OsClockSetSource(const OsClockSource* source);
