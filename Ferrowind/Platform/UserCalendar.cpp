#include "Ferrowind/Platform/UserCalendar.hpp"

namespace ferrowind {

sablemere::Calendar userCalendar(const QLocale& locale, const std::optional<sablemere::LocaleWeekRules>& timeRules) {
    // Qt counts Monday as 1 and Sunday as 7; the calendar counts Sunday as 1.
    const int firstWeekday = static_cast<int>(locale.firstDayOfWeek()) % 7 + 1;
    return sablemere::Calendar(sablemere::Calendar::current().timeZoneName(), firstWeekday,
                               timeRules ? timeRules->minimumDaysInFirstWeek : 1);
}

}  // namespace ferrowind
