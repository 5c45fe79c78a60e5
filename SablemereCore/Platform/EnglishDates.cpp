/*
 * Turns dates and ages into fixed English text, appending piece by piece to one string. The
 * functions that take a calendar break the date into components through it and build on shared
 * helpers for numbers, month and day, and clock time. Those that also take `now` break it down
 * through the same calendar and write the year only where the two differ. The ISO form and the
 * relative age need no calendar: one works in UTC, the other on the plain distance in seconds.
 */
#include "SablemereCore/Platform/EnglishDates.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere::EnglishDates {
namespace {

// The views point at string literals, which live as long as the program, so callers may keep them.
constexpr std::array<std::string_view, 12> abbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> names = {"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November", "December"};

void appendNumber(std::string& text, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero; the end of the text is the pointer it answers.
    text.append(buffer, result.ptr);
}

void appendMonthDay(std::string& text, const Calendar::DateComponents& c) {
    text.append(monthAbbreviation(c.month));
    text.push_back(' ');
    appendNumber(text, c.day);
}

void appendTime(std::string& text, const Calendar::DateComponents& c) {
    // Hours 0 and 12 both leave 0 and read as 12; hour 15 reads as 3.
    const int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
    appendNumber(text, hour);
    text.push_back(':');
    if (c.minute < 10) text.push_back('0');
    appendNumber(text, c.minute);
    text.append(c.hour < 12 ? " AM" : " PM");
}

std::string counted(std::int64_t count, std::string_view unit) {
    std::string text;
    appendNumber(text, count);
    text.push_back(' ');
    text.append(unit);
    // Every count but 1 takes the plural, 0 included; the unit must form it with a plain "s".
    if (count != 1) text.push_back('s');
    return text;
}

}  // namespace

std::string_view monthAbbreviation(int month) {
    return month >= 1 && month <= 12 ? abbreviations[static_cast<std::size_t>(month - 1)] : std::string_view{};
}

std::string_view monthName(int month) {
    return month >= 1 && month <= 12 ? names[static_cast<std::size_t>(month - 1)] : std::string_view{};
}

std::string monthDay(Date date, const Calendar& calendar) {
    std::string text;
    appendMonthDay(text, calendar.components(date));
    return text;
}

std::string fullMonthDay(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    std::string text(monthName(c.month));
    text.push_back(' ');
    appendNumber(text, c.day);
    return text;
}

std::string monthDayYear(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    std::string text;
    appendMonthDay(text, c);
    text.append(", ");
    appendNumber(text, c.year);
    return text;
}

std::string time(Date date, const Calendar& calendar) {
    std::string text;
    appendTime(text, calendar.components(date));
    return text;
}

std::string dateTime(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    std::string text;
    appendMonthDay(text, c);
    text.append(", ");
    appendNumber(text, c.year);
    text.append(" at ");
    appendTime(text, c);
    return text;
}

std::string monthDayTime(Date date, const Calendar& calendar) {
    const auto c = calendar.components(date);
    std::string text;
    appendMonthDay(text, c);
    text.append(", ");
    appendTime(text, c);
    return text;
}

std::string monthDay(Date date, const Calendar& calendar, Date now) {
    const auto c = calendar.components(date);
    std::string text;
    appendMonthDay(text, c);
    // Both years come from the same calendar, so two moments a minute apart across its New Year
    // already differ and the year is written.
    if (c.year != calendar.components(now).year) {
        text.append(", ");
        appendNumber(text, c.year);
    }
    return text;
}

std::string monthDayTime(Date date, const Calendar& calendar, Date now) {
    const auto c = calendar.components(date);
    std::string text;
    appendMonthDay(text, c);
    text.append(", ");
    if (c.year != calendar.components(now).year) {
        appendNumber(text, c.year);
        text.append(", ");
    }
    appendTime(text, c);
    return text;
}

std::string fullMonthDay(Date date, const Calendar& calendar, Date now) {
    const auto c = calendar.components(date);
    // The overload without `now` writes month and day; the components above serve only the year.
    std::string text = fullMonthDay(date, calendar);
    if (c.year != calendar.components(now).year) {
        text.append(", ");
        appendNumber(text, c.year);
    }
    return text;
}

std::string iso8601(Date date) {
    // Floored before the cast, which would cut toward zero: -0.5 must give 23:59:59 on the last
    // day of 1969, not midnight of 1970.
    double seconds = std::floor(date.unixSeconds());
    // Far outside any real date the conversion below would overflow; such a date is written as its limit.
    seconds = std::clamp(seconds, -62135596800.0, 253402300799.0);
    // NaN passes through the clamp and has no integer value, so it is written as the start of
    // 1970.
    const auto whole = static_cast<std::int64_t>(std::isnan(seconds) ? 0 : seconds);
    const std::chrono::sys_seconds point{std::chrono::seconds{whole}};
    // Rounding down to the day keeps the time of day from going negative before 1970: second -1 is
    // day -1 at 23:59:59.
    const auto day = std::chrono::floor<std::chrono::days>(point);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss time{point - day};
    std::string text;
    const auto two = [&text](long value) {
        if (value < 10) text.push_back('0');
        appendNumber(text, value);
    };
    const int year = static_cast<int>(ymd.year());
    // Pads the year to four digits: 33 is below 1000 and 100 but not 10, so it gets two zeros. The
    // clamp above keeps the year from 1 to 9999.
    for (int limit = 1000; limit > 1 && year < limit; limit /= 10) text.push_back('0');
    appendNumber(text, year);
    text.push_back('-');
    two(static_cast<unsigned>(ymd.month()));
    text.push_back('-');
    two(static_cast<unsigned>(ymd.day()));
    text.push_back('T');
    two(time.hours().count());
    text.push_back(':');
    two(time.minutes().count());
    text.push_back(':');
    two(static_cast<long>(time.seconds().count()));
    text.push_back('Z');
    return text;
}

std::string relative(Date date, Date reference) {
    const double age = reference.secondsSince(date);
    // NaN would fail every comparison below and cannot be cast to an integer.
    if (std::isnan(age)) return "now";
    const bool past = age >= 0;
    // Whole units, counted down as a calendar would: 119 minutes is "1 hour".
    const double magnitude = std::min(std::fabs(age), 9.0e15);
    // The cap above makes even an infinite age fit this cast, which drops the fraction, so 0.9
    // seconds counts as 0.
    const auto seconds = static_cast<std::int64_t>(magnitude);
    constexpr std::int64_t minute = 60, hour = 3600, day = 86400;
    if (seconds < 1) return "now";
    // Judged by elapsed seconds, not calendar dates: 90000 seconds, or 25 hours, is "yesterday".
    // Since this comes first, the day branch below starts at 2.
    if (seconds >= day && seconds < 2 * day) return past ? "yesterday" : "tomorrow";
    std::string amount;
    if (seconds < minute) {
        amount = counted(seconds, "second");
    } else if (seconds < hour) {
        amount = counted(seconds / minute, "minute");
    } else if (seconds < day) {
        amount = counted(seconds / hour, "hour");
    } else {
        amount = counted(seconds / day, "day");
    }
    return past ? amount + " ago" : "in " + amount;
}

}  // namespace sablemere::EnglishDates
