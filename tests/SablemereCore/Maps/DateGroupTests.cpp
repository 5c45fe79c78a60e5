/*
 * Checks how dates fall into groups by whole calendar days counted back from the start of today,
 * and how local days turn into numbers and back. Several tests loop over calendars(), so the same
 * local dates must give the same answers in UTC, at a fixed offset and in a zone with summer time.
 * The last two tests cover the cuts that serve today and tomorrow together, and the lookup of a
 * value's slot among ascending cuts.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

using namespace sablemere;

namespace {

Date local(const Calendar& calendar, int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return calendar.date({year, month, day, hour, minute, second});
}

std::vector<Calendar> calendars() {
    return {Calendar::utc(), Calendar::fixedOffset(7200), Calendar("Europe/Berlin")};
}

}  // namespace

TEST(DateGroup, RawValues) {
    for (int raw = 0; raw < 5; ++raw) EXPECT_EQ(rawValue(*dateGroup(raw)), raw);
    EXPECT_FALSE(dateGroup(5));
    EXPECT_FALSE(dateGroup(-1));
    EXPECT_FALSE(dateGroup(255));
}

TEST(DateGroup, GroupsByCalendarDaysBeforeTheStartOfToday) {
    for (const Calendar& calendar : calendars()) {
        const Date now = local(calendar, 2024, 6, 15, 10);
        const Date today = local(calendar, 2024, 6, 15);
        struct Case {
            Date date;
            DateGroup group;
        };
        // The boundaries are tried from both sides: midnight on 8 June is exactly seven days back
        // and still past7Days, one second earlier is past30Days. Thirty days back is 16 May, a
        // year back is 15 June 2023.
        const Case cases[] = {
            {today, DateGroup::today},
            {local(calendar, 2030, 1, 1), DateGroup::today},  // the future counts as today
            {local(calendar, 2024, 6, 14, 23, 59), DateGroup::past7Days},
            {local(calendar, 2024, 6, 8), DateGroup::past7Days},
            {local(calendar, 2024, 6, 7, 23, 59, 59), DateGroup::past30Days},
            {local(calendar, 2024, 5, 16), DateGroup::past30Days},
            {local(calendar, 2024, 5, 15, 23, 59, 59), DateGroup::pastYear},
            {local(calendar, 2023, 6, 15), DateGroup::pastYear},
            {local(calendar, 2023, 6, 14, 23, 59, 59), DateGroup::older},
            {local(calendar, 1990, 1, 1), DateGroup::older},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(dateGroup(c.date, now, calendar), c.group)
                << calendar.timeZoneName() << " " << c.date.secondsSinceReferenceDate;
        }
        const DateGroupBoundaries boundaries(now, calendar);
        EXPECT_EQ(boundaries.group(referenceSeconds(today)), DateGroup::today);
        // A missing date has no group at all, which is not the same as older.
        EXPECT_EQ(boundaries.group(noReferenceDate), std::nullopt);
    }
}

TEST(DateGroup, ADateBeyondTheSecondsRangeIsOlder) {
    const Calendar calendar = Calendar::utc();
    const Date now = local(calendar, 2024, 6, 15, 10);
    // The seconds are 32-bit and count from 2001, so they end in January 2069. The year 2100 does
    // not fit and falls to older, although 2030 counts as today.
    EXPECT_EQ(dateGroup(local(calendar, 2100, 1, 1), now, calendar), DateGroup::older);
    const DateGroupBoundaries farAhead(local(calendar, 2080, 1, 1), calendar);
    // The boundary does not fit into the seconds and becomes the no-date marker, while its day
    // number still fits.
    EXPECT_EQ(farAhead.seconds[0], noReferenceDate);
    EXPECT_EQ(farAhead.days[0], calendar.dayNumber(local(calendar, 2080, 1, 1)));
}

TEST(DateGroup, BoundariesStayAtLocalMidnightAcrossADaylightSavingChange) {
    const Calendar berlin("Europe/Berlin");
    // Summer time began on 31 March 2024; seven calendar days before 2 April span 7 × 86400 − 3600 seconds.
    const DateGroupBoundaries boundaries(local(berlin, 2024, 4, 2, 10), berlin);
    EXPECT_EQ(boundaries.dates[0], local(berlin, 2024, 4, 2));
    EXPECT_EQ(boundaries.dates[1], local(berlin, 2024, 3, 26));
    EXPECT_EQ(boundaries.dates[2], local(berlin, 2024, 3, 3));
    EXPECT_EQ(boundaries.dates[3], local(berlin, 2023, 4, 2));
    EXPECT_EQ(boundaries.dates[0].secondsSince(boundaries.dates[1]), 7 * 86400 - 3600);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(berlin.components(boundaries.dates[i]).hour, 0) << i;
        EXPECT_EQ(boundaries.seconds[i], referenceSeconds(boundaries.dates[i])) << i;
        EXPECT_EQ(boundaries.days[i], berlin.dayNumber(boundaries.dates[i])) << i;
    }
    EXPECT_EQ(dateGroup(local(berlin, 2024, 3, 26), local(berlin, 2024, 4, 2, 10), berlin), DateGroup::past7Days);
    // Going back 7 × 86400 seconds instead of seven calendar days would put the boundary at 23:00
    // on 25 March and take this date into past7Days.
    EXPECT_EQ(dateGroup(local(berlin, 2024, 3, 25, 23, 59, 59), local(berlin, 2024, 4, 2, 10), berlin),
              DateGroup::past30Days);
}

TEST(DateGroup, LocalDayNumbersFollowTheTimeZone) {
    const Date lateNewYearsEve = Date::fromUnixSeconds(978303600);  // 2000-12-31 23:00 UTC
    // Two hours ahead of UTC it is already 01:00 on 1 January 2001, which is day 0; in UTC it is
    // still the day before.
    EXPECT_EQ(localDay(lateNewYearsEve, Calendar::fixedOffset(7200)), 0);
    EXPECT_EQ(localDay(lateNewYearsEve, Calendar::utc()), -1);
    EXPECT_EQ(localDay(std::nullopt, Calendar::utc()), kNoLocalDay);

    for (const Calendar& calendar : calendars()) {
        const auto midnight = dateOfLocalDay(0, calendar);
        ASSERT_TRUE(midnight) << calendar.timeZoneName();
        EXPECT_EQ(*midnight, local(calendar, 2001, 1, 1)) << calendar.timeZoneName();
        EXPECT_FALSE(dateOfLocalDay(kNoLocalDay, calendar));
        // Days before 2001 are negative and must survive the round trip too. Day 8491 is 1 April
        // 2024, the day after Berlin's change to summer time.
        for (const LocalDay day : {0, 1, -1, 8491, 8856, -36524, 20000}) {
            EXPECT_EQ(localDay(dateOfLocalDay(day, calendar), calendar), day) << calendar.timeZoneName() << " " << day;
        }
    }
}

TEST(DateGroup, RestCutsAreBothDaysBoundariesAscending) {
    for (const Calendar& calendar : calendars()) {
        for (const Date now : {local(calendar, 2024, 6, 15, 12), local(calendar, 2024, 3, 30, 12),
                               local(calendar, 2024, 10, 27, 0, 30), local(calendar, 2024, 2, 29, 23, 59)}) {
            // For 15 June 2024 the cuts are 15 and 16 June 2023, 16 and 17 May, 8 and 9 June, then
            // 15 and 16 June 2024. Even indexes are boundaries of today, odd ones of tomorrow.
            const auto cuts = DateGroupBoundaries::restCuts(now, calendar);
            ASSERT_EQ(cuts.seconds.size(), 8u) << calendar.timeZoneName();
            ASSERT_EQ(cuts.days.size(), 8u);
            EXPECT_TRUE(std::is_sorted(cuts.seconds.begin(), cuts.seconds.end()));
            // Sorted and without equal neighbours means strictly ascending. For 29 February this
            // also requires the cut a year back to differ from the one a year before 1 March.
            EXPECT_EQ(std::adjacent_find(cuts.seconds.begin(), cuts.seconds.end()), cuts.seconds.end());
            const Date today = calendar.startOfDay(now);
            EXPECT_EQ(cuts.seconds[6], referenceSeconds(today));
            EXPECT_EQ(cuts.seconds[7], referenceSeconds(calendar.addingDays(today, 1)));
            EXPECT_EQ(cuts.days[6], calendar.dayNumber(today));
            EXPECT_EQ(cuts.days[7], calendar.dayNumber(today) + 1);
            // A year before today, a year before tomorrow, 30 and 29, 7 and 6 days before today.
            const std::int32_t d = cuts.days[6];
            EXPECT_EQ(cuts.days[2], d - 30);
            EXPECT_EQ(cuts.days[3], d - 29);
            EXPECT_EQ(cuts.days[4], d - 7);
            EXPECT_EQ(cuts.days[5], d - 6);
            EXPECT_EQ(cuts.days[0], calendar.dayNumber(calendar.addingYears(today, -1)));
        }
    }
}

TEST(DateGroup, SlotCountsTheCutsAtOrBeforeAValue) {
    const std::vector<ReferenceSeconds> cuts{10, 20, 30};
    struct Case {
        ReferenceSeconds value;
        std::int64_t slot;
    };
    // A missing date gets the slot after the last real one, 4 for three cuts, so it does not mix
    // with dates before the first cut.
    for (auto [value, slot] : {Case{5, 0}, Case{10, 1}, Case{19, 1}, Case{20, 2}, Case{30, 3}, Case{INT32_MAX, 3},
                               Case{INT32_MIN + 1, 0}, Case{noReferenceDate, 4}}) {
        EXPECT_EQ(DateGroupBoundaries::slot(value, cuts), slot) << value;
    }
    EXPECT_EQ(DateGroupBoundaries::slot(12345, {}), 0);
    EXPECT_EQ(DateGroupBoundaries::slot(noReferenceDate, {}), 1);
}
