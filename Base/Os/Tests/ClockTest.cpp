#include "Base/Os/Clock.h"
#include "Testing/Testing.h"

#include <cstdlib>
#include <ctime>

namespace {

uint32_t s_fakeMs;
uint64_t s_fakeCounter;
constexpr uint64_t FAKE_FREQUENCY = 10000000;  // 10 MHz, 10,000 counts per ms

// Drives the clocks by hand: the millisecond time and the counter move only when a test says.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        s_fakeMs = 5000;
        s_fakeCounter = 123456789;
        static const OsClockSource source = {[] { return s_fakeMs; }, [] { return s_fakeCounter; },
                                             FAKE_FREQUENCY};
        OsClockSetSource(&source);
        ExeClockStart(&m_clock);
        m_start = m_clock.baseTime;
    }
    void TearDown() override { OsClockSetSource(nullptr); }

    static void Advance(uint32_t tickMs, uint64_t counterMs) {
        s_fakeMs += tickMs;
        s_fakeCounter += counterMs * (FAKE_FREQUENCY / 1000);
    }

    ExeClock m_clock;
    uint32_t m_start;
};

}  // namespace

TEST(Clock, TickStartsJustBelowAWrapChosenByBit7) {
    struct Case {
        uint32_t first;
        uint32_t tick;
    };
    const Case cases[] = {
        {0x12345600, 0xFFFF5601},  // bit 7 clear: below the unsigned wrap
        {0x12345680, 0x7FFF5681},  // bit 7 set: below the signed wrap
        {0x00000000, 0xFFFF0001}, {0x0000007F, 0xFFFF0080}, {0xABCD00FF, 0x7FFF0100},
    };
    for (const Case& c : cases) {
        const uint32_t offset = OsTickOffsetFor(c.first);
        EXPECT_EQ(1u, offset & 1) << std::hex << c.first;
        EXPECT_EQ(c.tick, c.first + offset) << std::hex << c.first;
    }
}

TEST(Clock, TickAdvancesWithRealTime) {
    const uint32_t before = OsGetTickMs();
    timespec span{0, 30 * 1000000};
    nanosleep(&span, nullptr);
    const int32_t elapsed = int32_t(OsGetTickMs() - before);
    EXPECT_GE(elapsed, 29);
    EXPECT_LT(elapsed, 5000);
}

TEST(Clock, FileTimeCountsFrom1601) {
    const uint64_t unixSeconds = (OsGetFileTime() - 116444736000000000ull) / 10000000;
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_LE(std::abs(int64_t(unixSeconds) - now), 2);
}

TEST_F(FakeClock, FollowsTheCounterWhileTheClocksAgree) {
    Advance(40, 40);
    EXPECT_EQ(m_start + 40, ExeClockRead(&m_clock));
    // The counter is finer than the tick: 80 ms of counter while the tick lags by 60 ms.
    Advance(20, 40);
    EXPECT_EQ(m_start + 80, ExeClockRead(&m_clock));
    EXPECT_EQ(m_start + 80, m_clock.lastTime);
}

TEST_F(FakeClock, BaseAdvancesOneSecondPerReadWhenFarBehind) {
    Advance(3500, 3500);
    EXPECT_EQ(m_start + 3500, ExeClockRead(&m_clock));
    EXPECT_EQ(m_start + 1000, m_clock.baseTime);
    EXPECT_EQ(m_start + 3500, ExeClockRead(&m_clock));
    EXPECT_EQ(m_start + 2000, m_clock.baseTime);
    EXPECT_EQ(m_start + 3500, ExeClockRead(&m_clock));
    EXPECT_EQ(m_start + 3000, m_clock.baseTime);
    ExeClockRead(&m_clock);
    EXPECT_EQ(m_start + 3000, m_clock.baseTime);  // within a second now
}

TEST_F(FakeClock, CounterJumpFollowsTheTickAndContinuesFromThere) {
    Advance(10, 5000);
    EXPECT_EQ(m_start + 10, ExeClockRead(&m_clock));
    Advance(20, 20);
    EXPECT_EQ(m_start + 30, ExeClockRead(&m_clock));
}

TEST_F(FakeClock, NeverRunsBackwardsAfterACounterJump) {
    // The counter ran 90 ms ahead of the tick (still agreeing), then leaps: the tick is behind
    // what was already returned, so the last value holds.
    Advance(0, 90);
    EXPECT_EQ(m_start + 90, ExeClockRead(&m_clock));
    Advance(5, 5000);
    EXPECT_EQ(m_start + 90, ExeClockRead(&m_clock));
    Advance(100, 100);
    EXPECT_EQ(m_start + 190, ExeClockRead(&m_clock));
}

TEST_F(FakeClock, CounterBehindTheTickAlsoFollowsTheTick) {
    Advance(400, 0);
    EXPECT_EQ(m_start + 400, ExeClockRead(&m_clock));
}
