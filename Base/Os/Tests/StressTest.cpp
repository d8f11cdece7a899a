/*
 * Checks the self-test's arithmetic against its table of expected hashes, first through Fill and
 * Mix directly, then through objects whose Run spreads the work over several calls. Failures are
 * provoked by spoiling the contents of a block. The last two tests cover the process-wide entry
 * points.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Stress.h"
#include "Testing/Testing.h"

#include <cstdlib>
#include <vector>

TEST(StressTest, TableIsWhatTheAlgorithmComputes) {
    EXPECT_EQ(0x4C3CDF18u, STRESS_EXPECTED[0]);
    EXPECT_EQ(0x8DCF1A5Bu, STRESS_EXPECTED[1]);
    EXPECT_EQ(0x14E7F9A7u, STRESS_EXPECTED[2]);
    EXPECT_EQ(0x5E5CF95Fu, STRESS_EXPECTED[3]);
    std::vector<double> block(STRESS_BLOCK_DOUBLES);
    // Neither the block nor the hash is reset between passes, so a table entry depends on the
    // passes before it and their order matters.
    CStressTest::Fill(block.data());
    uint32_t hash = 0;
    for (uint32_t pass = 0; pass < STRESS_PASSES; ++pass) {
        ASSERT_TRUE(CStressTest::Mix(block.data(), &hash, STRESS_ITERATIONS)) << pass;
        ASSERT_EQ(STRESS_EXPECTED[pass], hash) << pass;
    }
}

TEST(StressTest, FirstCallFillsEveryBlockAndTestsTwo) {
    CStressTest test;
    EXPECT_TRUE(test.Run(100));
    // Eight steps fill blocks 0 to 7 and two test blocks 0 and 1, so the next block is 2.
    EXPECT_EQ(10u, test.StepsDone());
    EXPECT_EQ(0u, test.PassIndex());
    EXPECT_EQ(2u, test.BlockIndex());
    EXPECT_EQ(0x4C3CDF18u, test.Hash(0));
    EXPECT_EQ(0x4C3CDF18u, test.Hash(1));
    EXPECT_EQ(0u, test.Hash(2));
    EXPECT_EQ(65536.0, test.Block(7)[65535]);
}

TEST(StressTest, ZeroBudgetStillDoesTenSteps) {
    CStressTest test;
    test.Run(0);
    test.Run(0);
    test.Run(0);
    EXPECT_EQ(30u, test.StepsDone());
}

TEST(StressTest, AWrongResultIsAPermanentFailure) {
    CStressTest test;
    ASSERT_TRUE(test.Run(0));      // filled, blocks 0 and 1 tested
    test.Block(2)[0x3841] += 1.0;  // the first element that a pass reads
    EXPECT_FALSE(test.Run(0));
    EXPECT_TRUE(test.Failed());
    const uint32_t steps = test.StepsDone();
    EXPECT_FALSE(test.Run(1000));
    EXPECT_EQ(steps, test.StepsDone());  // no more work
}

TEST(StressTest, InfiniteQuotientFailsInsteadOfScalingForever) {
    // 1e200 is finite, so the infinity has to arise inside Mix.
    std::vector<double> block(STRESS_BLOCK_DOUBLES, 1e200);
    uint32_t hash = 0;
    EXPECT_FALSE(CStressTest::Mix(block.data(), &hash, STRESS_ITERATIONS));

    CStressTest test;
    // This call fills the blocks; done later, the fill would overwrite the values planted below.
    ASSERT_TRUE(test.Run(0));
    for (uint32_t j = 0; j < STRESS_BLOCK_DOUBLES; ++j)
        test.Block(2)[j] = 1e200;
    EXPECT_FALSE(test.Run(0));
}

TEST(StressTest, ProcessWideTestPassesOnThisMachine) {
    EXPECT_EQ(1, OsStressTest(1));
    EXPECT_EQ(1, OsStressTest(1));
}

TEST(StressTestDeathTest, MalfunctionEndsTheProgramWithItsMessage) {
    // The statement runs in a child process, so its environment and caption do not reach other
    // tests.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            OsSetAppCaption("My Game");
            OsShowMalfunction();
        },
        ::testing::ExitedWithCode(1),
        "My Game detected a possible hardware malfunction\\. .* will now terminate\\.");
}
