/*
 * Turns instants into local wall-clock fields and back, and does day, month and week arithmetic on
 * them. The arithmetic follows one path: split a Date into whole Unix seconds and a fraction, add
 * the zone's offset to get local seconds, work on those as if a day had 86400 of them, then return
 * through localToUnix and joined. Daylight saving is dealt with in the two conversions, not in the
 * arithmetic between them. A null zone_ makes both use the fixed offset. split and clampedLocal
 * hold extreme input at the edge of the supported range.
 */
#include "SablemereCore/Platform/Calendar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <date/date.h>
#include <date/tz.h>

#include "SablemereCore/Platform/LocaleWeekRules.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NumberText.hpp"

namespace sablemere {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
// 978307200 is exactly 11323 days of 86400 seconds, so the division for the day number below
// leaves no remainder.
constexpr std::int64_t referenceUnixSeconds = static_cast<std::int64_t>(referenceDateUnixSeconds);
constexpr std::int64_t referenceDayNumber = referenceUnixSeconds / secondsPerDay;  // 2001-01-01 in days since 1970
// The tz library counts years in a short; ±28,000 years around 2001 stays well inside it.
constexpr std::int64_t furthestSeconds = 900'000'000'000;
constexpr int furthestYear = 28'000;

// Rounds towards negative infinity, where plain division rounds towards zero. One second before
// 1970 must fall on day -1: -1 / 86400 gives 0 with a remainder and differing signs, so q drops to
// -1. b must not be zero.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

/// Whole Unix seconds (rounded down, within range) and the fraction left over.
struct SplitDate {
    std::int64_t unix;
    double fraction;
};

// NaN becomes the reference date and infinities are clamped, because converting such a double to
// an integer is undefined. Rounding down keeps the fraction in 0 up to 1: -0.25 splits into -1 and
// 0.75.
SplitDate split(Date date) {
    double seconds = date.secondsSinceReferenceDate;
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -static_cast<double>(furthestSeconds), static_cast<double>(furthestSeconds));
    const double whole = std::floor(seconds);
    return {static_cast<std::int64_t>(whole) + referenceUnixSeconds, seconds - whole};
}

// Inverse of split. The epochs are subtracted as integers, so the fraction is added to the smaller
// number.
Date joined(std::int64_t unix, double fraction = 0) {
    return Date{static_cast<double>(unix - referenceUnixSeconds) + fraction};
}

std::int64_t clampedLocal(std::int64_t local) {
    return std::clamp(local, referenceUnixSeconds - furthestSeconds, referenceUnixSeconds + furthestSeconds);
}

struct Civil {
    int year;
    unsigned month;
    unsigned day;
    std::int64_t secondOfDay;
};

// Expects seconds that already include the zone's offset. The second of the day is never negative:
// -1 gives 31 December 1969 and 86399.
Civil civil(std::int64_t localSeconds) {
    const std::int64_t days = floorDivide(localSeconds, secondsPerDay);
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            localSeconds - days * secondsPerDay};
}

/// Days since 1970 of the year/month/day, carrying months beyond 1...12 and days beyond the month's length.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Month 13 of 2024 carries one year and becomes month 1 of 2025; month 0 carries -1 and
    // becomes December of the year before.
    year += floorDivide(month - 1, 12);
    month = month - 1 - floorDivide(month - 1, 12) * 12 + 1;
    year = std::clamp<std::int64_t>(year, -furthestYear, furthestYear);
    const date::sys_days first{date::year{static_cast<int>(year)} / date::month{static_cast<unsigned>(month)} / 1};
    // Days are counted on from the first of the month, so 31 April comes out as 1 May and day 0 as
    // the last day of the previous month. The clamp keeps a later multiplication by 86400 well
    // inside 64 bits.
    return first.time_since_epoch().count() + std::clamp<std::int64_t>(day - 1, -40'000'000, 40'000'000);
}

unsigned lastDayOfMonth(int year, unsigned month) {
    return static_cast<unsigned>(
        date::year_month_day_last{date::year{year} / date::month{month} / date::last}.day());
}

/// "UTC", "GMT", "UTC+02:00", "UTC-0530", "GMT+2": the offset in seconds.
std::optional<int> parseFixedOffsetName(std::string_view name) {
    // The prefix is case-sensitive, and names without it, such as "Europe/Berlin", are left to the
    // zone lookup.
    if (name.substr(0, 3) != "UTC" && name.substr(0, 3) != "GMT") return std::nullopt;
    std::string_view rest = name.substr(3);
    if (rest.empty()) return 0;
    const int sign = rest[0] == '+' ? 1 : (rest[0] == '-' ? -1 : 0);
    if (sign == 0) return std::nullopt;
    rest.remove_prefix(1);
    std::string digits;
    for (const char c : rest) {
        // Colons are dropped, so "+02:00" and "+0200" leave the same digits.
        if (c == ':') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digits.push_back(c);
    }
    std::optional<std::int64_t> hours, minutes = 0;
    if (digits.size() == 1 || digits.size() == 2) {
        hours = parseInt64(digits);
    } else if (digits.size() == 3 || digits.size() == 4) {
        // The last two digits are the minutes: "0530" gives 5 and 30, which is 19800 seconds, and
        // "530" gives the same.
        hours = parseInt64(std::string_view(digits).substr(0, digits.size() - 2));
        minutes = parseInt64(std::string_view(digits).substr(digits.size() - 2));
    } else {
        return std::nullopt;
    }
    if (!hours || !minutes || *hours > 18 || *minutes > 59) return std::nullopt;
    return sign * static_cast<int>(*hours * 3600 + *minutes * 60);
}

// Writes the one canonical spelling of an offset, for example -19800 as "UTC-05:30". Seconds
// beyond the whole minute are not shown, and the hours must fit two digits.
std::string fixedOffsetName(int seconds) {
    if (seconds == 0) return "UTC";
    const int magnitude = std::abs(seconds);
    const int hours = magnitude / 3600;
    const int minutes = magnitude % 3600 / 60;
    std::string name = seconds > 0 ? "UTC+" : "UTC-";
    name += static_cast<char>('0' + hours / 10);
    name += static_cast<char>('0' + hours % 10);
    name += ':';
    name += static_cast<char>('0' + minutes / 10);
    name += static_cast<char>('0' + minutes % 10);
    return name;
}

// The tz library owns the zone it returns, so callers keep the pointer without freeing it. A
// failed lookup throws there and is turned into null here.
const date::time_zone* zoneNamed(std::string_view name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;  // unknown name, or no zoneinfo on this machine
    }
}

}  // namespace

// Tries the name as a fixed offset first and asks the tz library only if that fails. A week start
// outside 1...7 becomes Sunday, while the minimum days are clamped to the nearest bound.
Calendar::Calendar(std::string timeZoneName, int firstWeekday, int minimumDaysInFirstWeek)
    : timeZoneName_(std::move(timeZoneName)),
      firstWeekday_(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1),
      minimumDaysInFirstWeek_(std::clamp(minimumDaysInFirstWeek, 1, 7)) {
    if (auto offset = parseFixedOffsetName(timeZoneName_)) {
        fixedOffsetSeconds_ = *offset;
        // Equality compares names and not offsets, so "UTC+2" and "GMT+0200" are both stored as
        // "UTC+02:00" and compare equal.
        timeZoneName_ = fixedOffsetName(*offset);
        return;
    }
    zone_ = zoneNamed(timeZoneName_);
    if (!zone_) {
        log(LogCategory::general, LogLevel::error, "unknown time zone \"" + timeZoneName_ + "\"; using UTC");
        // zone_ is null and the offset still 0 here, so the calendar really counts in UTC;
        // renaming it makes it equal to utc() when the week rules match.
        timeZoneName_ = "UTC";
    }
}

Calendar Calendar::utc() { return Calendar("UTC"); }

Calendar Calendar::fixedOffset(int secondsEastOfUTC) {
    // Real offsets lie within ±18 hours and are whole minutes.
    Calendar calendar("UTC");
    // Dividing and multiplying by 60 drops odd seconds towards zero: 5445 becomes 5400, and -90
    // becomes -60.
    calendar.fixedOffsetSeconds_ = std::clamp(secondsEastOfUTC, -18 * 3600, 18 * 3600) / 60 * 60;
    calendar.timeZoneName_ = fixedOffsetName(calendar.fixedOffsetSeconds_);
    return calendar;
}

Calendar Calendar::current() {
    // Sunday and one day where the user's locale cannot be read, as a calendar without a locale counts.
    const LocaleWeekRules week = LocaleWeekRules::of("").value_or(LocaleWeekRules{});
    std::string zoneName = "UTC";
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        // TZ may carry a leading colon and a full path: ":/usr/share/zoneinfo/Europe/Berlin" is
        // reduced to "Europe/Berlin".
        if (name.front() == ':') name.remove_prefix(1);
        constexpr std::string_view zoneinfo = "/usr/share/zoneinfo/";
        if (name.substr(0, zoneinfo.size()) == zoneinfo) name.remove_prefix(zoneinfo.size());
        // Checked before constructing, because the constructor would turn an unusable name into
        // UTC, whereas here the system's own zone should be tried next. An offset of 0 still
        // counts as a parsed name.
        if (parseFixedOffsetName(name) || zoneNamed(name)) {
            return Calendar(std::string(name), week.firstWeekday, week.minimumDaysInFirstWeek);
        }
    }
    // If the system zone cannot be determined, the exception is swallowed and zoneName keeps its
    // "UTC".
    try {
        if (const date::time_zone* zone = date::current_zone()) zoneName = std::string(zone->name());
    } catch (const std::exception&) {
    }
    return Calendar(std::move(zoneName), week.firstWeekday, week.minimumDaysInFirstWeek);
}

// Takes real Unix seconds. Local seconds would pick the wrong offset near a clock change; those go
// through localToUnix.
std::int64_t Calendar::offsetAt(std::int64_t unixSeconds) const {
    if (!zone_) return fixedOffsetSeconds_;
    const auto info = zone_->get_info(date::sys_seconds{std::chrono::seconds{unixSeconds}});
    return info.offset.count();
}

Calendar::OffsetSpan Calendar::offsetSpan(std::int64_t unixSeconds) const {
    if (!zone_) return {INT64_MIN, INT64_MAX, fixedOffsetSeconds_};
    const auto info = zone_->get_info(date::sys_seconds{std::chrono::seconds{unixSeconds}});
    return {info.begin.time_since_epoch().count(), info.end.time_since_epoch().count(), info.offset.count()};
}

std::int64_t Calendar::localToUnix(std::int64_t localSeconds) const {
    localSeconds = clampedLocal(localSeconds);
    if (!zone_) return localSeconds - fixedOffsetSeconds_;
    // A local time can be unique, repeated or skipped. The library fills in `first` in all three
    // cases, so one subtraction serves them all.
    const auto info = zone_->get_info(date::local_seconds{std::chrono::seconds{localSeconds}});
    // A repeated hour takes its first occurrence; a skipped one is read with the offset before the jump,
    // which lands as far after the jump as the time was after its start (02:30 becomes 03:30).
    return localSeconds - info.first.offset.count();
}

int Calendar::secondsFromUTC(Date date) const { return static_cast<int>(offsetAt(split(date).unix)); }

// Floors local time to a multiple of 86400, dropping the fraction. Where the clock jumps from
// 00:00 to 01:00, midnight does not exist and the result is 01:00, the first moment of that day.
Date Calendar::startOfDay(Date date) const {
    const auto [unix, fraction] = split(date);
    const std::int64_t local = unix + offsetAt(unix);
    return joined(localToUnix(floorDivide(local, secondsPerDay) * secondsPerDay));
}

// Days are added in local time, so 09:00 stays 09:00 even when a day in between lasts 23 or 25
// hours.
Date Calendar::addingDays(Date date, int days) const {
    const auto [unix, fraction] = split(date);
    const std::int64_t local = unix + offsetAt(unix);
    return joined(localToUnix(clampedLocal(local + std::int64_t{days} * secondsPerDay)), fraction);
}

Date Calendar::addingMonths(Date date, int months) const {
    const auto [unix, fraction] = split(date);
    const Civil c = civil(unix + offsetAt(unix));
    // Counts months from year 0 with January as 0. For 31 March 2023 minus one month, 24278 - 1 =
    // 24277 gives year 2023 and month 2, and the day is then cut to 28.
    const std::int64_t monthIndex =
        std::clamp<std::int64_t>(std::int64_t{c.year} * 12 + (c.month - 1) + months, -furthestYear * 12LL,
                                 furthestYear * 12LL);
    const int year = static_cast<int>(floorDivide(monthIndex, 12));
    const unsigned month = static_cast<unsigned>(monthIndex - std::int64_t{year} * 12 + 1);
    // Without this cut, daysFromCivil would carry 31 February into March.
    const unsigned day = std::min(c.day, lastDayOfMonth(year, month));
    const std::int64_t local = daysFromCivil(year, month, day) * secondsPerDay + c.secondOfDay;
    return joined(localToUnix(local), fraction);
}

// Goes through months, so 29 February 2024 plus one year is 28 February 2025. The product is
// clamped because addingMonths takes an int.
Date Calendar::addingYears(Date date, int years) const {
    return addingMonths(date, static_cast<int>(std::clamp<std::int64_t>(std::int64_t{years} * 12, INT32_MIN, INT32_MAX)));
}

int Calendar::weekday(Date date) const {
    const auto [unix, fraction] = split(date);
    const std::int64_t days = floorDivide(unix + offsetAt(unix), secondsPerDay);
    // 1970-01-01 was a Thursday, weekday 5 when Sunday is 1.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

// With weeks starting on Monday and a minimum of 4 days, 1 January 2021 is a Friday, 4 days into
// its week. Only 3 days remain, so week 1 starts on 4 January. The date lies before that and is
// counted from 30 December 2019, the start for 2020: 368 / 7 + 1 = 53.
int Calendar::weekOfYear(Date date) const {
    const auto [unix, fraction] = split(date);
    const std::int64_t local = unix + offsetAt(unix);
    const std::int64_t days = floorDivide(local, secondsPerDay);
    const int year = civil(local).year;

    // The first day of week 1 of a year: the week that holds 1 January counts when enough of it lies in the year.
    const auto firstWeekStart = [this](int y) {
        const std::int64_t january1 = daysFromCivil(y, 1, 1);
        const std::int64_t weekdayOfJanuary1 = ((january1 + 4) % 7 + 7) % 7 + 1;
        const std::int64_t intoWeek = (weekdayOfJanuary1 - firstWeekday_ + 7) % 7;
        const std::int64_t start = january1 - intoWeek;
        return 7 - intoWeek >= minimumDaysInFirstWeek_ ? start : start + 7;
    };
    // The next year goes first, since the last days of December may already belong to its week 1.
    if (days >= firstWeekStart(year + 1)) return 1;
    std::int64_t start = firstWeekStart(year);
    if (days < start) start = firstWeekStart(year - 1);
    return static_cast<int>((days - start) / 7) + 1;
}

// Day 0 is 1 January 2001 in local time: at offset 3600 it begins at Unix second 978303600, an
// hour before the UTC day.
std::int32_t Calendar::dayNumber(std::int64_t unixSeconds, std::int64_t offset) {
    return static_cast<std::int32_t>(floorDivide(unixSeconds + offset, secondsPerDay) - referenceDayNumber);
}

std::int32_t Calendar::dayNumber(Date date) const {
    const auto [unix, fraction] = split(date);
    return dayNumber(unix, offsetAt(unix));
}

// Inverse of dayNumber. The number is widened before multiplying, as the seconds would overflow 32
// bits.
Date Calendar::startOfDay(std::int32_t dayNumber) const {
    return joined(localToUnix((std::int64_t{dayNumber} + referenceDayNumber) * secondsPerDay));
}

bool Calendar::isSameDay(Date a, Date b) const { return dayNumber(a) == dayNumber(b); }

// Drops the fraction of a second, and a time in a repeated hour does not show which occurrence it
// was, so date() returns the first.
Calendar::DateComponents Calendar::components(Date date) const {
    const auto [unix, fraction] = split(date);
    const Civil c = civil(unix + offsetAt(unix));
    return DateComponents{
        .year = c.year,
        .month = static_cast<int>(c.month),
        .day = static_cast<int>(c.day),
        .hour = static_cast<int>(c.secondOfDay / 3600),
        .minute = static_cast<int>(c.secondOfDay % 3600 / 60),
        .second = static_cast<int>(c.secondOfDay % 60),
    };
}

Date Calendar::date(const DateComponents& parts) const {
    const std::int64_t days = daysFromCivil(parts.year, parts.month, parts.day);
    // Time fields carry by plain addition: hour 25 is 01:00 on the next day, and minute -1 is 59
    // minutes past the hour before.
    const std::int64_t local = clampedLocal(days * secondsPerDay + std::int64_t{parts.hour} * 3600 +
                                            std::int64_t{parts.minute} * 60 + parts.second);
    return joined(localToUnix(local));
}

}  // namespace sablemere
