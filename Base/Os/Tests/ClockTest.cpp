/*
 * Drives the tick count, the wall clock and the counter-based precise clock, mostly under a fake
 * time source. FakeClock can move the tick and the counter together or apart, which lets the tests
 * pit one against the other. ExeClockStart must succeed before ExeClockRead, since a read works
 * from the base that the start stored.
 */
#include "Base/Os/Clock.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <ctime>

using Testing::FakeClock;

TEST(Clock, TickStartsJustBelowAWrapChosenByBitSevenOfTheFirstValue) {
    struct Case {
        uint32_t first;
        uint32_t tick;
    };
    // The tick keeps the low 16 bits of the first value, plus one, under 0xFFFF or 0x7FFF:
    // 0x12345678 gives 0xFFFF5679.
    const Case cases[] = {
        {0x00000000, 0xFFFF0001},  // bit 7 clear: below the unsigned wrap
        {0x12345678, 0xFFFF5679},
        {0x000000FF, 0x7FFF0100},  // bit 7 set: below the signed wrap
        {0xABCDFF80, 0x7FFFFF81},
    };
    for (const Case& c : cases) {
        FakeClock clock(c.first);
        EXPECT_EQ(c.tick, OsGetTickMs()) << std::hex << c.first;
        // 70000 ms exceeds 65536, so each case crosses its wrap here; 0xFFFF0001 comes out as
        // 0x1171.
        clock.Advance(70000);
        EXPECT_EQ(c.tick + 70000, OsGetTickMs()) << "the offset stays fixed after first use";
    }
}

TEST(Clock, SystemClocksRunForwardAndWallClockIsUtcSince1601) {
    uint32_t a = OsGetTickMs();
    uint32_t b = OsGetTickMs();
    // The signed difference stays right even if the tick wraps between the two calls.
    EXPECT_GE(int32_t(b - a), 0);
    const uint64_t expected = 116444736000000000ull + uint64_t(std::time(nullptr)) * 10000000;
    const uint64_t now = OsGetFileTime();
    EXPECT_LT(now > expected ? now - expected : expected - now, 50000000u);  // within 5 s
}

TEST(PreciseClock, FollowsTheCounterAndMovesItsBaseOneSecondPerRead) {
    FakeClock fake;
    ExeClock clock;
    ExeClockStart(&clock);
    const uint32_t start = clock.baseMs;
    EXPECT_EQ(OsGetTickMs(), start);

    fake.Advance(3500);
    EXPECT_EQ(start + 3500, ExeClockRead(&clock));
    // A read moves the base by at most 1000 ms, while the returned time is already the full 3500.
    EXPECT_EQ(start + 1000, clock.baseMs);
    EXPECT_EQ(start + 3500, ExeClockRead(&clock));
    EXPECT_EQ(start + 2000, clock.baseMs);
    EXPECT_EQ(start + 3500, ExeClockRead(&clock));
    EXPECT_EQ(start + 3000, clock.baseMs) << "within a second of now: the base stays";
    EXPECT_EQ(start + 3500, ExeClockRead(&clock));
    EXPECT_EQ(start + 3000, clock.baseMs);

    fake.AdvanceCounter(FakeClock::FREQUENCY / 1000 * 40);  // 40 ms apart still counts as agreement
    EXPECT_EQ(start + 3540, ExeClockRead(&clock));
}

TEST(PreciseClock, CounterJumpFallsBackToTheTickAndNeverRunsBackwards) {
    FakeClock fake;
    ExeClock clock;
    ExeClockStart(&clock);
    const uint32_t start = clock.baseMs;

    // The counter now claims 5000 ms and the tick 10, so the tick decides.
    fake.AdvanceCounter(FakeClock::FREQUENCY * 5);
    fake.AdvanceTickOnly(10);
    EXPECT_EQ(start + 10, ExeClockRead(&clock));
    fake.Advance(20);
    EXPECT_EQ(start + 30, ExeClockRead(&clock)) << "re-based on the jumped counter";

    fake.AdvanceCounter(FakeClock::FREQUENCY / 1000 * 50);
    EXPECT_EQ(start + 80, ExeClockRead(&clock)) << "50 ms ahead of the tick still agrees";
    fake.AdvanceCounter(FakeClock::FREQUENCY);
    EXPECT_EQ(start + 80, ExeClockRead(&clock)) << "the tick (30) is behind the last value (80)";
    fake.AdvanceTickOnly(200);
    EXPECT_EQ(start + 230, ExeClockRead(&clock));
}

TEST(PreciseClock, FailedCounterReadAsserts) {
    FakeClock fake;
    ExeClock clock;
    fake.FailCounter(true);
    EXPECT_ASSERT(ExeClockStart(&clock), "result");
    fake.FailCounter(false);
    ExeClockStart(&clock);
    fake.FailCounter(true);
    EXPECT_ASSERT(ExeClockRead(&clock), "result");
}
