// Operating-system time services: FILETIME values (100 ns units since 1601-01-01 UTC) to and from
// calendar descriptions, the packed dates of game data, the user's time-format preferences and
// the performance counter.
#pragma once

#include <cstdint>

struct OsTimeDesc {
    int32_t year;
    int32_t month;      // 1-12
    int32_t day;        // 1-31
    int32_t dayOfWeek;  // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// Packed date: low 16 bits days since 1900-01-01, high 16 bits minutes since midnight.
uint64_t OsTimeFromPacked(uint32_t packed);
// False, with every field zero, for a time the calendar cannot show (2^63 and above).
bool OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);
// The same in the user's time zone, with the offset in force at that time.
bool OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// 0 when the description is not a valid date; the day of the week is ignored.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);

// Time-format flags of the user's locale: bit 2 two-digit hours, bit 0 a 24-hour clock, bit 1 an
// AM/PM marker (only without the 24-hour clock).
constexpr uint32_t OS_TIME_FORMAT_24H = 1;
constexpr uint32_t OS_TIME_FORMAT_AMPM = 2;
constexpr uint32_t OS_TIME_FORMAT_LEADING_ZERO = 4;
uint32_t OsGetTimeFormatFlags();
// The flags of a time format in the C library's notation ("%H:%M:%S", "%I:%M %p", ...).
uint32_t OsTimeFormatFlagsFromStrftime(const char* format);

uint64_t OsTimeGetPerfCounter();
// Counter values to microseconds (the low 32 bits) and to milliseconds.
uint32_t OsPerfCounterToUs(uint64_t value);
uint64_t OsPerfCounterToMs(uint64_t value);
