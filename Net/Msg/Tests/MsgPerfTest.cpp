/*
 * Checks the byte-rate counters of the message layer under a fake clock, whose time is split into
 * periods of 512 ms. The counters outlive a single test, so the fixture first writes zeros over
 * what earlier traffic left and then lets those zeros grow stale. Each test adds traffic period by
 * period and compares the rate in bytes per second, rounded down.
 */
#include "Base/Rtl/Time.h"
#include "Net/Msg/Tests/MsgTestUtil.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

using namespace MsgTest;

namespace MsgPerfTestLocal {

namespace {

class MsgPerfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // To the start of a period, then every bucket of both counters into the fake clock's time.
        m_clock.Advance(512 - (TimeGetMs() & 511));
        for (int k = 0; k < 9; ++k) {
            MsgPerfAdd(MSG_PERF_RECV, 0);
            MsgPerfAdd(MSG_PERF_SEND, 0);
            m_clock.Advance(512);
        }
        // 5000 - 392 + 512 is 5120 ms, ten whole periods, so the clock stays at the start of a
        // period and the zeros are too old to count.
        m_clock.Advance(5000 - 5000 % 512 + 512);
    }
    Testing::FakeClock m_clock;
};

TEST_F(MsgPerfTest, RateNeedsAnOlderPeriodWithinFourSeconds) {
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SEND));
    MsgPerfAdd(MSG_PERF_SEND, 1000);
    m_clock.Advance(100);
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SEND));  // one period only
    // 100 + 412 completes the 512 ms, so the next bytes open a new period.
    m_clock.Advance(412);
    MsgPerfAdd(MSG_PERF_SEND, 1000);
    EXPECT_EQ(1953u, MsgPerfGetRate(MSG_PERF_SEND));  // 1000 x 1000 / 512
    m_clock.Advance(4200);
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SEND));  // no traffic for 4.2 s
}

TEST_F(MsgPerfTest, NinthPeriodReusesTheOldestBucketAndCarriesTheTotal) {
    for (int k = 0; k < 9; ++k) {
        MsgPerfAdd(MSG_PERF_RECV, 1000);
        if (k < 8)
            m_clock.Advance(512);
    }
    // Seven periods back is the oldest bucket left: 7000 bytes in 3584 ms.
    EXPECT_EQ(1953u, MsgPerfGetRate(MSG_PERF_RECV));
    EXPECT_ASSERT(MsgPerfGetRate(2), "counter < arrsize(s_tables)");
}

TEST_F(MsgPerfTest, ConnectionsCountTheirTrafficWithHeaderBytes) {
    RegisterSample();
    {
        PlainEnd end(nullptr);
        Recorder recorder;
        ASSERT_TRUE(end.Feed(Bytes({30, 0}), &recorder));
        const uintptr_t heartbeat[] = {1, 5};
        MsgConnSend(end.Conn(), heartbeat, 2);
        MsgConnFlush(end.Conn());
        m_clock.Advance(512);
        ASSERT_TRUE(end.Feed(Bytes({30, 0}), &recorder));
        MsgConnSend(end.Conn(), heartbeat, 2);
        MsgConnFlush(end.Conn());
    }
    UnregisterSample();
    // Traffic of the current period is left out, so one of the two rounds counts: 54000 / 512
    // gives 105 received and 58000 / 512 gives 113 sent.
    EXPECT_EQ((2u + 52) * 1000 / 512, MsgPerfGetRate(MSG_PERF_RECV));
    EXPECT_EQ((6u + 52) * 1000 / 512, MsgPerfGetRate(MSG_PERF_SEND));
}

}  // namespace

}  // namespace MsgPerfTestLocal
