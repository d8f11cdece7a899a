/*
 * Checks the conversions between 64-bit file times, calendar fields, packed dates and performance
 * counter ticks. File times count 100-nanosecond units from the start of 1601, and OsTimeFromDesc
 * also returns zero for fields it refuses. Expected fields are built with Desc and compared
 * through ExpectDesc, with the C library's calendar as an independent reference. Cases that depend
 * on the time zone, the locale or the clock put a scoped replacement in place first.
 */
#include "Base/Os/OsTime.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <time.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 1 January 1970 as a file time: 11,644,473,600 seconds after the start of 1601, times 10,000,000
// units a second.
constexpr uint64_t UNIX_EPOCH = 116444736000000000ull;

// The weekday comes last here so that cases can leave it out, though the structure holds it
// between day and hour.
OsTimeDesc Desc(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t dow = 0) {
    return {y, mo, d, dow, h, mi, s};
}

void ExpectDesc(const OsTimeDesc& expected, const OsTimeDesc& actual) {
    EXPECT_EQ(expected.year, actual.year);
    EXPECT_EQ(expected.month, actual.month);
    EXPECT_EQ(expected.day, actual.day);
    EXPECT_EQ(expected.dayOfWeek, actual.dayOfWeek);
    EXPECT_EQ(expected.hour, actual.hour);
    EXPECT_EQ(expected.minute, actual.minute);
    EXPECT_EQ(expected.second, actual.second);
}

}  // namespace

TEST(OsTime, PackedDatesCountFrom1900) {
    OsTimeDesc desc;
    EXPECT_EQ(94354848000000000ull, OsTimeFromPacked(0));
    ASSERT_TRUE(OsTimeToDesc(OsTimeFromPacked(0), &desc));
    ExpectDesc(Desc(1900, 1, 1, 0, 0, 0, 1), desc);
    // The low 16 bits count days from 1 January 1900 and the bits above them count minutes: day 1
    // and minute 1439, which is 23 x 60 + 59, give 2 January 23:59.
    ASSERT_TRUE(OsTimeToDesc(OsTimeFromPacked(1 | 1439u << 16), &desc));
    ExpectDesc(Desc(1900, 1, 2, 23, 59, 0, 2), desc);
}

TEST(OsTime, CalendarEdgesConvertBothWays) {
    struct Case {
        uint64_t fileTime;
        OsTimeDesc desc;
    };
    const Case cases[] = {
        {0, Desc(1601, 1, 1, 0, 0, 0, 1)},
        {UNIX_EPOCH, Desc(1970, 1, 1, 0, 0, 0, 4)},
        {UNIX_EPOCH + 951827696ull * 10000000, Desc(2000, 2, 29, 12, 34, 56, 2)},
        {UNIX_EPOCH + 4107542399ull * 10000000, Desc(2100, 2, 28, 23, 59, 59, 0)},
        {0x7FFFFFFFFFFFFFFFull / 10000000 * 10000000, Desc(30828, 9, 14, 2, 48, 5, 4)},
    };
    for (const Case& c : cases) {
        OsTimeDesc desc;
        ASSERT_TRUE(OsTimeToDesc(c.fileTime, &desc));
        ExpectDesc(c.desc, desc);
        // The reverse conversion ends with the year 30827, so the last case converts to fields but
        // gives 0 on the way back.
        EXPECT_EQ(c.desc.year <= 30827 ? c.fileTime : 0, OsTimeFromDesc(&c.desc));
    }
}

TEST(OsTime, AgreesWithTheCLibraryCalendar) {
    // Each step is 397 days, 1 hour and 7 seconds, so that date, weekday and time of day all shift
    // on the way from 1601 to the year 3000.
    for (int64_t seconds = -11644473600; seconds < 32503680000; seconds += 86400 * 397 + 3607) {
        const time_t t = time_t(seconds);
        tm expected;
        ASSERT_NE(nullptr, gmtime_r(&t, &expected));
        OsTimeDesc desc;
        const uint64_t fileTime = uint64_t(seconds + 11644473600) * 10000000;
        ASSERT_TRUE(OsTimeToDesc(fileTime, &desc));
        ExpectDesc(Desc(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday, expected.tm_hour,
                        expected.tm_min, expected.tm_sec, expected.tm_wday),
                   desc);
        EXPECT_EQ(fileTime, OsTimeFromDesc(&desc));
    }
}

TEST(OsTime, FailedConversionLeavesNoGarbage) {
    OsTimeDesc desc;
    // The filler proves that the zeros are written by the failing call. A file time with its top
    // bit set is out of range.
    std::memset(&desc, 0x5A, sizeof(desc));
    EXPECT_FALSE(OsTimeToDesc(0x8000000000000000ull, &desc));
    ExpectDesc(Desc(0, 0, 0, 0, 0, 0, 0), desc);
    std::memset(&desc, 0x5A, sizeof(desc));
    EXPECT_FALSE(OsTimeToLocalDesc(~0ull, &desc));
    ExpectDesc(Desc(0, 0, 0, 0, 0, 0, 0), desc);
    EXPECT_ASSERT(OsTimeToDesc(0, nullptr), "desc");
}

TEST(OsTime, InvalidDescriptionsGiveZero) {
    const OsTimeDesc cases[] = {
        Desc(2024, 13, 1, 0, 0, 0), Desc(2024, 0, 1, 0, 0, 0),  Desc(2023, 2, 29, 0, 0, 0),
        Desc(2024, 4, 31, 0, 0, 0), Desc(2024, 1, 0, 0, 0, 0),  Desc(2024, 1, 1, 24, 0, 0),
        Desc(2024, 1, 1, 0, 60, 0), Desc(2024, 1, 1, 0, 0, 60), Desc(1600, 12, 31, 23, 59, 59),
        Desc(30828, 1, 1, 0, 0, 0), Desc(2024, 1, 1, -1, 0, 0),
    };
    for (const OsTimeDesc& desc : cases)
        EXPECT_EQ(0u, OsTimeFromDesc(&desc)) << desc.year << "-" << desc.month << "-" << desc.day;
    const OsTimeDesc leap = Desc(2024, 2, 29, 0, 0, 0, 6 /* ignored */);
    EXPECT_NE(0u, OsTimeFromDesc(&leap));
}

TEST(OsTime, LocalDescriptionUsesTheUsersTimeZone) {
    Testing::EnvScope zone("TZ", "XYZ-3");  // three hours east of UTC
    OsTimeDesc desc;
    // POSIX counts TZ offsets westward, hence the minus sign for east. 22:00 UTC becomes 01:00 on
    // the next day, a Friday.
    ASSERT_TRUE(OsTimeToLocalDesc(UNIX_EPOCH + 22 * 3600ull * 10000000, &desc));
    ExpectDesc(Desc(1970, 1, 2, 1, 0, 0, 5), desc);
}

TEST(OsTime, TimeFormatFlagsFollowTheHourAndMarkerFields) {
    struct Case {
        const char* format;
        uint32_t flags;
    };
    const Case cases[] = {
        {"%H:%M:%S", 5}, {"%k:%M", 1}, {"%l:%M %p", 2},  {"%I:%M:%S %p", 6}, {"%r", 6}, {"%R", 5},
        {"%T", 5},       {"%Hh%M", 5}, {"%-I:%M %P", 2}, {"%M:%S", 0},       {"%", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, OsTimeFormatFlagsFromStrftime(c.format)) << c.format;

    Testing::EnvScope locale("LC_ALL", "C");
    EXPECT_EQ(5u, OsGetTimeFormatFlags());
}

TEST(OsTime, PerfCounterConversionsHoldAfterLongUptimes) {
    Testing::FakeClock clock;  // 10 MHz
    EXPECT_EQ(1000000u, OsPerfCounterToUs(10000000));
    EXPECT_EQ(1000u, OsPerfCounterToMs(10000000));
    // 30 days of uptime: value x 1,000,000 no longer fits 64 bits.
    const uint64_t value = 30ull * 86400 * 10000000;
    // The microsecond result keeps only the low 32 bits: 2,592,000,000,000 wraps to 2,134,720,512.
    EXPECT_EQ(uint32_t(30ull * 86400 * 1000000), OsPerfCounterToUs(value));
    EXPECT_EQ(30ull * 86400 * 1000, OsPerfCounterToMs(value));
    EXPECT_EQ(clock.Counter(), OsTimeGetPerfCounter());
}
