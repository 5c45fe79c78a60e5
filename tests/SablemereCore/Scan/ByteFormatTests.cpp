/*
 * Checks how byte counts and whole numbers turn into display text. Byte counts get three
 * significant digits and decimal units, with negative counts shown as zero, while grouping keeps
 * the sign and every digit. The locale passed in supplies first the decimal separator, then the
 * grouping one.
 */
#include "SablemereCore/Scan/ByteFormat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

using namespace sablemere;

TEST(ByteFormat, WritesThreeSignificantDigitsInDecimalUnits) {
    struct Case {
        std::int64_t count;
        std::string_view text;
    };
    // Rounding comes before the unit is settled: 99,949 gives 99.9 KB, 99,950 rounds up to 100 KB,
    // and 999,500 would round to 1000 KB, so it moves on to 1.00 MB.
    const Case cases[] = {
        {-5, "0 B"},
        {INT64_MIN, "0 B"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.00 KB"},
        {1005, "1.01 KB"},
        {9994, "9.99 KB"},
        {9995, "10.0 KB"},
        {100000 - 51, "99.9 KB"},
        {100000 - 50, "100 KB"},
        {1000000 - 501, "999 KB"},
        {1000000 - 500, "1.00 MB"},
        {999999, "1.00 MB"},
        {10000000, "10.0 MB"},
        {999999999, "1.00 GB"},
        {999999999999, "1.00 TB"},
        {999999999999999999, "1.00 EB"},
        {INT64_MAX, "9.22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteFormat::string(c.count), c.text) << c.count;
}

TEST(ByteFormat, UsesTheLocalesDecimalSeparator) {
    EXPECT_EQ(ByteFormat::string(1005, NumberLocale{",", "."}), "1,01 KB");
    EXPECT_EQ(ByteFormat::string(1005, NumberLocale{"", ","}), "1.01 KB");
    EXPECT_EQ(ByteFormat::string(250000, NumberLocale{",", "."}), "250 KB");
}

TEST(ByteFormat, GroupsWholeNumbers) {
    EXPECT_EQ(ByteFormat::grouped(0), "0");
    EXPECT_EQ(ByteFormat::grouped(999), "999");
    EXPECT_EQ(ByteFormat::grouped(1234567), "1,234,567");
    EXPECT_EQ(ByteFormat::grouped(-1234), "-1,234");
    EXPECT_EQ(ByteFormat::grouped(INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(ByteFormat::grouped(1234567, NumberLocale{",", "."}), "1.234.567");
}
