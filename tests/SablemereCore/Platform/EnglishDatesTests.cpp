/*
 * Checks the English texts made from a date: calendar forms, phrases relative to now, and ISO
 * 8601. The inputs are UTC instants, and the calendar handed to a formatter decides which local
 * day and hour the text shows. The month and day forms also accept the present moment, which
 * settles whether the year is written out. The relative and ISO forms take no calendar.
 */
#include "SablemereCore/Platform/EnglishDates.hpp"

#include <string_view>

#include <gtest/gtest.h>

#include "SablemereCore/Platform/Calendar.hpp"

using namespace sablemere;

namespace {

// Goes through Calendar::date, so an error there would show up in these tests too.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Calendar::utc().date({year, month, day, hour, minute, second});
}

}  // namespace

TEST(EnglishDates, FormsInUTC) {
    const Calendar calendar = Calendar::utc();
    const Date d = utc(2025, 3, 12, 15, 7, 59);
    EXPECT_EQ(EnglishDates::monthDay(d, calendar), "Mar 12");
    EXPECT_EQ(EnglishDates::fullMonthDay(d, calendar), "March 12");
    EXPECT_EQ(EnglishDates::monthDayYear(d, calendar), "Mar 12, 2025");
    // The 59 seconds are dropped, not rounded up to 3:08. The minute keeps its leading zero, the
    // hour has none.
    EXPECT_EQ(EnglishDates::time(d, calendar), "3:07 PM");
    EXPECT_EQ(EnglishDates::dateTime(d, calendar), "Mar 12, 2025 at 3:07 PM");
    EXPECT_EQ(EnglishDates::monthDayTime(d, calendar), "Mar 12, 3:07 PM");
}

// A date of another year read as this year's: "Dec 18" a year back looked like today. The year is the
// calendar's: New Year's Eve in Berlin is already the next year there.
TEST(EnglishDates, ADateOfAnotherYearThanNowCarriesItsYear) {
    const Calendar calendar = Calendar::utc();
    const Date d = utc(2025, 12, 18, 0, 53);
    struct Case {
        Date now;
        std::string_view day, dayTime, fullDay;
    };
    // The year number decides, not the distance in time. 1 January 2026 is only about two weeks
    // after the date and brings out the year, while 1 January 2025 lies more than eleven months
    // before it and does not.
    for (const Case& c : {Case{utc(2025, 12, 31, 23, 59), "Dec 18", "Dec 18, 12:53 AM", "December 18"},
                          Case{utc(2025, 1, 1), "Dec 18", "Dec 18, 12:53 AM", "December 18"},
                          Case{utc(2026, 1, 1), "Dec 18, 2025", "Dec 18, 2025, 12:53 AM", "December 18, 2025"},
                          Case{utc(2024, 12, 31), "Dec 18, 2025", "Dec 18, 2025, 12:53 AM", "December 18, 2025"}}) {
        SCOPED_TRACE(EnglishDates::iso8601(c.now));
        EXPECT_EQ(EnglishDates::monthDay(d, calendar, c.now), c.day);
        EXPECT_EQ(EnglishDates::monthDayTime(d, calendar, c.now), c.dayTime);
        EXPECT_EQ(EnglishDates::fullMonthDay(d, calendar, c.now), c.fullDay);
    }
    const Calendar berlin("Europe/Berlin");
    EXPECT_EQ(EnglishDates::monthDay(utc(2025, 12, 31, 12), berlin, utc(2025, 12, 31, 23, 30)), "Dec 31, 2025")
        << "23:30 UTC is already 2026 in Berlin";
}

TEST(EnglishDates, TwelveHourClockEdges) {
    const Calendar calendar = Calendar::utc();
    struct Case { int hour, minute; std::string_view text; };
    // Hours 0 and 12 are both written as 12, where a bare remainder by 12 would give 0. For 13:30
    // the hour becomes 13 - 12 = 1.
    for (const auto& c : {Case{0, 0, "12:00 AM"}, Case{0, 5, "12:05 AM"}, Case{11, 59, "11:59 AM"},
                          Case{12, 0, "12:00 PM"}, Case{13, 30, "1:30 PM"}, Case{23, 59, "11:59 PM"}}) {
        EXPECT_EQ(EnglishDates::time(utc(2025, 1, 1, c.hour, c.minute), calendar), c.text) << c.hour;
    }
}

TEST(EnglishDates, LocalTimeOfTheCalendarsZone) {
    const Calendar berlin("Europe/Berlin");
    // 23:30 UTC on the last day of the year is half past midnight of New Year's Day in Berlin (UTC+1).
    const Date d = utc(2024, 12, 31, 23, 30);
    EXPECT_EQ(EnglishDates::dateTime(d, berlin), "Jan 1, 2025 at 12:30 AM");
    EXPECT_EQ(EnglishDates::dateTime(d, Calendar::utc()), "Dec 31, 2024 at 11:30 PM");
    // Summer time: UTC+2.
    EXPECT_EQ(EnglishDates::time(utc(2025, 7, 1, 13, 7), berlin), "3:07 PM");
    // A fractional second before midnight stays on its day.
    EXPECT_EQ(EnglishDates::monthDay(utc(2025, 3, 12).addingSeconds(-0.25), Calendar::utc()), "Mar 11");
}

TEST(EnglishDates, MonthNamesOutsideTheYearAreEmpty) {
    EXPECT_EQ(EnglishDates::monthAbbreviation(1), "Jan");
    EXPECT_EQ(EnglishDates::monthName(9), "September");
    // Months count from 1, so 0 is not January but out of range.
    EXPECT_EQ(EnglishDates::monthAbbreviation(0), "");
    EXPECT_EQ(EnglishDates::monthName(13), "");
}

TEST(EnglishDates, RelativeByLargestWholeUnit) {
    const Date now = utc(2025, 3, 12, 15, 7);
    struct Case { double secondsAgo; std::string_view text; };
    // Units are rounded down: 119 seconds is still 1 minute. A day here is a span of 86400
    // seconds, not a change of date: 86399 seconds before 15:07 is 15:07:01 on the day before, yet
    // it reads as 23 hours ago.
    for (const auto& c : {Case{0.5, "now"}, Case{1, "1 second ago"}, Case{59.9, "59 seconds ago"},
                          Case{60, "1 minute ago"}, Case{119, "1 minute ago"}, Case{3599, "59 minutes ago"},
                          Case{3600, "1 hour ago"}, Case{3 * 3600 + 1800, "3 hours ago"}, Case{86399, "23 hours ago"},
                          Case{86400, "yesterday"}, Case{172799, "yesterday"}, Case{172800, "2 days ago"},
                          Case{-7200, "in 2 hours"}, Case{-90000, "tomorrow"}, Case{-60, "in 1 minute"}}) {
        // The sign is turned round, so a negative secondsAgo puts the date after now: -90000 is 25
        // hours ahead, one whole day, and reads as tomorrow.
        EXPECT_EQ(EnglishDates::relative(now.addingSeconds(-c.secondsAgo), now), c.text) << c.secondsAgo;
    }
}

TEST(EnglishDates, Iso8601InUTCWithSecondsFloored) {
    struct Case {
        Date date;
        std::string_view text;
    };
    // Half a second before the Unix epoch must fall back to 23:59:59 in 1969; cutting towards zero
    // would give midnight of 1970. The huge value is held at the last second of 9999, which keeps
    // the year at four digits.
    for (const auto& [date, text] : {
             Case{utc(2025, 3, 5, 14, 7, 0).addingSeconds(0.999), "2025-03-05T14:07:00Z"},
             Case{utc(2001, 1, 1), "2001-01-01T00:00:00Z"},
             Case{utc(1999, 12, 31, 23, 59, 59).addingSeconds(0.5), "1999-12-31T23:59:59Z"},
             Case{Date::fromUnixSeconds(-0.5), "1969-12-31T23:59:59Z"},
             Case{Date{1e300}, "9999-12-31T23:59:59Z"},
         }) {
        EXPECT_EQ(EnglishDates::iso8601(date), text);
    }
}
