/*
 * Converts 100 ns tick counts to and from calendar fields with integer arithmetic, passing through
 * day numbers counted from 1970. A local description shifts the tick count by the zone's offset
 * and then takes the same path as a UTC one. The time-format flags are found by translating a
 * strftime pattern into a picture of letters and examining that picture. Performance counter
 * values are scaled by the clock's frequency.
 */
#include "Base/Os/OsTime.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>
#include <cstring>

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t TICKS_PER_DAY = 86400 * TICKS_PER_SECOND;
constexpr uint64_t TICKS_1601_TO_1900 = 94354848000000000ull;  // 109,207 days
// 369 years of 365 days plus 89 leap days: 134685 + 89.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
constexpr int32_t LAST_YEAR = 30827;  // the last year below 2^63 ticks

bool IsLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; OsTimeFromDesc tests that before it calls
// this.
int32_t DaysInMonth(int32_t year, int32_t month) {
    static const int32_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : DAYS[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the end of the year before, which puts the leap day last and
    // keeps the month lengths before it regular.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down first to land in the right
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With months counted from March as 0, (153 * month + 2) / 5 is the days before that month: 31
    // for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year of the era.
    // For 1970-01-01, doe is 135080 and (135080 - 92 + 3 - 0) / 365 = 369; doy is then 306, mp 10,
    // and the result day 1, month 1, year 369 + 1600 + 1.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    *month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    *year = int32_t(yoe + era * 400 + (*month <= 2));
}

// Seconds east of UTC in the user's time zone at a given time.
int64_t LocalOffsetSeconds(uint64_t fileTime) {
    const int64_t unixSeconds = int64_t(fileTime / TICKS_PER_SECOND) - DAYS_1601_TO_1970 * 86400;
    const time_t when = time_t(unixSeconds);
    // The zone is read again on every call, so a change of the user's zone shows at once.
    tzset();
    tm local;
    // When the C library cannot represent the given time, the offset in force now is used instead,
    // and UTC if that fails too.
    if (!localtime_r(&when, &local)) {
        const time_t now = time(nullptr);
        if (!localtime_r(&now, &local))
            return 0;
    }
    return local.tm_gmtoff;
}

}  // namespace

// 0x005A0001 is one day and 90 minutes: 1900-01-02 01:30. Minutes of 1440 or more run on into the
// following days.
uint64_t OsTimeFromPacked(uint32_t packed) {
    return uint64_t(packed & 0xFFFF) * 864000000000ull + uint64_t(packed >> 16) * 600000000ull +
           TICKS_1601_TO_1900;
}

bool OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    // A failed conversion leaves no stale fields behind.
    std::memset(desc, 0, sizeof(*desc));
    if (fileTime >= 0x8000000000000000ull)
        return false;
    const int64_t days = int64_t(fileTime / TICKS_PER_DAY);
    const uint64_t secondsOfDay = (fileTime % TICKS_PER_DAY) / TICKS_PER_SECOND;
    CivilFromDays(days - DAYS_1601_TO_1970, &desc->year, &desc->month, &desc->day);
    desc->dayOfWeek = int32_t((days + 1) % 7);  // 1601-01-01 was a Monday
    desc->hour = int32_t(secondsOfDay / 3600);
    desc->minute = int32_t(secondsOfDay / 60 % 60);
    desc->second = int32_t(secondsOfDay % 60);
    return true;
}

bool OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    const int64_t offset = LocalOffsetSeconds(fileTime) * int64_t(TICKS_PER_SECOND);
    // A zone west of UTC would carry a time in the first hours of 1601 below zero, where the
    // unsigned sum would wrap to a huge value.
    if (offset < 0 && uint64_t(-offset) > fileTime) {
        std::memset(desc, 0, sizeof(*desc));
        return false;
    }
    // A negative offset converts to its value modulo 2^64, so the addition subtracts it.
    return OsTimeToDesc(fileTime + uint64_t(offset), desc);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    ASSERT(desc);
    // The order matters: the month is known to be in range before DaysInMonth uses it as an index.
    if (desc->year < 1601 || desc->year > LAST_YEAR || desc->month < 1 || desc->month > 12 || desc->day < 1 ||
        desc->day > DaysInMonth(desc->year, desc->month) || desc->hour < 0 || desc->hour > 23 ||
        desc->minute < 0 || desc->minute > 59 || desc->second < 0 || desc->second > 59)
        return 0;
    const int64_t days = DaysFromCivil(desc->year, desc->month, desc->day) + DAYS_1601_TO_1970;
    const uint64_t seconds = uint64_t(days) * 86400 + uint64_t(desc->hour) * 3600 +
                             uint64_t(desc->minute) * 60 + uint64_t(desc->second);
    return seconds * TICKS_PER_SECOND;
}

// "%I:%M %p" becomes the picture "hh:mm tt" and gives the leading-zero and AM/PM flags; "%H:%M:%S"
// becomes "HH:mm:ss" and gives leading zero and 24-hour.
uint32_t OsTimeFormatFlagsFromStrftime(const char* format) {
    ASSERT(format);
    // The format in the picture notation the flags are defined on: H/HH 24-hour, h/hh 12-hour,
    // tt the AM/PM marker.
    char picture[128];
    size_t used = 0;
    auto put = [&](const char* text) {
        // Text beyond 127 characters is dropped, which leaves room for the terminator.
        for (; *text && used + 1 < sizeof(picture); ++text)
            picture[used++] = *text;
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            // Literal letters that mean something in the picture are blanked, so the "h" of a
            // literal "Uhr" is not taken for an hour field.
            const char literal[2] = {*p == 'h' || *p == 'H' || *p == 't' ? ' ' : *p, 0};
            put(literal);
            continue;
        }
        ++p;
        // "-" and "_" drop the leading zero of a field.
        bool unpadded = false;
        for (; *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O'; ++p)
            unpadded = unpadded || *p == '-' || *p == '_';
        switch (*p) {
            case 'H':
                put(unpadded ? "H" : "HH");
                break;
            case 'k':
                put("H");
                break;
            case 'I':
                put(unpadded ? "h" : "hh");
                break;
            case 'l':
                put("h");
                break;
            case 'p':
            case 'P':
                put("tt");
                break;
            case 'M':
                put("mm");
                break;
            case 'S':
                put("ss");
                break;
            case 'r':
                put("hh:mm:ss tt");
                break;
            case 'R':
                put("HH:mm");
                break;
            case 'T':
                put("HH:mm:ss");
                break;
            // The format ended inside a conversion. Stepping back lets the loop's own increment
            // land on the terminator instead of past it.
            case 0:
                --p;
                break;
            default:
                break;
        }
    }
    picture[used] = 0;

    uint32_t flags = 0;
    for (size_t i = 0; i + 1 < used; ++i) {
        if ((picture[i] == 'h' || picture[i] == 'H') && (picture[i + 1] == 'h' || picture[i + 1] == 'H'))
            flags |= OS_TIME_FORMAT_LEADING_ZERO;
    }
    // The 24-hour clock wins: a format with both an H field and a marker gets no AM/PM flag.
    if (std::strchr(picture, 'H'))
        flags |= OS_TIME_FORMAT_24H;
    else if (std::strchr(picture, 't'))
        flags |= OS_TIME_FORMAT_AMPM;
    return flags;
}

uint32_t OsGetTimeFormatFlags() {
    // A locale object of its own reads the user's settings from the environment without changing
    // the locale of the process.
    locale_t locale = newlocale(LC_TIME_MASK, "", nullptr);
    if (!locale)
        locale = newlocale(LC_TIME_MASK, "C", nullptr);
    if (!locale)
        return OsTimeFormatFlagsFromStrftime("%H:%M:%S");
    // The format text belongs to the locale object, so it is parsed before the object is freed.
    const uint32_t flags = OsTimeFormatFlagsFromStrftime(nl_langinfo_l(T_FMT, locale));
    freelocale(locale);
    return flags;
}

uint64_t OsTimeGetPerfCounter() {
    return OsQueryPerfCounter();
}

// The result wraps after 2^32 microseconds, about 71.6 minutes.
uint32_t OsPerfCounterToUs(uint64_t value) {
    // A 128-bit product: value x 1,000,000 passes 64 bits within hours of uptime.
    return uint32_t((unsigned __int128)value * 1000000u / OsQueryPerfFrequency());
}

uint64_t OsPerfCounterToMs(uint64_t value) {
    return uint64_t((unsigned __int128)value * 1000u / OsQueryPerfFrequency());
}
