/*
 * Checks the text form of one capacity reading in both directions, and the used space derived from
 * it. `logLine` writes whole seconds and ends in a line feed; `fromLogLine` is given the line
 * without it, so a round trip loses the fraction of a second. Parsing is strict about the first
 * three fields and lenient from the fourth on.
 */
#include "SablemereCore/History/VolumeMeasurement.hpp"

#include <gtest/gtest.h>

namespace sablemere {
namespace {

TEST(VolumeMeasurement, LogLineHasFourTabSeparatedFieldsAndALineFeed) {
    struct Case {
        double unixSeconds;
        std::optional<std::int64_t> scanned;
        std::string line;
    };
    // Dates round down, not toward zero: 100.9 gives 100, but -0.5 gives -1. A missing scanned
    // size leaves the fourth field empty, though its tab is still written.
    for (const Case& c : {Case{100.9, std::nullopt, "100\t500\t200\t\n"}, Case{100.0, 7, "100\t500\t200\t7\n"},
                          Case{-0.5, std::nullopt, "-1\t500\t200\t\n"}, Case{0, -3, "0\t500\t200\t-3\n"}}) {
        const VolumeMeasurement reading{Date::fromUnixSeconds(c.unixSeconds), 500, 200, c.scanned};
        EXPECT_EQ(reading.logLine(), c.line) << c.unixSeconds;
    }
}

TEST(VolumeMeasurement, ReadsALineBack) {
    const VolumeMeasurement written{Date::fromUnixSeconds(100.9), 500, 200, std::nullopt};
    std::string line = written.logLine();
    line.pop_back();
    const auto read = VolumeMeasurement::fromLogLine(line);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->date, Date::fromUnixSeconds(100));
    EXPECT_EQ(read->total, 500);
    EXPECT_EQ(read->available, 200);
    EXPECT_EQ(read->scanned, std::nullopt);
    EXPECT_EQ(read->used(), 300);
}

TEST(VolumeMeasurement, LineRules) {
    struct Case {
        std::string line;
        std::optional<VolumeMeasurement> reading;
    };
    const auto at = [](double seconds) { return Date::fromUnixSeconds(seconds); };
    for (const Case& c : {
             // One leading plus sign is accepted, blanks and fractions are not, and a number past
             // 64 bits rejects the line rather than being clipped. Unusable text in the fourth
             // field costs just the scanned size.
             Case{"100\t500\t200", VolumeMeasurement{at(100), 500, 200, std::nullopt}},
             Case{"100\t500\t200\tabc", VolumeMeasurement{at(100), 500, 200, std::nullopt}},
             Case{"100\t500\t200\t", VolumeMeasurement{at(100), 500, 200, std::nullopt}},
             Case{"100\t500\t200\t+9\textra\tmore", VolumeMeasurement{at(100), 500, 200, 9}},
             Case{"+100\t500\t200\t", VolumeMeasurement{at(100), 500, 200, std::nullopt}},
             Case{"-5\t-9223372036854775808\t9223372036854775807\t",
                  VolumeMeasurement{at(-5), INT64_MIN, INT64_MAX, std::nullopt}},
             Case{"100\t500\t\t", std::nullopt},
             Case{"100.5\t500\t200\t", std::nullopt},
             Case{"100\t9223372036854775808\t200\t", std::nullopt},
             Case{"100\t500", std::nullopt},
             Case{"", std::nullopt},
             Case{"+\t1\t2", std::nullopt},
             Case{"+-1\t1\t2", std::nullopt},
             Case{" 1\t1\t2", std::nullopt},
             Case{"1\t1\t2 ", std::nullopt},
             Case{"1 000\t1\t2", std::nullopt},
         }) {
        EXPECT_EQ(VolumeMeasurement::fromLogLine(c.line), c.reading) << c.line;
    }
}

TEST(VolumeMeasurement, UsedHoldsAtTheRangeOfADamagedLog) {
    // The largest value less -10 would overflow, so the difference is held at the end of the range
    // instead of wrapping to a negative size.
    EXPECT_EQ((VolumeMeasurement{Date{}, INT64_MAX, -10, std::nullopt}).used(), INT64_MAX);
    EXPECT_EQ((VolumeMeasurement{Date{}, INT64_MIN, 10, std::nullopt}).used(), INT64_MIN);
}

}  // namespace
}  // namespace sablemere
