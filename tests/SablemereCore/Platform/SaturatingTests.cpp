/*
 * Checks 64-bit arithmetic that stops at the nearest end of the range instead of overflowing, and
 * a conversion from double that clamps in the same way.
 */
#include "SablemereCore/Platform/Saturating.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace sablemere;

namespace {
constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
}  // namespace

TEST(Saturating, ArithmeticHoldsAtTheEnds) {
    // As a static_assert this also requires the function to be usable at compile time.
    static_assert(saturatingAdd(maxValue, 1) == maxValue);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
    EXPECT_EQ(saturatingAdd(maxValue - 1, 5), maxValue);
    EXPECT_EQ(saturatingAdd(minValue, -1), minValue);
    // Operands of opposite sign cannot overflow a sum, so the exact result is due here.
    EXPECT_EQ(saturatingAdd(maxValue, minValue), -1);

    EXPECT_EQ(saturatingSubtract(5, 7), -2);
    EXPECT_EQ(saturatingSubtract(minValue, 1), minValue);
    // The true result is 2^63, one more than the type can hold.
    EXPECT_EQ(saturatingSubtract(0, minValue), maxValue);
    EXPECT_EQ(saturatingSubtract(maxValue, -1), maxValue);

    EXPECT_EQ(saturatingMultiply(-4, 5), -20);
    // maxValue / 2 + 1 is 2^62, so doubling it passes the maximum by exactly one.
    EXPECT_EQ(saturatingMultiply(maxValue / 2 + 1, 2), maxValue);
    EXPECT_EQ(saturatingMultiply(minValue, -1), maxValue);
    EXPECT_EQ(saturatingMultiply(maxValue, -2), minValue);
    EXPECT_EQ(saturatingMultiply(minValue, 0), 0);
}

TEST(Saturating, ClampedConversionOfDoubles) {
    struct Case { double value; std::int64_t expected; };
    for (const auto& [value, expected] : {
             Case{0.0, 0},
             Case{12.9, 12},
             Case{-12.9, -12},
             Case{9.3e18, maxValue},
             Case{9223372036854775808.0, maxValue},  // 2^63: one past the largest value
             Case{-9223372036854775808.0, minValue},
             Case{-1e300, minValue},
             Case{std::numeric_limits<double>::infinity(), maxValue},
             Case{-std::numeric_limits<double>::infinity(), minValue},
             Case{std::nan(""), 0},
         }) {
        // Casting a double outside the range, or a NaN, is undefined behaviour, so those inputs
        // need an answer of their own; NaN gives 0.
        EXPECT_EQ(clampedInt64(value), expected) << value;
    }
}
