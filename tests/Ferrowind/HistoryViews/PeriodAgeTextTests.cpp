// How long ago a period began, in the shortest unit: hours, calendar days or months.

#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/PeriodAgeText.hpp"

namespace ferrowind {
namespace {

TEST(PeriodAgeText, PicksHoursCalendarDaysOrMonths) {
    const auto utc = sablemere::Calendar::utc();
    const auto at = [&](int month, int day, int hour, int minute = 0) {
        return utc.date({2025, month, day, hour, minute, 0});
    };
    struct Case {
        sablemere::Date since, until;
        const char* text;
    };
    for (const auto& c : {
             Case{at(3, 1, 10), at(3, 1, 10, 30), "1h"},
             Case{at(3, 1, 10), at(3, 1, 11, 30), "2h"},
             Case{at(3, 1, 0), at(3, 1, 23, 59), "24h"},
             Case{at(3, 1, 0, 30), at(3, 2, 1, 30), "1d"},
             Case{at(3, 1, 23, 30), at(3, 3, 0, 30), "2d"},
             Case{at(3, 1, 12), at(4, 30, 12), "60d"},
             Case{at(3, 1, 12), at(5, 1, 12), "2mo"},
             Case{at(1, 1, 12), utc.date({2026, 1, 1, 12, 0, 0}), "12mo"},
             Case{at(3, 1, 12), at(3, 1, 11), "1h"},
         }) {
        EXPECT_EQ(periodAgeText(c.since, c.until, utc), c.text);
    }
}

TEST(PeriodAgeText, CountsCalendarDaysAcrossADaylightSavingChange) {
    const sablemere::Calendar berlin("Europe/Berlin");
    // 47 hours of real time from Saturday noon to Monday noon, the clocks going forward on Sunday.
    const auto since = berlin.date({2025, 3, 29, 12, 0, 0});
    const auto until = berlin.date({2025, 3, 31, 12, 0, 0});
    EXPECT_EQ(until.secondsSince(since), 47 * 3600);
    EXPECT_EQ(periodAgeText(since, until, berlin), "2d");
    EXPECT_EQ(periodAgeText(since, berlin.date({2025, 3, 30, 11, 30, 0}), berlin), "23h");
}

}  // namespace
}  // namespace ferrowind
