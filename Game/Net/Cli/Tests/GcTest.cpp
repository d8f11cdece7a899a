#include "Game/Net/Cli/Tests/GcTestEnv.h"

#include <gtest/gtest.h>

using GcTesting::GcTestEnv;

TEST(GcTestEnvTest, CodeRunsInTheContextAndItsPostsAreRecorded) {
    GcTestEnv env;
    env.Run([] {
        uint32_t value = 7;
        GcPost(10, &value, sizeof(value));
    });
    GcTesting::Posted posted;
    ASSERT_TRUE(env.WaitPosted(10, &posted));
    EXPECT_EQ(7u, GcTesting::Dword(posted.data, 0));
}
