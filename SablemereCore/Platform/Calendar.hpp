#pragma once
#include <cstdint>
#include <string>

#include "SablemereCore/Platform/Date.hpp"

namespace date {
class time_zone;
}

namespace sablemere {

/// Local calendar arithmetic in one time zone, with the week rules of a locale.
/// Dates beyond about ±28,000 years from 2001 are held at that range.
class Calendar {
public:
    struct DateComponents {
        int year = 2001;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        friend bool operator==(const DateComponents&, const DateComponents&) = default;
    };

    /// An IANA zone name ("Europe/Berlin"), "UTC", or a fixed offset written "UTC+02:00" / "UTC-0530".
    /// An unknown name falls back to UTC (and is logged). firstWeekday: 1 = Sunday ... 7 = Saturday.
    explicit Calendar(std::string timeZoneName, int firstWeekday = 1, int minimumDaysInFirstWeek = 1);

    static Calendar utc();
    static Calendar fixedOffset(int secondsEastOfUTC);
    /// The system's zone ($TZ, else /etc/localtime, else UTC) and the week rules of LC_TIME (`LocaleWeekRules`).
    static Calendar current();

    const std::string& timeZoneName() const { return timeZoneName_; }
    int firstWeekday() const { return firstWeekday_; }
    int minimumDaysInFirstWeek() const { return minimumDaysInFirstWeek_; }
    /// Seconds east of UTC at that moment.
    int secondsFromUTC(Date date) const;

    /// A stretch of Unix seconds [begin, end) over which the zone's offset does not change.
    struct OffsetSpan {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::int64_t offset = 0;
    };
    /// The span holding that Unix second; a fixed offset's span covers every second.
    OffsetSpan offsetSpan(std::int64_t unixSeconds) const;
    /// The local day number (as `dayNumber`) of a whole Unix second read with `offset` seconds east of UTC,
    /// for callers that already know the offset of the span the moment lies in.
    static std::int32_t dayNumber(std::int64_t unixSeconds, std::int64_t offset);

    Date startOfDay(Date date) const;
    /// The same wall-clock time the given number of days later; a time that daylight saving skips moves forward.
    Date addingDays(Date date, int days) const;
    /// The day is clamped to the last day of the resulting month (31 March minus one month: the last day of February).
    Date addingMonths(Date date, int months) const;
    Date addingYears(Date date, int years) const;

    /// The week of the year by firstWeekday and minimumDaysInFirstWeek (1...53); early January days that belong
    /// to the previous year's last week give that week's number.
    int weekOfYear(Date date) const;
    /// 1 = Sunday ... 7 = Saturday.
    int weekday(Date date) const;

    /// Local calendar days since 2001-01-01 (negative before).
    std::int32_t dayNumber(Date date) const;
    Date startOfDay(std::int32_t dayNumber) const;
    bool isSameDay(Date a, Date b) const;

    DateComponents components(Date date) const;
    /// The local time as a date; out-of-range fields carry over (month 13 is January of the next year).
    Date date(const DateComponents& components) const;

    friend bool operator==(const Calendar& a, const Calendar& b) {
        return a.timeZoneName_ == b.timeZoneName_ && a.firstWeekday_ == b.firstWeekday_ &&
               a.minimumDaysInFirstWeek_ == b.minimumDaysInFirstWeek_;
    }

private:
    std::int64_t offsetAt(std::int64_t unixSeconds) const;
    std::int64_t localToUnix(std::int64_t localSeconds) const;

    std::string timeZoneName_;
    const date::time_zone* zone_ = nullptr;  // null: a fixed offset
    int fixedOffsetSeconds_ = 0;
    int firstWeekday_ = 1;
    int minimumDaysInFirstWeek_ = 1;
};

using DateComponents = Calendar::DateComponents;

}  // namespace sablemere
