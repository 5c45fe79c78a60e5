#include "SablemereCore/Platform/Calendar.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include <date/date.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "SablemereCore/Platform/LocaleWeekRules.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;

namespace {

// A UTC instant built independently of Calendar.
Date utcDate(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    const auto days = date::sys_days{date::year{year} / date::month{month} / date::day{day}};
    const double unix = static_cast<double>(days.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
    return Date::fromUnixSeconds(unix);
}

Calendar berlin() { return Calendar("Europe/Berlin"); }

}  // namespace

TEST(Calendar, ZonesByNameOffsetAndFallback) {
    EXPECT_EQ(Calendar::utc().timeZoneName(), "UTC");
    EXPECT_EQ(Calendar::fixedOffset(7200).timeZoneName(), "UTC+02:00");
    EXPECT_EQ(Calendar::fixedOffset(-19800).timeZoneName(), "UTC-05:30");
    EXPECT_EQ(Calendar("UTC+0200"), Calendar::fixedOffset(7200));
    EXPECT_EQ(berlin().timeZoneName(), "Europe/Berlin");

    const Date winter = utcDate(2024, 1, 15, 12);
    const Date summer = utcDate(2024, 7, 15, 12);
    EXPECT_EQ(berlin().secondsFromUTC(winter), 3600);
    EXPECT_EQ(berlin().secondsFromUTC(summer), 7200);
    EXPECT_EQ(Calendar::fixedOffset(7200).secondsFromUTC(winter), 7200);
    // The tz database's Etc zones invert the sign: Etc/GMT-2 is two hours east of UTC.
    EXPECT_EQ(Calendar("Etc/GMT-2").secondsFromUTC(summer), 7200);

    auto sink = std::make_shared<CapturingLogSink>();
    ScopedLogSink scoped(sink);
    const Calendar unknown("Mars/Olympus_Mons");
    EXPECT_EQ(unknown.timeZoneName(), "UTC");
    EXPECT_EQ(unknown.secondsFromUTC(summer), 0);
    EXPECT_TRUE(sink->contains("Mars/Olympus_Mons"));
}

TEST(Calendar, StartOfDayInEachZone) {
    struct Case { Calendar calendar; Date date; Date expected; };
    for (const auto& [calendar, date, expected] : {
             Case{Calendar::utc(), utcDate(2024, 3, 31, 23, 59, 59), utcDate(2024, 3, 31)},
             // 23:30 UTC is already 01:30 the next day two hours east.
             Case{Calendar::fixedOffset(7200), utcDate(2024, 1, 1, 23, 30), utcDate(2024, 1, 1, 22)},
             Case{Calendar::fixedOffset(7200), utcDate(2024, 1, 1, 21, 59), utcDate(2023, 12, 31, 22)},
             // The day daylight saving starts in Berlin: midnight was still winter time.
             Case{berlin(), utcDate(2024, 3, 31, 12), utcDate(2024, 3, 30, 23)},
             Case{berlin(), utcDate(2024, 4, 1, 12), utcDate(2024, 3, 31, 22)},
             Case{berlin(), utcDate(2024, 10, 27, 12), utcDate(2024, 10, 26, 22)},
         }) {
        EXPECT_EQ(calendar.startOfDay(date), expected) << calendar.timeZoneName() << " " << date.unixSeconds();
    }
    // Days around the changes last 23 and 25 hours.
    const Date spring = berlin().startOfDay(utcDate(2024, 3, 31, 12));
    EXPECT_EQ(berlin().addingDays(spring, 1).secondsSince(spring), 23 * 3600);
    const Date autumn = berlin().startOfDay(utcDate(2024, 10, 27, 12));
    EXPECT_EQ(berlin().addingDays(autumn, 1).secondsSince(autumn), 25 * 3600);
}

TEST(Calendar, AddingDaysKeepsWallClockTimeAcrossDaylightSaving) {
    const Calendar calendar = berlin();
    // 12:00 CET on 30 March, one day later 12:00 CEST: 23 hours.
    EXPECT_EQ(calendar.addingDays(utcDate(2024, 3, 30, 11), 1), utcDate(2024, 3, 31, 10));
    EXPECT_EQ(calendar.addingDays(utcDate(2024, 3, 31, 10), -1), utcDate(2024, 3, 30, 11));
    // 02:30 does not exist on 31 March: the result moves forward to 03:30 CEST.
    EXPECT_EQ(calendar.addingDays(utcDate(2024, 3, 30, 1, 30), 1), utcDate(2024, 3, 31, 1, 30));
    // 02:30 happens twice on 27 October: the first (summer time) is taken.
    EXPECT_EQ(calendar.addingDays(utcDate(2024, 10, 26, 0, 30), 1), utcDate(2024, 10, 27, 0, 30));
    // Fractions of a second survive.
    EXPECT_EQ(calendar.addingDays(utcDate(2024, 1, 1).addingSeconds(0.25), 2), utcDate(2024, 1, 3).addingSeconds(0.25));
    EXPECT_EQ(Calendar::fixedOffset(7200).addingDays(utcDate(2024, 3, 30, 11), 1), utcDate(2024, 3, 31, 11));
}

TEST(Calendar, MonthAndYearStepsClampTheDay) {
    const Calendar calendar = Calendar::fixedOffset(7200);
    struct Case { Calendar::DateComponents from; int months; Calendar::DateComponents expected; };
    for (const auto& [from, months, expected] : {
             Case{{2023, 3, 31, 10, 0, 0}, -1, {2023, 2, 28, 10, 0, 0}},
             Case{{2024, 3, 31, 10, 0, 0}, -1, {2024, 2, 29, 10, 0, 0}},
             Case{{2024, 1, 31, 0, 0, 0}, 1, {2024, 2, 29, 0, 0, 0}},
             Case{{2024, 1, 31, 0, 0, 0}, 3, {2024, 4, 30, 0, 0, 0}},
             Case{{2024, 11, 15, 8, 30, 0}, 2, {2025, 1, 15, 8, 30, 0}},
             Case{{2024, 1, 15, 8, 30, 0}, -13, {2022, 12, 15, 8, 30, 0}},
         }) {
        EXPECT_EQ(calendar.components(calendar.addingMonths(calendar.date(from), months)), expected)
            << from.year << "-" << from.month << "-" << from.day << " " << months;
    }
    const Date leapDay = calendar.date({2024, 2, 29, 12, 0, 0});
    EXPECT_EQ(calendar.components(calendar.addingYears(leapDay, 1)), (Calendar::DateComponents{2025, 2, 28, 12, 0, 0}));
    EXPECT_EQ(calendar.components(calendar.addingYears(leapDay, 4)), (Calendar::DateComponents{2028, 2, 29, 12, 0, 0}));

    // Across the spring change in Berlin, a month back keeps the local time, not the elapsed hours.
    const Calendar local = berlin();
    const Date april = local.date({2024, 4, 15, 9, 0, 0});
    EXPECT_EQ(local.components(local.addingMonths(april, -1)), (Calendar::DateComponents{2024, 3, 15, 9, 0, 0}));
    EXPECT_EQ(local.addingMonths(april, -1), utcDate(2024, 3, 15, 8));
}

TEST(Calendar, WeekOfYearFollowsTheWeekRules) {
    const Calendar iso("UTC", 2, 4);  // weeks start on Monday; week 1 holds the first Thursday
    const Calendar us("UTC", 1, 1);   // weeks start on Sunday; week 1 holds 1 January
    struct Case { const Calendar* calendar; Date date; int week; };
    for (const auto& [calendar, date, week] : {
             Case{&iso, utcDate(2024, 1, 1), 1},
             Case{&iso, utcDate(2021, 1, 1), 53},   // a Friday: still the last week of 2020
             Case{&iso, utcDate(2024, 12, 30), 1},  // a Monday: already week 1 of 2025
             Case{&iso, utcDate(2024, 6, 15), 24},
             Case{&us, utcDate(2024, 1, 1), 1},
             Case{&us, utcDate(2023, 12, 31), 1},   // the Sunday that starts the week holding 1 January
             Case{&us, utcDate(2022, 12, 31), 53},
             Case{&us, utcDate(2024, 1, 7), 2},
         }) {
        EXPECT_EQ(calendar->weekOfYear(date), week) << date.unixSeconds();
    }
    EXPECT_EQ(Calendar::utc().weekday(utcDate(2024, 3, 31)), 1);  // Sunday
    EXPECT_EQ(Calendar::utc().weekday(utcDate(2024, 3, 30)), 7);  // Saturday
    // 23:30 UTC on a Saturday is already Sunday two hours east.
    EXPECT_EQ(Calendar::fixedOffset(7200).weekday(utcDate(2024, 3, 30, 23, 30)), 1);
}

// The week rules come from the C library's LC_TIME data of a locale; locales the machine lacks are left out.
TEST(Calendar, WeekRulesOfALocale) {
    using Rules = LocaleWeekRules;
    // C.UTF-8 is built into the C library: weeks from Sunday, and week 1 holds at least 4 days of January.
    EXPECT_EQ(LocaleWeekRules::of("C.UTF-8"), (Rules{1, 4}));
    EXPECT_EQ(LocaleWeekRules::of("C"), (Rules{1, 4}));
    EXPECT_FALSE(LocaleWeekRules::of("xx_NOWHERE.UTF-8"));
    struct Case {
        const char* locale;
        Rules rules;
    };
    const std::initializer_list<Case> cases{Case{"de_DE.UTF-8", {2, 4}}, Case{"en_US.UTF-8", {1, 1}},
                                           Case{"en_GB.UTF-8", {2, 4}}, Case{"ar_EG.UTF-8", {7, 1}}};
    // Most machines have none of these generated: compile them from the locale sources into a folder of the
    // test's own, which the C library reads first while LOCPATH names it.
    const sablemere::testing::TemporaryFolder compiled{"fw-locales"};
    std::optional<sablemere::testing::ScopedEnvironment> path;
    if (!LocaleWeekRules::of(cases.begin()->locale)) {
        for (const Case& c : cases) {
            const std::string name(c.locale);
            const std::string source = name.substr(0, name.find('.'));
            const std::string command = "localedef --no-archive -c -i " + source + " -f UTF-8 '" +
                                        (compiled.path() / name).string() + "' >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(command.c_str());
        }
        path.emplace("LOCPATH", compiled.path().string());
    }
#if defined(__SANITIZE_ADDRESS__)
    // The C library loses the copy of LOCPATH that each lookup makes.
    const std::optional<__lsan::ScopedDisabler> libraryLeaks =
        path ? std::optional<__lsan::ScopedDisabler>(std::in_place) : std::nullopt;
#endif
    int found = 0;
    for (const Case& c : cases) {
        const auto rules = LocaleWeekRules::of(c.locale);
        if (!rules) continue;
        ++found;
        EXPECT_EQ(*rules, c.rules) << c.locale;
    }
    if (found == 0) GTEST_SKIP() << "no locale but C is installed, and localedef could make none";
}

// The current calendar takes its week rules from the user's LC_TIME, as the environment names it.
TEST(Calendar, TheCurrentCalendarFollowsTheUsersLocale) {
    struct Restore {
        std::optional<std::string> saved;
        explicit Restore(const char* name) : name(name) {
            if (const char* value = std::getenv(name)) saved = value;
        }
        ~Restore() { saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name); }
        const char* name;
    };
    const Restore all("LC_ALL");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const Calendar c = Calendar::current();
    EXPECT_EQ(c.firstWeekday(), 1);
    EXPECT_EQ(c.minimumDaysInFirstWeek(), 4);
    // Saturday 2 January 2021 ends the week that holds 1 January: week 1 when one day of January makes a
    // first week, the last week of 2020 when it takes four.
    EXPECT_EQ(c.weekOfYear(utcDate(2021, 1, 2, 12)), 53);
    EXPECT_EQ(Calendar(c.timeZoneName(), 1, 1).weekOfYear(utcDate(2021, 1, 2, 12)), 1);

    // A locale that is not installed reads as Sunday and 1, as before the locale was asked.
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(Calendar::current().minimumDaysInFirstWeek(), 1);
}

TEST(Calendar, DayNumbersCountLocalDaysSince2001) {
    EXPECT_EQ(Calendar::utc().dayNumber(utcDate(2001, 1, 1)), 0);
    EXPECT_EQ(Calendar::utc().dayNumber(utcDate(2000, 12, 31, 23, 59, 59)), -1);
    EXPECT_EQ(Calendar::utc().dayNumber(utcDate(2001, 1, 1).addingSeconds(-0.5)), -1);
    EXPECT_EQ(Calendar::utc().dayNumber(utcDate(2024, 3, 31, 12)), 8490);
    EXPECT_EQ(berlin().dayNumber(utcDate(2000, 12, 31, 23, 30)), 0);
    EXPECT_EQ(Calendar::fixedOffset(7200).dayNumber(utcDate(2000, 12, 31, 21, 59)), -1);

    const Calendar calendar = berlin();
    for (const std::int32_t day : {-400, -1, 0, 8490, 8491, 8700}) {
        const Date start = calendar.startOfDay(day);
        EXPECT_EQ(calendar.dayNumber(start), day);
        EXPECT_EQ(calendar.dayNumber(start.addingSeconds(-1)), day - 1);
        EXPECT_EQ(calendar.startOfDay(start.addingSeconds(3600 * 5)), start);
    }
    EXPECT_TRUE(calendar.isSameDay(utcDate(2024, 3, 30, 23), utcDate(2024, 3, 31, 21, 59)));
    EXPECT_FALSE(calendar.isSameDay(utcDate(2024, 3, 30, 22, 59), utcDate(2024, 3, 30, 23)));
}

TEST(Calendar, ComponentsRoundTripAndCarry) {
    const Calendar calendar = berlin();
    const Calendar::DateComponents parts{2024, 7, 4, 18, 5, 9};
    EXPECT_EQ(calendar.components(calendar.date(parts)), parts);
    EXPECT_EQ(calendar.date(parts), utcDate(2024, 7, 4, 16, 5, 9));
    EXPECT_EQ(calendar.date({2024, 13, 1, 0, 0, 0}), calendar.date({2025, 1, 1, 0, 0, 0}));
    EXPECT_EQ(calendar.date({2024, 3, 0, 0, 0, 0}), calendar.date({2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(calendar.date({2024, 1, 1, 25, 0, 0}), calendar.date({2024, 1, 2, 1, 0, 0}));
}

TEST(Calendar, OutlandishInputStaysInRange) {
    const Calendar calendar = berlin();
    for (const Date date : {Date{std::nan("")}, Date{1e300}, Date{-1e300}, Date{HUGE_VAL}}) {
        const Date later = calendar.addingYears(date, INT_MAX);
        EXPECT_TRUE(std::isfinite(later.secondsSinceReferenceDate));
        EXPECT_TRUE(std::isfinite(calendar.addingDays(date, INT_MIN).secondsSinceReferenceDate));
        EXPECT_TRUE(std::isfinite(calendar.addingMonths(date, INT_MIN).secondsSinceReferenceDate));
        EXPECT_GE(calendar.weekOfYear(date), 1);
        EXPECT_LE(calendar.weekOfYear(date), 53);
        (void)calendar.components(date);
        (void)calendar.startOfDay(calendar.dayNumber(date));
    }
    (void)calendar.date({INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX});
    (void)calendar.date({INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN});
    EXPECT_EQ(Calendar("UTC", 0, 99).firstWeekday(), 1);
    EXPECT_EQ(Calendar("UTC", 0, 99).minimumDaysInFirstWeek(), 7);
}
