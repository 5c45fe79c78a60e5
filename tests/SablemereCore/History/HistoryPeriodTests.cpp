/*
 * Checks the text names of the history periods and the rule that decides whether a snapshot is old
 * enough for a period. The calendar and the present moment are passed in, so the results depend
 * neither on the machine's clock nor on its time zone. Many cases come in pairs just on either
 * side of a limit, which settles whether the limit itself counts.
 */
#include "SablemereCore/History/HistoryPeriod.hpp"

#include <gtest/gtest.h>

#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {
namespace {

// The year is fixed at 2023; cases in 2022 call calendar.date themselves.
Date at(const Calendar& calendar, int month, int day, int hour, int minute = 0, int second = 0) {
    return calendar.date({2023, month, day, hour, minute, second});
}

// Names must match in case and spacing, with no trimming. The first and last period are checked
// because the order of the list matters as well.
TEST(HistoryPeriod, RawValuesMatchExactly) {
    for (const HistoryPeriod period : kAllHistoryPeriods) EXPECT_EQ(historyPeriod(rawValue(period)), period);
    EXPECT_EQ(historyPeriod("week"), HistoryPeriod::week);
    EXPECT_EQ(historyPeriod("dayBeforeYesterday"), HistoryPeriod::dayBeforeYesterday);
    for (const char* text : {"Week", "weeks", "", " week", "ALL", "threemonths"}) {
        EXPECT_EQ(historyPeriod(text), std::nullopt) << text;
    }
    EXPECT_EQ(kAllHistoryPeriods.front(), HistoryPeriod::yesterday);
    EXPECT_EQ(kAllHistoryPeriods.back(), HistoryPeriod::all);
}

// With now at 15 March 10:00, yesterday takes what lies before 00:00 on the 15th, and the day
// before yesterday what lies before 00:00 on the 14th. A week reaches back to 8 March 10:00, and a
// snapshot at exactly that moment still counts.
TEST(HistoryPeriod, CoversCountsDaysFromTheStartOfTodayAndLongerPeriodsFromNow) {
    const Calendar calendar = Calendar::utc();
    const Date now = at(calendar, 3, 15, 10);
    struct Case {
        HistoryPeriod period;
        Date snapshot;
        bool covers;
    };
    for (const Case& c : {
             Case{HistoryPeriod::yesterday, at(calendar, 3, 14, 23, 59), true},
             Case{HistoryPeriod::yesterday, at(calendar, 3, 15, 0), false},
             Case{HistoryPeriod::dayBeforeYesterday, at(calendar, 3, 13, 23, 59), true},
             Case{HistoryPeriod::dayBeforeYesterday, at(calendar, 3, 14, 0), false},
             Case{HistoryPeriod::week, at(calendar, 3, 8, 10), true},
             Case{HistoryPeriod::week, at(calendar, 3, 8, 10, 1), false},
             Case{HistoryPeriod::month, calendar.date({2023, 2, 15, 10, 0, 0}), true},
             Case{HistoryPeriod::month, calendar.date({2023, 2, 15, 10, 0, 1}), false},
             Case{HistoryPeriod::threeMonths, calendar.date({2022, 12, 15, 10, 0, 0}), true},
             Case{HistoryPeriod::threeMonths, calendar.date({2022, 12, 15, 10, 1, 0}), false},
             Case{HistoryPeriod::sixMonths, calendar.date({2022, 9, 15, 10, 0, 0}), true},
             Case{HistoryPeriod::sixMonths, at(calendar, 1, 15, 10), false},
             Case{HistoryPeriod::year, calendar.date({2022, 3, 15, 10, 0, 0}), true},
             Case{HistoryPeriod::year, calendar.date({2022, 3, 15, 10, 0, 1}), false},
             Case{HistoryPeriod::all, at(calendar, 3, 16, 0), true},
         }) {
        EXPECT_EQ(covers(c.period, c.snapshot, now, calendar), c.covers)
            << rawValue(c.period) << " " << c.snapshot.secondsSinceReferenceDate;
    }
}

// There is no 31 February, so the day is cut to the 28th and the time of day, 12:00, is kept. One
// second later is already too recent.
TEST(HistoryPeriod, AMonthBeforeTheLastDayOfMarchIsTheLastDayOfFebruary) {
    const Calendar calendar = Calendar::utc();
    const Date now = at(calendar, 3, 31, 12);
    EXPECT_TRUE(covers(HistoryPeriod::month, at(calendar, 2, 28, 12), now, calendar));
    EXPECT_FALSE(covers(HistoryPeriod::month, at(calendar, 2, 28, 12, 0, 1), now, calendar));
    EXPECT_FALSE(covers(HistoryPeriod::month, at(calendar, 3, 1, 0), now, calendar));
}

TEST(HistoryPeriod, DaysAreTheCalendarsOwn) {
    // Two hours east of UTC, 01:00 on the 15th is 23:00 UTC on the 14th, and 23:30 local on the 14th is
    // 21:30 UTC: the day before in that calendar, the same day in UTC.
    const Calendar east = Calendar::fixedOffset(2 * 3600);
    const Date now = east.date({2023, 3, 15, 1, 0, 0});
    const Date snapshot = east.date({2023, 3, 14, 23, 30, 0});
    // Today starts at 22:00 UTC on the 14th in the eastern calendar, after the snapshot at 21:30
    // UTC. In UTC it starts at 00:00 on the 14th, before it.
    EXPECT_TRUE(covers(HistoryPeriod::yesterday, snapshot, now, east));
    EXPECT_FALSE(covers(HistoryPeriod::yesterday, snapshot, now, Calendar::utc()));
}

}  // namespace
}  // namespace sablemere
