/*
 * Covers conversion between dates, Unix time and 32-bit whole seconds counted from the reference
 * date. Fractions round down, values out of range are clamped, and one value is reserved for a
 * missing date.
 */
#include "SablemereCore/Platform/ReferenceDate.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(ReferenceDate, WholeSecondsRoundedDownAndClampedAwayFromNoDate) {
    struct Case { double seconds; ReferenceSeconds expected; };
    // Rounding is towards the past, not towards zero: -0.5 gives -1, where a plain cast would give
    // 0.
    for (const auto& [seconds, expected] : {
             Case{0.0, 0},
             Case{1.999, 1},
             Case{-0.5, -1},
             Case{-1.0, -1},
             Case{3e9, INT32_MAX},
             Case{-3e9, INT32_MIN + 1},
             Case{double(INT32_MIN), INT32_MIN + 1},  // a real date never reads as "no date"
             Case{std::nan(""), noReferenceDate},
         }) {
        EXPECT_EQ(referenceSeconds(Date{seconds}), expected) << seconds;
    }
}

TEST(ReferenceDate, FromUnixTimeWithNanoseconds) {
    EXPECT_EQ(referenceSecondsFromUnix(978307200), 0);
    EXPECT_EQ(referenceSecondsFromUnix(978307200, 999'999'999), 0);
    // Half a second before the reference date: -1 + 0.5 is -0.5, which rounds down to -1.
    EXPECT_EQ(referenceSecondsFromUnix(978307199, 500'000'000), -1);
    EXPECT_EQ(referenceSecondsFromUnix(978307200, -1), -1);
    EXPECT_EQ(referenceSecondsFromUnix(1'700'000'000), 1'700'000'000 - 978307200);
    EXPECT_EQ(referenceSecondsFromUnix(std::numeric_limits<std::int64_t>::max(), 999'999'999), INT32_MAX);
    // Subtracting the offset from the smallest 64-bit value would overflow, so the clamp must hold
    // for such input too.
    EXPECT_EQ(referenceSecondsFromUnix(std::numeric_limits<std::int64_t>::min(), -999'999'999), INT32_MIN + 1);
}

TEST(ReferenceDate, BackToDate) {
    EXPECT_EQ(dateFromReferenceSeconds(noReferenceDate), std::nullopt);
    EXPECT_EQ(dateFromReferenceSeconds(42), Date{42});
    EXPECT_EQ(Date::fromUnixSeconds(978307260).secondsSinceReferenceDate, 60);
    EXPECT_EQ(Date{5}.unixSeconds(), 978307205);
}
