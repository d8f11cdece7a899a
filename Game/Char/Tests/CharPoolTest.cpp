/*
 * Checks a value that grows or drains linearly with a millisecond clock and is capped at a range.
 * The pools are built as value, range, rate per second and time, and reads are extrapolated from
 * the stored value and time. Changing the range or rate first settles the value at the given time,
 * because earlier time must count at the old settings; passing the current setting returns false
 * and settles nothing.
 */
#include "Game/Char/CharPool.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

TEST(CharPool, RunsForwardOnTheClockAndStoresOnlyWhenUpdated) {
    CharPool pool{50, 100, 10, 1000};
    EXPECT_EQ(55.0f, pool.Get(1500));
    // Six seconds at 10 per second would reach 110, so the range holds the result at 100.
    EXPECT_EQ(100.0f, pool.Get(7000));
    EXPECT_EQ(50.0f, pool.value);
    EXPECT_EQ(1000u, pool.time);
    EXPECT_EQ(55.0f, pool.Update(1500));
    EXPECT_EQ(55.0f, pool.value);
    EXPECT_EQ(1500u, pool.time);
    // A clock that wrapped past 2^32 still credits the forward distance.
    CharPool wrapped{50, 100, 10, 0xFFFFFC18};
    // The start is 1000 ms before the wrap, so unsigned subtraction gives 2000 ms and a credit of
    // 20.
    EXPECT_EQ(70.0f, wrapped.Update(1000));
}

TEST(CharPool, DrainingStopsAtZeroAndAValueBelowZeroStays) {
    CharPool pool{5, 100, -10, 0};
    EXPECT_EQ(0.0f, pool.Update(1000));
    EXPECT_EQ(0.0f, pool.Update(2000));
    CharPool negative{-3, 100, -10, 0};
    EXPECT_EQ(-3.0f, negative.Update(1000));
    // Rising from below zero is allowed.
    CharPool rising{-3, 100, 10, 0};
    EXPECT_EQ(7.0f, rising.Update(1000));
    // Without the low clamp a set value may go below zero.
    CharPool set{5, 100, 0, 0};
    EXPECT_EQ(-5.0f, set.SetAt(10, 5, -10, false));
    EXPECT_EQ(0.0f, CharPool({5, 100, 0, 0}).SetAt(10, 5, -10, true));
    // The change is added to the passed value, not the stored one: 90 + 30 is 120, cut to 100.
    EXPECT_EQ(100.0f, set.SetAt(20, 90, 30, true));
}

TEST(CharPool, RangeChangesMoveTheValueByTheSameAmount) {
    const struct {
        float value;
        uint32_t range;
        bool adjust;
        float expected;
    } rows[] = {
        {90, 120, true, 110}, {100, 120, true, 120}, {90, 80, true, 70},
        {90, 120, false, 90}, {10, 80, true, -10},
    };
    for (const auto& row : rows) {
        CharPool pool{row.value, 100, 0, 0};
        // A range moving from 100 to 80 takes 20 from the value, so 10 becomes -10 with no stop at
        // zero.
        EXPECT_TRUE(pool.SetRange(500, row.range, row.adjust));
        EXPECT_EQ(row.expected, pool.value) << row.value << " to " << row.range;
        EXPECT_EQ(float(row.range), pool.range);
        EXPECT_EQ(500u, pool.time);
    }
    CharPool same{50, 100, 10, 1000};
    EXPECT_FALSE(same.SetRange(3000, 100, true));
    EXPECT_EQ(1000u, same.time);
    EXPECT_EQ(50.0f, same.value);
    // The value is brought forward before the range moves.
    CharPool moving{50, 100, 10, 0};
    EXPECT_TRUE(moving.SetRange(1000, 120, true));
    EXPECT_EQ(80.0f, moving.value);
    EXPECT_ASSERT(moving.SetRange(2000, 0, true), "range > 0");
}

TEST(CharPool, RateChangesCreditThePastAtTheOldRate) {
    CharPool pool{50, 100, 10, 1000};
    EXPECT_FALSE(pool.SetRate(2000, 10));
    EXPECT_EQ(1000u, pool.time);
    EXPECT_EQ(50.0f, pool.value);
    EXPECT_TRUE(pool.SetRate(2000, -20));
    EXPECT_EQ(60.0f, pool.value);
    EXPECT_EQ(2000u, pool.time);
    EXPECT_EQ(40.0f, pool.Get(3000));
}

TEST(CharPool, FractionAndValueSetters) {
    CharPool pool{0, 200, 5, 0};
    // The setters overwrite the value, so the 0.5 gained in these 100 ms is not added to the 50.
    pool.SetFraction(100, 0.25f);
    EXPECT_EQ(50.0f, pool.value);
    EXPECT_EQ(100u, pool.time);
    pool.SetValue(200, 500);
    EXPECT_EQ(200.0f, pool.value);
    pool.SetValue(300, 20);
    EXPECT_EQ(20.0f, pool.value);
    EXPECT_ASSERT(pool.SetFraction(400, 1.5f), "fraction <= 1.0f");
}
