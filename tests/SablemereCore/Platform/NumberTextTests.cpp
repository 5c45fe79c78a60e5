/*
 * Pins the exact text that numbers are formatted to and parsed from. Formatting covers rounding,
 * thousands separators and the extreme values; parsing accepts a text only when all of it is a
 * number in range, and otherwise gives nullopt.
 */
#include "SablemereCore/Platform/NumberText.hpp"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(NumberText, FixedDecimalsIgnoreTheLocale) {
    // A German locale would make printf write "12,35"; to_chars never looks at it.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case { double value; int decimals; const char* text; };
    for (const auto& [value, decimals, text] : {
             // Exact ties go to the even digit, so 0.5 gives 0 and 1.5 gives 2. A negative count
             // of decimals acts as 0.
             Case{12.345, 2, "12.35"}, Case{12.3, 2, "12.30"}, Case{0.5, 0, "0"}, Case{1.5, 0, "2"},
             Case{-3.14159, 3, "-3.142"}, Case{1e20, 1, "100000000000000000000.0"}, Case{7, -4, "7"},
             Case{std::nan(""), 2, "nan"}, Case{-std::numeric_limits<double>::infinity(), 2, "-inf"},
         }) {
        EXPECT_EQ(fixedDecimal(value, decimals), text) << value;
    }
    // The largest double has 309 digits before the point; the point and two decimals add 3.
    EXPECT_EQ(fixedDecimal(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
    // The locale belongs to the whole process, so later tests would inherit it.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberText, GroupsDigitsInThousands) {
    struct Case { std::int64_t value; const char* text; };
    for (const auto& [value, text] : {
             Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1234567, "1,234,567"}, Case{-1000, "-1,000"},
             Case{-999, "-999"}, Case{100000, "100,000"},
             Case{std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
         }) {
        EXPECT_EQ(groupedInteger(value), text);
    }
    EXPECT_EQ(groupedDecimal(1234.5, 1), "1,234.5");
    EXPECT_EQ(groupedDecimal(-1234567.891, 2), "-1,234,567.89");
    // Rounding has to come before grouping: 999.999 becomes 1000.00, and only then is there a
    // fourth digit to separate.
    EXPECT_EQ(groupedDecimal(999.999, 2), "1,000.00");
}

TEST(NumberText, ParsingTakesTheWholeTextOrNothing) {
    EXPECT_EQ(parseDouble("12.5"), 12.5);
    EXPECT_EQ(parseDouble("-0.25e2"), -25.0);
    EXPECT_EQ(parseInt64("-42"), -42);
    EXPECT_EQ(parseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : {"", " 1", "1 ", "1,5", "+1", "abc", "1e999", "nan", "inf", "12.5x"}) {
        EXPECT_EQ(parseDouble(bad), std::nullopt) << bad;
    }
    for (const char* bad : {"", "1.0", "9223372036854775808", "0x10", " 7", "+7"}) {
        EXPECT_EQ(parseInt64(bad), std::nullopt) << bad;
    }
}
