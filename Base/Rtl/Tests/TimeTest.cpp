/*
 * Checks the time queries against a fake OS clock, both with and without a property context that
 * runs a clock of its own, and then the conversions between the calendar scales. The context tests
 * depend on order: a context has to be current and started before the mode is switched on, or the
 * queries assert. The mode and the current context outlive a single test, so the fixture puts both
 * back.
 */
#include "Base/Os/Clock.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

using Testing::FakeClock;

namespace {

// 2001-01-01 00:00 UTC in 100 ns units since 1601.
constexpr uint64_t JAN_2001 = 126227808000000000ull;

// A frozen clock and a context of our own made current; time contexts back off at the end.
class TimeContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // The mode is switched off first, then the context stops being current, and only then is
        // it destroyed, so no query can reach it afterwards.
        TimeDisableContexts();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    FakeClock m_clock;
    PropContext* m_context = nullptr;
};

}  // namespace

TEST_F(TimeContextTest, StartedContextRunsItsOwnClockOnlyWhenEnabled) {
    // 600000000 units of 100 ns make a minute, so the context starts five minutes into 2001.
    const uint64_t start = JAN_2001 + 5 * 600000000ull;
    TimeContextSet(start, 1000);
    EXPECT_EQ(1016u, TimeContextAdvance(16));

    // The context has already been started and advanced, yet the queries ignore it until contexts
    // are enabled.
    EXPECT_EQ(OsGetTickMs(), TimeGetMs()) << "mode 0 reads the OS";
    EXPECT_EQ(FakeClock::DEFAULT_FILETIME, TimeGetFileTime());

    TimeEnableContexts();
    EXPECT_EQ(1016u, TimeGetMs());
    // 16 ms are 160000 units of 100 ns, too little to complete another minute, so the minute count
    // stays at 5.
    EXPECT_EQ(start + 160000, TimeGetFileTime());
    EXPECT_EQ(5u, TimeGetMinutes2001());
    EXPECT_EQ(OsGetTickMs(), TimeGetOsMs()) << "never a context";

    PropContextSet(nullptr);
    EXPECT_EQ(OsGetTickMs(), TimeGetMs()) << "the default context has no time context";
    PropContextSet(m_context);

    TimeDisableContexts();
    EXPECT_EQ(OsGetTickMs(), TimeGetMs()) << "mode 2 reads the OS";
}

TEST_F(TimeContextTest, MisuseAsserts) {
    TimeEnableContexts();
    EXPECT_ASSERT(TimeGetMs(), "context->realTime");
    EXPECT_ASSERT(TimeGetFileTime(), "context->realTime");
    EXPECT_ASSERT(TimeContextAdvance(1), "context->realTime");
    // Zero is refused as a start time because a realTime of 0 marks a context that has not been
    // started.
    EXPECT_ASSERT(TimeContextSet(0, 5), "realTime");
    TimeContextSet(JAN_2001, 0);
    // A running context can't be started a second time; it can only be advanced.
    EXPECT_ASSERT(TimeContextSet(JAN_2001, 0), "!context->realTime");

    PropContext* empty = PropContextCreate(PROP_CONTEXT_EMPTY);
    PropContextSet(empty);
    EXPECT_ASSERT(TimeContextSet(JAN_2001, 0), "context");
    // The fixture's context becomes current again before the empty one is destroyed, so the
    // current context is never a destroyed one.
    PropContextSet(m_context);
    PropContextDestroy(empty);
}

TEST(Time, CalendarScalesFollowTheWallClock) {
    FakeClock clock(0x12340, JAN_2001);
    EXPECT_EQ(0u, TimeGetMinutes2001());
    EXPECT_EQ(978307200u, TimeGetUnix());
    // 90 seconds complete one minute, and the Unix time grows from 978307200 to 978307290.
    clock.Advance(90 * 1000);
    EXPECT_EQ(1u, TimeGetMinutes2001());
    EXPECT_EQ(978307290u, TimeGetUnix());

    EXPECT_EQ(TIME_FILETIME_UNIX_EPOCH, TimeUnixToFileTime(0));
    EXPECT_EQ(JAN_2001, TimeUnixToFileTime(978307200));
    // 9999999 units are one short of a second, so the division drops them and the largest 32-bit
    // value comes back unchanged.
    EXPECT_EQ(0xFFFFFFFFu, TimeFileTimeToUnix(TimeUnixToFileTime(0xFFFFFFFF) + 9999999));
    // Server times counted from 2001 land on the same scale, the largest without wrapping.
    EXPECT_EQ(JAN_2001, TimeSeconds2001ToFileTime(0));
    EXPECT_EQ(TimeUnixToFileTime(978307200u + 86400u), TimeSeconds2001ToFileTime(86400));
    EXPECT_EQ(JAN_2001 + 0xFFFFFFFFull * 10000000, TimeSeconds2001ToFileTime(0xFFFFFFFF));
}

TEST(Time, SplitSecondsPicksTheLargestWholeUnit) {
    struct Case {
        uint32_t seconds;
        uint32_t unit;
        uint32_t count;
    };
    // The values sit on both sides of the unit limits. 31556925 is one second short of a year and
    // gives 31556925 / 2629744 = 11 whole months.
    const Case cases[] = {
        {0, TIME_UNIT_SECONDS, 0},          {59, TIME_UNIT_SECONDS, 59},      {60, TIME_UNIT_MINUTES, 1},
        {3599, TIME_UNIT_MINUTES, 59},      {3600, TIME_UNIT_HOURS, 1},       {86400 * 6, TIME_UNIT_DAYS, 6},
        {604800 * 4, TIME_UNIT_WEEKS, 4},   {31556925, TIME_UNIT_MONTHS, 11}, {31556926, TIME_UNIT_YEARS, 1},
        {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        // Both fields start at 99, a value no case expects, so a field left unwritten would show.
        TimeSplit split{99, 99};
        TimeSplitSeconds(c.seconds, &split);
        EXPECT_EQ(c.unit, split.unit) << c.seconds;
        EXPECT_EQ(c.count, split.count) << c.seconds;
    }
}
