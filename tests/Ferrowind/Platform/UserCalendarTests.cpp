#include <gtest/gtest.h>

#include "Ferrowind/Platform/UserCalendar.hpp"

namespace ferrowind {
namespace {

using Rules = sablemere::LocaleWeekRules;

// The first weekday comes from the user's QLocale, the minimum days of the first week from LC_TIME.
TEST(UserCalendar, TakesTheWeekRulesOfTheUsersLocale) {
    struct Case {
        QLocale locale;
        std::optional<Rules> timeRules;
        int firstWeekday;
        int minimumDays;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), Rules{2, 4}, 2, 4},
        {QLocale(QLocale::English, QLocale::UnitedStates), Rules{1, 1}, 1, 1},
        // QLocale decides the first weekday even where LC_TIME names another.
        {QLocale(QLocale::English, QLocale::UnitedStates), Rules{2, 4}, 1, 4},
        {QLocale(QLocale::French, QLocale::France), std::nullopt, 2, 1},
    };
    for (const Case& c : cases) {
        const sablemere::Calendar calendar = userCalendar(c.locale, c.timeRules);
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale.name().toStdString();
        EXPECT_EQ(calendar.minimumDaysInFirstWeek(), c.minimumDays) << c.locale.name().toStdString();
        EXPECT_EQ(calendar.timeZoneName(), sablemere::Calendar::current().timeZoneName());
    }
}

}  // namespace
}  // namespace ferrowind
