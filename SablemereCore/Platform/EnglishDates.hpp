#pragma once
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class Calendar;

/// Dates and ages in English words, the same in every locale (Ferrowind ships no translation) and
/// independent of the C locale. Times use a 12-hour clock with a plain space before "AM" or "PM".
namespace EnglishDates {

/// "Jan" ... "Dec" for 1 ... 12; an empty text for any other number.
std::string_view monthAbbreviation(int month);
/// "January" ... "December" for 1 ... 12; an empty text for any other number.
std::string_view monthName(int month);

/// "Mar 12".
std::string monthDay(Date date, const Calendar& calendar);
/// "March 12".
std::string fullMonthDay(Date date, const Calendar& calendar);
/// "Mar 12, 2025".
std::string monthDayYear(Date date, const Calendar& calendar);
/// "3:07 PM", "12:00 AM".
std::string time(Date date, const Calendar& calendar);
/// "Mar 12, 2025 at 3:07 PM".
std::string dateTime(Date date, const Calendar& calendar);
/// "Mar 5, 3:07 PM".
std::string monthDayTime(Date date, const Calendar& calendar);
/// As `monthDay`, `monthDayTime` and `fullMonthDay`, with the year where it is not the year of `now`:
/// "Mar 12, 2025", "Mar 5, 2025, 3:07 PM", "March 12, 2027".
std::string monthDay(Date date, const Calendar& calendar, Date now);
std::string monthDayTime(Date date, const Calendar& calendar, Date now);
std::string fullMonthDay(Date date, const Calendar& calendar, Date now);
/// "2025-03-05T14:07:00Z": UTC, seconds floored, whatever the calendar.
std::string iso8601(Date date);

/// How long before `reference` the date lies, by its largest whole unit: "5 seconds ago", "1 minute ago",
/// "3 hours ago", "yesterday" from 24 up to 48 hours, "2 days ago"; a later date reads "in 3 hours",
/// "tomorrow". Less than a second either way is "now".
std::string relative(Date date, Date reference);

}  // namespace EnglishDates

}  // namespace sablemere
