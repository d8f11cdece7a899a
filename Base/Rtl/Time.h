// Time queries of the whole program. With time contexts enabled, a property context may run on a
// clock of its own (recorded-event playback and the event scheduler advance it explicitly).
#pragma once

#include <cstdint>

// Simulated time of one property context (slot PROP_SLOT_TIME).
struct TimeContext {
    uint64_t realTime;  // 100 ns units since 1601-01-01 UTC; 0 until started
    uint32_t ms;
};

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t TIME_FILETIME_UNIX_EPOCH = 116444736000000000ull;

uint64_t TimeGetFileTime();  // 100 ns units since 1601-01-01 UTC
uint32_t TimeGetMs();
uint32_t TimeGetOsMs();  // the OS millisecond tick, never a context's
uint32_t TimeGetUnix();  // seconds since 1970-01-01 UTC
uint32_t TimeGetMinutes2001();
// Seconds since 2001-01-01 00:00 UTC (the server's tournament times) as 100 ns units since 1601.
uint64_t TimeSeconds2001ToFileTime(uint32_t seconds);
uint64_t TimeUnixToFileTime(uint32_t seconds);
uint32_t TimeFileTimeToUnix(uint64_t time);

// A duration in its largest whole unit.
enum TimeUnit : uint32_t {
    TIME_UNIT_SECONDS = 0,
    TIME_UNIT_MINUTES = 1,
    TIME_UNIT_HOURS = 2,
    TIME_UNIT_DAYS = 3,
    TIME_UNIT_WEEKS = 4,
    TIME_UNIT_MONTHS = 5,
    TIME_UNIT_YEARS = 6,
};
struct TimeSplit {
    uint32_t unit;  // TimeUnit
    uint32_t count;
};
void TimeSplitSeconds(uint32_t seconds, TimeSplit* out);

// Starts the current context's time context; advances it and returns the new ms counter.
void TimeContextSet(uint64_t realTime, uint32_t ms);
uint32_t TimeContextAdvance(uint32_t ms);

// Process-wide: only once enabled do the queries above read time contexts.
void TimeEnableContexts();
void TimeDisableContexts();
