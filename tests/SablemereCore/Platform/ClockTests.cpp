/*
 * Checks that a fixed clock changes only through advance and set, and that the real clocks give
 * plausible readings.
 */
#include "SablemereCore/Platform/Clock.hpp"

#include <gtest/gtest.h>

using namespace sablemere;

TEST(Clock, FixedClockMovesOnlyWhenTold) {
    FixedClock clock(Date{100});
    EXPECT_EQ(clock.now(), Date{100});
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), Date{102.5});
    clock.set(Date{-7});
    EXPECT_EQ(clock.now(), Date{-7});
}

TEST(Clock, SystemClockReadsTheReferenceEpoch) {
    const Date now = SystemClock().now();
    // After 2024 and before 2100.
    EXPECT_GT(now.secondsSinceReferenceDate, 725'000'000);
    EXPECT_LT(now.secondsSinceReferenceDate, 3'124'000'000);
    const double start = monotonicSeconds();
    // Two reads may fall on the same tick, so equal values have to pass.
    EXPECT_GE(monotonicSeconds(), start);
}
